#include "core/posting.h"

#include <array>
#include <map>

#include "core/shared_functions.h"
#include "platform/data/db.h"
#include "platform/data/table_place.h"
#include "platform/forms/messages.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/guard.h"
#include "platform/screen.h"

namespace corvenzia {

namespace {

// Module state for the whole run, shared by every call in this workstation:
// the tables the posting opened and the file locks "ltf" took.
struct PostingModule {
    OpenTableList aFile;
    LockList aFileLock;
};

PostingModule& module() {
    static PostingModule m;
    return m;
}

Value det(const char* field) { return FIELD("DETTAGLI", field); }

// The name of the selected BUDGET row.
std::string currentLineName() {
    return budgetLineName(FIELDGET("BUD_TIPO").text(), FIELDGET("BUD_GRUPPO").text(),
                          FIELDGET("BUD_CENCOS").text(), FIELDGET("BUD_ANNO").text());
}

// True when this workstation may write the current BUDGET row: it holds the
// row's lock or the whole file's.
bool holdsCurrentLine() {
    Table* t = workspace().table("BUDGET");
    if (!t || t->eof()) return false;
    return t->dbf().fileLocked() || t->dbf().recordLocked(t->recNo());
}

// Seeks the row's budget line (BUDGET selected) in the line key's order and
// gives the table back in the order it had: the budget browse showing it
// keeps its own.
bool seekLine() {
    const int order = ORDSETFOCUS();
    const bool found = DFS(2, currentLineKey());
    ORDSETFOCUS(order);
    return found;
}

// Adds `sign` times the row's amount to its line's month column and CON_TOT.
// No line: nothing, true. A line this workstation does not hold: nothing is
// written, the user is told, false.
bool moveAmount(int sign) {
    if (!seekLine()) return true;
    if (!holdsCurrentLine()) {
        if (hasScreen())
            DBMSGERR(postingSkippedMessage(det("REG_ANNO").text(), det("REG_NUMERO").text(),
                                           det("DET_RIGA").text()));
        return false;
    }
    Decimal amount = det("DET_IMPORT").number();
    if (sign < 0) amount = -amount;
    const int m = competenceMonth(det("DET_MESE").text());
    // Both new values are made and checked before either is written.
    const Decimal total = FIELDGET("CON_TOT").number() + amount;
    const Decimal month = m >= 0 ? FIELDGET(actualColumn(m)).number() + amount : Decimal();
    if (!fitsNumericField("CON_TOT", total) ||
        (m >= 0 && !fitsNumericField(actualColumn(m), month))) {
        if (hasScreen())
            DBMSGERR("Consuntivo non aggiornato per la registrazione " +
                     TRIM(det("REG_ANNO").text()) + "/" + TRIM(det("REG_NUMERO").text()) +
                     " riga " + TRIM(det("DET_RIGA").text()) + "://" +
                     lineOverflowText(currentLineName()));
        return false;
    }
    if (m >= 0) FIELDPUT(actualColumn(m), month);
    FIELDPUT("CON_TOT", total);
    return true;
}

// The releasing part of "utf", "utr" and of every break-off: the file locks
// of the module's list, then the tables the module opened. Never throws: it
// runs in recovery parts.
void releaseModule() {
    PostingModule& p = module();
    try {
        DFFILEUNLOCK(p.aFileLock);
    } catch (const std::exception&) {
        p.aFileLock.tables.clear();
    }
    try {
        DFCLOSE(p.aFile, true, true);
    } catch (const std::exception&) {
        p.aFile.tables.clear();
    }
}

// Selects again, on return, the table that was selected on entry.
struct KeepSelection {
    std::string alias = hasWorkspace() ? ALIAS() : std::string();
    ~KeepSelection() {
        try {
            if (!alias.empty() && hasWorkspace()) DBSELECTAREA(alias);
        } catch (...) {
        }
    }
};

}  // namespace

std::string budgetLineName(const std::string& tipo, const std::string& gruppo,
                           const std::string& cencos, const std::string& anno) {
    return TRIM(tipo) + "/" + TRIM(gruppo) + "/" + TRIM(cencos) + "/" + TRIM(anno);
}

std::string currentLineKey() {
    return det("DET_TIPO").text() + det("DET_GRUPPO").text() + det("DET_CENCOS").text() +
           det("DET_ANNO").text();
}

LineMove currentRowMove(int sign) {
    const Decimal amount = det("DET_IMPORT").number();
    return {currentLineKey(), det("DET_MESE").text(), sign < 0 ? -amount : amount};
}

std::string lineOverflowText(const std::string& lineName) {
    return "il consuntivo della riga di budget " + lineName +
           " supererebbe il valore più alto che può contenere.//Controllare gli importi.";
}

bool fitsNumericField(const std::string& field, const Decimal& value) {
    const Field& f = workspace().table(ALIAS())->dbf().field(field);
    return value.toString(f.decimals).size() <= static_cast<size_t>(f.length);
}

std::string overflowingLine(const std::vector<LineMove>& moves) {
    // What each line receives, month by month and in all.
    struct Change {
        std::array<Decimal, 12> month{};
        Decimal total;
    };
    std::map<std::string, Change> byLine;
    for (const LineMove& m : moves) {
        Change& c = byLine[m.key];
        const int month = competenceMonth(m.mese);
        if (month >= 0) c.month[static_cast<size_t>(month)] += m.amount;
        c.total += m.amount;
    }
    KeepSelection keep;
    OpenTableList own;
    if (!DFUSE("BUDGET", Value(), own)) return {};  // nothing can be posted either
    std::string name;
    try {
        DBSELECTAREA("BUDGET");
        KeepPlace place(*workspace().table("BUDGET"));
        for (const auto& [key, c] : byLine) {
            if (!DFS(2, key)) continue;
            bool fits = fitsNumericField("CON_TOT", FIELDGET("CON_TOT").number() + c.total);
            for (int m = 0; m < 12 && fits; ++m)
                if (!c.month[static_cast<size_t>(m)].isZero())
                    fits = fitsNumericField(actualColumn(m), FIELDGET(actualColumn(m)).number() +
                                                                 c.month[static_cast<size_t>(m)]);
            if (!fits) {
                name = currentLineName();
                break;
            }
        }
    } catch (...) {
        DFCLOSE(own);
        throw;
    }
    DFCLOSE(own);
    return name;
}

std::string postingSkippedMessage(const std::string& regAnno, const std::string& regNumero,
                                  const std::string& detRiga) {
    return "Consuntivo non aggiornato per la registrazione " + TRIM(regAnno) + "/" +
           TRIM(regNumero) + " riga " + TRIM(detRiga) +
           "://la riga di budget è bloccata da un'altra postazione.//"
           "Eseguire \"Aggiorna consuntivo\" dal menu Procedure.";
}

bool DETTAGLITrn(const Value& cTrnIn, const Value& cStateIn, const Value& lBreakIn) {
    if (cTrnIn.isNone()) return false;
    const std::string cTrn = cTrnIn.isText() ? LOWER(cTrnIn.text()) : std::string();
    const std::string cState = cStateIn.isText() ? cStateIn.text() : std::string("i");
    (void)cState;  // the caller's state: no step depends on it
    const bool lBreak = lBreakIn.isLogical() ? lBreakIn.logical() : true;

    CallContext where("DETTAGLITrn");
    KeepSelection keep;
    PostingModule& p = module();
    bool lRet = false;

    return guarded(
        [&]() -> bool {
            if (!DFUSE("BUDGET", Value(), p.aFile)) BREAK();
            if (cTrn == "ltf") {
                if (!DFFILELOCK(p.aFileLock)) BREAK();
                lRet = true;
            } else if (cTrn == "utf") {
                lRet = true;
                BREAK();
            } else if (cTrn == "ltr") {
                if (seekLine() && !DFNET("rec") && lBreak) BREAK();
                // With lBreak false a refused lock is reported as success, as
                // the caller has already written its row; the posting that
                // follows then finds the line not held and posts nothing.
                lRet = true;
            } else if (cTrn == "utr") {
                // The row locks of BUDGET are released whatever line the row
                // names now, so a lock "ltr" took is never left behind.
                seekLine();
                DFNET("unl");
                lRet = true;
                BREAK();
            } else if (cTrn == "ptt") {
                lRet = moveAmount(+1);
            } else if (cTrn == "rtt") {
                lRet = moveAmount(-1);
            } else if (cTrn == "ltt") {
                lRet = true;
            }
            return lRet;
        },
        [&]() -> bool {
            releaseModule();
            return lRet;
        });
}

}  // namespace corvenzia
