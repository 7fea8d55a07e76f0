#include "core/shared_functions.h"

#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/runtime/functions.h"

namespace corvenzia {

namespace {

const char* const kMonthSuffixes[12] = {"GEN", "FEB", "MAR", "APR", "MAG", "GIU",
                                        "LUG", "AGO", "SET", "OTT", "NOV", "DIC"};

std::array<std::string, 12> columns(const char* prefix) {
    std::array<std::string, 12> c;
    for (size_t m = 0; m < 12; ++m) c[m] = std::string(prefix) + kMonthSuffixes[m];
    return c;
}

// The current DETTAGLI row's amount when its type passes `isType`.
Decimal amountIf(bool (*isType)(std::string_view)) {
    const std::string tipo = FIELD("DETTAGLI", "DET_TIPO").text();
    return isType(tipo) ? FIELD("DETTAGLI", "DET_IMPORT").number() : Decimal();
}

}  // namespace

int competenceMonth(std::string_view detMese) {
    // The runtime's "=" against "01" .. "12": the code begins with one of
    // them. Read as two digits, which is the same test and is made once per
    // registration row by the rebuild.
    if (detMese.size() < 2) return -1;
    const unsigned d0 = static_cast<unsigned char>(detMese[0]) - '0';
    const unsigned d1 = static_cast<unsigned char>(detMese[1]) - '0';
    if (d0 > 9 || d1 > 9) return -1;
    const unsigned m = d0 * 10 + d1;
    return (m >= 1 && m <= 12) ? static_cast<int>(m) - 1 : -1;
}

const std::string& actualColumn(int month) {
    static const std::array<std::string, 12> c = columns("CON_");
    return c.at(static_cast<size_t>(month));
}

const std::string& budgetColumn(int month) {
    static const std::array<std::string, 12> c = columns("BUD_");
    return c.at(static_cast<size_t>(month));
}

bool isDebitType(std::string_view tipo) {
    // "$" on the one-character type: "S" and "X" are costs. An empty text
    // would be contained in any list, so it is ruled out first.
    return !tipo.empty() && textIn(tipo, "SX");
}

bool isCreditType(std::string_view tipo) { return textEq(tipo, "R"); }

Decimal FLAG_DARE() { return amountIf(&isDebitType); }

Decimal FLAG_AVERE() { return amountIf(&isCreditType); }

DebitCredit FLAG_DARE_AVERE() {
    return splitAmount(FIELD("DETTAGLI", "DET_TIPO").text(),
                       [] { return FIELD("DETTAGLI", "DET_IMPORT").number(); });
}

std::string MYCHRINC(std::string_view STRINGA) {
    const long N_LEN = static_cast<long>(LEN(STRINGA));
    return STRZERO(VAL(STRINGA) + Decimal(1), static_cast<int>(N_LEN), 0);
}

int N_RIGHE() {
    const Value A_RIGHE = DBTAB2ARR("TAB_GRUP");
    const int L_RIGHE = A_RIGHE.isArray() ? static_cast<int>(A_RIGHE.array()->size()) : 0;
    return L_RIGHE + 20;
}

Decimal BUDGET(const std::string& CEN, const std::string& TIP, const std::string& GRU,
               const std::string& MES) {
    Decimal NRET;
    if (!hasWorkspace() || !workspace().area("BUDGET")) return NRET;
    return WITH_AREA("BUDGET", [&] {
        if (!DFS(1, CEN + TIP + GRU)) return NRET;
        const int m = competenceMonth(MES);
        if (m >= 0) NRET = FIELDGET(budgetColumn(m)).number();
        return NRET;
    });
}

}  // namespace corvenzia
