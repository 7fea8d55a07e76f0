// Italian wording of the operating system's error numbers, for messages that
// users read (the C library's own texts follow the process locale, usually English).
#pragma once

#include <string>

namespace corvenzia {

// "file o cartella inesistente", "permesso negato", ... or "errore di sistema N".
std::string systemErrorText(int err);

}  // namespace corvenzia
