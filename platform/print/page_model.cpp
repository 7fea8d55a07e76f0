#include "platform/print/page_model.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/runtime/ascii.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/utf8.h"

namespace corvenzia {

PrintFont PrintFont::parse(const std::string& spec) {
    PrintFont font;
    size_t i = 0;
    while (i < spec.size() && spec[i] == ' ') ++i;
    size_t digits = i;
    while (digits < spec.size() && std::isdigit(static_cast<unsigned char>(spec[digits]))) ++digits;
    if (digits > i && digits < spec.size() && spec[digits] == '.') {
        font.points = std::stoi(spec.substr(i, digits - i));
        i = digits + 1;
    }
    font.face = spec.substr(i);
    while (!font.face.empty() && font.face.back() == ' ') font.face.pop_back();
    return font;
}

int pageColumns(const Page& page) {
    int width = 0;
    for (const PrintedText& t : page.texts)
        width = std::max(width, t.column + static_cast<int>(utf8Length(t.text)));
    for (const PrintedBox& b : page.boxes) width = std::max(width, b.column + b.width);
    return width;
}

int PageModel::columns() const {
    int widest = width;
    for (const Page& page : pages) widest = std::max(widest, pageColumns(page));
    return widest;
}

namespace {

// A page as a grid of cells, one character each. A line is its bytes, one a
// cell: a plain ASCII character stands there itself. A character of several
// UTF-8 bytes (a rule, a box, an accented letter) leaves a mark in its cell
// and its bytes, packed into a number (first byte lowest), in the line's wide
// cells, which a line of plain text never needs. So a page of plain text is
// laid out and written out a line at a time, without a string per cell.
using Cell = uint32_t;
constexpr char kBlank = ' ';
constexpr char kWideMark = '\xFF';  // never a character of UTF-8 text by itself

size_t charLength(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

Cell cellOf(std::string_view ch) {
    Cell c = 0;
    for (size_t i = 0; i < ch.size() && i < 4; ++i)
        c |= static_cast<Cell>(static_cast<unsigned char>(ch[i])) << (8 * i);
    return c;
}

// How many times the character text[from, from + n) stands in a row there.
size_t repeats(std::string_view text, size_t from, size_t n) {
    // A rule is one character from end to end: seen with one comparison.
    const size_t rest = text.size() - from;
    if (rest % n == 0 && std::memcmp(text.data() + from + n, text.data() + from, rest - n) == 0)
        return rest / n;
    size_t count = 1;
    for (size_t at = from + n; text.size() - at >= n; at += n, ++count)
        for (size_t k = 0; k < n; ++k)
            if (text[at + k] != text[from + k]) return count;
    return count;
}

// `count` copies of the `n` bytes at `p` written from `p` on: each copy
// doubles what is written.
void replicate(char* p, size_t n, size_t count) {
    const size_t total = n * count;
    for (size_t done = n; done < total; done *= 2)
        std::memcpy(p + done, p, std::min(done, total - done));
}

class Grid {
  public:
    Grid(int rows, int columns) { reset(rows, columns); }

    // Blank again at this size; a grid laid out page after page keeps its memory.
    void reset(int rows, int columns) {
        columns_ = static_cast<size_t>(std::max(columns, 0));
        lines_.resize(static_cast<size_t>(std::max(rows, 0)));
        for (Line& line : lines_) {
            line.bytes.assign(columns_, kBlank);
            line.wide.clear();
        }
    }

    // A text may reach past the page's width: its line grows.
    void put(int row, int col, Cell c) {
        if (row < 0 || row >= static_cast<int>(lines_.size()) || col < 0) return;
        lines_[static_cast<size_t>(row)].put(static_cast<size_t>(col), c);
    }
    // Boxes stay inside the page's width.
    void putInside(int row, int col, Cell c) {
        if (col < static_cast<int>(columns_)) put(row, col, c);
    }
    void putText(int row, int col, std::string_view text) {
        if (row < 0 || row >= static_cast<int>(lines_.size())) return;
        Line& line = lines_[static_cast<size_t>(row)];
        // Nearly every text: plain characters inside the line as it stands.
        if (col >= 0 && static_cast<size_t>(col) + text.size() <= line.bytes.size() &&
            isAscii(text)) {
            copyShort(line.bytes.data() + col, text.data(), text.size());
            return;
        }
        size_t i = 0;
        while (i < text.size()) {
            // A run of plain characters goes in at once.
            const size_t run = asciiEnd(text, i);
            if (run > i) {
                line.putPlain(col, text.substr(i, run - i));
                col += static_cast<int>(run - i);
                i = run;
                continue;
            }
            // A run of characters of several bytes: each packed into its cell,
            // one character repeated (a rule) filled in at once.
            while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
                const size_t n =
                    std::min(charLength(static_cast<unsigned char>(text[i])), text.size() - i);
                const size_t count = repeats(text, i, n);
                line.fill(col, count, cellOf(text.substr(i, n)));
                col += static_cast<int>(count);
                i += count * n;
            }
        }
    }
    void append(std::string& out) const {
        for (const Line& line : lines_) line.append(out);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        out.reserve(lines_.size());
        for (const Line& line : lines_) {
            std::string s;
            line.append(s);
            s.pop_back();
            out.push_back(std::move(s));
        }
        return out;
    }

  private:
    struct Line {
        std::string bytes;
        std::vector<Cell> wide;  // by column; empty while the line has no wide cell

        void reach(size_t col) {
            if (col >= bytes.size()) bytes.resize(col + 1, kBlank);
            if (!wide.empty() && wide.size() < bytes.size()) wide.resize(bytes.size(), 0);
        }
        void put(size_t col, Cell c) {
            reach(col);
            if (c < 0x80) {
                bytes[col] = static_cast<char>(c);
                return;
            }
            if (wide.empty()) wide.resize(bytes.size(), 0);
            bytes[col] = kWideMark;
            wide[col] = c;
        }
        // `count` cells of one character of several bytes from `col` on (the
        // part left of column 0 is cut).
        void fill(int col, size_t count, Cell c) {
            if (col < 0) {
                if (static_cast<size_t>(-col) >= count) return;
                count -= static_cast<size_t>(-col);
                col = 0;
            }
            const size_t from = static_cast<size_t>(col);
            reach(from + count - 1);
            if (wide.empty()) wide.resize(bytes.size(), 0);
            std::memset(bytes.data() + from, kWideMark, count);
            std::fill_n(wide.begin() + static_cast<std::ptrdiff_t>(from), count, c);
        }
        // ASCII characters from `col` on (the part left of column 0 is cut).
        void putPlain(int col, std::string_view text) {
            if (col < 0) {
                if (static_cast<size_t>(-col) >= text.size()) return;
                text.remove_prefix(static_cast<size_t>(-col));
                col = 0;
            }
            const size_t from = static_cast<size_t>(col);
            reach(from + text.size() - 1);
            text.copy(bytes.data() + from, text.size());
        }
        void append(std::string& out) const {
            if (wide.empty()) {
                out.append(bytes);
                out.push_back('\n');
                return;
            }
            const size_t at = out.size();
            out.resize(at + bytes.size() * 4 + 1);
            char* p = out.data() + at;
            for (size_t col = 0; col < bytes.size();) {
                if (bytes[col] != kWideMark) {
                    *p++ = bytes[col++];
                    continue;
                }
                const Cell c = wide[col];  // its bytes, none of them zero
                const size_t n = c > 0xFFFFFF ? 4 : c > 0xFFFF ? 3 : c > 0xFF ? 2 : 1;
                for (size_t k = 0; k < n; ++k) p[k] = static_cast<char>((c >> (8 * k)) & 0xFF);
                // The same character on (a rule): its bytes copied along at once.
                size_t count = 1;
                while (col + count < bytes.size() && bytes[col + count] == kWideMark &&
                       wide[col + count] == c)
                    ++count;
                replicate(p, n, count);
                p += n * count;
                col += count;
            }
            *p++ = '\n';
            out.resize(static_cast<size_t>(p - out.data()));
        }
    };

    size_t columns_ = 0;
    std::vector<Line> lines_;
};

void drawBox(Grid& grid, const PrintedBox& b) {
    if (b.width <= 0 || b.height <= 0) return;
    static const Cell h = cellOf("─"), v = cellOf("│"), tl = cellOf("┌"), tr = cellOf("┐"),
                      bl = cellOf("└"), br = cellOf("┘");
    int top = b.row, bottom = b.row + b.height - 1;
    int left = b.column, right = b.column + b.width - 1;
    if (b.height == 1) {
        for (int c = left; c <= right; ++c) grid.putInside(top, c, h);
        return;
    }
    if (b.width == 1) {
        for (int r = top; r <= bottom; ++r) grid.putInside(r, left, v);
        return;
    }
    for (int c = left + 1; c < right; ++c) {
        grid.putInside(top, c, h);
        grid.putInside(bottom, c, h);
    }
    for (int r = top + 1; r < bottom; ++r) {
        grid.putInside(r, left, v);
        grid.putInside(r, right, v);
    }
    grid.putInside(top, left, tl);
    grid.putInside(top, right, tr);
    grid.putInside(bottom, left, bl);
    grid.putInside(bottom, right, br);
}

void layOut(Grid& grid, const Page& page, int rowsPerPage, int columns) {
    grid.reset(rowsPerPage, columns);
    for (const PrintedBox& b : page.boxes) drawBox(grid, b);
    for (const PrintedText& t : page.texts) grid.putText(t.row, t.column, t.text);
}

}  // namespace

std::vector<std::string> renderPageText(const Page& page, int rowsPerPage, int columns) {
    Grid grid(0, 0);
    layOut(grid, page, rowsPerPage, columns);
    return grid.lines();
}

void appendPageText(std::string& out, const Page& page, int rowsPerPage, int columns) {
    // Pages are rendered one after the other: their grid is kept between them.
    thread_local Grid grid(0, 0);
    layOut(grid, page, rowsPerPage, columns);
    grid.append(out);
}

std::string renderText(const PageModel& model) {
    std::string out;
    const int columns = model.columns();
    for (size_t p = 0; p < model.pages.size(); ++p) {
        if (p > 0) out += "\f\n";
        appendPageText(out, model.pages[p], model.rowsPerPage, columns);
    }
    return out;
}

}  // namespace corvenzia
