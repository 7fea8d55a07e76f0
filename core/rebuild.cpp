#include "core/rebuild.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/shared_functions.h"
#include "platform/data/db.h"
#include "platform/forms/messages.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/settings.h"
#include "platform/screen.h"

namespace corvenzia {

const char* const kRebuildBusyMessage =
    "Aggiornamento del consuntivo non eseguito://"
    "le registrazioni o il budget sono in uso su un'altra postazione.//"
    "Riprovare quando le altre postazioni hanno terminato.";

namespace {

// The rebuild's open-table list, for the whole run.
OpenTableList& XFILE() {
    static OpenTableList list;
    return list;
}

// Form-runtime setting 61, on from start-up, off while the rebuild works.
void setSetting61(bool on) { Settings::instance().set(Settings::formKey(61), Value(on)); }

// One budget line as the rebuild sees it: where it is (0: still to append),
// what it will hold, and for an appended line the key fields it gets.
struct Line {
    uint32_t recno = 0;
    Actuals sums;
    Value tipo, gruppo, cencos, anno;
};

size_t fieldAt(const DbfFile& f, const char* name) {
    const int i = f.fieldIndex(name);
    if (i < 0) throw DataError(f.name(), std::string("campo inesistente: ") + name);
    return static_cast<size_t>(i);
}

// Recomputes every line from the rows, with BUDGET and DETTAGLI open and both
// files locked by the caller. The sums are made in memory, one slot per
// budget line key, in one walk of each table; only then is anything written,
// each line once. A row that cannot be read stops the rebuild before any
// line changes.
RebuildReport recompute() {
    RebuildReport r;
    Table& bud = *workspace().table("BUDGET");
    Table& det = *workspace().table("DETTAGLI");
    const DbfFile& bf = bud.dbf();
    const DbfFile& df = det.dbf();

    const size_t bTipo = fieldAt(bf, "BUD_TIPO"), bGruppo = fieldAt(bf, "BUD_GRUPPO"),
                 bCencos = fieldAt(bf, "BUD_CENCOS"), bAnno = fieldAt(bf, "BUD_ANNO");
    const size_t dTipo = fieldAt(df, "DET_TIPO"), dGruppo = fieldAt(df, "DET_GRUPPO"),
                 dCencos = fieldAt(df, "DET_CENCOS"), dAnno = fieldAt(df, "DET_ANNO"),
                 dMese = fieldAt(df, "DET_MESE"), dImport = fieldAt(df, "DET_IMPORT");

    // The line a row belongs to is the first one in order 2 with its key:
    // equal keys lie there by record number, so the first met in natural
    // order. Further lines with the same key receive nothing and end at zero.
    std::unordered_map<std::string, size_t> slot;
    std::vector<Line> lines;
    std::vector<uint32_t> repeated;
    std::string key;
    key.reserve(32);

    const int budOrder = bud.setOrder(0);
    for (bud.goTop(); !bud.eof(); bud.skip(1)) {
        key.assign(bf.raw(bTipo)).append(bf.raw(bGruppo)).append(bf.raw(bCencos)).append(bf.raw(bAnno));
        if (slot.try_emplace(key, lines.size()).second)
            lines.push_back(Line{bud.recNo(), {}, {}, {}, {}, {}});
        else
            repeated.push_back(bud.recNo());
    }
    bud.setOrder(budOrder);

    const int detOrder = det.setOrder(0);
    for (det.goTop(); !det.eof(); det.skip(1)) {
        key.assign(df.raw(dTipo)).append(df.raw(dGruppo)).append(df.raw(dCencos)).append(df.raw(dAnno));
        auto it = slot.find(key);
        if (it == slot.end()) {
            it = slot.emplace(key, lines.size()).first;
            lines.push_back(Line{0, {}, df.get(dTipo), df.get(dGruppo), df.get(dCencos), df.get(dAnno)});
        }
        lines[it->second].sums.add(df.raw(dMese), df.get(dImport).number());
        ++r.rows;
    }
    det.setOrder(detOrder);

    WITH_AREA("BUDGET", [&] {
        auto write = [](const Actuals& a) {
            for (int m = 0; m < 12; ++m) FIELDPUT(actualColumn(m), Value(a.month[static_cast<size_t>(m)]));
            FIELDPUT("CON_TOT", Value(a.total));
        };
        for (const Line& l : lines) {
            if (l.recno != 0) {
                DBGOTO(l.recno);
            } else {
                if (!DFNET("app")) throw DataError("BUDGET", "impossibile aggiungere una riga di budget");
                FIELDPUT("BUD_TIPO", l.tipo);
                FIELDPUT("BUD_GRUPPO", l.gruppo);
                FIELDPUT("BUD_CENCOS", l.cencos);
                FIELDPUT("BUD_ANNO", l.anno);
                ++r.appended;
            }
            write(l.sums);
            ++r.lines;
        }
        for (uint32_t recno : repeated) {
            DBGOTO(recno);
            write(Actuals{});
            ++r.lines;
        }
        DBCOMMIT();
    });
    r.outcome = RebuildReport::Outcome::Done;
    return r;
}

// The file locks of DETTAGLI, then BUDGET; false, with none held, when either
// is refused.
bool lockTables(LockList& locks) {
    const bool ok = WITH_AREA("DETTAGLI", [&] { return DFFILELOCK(locks); }) &&
                    WITH_AREA("BUDGET", [&] { return DFFILELOCK(locks); });
    if (!ok) DFFILEUNLOCK(locks);
    return ok;
}

bool openTables(OpenTableList& list) {
    if (!DFUSE("BUDGET", Value(), list)) return false;
    if (DFUSE("DETTAGLI", Value(), list)) return true;
    DFCLOSE(list);
    return false;
}

// Recomputes under the locks it takes; Busy when they are refused. A runtime
// error broken off in the error dialog leaves the lines as far as they were
// written and releases the locks.
RebuildReport lockedRecompute() {
    LockList locks;
    if (!lockTables(locks)) return RebuildReport{RebuildReport::Outcome::Busy, 0, 0, 0};
    RebuildReport r = guarded([] { return recompute(); },
                              [] { return RebuildReport{RebuildReport::Outcome::Failed, 0, 0, 0}; });
    DFFILEUNLOCK(locks);
    return r;
}

}  // namespace

RebuildReport rebuildActuals() {
    CallContext where("AGGIORNA");
    OpenTableList list;
    if (!openTables(list)) return {};
    RebuildReport r = lockedRecompute();
    DFCLOSE(list);
    return r;
}

Value AGGIORNA() {
    CallContext where("AGGIORNA");
    if (!openTables(XFILE())) return Value(false);
    if (DFALERT("CONFERMI AGGIORNAMENTO CONSUNTIVO?", {".SI.", ".NO."}) == 1) {
        LockList locks;
        if (!lockTables(locks)) {
            DBMSGERR(kRebuildBusyMessage);
        } else {
            DFWAITON("Aggiornamento in corso...");
            setSetting61(false);
            guarded([] { return recompute(); }, [] { return RebuildReport{}; });
            DFWAITOFF();
            DFFILEUNLOCK(locks);
        }
    }
    DFCLOSE(XFILE());
    setSetting61(true);
    return Value();
}

}  // namespace corvenzia
