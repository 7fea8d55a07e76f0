// Small public functions that other modules call by name, most of them from
// blocks: debit and credit of the current registration row, the next value of
// a zero-padded digit code, the grouping count of the budget reports and the
// look-up of one month's budget; and the month-column rule that the posting
// and the rebuild of the actuals share.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/runtime/decimal.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// --- the month column -------------------------------------------------------

// The month of a competence-month code as a 0-based index: the first of "01"
// .. "12" that the code equals by the runtime's "=" (for the two-character
// DET_MESE, plain equality); -1 for any other code ("13", blanks).
int competenceMonth(std::string_view detMese);
// "CON_GEN" .. "CON_DIC" for the months 0 .. 11.
const std::string& actualColumn(int month);
// "BUD_GEN" .. "BUD_DIC" for the months 0 .. 11.
const std::string& budgetColumn(int month);

// The thirteen actual amounts of a budget line: CON_GEN .. CON_DIC and CON_TOT.
struct Actuals {
    std::array<Decimal, 12> month{};
    Decimal total;

    // An amount goes into the column of its competence month, when the code
    // names one, and into the total always. No sign is added by type.
    void add(std::string_view detMese, Decimal amount) {
        const int m = competenceMonth(detMese);
        if (m >= 0) month[static_cast<size_t>(m)] += amount;
        total += amount;
    }
    friend bool operator==(const Actuals&, const Actuals&) = default;
};

// --- the shared functions ---------------------------------------------------

// The current DETTAGLI row's DET_IMPORT when its DET_TIPO is "S" or "X"
// (a cost), else 0. Reads the open DETTAGLI whatever table is selected.
Decimal FLAG_DARE();
// The current DETTAGLI row's DET_IMPORT when its DET_TIPO is "R" (a revenue),
// else 0.
Decimal FLAG_AVERE();
// Both of the above from one reading of the row's type and amount, for a pass
// that needs the two on every row.
struct DebitCredit {
    Decimal dare, avere;
};
DebitCredit FLAG_DARE_AVERE();
// The type tests of the two above on a DET_TIPO text: a cost ("S" or "X")
// is a debit, a revenue ("R") a credit. A browse that totals debit and credit
// declares its column sums with them (see FieldTerm).
bool isDebitType(std::string_view tipo);
bool isCreditType(std::string_view tipo);
// FLAG_DARE_AVERE's split by a type already read; the amount is read, by
// `import`, only when the type is a cost or a revenue.
template <typename ReadImport>
DebitCredit splitAmount(std::string_view tipo, const ReadImport& import) {
    DebitCredit r;
    if (isDebitType(tipo))
        r.dare = import();
    else if (isCreditType(tipo))
        r.avere = import();
    return r;
}
// The number a digit code holds plus one, zero-padded to the code's width;
// asterisks when it does not fit ("01" gives "02", "99" gives "**", two
// blanks give "01").
std::string MYCHRINC(std::string_view STRINGA);
// The number of TAB_GRUP entries plus 20: sizes the budget reports' rules.
int N_RIGHE();
// The budget (not the actual) of month MES of the first BUDGET line, in order
// 1, with cost centre CEN, type TIP and grouping GRU, whatever its year; 0
// when no line has them, when MES is none of "01" .. "12", or when BUDGET is
// not open. Leaves BUDGET on the line found.
Decimal BUDGET(const std::string& CEN, const std::string& TIP, const std::string& GRU,
               const std::string& MES);

}  // namespace corvenzia
