/*
 * Logs a person in and changes the password of the one logged in. DFLOGIN first ends the running
 * session, then settles the state of the users table: a table made by this start leads to the
 * first-user dialog, one with users to the ordinary login. Only an accepted first user or a
 * successful check calls logIn, so a return of false leaves nobody logged in. The dialogs allow
 * three attempts and show the reason of a refusal in the next one.
 */
#include "platform/forms/dflogin.h"

#include "platform/data/data_error.h"
#include "platform/data/table.h"
#include "platform/data/users.h"
#include "platform/data/users_table.h"
#include "platform/data/workspace.h"
#include "platform/forms/messages.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/functions.h"
#include "platform/screen.h"

namespace corvenzia {

namespace {

// The first-user dialog, for the table this start made. Another workstation
// that adds a user meanwhile makes it the ordinary login (`toLogin`).
bool firstUser(bool& toLogin) {
    std::string error;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto c = screen().askFirstUser(error);
        // Giving up leaves the loop as a third refusal does, so both reach the drop of the new
        // table below.
        if (!c) break;
        std::string user = ALLTRIM(c->user);
        if (addFirstUser(user, c->password, error)) {
            logIn(user, 1);
            return true;
        }
        wipe(c->password);
        try {
            // Users present after a refusal mean that someone else was first; `toLogin` tells
            // DFLOGIN to go on to the ordinary login instead of failing.
            if (userCount() > 0) {
                DBMSGERR(error);
                toLogin = true;
                return false;
            }
        } catch (const DataError&) {
            // Asked again below, with the reason of the refusal.
        }
    }
    dropUnusedNewUsersTable();
    return false;
}

}  // namespace

bool DFLOGIN() {
    DFLOGOUT();
    if (!hasScreen()) return false;
    // "Cannot be read" never counts as "no users": only a table this start
    // made may ask for the first user.
    for (bool checked = false; !checked;) {
        const UsersTableState state = usersTableState();
        switch (state.kind) {
            case UsersTableState::Kind::Users:
                checked = true;
                break;
            case UsersTableState::Kind::NewTable: {
                bool toLogin = false;
                if (firstUser(toLogin)) return true;
                if (!toLogin) return false;
                checked = true;
                break;
            }
            case UsersTableState::Kind::Busy:
                // Only this case goes round the loop again: the first button reads the state anew,
                // any other answer gives up the login.
                if (screen().askChoice(messageLines(state.message), {"^Riprova", "^Esci"}) != 1)
                    return false;
                break;
            case UsersTableState::Kind::Empty:
            case UsersTableState::Kind::Unreadable:
                DBMSGERR(state.message);
                return false;
        }
    }
    std::string error;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto c = screen().askLogin(error);
        if (!c) return false;
        // Tested apart from checkUser, so that a table that cannot be read is reported as such and
        // not as a wrong password.
        if (!usersTable()) {
            wipe(c->password);
            DBMSGERR("Impossibile leggere l'archivio degli utenti://" + workspace().lastError());
            return false;
        }
        if (auto level = checkUser(c->user, c->password)) {
            // The name as stored: the check left the table on the user's row.
            logIn(RTRIM(usersTable()->get("USR_NAME").text()), *level);
            return true;
        }
        // The same text serves an unknown name and a wrong password, so the dialog does not tell
        // which names exist.
        error = "Utente o password non validi.";
    }
    return false;
}

bool changeOwnPassword() {
    if (DFUSERLEV() == 0 || !hasScreen()) return false;
    std::string error;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto c = screen().askPasswordChange(DFUSERNAME(), error);
        if (!c) return false;
        // All three texts are wiped on every way out of the round, the early returns included.
        Wiper a{c->oldPassword}, b{c->newPassword}, r{c->repeated};
        if (c->newPassword != c->repeated) {
            error = "Le due password nuove non coincidono.";
            continue;
        }
        if (static_cast<int>(utf8Length(c->newPassword)) < kMinPasswordLength) {
            error = "La password deve avere almeno " + std::to_string(kMinPasswordLength) +
                    " caratteri.";
            continue;
        }
        if (!checkUser(DFUSERNAME(), c->oldPassword)) {
            error = "La password attuale non è corretta.";
            continue;
        }
        Table* t = usersTable(true);
        const std::string hash = hashOf(c->newPassword);
        if (!t || hash.empty() || !findUser(*t, DFUSERNAME())) return false;
        try {
            // The lock and the put both work on the row findUser has just reached, so nothing may
            // move the table in between.
            if (!t->lockRecord()) {
                DBMSGERR("L'archivio utenti è bloccato da un'altra postazione.");
                return false;
            }
            t->put("USR_HASH", Value(hash));
            t->unlockRecords();
        } catch (const DataError& e) {
            t->unlockRecords();
            DBMSGERR(e.what());
            return false;
        }
        DBMSGW("Password modificata.");
        return true;
    }
    return false;
}

}  // namespace corvenzia
