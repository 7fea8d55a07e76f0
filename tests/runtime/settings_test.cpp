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
    void write(const fs::path& sub, const std::string& text) const {
        fs::create_directories(path() / sub);
        std::ofstream(path() / sub / setting::kFileName) << text;
    }
};
}  // namespace

TEST(Settings, RuntimeNumbersShareOneStoreWithKeys) {
    Settings& s = Settings::instance();
    s.reset();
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
    EXPECT_TRUE(s.has("empty"));
    EXPECT_EQ(s.text("empty", "x"), "");
    EXPECT_TRUE(s.loadFile(t.path() / "missing" / setting::kFileName).empty());
}

TEST(Settings, TypedGettersFallBackOnUnreadableValues) {
    Settings s;
    EXPECT_EQ(s.integer(setting::kLockWaitMs, 2000), 2000);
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
    t.write("work",
            "ok = 1\n\x1b]0;titolo\x07"
            "chiave\xff = 2\nsenza uguale \x1b[31m\n");
    Settings s;
    const auto problems = s.loadFile(t.path() / "work" / setting::kFileName);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("\\x1B]0;titolo\\x07chiave\\xFF"), std::string::npos) << problems[0];
    for (const auto& p : problems)
        for (const char raw : {'\x1b', '\x07', '\xff'})
            EXPECT_EQ(p.find(raw), std::string::npos) << p;
}

TEST(EscapedBytes, ControlCharactersAndMalformedUtf8BecomeHexAndTheRestStays) {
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
