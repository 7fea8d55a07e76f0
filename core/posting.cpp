#include "core/posting.h"

#include <map>

#include "platform/data/db.h"
#include "platform/data/table.h"
#include "platform/data/table_place.h"
#include "platform/forms/messages.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/guard.h"
#include "platform/screen.h"

namespace corvenzia {

namespace {

// Module state for the whole run, shared by every call in this workstation:
// the tables the posting opened and the file locks it took.
struct PostingModule {
    OpenTableList aFile;
    LockList aFileLock;
};

PostingModule& module() {
    static PostingModule m;
    return m;
}

// BUDGET, opened for the posting when it is not open; null when it does not
// open.
Table* budget() {
    if (!DFUSE("BUDGET", Value(), module().aFile)) return nullptr;
    return workspace().table("BUDGET");
}

// Seeks the line of `key` in the line key's order and gives the table back in
// the order it had: the budget browse showing it keeps its own.
bool seekLine(Table& bud, const std::string& key) {
    const int order = bud.order();
    bud.setOrder(2);
    const bool found = bud.seekValue(Value(key));
    bud.setOrder(order);
    return found;
}

// True when this workstation may write the current BUDGET row: it holds the
// row's lock or the whole file's.
bool holdsCurrentLine(Table& bud) {
    if (bud.eof()) return false;
    return bud.dbf().fileLocked() || bud.dbf().recordLocked(bud.recNo());
}

// The releasing part of every release and break-off: the file locks of the
// module's list, then the tables the module opened. Never throws: it runs in
// recovery parts.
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

// Runs one posting step as a guarded section: a BREAK, or a runtime error
// broken off in the error dialog, lets go what the posting holds and gives
// `onBreak`.
template <class F>
bool step(F&& work, bool onBreak = false) {
    CallContext where("DETTAGLITrn");
    KeepSelection keep;
    return guarded(std::forward<F>(work), [&] {
        releaseModule();
        return onBreak;
    });
}

RowName rowName(const Table& det) {
    return {det.get("REG_ANNO").text(), det.get("REG_NUMERO").text(), det.get("DET_RIGA").text()};
}

// Moves `move` into its line, or tells why not. The row's values come from
// `read`, which may throw the DataError of a damaged value.
template <class Read>
bool moveAmount(Read&& read, const RowName& who, std::string* refusal) {
    auto refuse = [&](const std::string& reason) {
        if (refusal)
            *refusal = reason;
        else if (hasScreen())
            DBMSGERR("Consuntivo non aggiornato per la registrazione " + TRIM(who.anno) + "/" +
                     TRIM(who.numero) + " riga " + TRIM(who.riga) + "://" + reason);
        return false;
    };
    return step([&] {
        Table* bud = budget();
        if (!bud) BREAK();
        try {
            const std::optional<Posting> move = read();
            if (!move) return true;
            if (!seekLine(*bud, move->key())) return true;
            if (!holdsCurrentLine(*bud)) {
                if (refusal)
                    *refusal = "la riga di budget è bloccata da un'altra postazione.";
                else if (hasScreen())
                    DBMSGERR(postingSkippedMessage(who.anno, who.numero, who.riga));
                return false;
            }
            // The month and the total are made and checked before either is
            // written.
            const int m = move->month();
            Actuals stored;
            if (m >= 0)
                stored.month[static_cast<std::size_t>(m)] = bud->get(actualColumn(m)).number();
            stored.total = bud->get("CON_TOT").number();
            const std::optional<Actuals> after =
                applied(stored, movement(*move), actualColumns(bud->dbf()));
            if (!after) return refuse(lineOverflowText(move->lineName()));
            if (m >= 0) bud->put(actualColumn(m), Value(after->month[static_cast<std::size_t>(m)]));
            bud->put("CON_TOT", Value(after->total));
            return true;
        } catch (const DataError& e) {
            // A damaged amount of the row or of its line: nothing is written.
            return refuse(e.what());
        }
    });
}

}  // namespace

bool lockBudgetFile() {
    return step([] {
        if (!budget() || !workspace().lockFile("BUDGET")) BREAK();
        module().aFileLock.tables.push_back("BUDGET");
        return true;
    });
}

void releaseBudgetFile() {
    step([] {
        budget();
        BREAK();
        return true;
    });
}

bool lockLine(const std::string& key, bool refuseWhenHeld) {
    return step([&] {
        Table* bud = budget();
        if (!bud) BREAK();
        if (seekLine(*bud, key) && !bud->lockRecord() && refuseWhenHeld) BREAK();
        return true;
    });
}

bool lockLineOf(Table& dettagli, bool refuseWhenHeld) {
    // The line the row's fields name now; a deleted row is locked as any
    // other, the posting then skipping it.
    return lockLine(lineKey(dettagli.get("DET_TIPO").text(), dettagli.get("DET_GRUPPO").text(),
                            dettagli.get("DET_CENCOS").text(), dettagli.get("DET_ANNO").text()),
                    refuseWhenHeld);
}

void releaseLines() {
    step(
        [] {
            // Every row lock of BUDGET is released, whatever line the rows
            // name now, so a lock taken for a line is never left behind.
            if (Table* bud = budget()) bud->unlockRecords();
            BREAK();
            return true;
        },
        true);
}

bool postRow(Table& dettagli, std::string* refusal) {
    return moveAmount([&] { return rowPosting(dettagli); }, rowName(dettagli), refusal);
}

bool reverseRow(Table& dettagli, std::string* refusal) {
    return moveAmount(
        [&]() -> std::optional<Posting> {
            const std::optional<Posting> p = rowPosting(dettagli);
            if (!p) return std::nullopt;
            return p->reversed();
        },
        rowName(dettagli), refusal);
}

bool post(const Posting& move, const RowName& row, std::string* refusal) {
    return moveAmount([&] { return std::optional<Posting>(move); }, row, refusal);
}

std::string postingSkippedMessage(const std::string& regAnno, const std::string& regNumero,
                                  const std::string& detRiga) {
    return "Consuntivo non aggiornato per la registrazione " + TRIM(regAnno) + "/" +
           TRIM(regNumero) + " riga " + TRIM(detRiga) +
           "://la riga di budget è bloccata da un'altra postazione.//"
           "Eseguire \"Aggiorna consuntivo\" dal menu Procedure.";
}

std::string postingRefusal(const std::vector<Posting>& moves) {
    // What each line receives, month by month and in all, beside the first
    // posting into it, which names the line.
    std::map<std::string, std::pair<Posting, Actuals>> byLine;
    for (const Posting& p : moves)
        addTo(byLine.try_emplace(p.key(), p, Actuals{}).first->second.second, p);
    KeepSelection keep;
    OpenTableList own;
    if (!DFUSE("BUDGET", Value(), own)) return {};  // nothing can be posted either
    std::string reason;
    try {
        Table& bud = *workspace().table("BUDGET");
        KeepPlace place(bud);
        const ActualColumns columns = actualColumns(bud.dbf());
        for (const auto& [key, line] : byLine) {
            if (!seekLine(bud, key)) continue;
            const Actuals& move = line.second;
            Actuals stored;
            for (int m = 0; m < 12; ++m)
                if (!move.month[static_cast<std::size_t>(m)].isZero())
                    stored.month[static_cast<std::size_t>(m)] = bud.get(actualColumn(m)).number();
            stored.total = bud.get("CON_TOT").number();
            if (!applied(stored, move, columns)) {
                reason = lineOverflowText(line.first.lineName());
                break;
            }
        }
    } catch (const DataError& e) {
        reason = e.what();
    } catch (...) {
        DFCLOSE(own);
        throw;
    }
    DFCLOSE(own);
    return reason;
}

}  // namespace corvenzia
