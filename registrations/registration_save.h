// The save of a registration row: numbering under the registrations file lock,
// the split into monthly quotas and the posting of every row the save writes
// into the actual amounts of its budget line.
//
// A new registration takes the DETTAGLI file lock before its row is numbered
// and holds it until its last row is written and posted; its rows are numbered
// under that lock, so two workstations saving into one registration never give
// one number twice. A save is all or nothing: every row is written first, then
// the budget line of every row is locked, and only then is each row posted;
// when a row cannot be appended or a line is held elsewhere, the rows already
// written are deleted again and nothing reaches the actuals.
//
// A modification locks the budget line of the row as stored and the line its
// new values name before anything changes (a line held elsewhere writes
// nothing), takes the stored amount out, writes the row and posts the new
// amount into its own line and month.
//
// Lock order of every save: the DETTAGLI file, the registration rows, the
// budget line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/window.h"
#include "platform/runtime/date.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// The edit buffers of one DETTAGLI row, one per field, named as the field in
// lower case.
struct RegistrationBuffers {
    Value reg_anno, reg_numero, det_riga, reg_data, det_mese, det_anno, det_conto, det_tipo,
        det_gruppo, det_cencos, det_comm, det_serv, det_import, det_descr, det_quote, det_dat_q;

    struct Slot {
        const char* field;
        Value* buffer;
    };
    // The sixteen buffers in the order the fields are written.
    std::vector<Slot> slots();
    // From / into the current row of the selected table.
    void load();
    void write();
};

// The working values of a split, kept by the registration form: the counter,
// the amount of each quota row and of the first row, and the row number,
// month and year of the quota row being made.
struct SplitWork {
    int I = 0;
    Decimal QUOTA;
    Decimal STO_MESE;
    std::string C_RIGA = "0000";
    std::string C_MESE = "00";
    std::string C_ANNO = "0000";

    void reset() { *this = SplitWork{}; }
};

// One row of a split: its number, competence month and year, and amount.
struct QuotaRow {
    std::string riga, mese, anno;
    Decimal amount;
    friend bool operator==(const QuotaRow&, const QuotaRow&) = default;
};

// The rows a registration of `amount` in `quotas` monthly quotas becomes, the
// first numbered `firstRiga`, from the month of `firstDate`: every quota is
// the amount divided by the number of quotas rounded to cents (halves away
// from zero), the first row takes what is left, so the rows always add up to
// the amount; months run on from the first one, the year turning after "12".
// One quota (or fewer) gives the one row. Fills `work` as it goes.
std::vector<QuotaRow> splitIntoQuotas(Decimal amount, int quotas, const std::string& firstRiga,
                                      const Date& firstDate, SplitWork& work);

// The three key segments of the registration key (REG_ANNO typed, REG_NUMERO
// typed, DET_RIGA generated) on the buffers, after the "globalexp" row.
std::vector<KeySegment> registrationKey(RegistrationBuffers& b);

// The competence month as the form stores it: "1" .. "9" (with or without a
// blank) become "01" .. "09"; anything else is left as typed.
std::string normalisedMonth(const std::string& typed);
// True for "01" .. "12".
bool validMonth(const std::string& month);

// The highest row number a registration can hold.
constexpr int kMaxRowNumber = 999;

enum class SaveResult {
    Saved,     // written and posted
    Busy,      // a lock was refused: nothing written, the person may confirm again
    KeyTaken,  // the key is held by another row: nothing written, number again
    Refused,   // refused for a reason the person must change (too many rows)
};

// Adding, with DETTAGLI selected: takes the file lock, numbers the row through
// `key` (the buffers' det_riga takes the number), checks the key, appends and
// writes the row (and its quota rows when det_quote is more than 1), posts
// every row, releases the file lock. `nRec` takes the first row's record
// number; `afterAppend` runs with the first row current right after its append
// (the form's inherited values). Every refusal is told to the person here.
SaveResult saveNewRegistration(RegistrationBuffers& b, const std::vector<KeySegment>& key,
                               SplitWork& work, long& nRec,
                               const std::function<void()>& afterAppend = {});

// Modifying row `nRec` of DETTAGLI, which the caller holds locked: both lines
// locked, the stored amount out of its line, the buffers written, the new
// amount posted.
SaveResult saveModifiedRegistration(RegistrationBuffers& b, long nRec);

// How the save appends a row (DFNET("app") on DETTAGLI). Tests put a refusing
// one in place to see a refused append taken back; an empty function puts the
// ordinary one back.
void setRowAppender(std::function<bool()> appender);

}  // namespace corvenzia
