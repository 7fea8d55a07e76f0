// What the main menu's entries call: the browses, the reports, the data
// services and the form runtime's own tools, one procedure per entry. Each
// hands over to the module that does the work; where that module is not built
// yet, the entry says so in an error box and does nothing else.
//
// The operations that need level 1 check it here on entry as well (see
// core/access.h), whatever the menu showed.
//
// The main window (core/main_window.h) shows the entries; this layer sees
// every subsystem and hands the procedures over to the run (runApplication).
#pragma once

#include <span>
#include <string>

#include "core/main_window.h"

namespace corvenzia {
// Each main-menu entry and the procedure below it, for runApplication.
std::span<const MainMenuEntry> mainMenuEntries();
}  // namespace corvenzia

namespace corvenzia::menu_entry {

// The error box of an entry whose module is not built yet.
void notAvailable(const std::string& what);

// Gestione
void registrations();  // 11 DETBrwsExe
void budgets();        // 12 BUDBrwsExe (1, key none, filter true, break false)
void accounts();       // 13 PIABrwExe

// Stampe
void incomeStatement();           // 21 BUDPr1BExe
void incomeStatementSummary();    // 22 BUDPr2BExe
void journal();                   // 23 DETPr1Exe
void accountLedger();             // 24 DETPr1GExe
void trialBalance();              // 25 DETPr2Exe
void costCentreBalance();         // 26 DETPr5Exe
void jobOrderBalance();           // 27 DETPr3Exe
void accountCostCentreBalance();  // 28 DETPr6Exe
void serviceBalance();            // 29 DETPr7Exe
void registrationList();          // 2A DETPr4Exe
void serviceRegistrationList();   // 2B DETPr4BExe
void codeTablePrint();            // 2C DFTABPRINT

// Procedure
void updateActuals();    // 31 AGGIORNA
void budgetToSheet();    // 32 BUD2XLS
void detailsToSheet();   // 33 DET2XLS
void importRecovered();  // 34 Importa

// Servizio
void rebuildIndexes();      // 41 DDINDEX()
void codeTables();          // 42 DFTABDE, level 1
void changePassword();      // 43 DFCNGPWD, level 1
void backup();              // 44 SYS_BACKUP("BACKUP")
void restore();             // 45 SYS_BACKUP("RESTORE"), level 1
void viewerDbView();        // 461 dbView, level 1
void viewerDbfView();       // 462 dbfView, level 1
void viewerDbfNavigator();  // 463 dbfNav, level 1

// ?
void help();   // 51 DFHLP
void about();  // 52 AboutExe

}  // namespace corvenzia::menu_entry
