// The delete procedures: one per table, each deleting the current row of its
// open table under the locks it needs. They ask nothing and show nothing; the
// browses and forms confirm with the user first.
//
// A row that another workstation deleted after the user chose it is left
// alone: the procedure re-reads the row once it holds its lock and returns
// false, so a registration is never taken out of the actuals twice.
#pragma once

namespace corvenzia {

// Deletes the current PIANO row (registrations and budget lines that use the
// account stay). lLock false: the caller already holds a lock covering it.
bool PIANODid(bool lLock = true);
// Takes the current DETTAGLI row out of its budget line's actuals, then
// deletes it. Lock order: budget line, then the row.
bool DETTAGLIDid(bool lLock = true);
// Deletes every DETTAGLI row with the current budget line's type, grouping
// and cost centre, whatever its competence year (each taken out of the line of
// its own year), then the line. Lock order: the line, the DETTAGLI file, the
// BUDGET file.
bool BUDGETDid(bool lLock = true);
// Deletes the current RECOVER row.
bool RECOVERDid(bool lLock = true);

}  // namespace corvenzia
