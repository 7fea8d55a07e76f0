/*
 * Pins down the basic values the program calculates and compares with: exact decimals, calendar
 * dates, code page 858 text, emptiness and text comparison, and fast ASCII routines. The tests
 * share no state and can run in any order. Most compare a result with a literal; the ASCII test
 * instead works out its expected text one character at a time.
 */
#include <gtest/gtest.h>

#include "platform/runtime/ascii.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/date.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/value.h"

using namespace corvenzia;

// Printing rounds halves away from zero, so 0.005 gives 0.01 and -2.5 gives -3. Empty text parses
// as zero, while a lone minus sign, an exponent or a decimal comma is rejected.
TEST(Decimal, ParsesAndPrintsExactly) {
    struct Case {
        const char* in;
        int dec;
        const char* out;
    } cases[] = {
        {"-1234.50", 2, "-1234.50"},
        {"  12", 2, "12.00"},
        {"", 2, "0.00"},
        {"0.005", 2, "0.01"},
        {"-0.005", 2, "-0.01"},
        {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},
        {"9999999999999.99", 2, "9999999999999.99"},
        {".5", 1, "0.5"},
    };
    for (const auto& c : cases) {
        auto d = Decimal::parse(c.in);
        ASSERT_TRUE(d) << c.in;
        EXPECT_EQ(d->toString(c.dec), c.out) << c.in;
    }
    for (const char* bad : {"1e3", "12a", "-", "1.2.3", "1,5"})
        EXPECT_FALSE(Decimal::parse(bad)) << bad;
}

TEST(Decimal, SumsOfCentsStayExact) {
    Decimal sum;
    // Binary floating point would drift over a million additions of 0.01; the sum here must be
    // exactly 10000.
    for (int i = 0; i < 1000000; ++i) sum += *Decimal::parse("0.01");
    EXPECT_EQ(sum, Decimal(10000));
    EXPECT_EQ(Decimal::divide(Decimal(100), Decimal(3), 2).toString(2), "33.33");
    // Dividing by zero yields zero and does not throw.
    EXPECT_EQ(Decimal(5) / Decimal(0), Decimal(0));
    EXPECT_EQ((*Decimal::parse("1.005")).round(2).toString(), "1.01");
}

TEST(Date, DtosJulianAndMonths) {
    EXPECT_EQ(Date().dtos(), "        ");
    EXPECT_EQ(Date(2026, 12, 17).dtos(), "20261217");
    EXPECT_EQ(Date(1970, 1, 1).julian(), 2440588);
    EXPECT_EQ(Date::fromJulian(Date(2024, 2, 29).julian()), Date(2024, 2, 29));
    // The day is cut to the length of the target month: 31 January plus one month is 29 February
    // in a leap year.
    EXPECT_EQ(Date(2024, 1, 31).addMonths(1), Date(2024, 2, 29));
    EXPECT_EQ(Date(2024, 11, 15).addMonths(3), Date(2025, 2, 15));
    EXPECT_FALSE(Date::fromDtos("20230230"));
    // Eight blanks are a valid empty date, unlike 30 February above, which gives no date at all.
    EXPECT_TRUE(Date::fromDtos("        ")->empty());
}

TEST(CodePage, EuroAndAccentsRoundTrip) {
    EXPECT_EQ(utf8ToCp858("€"), std::string("\xD5"));
    EXPECT_EQ(cp858ToUtf8("\xD5"), "€");
    std::string s = "Contabilità è più ° ─";
    EXPECT_EQ(cp858ToUtf8(utf8ToCp858(s)), s);
    EXPECT_THROW(utf8ToCp858("漢"), CodePageError);
    EXPECT_FALSE(fitsCp858("ı"));  // the dotless i gave its place to the euro sign
}

TEST(Value, EmptyAndTextRules) {
    EXPECT_TRUE(EMPTY(Value()));
    EXPECT_TRUE(EMPTY(Value("   ")));
    EXPECT_TRUE(EMPTY(Value(0)));
    EXPECT_TRUE(EMPTY(Value(false)));
    EXPECT_TRUE(EMPTY(Value(Date())));
    EXPECT_TRUE(EMPTY(Value::makeArray()));
    EXPECT_FALSE(EMPTY(Value("a")));
    EXPECT_TRUE(textEq("ABC", ""));
    // textEq asks whether the left text begins with the right one, so swapping the arguments
    // changes the answer.
    EXPECT_TRUE(textEq("ABC", "AB"));
    EXPECT_FALSE(textEq("AB", "ABC"));
    EXPECT_FALSE(textExact("AB ", "AB"));
    EXPECT_TRUE(textIn("m", "iam"));
    EXPECT_FALSE(textIn("X", "RS"));
}

// The word-at-a-time check against a byte-by-byte one: texts of every length
// up to three words, with a byte of several-byte UTF-8 (or code page 858) at
// each place in turn, and none.
TEST(Ascii, EveryByteIsLookedAt) {
    for (size_t n = 0; n <= 24; ++n) {
        for (size_t at = 0; at <= n; ++at) {
            std::string text(n, 'a');
            if (at < n) text[at] = static_cast<char>(at % 2 ? 0x80 : 0xE8);
            EXPECT_EQ(isAscii(text), at == n) << n << " " << at;
            // Dropping the first byte also drops the odd one when at is 0, so the rest is plain
            // again. An empty text is left out because substr(1) would throw on it.
            if (n > 0)  // the same bytes not aligned to a word
                EXPECT_EQ(isAscii(std::string_view(text).substr(1)), at == 0 || at == n)
                    << n << " " << at;
        }
        std::string mixed;
        // The literal is eight bytes long, as é takes two in UTF-8. It holds the neighbours of the
        // letter ranges, such as @ before A and { after z, which must stay unchanged.
        for (size_t i = 0; i < n; ++i) mixed += "aZ{`z@é"[i % 8];
        std::string upper = mixed;
        upperAsciiInPlace(upper);
        std::string expected;
        for (char c : mixed) expected += upperAscii(c);
        EXPECT_EQ(upper, expected) << n;
        std::string copied(n, '#');
        copyUpperAscii(copied.data(), mixed.data(), n);
        EXPECT_EQ(copied, expected) << n;
        // A # on either side of the n bytes shows up any write outside them.
        std::string plain(n + 2, '#');
        copyShort(plain.data() + 1, mixed.data(), n);
        EXPECT_EQ(plain, "#" + mixed + "#") << n;
        fillBlanks(plain.data() + 1, n);
        EXPECT_EQ(plain, "#" + std::string(n, ' ') + "#") << n;
    }
}
