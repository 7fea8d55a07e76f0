// Registrations: the registration form that the registration browses open to
// add a row or modify the current one. (The browses' own declarations follow
// at the end.)
#pragma once

#include "platform/forms/window_module.h"

namespace corvenzia {

// The registration form "Registrazione": ("a", none x5, an empty array) adds a
// registration, ("m") modifies the current row of the open DETTAGLI; one edit
// cycle, then the form closes. A saved edit leaves "new" (the Ok button) or
// "wri" in Act, an abandoned one "esc"; after a saved add the current DETTAGLI
// row is the registration's first row. Every row the save writes is posted
// into its budget line. True when the form ran; false when it was already
// running or DETTAGLI, PIANO or BUDGET did not open.
bool DETEdbExe(ExeArgs args = {});

}  // namespace corvenzia
