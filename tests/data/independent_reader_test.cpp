// Tables written by this system, read back by a DBF reader none of us wrote
// (Debian's python3-dbfread, installed by scripts/setup): the registrations
// table as the engine stores it, and "EXCEL.DBF" exported from the budget.
// The reader interprets the header, the field descriptors, the record count,
// the deleted marks and the values on its own; only the text of a numeric
// field is kept as written, so amounts compare exactly.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "data/data_folder.h"
#include "platform/data/db.h"
#include "platform/outside/spreadsheet_converter.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Prints the header, each descriptor and each row (deleted ones marked) as
// the reader understands them, fields with an empty value left out.
constexpr const char* kDump = R"PY(
import sys, decimal, dbfread
from dbfread.field_parser import FieldParser

class ExactNumbers(FieldParser):
    def parseN(self, field, data):
        text = data.strip(b' \0').decode('ascii')
        return decimal.Decimal(text) if text else None

def table(deleted):
    return dbfread.DBF(sys.argv[1], encoding='cp858', parserclass=ExactNumbers,
                       ignore_missing_memofile=True)

t = table(False)
h = t.header
print('version %d records %d language %d' % (h.dbversion, h.numrecords, h.language_driver))
for f in t.fields:
    print('field %s %s %d %d' % (f.name, f.type, f.length, f.decimal_count))
def show(kind, r):
    cells = ['%s=%s' % (k, v) for k, v in r.items() if v not in ('', None)]
    print(kind + ' ' + ' '.join(cells))
for r in t.records:
    show('row', r)
for r in t.deleted:
    show('deleted', r)
)PY";

// The reader's account of the table at `file`.
std::string readIndependently(const std::filesystem::path& file) {
    if (!std::filesystem::exists(kPython))
        return "(manca /usr/bin/python3: eseguire scripts/setup)";
    const auto script = file.parent_path() / "dump.py";
    std::ofstream(script) << kDump;
    const std::string command =
        std::string(kPython) + " '" + script.string() + "' '" + file.string() + "' 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return "(popen non riuscita)";
    std::string out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

std::string descriptors(const std::string& table) {
    std::ostringstream out;
    for (const FieldDef& f : findTable(table)->fields)
        out << "field " << f.name << ' ' << static_cast<char>(f.type) << ' ' << f.length << ' '
            << f.decimals << '\n';
    return out.str();
}

}  // namespace

TEST(IndependentReader, ReadsTheRegistrationsTableFieldByField) {
    DataFolder f;
    OpenTableList l;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
    struct Row {
        const char* numero;
        Date data;
        const char* conto;
        const char* cencos;
        Decimal amount;
        const char* descr;
        long long quote;
    };
    const Row rows[] = {
        {"00001", Date(2026, 3, 31), "6010", "AMM", Decimal::fromScaled(123456789, 2),
         "Caffè più tè: 5€", 12},
        {"00002", Date(2026, 1, 1), "7010", "PROD", Decimal::fromScaled(-5, 2), "Storno", 1},
        {"00003", Date(2025, 12, 31), "6110", "", Decimal(0), "Già cancellata", 0},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("REG_ANNO", "2026");
        FIELDPUT("REG_NUMERO", r.numero);
        FIELDPUT("DET_RIGA", "001");
        FIELDPUT("REG_DATA", r.data);
        FIELDPUT("DET_CONTO", r.conto);
        FIELDPUT("DET_TIPO", "S");
        FIELDPUT("DET_CENCOS", r.cencos);
        FIELDPUT("DET_IMPORT", r.amount);
        FIELDPUT("DET_DESCR", r.descr);
        if (r.quote) FIELDPUT("DET_QUOTE", Value(r.quote));
        DFNET("unl");
    }
    DBGOTO(3);
    ASSERT_TRUE(DFNET("rec"));
    DBDELETE();
    DFNET("unl");
    DFCLOSE(l);

    const std::string expected =
        "version 3 records 3 language 2\n" + descriptors("DETTAGLI") +
        "row REG_ANNO=2026 REG_NUMERO=00001 DET_RIGA=001 REG_DATA=2026-03-31 DET_CONTO=6010 "
        "DET_TIPO=S DET_CENCOS=AMM DET_IMPORT=1234567.89 DET_DESCR=Caffè più tè: 5€ "
        "DET_QUOTE=12\n"
        "row REG_ANNO=2026 REG_NUMERO=00002 DET_RIGA=001 REG_DATA=2026-01-01 DET_CONTO=7010 "
        "DET_TIPO=S DET_CENCOS=PROD DET_IMPORT=-0.05 DET_DESCR=Storno DET_QUOTE=1\n"
        "deleted REG_ANNO=2026 REG_NUMERO=00003 DET_RIGA=001 REG_DATA=2025-12-31 "
        "DET_CONTO=6110 DET_TIPO=S DET_IMPORT=0.00 DET_DESCR=Già cancellata\n";
    EXPECT_EQ(readIndependently(f.path() / "DETTAGLI.DBF"), expected);
}

