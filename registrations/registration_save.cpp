#include "registrations/registration_save.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "core/posting.h"
#include "core/shared_functions.h"
#include "platform/data/data_error.h"
#include "platform/data/db.h"
#include "platform/data/save_mark.h"
#include "platform/data/table.h"
#include "platform/forms/data_entry.h"
#include "platform/forms/messages.h"
#include "platform/runtime/functions.h"

namespace corvenzia {

namespace {

const char* const kTable = "DETTAGLI";

// Never throws: used where a save is being undone or its locks let go.
template <class F>
void quietly(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

// "2005/00001" for the messages.
std::string registrationName(const RegistrationBuffers& b) {
    return TRIM(b.reg_anno.text()) + "/" + TRIM(b.reg_numero.text());
}

// The order-1 key the segments' buffers make, as TBPKEXP builds it.
Value keyText(const std::vector<KeySegment>& key) {
    std::string k;
    for (const KeySegment& s : key) {
        if (s.field == "globalexp") continue;
        k += PADR(s.getSet().text(), s.width);
    }
    return Value(k);
}

// True when the text is a row number that a registration may hold.
bool rowNumber(const std::string& riga, int& number) {
    const std::string t = TRIM(riga);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return false;
    number = static_cast<int>(VAL(t).toInteger());
    return number >= 1 && number <= kMaxRowNumber;
}

// Marks the rows a refused save had written as deleted again, newest first,
// and lets go of their locks: the person is back in the form, and no other
// workstation may wait on rows that are gone. They were appended under this
// workstation's locks and never posted.
void takeBack(const std::vector<long>& written) {
    for (auto it = written.rbegin(); it != written.rend(); ++it)
        quietly([&] {
            DBGOTO(*it);
            if (!DBEOF() && !DFISDEL()) DBDELETE();
        });
    quietly([] { DFNET("unl"); });
}

std::function<bool()>& rowAppender() {
    static std::function<bool()> f;
    return f;
}

bool appendRow() { return rowAppender() ? rowAppender()() : DFNET("app"); }

const char* const kLineBusy =
    "La riga di budget della registrazione è in uso da un'altra postazione//";

Table& dettagli() { return *workspace().table(kTable); }

// Locks the budget line of each of the rows; when one is held elsewhere every
// line lock taken is let go again and the result is false.
bool lockLines(const std::vector<long>& written) {
    Table& det = dettagli();
    for (long rec : written) {
        det.goTo(static_cast<uint32_t>(rec));
        if (!lockLineOf(det)) {
            releaseLines();  // the lines locked before it
            return false;
        }
    }
    return true;
}

// What the buffers post, with the row number, month, year and amount of
// `row` when given.
Posting bufferPosting(const RegistrationBuffers& b, const QuotaRow* row = nullptr) {
    return Posting{b.det_tipo.text(),
                   b.det_gruppo.text(),
                   b.det_cencos.text(),
                   row ? row->anno : b.det_anno.text(),
                   row ? row->mese : b.det_mese.text(),
                   row ? row->amount : ROUND(b.det_import.number(), 2)};
}

// What saving the buffers as `quotaRows` (or as one row when there are none)
// would post, for the check before anything is written.
std::vector<Posting> plannedMoves(const RegistrationBuffers& b,
                                  const std::vector<QuotaRow>& quotaRows) {
    if (quotaRows.empty()) return {bufferPosting(b)};
    std::vector<Posting> moves;
    for (const QuotaRow& r : quotaRows) moves.push_back(bufferPosting(b, &r));
    return moves;
}

// The message of a save refused because a line could not take its postings.
void tellRefusal(const std::string& reason, const char* what) {
    DBMSGERR(std::string(what) + " non è stata salvata://" + reason);
}

// Releases the registrations file lock when the save leaves, however it leaves.
struct FileLockHeld {
    ~FileLockHeld() {
        quietly([] { DDFILELOCK("unl", kTable); });
    }
};

}  // namespace

std::vector<RegistrationBuffers::Slot> RegistrationBuffers::slots() {
    return {{"REG_ANNO", &reg_anno},     {"REG_NUMERO", &reg_numero}, {"DET_RIGA", &det_riga},
            {"REG_DATA", &reg_data},     {"DET_MESE", &det_mese},     {"DET_ANNO", &det_anno},
            {"DET_CONTO", &det_conto},   {"DET_TIPO", &det_tipo},     {"DET_GRUPPO", &det_gruppo},
            {"DET_CENCOS", &det_cencos}, {"DET_COMM", &det_comm},     {"DET_SERV", &det_serv},
            {"DET_IMPORT", &det_import}, {"DET_DESCR", &det_descr},   {"DET_QUOTE", &det_quote},
            {"DET_DAT_Q", &det_dat_q}};
}

void RegistrationBuffers::load() {
    for (const Slot& s : slots()) *s.buffer = FIELDGET(s.field);
}

void RegistrationBuffers::write() {
    for (const Slot& s : slots()) FIELDPUT(s.field, *s.buffer);
}

std::vector<QuotaRow> splitIntoQuotas(Decimal amount, int quotas, const std::string& firstRiga,
                                      const Date& firstDate, SplitWork& work) {
    const int n = std::max(quotas, 1);
    work.QUOTA = Decimal::divide(amount, Decimal(n), 2);
    work.STO_MESE = amount - work.QUOTA * Decimal(n - 1);
    const std::string ymd = DTOS(firstDate);
    work.C_RIGA = firstRiga;
    work.C_MESE = SUBSTR(ymd, 5, 2);
    work.C_ANNO = LEFT(ymd, 4);
    std::vector<QuotaRow> rows{{work.C_RIGA, work.C_MESE, work.C_ANNO, work.STO_MESE}};
    for (work.I = 2; work.I <= n; ++work.I) {
        work.C_RIGA = MYCHRINC(work.C_RIGA);
        work.C_MESE = MYCHRINC(work.C_MESE);
        if (work.C_MESE == "13") {
            work.C_MESE = "01";
            work.C_ANNO = MYCHRINC(work.C_ANNO);
        }
        rows.push_back({work.C_RIGA, work.C_MESE, work.C_ANNO, work.QUOTA});
    }
    return rows;
}

std::vector<KeySegment> registrationKey(RegistrationBuffers& b) {
    auto segment = [](const char* field, int kind, Value& buffer, int width) {
        KeySegment s;
        s.field = field;
        s.kind = kind;
        s.getSet = bufferBlock(buffer);
        s.type = "C";
        s.width = width;
        s.name = field;
        return s;
    };
    return {segment("REG_ANNO", 2, b.reg_anno, 4), segment("REG_NUMERO", 2, b.reg_numero, 5),
            segment("DET_RIGA", 1, b.det_riga, 3)};
}

std::string normalisedMonth(const std::string& typed) {
    const std::string t = ALLTRIM(typed);
    if (t.size() == 1 && t[0] >= '1' && t[0] <= '9') return "0" + t;
    return typed;
}

bool validMonth(const std::string& month) {
    return competenceMonth(month) >= 0 && month.size() == 2;
}

void setRowAppender(std::function<bool()> appender) { rowAppender() = std::move(appender); }

SaveResult saveNewRegistration(RegistrationBuffers& b, const std::vector<KeySegment>& key,
                               SplitWork& work, long& nRec,
                               const std::function<void()>& afterAppend) {
    DBSELECTAREA(kTable);
    if (!DDFILELOCK("lok", kTable)) {
        DBMSGERR(
            "La tabella DETTAGLI è in uso da un'altra postazione//"
            "La registrazione non è stata salvata: riprovare a confermare");
        return SaveResult::Busy;
    }
    FileLockHeld held;
    // From the first row written to the last posting, a program that stops
    // leaves the mark behind for the next start to repair.
    SaveMark mark;

    // Numbered under the file lock: this number is the one stored.
    DFPKNEW(bufferBlock(b.det_riga), 1, "DET_RIGA", key, 1);
    if (!DDPKCHK(1, keyText(key), Value(), "a")) return SaveResult::KeyTaken;

    const int quotas = std::max(1, static_cast<int>(b.det_quote.number().toInteger()));
    int first = 0;
    if (!rowNumber(b.det_riga.text(), first) || first + quotas - 1 > kMaxRowNumber) {
        DBMSGERR("La registrazione " + registrationName(b) + " non può avere più di " +
                 std::to_string(kMaxRowNumber) + " righe//La registrazione non è stata salvata");
        return SaveResult::Refused;
    }

    std::vector<QuotaRow> rows;
    if (quotas > 1) {
        // A first-quota date never entered falls back to the registration
        // date, the default its field would have given.
        const Date from = b.det_dat_q.date().empty() ? b.reg_data.date() : b.det_dat_q.date();
        rows =
            splitIntoQuotas(ROUND(b.det_import.number(), 2), quotas, b.det_riga.text(), from, work);
    }

    // A posting that a line could not hold refuses the save before anything
    // is written; the same check runs again under the lines' locks.
    if (const std::string why = postingRefusal(plannedMoves(b, rows)); !why.empty()) {
        tellRefusal(why, "La registrazione");
        return SaveResult::Refused;
    }

    // Every row is written before any is posted: a refused append can then
    // take the save back whole, with nothing in the actuals to undo.
    std::vector<long> written;
    try {
        if (!appendRow()) {
            DBMSGERR(
                "Impossibile aggiungere righe alla tabella DETTAGLI//"
                "La registrazione non è stata salvata: riprovare a confermare");
            return SaveResult::Busy;
        }
        nRec = RECNO();
        written.push_back(nRec);
        if (afterAppend) afterAppend();
        DBSELECTAREA(kTable);
        DBGOTO(nRec);
        b.write();
        DBCOMMIT();
        if (!rows.empty()) {
            FIELDPUT("DET_IMPORT", Value(rows[0].amount));
            FIELDPUT("DET_MESE", Value(rows[0].mese));
            FIELDPUT("DET_ANNO", Value(rows[0].anno));
            DBCOMMIT();
            for (std::size_t i = 1; i < rows.size(); ++i) {
                if (!appendRow()) {
                    takeBack(written);
                    DBMSGERR("Impossibile aggiungere la quota " + std::to_string(i + 1) + " di " +
                             std::to_string(rows.size()) +
                             " alla tabella DETTAGLI//La registrazione non è stata salvata: "
                             "riprovare a confermare");
                    return SaveResult::Busy;
                }
                written.push_back(RECNO());
                b.write();
                FIELDPUT("DET_RIGA", Value(rows[i].riga));
                FIELDPUT("DET_MESE", Value(rows[i].mese));
                FIELDPUT("DET_ANNO", Value(rows[i].anno));
                FIELDPUT("DET_IMPORT", Value(rows[i].amount));
                DBCOMMIT();
            }
        }
    } catch (const std::exception& e) {
        takeBack(written);
        DBMSGERR(std::string("La registrazione non è stata salvata//") + e.what());
        return SaveResult::Busy;
    }

    // Every budget line the rows post into is locked before anything is
    // posted: a line held elsewhere takes the save back, so a saved
    // registration is always in the actuals whole.
    if (!lockLines(written)) {
        takeBack(written);
        DBMSGERR(kLineBusy +
                 std::string("La registrazione non è stata salvata: riprovare a confermare"));
        return SaveResult::Busy;
    }
    // Another workstation may have posted into the lines since the check.
    Table& det = dettagli();
    std::vector<Posting> moves;
    for (long rec : written) {
        det.goTo(static_cast<uint32_t>(rec));
        if (std::optional<Posting> p = rowPosting(det)) moves.push_back(*p);
    }
    if (const std::string why = postingRefusal(moves); !why.empty()) {
        releaseLines();
        takeBack(written);
        tellRefusal(why, "La registrazione");
        return SaveResult::Refused;
    }
    for (long rec : written) {
        det.goTo(static_cast<uint32_t>(rec));
        postRow(det);
    }
    releaseLines();
    DBSELECTAREA(kTable);
    DBGOTO(nRec);
    return SaveResult::Saved;
}

SaveResult saveModifiedRegistration(RegistrationBuffers& b, long nRec) {
    SaveMark mark;
    DBSELECTAREA(kTable);
    DBGOTO(nRec);
    Table& det = dettagli();
    const RowName who{b.reg_anno.text(), b.reg_numero.text(), b.det_riga.text()};
    // What the row posted as stored, and what the buffers will post. A
    // damaged stored value refuses the modification before anything changes.
    std::optional<Posting> stored;
    try {
        stored = rowPosting(det);
    } catch (const DataError& e) {
        tellRefusal(e.what(), "La modifica");
        return SaveResult::Refused;
    }
    const Posting now = bufferPosting(b);
    // Lets the lines go and leaves the row as it is; nothing was written.
    auto leave = [&] {
        releaseLines();
        DBSELECTAREA(kTable);
        DBGOTO(nRec);
    };
    auto refuse = [&] {
        leave();
        DBMSGERR(kLineBusy +
                 std::string("La modifica non è stata salvata: riprovare a confermare"));
        return SaveResult::Busy;
    };
    // The line of the row as stored, then the line the new values name, both
    // before anything changes: a line held elsewhere leaves the row and the
    // actuals as they are, and the amount never stays out of the actuals.
    if (stored && !lockLine(stored->key())) return refuse();
    if (!lockLine(now.key())) return refuse();
    std::vector<Posting> moves{now};
    if (stored) moves.insert(moves.begin(), stored->reversed());
    if (const std::string why = postingRefusal(moves); !why.empty()) {
        leave();
        tellRefusal(why, "La modifica");
        return SaveResult::Refused;
    }

    if (stored) post(stored->reversed(), who);
    DBSELECTAREA(kTable);
    DBGOTO(nRec);
    try {
        b.write();
        DBCOMMIT();
    } catch (const std::exception& e) {
        // The row keeps its stored values: their amount goes back in.
        quietly([&] {
            if (stored) post(*stored, who);
        });
        leave();
        DBMSGERR(std::string("La modifica non è stata salvata//") + e.what());
        return SaveResult::Busy;
    }
    post(now, who);
    leave();
    return SaveResult::Saved;
}

}  // namespace corvenzia
