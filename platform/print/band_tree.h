// What a report hands the print engine: its band tree (table band record, group
// levels, record scope) and its print-job configuration. The members keep the
// element and slot order that the report modules fill them in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/scope.h"
#include "platform/runtime/value.h"

namespace corvenzia {

using PrintBlock = std::function<void()>;      // a band or total callback
using PrintCondition = std::function<bool()>;  // a print condition; empty means "always"
using KeyBlock = std::function<Value()>;       // a field of the current row

// ---------------------------------------------------------------------------
// Seam towards the data layer. The engine walks the records through this
// cursor only; the data layer supplies one over an open table, its index order
// and the record scope. While a band callback runs, the cursor's record is the
// current record of the table, so the callbacks read fields as usual.
// ---------------------------------------------------------------------------

// The record scope a print run visits (DFUPDVR) is the data layer's
// RecordScope: without one, the table band record's own order and every record.

class PrintCursor {
  public:
    virtual ~PrintCursor() = default;
    virtual void top() = 0;             // first record of the scope (or eof when none)
    virtual void skip() = 0;            // next record of the scope in its order
    virtual bool eof() const = 0;       // past the last record of the scope
    virtual long recno() const = 0;     // the current record's number
    virtual void goTo(long recno) = 0;  // make that record current again
};

struct TableBand;
// Opens a cursor over the table band record's table in the scope; nothing when
// the table is not open.
using PrintCursorFactory =
    std::function<std::unique_ptr<PrintCursor>(const TableBand&, const RecordScope&)>;

// ---------------------------------------------------------------------------
// Band tree
// ---------------------------------------------------------------------------

// A header or footer band: callback, height in rows, and the two settings the
// reports pass along with it (the engine gives them no meaning).
struct Band {
    PrintBlock callback;
    int height = 0;
    bool setting = true;
    int fourth = 0;
};

// The body band of a table band record (positions 6 to 14 of its band list).
struct BodyBand {
    PrintBlock callback;       // 6; none: the record has no body
    int height = 0;            // 7
    bool setting8 = false;     // 8
    bool setting9 = false;     // 9
    PrintCondition condition;  // 12: the body prints only while it returns true
    bool setting13 = false;    // 13
    bool setting14 = false;    // 14
};

// Group level record (DFGRPCREATE).
struct GroupLevel {
    KeyBlock key;                    // 1: a new group starts where its value changes
    PrintBlock header;               // 2
    int headerHeight = 0;            // 3
    bool headerSetting = true;       // 4
    int headerFourth = 0;            // 5
    PrintCondition headerCondition;  // 6
    PrintBlock footer;               // 7
    int footerHeight = 0;            // 8
    bool footerSetting = true;       // 9
    int footerFourth = 0;            // 10
    PrintCondition footerCondition;  // 11
    // 12: each later group of this level begins on a new page (its header is the
    // first band under the page header), so bands that draw down the page fit.
    // The first group follows whatever the run printed before it.
    bool newPage = false;
    PrintBlock clear;  // 15: clear callback of this level
};

// Table band record (DFVRCREATE).
struct TableBand {
    std::string table;               // 1
    int order = 0;                   // 2, position 1: default index order of the run
    int setting3 = 3;                // 3
    bool setting4 = false;           // 4
    Band header;                     // 5: positions 1 to 4
    BodyBand body;                   // 5: positions 6 to 14
    Band footer;                     // 5: positions 23 to 26
    PrintBlock clear;                // 6: clear callback of level 0
    PrintBlock add;                  // 7: add callback, once per record
    std::vector<GroupLevel> groups;  // 10: outermost level first
};

// The band tree with the record scope the next run visits.
struct BandTree {
    std::vector<TableBand> records;
    RecordScope scope;
    bool empty() const { return records.empty(); }
};

// ---------------------------------------------------------------------------
// Print-job configuration (DFPRNCFG)
// ---------------------------------------------------------------------------

enum class PrintDestination { Printer, PdfFile, Preview, TextFile };

struct PrintConfig {
    PrintBlock banner;                   // 42: once, at the top of the first page
    int bannerHeight = 0;                // 43: rows of the banner
    int bannerSetting44 = 0;             // 44
    bool bannerSetting45 = false;        // 45
    bool bannerSetting46 = true;         // 46
    bool bannerSetting47 = true;         // 47
    PrintBlock pageHeader;               // 48
    int pageHeaderHeight = 0;            // 49
    PrintBlock reportFooter;             // 51: once at the end; its height is measured
    int reportFooterSetting = 0;         // 52
    PrintBlock pageFooter;               // 54
    PrintCondition pageFooterCondition;  // 56
    std::string jobName;                 // 57
    int leftMargin = 0;                  // 60: print columns before column 0
    Value query1;                        // 66
    Value query2;                        // 67
    const BandTree* bandTree = nullptr;  // 79 (the report's module state, not owned)

    // The engine's page layout: no report sets these.
    int pageLength = 66;       // rows of a page
    int pageFooterHeight = 3;  // rows kept at the foot of every page

    // Filled by the print dialog.
    PrintDestination destination = PrintDestination::Printer;
    std::string outputPath;  // PDF or text file
    std::string printerName;
};

// Form-runtime calls that build the job and the tree.
PrintConfig DFPRNCFG();
TableBand DFVRCREATE();
GroupLevel DFGRPCREATE();
// Adds the table band record at the top of the tree; only an empty father list
// is supported (every report adds one record at the top).
void DFVRADDFLE(BandTree& tree, const std::vector<std::string>& father, TableBand record);
// Sets the record scope of the next run; values not given mean the record's own
// order and the whole table.
void DFUPDVR(BandTree& tree, std::optional<int> order = std::nullopt, KeyBlock key = {},
             PrintCondition filter = {}, PrintCondition breakBlock = {});

}  // namespace corvenzia
