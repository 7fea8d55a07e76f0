#include "core/deletes.h"

#include <string>

#include "core/posting.h"
#include "platform/data/db.h"
#include "platform/data/save_mark.h"
#include "platform/data/table.h"
#include "platform/forms/browse.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/guard.h"

namespace corvenzia {

namespace {

bool isOpen(const char* table) { return hasWorkspace() && workspace().area(table) != nullptr; }

// Runs `f` on row `recno` of `table`, selected for the time of the call.
template <class F>
auto onRow(const char* table, long recno, F&& f) {
    return WITH_AREA(table, [&] {
        DBGOTO(recno);
        return f();
    });
}

// Never throws: used where locks are being let go after a failure.
template <class F>
void quietly(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

Table& dettagli() { return *workspace().table("DETTAGLI"); }

// The budget line key of the current DETTAGLI row.
std::string rowLineKey() {
    const Table& det = dettagli();
    return lineKey(det.get("DET_TIPO").text(), det.get("DET_GRUPPO").text(),
                   det.get("DET_CENCOS").text(), det.get("DET_ANNO").text());
}

// "2026/00001 riga 001" for the messages.
std::string registrationRowName(const Table& det) {
    return TRIM(det.get("REG_ANNO").text()) + "/" + TRIM(det.get("REG_NUMERO").text()) + " riga " +
           TRIM(det.get("DET_RIGA").text());
}

// The budget cascade key of the current DETTAGLI row (order 6 leads with it).
std::string rowCascadeKey() {
    return FIELDGET("DET_TIPO").text() + FIELDGET("DET_GRUPPO").text() +
           FIELDGET("DET_CENCOS").text();
}

// PIANO and RECOVER: the row alone, under its own lock.
bool deleteRowOf(const char* table, bool lLock) {
    if (!isOpen(table)) return false;
    CallContext where(std::string(table) + "Did");
    const long nRecDel = WITH_AREA(table, [] { return RECNO(); });
    bool locked = false;
    return guarded(
        [&]() -> bool {
            if (lLock) {
                locked = onRow(table, nRecDel, [] { return DFNET("rec"); });
                if (!locked) BREAK();
            }
            // The lock read the row again: one deleted meanwhile is left alone.
            if (onRow(table, nRecDel, [] { return DBEOF() || DFISDEL(); })) BREAK();
            onRow(table, nRecDel, [] { DBDELETE(); });
            if (lLock) {
                onRow(table, nRecDel, [] { DFNET("unl"); });
                locked = false;
            }
            return true;
        },
        [&]() -> bool {
            if (locked) quietly([&] { onRow(table, nRecDel, [] { DFNET("unl"); }); });
            return false;
        });
}

}  // namespace

bool PIANODid(bool lLock) { return deleteRowOf("PIANO", lLock); }

bool RECOVERDid(bool lLock) { return deleteRowOf("RECOVER", lLock); }

bool DETTAGLIDid(bool lLock) {
    if (!isOpen("DETTAGLI")) return false;
    CallContext where("DETTAGLIDid");
    SaveMark mark;  // the reversal and the delete are two writes
    setDeleteRefusal({});
    const long nRecDel = WITH_AREA("DETTAGLI", [] { return RECNO(); });
    bool lineTaken = false;
    bool rowLocked = false;
    return guarded(
        [&]() -> bool {
            // The row as stored now: gone already, nothing to do.
            if (onRow("DETTAGLI", nRecDel, [] { return DBEOF() || DFISDEL(); })) return false;
            if (lLock) {
                const std::string key = onRow("DETTAGLI", nRecDel, rowLineKey);
                lineTaken = true;
                if (!lockLine(key)) BREAK();
                rowLocked = onRow("DETTAGLI", nRecDel, [] { return DFNET("rec"); });
                if (!rowLocked) BREAK();
                // The row lock read the row again. Deleted by another
                // workstation meanwhile: its amount is already out of the
                // actuals. Moved to another line: the line locked is not its.
                if (onRow("DETTAGLI", nRecDel, [&] { return DFISDEL() || rowLineKey() != key; }))
                    BREAK();
            }
            onRow("DETTAGLI", nRecDel, [] {});
            // A reversal its line cannot hold, or a damaged amount, deletes
            // nothing: the row and its actuals stay in step, and the refusal
            // says why instead of blaming a lock.
            std::string why;
            if (!reverseRow(dettagli(), lLock ? &why : nullptr) && lLock) {
                if (!why.empty())
                    setDeleteRefusal("La registrazione " + registrationRowName(dettagli()) +
                                     " non è stata cancellata://" + why);
                BREAK();
            }
            onRow("DETTAGLI", nRecDel, [] { DBDELETE(); });
            if (lLock) {
                releaseLines();
                lineTaken = false;
                onRow("DETTAGLI", nRecDel, [] { DFNET("unl"); });
                rowLocked = false;
            }
            return true;
        },
        [&]() -> bool {
            if (lineTaken) releaseLines();
            if (rowLocked) quietly([&] { onRow("DETTAGLI", nRecDel, [] { DFNET("unl"); }); });
            return false;
        });
}

bool BUDGETDid(bool lLock) {
    if (!isOpen("BUDGET")) return false;
    CallContext where("BUDGETDid");
    SaveMark mark;
    KeepSelection keep;
    const long nRecDel = WITH_AREA("BUDGET", [] { return RECNO(); });
    OpenTableList aFile;
    LockList aFileLock;
    bool lineLocked = false;
    int previousOrder = -1;

    const bool lRet = guarded(
        [&]() -> bool {
            if (!DFUSE("DETTAGLI", Value(), aFile)) BREAK();
            if (lLock) {
                lineLocked = onRow("BUDGET", nRecDel, [] { return DFNET("rec"); });
                if (!lineLocked) BREAK();
                if (onRow("BUDGET", nRecDel, [] { return DFISDEL(); })) BREAK();
            }
            if (!WITH_AREA("DETTAGLI", [&] { return DFFILELOCK(aFileLock); })) BREAK();
            if (!lockBudgetFile()) BREAK();
            // Under both file locks, the line as stored now, whoever holds
            // its record lock: a line already deleted deletes nothing.
            if (onRow("BUDGET", nRecDel, [] { return DBEOF() || DFISDEL(); })) BREAK();
            const std::string key = onRow("BUDGET", nRecDel, [] {
                return FIELDGET("BUD_TIPO").text() + FIELDGET("BUD_GRUPPO").text() +
                       FIELDGET("BUD_CENCOS").text();
            });
            WITH_AREA("DETTAGLI", [&] {
                previousOrder = ORDSETFOCUS(6);
                DBSEEK(key);
                while (!DBEOF() && rowCascadeKey() == key) {
                    const long nRecPos = RECNO();
                    // Out of the line of the row's own year, then deleted;
                    // the two file locks cover it.
                    DETTAGLIDid(false);
                    DBSELECTAREA("DETTAGLI");
                    ORDSETFOCUS(6);
                    DBGOTO(nRecPos);
                    DBSKIP(1);
                }
            });
            onRow("BUDGET", nRecDel, [] { DBDELETE(); });
            return true;
        },
        [] { return false; });

    // Released in the reverse order of taking, on success and failure alike.
    releaseBudgetFile();
    quietly([&] { DFFILEUNLOCK(aFileLock); });
    if (lineLocked) quietly([&] { onRow("BUDGET", nRecDel, [] { DFNET("unl"); }); });
    if (previousOrder >= 0 && isOpen("DETTAGLI"))
        quietly([&] { WITH_AREA("DETTAGLI", [&] { ORDSETFOCUS(previousOrder); }); });
    quietly([&] { DFCLOSE(aFile, true, true); });
    quietly([&] { onRow("BUDGET", nRecDel, [] {}); });
    return lRet;
}

}  // namespace corvenzia
