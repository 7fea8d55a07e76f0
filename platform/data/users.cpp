#include "platform/data/users.h"

#include <sodium.h>

#include "platform/data/dd.h"
#include "platform/data/users_table.h"
#include "platform/data/workspace.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

namespace {

struct LoggedIn {
    std::string name;
    int level = 0;
};

LoggedIn& current() {
    static LoggedIn u;
    return u;
}

bool ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

void setLevelSetting(int level) { Settings::instance().set(Settings::formKey(1), Value(level)); }

}  // namespace

std::string hashOf(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    if (!ready() ||
        crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

void wipe(std::string& s) {
    if (!s.empty()) sodium_memzero(s.data(), s.size());
    s.clear();
}

Table* usersTable(bool createWhenMissing) {
    if (!hasWorkspace()) return nullptr;
    Workspace& ws = workspace();
    if (Table* t = ws.table("DBUSERS")) return t;
    // The runtime's own table: made empty where a working folder lacks it,
    // so the first start can ask for the first user.
    if (createWhenMissing)
        if (const TableDef* def = findTable("DBUSERS")) createTable(*def, ws.folder());
    return ws.openQuietly("DBUSERS", ws.configTables());
}

bool findUser(Table& t, const std::string& name) {
    if (name.empty() || utf8Length(name) > kUserNameWidth || !fitsCp858(name)) return false;
    t.setOrder(1);
    return t.seekValue(Value(PADR(UPPER(name), kUserNameWidth)));
}

int userCount() {
    Table* t = usersTable(true);
    if (!t) return 0;
    int n = 0;
    t->setOrder(0);
    for (t->goTop(); !t->eof(); t->skip(1)) ++n;
    return n;
}

bool addUser(const std::string& name, std::string& password, int level, std::string& error) {
    Wiper w{password};
    const std::string n = ALLTRIM(name);
    Table* t = usersTable(true);
    if (!t) {
        error = hasWorkspace() ? workspace().lastError() : "Archivio utenti non disponibile.";
        return false;
    }
    if (n.empty() || utf8Length(n) > kUserNameWidth || !fitsCp858(n)) {
        error = "Il nome utente deve avere da 1 a 20 caratteri.";
        return false;
    }
    if (level < 1 || level > 99) {
        error = "Il livello di accesso va da 1 a 99.";
        return false;
    }
    if (static_cast<int>(utf8Length(password)) < kMinPasswordLength) {
        error =
            "La password deve avere almeno " + std::to_string(kMinPasswordLength) + " caratteri.";
        return false;
    }
    if (findUser(*t, n)) {
        error = "L'utente " + n + " esiste già.";
        return false;
    }
    const std::string hash = hashOf(password);
    if (hash.empty()) {
        error = "Impossibile proteggere la password (memoria insufficiente).";
        return false;
    }
    try {
        if (!t->appendBlank()) {
            error = "L'archivio utenti è bloccato da un'altra postazione.";
            return false;
        }
        t->put("USR_NAME", Value(n));
        t->put("USR_LEVEL", Value(level));
        t->put("USR_HASH", Value(hash));
        t->unlockRecords();
    } catch (const DataError& e) {
        t->unlockRecords();
        error = e.what();
        return false;
    }
    return true;
}

std::optional<int> checkUser(const std::string& name, std::string& password) {
    Wiper w{password};
    Table* t = usersTable(true);
    if (!t || !ready()) return std::nullopt;
    if (!findUser(*t, ALLTRIM(name))) {
        // Spend the same work as for a known name, so timing tells nothing.
        hashOf(password);
        return std::nullopt;
    }
    const std::string hash = RTRIM(t->get("USR_HASH").text());
    if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0)
        return std::nullopt;
    return static_cast<int>(t->get("USR_LEVEL").number().toInteger());
}

void logIn(const std::string& name, int level) {
    current() = {name, level};
    setLevelSetting(level);
}

int DFUSERLEV() { return current().level; }

std::string DFUSERNAME() { return current().name; }

void DFLOGOUT() {
    current() = {};
    setLevelSetting(0);
}

}  // namespace corvenzia
