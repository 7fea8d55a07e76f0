/*
 * Checks the settings store: values reached by key or by SET number, the reading of settings
 * files, and typed getters with their fallbacks. The file tests write settings files into a
 * temporary folder, load them, and compare the stored values and the reported problems, one text
 * for each refused line. The SET test works on the process-wide instance and resets it before and
 * after; the other settings tests use stores of their own. The last test covers escapedBytes,
 * which makes raw bytes readable.
 */
#include "platform/runtime/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/runtime/utf8.h"
#include "support/temp_folder.h"

using namespace corvenzia;
namespace fs = std::filesystem;

namespace {
struct SettingsFolder : corvenzia::testing::TempFolder {
    // Replaces any settings file already in the subfolder, which the range test relies on for its
    // second load. The unnamed stream closes at the end of its statement, so the file is complete
    // before it is read.
    void write(const fs::path& sub, const std::string& text) const {
        fs::create_directories(path() / sub);
        std::ofstream(path() / sub / setting::kFileName) << text;
    }
};
}  // namespace

TEST(Settings, RuntimeNumbersShareOneStoreWithKeys) {
    Settings& s = Settings::instance();
    s.reset();
    // SET with one argument reads; with two it stores and returns the old value. Number 5 and
    // kDateEpoch are the same entry, so after SET(5, 2000) the key gives 2000 as well.
    EXPECT_EQ(SET(4), Value("dd-mm-yyyy"));
    EXPECT_EQ(SET(5), Value(1990));
    EXPECT_EQ(SET(40), Value("ON"));
    EXPECT_TRUE(SET(41).isNone());
    EXPECT_EQ(SET(41, Value(-1)), Value());
    EXPECT_EQ(s.get("SET.41"), Value(-1));
    EXPECT_EQ(SET(5, Value(2000)), Value(1990));
    EXPECT_EQ(s.integer(setting::kDateEpoch, 0), 2000);
    s.set(Settings::formKey(61), Value(true));
    EXPECT_TRUE(s.flag("dfset.61", false));
    s.reset();
    EXPECT_FALSE(s.has("dfset.61"));
}

TEST(Settings, FileIsReadWorkingFolderWinsAndBadLinesAreReported) {
    SettingsFolder t;
    t.write("inst",
            "# installation\nlock.wait_ms = 500\nprogram.archiver=/usr/bin/zip\n"
            "support.addresses = a@example.it, b@example.it\n");
    t.write("work",
            "  # working folder\n\nLock.Wait_MS=3000\nnot a setting\nbad key = 1\n"
            "date.century = off\nempty =\n");
    Settings s;
    auto problems = s.loadStandardFiles(t.path() / "inst", t.path() / "work");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("riga 4"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("riga 5"), std::string::npos) << problems[1];
    EXPECT_EQ(s.integer(setting::kLockWaitMs, 2000), 3000);
    EXPECT_EQ(s.text("program.archiver"), "/usr/bin/zip");
    EXPECT_EQ(s.text(setting::kSupportAddresses), "a@example.it, b@example.it");
    EXPECT_FALSE(s.flag(setting::kDateCentury, true));
    // A key with nothing after "=" still counts as set: its empty text wins over the fallback.
    EXPECT_TRUE(s.has("empty"));
    EXPECT_EQ(s.text("empty", "x"), "");
    EXPECT_TRUE(s.loadFile(t.path() / "missing" / setting::kFileName).empty());
}

TEST(Settings, AValueOutsideItsRangeIsReportedWithItsLineAndNotTaken) {
    struct Case {
        const char* line;
        bool taken;
    };
    const Case cases[] = {
        {"lock.wait_ms = 2147483647", false},  // a refused lock would wait 25 days
        {"lock.wait_ms = 99999999999999999999999", false},
        {"lock.wait_ms = -1", false},
        {"lock.wait_ms = 60001", false},
        {"lock.wait_ms = 1.5", false},
        {"lock.wait_ms = presto", false},
        {"lock.wait_ms =", false},
        {"lock.wait_ms = 60000", true},
        {"LOCK.WAIT_MS = 0", true},
        {"date.epoch = 1899", false},
        {"date.epoch = 2101", false},
        {"date.epoch = 1950", true},
        {"date.century = forse", false},
        {"date.century = off", true},
    };
    SettingsFolder t;
    std::string text;
    for (const Case& c : cases) text += std::string(c.line) + "\n";
    t.write("work", text);
    Settings s;
    s.set(setting::kLockWaitMs, Value("1234"));  // what was there before the file
    const auto problems = s.loadFile(t.path() / "work" / setting::kFileName);
    // Problems come in file order, so one index can follow them beside the cases. Ten of the
    // fourteen lines are refused, and each advances it by one.
    size_t next = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.line);
        // The closing colon keeps "riga 1:" from matching "riga 10:".
        const std::string where = ", riga " + std::to_string(i + 1) + ":";
        if (c.taken) {
            for (const auto& p : problems) EXPECT_EQ(p.find(where), std::string::npos) << p;
            continue;
        }
        ASSERT_LT(next, problems.size());
        EXPECT_NE(problems[next].find(where), std::string::npos) << problems[next];
        EXPECT_NE(problems[next].find("non ammesso"), std::string::npos) << problems[next];
        ++next;
    }
    EXPECT_EQ(next, problems.size());
    EXPECT_NE(problems.front().find("da 0 a 60000"), std::string::npos) << problems.front();
    // Only the lines in range count: the last of them for each key.
    EXPECT_EQ(s.integer(setting::kLockWaitMs, 2000), 0);
    EXPECT_EQ(s.integer(setting::kDateEpoch, 1990), 1950);
    EXPECT_FALSE(s.flag(setting::kDateCentury, true));

    // Out of range alone: what stood before stays.
    t.write("work", "lock.wait_ms = 2147483647\n");
    // This store has no value for the key, so after the refused line the getter returns its
    // fallback, 2000.
    Settings fresh;
    EXPECT_EQ(fresh.loadFile(t.path() / "work" / setting::kFileName).size(), 1u);
    EXPECT_EQ(fresh.integer(setting::kLockWaitMs, 2000), 2000);
}

