#include "core/import.h"

#include <array>
#include <string>
#include <vector>

#include "platform/data/data_error.h"
#include "platform/data/db.h"
#include "platform/forms/messages.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

const char* const kImportBusyMessage =
    "Importazione non eseguita://"
    "le registrazioni sono in uso su un'altra postazione.//"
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

// Copies the current RECOVER row into DETTAGLI (selected), under the lock of
// the row it replaces or of the row it appends. False when the row did not go
// in: its lock was refused, or a value does not fit DETTAGLI; a row that was
// there keeps what it held, and a row appended for it is left marked deleted.
bool importRow() {
    const std::vector<Value> values = readFields("RECOVER");
    const bool found =
        DFS(1, Value(padded(values[0], 4) + padded(values[1], 5) + padded(values[6], 3)));
    if (!(found ? DFNET("rec") : DFNET("app"))) return false;
    const std::vector<Value> before = readFields("DETTAGLI");
    try {
        writeFields(values);
        DFNET("unl");
        return true;
    } catch (const DataError&) {
    }
    // The row goes back to what it held: the values it had before fit, and a
    // blank appended row is marked deleted, so no half-written row remains.
    try {
        writeFields(before);
        if (!found) DBDELETE();
        DFNET("unl");
    } catch (const DataError&) {
        // A blank appended row whose key is taken: the table has already
        // marked it deleted and let it go.
        try {
            DFNET("unl");
        } catch (const DataError&) {
        }
    }
    return false;
}

const char* const kWhy = "(righe in uso su un'altra postazione o con valori non ammessi).";

std::string rowsText(long n) { return std::to_string(n) + (n == 1 ? " riga" : " righe"); }

// Walks RECOVER and imports every row; the count of rows that did not go in.
long importRows(long& rows) {
    long failed = 0;
    DBSELECTAREA("RECOVER");
    for (DBGOTOP(); !DBEOF(); DBSKIP(1)) {
        ++rows;
        if (!WITH_AREA("DETTAGLI", [] { return importRow(); })) ++failed;
    }
    return failed;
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
    if (!DFUSE("DETTAGLI", Value(), XFILE())) return Value(false);
    if (!DFUSE("RECOVER", Value(), XFILE())) {
        DFCLOSE(XFILE());
        return Value(false);
    }
    cleanup.armed = true;
    setSetting61(false);
    if (DFALERT("Confermi importazione?", {"Si...", "No..."}) != 1) {
        DBMSGERR("Importazione abortita!");
    } else if (!DDFILELOCK("lok", "DETTAGLI")) {
        DBMSGERR(kImportBusyMessage);
    } else {
        long rows = 0;
        long failed = 0;
        {
            // Released however the walk ends, a runtime error included.
            struct Held {
                Held() { DFWAITON("Importazione in corso..."); }
                ~Held() {
                    DFWAITOFF();
                    try {
                        DDFILELOCK("unl", "DETTAGLI");
                    } catch (const DataError&) {
                        // Every row was written before its own lock went.
                    }
                }
            } held;
            failed = importRows(rows);
        }
        if (failed == 0) {
            DBMSGERR("Importazione completata con successo!");
        } else if (failed == rows) {
            DBMSGERR(std::string("Importazione non eseguita://") +
                     (rows == 1 ? "la riga non è stata importata"
                                : "nessuna delle " + rowsText(rows) + " è stata importata") +
                     "//" + kWhy);
        } else {
            DBMSGERR("Importazione incompleta://" + rowsText(failed) + " su " +
                     std::to_string(rows) +
                     (failed == 1 ? " non è stata importata" : " non sono state importate") + "//" +
                     kWhy + "//Le altre righe sono state importate.");
        }
    }
    return Value();
}

}  // namespace corvenzia
