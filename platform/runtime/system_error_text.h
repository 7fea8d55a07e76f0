// Wording of the operating system's error numbers for messages that users
// read: Italian words first, then the system's own text (which follows the
// process locale, usually English), so that both the user and whoever helps
// them know what happened. Every layer that shows an errno formats it here.
#pragma once

#include <string>

namespace corvenzia {

// "disco pieno (No space left on device)", "permesso negato (Permission
// denied)", ... or "errore di sistema N (...)".
std::string systemErrorText(int err);

}  // namespace corvenzia