TEST(Settings, ProgramsAndBackupFoldersComeOnlyFromTheInstallation) {
    SettingsFolder t;
    t.write("inst", "program.spreadsheet = /opt/calc/bin/calc\ndrive.a = /media/backup\n");
    t.write("work",
            "lock.wait_ms = 300\nprogram.spreadsheet = /tmp/altro\nPROGRAM.DBVIEW = /tmp/x\n"
            "Drive.A = /tmp/copia\ndrive.b = /tmp/b\n");
    Settings s;
    const auto problems = s.loadStandardFiles(t.path() / "inst", t.path() / "work");
    ASSERT_EQ(problems.size(), 4u);
    for (size_t i = 0; i < problems.size(); ++i) {
        EXPECT_NE(problems[i].find("work"), std::string::npos) << problems[i];
        EXPECT_NE(problems[i].find("riga " + std::to_string(i + 2)), std::string::npos)
            << problems[i];
        EXPECT_NE(problems[i].find("solo nel file dell'installazione"), std::string::npos)
            << problems[i];
    }
    EXPECT_EQ(s.text("program.spreadsheet"), "/opt/calc/bin/calc");
    EXPECT_EQ(s.text("drive.a"), "/media/backup");
    EXPECT_FALSE(s.has("program.dbview"));
    EXPECT_FALSE(s.has("drive.b"));
    EXPECT_EQ(s.integer(setting::kLockWaitMs, 2000), 300);  // other keys still count

    // The installation's own file, even when it is the working folder's.
    Settings same;
    EXPECT_TRUE(same.loadStandardFiles(t.path() / "inst", t.path() / "inst").empty());
    EXPECT_EQ(same.text("drive.a"), "/media/backup");
}

TEST(Settings, TypedGettersFallBackOnUnreadableValues) {
    Settings s;
    EXPECT_EQ(s.integer(setting::kLockWaitMs, 2000), 2000);
    // set() accepts "soon" as it is; the range check belongs to loading a file. The value is
    // judged when read: "1.5" is no integer, so the fallback counts, but number() can read it.
    s.set("lock.wait_ms", Value("soon"));
    EXPECT_EQ(s.integer("lock.wait_ms", 2000), 2000);
    s.set("lock.wait_ms", Value("1.5"));
    EXPECT_EQ(s.integer("lock.wait_ms", 2000), 2000);
    EXPECT_EQ(s.number("lock.wait_ms", Decimal(0)), *Decimal::parse("1.5"));
    s.set("x", Value("forse"));
    EXPECT_TRUE(s.flag("x", true));
    s.set("x", Value("sì"));
    EXPECT_TRUE(s.flag("x", false));
    EXPECT_EQ(s.text("nothing", "dflt"), "dflt");
}

TEST(Settings, TheRawBytesOfABadLineAreEscapedInItsReport) {
    SettingsFolder t;
    // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
    // and the c of "chiave" would become part of it.
    t.write("work",
            "ok = 1\n\x1b]0;titolo\x07"
            "chiave\xff = 2\nsenza uguale \x1b[31m\n");
    Settings s;
    const auto problems = s.loadFile(t.path() / "work" / setting::kFileName);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("\\x1B]0;titolo\\x07chiave\\xFF"), std::string::npos) << problems[0];
    // Printed as they are, such bytes could drive a terminal, so none may remain in a message.
    for (const auto& p : problems)
        for (const char raw : {'\x1b', '\x07', '\xff'})
            EXPECT_EQ(p.find(raw), std::string::npos) << p;
}

TEST(EscapedBytes, ControlCharactersAndMalformedUtf8BecomeHexAndTheRestStays) {
    // Each bad byte is escaped by itself with two capital hex digits, so ED A0 80 gives three
    // escapes. In the second row only the control bytes change and "[31mb" stays. Well-formed
    // characters such as à and the euro sign pass unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"Attività 100%", "Attività 100%"},
        {"a\x1b[31mb\x07", "a\\x1B[31mb\\x07"},
        {"\xff\xfe", "\\xFF\\xFE"},
        {"\xc3", "\\xC3"},                    // cut short
        {"\xc0\xaf", "\\xC0\\xAF"},           // overlong '/'
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
        {"\xc2\x9b", "\\xC2\\x9B"},           // a C1 control character
        {"\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xf0\x9f\x98\x80"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escapedBytes(in), out) << out;
}
