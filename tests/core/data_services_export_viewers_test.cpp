// The spreadsheet exports (conversion to its end, then the spreadsheet, then
// the program's end; a failure shown and the program going on) and the table
// viewers (configured programs, awaited, level 1).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/spreadsheet_export.h"
#include "core/table_viewers.h"
#include "data_services_fixture.h"
#include "platform/outside/spreadsheet_converter.h"
#include "platform/runtime/exit.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace corvenzia::testing {
namespace {

// A dBase III file read by hand, byte by byte, without the data layer.
struct PlainDbf {
    struct Field {
        std::string name;
        char type;
        int length, decimals;
    };
    std::vector<Field> fields;
    // Keyed by field name, in file order. A row marked as deleted is left out, so the size can be
    // lower than the count in the header.
    std::vector<std::map<std::string, std::string>> rows;  // live rows, values trimmed
};

// Decodes the table from its raw bytes, so an export is judged without the code that wrote it. The
// header gives the row count, header length and record length; the field descriptors then give the
// widths used to cut each record.
PlainDbf readPlainDbf(const fs::path& p) {
    const std::string b = fileBytes(p);
    // Goes through unsigned char because a plain char of 0x80 or more may be negative and would
    // spoil the sums below; at() throws when the file is too short.
    auto u = [&](size_t i) { return static_cast<unsigned char>(b.at(i)); };
    PlainDbf out;
    EXPECT_EQ(u(0), 0x03);
    // Lowest byte first: 2C 01 00 00 gives 44 + 1 * 256 = 300 rows. The top byte is widened before
    // its shift so that it cannot run into the sign bit of an int.
    const uint32_t count = u(4) | u(5) << 8 | u(6) << 16 | uint32_t(u(7)) << 24;
    const size_t header = u(8) | u(9) << 8, recLen = u(10) | u(11) << 8;
    // Descriptors are 32 bytes each, after a 32-byte header, and 0x0D ends them: with two fields
    // it stands at offset 96.
    for (size_t at = 32; u(at) != 0x0D; at += 32) {
        std::string name = b.substr(at, 11);
        // Short names are padded with NUL; without one, find gives npos and the whole 11 bytes are
        // kept.
        name = name.substr(0, name.find('\0'));
        out.fields.push_back({name, b[at + 11], u(at + 16), u(at + 17)});
    }
    for (uint32_t r = 0; r < count; ++r) {
        const size_t at = header + r * recLen;
        if (b.at(at) == '*') continue;
        std::map<std::string, std::string> row;
        // The first byte of a record is its deletion mark, so the values start one byte later.
        size_t off = at + 1;
        for (const auto& f : out.fields) {
            std::string v = b.substr(off, static_cast<size_t>(f.length));
            // An all-blank value is emptied here; the next line then finds nothing, npos + 1 wraps
            // to 0, and erasing from 0 is harmless.
            v.erase(0, v.find_first_not_of(' '));
            v.erase(v.find_last_not_of(' ') + 1);
            row[f.name] = v;
            off += static_cast<size_t>(f.length);
        }
        out.rows.push_back(row);
    }
    return out;
}

// Polls for about five seconds, for programs that are started but not awaited. The condition is
// evaluated once more for the result, so it must bear being called again after it has held.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// Runs the exports and viewers against small shell scripts that leave marker files, with the
// program's end turned into an exception the test can catch.
class OutsideTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        ExitProcedures::instance().reset();
        // Throwing keeps the test process alive and carries the exit code to the catch.
        setProgramEnd([](int code) { throw ProgramEnd{code}; });
        setSetting("lock.wait_ms", Value("50"));
    }
    void TearDown() override {
        ExitProcedures::instance().reset();
        setProgramEnd({});
        ServicesTest::TearDown();
    }

    // An executable script in the tests' own folder, outside the working folder.
    fs::path script(const std::string& name, const std::string& body) {
        const fs::path p = programs_.path() / name;
        // The temporary stream closes at the end of this statement, so the script is complete and
        // no longer open for writing when it is run.
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        ::chmod(p.c_str(), 0755);
        return p;
    }
    // Only builds the path; the file appears when a script writes it, which proves the script ran.
    fs::path marker(const std::string& name) const { return programs_.path() / name; }

    TempFolder programs_;
};

