// The spreadsheet export: BUDGET and DETTAGLI into EXCEL.DBF (layout on disk,
// every live row and value, nothing half written), the source read under a
// shared view, and the spreadsheet started only on a finished file.
#include "platform/outside/spreadsheet_converter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/dbf_file.h"
#include "platform/data/lock_manager.h"
#include "platform/data/tables.h"
#include "platform/runtime/codepage.h"
#include "support/print_value.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace corvenzia;
using corvenzia::testing::TempFolder;

namespace {

// A file that cannot be opened gives an empty vector instead of an error, so callers check the
// size before they index into the result.
std::vector<unsigned char> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts a little-endian number together byte by byte, whatever the byte order of the machine: 03 00
// 00 00 gives 3. The widening comes before the shifts because a byte promoted to int and shifted
// by 24 could reach the sign bit. Nothing checks the length, so the caller must know that four
// bytes are there.
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Gives the bare names in the folder as a set, so a comparison does not depend on the order the
// directory returns them. Because the whole set is compared, a leftover partial file fails a test
// just as a missing one does.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.insert(entry.path().filename().string());
    return out;
}

// Gives a full path because the spreadsheet setting is refused without one, and because a test may
// have replaced PATH by then. If neither folder has the program, the result is an empty path.
fs::path programPath(const char* name) {
    for (const char* folder : {"/usr/bin", "/bin"}) {
        const fs::path candidate = fs::path(folder) / name;
        if (fs::exists(candidate)) return candidate;
    }
    return {};
}

