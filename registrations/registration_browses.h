// The browses of the registration rows (DETTAGLI):
//   - "Registrazioni" (DETBrwsExe), opened by the main menu: every row with its
//     debit, credit and balance, totals under the four amount columns, insert
//     and delete for level-1 users, modify for everybody;
//   - "Visualizzazione registrazioni" (DETBrw3Exe), the same actions at every
//     level on fewer columns, opened only through MyBrowse;
//   - "Partitario Clienti/Fornitori" (DETBrwExe), read-only, the rows of the
//     cost centre of the budget line current around it.
//
// Sign rule of these grids: "SALDO" is debit minus credit (a cost counts
// positive, a revenue negative). The registration reports use the opposite
// balance, credit minus debit; neither is wrong, they answer different
// questions, so each keeps its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/browse.h"
#include "platform/forms/window_module.h"

namespace corvenzia {

// The browse "Registrazioni": the whole table in the order the open DETTAGLI
// has, when called without arguments. True when it ran; false when it was
// already running or DETTAGLI or PIANO did not open.
bool DETBrwsExe(const Value& nTbOrd = {}, ValueBlock bTbKey = {}, LogicalBlock bTbFlt = {},
                LogicalBlock bTbBrk = {}, std::optional<std::string> cClose = {});

// The browse "Visualizzazione registrazioni"; results as DETBrwsExe.
bool DETBrw3Exe(const Value& nTbOrd = {}, ValueBlock bTbKey = {}, LogicalBlock bTbFlt = {},
                LogicalBlock bTbBrk = {}, std::optional<std::string> cClose = {});

// The read-only browse "Partitario Clienti/Fornitori". Without a key of the
// caller's it shows the rows whose cost centre is BUD_CENCOS of the current
// row of the open BUDGET, in order 2 (cost centre first) unless the caller
// names an order; when no BUDGET is open there is no such row, and the window
// says so and does not open (false). False also when DETTAGLI does not open or
// the window is already running.
bool DETBrwExe(const Value& nTbOrd = {}, ValueBlock bTbKey = {}, LogicalBlock bTbFlt = {},
               LogicalBlock bTbBrk = {}, std::optional<std::string> cClose = {});

// Runs "Visualizzazione registrazioni" and then puts the caller's DETTAGLI
// back on the row it stood on. When no DETTAGLI is open the browse opens (and
// closes) its own and there is no row to go back to. Always true.
bool MyBrowse();

// ---------------------------------------------------------------------------
// What the two editing browses share.
// ---------------------------------------------------------------------------

// The edit form the registration browses open: ("a", none x5, an empty array)
// to add, ("m") to modify the current row; it leaves "wri" or "new" in Act
// when it saved. The registration form is the one in use; a test may put
// another in its place (an empty function puts the registration form back).
using RegistrationForm = std::function<bool(ExeArgs)>;
void setRegistrationForm(RegistrationForm form);

namespace registration_browse {

// A browse over DETTAGLI that inserts and modifies through the registration
// form and deletes through DETTAGLIDid.
class EditingBrowse : public BrowseModule {
  public:
    using BrowseModule::BrowseModule;

  protected:
    std::string boundTable() const override { return "DETTAGLI"; }
    // The form; after a saved insert the rows it appended besides the current
    // one (the monthly quotas of a split) enter the totals too, so the totals
    // keep counting every row the grid can show.
    bool editForm(const std::string& cMode, const Array& aInh) override;
    bool deleteRow() override;
};

// One column of the registration browses, as the tables of the window give
// it; a totalled column's total picture is its cell picture.
struct Column {
    const char* header;
    int width;
    const char* id;
    ValueBlock value;
    std::string picture;
    ValueBlock total;  // none: the column has no total
    const char* e11;   // the eleventh TBADDCOLUMN argument, "" for none
};

// Hands the columns to TBADDCOLUMN in display order, with the arguments every
// registration column shares.
void addColumns(const WindowPtr& w, const std::vector<Column>& columns);

// A field of the displayed DETTAGLI row, read by the table's alias.
Value det(const char* field);

// One menu row of the registration browses, as the tables of the window give
// it. `level1`: the entry is usable only for users of level 1.
struct MenuRow {
    const char* id;
    const char* caption;  // nullptr: standard message 1007
    const char* action;   // action code, "" for none
    enum class Does { Heading, Insert, Modify, Delete, Search, Leave } does;
    const char* usableIn;  // the states in which it is usable
    bool level1;
    bool hidden;           // state 2 rather than 1
    const char* status;    // nullptr: standard message 1007
    const char* help;
};

// Hands the menu rows to DFMENUADD, in their order, into the menu of the
// browse's window object.
template <std::size_t N>
void addMenu(BrowseModule& b, const MenuRow (&rows)[N]);
void addMenu(BrowseModule& b, const MenuRow* rows, std::size_t n);
template <std::size_t N>
void addMenu(BrowseModule& b, const MenuRow (&rows)[N]) {
    addMenu(b, rows, N);
}

}  // namespace registration_browse

}  // namespace corvenzia
