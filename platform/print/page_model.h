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
    // A width the pages are known to need before they are all printed (set
    // when they go out one at a time: the width of the first); 0 when none.
    int width = 0;

    // The report's width in columns: the rightmost column any text or box
    // reaches, and at least `width`.
    int columns() const;
};

// The rightmost column a page's texts and boxes reach.
int pageColumns(const Page& page);

// Where a print run hands each page as soon as it is complete, when its
// destination takes the pages one at a time (a file): the run then keeps only
// the page it is printing, however long the report.
class PageSink {
  public:
    virtual ~PageSink() = default;
    // One completed page, in order. `frame` holds the job's name, page length
    // and width (that of the first page), and no pages. False when the output
    // failed, with a message in `error`: the run stops.
    virtual bool page(const PageModel& frame, const Page& page, std::string& error) = 0;
    // After the last page: completes the output. False, with a message, when it
    // cannot; a sink that is never finished leaves no output behind.
    virtual bool finish(const PageModel& frame, std::string& error) = 0;
};

// Plain-text rendering. A page is `rowsPerPage` lines, each `columns`
// characters wide (blank-padded; a text reaching further lengthens its line). Boxes are drawn with
// single-line box characters first and texts are written over them; emphasis, fonts and images do
// not show. Pages are separated by a line holding only a form feed ("\f").
std::vector<std::string> renderPageText(const Page& page, int rowsPerPage, int columns);
// The same page's lines, each ended by "\n", added to `out`.
void appendPageText(std::string& out, const Page& page, int rowsPerPage, int columns);
std::string renderText(const PageModel& model);

}  // namespace corvenzia
