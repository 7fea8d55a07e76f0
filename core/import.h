// The import of registration rows ("Importa registrazioni"): every row of
// RECOVER copied into DETTAGLI, over the row with the same registration key
// or appended when there is none. RECOVER stays as it was, so running the
// import again writes the same values again.
//
// The whole import runs under the DETTAGLI file lock, the lock a new
// registration takes while it numbers and writes its rows: no registration
// can be numbered or saved between the first row imported and the last. When
// another workstation holds the registrations, the import says so and writes
// nothing. Nothing is posted into the budget actuals: "Aggiorna consuntivo"
// brings them in step afterwards.
#pragma once

#include "platform/runtime/value.h"

namespace corvenzia {

// The menu entry: opens DETTAGLI and RECOVER, asks for confirmation, shows
// "Importazione in corso..." while it works and says how it went. False when
// a table does not open; none otherwise.
Value Importa();

// Shown when another workstation holds the registrations.
extern const char* const kImportBusyMessage;

}  // namespace corvenzia
