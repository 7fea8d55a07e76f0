// The form runtime's printing calls, as the report modules use them: the job,
// the band tree and the run (band_tree.h), the print dialog, and the print
// primitives that band callbacks call while a run prints them.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/band_tree.h"
#include "platform/print/page_model.h"
#include "platform/print/print_engine.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// ---------------------------------------------------------------------------
// Seam towards the screens: the print dialog and the output. The scripted and
// the Qt screen each provide one; without one, `defaultPrintPort()` serves.
// ---------------------------------------------------------------------------

struct PrintDialogRequest {
    Value userMenu;  // handed on unchanged by the reports
    Value printerId;
    Value portId;
};

class PrintDialogPort {
  public:
    virtual ~PrintDialogPort() = default;
    // Shows the print dialog for the job and fills in its destination (printer,
    // PDF file, preview, text file); false when the user cancels.
    virtual bool choose(PrintConfig& job, const PrintDialogRequest& request) = 0;
    // Sends the printed pages where the job's destination says. False, with a
    // message in `error`, when they cannot go there.
    virtual bool deliver(const PageModel& pages, const PrintConfig& job, std::string& error) = 0;
    // A destination that takes the pages one at a time as the run completes
    // them (a file), so a long report never sits whole in memory; nothing
    // when the destination needs the whole job at once (preview, printer):
    // the run then keeps every page and hands them to `deliver`. Nothing and
    // a message in `error` when the output cannot be opened.
    virtual std::unique_ptr<PageSink> openStream(const PrintConfig& job, std::string& error) {
        (void)job;
        (void)error;
        return nullptr;
    }
};

// The port for tests and for a run without a screen: the dialog answers from a
// queue (true confirms, false cancels; an empty queue confirms) and always
// chooses a text file; the pages are rendered as plain text, kept in `printed`
// and, when `outputPath` is set, written to that file page by page as the run
// completes them (the file appears whole once the run has ended).
class TextPrintPort : public PrintDialogPort {
  public:
    std::deque<bool> answers;
    std::string outputPath;
    bool keep = true;  // off: a job written to a file is not kept in `printed` and `models`
    std::vector<std::string> printed;  // one text per delivered job
    std::vector<PageModel> models;     // the same jobs as page models
    int dialogs = 0;                   // how many times the dialog was shown

    bool choose(PrintConfig& job, const PrintDialogRequest& request) override;
    bool deliver(const PageModel& pages, const PrintConfig& job, std::string& error) override;
    std::unique_ptr<PageSink> openStream(const PrintConfig& job, std::string& error) override;
};

// Installs the screens' port; nullptr goes back to the default one.
void setPrintDialogPort(PrintDialogPort* port);
TextPrintPort& defaultPrintPort();

// Seam towards the data layer (band_tree.h): how a run opens its record walk.
void setPrintCursorFactory(PrintCursorFactory factory);
// The cursor over the table a band record names, open in the installed
// workspace, in the band's order unless the scope names one; nothing when the
// table is not open.
std::unique_ptr<PrintCursor> makePrintCursor(const TableBand& band, const RecordScope& scope);
// Seam towards the runtime's TRANSFORM (print_engine.h); empty restores the stand-in.
void setPictureFormatter(PictureFormatter formatter);

// ---------------------------------------------------------------------------
// Dialog and run
// ---------------------------------------------------------------------------

// Runs the print dialog for the job. On confirmation the job becomes the one the
// next DFPRNSTART prints; a cancel leaves no job pending and returns false.
bool DFPRNMENU(PrintConfig& job, const Value& userMenu = {}, const Value& printerId = {},
               const Value& portId = {});
// Prints the whole band tree with the job last confirmed in the print dialog and
// sends the pages to its destination. False (see lastPrintError) when there is no
// confirmed job, a table cannot be walked or the output fails. The print mode is
// accepted as the reports pass it (always 1).
bool DFPRNSTART(const BandTree& tree, int mode = 1);
const std::string& lastPrintError();
// The pages of the last completed run.
const PageModel& lastPrintedPages();

// ---------------------------------------------------------------------------
// Print primitives, for band callbacks; outside a run they do nothing.
// ---------------------------------------------------------------------------

// Prints a value at a row of the band (0 is the band's first row) and a print
// column, formatted by the picture (empty: none). Flag 1 prints emphasised. The
// font is a text such as "12.ARIAL BOLD"; empty for the job's default font. A box
// text from DFPRINTBOXSTRING draws its box instead, whatever the picture.
void DFPRINT(int row, int column, const Value& value, std::string_view picture = {}, int flag = 0,
             std::string_view font = {});
// The same by a picture read once, for a band that prints by it on every row.
void DFPRINT(int row, int column, const Value& value, const PrintPicture& picture, int flag = 0);
// The text of a box of the kind (0 frames and rules, 1 cells), from the absolute
// column, `width` columns by `height` rows, with its top at the row where DFPRINT
// prints it. The last two arguments are accepted as the reports pass them.
std::string DFPRINTBOXSTRING(int kind, int column, int width, int height, bool = true,
                             const std::string& = "0");
// Draws a bitmap of the working folder at that row and column.
void DFPRINTIMAGE(int row, int column, const std::string& file, int = 1, int = 1);
// The number of the page being printed, 1 for the first; 0 outside a run.
int DFPRNPAGE();
// The Italian name of the month ("Gennaio" .. "Dicembre"); an empty text for a
// number outside 1 to 12. A text is read as the number it holds ("03").
std::string DFNUM2MONTH(int month);
std::string DFNUM2MONTH(const Value& month);

}  // namespace corvenzia
