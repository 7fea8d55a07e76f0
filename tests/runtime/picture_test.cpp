/*
 * Checks pictures in both directions: values laid out as text by TRANSFORM and
 * Picture::formatText, and typed text turned back into values by parsePictureInput. Two tests run
 * tables of rows through a loop; the one between them compares formatText with a reference layout
 * built character by character. The tables depend on process-wide settings and reset these before
 * any row runs. Texts are UTF-8, and widths count characters, not bytes.
 */
#include "platform/runtime/picture.h"

#include <gtest/gtest.h>

#include "platform/runtime/ascii.h"
#include "platform/runtime/settings.h"

using namespace corvenzia;

namespace {
// Takes text because a double cannot hold 0.005 or 99999999.995 exactly, and the rounding rows
// turn on the last digit. The result of parse is used unchecked, so the text must be a valid
// number.
Value N(const char* s) { return Value(*Decimal::parse(s)); }
// Forty copying places for the row that cuts a longer accented text. The cut counts characters:
// the expected text has forty of them but 42 bytes, because à and ù take two each.
const std::string kForty(40, 'X');
}  // namespace

// Every picture the system uses, with zero, negatives, rounding and overflow.
TEST(Picture, TransformTable) {
    // The date rows expect day, month and year joined by hyphens, which is what reset() restores;
    // a format left by another test would change them.
    Settings::instance().reset();
    // One row: a value, its picture and the exact text, blanks included. A half rounds away from
    // zero, and rounding comes before the checks for zero and width. So 0.4 under "@ZE 99,999,999"
    // rounds to 0 and shows blank, while 99999999.5 becomes 100000000, a digit too many for eight
    // places, and fills the field with asterisks. A minus sign needs room too: -9999999 takes
    // exactly ten characters, -99999999 would take eleven.
    struct Case {
        // The kind of value matters as much as the picture: under "99999" the number 12 moves
        // right behind blanks, while the text "00012" is copied as it stands.
        Value value;
        // With "@(" and "@)" the closing parenthesis stands after the field, so a negative comes
        // out one character wider than its template: -99999999.99 gives fifteen from fourteen. The
        // opening one needs a place inside, which is why -999999999.99 overflows.
        std::string picture;
        std::string out;
    } cases[] = {
        // budget amounts: zero blank, European separators, no decimals
        {N("0"), "@ZE 99,999,999", "          "},
        {N("0.4"), "@ZE 99,999,999", "          "},
        {N("999"), "@ZE 99,999,999", "       999"},
        {N("1234"), "@ZE 99,999,999", "     1.234"},
        {N("1234.5"), "@ZE 99,999,999", "     1.235"},
        {N("-1234.5"), "@ZE 99,999,999", "    -1.235"},
        {N("-0.5"), "@ZE 99,999,999", "        -1"},
        {N("-9999999"), "@ZE 99,999,999", "-9.999.999"},
        {N("99999999"), "@ZE 99,999,999", "99.999.999"},
        {N("99999999.5"), "@ZE 99,999,999", "**********"},
        {N("-99999999"), "@ZE 99,999,999", "**********"},
        // actual amounts and the registration form's amount: two decimals after ","
        {N("0"), "@ZE 99,999,999.99", "             "},
        {N("0.004"), "@ZE 99,999,999.99", "             "},
        {N("0.005"), "@ZE 99,999,999.99", "         0,01"},
        {N("-0.5"), "@ZE 99,999,999.99", "        -0,50"},
        {N("1234.5"), "@ZE 99,999,999.99", "     1.234,50"},
        {N("99999999.994"), "@ZE 99,999,999.99", "99.999.999,99"},
        {N("99999999.995"), "@ZE 99,999,999.99", "*************"},
        {N("-12345678.9"), "@ZE 99,999,999.99", "*************"},
        {N("1234567.891"), "@ZE 999,999,999.99", "  1.234.567,89"},
        {N("-1234.5"), "@ZE 999,999,999.99", "     -1.234,50"},
        {N("0"), "@ZE 999,999,999.99", "              "},
        {N("999999999.99"), "@ZE 999,999,999.99", "999.999.999,99"},
        {N("1000000000"), "@ZE 999,999,999.99", "**************"},
        // number of monthly quotas
        {N("12"), "@ZE 99", "12"},
        {N("5"), "@ZE 99", " 5"},
        {N("0"), "@ZE 99", "  "},
        {N("1.5"), "@ZE 99", " 2"},
        {N("-1"), "@ZE 99", "-1"},
        {N("-10"), "@ZE 99", "**"},
        {N("100"), "@ZE 99", "**"},
        // registrations browse: "(" at the field's left edge, ")" after it
        {N("-1234.5"), "@( 999,999,999.99", "(     1,234.50)"},
        {N("1234.5"), "@( 999,999,999.99", "      1,234.50"},
        {N("0"), "@( 999,999,999.99", "          0.00"},
        {N("-0.01"), "@( 999,999,999.99", "(         0.01)"},
        {N("-99999999.99"), "@( 999,999,999.99", "(99,999,999.99)"},
        {N("-999999999.99"), "@( 999,999,999.99", "**************"},
        // registration reports: "(" right before the digits
        {N("-1234.5"), "@) 999,999,999.99", "     (1,234.50)"},
        {N("1234.5"), "@) 999,999,999.99", "      1,234.50"},
        {N("0"), "@) 999,999,999.99", "          0.00"},
        {N("-0.004"), "@) 999,999,999.99", "          0.00"},
        {N("-999999999.99"), "@) 999,999,999.99", "**************"},
        // budget reports: whole units, zero prints as 0
        {N("0"), "@) 99,999,999", "         0"},
        {N("100"), "@) 99,999,999", "       100"},
        {N("-30"), "@) 99,999,999", "       (30)"},
        {N("-50"), "@) 99,999,999", "       (50)"},
        {N("70"), "@) 99,999,999", "        70"},
        {N("-1234"), "@) 99,999,999", "    (1,234)"},
        {N("1234.6"), "@) 99,999,999", "     1,235"},
        {N("-9999999"), "@) 99,999,999", "(9,999,999)"},
        {N("-99999999"), "@) 99,999,999", "**********"},
        {N("123456789"), "@) 99,999,999", "**********"},
        // registration numbers: five-digit codes
        {N("12"), "@0 99999", "00012"},
        {N("0"), "@0 99999", "00000"},
        {N("-12"), "@0 99999", "-0012"},
        {N("123456"), "@0 99999", "*****"},
        {Value("00012"), "@0 99999", "00012"},
        // A code of digits fills from the right as its number would; any other
        // text, or one too long, shows as it is.
        {Value("15"), "@0 99999", "00015"},
        {Value("15   "), "@0 99999", "00015"},
        {Value("     "), "@0 99999", "     "},
        {Value("1A"), "@0 99999", "1A   "},
        {Value("123456"), "@0 99999", "12345"},
        {Value("00012"), "99999", "00012"},
        {N("12"), "99999", "   12"},
        // capitals, text as it is
        {Value("mario rossi srl"), "@!", "MARIO ROSSI SRL"},
        // the letters' neighbours stay as they are, in a whole word and in the tail
        {Value("`az{@AZ[`az{@AZ[`az{"), "@!", "`AZ{@AZ[`AZ{@AZ[`AZ{"},
        {Value(" Ricavi"), "@!", " RICAVI"},
        {Value(" Costi diretti"), "@!", " COSTI DIRETTI"},
        {Value("Contabilità"), "@!", "CONTABILITÀ"},
        {Value(" Ricavi"), "@X", " Ricavi"},
        {Value("Livello di accesso:  1"), "@x", "Livello di accesso:  1"},
        {Value("┌──┐"), "@X", "┌──┐"},
        // small numbers, years, page numbers
        {N("1"), "99", " 1"},
        {N("100"), "99", "**"},
        {Value("12"), "99", "12"},
        {N("1"), "9999", "   1"},
        {N("12345"), "9999", "****"},
        {Value("2026"), "9999", "2026"},
        // dates in the date format of the settings, whatever the template
        {Value(Date(2026, 12, 17)), "99/99/9999", "17-12-2026"},
        {Value(Date()), "99/99/9999", "  -  -    "},
        {Value(Date(2024, 2, 9)), "99-99-9999", "09-02-2024"},
        // character templates of the reports and forms
        {Value("Ricavi"), "!!!!!!", "RICAVI"},
        {Value("Costi"), "!!!!!!", "COSTI "},
        {Value("r"), "!", "R"},
        {Value("abc"), "!!", "AB"},
        {Value("1 "), "!!", "1 "},
        {Value("DA Gen.2024"), "XXX!!!.!!!!", "DA GEN.2024"},
        {Value("A dic.2025"), "XX!!!.!!!!", "A DIC.2025"},
        {Value("Ricavo"), "XXXXXX", "Ricavo"},
        {Value("Costo"), "XXXXXX", "Costo "},
        {Value("centro"), "XXXXXXXXXXXXXXX", "centro         "},
        {Value("2026"), "XXXX", "2026"},
        {Value("Attività di più giorni, descrizione lunga oltre quaranta"), kForty,
         "Attività di più giorni, descrizione lung"},
        {Value("spese"), "@! XXXX", "SPES"},
        {Value("caffè"), "!!!!", "CAFF"},
        {Value("caffè"), "!!!!!!", "CAFFÈ "},
        {Value("ab"), "X→X", "a→ "},
        {Value("più"), "@! XXXX", "PIÙ "},
        // numbers with functions only, logicals, none
        {N("0"), "@ZE", " "},
        {N("-1234.5"), "@ZE", "-1234,5"},
        {N("-3"), "@)", "(3)"},
        {Value(true), "!", "S"},
        {Value(), "99", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRANSFORM(c.value, c.picture), c.out)
            << c.value.describe() << " with \"" << c.picture << "\"";
}

// A text laid into a template of copying or capital positions, against the
// text cut or padded by hand: every length around the template's, ASCII and
// accented, into a fresh string, one that holds a longer text already, and
// the string the text itself lies in.
TEST(Picture, TextsCutPaddedAndInCapitals) {
    // Widths run from one place to forty, all shorter than the source, so each template meets
    // texts that are too short and too long. "99999" belongs here because text passes through
    // digit places unchanged, letters included.
    const std::string templates[] = {"!",
                                     "XXXX",
                                     "!!!!!!!!!!",
                                     "@! XXXXXXXXX",
                                     "99999",
                                     std::string(40, 'X'),
                                     std::string(15, '!')};
    const std::string source = "Registrazione 123 del centro di costo n. 17, più lunga";
    for (const std::string& t : templates) {
        const Picture picture(t);
        // One flag is enough for the whole text: no template here mixes "!" places with plain X
        // places, and the "@!" function turns X places into capitals as well.
        const bool upper = t.find('!') != std::string::npos;
        const size_t width = picture.templ().size();
        for (size_t n = 0; n <= source.size(); ++n) {
            const std::string text = source.substr(0, n);
            // ù is stored as C3 B9, so the one cut that falls between its bytes is left out. The
            // empty text is tested first because back() needs a character.
            if (!text.empty() && static_cast<unsigned char>(text.back()) == 0xC3)
                continue;  // half a character
            size_t chars = 0;
            std::string shown;
            // i steps over bytes and chars over characters; the loop ends with the text or the
            // template, whichever is shorter.
            for (size_t i = 0; i < text.size() && chars < width; ++chars) {
                const size_t len = static_cast<unsigned char>(text[i]) >= 0xC0 ? 2 : 1;
                shown += upper && len == 1 ? std::string(1, upperAscii(text[i]))
                         : upper           ? std::string("Ù")
                                           : text.substr(i, len);
                i += len;
            }
            // The loop stops at width, so this unsigned difference cannot wrap round. For "Reg" in
            // "XXXX" it is 1 and adds one blank.
            shown.append(width - chars, ' ');
            EXPECT_EQ(picture.formatText(text), shown) << "\"" << text << "\" in " << t;
            // Eighty marks are more than the widest template holds, so any "#" left behind would
            // show that old content survived.
            std::string longer(80, '#');
            picture.formatText(text, longer);
            EXPECT_EQ(longer, shown) << "over a longer text: \"" << text << "\" in " << t;
            std::string inside = text;
            // The view points into the very string that receives the result. Writing output before
            // the input has been read would destroy characters still needed, so this call holds
            // formatText to allowing the same string as source and target.
            picture.formatText(std::string_view(inside), inside);
            EXPECT_EQ(inside, shown) << "from its own string: \"" << text << "\" in " << t;
        }
    }
}

TEST(Picture, TypedInputIsReadBack) {
    Settings::instance().reset();
    // Accepted entries. A lone point before three digits groups thousands, so "1.234" is 1234, yet
    // "0.500" is 0.5. Where both separators occur the last one marks the decimals, as in
    // "1.234,50" and "1,234.50". A minus may stand in front or behind, or be given as parentheses,
    // and an empty number is 0.
    struct Case {
        const char* typed;
        const char* picture;
        Value::Kind kind;
        // Trailing blanks stay while they fit: "ab  " fills four places and keeps both, whereas
        // "centro Più" loses the three typed after its tenth character.
        Value out;
    } ok[] = {
        {"1.234,50", "@ZE 999,999,999.99", Value::Kind::Number, N("1234.5")},
        {"1234,5", "@ZE 999,999,999.99", Value::Kind::Number, N("1234.5")},
        {" 12.5 ", "@ZE 999,999,999.99", Value::Kind::Number, N("12.5")},
        {"1.234", "@ZE 999,999,999.99", Value::Kind::Number, N("1234")},
        {"0.500", "@ZE 999,999,999.99", Value::Kind::Number, N("0.5")},
        {"1.234.567,00", "@ZE 999,999,999.99", Value::Kind::Number, N("1234567")},
        {"-1.234,56", "@ZE 999,999,999.99", Value::Kind::Number, N("-1234.56")},
        {"(10,00)", "@ZE 999,999,999.99", Value::Kind::Number, N("-10")},
        {"10-", "@ZE 999,999,999.99", Value::Kind::Number, N("-10")},
        {"", "@ZE 999,999,999.99", Value::Kind::Number, N("0")},
        {"1.234,00", "@ZE 99,999,999", Value::Kind::Number, N("1234")},
        {"-9", "@ZE 99", Value::Kind::Number, N("-9")},
        {"1,234.50", "@( 999,999,999.99", Value::Kind::Number, N("1234.5")},
        {"1,5", "@( 999,999,999.99", Value::Kind::Number, N("1.5")},
        {"17/12/2026", "99/99/9999", Value::Kind::Date, Value(Date(2026, 12, 17))},
        {"17-12-26", "99/99/9999", Value::Kind::Date, Value(Date(2026, 12, 17))},
        {"  -  -    ", "99/99/9999", Value::Kind::Date, Value(Date())},
        {"ab12", "!!!!", Value::Kind::Text, Value("AB12")},
        {"ab  ", "!!!!", Value::Kind::Text, Value("AB  ")},
        {"2026", "9999", Value::Kind::Text, Value("2026")},
        {"00012", "99999", Value::Kind::Text, Value("00012")},
        {"città", "@!", Value::Kind::Text, Value("CITTÀ")},
        {"centro Più   ", "XXXXXXXXXX", Value::Kind::Text, Value("centro Più")},
        {"x", "!", Value::Kind::Text, Value("X")},
        {"s", "!", Value::Kind::Logical, Value(true)},
    };
    for (const auto& c : ok) {
        PictureInput in = parsePictureInput(c.typed, c.picture, c.kind);
        // Ends the test at a refused entry, because the next check dereferences the value.
        ASSERT_TRUE(in) << c.typed << " with " << c.picture << ": " << in.error;
        EXPECT_EQ(*in.value, c.out)
            << c.typed << " with " << c.picture << " gave " << in.value->describe();
    }
    // Refused entries. Under "@ZE" a comma marks decimals, so "12,345" has three of them where the
    // picture allows two. "-10" has no more digits than "99" has places, but its sign finds no
    // room, while "-9" above fits.
    struct Bad {
        const char* typed;
        const char* picture;
        Value::Kind kind;
        // A fragment of the message is enough to match. Places are counted from 1, so the letter
        // in "20a6" is at position 3.
        const char* says;
    } bad[] = {
        {"abc", "@ZE 999,999,999.99", Value::Kind::Number, "non numerico"},
        {"12,345", "@ZE 999,999,999.99", Value::Kind::Number, "al massimo 2"},
        {"1.2.3", "@ZE 999,999,999.99", Value::Kind::Number, "Separatori"},
        {"1,2,3", "@ZE 999,999,999.99", Value::Kind::Number, "Separatori"},
        {"1234567890", "@ZE 999,999,999.99", Value::Kind::Number, "al massimo 9 cifre"},
        {"100", "@ZE 99", Value::Kind::Number, "al massimo 2 cifre"},
        {"-10", "@ZE 99", Value::Kind::Number, "segno meno"},
        {"1,5", "@ZE 99", Value::Kind::Number, "non ammette decimali"},
        {"--1", "@ZE 99", Value::Kind::Number, "non numerico"},
        {"31-02-2026", "99/99/9999", Value::Kind::Date, "gg-mm-aaaa"},
        {"abcde", "!!!!", Value::Kind::Text, "al massimo 4 caratteri"},
        {"20a6", "9999", Value::Kind::Text, "posizione 3"},
        {"漢", "XXXXXXXXXXXXXXX", Value::Kind::Text, "code page 858"},
        {"forse", "!", Value::Kind::Logical, "S o N"},
    };
    for (const auto& c : bad) {
        PictureInput in = parsePictureInput(c.typed, c.picture, c.kind);
        EXPECT_FALSE(in) << c.typed << " with " << c.picture;
        EXPECT_NE(in.error.find(c.says), std::string::npos) << c.typed << ": " << in.error;
    }
}
