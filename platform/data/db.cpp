/*
 * Passes the calls of the system's modules on to the installed workspace or its selected table,
 * and shows the reason when a table fails to open or close. Opening, closing and ALIAS test for a
 * workspace first; moves and field access on the selected table go straight to cur() and need one
 * selected. The callers' lists carry what is later to be closed or unlocked.
 */
#include "platform/data/db.h"

#include "platform/data/notices.h"

namespace corvenzia {

namespace {
Table& cur() { return workspace().current(); }
}  // namespace

bool DFUSE(const std::string& table, const Value& order, OpenTableList& list) {
    if (!hasWorkspace()) return false;
    if (workspace().use(table, order, list)) return true;
    tellUser(workspace().lastError());
    return false;
}

// The two flags have no effect. Without a workspace there is nothing to close through, so only the
// list is emptied.
void DFCLOSE(OpenTableList& list, bool, bool) {
    if (!hasWorkspace()) {
        list.tables.clear();
        return;
    }
    if (!workspace().close(list)) tellUser(workspace().lastError());
}

void DBCLOSEALL() {
    if (hasWorkspace()) workspace().closeAll();
}

bool DBSELECTAREA(const std::string& alias) { return workspace().select(alias); }

std::string ALIAS() {
    if (!hasWorkspace()) return {};
    WorkArea* a = workspace().selectedArea();
    return a ? a->alias : std::string();
}

// The order is set first, since the seek goes by the controlling order.
bool DFS(int order, const Value& key) {
    Table& t = cur();
    t.setOrder(order);
    return t.seekValue(key);
}

int ORDSETFOCUS(int order) { return cur().setOrder(order); }
int ORDSETFOCUS() { return cur().order(); }
bool DBSEEK(const Value& key) { return cur().seekValue(key); }
// A negative number becomes 0, which is no record; cast as it stands, -1 would become 4294967295.
void DBGOTO(long recno) { cur().goTo(recno < 0 ? 0u : static_cast<uint32_t>(recno)); }
void DBSKIP(long n) { cur().skip(n); }
void DBGOTOP() { cur().goTop(); }
void DBGOBOTTOM() { cur().goBottom(); }
bool DBEOF() { return cur().eof(); }
bool DBBOF() { return cur().bof(); }
long RECNO() { return static_cast<long>(cur().recNo()); }
long LASTREC() { return static_cast<long>(cur().lastRec()); }

Value FIELDGET(const std::string& field) { return cur().get(field); }

// Reads by table name and leaves the selection as it is.
Value FIELD(std::string_view table, std::string_view field) {
    Table* t = workspace().table(table);
    if (!t) throw DataError(std::string(table), "la tabella non è aperta");
    return t->get(field);
}

void FIELDPUT(const std::string& field, const Value& value) { cur().put(field, value); }

void FIELDPUT(const std::string& table, const std::string& field, const Value& value) {
    Table* t = workspace().table(table);
    if (!t) throw DataError(table, "la tabella non è aperta");
    t->put(field, value);
}

void DBDELETE() { cur().deleteRow(); }
bool DFISDEL() { return cur().deleted(); }
void DBCOMMIT() { cur().commit(); }

// An unknown word does nothing and gives false.
bool DFNET(const std::string& what) {
    Table& t = cur();
    if (what == "rec") return t.lockRecord();
    if (what == "app") return t.appendBlank();
    if (what == "unl") {
        t.unlockRecords();
        return true;
    }
    return false;
}

bool DFFILELOCK(LockList& locks) {
    WorkArea* a = workspace().selectedArea();
    if (!a || !workspace().lockFile(a->alias)) return false;
    // Recorded only once the lock is held, so DFFILEUNLOCK is not asked to release a lock that was
    // refused here.
    locks.tables.push_back(a->alias);
    return true;
}

void DFFILEUNLOCK(LockList& locks) {
    // The locks go in the reverse of the sequence they were taken in.
    if (hasWorkspace())
        for (auto it = locks.tables.rbegin(); it != locks.tables.rend(); ++it)
            workspace().unlockFile(*it);
    locks.tables.clear();
}

// No list records this lock: whoever takes it with "lok" must give it back with "unl".
bool DDFILELOCK(const std::string& what, const std::string& table) {
    if (what == "lok") return workspace().lockFile(table);
    if (what == "unl") {
        workspace().unlockFile(table);
        return true;
    }
    return false;
}

}  // namespace corvenzia
