/*
 * Keeps the users table of the working folder and the identity of whoever is logged in.
 * usersTableState comes first: it makes the table where the folder has none, counts its rows, and
 * madeHere remembers that this process made it. That marker decides whether addFirstUser may fill
 * the table and whether dropUnusedNewUsersTable may remove it again. Later logins pass through
 * checkUser, which finds the row and verifies the password against the stored hash, and then
 * logIn, which records the name and level.
 */
#include "platform/data/users.h"

#include <sodium.h>

#include <filesystem>
#include <optional>

#include "platform/data/data_error.h"
#include "platform/data/dd.h"
#include "platform/data/table.h"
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
    // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on
    // failure, hence the test for >= 0. The static keeps that outcome for the rest of the run.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

void setLevelSetting(int level) { Settings::instance().set(Settings::formKey(1), Value(level)); }

namespace fs = std::filesystem;

const char* const kUsers = "DBUSERS";

fs::path usersFile(const fs::path& folder) { return folder / "DBUSERS.DBF"; }

// The folder whose users table this process made and has not yet given its
// first user: the only table the first-user dialog may fill.
std::optional<fs::path>& madeHere() {
    // Set by makeWhenMissing when its own createTable succeeds; cleared once the first user is in,
    // once another workstation's user is found there, or when the dialog is given up.
    static std::optional<fs::path> folder;
    return folder;
}

// hasWorkspace comes first, since workspace() throws when none is installed. Comparing folders
// keeps a table made in one working folder from counting as new in another.
bool madeInThisFolder() { return hasWorkspace() && madeHere() == workspace().folder(); }

// Makes the users table where the folder has none. A table another
// workstation made a moment earlier is theirs, not ours.
void makeWhenMissing(const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(usersFile(folder), ec)) return;
    const TableDef* def = findTable(kUsers);
    if (!def) return;
    try {
        if (createTable(*def, folder)) madeHere() = folder;
    } catch (const DataError&) {
        // A file that is there after a failed creation is taken as made by somebody else since the
        // check above, and the marker stays as it was. Without a file the failure goes on to the
        // caller.
        if (!fs::exists(usersFile(folder), ec)) throw;
    }
}

// The live rows, walked in natural order: no index needed, none trusted.
int liveRows(Table& t) {
    // The walk leaves the table in natural order and at its end, so a caller must position it
    // again before reading a row.
    t.setOrder(0);
    t.lastRec();  // the count as the file has it now
    int n = 0;
    for (t.goTop(); !t.eof(); t.skip(1)) ++n;
    return n;
}

// What is wrong with a new user's name, level or password; empty when nothing.
std::string newUserProblem(const std::string& name, int level, const std::string& password) {
    if (name.empty() || utf8Length(name) > kUserNameWidth || !fitsCp858(name))
        return "Il nome utente deve avere da 1 a 20 caratteri.";
    // Level 0 is kept out because DFUSERLEV answers 0 when nobody is logged in: 1 and 99 pass, 0
    // and 100 do not.
    if (level < 1 || level > 99) return "Il livello di accesso va da 1 a 99.";
    if (static_cast<int>(utf8Length(password)) < kMinPasswordLength)
        return "La password deve avere almeno " + std::to_string(kMinPasswordLength) +
               " caratteri.";
    return {};
}

// Writes into the current row, so the caller must have just appended it and still hold the lock on
// it.
void putUser(Table& t, const std::string& name, int level, const std::string& hash) {
    t.put("USR_NAME", Value(name));
    t.put("USR_LEVEL", Value(level));
    t.put("USR_HASH", Value(hash));
}

const char* const kBusyMessage =
    "L'archivio degli utenti (DBUSERS) è in uso esclusivo da un'altra postazione "
    "(controllo degli indici, ripristino o aggiornamento delle tabelle).//"
    "Attendere che l'operazione finisca, poi scegliere Riprova.";