// Waits for a program left running on its own to leave its mark.
bool eventually(const std::function<bool()>& done) {
    // Up to 500 pauses of 10 ms, so about five seconds at worst, and no pause once the condition
    // holds.
    for (int i = 0; i < 500 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asked once more after the loop, so a mark left during the last pause still counts.
    return done();
}

// One line of the sample table. The contract amounts are kept as text and parsed into decimals, so
// cents such as -0.01 never pass through floating point.
struct BudgetRow {
    const char* cencos;
    const char* tipo;
    const char* gruppo;
    const char* anno;
    long long budGen;
    const char* conGen;  // decimal text
    const char* conTot;
    bool deleted;
};

// Three live lines around a deleted one; accented letters and the euro sign
// in the text, amounts with cents, a negative one and a wide one.
const BudgetRow kBudget[] = {
    {"Città €", "C", "G1", "2024", 1200, "123.45", "-0.01", false},
    {"CANCELLATA", "R", "G2", "2024", 5, "1.00", "1.00", true},
    {"Più così", "R", "G3", "2025", 0, "0.00", "0.00", false},
    {"SEDE", "C", "G1", "2025", 99999999, "-45678.90", "123456789012.34", false},
};

// Builds the source table most tests start from. It returns void because ASSERT_TRUE needs that,
// and a failed assertion leaves this function but not the test that called it.
void writeBudget(const fs::path& folder) {
    auto t = DbfFile::create(folder / "BUDGET.DBF", "BUDGET", budgetFields(), true);
    for (const BudgetRow& r : kBudget) {
        ASSERT_TRUE(t->appendBlank());
        t->put("BUD_CENCOS", Value(r.cencos));
        t->put("BUD_TIPO", Value(r.tipo));
        t->put("BUD_GRUPPO", Value(r.gruppo));
        t->put("BUD_ANNO", Value(r.anno));
        t->put("BUD_GEN", Value(r.budGen));
        // The same number goes into both budget columns, since the row structure holds a single
        // one.
        t->put("BUD_TOT", Value(r.budGen));
        // The parse result is dereferenced unchecked, so the amounts in the sample rows must be
        // valid decimal text.
        t->put("CON_GEN", Value(*Decimal::parse(r.conGen)));
        t->put("CON_TOT", Value(*Decimal::parse(r.conTot)));
        // The row is marked after its values are in, so it keeps recognisable contents: if an
        // export let it through, CANCELLATA would show up among the rows.
        if (r.deleted) t->setDeleted(true);
        // An appended row stays locked until this call, which the busy-table test relies on.
        // Without it an export would find the table in use.
        t->unlockRecords();
    }
    t->close();
}

// Every row of a table, field by field, deleted ones left out.
std::vector<std::vector<Value>> liveRows(const fs::path& file) {
    auto t = DbfFile::open(file, {}, DbfFile::Access::ReadOnly);
    std::vector<std::vector<Value>> rows;
    for (t->goTop(); !t->eof(); t->skip()) {
        // The continue still runs the loop's skip(), so a deleted row is passed over and the walk
        // goes on.
        if (t->deleted()) continue;
        std::vector<Value> row;
        // Values are taken by position, which lets one function read any table. Two results
        // compare equal only when the columns are in the same order too.
        for (size_t i = 0; i < t->fields().size(); ++i) row.push_back(t->get(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Gives each test a temporary folder of its own and puts PATH back afterwards, since the variable
// belongs to the whole process and would otherwise leak into later tests.
class SpreadsheetConverterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // getenv gives null for an unset variable, and a std::string must not be built from null.
        // An unset PATH therefore comes back as an empty one.
        savedPath = path != nullptr ? path : "";
    }
    void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }

    TempFolder work;
    std::string savedPath;
};

TEST_F(SpreadsheetConverterTest, BudgetBecomesAPlainTableWithEveryLiveRow) {
    writeBudget(work.path());
    const ConversionResult result =
        convertForSpreadsheet(work.path(), SpreadsheetSource::Budget, 200);
    ASSERT_TRUE(result.ok) << result.message;
    // Four rows were written and one of them is deleted, which leaves three.
    EXPECT_EQ(result.rows, 3u);
    EXPECT_EQ(result.file, work / "EXCEL.DBF");
    EXPECT_EQ(listing(work.path()), (std::set<std::string>{"BUDGET.DBF", "EXCEL.DBF"}));

    // The header, read by hand from the bytes.
    const std::vector<FieldDef>& fields = budgetFields();
    const auto b = readBytes(work / "EXCEL.DBF");
    // An assertion rather than an expectation, because the checks below index into the 32 fixed
    // header bytes.
    ASSERT_GE(b.size(), 32u);
    EXPECT_EQ(b[0], 0x03);  // plain table, no memo
    // The format stores the year as its distance from 1900, so 100 stands for 2000.
    EXPECT_GE(b[1], 100);   // last update: a year after 2000
    EXPECT_TRUE(b[2] >= 1 && b[2] <= 12 && b[3] >= 1 && b[3] <= 31);
    EXPECT_EQ(le32(&b[4]), 3u);  // live rows only
    const uint32_t headerLength = le16(&b[8]);
    const uint32_t recordLength = le16(&b[10]);
    // The fixed part takes 32 bytes, each field descriptor another 32, and one byte closes the
    // header.
    EXPECT_EQ(headerLength, 32u + 32u * fields.size() + 1u);
    // Starts at 1 for the deletion flag that precedes the fields in every record.
    uint32_t widths = 1;
    for (const FieldDef& f : fields) widths += static_cast<uint32_t>(f.length);
    EXPECT_EQ(recordLength, widths);
    EXPECT_EQ(b[28], 0x00);  // no index, no memo
    EXPECT_EQ(b[29], 0x02);  // code page 850/858
    // Header, three records and the end mark account for the whole file, so stray bytes or a
    // missing record show here. It must hold before the record bytes below are indexed.
    ASSERT_EQ(b.size(), headerLength + 3u * recordLength + 1u);
    EXPECT_EQ(b[headerLength - 1], 0x0D);
    EXPECT_EQ(b.back(), 0x1A);
    for (size_t i = 0; i < fields.size(); ++i) {
        const unsigned char* d = &b[32 + 32 * i];
        std::string name(reinterpret_cast<const char*>(d), 11);
        // The name is compared over all 11 bytes, zero padding included, so leftover bytes after a
        // short name are caught as well.
        EXPECT_EQ(name, fields[i].name + std::string(11 - fields[i].name.size(), '\0')) << i;
        EXPECT_EQ(d[11], static_cast<unsigned char>(fields[i].type)) << fields[i].name;
        EXPECT_EQ(d[16], fields[i].length) << fields[i].name;
        EXPECT_EQ(d[17], fields[i].decimals) << fields[i].name;
    }
    // A blank flag marks a live record; a deleted one would carry an asterisk.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(b[headerLength + row * recordLength], ' ') << row;

    // The first row's bytes: code page 858 text (à 0x85, € 0xD5) and a
    // right-aligned amount, as another program reads them.
    const unsigned char* first = &b[headerLength];
    const std::string cencos(reinterpret_cast<const char*>(first + 1), 15);
    // The length is passed explicitly and counts bytes of the code page: seven characters of text
    // and eight blanks fill the 15 of the field.
    EXPECT_EQ(cencos, std::string("Citt\x85 \xD5        ", 15));
    // The offset adds up what comes before the amount: the flag (1), then BUD_CENCOS (15),
    // BUD_TIPO (1), BUD_GRUPPO (5) and BUD_ANNO (4), so it starts at byte 26 of the record.
    const std::string budGen(reinterpret_cast<const char*>(first + 1 + 15 + 1 + 5 + 4), 15);
    EXPECT_EQ(budGen, "           1200");

    // Every live row and value, read back.
    const auto source = liveRows(work / "BUDGET.DBF");
    const auto exported = liveRows(work / "EXCEL.DBF");
    ASSERT_EQ(exported.size(), 3u);
    EXPECT_EQ(exported, source);
    auto excel = DbfFile::open(work / "EXCEL.DBF", "EXCEL", DbfFile::Access::ReadOnly);
    // Literal values, because the comparison above reads both files with the same code and would
    // miss a mistake made alike on both sides.
    const char* const expectedCencos[] = {"Città €", "Più così", "SEDE"};
    const char* const expectedConTot[] = {"-0.01", "0.00", "123456789012.34"};
    int row = 0;
    for (excel->goTop(); !excel->eof(); excel->skip(), ++row) {
        // Padding is counted in characters, not bytes. "Città €" has 7 characters in 10 UTF-8
        // bytes, so 8 blanks follow it; counting bytes would give 5.
        EXPECT_EQ(excel->get("BUD_CENCOS").text(),
                  std::string(expectedCencos[row]) +
                      std::string(15 - utf8Length(expectedCencos[row]), ' '))
            << row;
        EXPECT_EQ(excel->get("CON_TOT").number(), *Decimal::parse(expectedConTot[row])) << row;
    }
    EXPECT_EQ(row, 3);
}

TEST_F(SpreadsheetConverterTest, RegistrationsKeepTheirDatesAndReplaceAnEarlierExport) {
    {
        auto t = DbfFile::create(work / "DETTAGLI.DBF", "DETTAGLI", dettagliFields(), true);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(t->appendBlank());
            t->put("REG_ANNO", Value("2024"));
            t->put("REG_NUMERO", Value(i == 0 ? "00001" : "00002"));
            t->put("DET_RIGA", Value("001"));
            t->put("REG_DATA", Value(Date(2024, 2, 29)));
            t->put("DET_IMPORT", Value(*Decimal::parse(i == 0 ? "1500.50" : "-20.00")));
            t->put("DET_DESCR", Value("Fattura n° 12 - perché sì"));
            t->put("DET_QUOTE", Value(i + 1));
            if (i == 1)
                t->put("DET_DAT_Q", Value(Date(2024, 3, 1)));  // the first keeps a blank date
            t->unlockRecords();
        }
    }
    writeBudget(work.path());
    // Leaves an EXCEL.DBF with other columns and three rows, so the next export must replace the
    // file entirely: two rows and the fields of DETTAGLI.
    ASSERT_TRUE(convertForSpreadsheet(work.path(), SpreadsheetSource::Budget, 200).ok);

    const ConversionResult result =
        convertForSpreadsheet(work.path(), SpreadsheetSource::Dettagli, 200);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.rows, 2u);
    auto excel = DbfFile::open(work / "EXCEL.DBF", "EXCEL", DbfFile::Access::ReadOnly);
    ASSERT_EQ(excel->fields().size(), dettagliFields().size());
    for (size_t i = 0; i < dettagliFields().size(); ++i) {
        EXPECT_EQ(excel->fields()[i].name, dettagliFields()[i].name);
        EXPECT_EQ(excel->fields()[i].type, dettagliFields()[i].type);
    }
    EXPECT_EQ(liveRows(work / "EXCEL.DBF"), liveRows(work / "DETTAGLI.DBF"));
    excel->goTop();
    EXPECT_EQ(excel->get("REG_DATA").date(), Date(2024, 2, 29));
    EXPECT_TRUE(excel->get("DET_DAT_Q").date().empty());
    // On disk the empty date is eight blanks, not zeros.
    EXPECT_EQ(excel->raw(static_cast<size_t>(excel->fieldIndex("DET_DAT_Q"))), "        ");
    EXPECT_EQ(listing(work.path()),
              (std::set<std::string>{"BUDGET.DBF", "DETTAGLI.DBF", "EXCEL.DBF"}));
}

