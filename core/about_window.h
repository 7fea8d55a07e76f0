// The About window "Informazioni": who developed the program and how to reach
// them, and a button that mails the error log "DBSTART.LOG" to the support
// addresses when the file exists.
//
// The texts come from the installation's settings (CORVENZIA.INI):
//   about.developer   the developer's name
//   about.street      street address
//   about.town        postal code and town
//   about.mobile      mobile number
//   about.phone1, about.phone2   the two telephone numbers
//   about.email1, about.email2   the two e-mail addresses
//   support.addresses the support addresses the error log is mailed to
#pragma once

#include <string>

#include "platform/forms/window_module.h"

namespace corvenzia {

bool AboutExe(ExeArgs args = {});

// The support addresses of the settings as the mail composition takes them:
// separated by ";", blanks and empty items left out.
std::string supportRecipients();

}  // namespace corvenzia