const char* const kEmptyMessage =
    "L'archivio degli utenti DBUSERS.DBF esiste ma non contiene alcun utente: nessuno può "
    "accedere.//Se un'altra postazione sta creando il primo utente, attendere e riavviare il "
    "programma; altrimenti l'archivio è stato svuotato: rimuovere DBUSERS.DBF e DBUSERS.CDX "
    "dalla cartella di lavoro, e alla partenza successiva si crea un nuovo primo utente.";

}  // namespace

std::string hashOf(const std::string& password) {
    // The string made here carries a random salt and the cost settings along with the hash.
    // Hashing one password twice therefore gives two different strings, and a password has to be
    // checked with crypto_pwhash_str_verify, not by comparing results of this function.
    char out[crypto_pwhash_STRBYTES];
    if (!ready() ||
        crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

void wipe(std::string& s) {
    // Must run before clear(), after which size() is 0 and nothing would be overwritten. Unlike a
    // plain memset, sodium_memzero is not optimised away.
    if (!s.empty()) sodium_memzero(s.data(), s.size());
    s.clear();
}

Table* usersTable(bool createWhenMissing) {
    if (!hasWorkspace()) return nullptr;
    Workspace& ws = workspace();
    if (Table* t = ws.table("DBUSERS")) return t;
    // The runtime's own table: made empty where a working folder lacks it.
    if (createWhenMissing) {
        try {
            makeWhenMissing(ws.folder());
        } catch (const DataError&) {
            return nullptr;
        }
    }
    // Recorded in configTables(), so closing a window's own list leaves it open; opened quietly,
    // so the selected table stays selected.
    return ws.openQuietly(kUsers, ws.configTables());
}

bool findUser(Table& t, const std::string& name) {
    if (name.empty() || utf8Length(name) > kUserNameWidth || !fitsCp858(name)) return false;
    // The key is the name in upper case padded to 20 columns: "rossi" is sought as "ROSSI" and 15
    // blanks. On success the found row is current, which checkUser relies on.
    t.setOrder(1);
    return t.seekValue(Value(PADR(UPPER(name), kUserNameWidth)));
}

int userCount() {
    if (!hasWorkspace()) throw DataError(kUsers, "nessuna cartella di lavoro");
    const fs::path folder = workspace().folder();
    std::error_code ec;
    if (!fs::exists(usersFile(folder), ec)) return 0;
    // Counts through a handle of its own, so the workspace's table, if open, keeps its row and
    // order.
    auto t = Table::open(*findTable(kUsers), folder, kNoOrders);
    const int n = liveRows(*t);
    t->close();
    return n;
}

UsersTableState usersTableState() {
    using Kind = UsersTableState::Kind;
    if (!hasWorkspace()) return {Kind::Unreadable, "Archivio utenti non disponibile."};
    const fs::path folder = workspace().folder();
    try {
        makeWhenMissing(folder);
    } catch (const std::exception& e) {
        return {Kind::Unreadable,
                std::string("Impossibile creare l'archivio degli utenti DBUSERS://") + e.what()};
    }
    int live = 0;
    try {
        live = userCount();
    } catch (const TableBusy&) {
        // This handler stands before the general one because handlers are tried in order: a busy
        // table would otherwise be reported as unreadable.
        return {Kind::Busy, kBusyMessage};
    } catch (const std::exception& e) {
        return {Kind::Unreadable,
                std::string("L'archivio degli utenti DBUSERS.DBF non si può leggere: nessuno "
                            "può accedere finché non è riparato.//") +
                    e.what()};
    }
    if (live > 0) return {Kind::Users, {}};
    // Asked after the row count, so a table made here that another workstation has meanwhile given
    // a user counts as Users, not NewTable.
    if (madeInThisFolder()) return {Kind::NewTable, {}};
    return {Kind::Empty, kEmptyMessage};
}

bool addUser(const std::string& name, std::string& password, int level, std::string& error) {
    Wiper w{password};
    const std::string n = ALLTRIM(name);
    Table* t = usersTable(true);
    if (!t) {
        error = hasWorkspace() ? workspace().lastError() : "Archivio utenti non disponibile.";
        return false;
    }
    if (error = newUserProblem(n, level, password); !error.empty()) return false;
    // Looked up before hashing, which is slow by design, so a taken name is refused without that
    // cost.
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
        putUser(*t, n, level, hash);
        t->unlockRecords();
    } catch (const DataError& e) {
        t->unlockRecords();
        error = e.what();
        return false;
    }
    return true;
}

bool addFirstUser(const std::string& name, std::string& password, std::string& error) {
    Wiper w{password};
    const std::string n = ALLTRIM(name);
    if (error = newUserProblem(n, 1, password); !error.empty()) return false;
    if (!madeInThisFolder()) {
        error = "Il primo utente si crea solo alla partenza che crea l'archivio degli utenti.";
        return false;
    }
    // The slow hash first, so that the lock is held only for the count and
    // the append.
    const std::string hash = hashOf(password);
    if (hash.empty()) {
        error = "Impossibile proteggere la password (memoria insufficiente).";
        return false;
    }
    Table* t = usersTable();
    if (!t) {
        error = workspace().lastError();
        return false;
    }
    try {
        // Asked of the table itself, past the count kept by Workspace::lockFile, so it has to be
        // released with t->unlockFile(). A refusal keeps the madeHere marker, and the dialog can
        // try again.
        if (!t->lockFile()) {
            error = "L'archivio degli utenti è bloccato da un'altra postazione: riprovare.";
            return false;
        }
        // Counted again under the lock, as two workstations may both have seen the table empty:
        // the first to lock adds its user, the second then counts 1 and gives up its claim.
        if (liveRows(*t) != 0) {
            t->unlockFile();
            madeHere().reset();
            error = "Un'altra postazione ha appena creato il primo utente: accedere con quel nome.";
            return false;
        }
        if (!t->appendBlank()) throw DataError(kUsers, "aggiunta dell'utente non riuscita");
        putUser(*t, n, 1, hash);
        t->unlockFile();
    } catch (const DataError& e) {
        try {
            // A failure to unlock is swallowed, so that the reason reported is the one that
            // stopped the append.
            t->unlockFile();
        } catch (const DataError&) {
        }
        error = e.what();
        return false;
    }
    madeHere().reset();
    return true;
}

void dropUnusedNewUsersTable() {
    if (!madeInThisFolder()) return;
    madeHere().reset();
    Workspace& ws = workspace();
    OpenTableList mine;
    // close() compares this name exactly with the stored upper-case alias. The workspace's own
    // handle goes first, so that it does not stand in the way of the exclusive opening below.
    mine.tables.push_back(kUsers);
    ws.close(mine);
    const fs::path folder = ws.folder();
    try {
        // Exclusive: nobody else has it open, so nobody is adding a user to it.
        auto t = Table::open(*findTable(kUsers), folder, kNoOrders, /*exclusive=*/true);
        if (liveRows(*t) == 0) {
            std::error_code ec;
            // Removed while the exclusive handle is still held, so nobody can add a user between
            // the count and the removal. The error_code forms do not throw; a filesystem_error
            // would get past the DataError handler below.
            fs::remove(usersFile(folder), ec);
            fs::remove(folder / "DBUSERS.CDX", ec);
        }
        t->close();
    } catch (const DataError&) {
        // Another workstation has it: its own first-user dialog fills it.
    }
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
    // The blanks that fill the field are cut off, as the verification needs the hash string as it
    // was made. Salt and cost are read from that string, so hashes made with other cost settings
    // still verify.
    const std::string hash = RTRIM(t->get("USR_HASH").text());
    if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0)
        return std::nullopt;
    return static_cast<int>(t->get("USR_LEVEL").number().toInteger());
}

void logIn(const std::string& name, int level) {
    // Takes the level as given and checks no password. Name, level and setting change together
    // here and in DFLOGOUT, so DFUSERLEV and the form runtime agree.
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
