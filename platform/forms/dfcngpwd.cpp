/*
 * Runs the user administration dialogs: adding a user, changing a level, resetting a password.
 * Each operation tests the level, collects its input through the screen, tests the level again and
 * only then writes, so a demotion made while the dialogs stood open still stops it. A dialog left
 * by the person comes back as an empty optional and ends the operation with false before any
 * write. The person's own password goes through changeOwnPassword instead.
 */
#include "platform/forms/dfcngpwd.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/data/data_error.h"
#include "platform/data/users.h"
#include "platform/data/users_table.h"
#include "platform/data/workspace.h"
#include "platform/forms/dflogin.h"
#include "platform/forms/messages.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/functions.h"
#include "platform/screen.h"

namespace corvenzia {

namespace {

struct UserRow {
    std::string name;
    int level = 0;
};

std::vector<UserRow> users() {
    std::vector<UserRow> out;
    Table* t = usersTable();
    if (!t) return out;
    t->setOrder(1);
    for (t->goTop(); !t->eof(); t->skip(1))
        out.push_back({RTRIM(t->get("USR_NAME").text()),
                       static_cast<int>(t->get("USR_LEVEL").number().toInteger())});
    return out;
}

// Level 1 for the session and still level 1 in the users table: a user whose
// level was lowered from another workstation loses the operations at once.
bool level1Now() {
    if (DFUSERLEV() != 1) return false;
    Table* t = usersTable();
    // findUser comes before the read because it puts the table on the user's row; a user no longer
    // in the table fails here like one of a lower level.
    return t && findUser(*t, DFUSERNAME()) && t->get("USR_LEVEL").number().toInteger() == 1;
}

bool refuseBelowLevel1() {
    if (level1Now()) return false;
    DBMSGERR("Operazione riservata agli utenti di livello 1.");
    return true;
}

// Writes fields of the user's row under its record lock.
bool writeUser(const std::string& name, const std::string& field, const Value& value) {
    Table* t = usersTable();
    // Looked up again by name: the user was picked before the later dialogs and may have been
    // deleted since.
    if (!t || !findUser(*t, name)) {
        DBMSGERR("L'utente " + name + " non esiste più.");
        return false;
    }
    try {
        if (!t->lockRecord()) {
            DBMSGERR("L'utente " + name +
                     " è in uso da un'altra postazione.//Riprovare più tardi.");
            return false;
        }
        t->put(field, value);
        t->unlockRecords();
    } catch (const DataError& e) {
        // A put that throws skips the release above, so the lock is given back here before the
        // message is shown.
        t->unlockRecords();
        DBMSGERR(e.what());
        return false;
    }
    return true;
}

// Asks for a new password of `who`, typed twice, with the level-1 user's own
// password in the "current password" field. The new password, or none when
// given up or refused three times. Everything typed is wiped.
std::optional<std::string> askNewPassword(const std::string& who) {
    const std::string label = who + " (password attuale: quella di " + DFUSERNAME() + ")";
    std::string error;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto c = screen().askPasswordChange(label, error);
        if (!c) return std::nullopt;
        // These two are wiped on every way out of the round. The new password is not handed to a
        // Wiper, so each branch below wipes it itself before leaving.
        Wiper a{c->oldPassword}, r{c->repeated};
        if (c->newPassword != c->repeated) {
            wipe(c->newPassword);
            error = "Le due password nuove non coincidono.";
            continue;
        }
        // Counted in characters, not bytes: an accented letter such as "è" takes two bytes in
        // UTF-8 and counts once.
        if (static_cast<int>(utf8Length(c->newPassword)) < kMinPasswordLength) {
            wipe(c->newPassword);
            error = "La password deve avere almeno " + std::to_string(kMinPasswordLength) +
                    " caratteri.";
            continue;
        }
        // The check leaves the users table on the row of the level-1 user, not on that of `who`;
        // writeUser finds its target again before writing.
        if (!checkUser(DFUSERNAME(), c->oldPassword)) {
            wipe(c->newPassword);
            error = "La password attuale di " + DFUSERNAME() + " non è corretta.";
            continue;
        }
        // Copied, not moved: a moved-from short string may leave its bytes behind.
        std::optional<std::string> fresh(std::in_place, c->newPassword);
        wipe(c->newPassword);
        return fresh;
    }
    return std::nullopt;
}

std::optional<int> askLevel(const std::string& prompt, int initial) {
    for (;;) {
        auto typed = screen().askText(prompt, std::to_string(initial), "99");
        if (!typed) return std::nullopt;
        const std::string t = ALLTRIM(*typed);
        const bool digits = !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
        // Only one or two digits reach stoi, which would throw on an empty text or a number too
        // big for int. Anything else becomes 0 and fails the range test: "7" gives 7, while "100"
        // and "" give 0 and are asked again.
        const int level = digits && t.size() <= 2 ? std::stoi(t) : 0;
        if (level >= 1 && level <= 99) return level;
        DBMSGERR("Il livello di accesso va da 1 a 99.");
    }
}

// A user picked from the list; none when left with Esc.
std::optional<UserRow> pickUser(const std::string& title) {
    const std::vector<UserRow> all = users();
    PickList list;
    list.title = title;
    list.headers = {"Utente", "Livello"};
    for (const auto& u : all) list.rows.push_back({u.name, std::to_string(u.level)});
    auto chosen = screen().pickFromList(list);
    // The rows were added in the order of `all`, so the chosen index serves both; one outside the
    // list counts as no choice.
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(all.size())) return std::nullopt;
    return all[static_cast<size_t>(*chosen)];
}

