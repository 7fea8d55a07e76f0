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
    bool editForm(const std::string& cMode, const Array& inherited) override;
    bool deleteRow() override;
    // The menu of the editing browses: the standard browse menu under "^File"
    // with these help ids; with `level1`, inserting and deleting are for
    // level-1 users only.
    static StandardMenu editingMenu(std::vector<std::string> helpIds, bool level1);
};

// A field of the displayed DETTAGLI row, read by the table's alias.
Value det(const char* field);

}  // namespace registration_browse

}  // namespace corvenzia
