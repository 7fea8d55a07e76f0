/*
 * Ties each main-menu code to a procedure without arguments that starts the matching module. The
 * program's main function passes the table from mainMenuEntries to runApplication, which thus gets
 * the codes and the procedures together. Most procedures are a single call; the others supply
 * browse arguments, close a table first or check the user level. Nothing is handed back to the
 * menu, so a result such as the false of PIABrwExe is dropped here.
 */
#include "app/menu_entries.h"

#include "accounts/accounts.h"
#include "budget-reports/budget_reports.h"
#include "budgets/budgets.h"
#include "core/about_window.h"
#include "core/access.h"
#include "core/backup.h"
#include "core/import.h"
#include "core/main_window.h"
#include "core/rebuild.h"
#include "core/spreadsheet_export.h"
#include "core/table_viewers.h"
#include "platform/data/code_tables.h"
#include "platform/data/dd.h"
#include "platform/forms/dfcngpwd.h"
#include "platform/forms/dfhlp.h"
#include "platform/forms/dftabde.h"
#include "platform/forms/dftabprint.h"
#include "platform/forms/messages.h"
#include "registration-reports/registration_reports.h"
#include "registrations/registration_browses.h"

namespace corvenzia::menu_entry {

void notAvailable(const std::string& what) {
    DBMSGERR("Funzione non ancora disponibile://" + what);
}

// Each procedure below becomes one call of its module's entry point once that
// module is part of the program.

void registrations() { DETBrwsExe(); }
// Spells out its arguments: order 1, a key block that gives an empty value, a filter that accepts
// each row and a break that never ends the listing.
void budgets() {
    BUDBrwsExe(
        Value(1), [] { return Value(); }, [] { return true; }, [] { return false; });
}
// Passes no order, so the accounts appear in whatever order PIANO has by default, unlike the
// budgets above.
void accounts() { PIABrwExe(); }

void incomeStatement() { BUDPr1BExe(); }
void incomeStatementSummary() { BUDPr2BExe(); }
void journal() { DETPr1Exe(); }
void accountLedger() { DETPr1GExe(); }
void trialBalance() { DETPr2Exe(); }
// The digit in the module's name does not follow the menu code: entry 26 runs DETPr5Exe and entry
// 27 runs DETPr3Exe. Go by the table below when changing a report.
void costCentreBalance() { DETPr5Exe(); }
void jobOrderBalance() { DETPr3Exe(); }
void accountCostCentreBalance() { DETPr6Exe(); }
void serviceBalance() { DETPr7Exe(); }
void registrationList() { DETPr4Exe(); }
void serviceRegistrationList() { DETPr4BExe(); }
void codeTablePrint() { DFTABPRINT(); }

void updateActuals() { AGGIORNA(); }
void budgetToSheet() { BUD2XLS(); }
void detailsToSheet() { DET2XLS(); }
void importRecovered() { Importa(); }

void rebuildIndexes() {
    // The rebuild needs every table to itself, the form runtime's own too.
    DBCFGCLOSE("dbtabd");
    // Must stay after the close above, since the rebuild cannot share dbtabd with the form
    // runtime.
    DDINDEX();
}

void codeTables() {
    // A refused user leaves before the table editor is opened; the other level 1 procedures keep
    // the same order of check, then call.
    if (!requireLevel(1)) return;
    DFTABDE();
}

void changePassword() {
    if (!requireLevel(1)) return;
    DFCNGPWD();
}

// Backup and restore share one routine, and only the text passed to it picks the direction, so it
// must be spelled exactly.
void backup() { SYS_BACKUP("BACKUP"); }

void restore() {
    // Checked before SYS_BACKUP is called, so a refused user starts no restore.
    if (!requireLevel(1)) return;
    SYS_BACKUP("RESTORE");
}

void viewerDbView() {
    if (!requireLevel(1)) return;
    dbView();
}

void viewerDbfView() {
    if (!requireLevel(1)) return;
    dbfView();
}

void viewerDbfNavigator() {
    if (!requireLevel(1)) return;
    dbfNav();
}

void help() { DFHLP(); }

void about() { AboutExe(); }

}  // namespace corvenzia::menu_entry

namespace corvenzia {

// Each main-menu entry and what it calls, in menu order.
const MainMenuEntry kEntries[] = {
    {"11", menu_entry::registrations},
    {"12", menu_entry::budgets},
    {"13", menu_entry::accounts},
    {"21", menu_entry::incomeStatement},
    {"22", menu_entry::incomeStatementSummary},
    {"23", menu_entry::journal},
    {"24", menu_entry::accountLedger},
    {"25", menu_entry::trialBalance},
    {"26", menu_entry::costCentreBalance},
    {"27", menu_entry::jobOrderBalance},
    {"28", menu_entry::accountCostCentreBalance},
    {"29", menu_entry::serviceBalance},
    {"2A", menu_entry::registrationList},
    {"2B", menu_entry::serviceRegistrationList},
    {"2C", menu_entry::codeTablePrint},
    {"31", menu_entry::updateActuals},
    {"32", menu_entry::budgetToSheet},
    {"33", menu_entry::detailsToSheet},
    {"34", menu_entry::importRecovered},
    {"41", menu_entry::rebuildIndexes},
    {"42", menu_entry::codeTables},
    {"43", menu_entry::changePassword},
    {"44", menu_entry::backup},
    {"45", menu_entry::restore},
    {"461", menu_entry::viewerDbView},
    {"462", menu_entry::viewerDbfView},
    {"463", menu_entry::viewerDbfNavigator},
    {"51", menu_entry::help},
    {"52", menu_entry::about},
};

// The span only points at kEntries and copies nothing; it stays valid after the return because the
// array lives as long as the program. A new menu entry needs its line in that array to be
// reachable through this list.
std::span<const MainMenuEntry> mainMenuEntries() { return kEntries; }

}  // namespace corvenzia