TEST_F(SpreadsheetConverterTest, MissingOrUnreadableSourceGivesAMessageAndWritesNothing) {
    const ConversionResult missing =
        convertForSpreadsheet(work.path(), SpreadsheetSource::Dettagli, 200);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.message.find("Esportazione della tabella DETTAGLI"), std::string::npos)
        << missing.message;
    EXPECT_NE(missing.message.find("non esiste"), std::string::npos) << missing.message;
    EXPECT_TRUE(listing(work.path()).empty());

    // A damaged value in the middle of the table: the copy stops, its partial
    // file is removed and the previous export stays as it was.
    writeBudget(work.path());
    ASSERT_TRUE(convertForSpreadsheet(work.path(), SpreadsheetSource::Budget, 200).ok);
    const auto previous = readBytes(work / "EXCEL.DBF");
    {
        auto t = DbfFile::open(work / "BUDGET.DBF", "BUDGET");
        // Two whole records are skipped, the deleted one included, so the damage lands in the
        // third row. The export has a good row to copy before it meets the bad value.
        const uint64_t at =
            t->headerLength() + 2ull * t->recordLength() + t->field("BUD_GEN").offset;
        t->close();
        // Opening for both reading and writing keeps the contents; output alone would truncate the
        // table.
        std::fstream f(work / "BUDGET.DBF", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(at));
        // Exactly the 15 bytes of the field are overwritten, so the neighbouring fields and the
        // file length stay valid and just this number is unreadable.
        f.write("     12x45     ", 15);
    }
    const ConversionResult damaged =
        convertForSpreadsheet(work.path(), SpreadsheetSource::Budget, 200);
    EXPECT_FALSE(damaged.ok);
    EXPECT_NE(damaged.message.find("tabella BUDGET"), std::string::npos) << damaged.message;
    EXPECT_NE(damaged.message.find("BUD_GEN"), std::string::npos) << damaged.message;
    EXPECT_EQ(readBytes(work / "EXCEL.DBF"), previous);
    EXPECT_EQ(listing(work.path()), (std::set<std::string>{"BUDGET.DBF", "EXCEL.DBF"}));
}

