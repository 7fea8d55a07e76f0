#include "platform/data/tables.h"

#include <string>

#include "platform/runtime/ascii.h"

namespace corvenzia {

namespace {

// Amounts are stored wider than their pictures show. Posting and the rebuild
// add any number of registrations into one month column and into the year
// total, so a column must hold more than the largest single amount a form lets
// a user type; fifteen characters leave room for sign, twelve integer digits
// and the decimals, far above any total of this organisation.
constexpr int kAmountWidth = 15;

const char* const kMonths[12] = {"GEN", "FEB", "MAR", "APR", "MAG", "GIU",
                                 "LUG", "AGO", "SET", "OTT", "NOV", "DIC"};

std::vector<FieldDef> makeDettagli() {
    return {
        FieldDef::character("REG_ANNO", 4),
        FieldDef::character("REG_NUMERO", 5),
        FieldDef::character("DET_RIGA", 3),
        FieldDef::date("REG_DATA"),
        FieldDef::character("DET_MESE", 2),
        FieldDef::character("DET_ANNO", 4),
        FieldDef::character("DET_CONTO", 10),
        FieldDef::character("DET_TIPO", 1),
        FieldDef::character("DET_GRUPPO", 5),
        FieldDef::character("DET_CENCOS", 15),
        FieldDef::character("DET_COMM", 10),
        FieldDef::character("DET_SERV", 5),
        // Typed and shown as "999,999,999.99": nine integer digits and cents,
        // plus room for the sign of a reversal.
        FieldDef::numeric("DET_IMPORT", kAmountWidth, 2),
        FieldDef::character("DET_DESCR", 40),
        // Number of monthly quotas, 1 to 99 ("99"): two digits are the whole range.
        FieldDef::numeric("DET_QUOTE", 2, 0),
        FieldDef::date("DET_DAT_Q"),
    };
}

std::vector<FieldDef> makeBudget() {
    std::vector<FieldDef> f = {
        FieldDef::character("BUD_CENCOS", 15),
        FieldDef::character("BUD_TIPO", 1),
        FieldDef::character("BUD_GRUPPO", 5),
        FieldDef::character("BUD_ANNO", 4),
    };
    // Budgets are whole numbers ("99,999,999"); BUD_TOT adds twelve of them,
    // so the months share the total's width and no total can overflow a field.
    for (const char* m : kMonths)
        f.push_back(FieldDef::numeric(std::string("BUD_") + m, kAmountWidth, 0));
    f.push_back(FieldDef::numeric("BUD_TOT", kAmountWidth, 0));
    // Actuals carry cents ("99,999,999.99") and grow with every posted
    // registration: the amount width, as DET_IMPORT.
    for (const char* m : kMonths)
        f.push_back(FieldDef::numeric(std::string("CON_") + m, kAmountWidth, 2));
    f.push_back(FieldDef::numeric("CON_TOT", kAmountWidth, 2));
    return f;
}

std::vector<FieldDef> makePiano() {
    return {
        FieldDef::character("CONTO", 10),     FieldDef::character("PIA_DESCR", 40),
        FieldDef::character("PIA_CENCOS", 2), FieldDef::character("PIA_COMM", 2),
        FieldDef::character("PIA_TIPO", 1),   FieldDef::character("PIA_GRUPPO", 5),
    };
}

bool sameName(std::string_view a, std::string_view b) { return equalsUpperAscii(a, b); }

}  // namespace

const std::vector<FieldDef>& dettagliFields() {
    static const std::vector<FieldDef> f = makeDettagli();
    return f;
}

const std::vector<FieldDef>& budgetFields() {
    static const std::vector<FieldDef> f = makeBudget();
    return f;
}

const std::vector<FieldDef>& pianoFields() {
    static const std::vector<FieldDef> f = makePiano();
    return f;
}

const std::vector<FieldDef>& recoverFields() { return dettagliFields(); }

const std::vector<FieldDef>* tableFields(std::string_view table) {
    if (sameName(table, "DETTAGLI")) return &dettagliFields();
    if (sameName(table, "BUDGET")) return &budgetFields();
    if (sameName(table, "PIANO")) return &pianoFields();
    if (sameName(table, "RECOVER")) return &recoverFields();
    return nullptr;
}

}  // namespace corvenzia
