// The printed pages of one print run, independent of where they go. Positions
// are character cells: a row is a print line, a column one character of the
// job's default font. Every renderer (plain text here; preview, PDF and printer
// through the screen) draws from this model: it scales the font so that
// `columns()` characters fill the page width and `rowsPerPage` lines its height.
#pragma once

#include <string>
#include <vector>

namespace corvenzia {

// A font named by the report, "12.ARIAL BOLD": point size and face. Empty when
// the text prints in the job's default font.
struct PrintFont {
    int points = 0;
    std::string face;
    bool empty() const { return points == 0 && face.empty(); }
    static PrintFont parse(const std::string& spec);
    friend bool operator==(const PrintFont&, const PrintFont&) = default;
};

struct PrintedText {
    int row = 0;       // page row
    int column = 0;    // page column (left margin included)
    std::string text;  // UTF-8, already formatted by its picture
    bool emphasis = false;
    PrintFont font;
};

// A box (frame, cell, column rule). Its top-left cell is (row, column); it spans
// `width` columns and `height` rows and may reach below the band that printed it;
// renderers clip it at the foot of the page.
struct PrintedBox {
    int kind = 0;  // 0 frames and column rules, 1 cells
    int row = 0;
    int column = 0;
    int width = 0;
    int height = 0;
};

struct PrintedImage {
    int row = 0;
    int column = 0;
    std::string file;  // bitmap file of the working folder
    // The rows left in its band from its row down: a renderer shrinks a taller
    // image into them, so a logo stays in its page header. 0: no limit.
    int rows = 0;
};

struct Page {
    int number = 0;  // 1 for the first
    std::vector<PrintedText> texts;
    std::vector<PrintedBox> boxes;
    std::vector<PrintedImage> images;
};

class PageModel {
  public:
    std::string jobName;
    int rowsPerPage = 66;
    std::vector<Page> pages;

    // The report's width in columns: the rightmost column any text or box reaches.
    int columns() const;
};

// Plain-text rendering. A page is `rowsPerPage` lines, each exactly `columns`
// characters wide (blank-padded). Boxes are drawn with single-line box
// characters first and texts are written over them; emphasis, fonts and images
// do not show. Pages are separated by a line holding only a form feed ("\f").
std::vector<std::string> renderPageText(const Page& page, int rowsPerPage, int columns);
std::string renderText(const PageModel& model);

}  // namespace corvenzia