TEST_F(SpreadsheetConverterTest, UnwritableFolderFailsCleanly) {
    writeBudget(work.path());
    fs::permissions(work.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    // The super-user writes anywhere; for the call it acts as an ordinary user.
    const bool root = ::geteuid() == 0;
    // On Linux this changes the identity used for file access in the calling thread alone, and
    // leaving user 0 also drops its right to bypass permissions. The conversion has to run in this
    // same thread to be affected.
    if (root) ::setfsuid(65534);
    // Tries a real write instead of trusting the permission bits. If it succeeds, the test is
    // skipped, as a refusal could not be provoked.
    const bool writable = std::ofstream(work / "probe").is_open();
    ConversionResult result;
    if (!writable) result = convertForSpreadsheet(work.path(), SpreadsheetSource::Budget, 200);
    // Identity first, then permissions, and both before any check or skip can leave the test, so
    // the folder can be cleaned up and later tests run as before.
    if (root) ::setfsuid(0);
    fs::permissions(work.path(), fs::perms::owner_all);
    if (writable) GTEST_SKIP() << "the folder cannot be made unwritable here";

    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("Esportazione della tabella BUDGET"), std::string::npos)
        << result.message;
    EXPECT_NE(result.message.find("EXCEL.DBF non può essere creato"), std::string::npos)
        << result.message;
    EXPECT_EQ(listing(work.path()), std::set<std::string>{"BUDGET.DBF"});
}

