#include "core/rebuild.h"

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/budget_posting.h"
#include "core/shared_functions.h"
#include "platform/data/db.h"
#include "platform/data/dfset.h"
#include "platform/data/field_scan.h"
#include "platform/data/save_mark.h"
#include "platform/forms/messages.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/guard.h"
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

// One budget line as the rebuild sees it: where it is (0: still to append)
// and, for an appended line, the key fields it gets.
struct Line {
    uint32_t recno = 0;
    Actuals stored;  // what the line holds now
    Value tipo, gruppo, cencos, anno;
};

// The sums of the lines, kept apart from the lines and as small as they can
// be, so that the sums of all lines stay in the processor's cache while a
// million rows are added into them at random: whole cents in 64 bits per
// column. An amount with more than two decimals, or a sum that would overflow,
// goes into an exact decimal spill of its line instead; nothing is ever
// rounded.
class LineSums {
  public:
    void addLine() { cents_.push_back({}); }
    void prefetch(uint32_t line) const {
        __builtin_prefetch(&cents_[line][0], 1);
        __builtin_prefetch(&cents_[line][12], 1);
    }
    // Whole cents, the common case.
    void addCents(uint32_t line, int month, long long c) {
        auto& row = cents_[line];
        long long m = 0, t = 0;
        const bool monthOk =
            month < 0 || !__builtin_add_overflow(row[static_cast<size_t>(month)], c, &m);
        if (monthOk && !__builtin_add_overflow(row[12], c, &t)) {
            if (month >= 0) row[static_cast<size_t>(month)] = m;
            row[12] = t;
            return;
        }
        add(line, month, Decimal::fromScaled(c, 2));
    }
    void add(uint32_t line, int month, Decimal amount) {
        Actuals& a = spill_[line];
        if (month >= 0) a.month[static_cast<size_t>(month)] += amount;
        a.total += amount;
    }
    Actuals of(uint32_t line) const {
        Actuals a;
        const auto& row = cents_[line];
        for (size_t m = 0; m < 12; ++m) a.month[m] = Decimal::fromScaled(row[m], 2);
        a.total = Decimal::fromScaled(row[12], 2);
        if (auto it = spill_.find(line); it != spill_.end()) {
            for (size_t m = 0; m < 12; ++m) a.month[m] += it->second.month[m];
            a.total += it->second.total;
        }
        return a;
    }

  private:
    // A line's row of sums starts a cache line, so its two prefetches cover it.
    struct alignas(64) Row : std::array<long long, 13> {};
    std::vector<Row> cents_;
    std::unordered_map<uint32_t, Actuals> spill_;
};

size_t fieldAt(const DbfFile& f, const char* name) {
    const int i = f.fieldIndex(name);
    if (i < 0) throw DataError(f.name(), std::string("campo inesistente: ") + name);
    return static_cast<size_t>(i);
}

// A stored amount as the DBF keeps it, in whole cents: blanks, an optional
// '-', digits and at most one '.' with up to two decimals. False for anything
// else, which the caller then reads through the table (and its error, when it
// is not a number).
bool quickCents(const char* s, size_t n, long long& out) {
    // The form the tables are written in, right-aligned with two decimals
    // ("   -1234.50"), read from the right: the blanks on the left are only
    // checked, not parsed.
    if (n >= 3 && s[n - 3] == '.') {
        const unsigned d1 = static_cast<unsigned>(s[n - 2] - '0'),
                       d2 = static_cast<unsigned>(s[n - 1] - '0');
        if (d1 <= 9 && d2 <= 9) {
            long long v = 0, place = 1;
            size_t i = n - 3;
            int digits = 0;
            for (; i > 0; --i) {
                const unsigned d = static_cast<unsigned>(s[i - 1] - '0');
                if (d > 9) break;
                if (++digits > 15) return false;
                v += static_cast<long long>(d) * place;
                place *= 10;
            }
            const bool neg = i > 0 && s[i - 1] == '-';
            if (neg) --i;
            bool blanks = true;
            for (size_t j = 0; j < i && blanks; ++j) blanks = s[j] == ' ';
            if (blanks) {
                v = v * 100 + d1 * 10 + d2;
                out = neg ? -v : v;
                return true;
            }
        }
    }
    size_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    const bool neg = i < n && s[i] == '-';
    if (neg) ++i;
    long long v = 0;
    int digits = 0, decimals = -1;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 17 || decimals == 2) return false;
            v = v * 10 + (c - '0');
            if (decimals >= 0) ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) v *= 10;
    out = neg ? -v : v;
    return true;
}