TEST(IndependentReader, ReadsEveryRowAndValueOfTheBudgetExport) {
    DataFolder f;
    OpenTableList l;
    ASSERT_TRUE(DFUSE("BUDGET", Value(), l));
    auto line = [](const char* cencos, const char* tipo, const char* gruppo, long long gen,
                   long long conCents) {
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("BUD_CENCOS", cencos);
        FIELDPUT("BUD_TIPO", tipo);
        FIELDPUT("BUD_GRUPPO", gruppo);
        FIELDPUT("BUD_ANNO", "2026");
        FIELDPUT("BUD_GEN", Value(gen));
        FIELDPUT("BUD_TOT", Value(gen));
        FIELDPUT("CON_GEN", Decimal::fromScaled(conCents, 2));
        FIELDPUT("CON_TOT", Decimal::fromScaled(conCents, 2));
        DFNET("unl");
    };
    line("Città €", "S", "PERS", 1200, -1);
    line("PROD", "R", "VEND", 99999999, 12345678901234);
    line("MAGAZ", "S", "SERV", 5, 50);
    DBGOTO(3);
    ASSERT_TRUE(DFNET("rec"));
    DBDELETE();  // left out of the export
    DFNET("unl");
    DFCLOSE(l);

    const ConversionResult r = convertForSpreadsheet(f.path(), SpreadsheetSource::Budget, 200);
    ASSERT_TRUE(r.ok) << r.message;
    // Numeric fields nobody set read as zero, written as "0" or "0.00".
    std::string zeros;
    for (const FieldDef& fd : findTable("BUDGET")->fields)
        if (fd.type == FieldType::Numeric && fd.name != "BUD_GEN" && fd.name != "BUD_TOT" &&
            fd.name != "CON_GEN" && fd.name != "CON_TOT")
            zeros += " " + fd.name + (fd.decimals ? "=0.00" : "=0");
    auto row = [&](const std::string& head, const std::string& gen, const std::string& con) {
        std::string out = "row " + head + " BUD_GEN=" + gen;
        std::string months = zeros;
        // In field order: BUD_GEN first, then the other budget months, BUD_TOT,
        // CON_GEN, the other actual months, CON_TOT.
        const size_t conStart = months.find(" CON_");
        out += months.substr(0, conStart) + " BUD_TOT=" + gen + " CON_GEN=" + con +
               months.substr(conStart) + " CON_TOT=" + con + "\n";
        return out;
    };
    const std::string expected =
        "version 3 records 2 language 2\n" + descriptors("BUDGET") +
        row("BUD_CENCOS=Città € BUD_TIPO=S BUD_GRUPPO=PERS BUD_ANNO=2026", "1200", "-0.01") +
        row("BUD_CENCOS=PROD BUD_TIPO=R BUD_GRUPPO=VEND BUD_ANNO=2026", "99999999",
            "123456789012.34");
    EXPECT_EQ(readIndependently(f.path() / "EXCEL.DBF"), expected);
}
