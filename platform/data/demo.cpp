/*
 * Fills a folder with invented but mutually consistent accounting data, then builds its indexes.
 * Constant lists supply the codes, accounts and names; one seeded generator picks among them, and
 * a Writer puts the rows into each table with no index attached. The order of the steps matters:
 * the tables are created first, registrations come before budget lines because they gather the
 * monthly actuals those lines carry, and the index rebuild comes last, once each Writer has closed
 * its table. An exception raised while filling ends up as text in the error argument.
 */
#include "platform/data/demo.h"

#include <map>
#include <random>
#include <vector>

#include "platform/data/dd.h"
#include "platform/data/table.h"
#include "platform/runtime/functions.h"

namespace corvenzia {

namespace fs = std::filesystem;

namespace {

// One row of a code table. The code has to fit the key field the dictionary gives that table: 5
// characters for groupings and services, 10 for job orders, 15 for cost centres.
struct Code {
    const char* code;
    const char* descr;
};

// The gruppo of each account below is one of these codes, so an account with a new grouping needs
// its entry here as well.
const Code kGroupings[] = {
    {"PERS", "Costi del personale"},  {"MATER", "Materiali e merci"},
    {"SERV", "Servizi esterni"},      {"AMMOR", "Ammortamenti"},
    {"VEND", "Ricavi delle vendite"}, {"CONTR", "Contributi e proventi"},
};
// Serves both as rows of TAB_CENC and as the pool for registrations and budget lines. A centre
// added here gets six budget lines, one for each type and grouping pair in kAccounts.
const Code kCostCentres[] = {
    {"AMM", "Amministrazione"},
    {"PROD", "Produzione"},
    {"COMM", "Commerciale"},
    {"MAGAZ", "Magazzino"},
};
// A cost centre just opened: no budget line and no registration yet, so that
// a new user trying an insert in the budget browse has a key that is free.
const Code kNewCostCentre = {"RICER", "Ricerca e sviluppo"};
const Code kJobOrders[] = {
    {"C26-001", "Ristrutturazione sede di Verona"},
    {"C26-002", "Fornitura arredi Comune di Padova"},
    {"C26-003", "Impianto elettrico Rossi S.p.A."},
    {"C26-004", "Manutenzione Ospedale San Bortolo"},
};
const Code kServices[] = {
    {"MANUT", "Manutenzione"},
    {"CONS", "Consulenza"},
    {"FORM", "Formazione"},
    {"TRASP", "Trasporti"},
};

struct Account {
    const char* conto;
    const char* descr;
    const char* cencos;  // "SI"/"NO": needs a cost centre
    const char* comm;    // "SI"/"NO": needs a job order
    // R makes the account eligible for customer invoices, any other first letter for supplier
    // invoices. The whole text goes into DET_TIPO and BUD_TIPO.
    const char* tipo;
    const char* gruppo;
};
const Account kAccounts[] = {
    {"6010", "Stipendi e salari", "SI", "NO", "S", "PERS"},
    {"6020", "Oneri sociali", "SI", "NO", "S", "PERS"},
    {"6110", "Materie prime", "SI", "SI", "S", "MATER"},
    {"6120", "Materiali di consumo", "SI", "NO", "S", "MATER"},
    {"6210", "Consulenze tecniche", "SI", "SI", "S", "SERV"},
    {"6220", "Manutenzioni e riparazioni", "SI", "NO", "S", "SERV"},
    {"6230", "Utenze: energia, acqua, gas", "SI", "NO", "S", "SERV"},
    {"6310", "Ammortamento impianti", "SI", "NO", "S", "AMMOR"},
    {"7010", "Ricavi da vendite", "SI", "SI", "R", "VEND"},
    {"7020", "Ricavi da prestazioni", "SI", "SI", "R", "VEND"},
    {"7110", "Contributi in conto esercizio", "SI", "NO", "R", "CONTR"},
    {"7120", "Proventi diversi", "SI", "NO", "R", "CONTR"},
};

const char* const kSuppliers[] = {
    "Ferramenta Bianchi", "Edilizia Colombo S.r.l.",  "Studio Ricci & Associati",
    "Trasporti Esposito", "Energia Veneta S.p.A.",    "Cartoleria Marino",
    "Officina Greco",     "Consorzio Agrario Berici", "Informatica Bruno",
    "Pulizie Gallo",
};
const char* const kCustomers[] = {
    "Comune di Padova",  "Rossi S.p.A.",    "Ospedale San Bortolo",
    "Costruzioni Conti", "Farmacia Romano",
};

// Calendar order, indexed by month number minus one. The texts are also the endings of the BUD_
// and CON_ field names, so they must match the BUDGET structure.
const char* const kMonths[12] = {"GEN", "FEB", "MAR", "APR", "MAG", "GIU",
                                 "LUG", "AGO", "SET", "OTT", "NOV", "DIC"};

// Writes one row through a table opened without its orders.
class Writer {
  public:
    // The factory hands back a null order store, so appending a row updates no index. The rows
    // stay unindexed until the rebuild at the end of makeDemoFolder.
    Writer(const TableDef& def, const fs::path& folder)
        : t_(Table::open(
              def, folder,
              [](const TableDef&, DbfFile&, const fs::path&) {
                  return std::unique_ptr<OrderStore>();
              },
              true)) {}
    void add(const std::vector<std::pair<std::string, Value>>& values) {
        if (!t_->appendBlank()) throw DataError(t_->name(), "riga non aggiunta");
        for (const auto& [f, v] : values) t_->put(f, v);
        t_->unlockRecords();
    }
    // Has to run before the index rebuild, which needs the tables for itself.
    void close() { t_->close(); }

