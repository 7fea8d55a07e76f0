#include "platform/print/page_model.h"

#include <algorithm>
#include <cctype>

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

int PageModel::columns() const {
    int width = 0;
    for (const Page& page : pages) {
        for (const PrintedText& t : page.texts)
            width = std::max(width, t.column + static_cast<int>(utf8Length(t.text)));
        for (const PrintedBox& b : page.boxes) width = std::max(width, b.column + b.width);
    }
    return width;
}

namespace {

// One UTF-8 character per cell.
using Line = std::vector<std::string>;

void put(std::vector<Line>& grid, int row, int col, const std::string& ch) {
    if (row < 0 || row >= static_cast<int>(grid.size())) return;
    if (col < 0 || col >= static_cast<int>(grid[row].size())) return;
    grid[row][col] = ch;
}

void drawBox(std::vector<Line>& grid, const PrintedBox& b) {
    if (b.width <= 0 || b.height <= 0) return;
    int top = b.row, bottom = b.row + b.height - 1;
    int left = b.column, right = b.column + b.width - 1;
    if (b.height == 1) {
        for (int c = left; c <= right; ++c) put(grid, top, c, "─");
        return;
    }
    if (b.width == 1) {
        for (int r = top; r <= bottom; ++r) put(grid, r, left, "│");
        return;
    }
    for (int c = left + 1; c < right; ++c) {
        put(grid, top, c, "─");
        put(grid, bottom, c, "─");
    }
    for (int r = top + 1; r < bottom; ++r) {
        put(grid, r, left, "│");
        put(grid, r, right, "│");
    }
    put(grid, top, left, "┌");
    put(grid, top, right, "┐");
    put(grid, bottom, left, "└");
    put(grid, bottom, right, "┘");
}

}  // namespace

std::vector<std::string> renderPageText(const Page& page, int rowsPerPage, int columns) {
    std::vector<Line> grid(std::max(rowsPerPage, 0), Line(std::max(columns, 0), " "));
    for (const PrintedBox& b : page.boxes) drawBox(grid, b);
    for (const PrintedText& t : page.texts) {
        int col = t.column;
        for (std::string_view ch : utf8Chars(t.text)) put(grid, t.row, col++, std::string(ch));
    }
    std::vector<std::string> lines;
    lines.reserve(grid.size());
    for (const Line& line : grid) {
        std::string s;
        for (const std::string& ch : line) s += ch;
        lines.push_back(std::move(s));
    }
    return lines;
}

std::string renderText(const PageModel& model) {
    std::string out;
    const int columns = model.columns();
    for (size_t p = 0; p < model.pages.size(); ++p) {
        if (p > 0) out += "\f\n";
        for (const std::string& line : renderPageText(model.pages[p], model.rowsPerPage, columns))
            out += line + "\n";
    }
    return out;
}

}  // namespace corvenzia