TEST_F(OutsideTest, BudgetExportWritesEveryRowThenStartsTheSpreadsheetAndEnds) {
    addLine("S", "G1", "C1", "2026",
            actuals({"10.50", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "10.50"));
    // A name of exactly 15 characters with inner spaces must come back uncut, and a row without
    // actuals must show 0.00.
    addLine("R", "G2", "CENTRO LUNGO 15", "2025");
    addLine("S", "G3", "C3", "2026",
            actuals({"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1234567.89"},
                    "1234567.89"));
    const fs::path mark = marker("aperto");
    setSetting("program.spreadsheet", script("calc", "echo \"$1\" > " + mark.string()).string());

    // Stays -1 if the export returns normally, so that cannot pass for exit code 0.
    int ended = -1;
    try {
        BUD2XLS();
    } catch (const ProgramEnd& end) {
        ended = end.code;
    }
    EXPECT_EQ(ended, 0) << "the program ends after the spreadsheet has started";
    EXPECT_TRUE(screen_.messages().empty());
    // The shell creates the file before echo fills it, so existence alone would be too early to
    // compare the bytes.
    ASSERT_TRUE(eventually([&] { return fs::exists(mark) && !fileBytes(mark).empty(); }));
    EXPECT_EQ(fileBytes(mark), (folder_.path() / "EXCEL.DBF").string() + "\n");

    const PlainDbf x = readPlainDbf(folder_.path() / "EXCEL.DBF");
    ASSERT_GE(x.fields.size(), 30u);
    EXPECT_EQ(x.fields[0].name, "BUD_CENCOS");
    ASSERT_EQ(x.rows.size(), 3u);
    EXPECT_EQ(x.rows[0].at("BUD_CENCOS"), "C1");
    EXPECT_EQ(x.rows[0].at("BUD_TIPO"), "S");
    EXPECT_EQ(x.rows[0].at("BUD_GEN"), "1000");
    EXPECT_EQ(x.rows[0].at("CON_GEN"), "10.50");
    EXPECT_EQ(x.rows[0].at("CON_TOT"), "10.50");
    EXPECT_EQ(x.rows[1].at("BUD_CENCOS"), "CENTRO LUNGO 15");
    EXPECT_EQ(x.rows[1].at("BUD_ANNO"), "2025");
    EXPECT_EQ(x.rows[1].at("CON_TOT"), "0.00");
    EXPECT_EQ(x.rows[2].at("CON_DIC"), "1234567.89");
}

TEST_F(OutsideTest, AFailedExportIsShownAndTheProgramGoesOn) {
    openDettagli();
    putRow(Row{});
    DFCLOSE(list_);
    const fs::path mark = marker("aperto");
    setSetting("program.spreadsheet", script("calc", "touch " + mark.string()).string());

    // The registrations held by another workstation beyond the lock wait:
    // no file, no spreadsheet.
    auto other = folder_.station();
    OpenTableList theirs;
    onStation(*other, folder_.ws(), [&] {
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), theirs));
        ASSERT_TRUE(DDFILELOCK("lok", "DETTAGLI"));
    });
    // An export that went on to end the program would throw ProgramEnd here.
    EXPECT_NO_THROW(DET2XLS());
    EXPECT_NE(screen_.lastMessage().find("DETTAGLI"), std::string::npos) << screen_.lastMessage();
    EXPECT_FALSE(fs::exists(folder_.path() / "EXCEL.DBF"));
    onStation(*other, folder_.ws(), [&] { DFCLOSE(theirs); });

    // A spreadsheet that cannot start: the file is there, the user is told.
    setSetting("program.spreadsheet", (programs_.path() / "manca").string());
    EXPECT_NO_THROW(DET2XLS());
    EXPECT_NE(screen_.lastMessage().find("manca"), std::string::npos) << screen_.lastMessage();
    // The conversion had finished before the start failed, so its one row is readable.
    EXPECT_EQ(readPlainDbf(folder_.path() / "EXCEL.DBF").rows.size(), 1u);
    EXPECT_FALSE(fs::exists(mark));
}

TEST_F(OutsideTest, AViewerRunsInTheWorkingFolderToItsEnd) {
    loginWithLevel(1);
    const fs::path mark = marker("visto");
    // The second line is written only after the pause, so a viewer that was not awaited would
    // leave the marker without it.
    setSetting("program.dbfview", script("viewer", "pwd > " + mark.string() +
                                                       "; sleep 0.2; echo fine >> " + mark.string())
                                      .string());
    EXPECT_TRUE(dbfView());
    EXPECT_EQ(fileBytes(mark), fs::canonical(folder_.path()).string() + "\nfine\n");
    EXPECT_TRUE(screen_.messages().empty());
    const auto& cfg = workspace().configTables().tables;
    EXPECT_NE(std::find(cfg.begin(), cfg.end(), "DBTABD"), cfg.end()) << "dbtabd open again";
}

TEST_F(OutsideTest, AViewerNotConfiguredIsNamed) {
    loginWithLevel(1);
    struct Case {
        bool (*run)();
        const char* name;
        const char* key;
    };
    for (const Case& c : {Case{dbView, "dbview.exe", "program.dbview"},
                          Case{dbfView, "dbfview.exe", "program.dbfview"},
                          Case{dbfNav, "dbfNav.exe", "program.dbfnav"}}) {
        setSetting(c.key, Value(""));
        // The result is true although nothing was started; only the message tells the cases apart.
        EXPECT_TRUE(c.run());
        const std::string m = screen_.lastMessage();
        EXPECT_NE(m.find(c.name), std::string::npos) << m;
        EXPECT_NE(m.find("non è configurato"), std::string::npos) << m;
        EXPECT_NE(m.find(c.key), std::string::npos) << m;
    }
}

TEST_F(OutsideTest, ViewersAreForLevelOne) {
    loginWithLevel(2);
    const fs::path mark = marker("visto");
    // The viewer is properly configured, so the level is what stops it.
    setSetting("program.dbview", script("viewer", "touch " + mark.string()).string());
    EXPECT_TRUE(dbView());
    EXPECT_NE(screen_.lastMessage().find("livello 1"), std::string::npos);
    EXPECT_FALSE(fs::exists(mark));
}

}  // namespace
}  // namespace corvenzia::testing
