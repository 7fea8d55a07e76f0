// The spreadsheet exports ("Archivio budget in Excel", "Archivio
// registrazioni in Excel"): the table copied into "EXCEL.DBF" of the working
// folder, the spreadsheet started on it, and the program ended.
//
// The conversion runs to its end before the spreadsheet starts, so the
// spreadsheet never opens a half-written file. When either step fails the
// user reads why in the error box and the program goes on.
#pragma once

namespace corvenzia {

// Both end the program once the spreadsheet has started; they return only
// after a failure has been shown.
void BUD2XLS();
void DET2XLS();

}  // namespace corvenzia
