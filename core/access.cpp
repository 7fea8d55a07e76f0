/*
 * Compares the user's level with a limit and reports a refusal itself, so a caller can just
 * return.
 */
#include "core/access.h"

#include <string>

#include "platform/data/users.h"
#include "platform/forms/messages.h"

namespace corvenzia {

bool requireLevel(int level) {
    const int user = DFUSERLEV();
    // For level 2, users 1 and 2 pass; without the lower bound 0 would too.
    if (user >= 1 && user <= level) return true;
    DBMSGERR("Operazione riservata agli utenti di livello " + std::to_string(level) +
             ".//Il livello di accesso attuale è " + std::to_string(user) + ".");
    return false;
}

}  // namespace corvenzia
