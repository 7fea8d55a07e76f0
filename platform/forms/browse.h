// The browse engine and the browse variant of the window template.
//
// A browse shows the rows of its table that lie in its record scope, in the
// table's controlling order, as a grid of columns. The engine reads only the
// rows the grid shows (one page around the current row), so opening a browse
// on a table of a million rows costs what it costs on ten. The current row of
// the grid is always the current row of the shared open table: the edit form,
// the delete procedure and the posting work on the row the person sees.
//
// Column totals are kept by the engine: TBRESET adds up every row of the scope
// (the one pass over the whole scope, made only by browses with totalled
// columns), and TBDCV / TBICV take the current row out of them and put it back
// around an edit. Other workstations change the table too: when the browse is
// drawn again while it waits for the person, and the table's file has changed
// since the totals were added up (or changed so shortly before that a change
// could hide in the same instant of the file's clock), the totals are added up
// again, so they are always those of the rows in the scope.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/record_scope.h"
#include "platform/forms/window.h"
#include "platform/forms/window_module.h"
#include "platform/runtime/decimal.h"

namespace corvenzia {

class Table;

// The table a window is bound to, when it is open in the installed workspace.
Table* boundTableOf(const WindowObject& w);

// One term of a column total declared in fields of the browse's table: the
// numeric field `amount`, counted with `sign` on the rows whose text field
// `test` passes `when` (on every row when there is no test).
struct FieldTerm {
    std::string amount;
    std::string test = {};
    bool (*when)(std::string_view text) = nullptr;
    int sign = 1;
};
// A column total as the sum of its terms, declared by a window module beside
// the total block it equals on every row. The pass that adds up the whole
// scope reads these fields from the row itself instead of calling the block
// on every row; the block still moves single rows in and out around an edit.
// A field the table lacks, or holds as another kind, leaves the pass to the
// block.
using FieldSum = std::vector<FieldTerm>;

// One row of a browse's column table: what varies between columns; a
// totalled column's total picture is its cell picture.
struct ColumnRow {
    std::string header;
    int width;
    std::string id;
    ValueBlock value;
    std::string picture;
    ValueBlock total = {};    // none: the column has no total
    const char* e11 = "";     // the eleventh TBADDCOLUMN argument, "" for none
    const char* footer = "";  // a fixed footer text, "" for none
    FieldSum sum = {};        // the total in fields, when the module declares it
};
// The one loop that hands a column table to TBADDCOLUMN in display order,
// with the arguments every column of the system shares.
void addColumns(const WindowPtr& w, std::span<const ColumnRow> columns);

// One column of a browse, the thirteen TBADDCOLUMN arguments after the window
// in their order.
struct BrowseColumn {
    ValueBlock value;                  // 2: the cell of the displayed row
    int width = 0;                     // 3: characters
    std::string id;                    // 4: field name or "exp" and eight digits
    std::string header;                // 5
    ValueBlock total;                  // 6: a totalled column's amount, or none
    std::string picture;               // 7
    std::string totalPicture;          // 8
    Value e9;                          // 9: none in every column
    ValueBlock footer;                 // 10: a fixed footer text, or none
    Value e11;                         // 11: none or a field name
    std::string e12;                   // 12: the empty text
    std::vector<std::string> colours;  // 13
    FieldSum sum;                      // the total in fields (from the column table)
};

// Adds a column to the browse (the window becomes a browse grid on its first
// column).
void TBADDCOLUMN(const WindowPtr& w, ValueBlock value, int width, const std::string& id,
                 const std::string& header, ValueBlock total, const std::string& picture,
                 const std::string& totalPicture, const Value& e9, ValueBlock footer,
                 const Value& e11, const std::string& e12, std::vector<std::string> colours);
// The columns added so far (empty for a window that is not a browse).
const std::vector<BrowseColumn>& browseColumns(const WindowObject& w);
bool hasTotalledColumns(const WindowObject& w);
// The column totals as they stand (one per column; zero for untotalled ones).
std::vector<Decimal> browseTotals(const WindowObject& w);
// Record numbers of the rows the grid shows, top to bottom, and the index of
// the current one (-1 when the grid is empty).
std::vector<uint32_t> browseRowsShown(const WindowObject& w);
int browseCurrentIndex(const WindowObject& w);

// Reloads: the scope's first row becomes current and the column totals are
// added up again.
void TBRESET(const WindowPtr& w);
// Stabilises: re-reads the rows around the current row and draws the grid.
void TBSTAB(const WindowPtr& w);
// Key search in the grid: asks for a key and makes the first row whose key in
// the controlling order (order 1 when the table is in natural order) begins
// with it current; a key no row of the scope has is reported and nothing moves.
void TBKEY(const WindowPtr& w);
// After an insert: the grid takes in the table's current row (the new one).
void TBATR(const WindowPtr& w);
// After a modification: the grid takes in the changed current row.
void TBRTR(const WindowPtr& w);
// After a delete: when the current row is gone, the next row of the scope (or
// the one before, at the end) becomes current. A row still there stays.
// A form without a grid is moved the same way.
void TBETR(const WindowPtr& w);
// The current row enters / leaves the column totals.
void TBICV(const WindowPtr& w);
void TBDCV(const WindowPtr& w);
// Adds the totals up again when the table's file has changed since they were
// (see above); the browse calls it before it waits for the person.
void refreshTotals(WindowObject& w);
// While the browse waits for the person: when the table's file has changed
// since the rows shown were read (its size or its times, one look at the
// file), reads the rows and the totals again and draws them, so that what
// another workstation wrote shows without anybody acting. True when it drew;
// an unchanged file reads nothing.
bool refreshWhileIdle(WindowObject& w);

// What the person is told when the delete procedure refused to delete the
// current row of `table`: the reason the procedure gave (below), or that there
// is no current row, that another workstation deleted it already, or that
// another workstation holds it.
std::string deleteRefusedMessage(const std::string& table);
// A delete procedure that refuses for a reason of its own, not a lock, names
// it here (the whole message); the next refusal message is that text. An
// empty text forgets a reason not yet shown.
void setDeleteRefusal(std::string message);

// ---------------------------------------------------------------------------
// The browse variant of the window template. A browse module supplies its
// table, its window object (members, columns, menu), its edit form and its
// delete procedure; the variant runs the protocol and the three actions.
// ---------------------------------------------------------------------------
class BrowseModule : public WindowModule {
  public:
    using WindowModule::WindowModule;

