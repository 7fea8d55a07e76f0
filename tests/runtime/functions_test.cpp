/*
 * Checks the text, number and date functions against literal results, including overflow,
 * unreadable input and accented letters. Numbers are built from text through a small helper, so no
 * binary fraction gets in. The date test changes shared settings and resets them at both ends, so
 * the other tests see the defaults.
 */
#include "platform/runtime/functions.h"

#include <gtest/gtest.h>

using namespace corvenzia;

namespace {
// The result is dereferenced unchecked, so s must be text that Decimal::parse accepts.
Decimal D(const char* s) { return *Decimal::parse(s); }
}  // namespace

// The width counts sign, point and decimals. 1.5 in 6 with 2 decimals is 001.50, while 0.004 needs
// the four characters of 0.00 and turns into three asterisks.
TEST(Functions, StrzeroPadsAndOverflowsToAsterisks) {
    struct Case {
        const char* n;
        int width;
        int dec;
        const char* out;
    } cases[] = {
        {"2", 2, 0, "02"},      {"10", 2, 0, "10"},  {"100", 2, 0, "**"},  {"10", 3, 0, "010"},
        {"2006", 4, 0, "2006"}, {"-5", 3, 0, "-05"}, {"-5", 1, 0, "*"},    {"1.5", 6, 2, "001.50"},
        {"0.004", 3, 2, "***"}, {"2.5", 2, 0, "03"}, {"0", 5, 0, "00000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(STRZERO(D(c.n), c.width, c.dec), c.out) << c.n << " in " << c.width;
}

TEST(Functions, StrRoundAndVal) {
    EXPECT_EQ(STR(D("12.345"), 8, 2), "   12.35");
    EXPECT_EQ(STR(D("-12.345"), 8, 2), "  -12.35");
    EXPECT_EQ(STR(D("123456"), 5), "*****");
    EXPECT_EQ(STR(D("7")), "         7");
    EXPECT_EQ(STR(D("1.5")), "       1.5");
    // Without a decimals argument the number keeps its own: 1.5 in 5 is 001.5.
    EXPECT_EQ(STRZERO(D("1.5"), 5), "001.5");
    EXPECT_EQ(ROUND(D("2.345"), 2), D("2.35"));
    EXPECT_EQ(ROUND(D("-2.345"), 2), D("-2.35"));
    EXPECT_EQ(ROUND(D("-2.5"), 0), D("-3"));
    // Negative places round left of the point, here to tens.
    EXPECT_EQ(ROUND(D("1234.5"), -1), D("1230"));
    struct Case {
        const char* in;
        const char* out;
    } vals[] = {
        {"01", "1"},  {"  12abc", "12"},   {"abc", "0"}, {"  ", "0"},
        {"", "0"},    {"-3.25x", "-3.25"}, {"+7", "7"},  {"1.123456789", "1.12345678"},
        {"009", "9"}, {".5", "0.5"},       {"-", "0"},
    };
    // VAL reads the number at the start and stops at the first character that does not belong;
    // with none it gives 0. Decimals past the eighth are cut, not rounded: 1.123456789 ends in 8.
    for (const auto& c : vals) EXPECT_EQ(VAL(c.in), D(c.out)) << c.in;
}

TEST(Functions, DatesShowWithCenturyAndReadTwoDigitYearsFromEpoch) {
    Settings::instance().reset();
    EXPECT_EQ(DTOC(Date(2026, 12, 17)), "17-12-2026");
    EXPECT_EQ(DTOC(Date()), "  -  -    ");
    EXPECT_EQ(DTOS(Date()), "        ");
    EXPECT_EQ(DTOS(Date(2024, 2, 9)), "20240209");
    struct Case {
        const char* in;
        Date out;
    } cases[] = {
        {"17-12-2026", Date(2026, 12, 17)}, {"17/12/26", Date(2026, 12, 17)},
        {"1-2-89", Date(2089, 2, 1)},       {"1-2-90", Date(1990, 2, 1)},
        {"31.12.99", Date(1999, 12, 31)},   {"17122026", Date(2026, 12, 17)},
        {"170290", Date(1990, 2, 17)},      {"  -  -    ", Date()},
        {"29-02-2024", Date(2024, 2, 29)},
    };
    // Two-digit years fall between 1990 and 2089, so 89 is 2089 and 90 is 1990.
    for (const auto& c : cases) EXPECT_EQ(CTOD(c.in), c.out) << c.in;
    DateFormat f = DateFormat::current();
    for (const char* bad : {"29-02-2023", "32-01-2026", "17-13-2026", "17-12", "17-12-202",
                            "ab-12-2026", "1-1-1-1", "1712202"})
        EXPECT_FALSE(f.parse(bad)) << bad;

    // Setting 40 switches the century on and off, and setting 4 replaces the whole pattern;
    // printing and reading both follow them.
    SET(40, Value("OFF"));
    EXPECT_EQ(DTOC(Date(2026, 12, 17)), "17-12-26");
    SET(4, Value("yyyy/mm/dd"));
    SET(40, Value("ON"));
    EXPECT_EQ(DTOC(Date(2026, 1, 7)), "2026/01/07");
    EXPECT_EQ(CTOD("2026/01/07"), Date(2026, 1, 7));
    EXPECT_EQ(DateFormat::current().hint(), "aaaa/mm/gg");
    // The settings are shared by the whole process and would otherwise carry over into later
    // tests.
    Settings::instance().reset();
}

TEST(Functions, TextCountsCharactersNotBytes) {
    EXPECT_EQ(LEN("Attività"), 8u);
    EXPECT_EQ(PADR("più", 5), "più  ");
    // Padding also shortens: eleven characters in a width of 10 lose the last.
    EXPECT_EQ(PADR("Contabilità", 10), "Contabilit");
    EXPECT_EQ(PADL("è", 3, '0'), "00è");
    EXPECT_EQ(SUBSTR("20261217", 5, 2), "12");
    EXPECT_EQ(SUBSTR("àèìòù", 2, 3), "èìò");
    // A negative start counts from the end.
    EXPECT_EQ(SUBSTR("àèìòù", -2), "òù");
    EXPECT_EQ(SUBSTR("abc", 4), "");
    EXPECT_EQ(LEFT("20261217", 4), "2026");
    EXPECT_EQ(LEFT("àb", 9), "àb");
    EXPECT_EQ(RIGHT("àèì", 2), "èì");
    EXPECT_EQ(ALLTRIM("  a b  "), "a b");
    EXPECT_EQ(TRIM("ab  "), "ab");
    EXPECT_EQ(LTRIM("  ab "), "ab ");
    EXPECT_EQ(UPPER("città è ÿ ß"), "CITTÀ È ÿ ß");
    // × lies among the accented capitals in Latin-1 but is no letter, so it must stay as it is.
    EXPECT_EQ(LOWER("PTT À×"), "ptt à×");
    EXPECT_EQ(SPACE(3), "   ");
    EXPECT_EQ(REPLICATE("─", 3), "───");
    // The text sought comes first and positions count from 1; 0 means not found, also for an empty
    // search text.
    EXPECT_EQ(AT("i", "città"), 2u);
    EXPECT_EQ(AT("à", "città"), 5u);
    EXPECT_EQ(AT("z", "città"), 0u);
    EXPECT_EQ(AT("", "città"), 0u);
}
