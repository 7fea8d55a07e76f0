// Messages and dialogs of the form runtime: standard texts by number, the
// error and information boxes, questions, the choice box, the wait box and the
// busy cursor. In every message text "//" starts a new line.
#pragma once

#include <string>
#include <vector>

namespace corvenzia {

// The standard message with that number; "" for a number the table lacks.
//   1000 delete confirmation      1001 modify with no current row
//   1002 delete with no current row  1003 after a required field's caption
//   1005 submenu heading chosen   1007 leave entry   1008 save entry
std::string DFSTDMSG(int number);

// Splits a message text at every "//".
std::vector<std::string> messageLines(const std::string& text);

// The error box; returns when acknowledged.
void DBMSGERR(const std::string& text);
// The information box; returns when acknowledged.
void DBMSGW(const std::string& text);
// Yes/no question with the default answer; true when answered yes.
bool DFYESNO(const std::string& text, bool defaultYes = false);
// Choice box: the 1-based number of the button chosen, 0 when left with Esc.
int DFALERT(const std::string& text, const std::vector<std::string>& buttons);
// The wait box, up until DFWAITOFF.
void DFWAITON(const std::string& text);
void DFWAITOFF();
// Busy cursor on and off around the build of a window.
void M_CLESS();
void M_NORMAL();

}  // namespace corvenzia
