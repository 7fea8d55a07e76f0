#include "core/import.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/rebuild.h"
#include "platform/data/data_error.h"
#include "platform/data/db.h"
#include "platform/data/save_mark.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"
#include "platform/forms/messages.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

const char* const kImportBusyMessage =
    "Importazione non eseguita://"
    "le registrazioni sono in uso su un'altra postazione.//"
    "Riprovare quando le altre postazioni hanno terminato.";
const char* const kImportBudgetBusyMessage =
    "Importazione non eseguita://"
    "il budget è in uso su un'altra postazione.//"
    "Riprovare quando le altre postazioni hanno terminato.";

namespace {

// The import's open-table list, for the whole run.
OpenTableList& XFILE() {
    static OpenTableList list;
    return list;
}

// The fields copied, in the order they are written.
constexpr std::array<const char*, 16> kFields = {
    "REG_ANNO", "REG_NUMERO", "REG_DATA",   "DET_MESE",   "DET_ANNO",  "DET_DESCR",
    "DET_RIGA", "DET_TIPO",   "DET_CENCOS", "DET_GRUPPO", "DET_CONTO", "DET_COMM",
    "DET_SERV", "DET_IMPORT", "DET_QUOTE",  "DET_DAT_Q"};

// Form-runtime setting 61, on from start-up, off while the import works.
void setSetting61(bool on) { Settings::instance().set(Settings::formKey(61), Value(on)); }

using Row = std::vector<Value>;

std::vector<Value> readFields(const std::string& table) {
    std::vector<Value> values;
    values.reserve(kFields.size());
    for (const char* f : kFields) values.push_back(FIELD(table, f));
    return values;
}

void writeFields(const std::vector<Value>& values) {
    for (size_t i = 0; i < kFields.size(); ++i) FIELDPUT(kFields[i], values[i]);
}

// A key segment as DETTAGLI stores it: blank-padded or cut to its width.
std::string padded(const Value& v, size_t width) {
    std::string s = v.isText() ? v.text() : std::string();
    s.resize(width, ' ');
    return s;
}

std::string rowsText(long n) { return std::to_string(n) + (n == 1 ? " riga" : " righe"); }

// Thrown by the check of RECOVER with what refuses the import.
struct Refused {
    std::string why;
};

// RECOVER must carry the sixteen fields, each of the type of the DETTAGLI
// field of the same name.
void checkStructure(const DbfFile& recover, const DbfFile& details) {
    for (const char* name : kFields) {
        const int at = recover.fieldIndex(name);
        if (at < 0) throw Refused{"la tabella RECOVER non ha il campo " + std::string(name)};
        const FieldType have = recover.fields()[static_cast<size_t>(at)].type;
        const FieldType want = details.field(name).type;
        if (have != want)
            throw Refused{"nella tabella RECOVER il campo " + std::string(name) + " è di tipo " +
                          fieldTypeName(have) + " invece che " + fieldTypeName(want)};
    }
}

// The value of RECOVER's row `recno` for the DETTAGLI field `f`, refused when
// DETTAGLI could not hold it unchanged.
void checkValue(const Value& v, const Field& f, uint32_t recno) {
    const std::string where =
        "la riga " + std::to_string(recno) + " della tabella RECOVER ha nel campo " + f.name;
    if (f.type == FieldType::Character && v.isText()) {
        std::string bytes;
        try {
            bytes = utf8ToCp858(v.text());
        } catch (const CodePageError&) {
            throw Refused{where +
                          " un carattere che la tabella delle registrazioni non può "
                          "contenere"};
        }
        if (bytes.size() > static_cast<size_t>(f.length) &&
            bytes.find_first_not_of(' ', static_cast<size_t>(f.length)) != std::string::npos)
            throw Refused{where + " un testo più lungo di " + std::to_string(f.length) +
                          " caratteri"};
    } else if (f.type == FieldType::Numeric && v.isNumber()) {
        const Decimal n = v.number();
        if (ROUND(n, f.decimals) != n)
            throw Refused{where + " il valore " + n.toString() + ", con più di " +
                          std::to_string(f.decimals) + " decimali"};
        if (n.toString(f.decimals).size() > static_cast<size_t>(f.length))
            throw Refused{where + " il valore " + n.toString() + ", troppo grande per il campo"};
    }
}

// Every row of RECOVER in natural order, each checked against DETTAGLI; the
// first row that cannot go in refuses them all.
std::vector<Row> readRecover() {
    Table& recover = *workspace().table("RECOVER");
    const DbfFile& details = workspace().table("DETTAGLI")->dbf();
    checkStructure(recover.dbf(), details);
    std::vector<const Field*> targets;
    for (const char* name : kFields) targets.push_back(&details.field(name));
    std::vector<Row> rows;
    WITH_AREA("RECOVER", [&] {
        for (DBGOTOP(); !DBEOF(); DBSKIP(1)) {
            Row r;
            try {
                r = readFields("RECOVER");
            } catch (const DamagedField& e) {
                throw Refused{e.what()};
            }
            for (size_t i = 0; i < kFields.size(); ++i)
                checkValue(r[i], *targets[i], static_cast<uint32_t>(RECNO()));
            rows.push_back(std::move(r));
        }
    });
    return rows;
}

// What the writing did, so that a failure can take it back.
struct Written {
    long added = 0, replaced = 0;
    std::vector<std::pair<uint32_t, Row>> before;  // replaced rows as they were
    std::vector<uint32_t> appended;
};

// Writes the rows into DETTAGLI (selected) under its file lock: over the row
// with the same registration key, or appended.
void writeRows(const std::vector<Row>& rows, Written& done) {
    for (const Row& values : rows) {
        const bool found =
            DFS(1, Value(padded(values[0], 4) + padded(values[1], 5) + padded(values[6], 3)));
        if (found) {
            if (!DFNET("rec")) throw DataError("DETTAGLI", "blocco di un record rifiutato");
            done.before.push_back({static_cast<uint32_t>(RECNO()), readFields("DETTAGLI")});
        } else {
            if (!DFNET("app")) throw DataError("DETTAGLI", "aggiunta di un record rifiutata");
            done.appended.push_back(static_cast<uint32_t>(RECNO()));
        }
        writeFields(values);
        DFNET("unl");
        ++(found ? done.replaced : done.added);
    }
}

// Puts back what writeRows wrote: replaced rows get their values again, latest
// first, and appended rows are marked deleted. False when some row could not
// be put back.
bool takeBack(const Written& done) {
    bool all = true;
    for (auto it = done.before.rbegin(); it != done.before.rend(); ++it) {
        try {
            DBGOTO(it->first);
            if (!DFNET("rec")) throw DataError("DETTAGLI", "blocco rifiutato");
            writeFields(it->second);
            DBCOMMIT();
            DFNET("unl");
        } catch (const std::exception&) {
            all = false;
        }
    }
    for (uint32_t recno : done.appended) {
        try {
            DBGOTO(recno);
            if (!DFNET("rec")) throw DataError("DETTAGLI", "blocco rifiutato");
            DBDELETE();
            DBCOMMIT();
            DFNET("unl");
        } catch (const std::exception&) {
            all = false;
        }
    }
    return all;
}

// The actuals brought in step with the rows, under the file locks the import
// holds; what the message adds about them.
std::string rebuildAfterImport() {
    const RebuildReport r = rebuildActuals();
    const std::string problem = rebuildProblem(r);
    return problem.empty() ? "Il consuntivo è stato aggiornato." : problem;
}

// The import proper, under the file locks of DETTAGLI and BUDGET: every row
// of RECOVER checked, then written, then the actuals rebuilt. Returns the
// message to show once the locks are released.
std::string importUnderLocks() {
    std::vector<Row> rows;
    try {
        rows = readRecover();
    } catch (const Refused& r) {
        return "Importazione non eseguita://" + r.why + ".//Nessuna riga è stata importata.";
    }
    // Between the first row written and the actuals rebuilt, a program that
    // stops leaves the mark that makes the next start rebuild them.
    SaveMark mark;
    Written done;
    std::string failure;
    WITH_AREA("DETTAGLI", [&] {
        try {
            writeRows(rows, done);
        } catch (const DataError& e) {
            failure = e.what();
            if (!takeBack(done))
                failure +=
                    "//Alcune righe non sono state riportate com'erano: controllare le "
                    "registrazioni.";
        }
    });
    const std::string actuals = rebuildAfterImport();
    if (!failure.empty()) return "Importazione non eseguita://" + failure + "//" + actuals;
    return "Importazione completata con successo!//" + rowsText(done.added) +
           (done.added == 1 ? " aggiunta, " : " aggiunte, ") + rowsText(done.replaced) +
           (done.replaced == 1 ? " sostituita." : " sostituite.") + "//" + actuals;
}

}  // namespace

