// MyBrowse: opens the browse "Visualizzazione registrazioni" from wherever a
// registration row is current, and puts that row back as the current one when
// the browse closes, so the caller finds its row again. Nothing in the program
// calls it yet.
#include "platform/data/db.h"
#include "platform/data/table.h"
#include "registrations/registration_browses.h"

namespace corvenzia {

namespace {
// The record to go back to; lives for the whole run.
long OldRec = 0;
}  // namespace

bool MyBrowse() {
    // With no DETTAGLI open there is no caller's row: the browse opens its own
    // table and closes it again, and there is nothing to restore.
    const bool open = hasWorkspace() && workspace().table("DETTAGLI") != nullptr;
    if (open) OldRec = WITH_AREA("DETTAGLI", [] { return RECNO(); });
    DETBrw3Exe();
    if (open && hasWorkspace() && workspace().table("DETTAGLI"))
        WITH_AREA("DETTAGLI", [] { DBGOTO(OldRec); });
    return true;
}

}  // namespace corvenzia
