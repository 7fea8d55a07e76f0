// The thin public names of table access, locks and seeks, as the system's
// modules call them. They work on the installed workspace (workspace.h) and
// its selected table; the work is done by Workspace and Table.
//
// EOF and BOF are macros of the C library, so the end and start tests are
// DBEOF() and DBBOF().
#pragma once

#include <string>
#include <string_view>

#include "platform/data/workspace.h"
#include "platform/runtime/blocks.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// --- opening and closing ---------------------------------------------------
// Opens (or reuses) the table under its own name, selects it, and records it
// in `list` when this call opened it. False when it does not open: the reason
// is shown in the error box.
bool DFUSE(const std::string& table, const Value& order, OpenTableList& list);
// Closes the tables that `list` opened, and nothing else.
void DFCLOSE(OpenTableList& list, bool flag1 = true, bool flag2 = false);
// Commits and closes every open table.
void DBCLOSEALL();
// Selects an open table by its name; false when it is not open.
bool DBSELECTAREA(const std::string& alias);
// The selected table's name; "" when none.
std::string ALIAS();

// Selects again, when it goes, the table that was selected when it was made:
// a procedure that opens tables of its own gives its caller back the
// selection it had.
struct KeepSelection {
    std::string alias = hasWorkspace() ? ALIAS() : std::string();
    ~KeepSelection() {
        try {
            if (!alias.empty() && hasWorkspace()) DBSELECTAREA(alias);
        } catch (...) {
        }
    }
};

// Runs `f` with `alias` selected and selects again what was selected before:
// the runtime's ALIAS->(expression).
template <class F>
auto WITH_AREA(const std::string& alias, F&& f) -> decltype(f()) {
    Workspace& ws = workspace();
    const std::string before = ALIAS();
    if (!ws.select(alias)) throw DataError(alias, "la tabella non è aperta");
    struct Back {
        Workspace& ws;
        std::string alias;
        ~Back() {
            if (!alias.empty()) ws.select(alias);
        }
    } back{ws, before};
    return f();
}

// --- moving (on the selected table; deleted rows are passed over) -----------
// Seeks `key` in index order `order` (which stays the controlling order).
bool DFS(int order, const Value& key);
// Sets the controlling order and returns the one before; 0 is natural order.
int ORDSETFOCUS(int order);
int ORDSETFOCUS();
// The first row whose key in the controlling order begins with `key`.
bool DBSEEK(const Value& key);
void DBGOTO(long recno);
void DBSKIP(long n = 1);
void DBGOTOP();
void DBGOBOTTOM();
bool DBEOF();
bool DBBOF();
long RECNO();
long LASTREC();

// --- rows -------------------------------------------------------------------
Value FIELDGET(const std::string& field);  // the selected table's
Value FIELD(std::string_view table, std::string_view field);
void FIELDPUT(const std::string& field, const Value& value);
void FIELDPUT(const std::string& table, const std::string& field, const Value& value);
void DBDELETE();
bool DFISDEL();
// Writes the selected table's pending row and keys.
void DBCOMMIT();

// --- locks ------------------------------------------------------------------
// "rec": lock the current row; "app": append a blank row, locked and current;
// "unl": release the row locks of the selected table.
bool DFNET(const std::string& what);
// Locks the selected table's file and records it in `locks`.
bool DFFILELOCK(LockList& locks);
// Releases every file lock recorded in `locks`.
void DFFILEUNLOCK(LockList& locks);
// "lok" / "unl" the file lock of `table`, the same lock as DFFILELOCK's.
bool DDFILELOCK(const std::string& what, const std::string& table);

}  // namespace corvenzia
