#include "core/menu_entries.h"

#include "accounts/accounts.h"
#include "core/about_window.h"
#include "core/access.h"
#include "core/backup.h"
#include "core/import.h"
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
#include "registrations/registration_browses.h"

namespace corvenzia::menu_entry {

void notAvailable(const std::string& what) {
    DBMSGERR("Funzione non ancora disponibile://" + what);
}

// Each procedure below becomes one call of its module's entry point once that
// module is part of the program.

void registrations() { DETBrwsExe(); }
void budgets() { notAvailable("Gestione Budget"); }
void accounts() { PIABrwExe(); }

void incomeStatement() { notAvailable("Stampa Conto Economico"); }
void incomeStatementSummary() { notAvailable("Riepilogo Conto Economico"); }
void journal() { notAvailable("Stampa Prima-Nota"); }
void accountLedger() { notAvailable("Stampa Partitario Conto"); }
void trialBalance() { notAvailable("Stampa Bilancino Conti"); }
void costCentreBalance() { notAvailable("Bilancino Centri di Costo / Commesse"); }
void jobOrderBalance() { notAvailable("Bilancino Commesse / Centri di Costo"); }
void accountCostCentreBalance() { notAvailable("Bilancino Conti / Centri di Costo / Commesse"); }
void serviceBalance() { notAvailable("Bilancino Servizi x Conti x Centri di Costo"); }
void registrationList() { notAvailable("Registrazioni Conti / Centro di Costo / Commessa"); }
void serviceRegistrationList() { notAvailable("Registrazioni Servizi / Conti"); }
void codeTablePrint() { DFTABPRINT(); }

void updateActuals() { AGGIORNA(); }
void budgetToSheet() { BUD2XLS(); }
void detailsToSheet() { DET2XLS(); }
void importRecovered() { Importa(); }

void rebuildIndexes() {
    // The rebuild needs every table to itself, the form runtime's own too.
    DBCFGCLOSE("dbtabd");
    DDINDEX();
}

void codeTables() {
    if (!requireLevel(1)) return;
    DFTABDE();
}

void changePassword() {
    if (!requireLevel(1)) return;
    DFCNGPWD();
}

void backup() { SYS_BACKUP("BACKUP"); }

void restore() {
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