// Recomputes every line from the rows, with BUDGET and DETTAGLI open and both
// files locked by the caller. The sums are made in memory, one slot per
// budget line key, in one walk of each table; only then is anything written,
// each line once. A row that cannot be read stops the rebuild before any
// line changes.
RebuildReport recompute(bool& writing) {
    RebuildReport r;
    Table& bud = *workspace().table("BUDGET");
    Table& det = *workspace().table("DETTAGLI");
    const DbfFile& bf = bud.dbf();
    const DbfFile& df = det.dbf();

    const FieldSlices budKey = lineKeySlices(bf, KeySide::Line),
                      detKey = lineKeySlices(df, KeySide::Row);
    constexpr size_t keyLength = kLineKeyLength;
    std::string key(keyLength, ' ');
    const size_t dImport = fieldAt(df, "DET_IMPORT");
    const Field& mese = df.fields()[fieldAt(df, "DET_MESE")];
    const Field& import = df.fields()[dImport];

    // The line a row belongs to is the first one in order 2 with its key:
    // equal keys lie there by record number, so the first met in natural
    // order. Further lines with the same key receive nothing and end at zero.
    KeySlots slots(keyLength);
    std::vector<Line> lines;
    LineSums sums;
    std::vector<Line> repeated;
    std::array<size_t, 13> con{};
    for (int m = 0; m < 12; ++m) con[static_cast<size_t>(m)] = fieldAt(bf, actualColumn(m).c_str());
    con[12] = fieldAt(bf, "CON_TOT");
    auto stored = [&] {
        Actuals a;
        for (size_t m = 0; m < 12; ++m) a.month[m] = bf.get(con[m]).number();
        a.total = bf.get(con[12]).number();
        return a;
    };

    // The table goes back to the order it had, however the walk ends. The
    // lines, few, are walked with their values; the rows, many, scanned.
    struct KeepOrder {
        Table& t;
        int order;
        ~KeepOrder() { t.setOrder(order); }
    } keepBud{bud, bud.setOrder(0)};
    for (bud.goTop(); !bud.eof(); bud.skip(1)) {
        budKey.copy(bf.rawRecord().data(), key.data());
        if (slots.find(key.data()) == KeySlots::kFree) {
            slots.add(key.data());
            lines.push_back(Line{bud.recNo(), stored(), {}, {}, {}, {}});
            sums.addLine();
        } else {
            repeated.push_back(Line{bud.recNo(), stored(), {}, {}, {}, {}});
        }
    }

    // Rows are taken in batches: the look-ups of a batch are started together
    // (their slots, keys and sums brought into the cache ahead of use), so the
    // walk does not wait on memory row after row.
    constexpr size_t kBatch = 32;
    std::vector<char> batchKeys(kBatch * keyLength);
    uint64_t hashes[kBatch];
    int months[kBatch];
    long long cents[kBatch];
    bool quick[kBatch];
    std::vector<Decimal> slow(kBatch);
    size_t waiting = 0;
    auto text = [&](const char* k, size_t piece) {
        size_t off = 0;
        for (size_t p = 0; p < piece; ++p) off += kLineKeyParts[p].width;
        return Value(cp858ToUtf8(std::string_view(k + off, kLineKeyParts[piece].width)));
    };
    auto flush = [&] {
        for (size_t i = 0; i < waiting; ++i) {
            const uint32_t c = slots.firstCandidate(hashes[i]);
            if (c != KeySlots::kFree) sums.prefetch(c);
        }
        for (size_t i = 0; i < waiting; ++i) {
            const char* k = &batchKeys[i * keyLength];
            uint32_t line = slots.find(k, hashes[i]);
            if (line == KeySlots::kFree) {
                line = slots.add(k);
                lines.push_back(Line{0, {}, text(k, 0), text(k, 1), text(k, 2), text(k, 3)});
                sums.addLine();
            }
            if (quick[i])
                sums.addCents(line, months[i], cents[i]);
            else
                sums.add(line, months[i], slow[i]);
        }
        r.rows += static_cast<long>(waiting);
        waiting = 0;
    };

    det.commit();
    scanRows(df, [&](uint32_t recno, const char* rec) {
        if (rowDeleted(rec)) return;
        char* k = &batchKeys[waiting * keyLength];
        detKey.copy(rec, k);
        hashes[waiting] = slots.hash(k);
        slots.prefetchSlot(hashes[waiting]);
        months[waiting] = competenceMonth({rec + mese.offset, static_cast<size_t>(mese.length)});
        quick[waiting] =
            quickCents(rec + import.offset, static_cast<size_t>(import.length), cents[waiting]);
        if (!quick[waiting]) {
            det.goTo(recno);
            slow[waiting] = df.get(dImport).number();
        }
        if (++waiting == kBatch) flush();
    });
    flush();

    const ActualColumns columns = actualColumns(bf);
    writing = true;
    SaveMark mark;  // the lines are written one by one
    auto write = [&](const Actuals& a) {
        for (int m = 0; m < 12; ++m)
            bud.put(actualColumn(m), Value(a.month[static_cast<size_t>(m)]));
        bud.put("CON_TOT", Value(a.total));
    };
    // A line already holding its figures is left as it is. A line whose
    // figures its columns cannot hold is named and left as it is too, so
    // that one line never stops the others.
    for (uint32_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        const Actuals figures = sums.of(i);
        if (!holds(figures, columns)) {
            if (l.recno != 0) bud.goTo(l.recno);
            r.overflowing.push_back(
                l.recno != 0
                    ? budgetLineName(bud.get("BUD_TIPO").text(), bud.get("BUD_GRUPPO").text(),
                                     bud.get("BUD_CENCOS").text(), bud.get("BUD_ANNO").text())
                    : budgetLineName(l.tipo.text(), l.gruppo.text(), l.cencos.text(),
                                     l.anno.text()));
            continue;
        }
        if (l.recno != 0) {
            if (figures == l.stored) continue;
            bud.goTo(l.recno);
        } else {
            if (!bud.appendBlank())
                throw DataError("BUDGET", "impossibile aggiungere una riga di budget");
            bud.put("BUD_TIPO", l.tipo);
            bud.put("BUD_GRUPPO", l.gruppo);
            bud.put("BUD_CENCOS", l.cencos);
            bud.put("BUD_ANNO", l.anno);
            ++r.appended;
        }
        write(figures);
        ++r.lines;
    }
    for (const Line& l : repeated) {
        if (l.stored == Actuals{}) continue;
        bud.goTo(l.recno);
        write(Actuals{});
        ++r.lines;
    }
    bud.commit();
    // Under both file locks no save runs: every save a program left half
    // done is in step now.
    clearInterruptedSaves(workspace().folder());
    r.outcome = RebuildReport::Outcome::Done;
    return r;
}