Value Importa() {
    CallContext where("Importa");
    struct Cleanup {
        bool armed = false;
        ~Cleanup() {
            if (!armed) return;
            setSetting61(true);
            try {
                DFCLOSE(XFILE());
            } catch (const DataError&) {
                // Nothing is pending: each row was written under its lock.
            }
        }
    } cleanup;
    for (const char* table : {"DETTAGLI", "RECOVER", "BUDGET"})
        if (!DFUSE(table, Value(), XFILE())) {
            DFCLOSE(XFILE());
            return Value(false);
        }
    cleanup.armed = true;
    setSetting61(false);
    if (DFALERT("Confermi importazione?", {"Si...", "No..."}) != 1) {
        DBMSGERR("Importazione abortita!");
        return Value();
    }
    std::string message;
    if (!DDFILELOCK("lok", "DETTAGLI")) {
        message = kImportBusyMessage;
    } else if (!DDFILELOCK("lok", "BUDGET")) {
        DDFILELOCK("unl", "DETTAGLI");
        message = kImportBudgetBusyMessage;
    } else {
        // Released however the work ends, a runtime error included, and
        // before any message waits for the person.
        struct Held {
            Held() { DFWAITON("Importazione in corso..."); }
            ~Held() {
                DFWAITOFF();
                // The rows the rebuild appended to BUDGET keep their append
                // locks while the table stays open (it is the import's):
                // they go with the file locks.
                for (const char* table : {"BUDGET", "DETTAGLI"}) {
                    try {
                        WITH_AREA(table, [] { DFNET("unl"); });
                        DDFILELOCK("unl", table);
                    } catch (const DataError&) {
                        // Every row was written before its own lock went.
                    }
                }
            }
        };
        auto held = std::make_unique<Held>();
        message = importUnderLocks();
        held.reset();
    }
    DBMSGERR(message);
    return Value();
}

}  // namespace corvenzia
