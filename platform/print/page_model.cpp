#include "platform/print/page_model.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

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

// A page as a grid of cells, one character each: its UTF-8 bytes packed into
// a number (first byte lowest), so a page is laid out without a string per cell.
using Cell = uint32_t;
constexpr Cell kBlank = ' ';

size_t charLength(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

Cell cellOf(std::string_view ch) {
    Cell c = 0;
    for (size_t i = 0; i < ch.size() && i < 4; ++i)
        c |= static_cast<Cell>(static_cast<unsigned char>(ch[i])) << (8 * i);
    return c;
}

class Grid {
  public:
    Grid(int rows, int columns)
        : columns_(static_cast<size_t>(std::max(columns, 0))),
          lines_(static_cast<size_t>(std::max(rows, 0)), std::vector<Cell>(columns_, kBlank)) {}

    // A text may reach past the page's width: its line grows.
    void put(int row, int col, Cell c) {
        if (row < 0 || row >= static_cast<int>(lines_.size()) || col < 0) return;
        std::vector<Cell>& line = lines_[static_cast<size_t>(row)];
        if (static_cast<size_t>(col) >= line.size()) line.resize(static_cast<size_t>(col) + 1, kBlank);
        line[static_cast<size_t>(col)] = c;
    }
    // Boxes stay inside the page's width.
    void putInside(int row, int col, Cell c) {
        if (col < static_cast<int>(columns_)) put(row, col, c);
    }
    void putText(int row, int col, std::string_view text) {
        for (size_t i = 0; i < text.size();) {
            const size_t n = std::min(charLength(static_cast<unsigned char>(text[i])), text.size() - i);
            put(row, col++, cellOf(text.substr(i, n)));
            i += n;
        }
    }
    void append(std::string& out) const {
        for (const auto& line : lines_) {
            const size_t at = out.size();
            out.resize(at + line.size() * 4 + 1);
            char* p = out.data() + at;
            for (Cell c : line) {
                *p++ = static_cast<char>(c & 0xFF);
                for (c >>= 8; c != 0; c >>= 8) *p++ = static_cast<char>(c & 0xFF);
            }
            *p++ = '\n';
            out.resize(static_cast<size_t>(p - out.data()));
        }
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        out.reserve(lines_.size());
        for (size_t r = 0; r < lines_.size(); ++r) {
            std::string s;
            Grid one(0, 0);
            one.lines_.push_back(lines_[r]);
            one.append(s);
            s.pop_back();
            out.push_back(std::move(s));
        }
        return out;
    }

  private:
    size_t columns_;
    std::vector<std::vector<Cell>> lines_;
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

Grid layOut(const Page& page, int rowsPerPage, int columns) {
    Grid grid(rowsPerPage, columns);
    for (const PrintedBox& b : page.boxes) drawBox(grid, b);
    for (const PrintedText& t : page.texts) grid.putText(t.row, t.column, t.text);
    return grid;
}

}  // namespace

std::vector<std::string> renderPageText(const Page& page, int rowsPerPage, int columns) {
    return layOut(page, rowsPerPage, columns).lines();
}

void appendPageText(std::string& out, const Page& page, int rowsPerPage, int columns) {
    layOut(page, rowsPerPage, columns).append(out);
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