  private:
    std::unique_ptr<Table> t_;
};

}  // namespace

// After a failure part of the way through, the tables already created stay in the folder, so a
// second call on the same folder is refused until they are removed.
bool makeDemoFolder(const fs::path& folder, const DemoOptions& options, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The whole dictionary is checked before the first table is created, DBUSERS included, so a
    // refusal leaves no half-made set of tables behind.
    for (const auto& d : dataDictionary())
        if (fs::exists(folder / (d.name + ".DBF"))) {
            error = "La cartella " + folder.string() + " contiene già la tabella " + d.name + ".";
            return false;
        }
    const Date today = Date::today();
    const int year = options.year > 0 ? options.year : today.year();
    // In the current year no registration is dated after today; another year is used up to 31
    // December.
    const Date last = today.year() == year ? today : Date(year, 12, 31);
    // Days in the range, both ends counted: if today is 10 March of a common year, 31 + 28 + 10 =
    // 69, and offsets 0 to 68 reach from 1 January to today. With the current year the dates thus
    // depend on the day of the run as well as on the seed.
    const long span = last.julian() - Date(year, 1, 1).julian() + 1;
    // The bare generator with a remainder gives the same picks under any standard library, which
    // the standard distributions do not promise. An added or moved draw changes the values that
    // follow it.
    std::mt19937 rng(options.seed);
    auto pick = [&](auto& arr) -> const auto& { return arr[rng() % std::size(arr)]; };

    try {
        // No users table: the first start makes it and asks for the first user.
        for (const auto& d : dataDictionary())
            if (d.name != "DBUSERS") createTable(d, folder);

        // Takes a list of Code as an array or a vector. The table must be one the dictionary flags
        // as a code table, since the name of the code's field is read from its codeField.
        auto codes = [&](const char* table, const char* descrField, const auto& list) {
            Writer w(*findTable(table), folder);
            for (const auto& c : list)
                w.add({{findTable(table)->codeField, Value(c.code)}, {descrField, Value(c.descr)}});
            w.close();
        };
        codes("TAB_GRUP", "GRU_DESCR", kGroupings);
        // The new centre goes into a copy, so it reaches TAB_CENC but stays out of the pool that
        // registrations and budget lines use.
        std::vector<Code> centres(std::begin(kCostCentres), std::end(kCostCentres));
        centres.push_back(kNewCostCentre);
        codes("TAB_CENC", "CEN_DESCR", centres);
        codes("TAB_COMM", "COM_DESCR", kJobOrders);
        codes("TAB_SERV", "SERV_DES", kServices);
        {
            Writer w(*findTable("TAB_GEN"), folder);
            w.add({{"GEN_CODICE", Value("0001")},
                   {"GEN_DRIVE", Value("A")},
                   {"GEN_FILENA", Value("COPIA.ZIP")},
                   {"GEN_RAGION", Value("Corvenzia Servizi S.r.l.")}});
            w.close();
        }
        {
            Writer w(*findTable("DBTABD"), folder);
            for (const auto& d : dataDictionary())
                if (d.codeTable)
                    w.add({{"TAB_NAME", Value(d.name)}, {"TAB_DESCR", Value(d.title)}});
            w.close();
        }
        {
            Writer w(*findTable("PIANO"), folder);
            for (const auto& a : kAccounts)
                w.add({{"CONTO", Value(a.conto)},
                       {"PIA_DESCR", Value(a.descr)},
                       {"PIA_CENCOS", Value(a.cencos)},
                       {"PIA_COMM", Value(a.comm)},
                       {"PIA_TIPO", Value(a.tipo)},
                       {"PIA_GRUPPO", Value(a.gruppo)}});
            w.close();
        }

        // Registrations, and the actuals they post into their budget lines.
        std::map<std::string, std::vector<Decimal>> actuals;  // tipo+gruppo+cencos -> 12 months
        {
            Writer w(*findTable("DETTAGLI"), folder);
            // With zero registrations the loop writes nothing, and the budget lines below get zero
            // actuals.
            for (long n = 1; n <= options.registrations; ++n) {
                const Date day =
                    Date::fromJulian(Date(year, 1, 1).julian() + static_cast<long>(rng() % span));
                // Month as two digits: 20260310 gives 03, counting positions from 1.
                const std::string mese = SUBSTR(DTOS(day), 5, 2);
                const int rows = 1 + static_cast<int>(rng() % 3);
                // About one registration in four is a customer invoice. Date, party and
                // description are drawn once here, so the one to three rows of a registration
                // share them.
                const bool revenue = rng() % 4 == 0;
                const std::string party = revenue ? pick(kCustomers) : pick(kSuppliers);
                const std::string descr = (revenue ? "Fattura emessa n. " : "Fattura n. ") +
                                          std::to_string(100 + n) + " " + party;
                for (int r = 1; r <= rows; ++r) {
                    const Account* a;
                    // Draws again until the account's type suits the invoice. This ends only
                    // because kAccounts holds both types, eight cost accounts and four revenue
                    // accounts; keep at least one of each.
                    do {
                        a = &pick(kAccounts);
                    } while ((a->tipo[0] == 'R') != revenue);
                    const std::string cencos =
                        std::string(a->cencos) == "SI" ? pick(kCostCentres).code : "";
                    const std::string comm =
                        std::string(a->comm) == "SI" ? pick(kJobOrders).code : "";
                    // Scaled by two decimals: 5000 is 50.00 and the largest draw, 5000 + 494999 =
                    // 499999, is 4999.99.
                    const Decimal amount =
                        Decimal::fromScaled(5000 + static_cast<long long>(rng() % 495000), 2);
                    w.add({{"REG_ANNO", Value(std::to_string(year))},
                           {"REG_NUMERO", Value(STRZERO(Decimal(static_cast<long long>(n)), 5))},
                           {"DET_RIGA", Value(STRZERO(Decimal(r), 3))},
                           {"REG_DATA", Value(day)},
                           {"DET_MESE", Value(mese)},
                           {"DET_ANNO", Value(std::to_string(year))},
                           {"DET_CONTO", Value(a->conto)},
                           {"DET_TIPO", Value(a->tipo)},
                           {"DET_GRUPPO", Value(a->gruppo)},
                           {"DET_CENCOS", Value(cencos)},
                           {"DET_COMM", Value(comm)},
                           {"DET_SERV", Value(pick(kServices).code)},
                           {"DET_IMPORT", Value(amount)},
                           {"DET_DESCR", Value(descr)},
                           {"DET_QUOTE", Value(1)},
                           {"DET_DAT_Q", Value(day)}});
                    // The key must be spelled exactly as in the budget loop below, for example
                    // S|SERV|AMM. An account with cencos NO would post under an empty centre, and
                    // no budget line would pick its amounts up.
                    auto& line = actuals[std::string(a->tipo) + "|" + a->gruppo + "|" + cencos];
                    // Gives a new line twelve empty months; on a line already there it changes
                    // nothing.
                    line.resize(12);
                    const int m = std::stoi(mese) - 1;
                    line[static_cast<size_t>(m)] = line[static_cast<size_t>(m)] + amount;
                }
            }
            w.close();
        }

        // A budget line for every type, grouping and cost centre of the
        // chart (but the new one), with round monthly budgets and the posted
        // actuals.
        {
            Writer w(*findTable("BUDGET"), folder);
            std::map<std::string, bool> seen;
            for (const auto& a : kAccounts)
                for (const auto& c : kCostCentres) {
                    const std::string key = std::string(a.tipo) + "|" + a.gruppo + "|" + c.code;
                    // Accounts can share type and grouping, as 6010 and 6020 do with S and PERS.
                    // Only the first of them writes the line for each centre, which leaves 6 pairs
                    // times 4 centres, 24 lines.
                    if (seen[key]) continue;
                    seen[key] = true;
                    std::vector<std::pair<std::string, Value>> v = {
                        {"BUD_CENCOS", Value(c.code)},
                        {"BUD_TIPO", Value(a.tipo)},
                        {"BUD_GRUPPO", Value(a.gruppo)},
                        {"BUD_ANNO", Value(std::to_string(year))}};
                    const auto found = actuals.find(key);
                    Decimal budTot, conTot;
                    // One amount from 1000 to 5000 in steps of 500, repeated for the twelve
                    // months: a draw of 3 gives 2500 a month and 30000 in BUD_TOT.
                    const Decimal budget(1000 + static_cast<long long>(rng() % 9) * 500);
                    for (int m = 0; m < 12; ++m) {
                        const Decimal con = found != actuals.end()
                                                ? found->second[static_cast<size_t>(m)]
                                                : Decimal();
                        budTot = budTot + budget;
                        conTot = conTot + con;
                        v.push_back({std::string("BUD_") + kMonths[m], Value(budget)});
                        v.push_back({std::string("CON_") + kMonths[m], Value(con)});
                    }
                    v.push_back({"BUD_TOT", Value(budTot)});
                    v.push_back({"CON_TOT", Value(conTot)});
                    w.add(v);
                }
            w.close();
        }
        IndexCheck built = checkIndexes(folder, true);
        // A message counts as failure even when the rebuild reports itself done, because a table
        // that could not be read is named there rather than thrown.
        if (!built.done || !built.messages.empty()) {
            error = built.messages.empty() ? "indici non costruiti" : built.messages.front();
            return false;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace corvenzia