    // Upw: reload and stabilise.
    void Upw(const std::string& cDisGrp = {}) override;
    // Ink: the loop in state "i", stabilising before every wait.
    void Ink() override;

    // The entry procedure of a browse: the record scope's order, key, filter
    // and break, and the close mode.
    bool Exe(const Value& nTbOrd, ValueBlock bTbKey = {}, LogicalBlock bTbFlt = {},
             LogicalBlock bTbBrk = {}, std::optional<std::string> cClose = {});
    using WindowModule::Exe;

    // Insert, modify, delete: the menu's actions; each returns false.
    bool Anr();
    bool Mcr();
    bool Ecr();

    std::string cCho;  // what the last TBINK returned

  protected:
    // The table the window is bound to.
    virtual std::string boundTable() const = 0;
    // The edit form's entry procedure with ("a", none x5, inherited values)
    // or ("m"); editArgs makes those arguments.
    virtual bool editForm(const std::string& cMode, const Array& inherited) = 0;
    static ExeArgs editArgs(const std::string& cMode, const Array& inherited) {
        ExeArgs a;
        a.cMode = cMode;
        if (cMode == "a") a.arrInh = inherited;
        return a;
    }
    // The table's delete procedure on the current row; true when deleted.
    virtual bool deleteRow() = 0;

    // Act inside the table's work area, the record scope, TBCONFIG, Upw, Ink, End.
    void activate(const ExeArgs& args, const std::string& cClose) override;

    // The members every browse sets, in their order (font: "" for none).
    static void setBrowseMembers(WindowObject& w, const std::string& title,
                                 const std::string& font);

    // Insert, Modify, Delete and KeySearch are the browse's three actions and
    // its key search.
    ActionBlock standardAction(Does does) override;

    // The standard browse menu: heading "1", "11" Inserimento, "12" Modifica,
    // "13" Cancella, "14" Ricerca and Z1; with `level1`, 11 and 13 are
    // usable only for level-1 users.
    struct StandardMenu {
        std::string heading;                // caption of "1"
        std::vector<std::string> messages;  // status messages of 1, 11, 12, 13, 14
        std::vector<std::string> helpIds;   // help ids of 1, 11, 12, 13, 14
        bool level1 = true;
    };
    static std::vector<MenuRow> standardMenu(const StandardMenu& m);
    void addStandardMenu(WindowObject& w, const StandardMenu& m) { addMenu(w, standardMenu(m)); }
};

}  // namespace corvenzia
