// The print run: walks the records of a band tree in its scope, calls the
// report's bands and totals in order, and lays the bands out on pages.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/band_tree.h"
#include "platform/print/page_model.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// ---------------------------------------------------------------------------
// Seam towards the runtime's picture formatting (TRANSFORM): formats a value
// by a picture. Until the runtime's own formatter is plugged in with
// setPictureFormatter, `plainPictureFormat` stands in for it.
// ---------------------------------------------------------------------------
using PictureFormatter = std::function<std::string(const Value&, std::string_view)>;

// A deliberately small stand-in: "@!" and "!" capitals, a template of n "X",
// "!" or "9" cuts or pads to n characters, a template with "." fixes the
// decimals of a number, "@)" puts a negative number in parentheses; dates
// print dd/mm/yyyy when the picture holds "/", else dd-mm-yyyy.
std::string plainPictureFormat(const Value& value, std::string_view picture);
// The formatter a program run installs: a value with a picture prints as the
// runtime's TRANSFORM shows it ("@ZE 99,999.99" prints "1.234,50"), one
// without a picture as it is (plainPictureFormat). A run with it formats each
// text straight into its place on the page, each picture read once.
std::string runtimePictureFormat(const Value& value, std::string_view picture);

// A picture a band prints by row after row, read once: printing by it prints
// what printing by its text does, without finding the picture again on every
// row.
class PrintPicture {
  public:
    explicit PrintPicture(std::string_view text) : text_(text), picture_(text) {}
    const std::string& text() const { return text_; }
    const Picture& picture() const { return picture_; }

  private:
    std::string text_;
    Picture picture_;
};

// A box travels from DFPRINTBOXSTRING to DFPRINT as a text of its own form
// (starting with an escape character, which no printed text holds).
std::string encodeBox(int kind, int column, int width, int height);
std::optional<PrintedBox> decodeBox(const std::string& text);

// Page layout of a run, in rows:
//   - page 1 starts with the banner (slot 43 rows), then the page header;
//     every later page starts with the page header (slot 49 rows);
//   - the last `pageFooterHeight` rows of every page belong to the page footer,
//     printed there at every page break and, for the last page, after the
//     report footer, each time only while the page-footer condition holds;
//   - bands are not split: a band that does not fit in what is left above the
//     page footer moves to the next page (a band taller than a whole page is
//     printed from the top of a page and runs into the footer rows);
//   - the body's fit is decided before the record's add callback runs, so a
//     page's footer never sees the totals of the record that opens the next page;
//   - the report footer has no height of its own: it is measured by what it
//     prints (its highest row), and moved to a new page when it does not fit;
//   - group headers and the table header are not repeated on a new page.
class PrintRun {
  public:
    PrintRun(const PrintConfig& config, PictureFormatter formatter);
    PrintRun(const PrintRun&) = delete;
    PrintRun& operator=(const PrintRun&) = delete;

    // Prints the whole tree. False, with `error()`, when a table cannot be walked;
    // nothing is printed then.
    bool run(const BandTree& tree, const PrintCursorFactory& cursors);

    // Hands every page to `sink` as soon as it is complete, instead of keeping
    // it: the model then holds only the page being printed.
    void setSink(PageSink* sink) { sink_ = sink; }

    const PageModel& pages() const { return model_; }
    PageModel takePages() { return std::move(model_); }
    const std::string& error() const { return error_; }

    // The print primitives, addressed to the band being printed.
    void print(int row, int column, const Value& value, std::string_view picture, int flag,
               std::string_view font);
    // The same by a picture read once. Each gives the text it laid on the
    // page, nullptr when the value was a box; `print` with that text again
    // (`printFormatted`) lays the same text without formatting it anew.
    const std::string* print(int row, int column, const Value& value, const PrintPicture& picture,
                             int flag);
    // A text as a text value prints (a field read without making a value).
    const std::string* printText(int row, int column, std::string_view text,
                                 const PrintPicture& picture, int flag);
    void printFormatted(int row, int column, std::string_view formatted, int flag);
    void printImage(int row, int column, const std::string& file);
    int pageNumber() const { return pageCount_; }

    // The run whose bands are being printed, if any.
    static PrintRun* current();
    // A number of its own for every run of the program, never 0: what a band
    // looks up once for a run is known by it to be from this run. The tables
    // a run walks stay open until it ends.
    uint64_t serial() const { return serial_; }

  private:
    void walk(const TableBand& record, PrintCursor& cursor);
    void placeBand(const PrintBlock& callback, int height);
    void placeMeasured(const PrintBlock& callback);
    void ensureRoom(int height);
    void startPage();
    void finishPage();
    int bodyLimit() const;
    void newPage();
    void handOut();           // the completed pages to the sink
    PrintedText& nextText();  // the current page's next text, blank
    // A new text of the band at that row and column, empty, for the caller to
    // put the formatted text into.
    std::string& newText(int row, int column, int flag);
    void settleTexts();  // the current page's texts cut to those in use
    // What a picture read once does not lay itself (a box, another formatter,
    // no picture): printed by the picture's text. Kept apart so the common
    // case stays small.
    [[gnu::noinline]] const std::string* printByText(int row, int column, const Value& value,
                                                     const std::string& picture, int flag);
    [[gnu::noinline]] const std::string* printByText(int row, int column, std::string_view text,
                                                     const std::string& picture, int flag);

    const PrintConfig& config_;
    PictureFormatter format_;
    bool runtimePictures_ = false;  // format_ is runtimePictureFormat
    bool plainTexts_ = false;       // format_ is that or plainPictureFormat
    PageModel model_;
    std::string error_;
    int y_ = 0;         // next free row of the current page
    int bodyTop_ = 0;   // first row under the page header
    int bandTop_ = 0;   // page row of the band being printed
    int bandRows_ = 0;  // its height (0: measured, no limit)
    int pageCount_ = 0;
    PageSink* sink_ = nullptr;
    uint64_t serial_ = 0;
    // The current page's texts in use: those after them, until the page is
    // complete, are an earlier page's, kept to be written over.
    size_t used_ = 0;
    Page spare_;  // the page handed out last, for the next one to write over
    bool haveSpare_ = false;
    PageModel frame_;  // what the sink is told of the job
    bool sinkFailed_ = false;
};

}  // namespace corvenzia