TEST_F(SpreadsheetConverterTest, TableBeingChangedIsReportedBusyAndReadersShare) {
    writeBudget(work.path());
    auto other = DbfFile::open(work / "BUDGET.DBF", "BUDGET");
    // No waiting, so the lock attempt that must fail further down returns at once.
    other->setLockWaitMs(0);
    struct Case {
        const char* what;
        std::function<bool()> lock;
    } cases[] = {
        {"file lock", [&] { return other->lockFile(); }},
        {"record lock", [&] { return other->lockRecord(2); }},
        {"append", [&] { return other->appendBlank(); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.lock()) << c.what;
        const ConversionResult busy =
            convertForSpreadsheet(work.path(), SpreadsheetSource::Budget, 30);
        EXPECT_FALSE(busy.ok) << c.what;
        EXPECT_NE(busy.message.find("tabella BUDGET"), std::string::npos) << busy.message;
        EXPECT_NE(busy.message.find("in uso"), std::string::npos) << busy.message;
        EXPECT_FALSE(fs::exists(work / "EXCEL.DBF")) << c.what;
        // Both kinds of lock are released whichever the case took, so the next case starts from an
        // unlocked table.
        other->unlockFile();
        other->unlockRecords();
    }
    // Another export in progress (a shared lock over the same region, as a
    // second workstation holds it) shares the table; a writer does not.
    const int reader = ::open((work / "BUDGET.DBF").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The zeroed structure matters: locks of this kind require l_pid to be 0.
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = LockManager::kFileLockStart;
    fl.l_len = LockManager::kFileLockSize;
    // The lock belongs to this open file, not to the process, so it conflicts with the other
    // handles here as one from another machine would. A classic process-wide lock would not stand
    // in the way of its own process.
    ASSERT_EQ(::fcntl(reader, F_OFD_SETLK, &fl), 0);
    EXPECT_FALSE(other->lockRecord(1));
    const ConversionResult shared =
        convertForSpreadsheet(work.path(), SpreadsheetSource::Budget, 30);
    ::close(reader);
    // The descriptor is closed before this assertion, so its lock is gone even if the test ends
    // here.
    ASSERT_TRUE(shared.ok) << shared.message;
    // An appended blank row (the last case above) is a live row like any other.
    EXPECT_EQ(shared.rows, 4u);
    EXPECT_EQ(listing(work.path()), (std::set<std::string>{"BUDGET.DBF", "EXCEL.DBF"}));
    // Once the export is over, writers go on.
    EXPECT_TRUE(other->lockRecord(1));
}

TEST_F(SpreadsheetConverterTest, SpreadsheetStartsOnTheFileOrSaysWhyNot) {
    // An empty folder becomes the whole PATH, which keeps the machine's own desktop handler from
    // being found and started by the test.
    const fs::path bin = work / "bin";
    fs::create_directory(bin);
    ::setenv("PATH", bin.string().c_str(), 1);
    Settings settings;

    // No EXCEL.DBF yet.
    settings.set(setting::kSpreadsheetProgram, Value(programPath("rm").string()));
    RunResult r = startSpreadsheet(work.path(), settings);
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.message.find("Il foglio elettronico non è stato avviato"), std::string::npos)
        << r.message;
    EXPECT_NE(r.message.find("non esiste"), std::string::npos) << r.message;

    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything is started on it. Its contents need not be a real table for the start to go ahead.
    std::ofstream(work / "EXCEL.DBF") << "table";
    struct Case {
        std::string program;
        const char* expected;
    } refused[] = {
        {"rm", "senza il percorso completo"},
        {(work / "manca").string(), "non si trova"},
        {"", "Nessun programma del desktop"},  // and no desktop handler on PATH
    };
    for (const Case& c : refused) {
        settings.set(setting::kSpreadsheetProgram, Value(c.program));
        r = startSpreadsheet(work.path(), settings);
        EXPECT_FALSE(r.started) << c.program;
        EXPECT_NE(r.message.find(c.expected), std::string::npos) << c.program << ": " << r.message;
        // The file must survive each refusal: rm, had it been run after all, would have removed
        // it.
        EXPECT_TRUE(fs::exists(work / "EXCEL.DBF"));
    }

    // The configured program gets the file's full path: a stand-in that removes it.
    settings.set(setting::kSpreadsheetProgram, Value(programPath("rm").string()));
    r = startSpreadsheet(work.path(), settings);
    EXPECT_TRUE(r.started) << r.message;
    // The program runs on its own after the call returns, so its effect has to be waited for. The
    // file disappearing proves that the right path was passed.
    EXPECT_TRUE(eventually([&] { return !fs::exists(work / "EXCEL.DBF"); }));

    // Unconfigured: the desktop's handler, here a stand-in of the same kind.
    std::ofstream(work / "EXCEL.DBF") << "table";
    // The link sits in the one folder on PATH, so a search for xdg-open finds it and runs rm.
    fs::create_symlink(programPath("rm"), bin / "xdg-open");
    settings.set(setting::kSpreadsheetProgram, Value(""));
    r = startSpreadsheet(work.path(), settings);
    EXPECT_TRUE(r.started) << r.message;
    EXPECT_TRUE(eventually([&] { return !fs::exists(work / "EXCEL.DBF"); }));
}

TEST_F(SpreadsheetConverterTest, ExportConvertsToTheEndBeforeTheSpreadsheetStarts) {
    writeBudget(work.path());
    // A stand-in spreadsheet that copies the file it is given as it finds it.
    const fs::path copy = work / "copia" / "SEEN.DBF";
    fs::create_directory(work / "copia");
    const fs::path script = work / "foglio.sh";
    // The script copies to a .part name and renames at the end, so SEEN.DBF appears complete or
    // not at all. Without the rename, the wait below could end on a half-written copy.
    std::ofstream(script) << "#!/bin/sh\ncp \"$1\" \"" << copy.string() << ".part\" && mv \""
                          << copy.string() << ".part\" \"" << copy.string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    Settings settings;
    settings.set(setting::kSpreadsheetProgram, Value(script.string()));
    settings.set(setting::kLockWaitMs, Value("100"));

    EXPECT_EQ(exportToSpreadsheet(work.path(), SpreadsheetSource::Budget, settings), "");
    ASSERT_TRUE(eventually([&] { return fs::exists(copy); }));
    // A program started before the export was finished would have copied fewer or different bytes
    // than the final file holds.
    EXPECT_EQ(readBytes(copy), readBytes(work / "EXCEL.DBF"));
    EXPECT_EQ(liveRows(copy).size(), 3u);

    // A failed conversion says why (and starts nothing).
    const std::string message =
        exportToSpreadsheet(work.path(), SpreadsheetSource::Dettagli, settings);
    EXPECT_NE(message.find("Esportazione della tabella DETTAGLI"), std::string::npos) << message;
}

}  // namespace