// Case is ignored, so "Anna" and "ANNA" are the same user.
bool sameUser(const std::string& a, const std::string& b) { return UPPER(a) == UPPER(b); }

}  // namespace

bool addUserInteractive() {
    if (refuseBelowLevel1()) return false;
    auto name = screen().askText("Nome del nuovo utente", "", "");
    if (!name) return false;
    const std::string n = ALLTRIM(*name);
    // The length is counted in characters after trimming, and each of them must exist in code page
    // 858.
    if (n.empty() || utf8Length(n) > kUserNameWidth || !fitsCp858(n)) {
        DBMSGERR("Il nome utente deve avere da 1 a 20 caratteri.");
        return false;
    }
    Table* t = usersTable();
    if (t && findUser(*t, n)) {
        DBMSGERR("L'utente " + n + " esiste già.");
        return false;
    }
    auto level = askLevel("Livello di accesso di " + n + " (1-99)", 2);
    if (!level) return false;
    auto password = askNewPassword(n + ", nuovo utente");
    if (!password) return false;
    std::string error;
    // The level-1 user may have been lowered while the dialogs were open.
    if (refuseBelowLevel1()) {
        // addUser would have wiped it, but this way out does not reach that call.
        wipe(*password);
        return false;
    }
    if (!addUser(n, *password, *level, error)) {  // wipes the password
        DBMSGERR(error);
        return false;
    }
    DBMSGW("Utente " + n + " aggiunto con livello di accesso " + std::to_string(*level) + ".");
    return true;
}

bool setUserLevelInteractive() {
    if (refuseBelowLevel1()) return false;
    auto user = pickUser("Livello di accesso: scegliere l'utente");
    if (!user) return false;
    if (sameUser(user->name, DFUSERNAME())) {
        // Lowering oneself would leave a session of level 1 behind a stored
        // level that says otherwise; another level-1 user does it.
        DBMSGERR(
            "Il proprio livello di accesso non si cambia.//Lo può cambiare un altro utente di "
            "livello 1.");
        return false;
    }
    auto level = askLevel("Nuovo livello di accesso di " + user->name + " (1-99)", user->level);
    // Entering the level the user already has counts as nothing changed: no write, no message.
    if (!level || *level == user->level) return false;
    if (refuseBelowLevel1()) return false;
    if (!writeUser(user->name, "USR_LEVEL", Value(*level))) return false;
    DBMSGW("Livello di accesso di " + user->name + ": " + std::to_string(*level) + ".");
    return true;
}

bool resetPasswordInteractive() {
    if (refuseBelowLevel1()) return false;
    auto user = pickUser("Reimposta password: scegliere l'utente");
    if (!user) return false;
    if (sameUser(user->name, DFUSERNAME())) return changeOwnPassword();
    auto password = askNewPassword(user->name);
    if (!password) return false;
    const std::string hash = hashOf(*password);
    wipe(*password);
    // An empty hash means that hashing failed; leaving here keeps the old hash in the row.
    if (hash.empty()) {
        DBMSGERR("Impossibile proteggere la password (memoria insufficiente).");
        return false;
    }
    if (refuseBelowLevel1()) return false;
    if (!writeUser(user->name, "USR_HASH", Value(hash))) return false;
    DBMSGW("Password di " + user->name + " reimpostata.");
    return true;
}

bool DFCNGPWD() {
    if (DFUSERLEV() == 0 || !hasScreen()) return false;
    // A session of level 1 whose stored level was lowered lands here too, and gets only the change
    // of its own password.
    if (!level1Now()) return changeOwnPassword();
    const int choice =
        DFALERT("Gestione password dell'utente " + DFUSERNAME() + ".//Scegliere l'operazione.",
                {"Cambia la ^mia password", "^Nuovo utente", "^Livello di un utente",
                 "^Reimposta una password"});
    // The choice is the 1-based place of the caption in the list above, so captions and cases must
    // be reordered together. Any other result changes nothing.
    switch (choice) {
        case 1:
            return changeOwnPassword();
        case 2:
            return addUserInteractive();
        case 3:
            return setUserLevelInteractive();
        case 4:
            return resetPasswordInteractive();
        default:
            return false;
    }
}

}  // namespace corvenzia