// The rebuild, refused when a value it reads is damaged (not a number, not a
// date): nothing has been written then, and the report names table, row and
// field.
RebuildReport recomputeUnlessDamaged() {
    bool writing = false;
    try {
        return recompute(writing);
    } catch (const DataError& e) {
        if (writing) throw;
        RebuildReport r;
        r.outcome = RebuildReport::Outcome::Damaged;
        r.damage = e.what();
        return r;
    }
}

// The file locks of DETTAGLI, then BUDGET; false, with none held, when either
// is refused.
bool lockTables(LockList& locks) {
    const bool ok = WITH_AREA("DETTAGLI", [&] { return DFFILELOCK(locks); }) &&
                    WITH_AREA("BUDGET", [&] { return DFFILELOCK(locks); });
    if (!ok) DFFILEUNLOCK(locks);
    return ok;
}

// The file locks taken by lockTables() released. The lines appended under
// them hold the row lock every append takes; while BUDGET stays open (a
// browse behind) nobody else could edit them, so those go too.
void unlockTables(LockList& locks) {
    DFFILEUNLOCK(locks);
    WITH_AREA("BUDGET", [] { DFNET("unl"); });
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
    if (!lockTables(locks)) return RebuildReport{RebuildReport::Outcome::Busy, 0, 0, 0, {}, {}};
    RebuildReport r =
        guarded([] { return recomputeUnlessDamaged(); },
                [] { return RebuildReport{RebuildReport::Outcome::Failed, 0, 0, 0, {}, {}}; });
    unlockTables(locks);
    return r;
}

}  // namespace

std::string rebuildProblem(const RebuildReport& r) {
    switch (r.outcome) {
        case RebuildReport::Outcome::Done:
            break;
        case RebuildReport::Outcome::Busy:
            return kRebuildBusyMessage;
        case RebuildReport::Outcome::Damaged:
            return "Aggiornamento del consuntivo non eseguito://" + r.damage +
                   "//Nessuna riga di budget è stata modificata: correggere il valore e riprovare.";
        default:
            return "Aggiornamento del consuntivo non eseguito.//"
                   "Eseguire \"Aggiorna consuntivo\" dal menu Procedure appena possibile.";
    }
    if (r.overflowing.empty()) return {};
    std::string text = "Consuntivo aggiornato, tranne che per le righe di budget:";
    for (const std::string& l : r.overflowing) text += "//" + l;
    return text +
           "//I loro consuntivi supererebbero il valore più alto che possono contenere: "
           "controllare gli importi delle registrazioni.";
}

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
    // What the rebuild has to say waits until its tables are closed: no
    // workstation waits on a person reading it.
    std::string said;
    if (DFALERT("CONFERMI AGGIORNAMENTO CONSUNTIVO?", {".SI.", ".NO."}) == 1) {
        LockList locks;
        if (!lockTables(locks)) {
            said = kRebuildBusyMessage;
        } else {
            DFWAITON("Aggiornamento in corso...");
            DFSET(61, Value(false));
            const RebuildReport r = guarded(
                [] { return recomputeUnlessDamaged(); },
                [] { return RebuildReport{RebuildReport::Outcome::Failed, 0, 0, 0, {}, {}}; });
            DFWAITOFF();
            unlockTables(locks);
            // A break-off by an error was shown already, in its own dialog.
            if (r.outcome != RebuildReport::Outcome::Failed) said = rebuildProblem(r);
        }
    }
    DFCLOSE(XFILE());
    DFSET(61, Value(true));
    if (!said.empty()) DBMSGERR(said);
    return Value();
}

}  // namespace corvenzia
