// The import of registration rows ("Importa registrazioni"): every row of
// RECOVER copied into DETTAGLI, over the row with the same registration key
// or appended when there is none. RECOVER stays as it was, so running the
// import again writes the same values again.
//
// Every row of RECOVER is read and checked first: a row with a value that
// cannot be read or that DETTAGLI cannot hold, or a RECOVER without the
// fields of the registrations, refuses the whole import, naming the row and
// the field, and nothing is written.
//
// The whole import runs under the file locks of DETTAGLI and BUDGET, the
// locks a new registration and the rebuild take: no registration can be
// numbered or saved between the first row imported and the last, and the
// actuals are rebuilt from the rows before the locks go, so they are in step
// when the import says it is done. When another workstation holds either
// table, the import says so and writes nothing. No lock is held while a
// message waits for the person.
#pragma once

#include "platform/runtime/value.h"

namespace corvenzia {

// The menu entry: opens DETTAGLI and RECOVER, asks for confirmation, shows
// "Importazione in corso..." while it works and says how it went. False when
// a table does not open; none otherwise.
Value Importa();

// Shown when another workstation holds the registrations, or the budget.
extern const char* const kImportBusyMessage;
extern const char* const kImportBudgetBusyMessage;

}  // namespace corvenzia
