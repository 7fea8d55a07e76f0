// The printout of the code tables ("Stampa tabelle"): every entry of the five
// code tables, table after table, printed through the print engine as a
// report is, with the print dialog in front of it.
//
// Each table begins with a heading that names it, its column headings and a
// rule; a table that runs on to the next page is named again, with its column
// headings, in that page's header. Its last line counts its entries.
#pragma once

namespace corvenzia {

// Opens the code tables, shows the print dialog and prints them. False when a
// table does not open (the reason is in the error box), the dialog is
// cancelled or the print fails (an error box says why).
bool DFTABPRINT();

}  // namespace corvenzia
