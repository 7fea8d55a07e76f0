// DBF tables: layout on disk, values in and out, the end position, refused
// values and damaged files.
#include "platform/data/dbf_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/data/tables.h"
#include "platform/runtime/codepage.h"
#include "support/print_value.h"
#include "support/shared_fixtures.h"
#include "support/temp_folder.h"

using namespace corvenzia;
using corvenzia::testing::TempFolder;

namespace {

// Binary mode keeps each byte as stored. A file that cannot be opened gives an empty vector
// instead of an error, so it shows up in the caller's size or content checks.
std::vector<unsigned char> readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& p, const std::vector<unsigned char>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// These widths fix the numbers used throughout the tests: the header takes 32 + 4 * 32 + 1 = 161
// bytes and a row 1 + 10 + 15 + 8 + 1 = 35, the first byte being the deletion mark. A change here
// means recomputing the offsets and sizes written out below.
const std::vector<FieldDef> kSample = {
    FieldDef::character("CODE", 10),
    FieldDef::numeric("AMOUNT", 15, 2),
    FieldDef::date("DAY"),
    FieldDef::logical("OK"),
};

// Appends a row under its own lock and releases it.
void appendRow(DbfFile& t, const std::vector<Value>& values) {
    // A failed ASSERT leaves only this helper, not the test that called it. Values go in by
    // position, so their order must be that of the field list.
    ASSERT_TRUE(t.appendBlank());
    for (size_t i = 0; i < values.size(); ++i) t.put(i, values[i]);
    t.unlockRecords();
}

// Only DataError is caught; another exception goes through and fails the test. When nothing is
// thrown the fixed text comes back, so a search for the expected words fails and the output tells
// why.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DataError& e) {
        return e.what();
    }
    return "(nessun errore)";
}

}  // namespace

TEST(DbfFile, HeaderAndRecordBytesFollowTheLayout) {
    TempFolder dir;
    {
        // The inner block ends, and the table is closed, before the bytes are read, so the checks
        // see what reached the disk rather than what a handle still holds.
        auto t = DbfFile::create(dir / "SAMPLE.DBF", "SAMPLE", kSample);
        appendRow(*t, {"A1", Decimal::fromScaled(-123450, 2), Date(2024, 1, 15), true});
        t->close();
    }
    auto b = readBytes(dir / "SAMPLE.DBF");
    // One row makes 161 + 35 bytes, and the end mark makes the file 197 bytes long.
    const size_t header = 32 + 4 * 32 + 1, record = 1 + 10 + 15 + 8 + 1;
    ASSERT_EQ(b.size(), header + record + 1);

    Date today = Date::today();
    EXPECT_EQ(b[0], 0x03);
    // The year is one byte counted from 1900, so 2026 is stored as 126.
    EXPECT_EQ(b[1], today.year() - 1900);
    EXPECT_EQ(b[2], today.month());
    EXPECT_EQ(b[3], today.day());
    // Numbers of several bytes are stored low byte first: the row count 1 is 1, 0, 0, 0, and the
    // header length 161 is 0xA1, 0x00.
    EXPECT_EQ((std::vector<unsigned char>(b.begin() + 4, b.begin() + 8)),
              (std::vector<unsigned char>{1, 0, 0, 0}));
    EXPECT_EQ(b[8] | b[9] << 8, static_cast<int>(header));
    EXPECT_EQ(b[10] | b[11] << 8, static_cast<int>(record));
    for (int i = 12; i < 28; ++i) EXPECT_EQ(b[i], 0) << "header byte " << i;
    EXPECT_EQ(b[28], 0x00);  // no structural index announced
    EXPECT_EQ(b[29], 0x02);  // code page 850
    EXPECT_EQ(b[30], 0);
    EXPECT_EQ(b[31], 0);

    struct Desc {
        const char* name;
        char type;
        int offset, length, decimals;
    };
    // Offsets count from the start of the row, where byte 0 is the deletion mark. The first field
    // is therefore at 1, and each next one follows by the width before it: 1 + 10 = 11, 11 + 15 =
    // 26, 26 + 8 = 34.
    const Desc expected[] = {{"CODE", 'C', 1, 10, 0},
                             {"AMOUNT", 'N', 11, 15, 2},
                             {"DAY", 'D', 26, 8, 0},
                             {"OK", 'L', 34, 1, 0}};
    for (size_t i = 0; i < 4; ++i) {
        const unsigned char* d = &b[32 + 32 * i];
        // A name takes 11 bytes in the descriptor; the twelfth byte here stays zero, so the copy
        // is a terminated string even if all 11 are in use.
        char name[12] = {};
        std::memcpy(name, d, 11);
        EXPECT_STREQ(name, expected[i].name);
        for (size_t k = std::strlen(expected[i].name); k < 11; ++k) EXPECT_EQ(d[k], 0);
        EXPECT_EQ(d[11], expected[i].type);
        EXPECT_EQ(d[12] | d[13] << 8 | d[14] << 16 | d[15] << 24, expected[i].offset);
        EXPECT_EQ(d[16], expected[i].length);
        EXPECT_EQ(d[17], expected[i].decimals);
        for (int k = 18; k < 32; ++k) EXPECT_EQ(d[k], 0) << expected[i].name << " byte " << k;
    }
    EXPECT_EQ(b[header - 1], 0x0D);
    std::string row(b.begin() + header, b.begin() + header + record);
    // Text is filled with blanks on the right and numbers on the left: "A1" is followed by 8
    // blanks of its own field and 7 of AMOUNT, since "-1234.50" takes 8 of its 15 characters. The
    // date is year, month, day without separators, and the leading blank means not deleted.
    EXPECT_EQ(row, " A1               -1234.5020240115T");
    EXPECT_EQ(b.back(), 0x1A);
}

TEST(DbfFile, EveryFieldTypeRoundTripsThroughTheFile) {
    TempFolder dir;
    const std::vector<FieldDef> fields = {
        FieldDef::character("DESCR", 30), FieldDef::numeric("IMPORT", 15, 2),
        FieldDef::numeric("QUOTE", 2),    FieldDef::date("DATA"),
        FieldDef::logical("FLAG"),        FieldDef::character("EMPTY", 3)};
    // The rows are picked for their limits: 999999999999.99 fills all 15 characters of IMPORT, 99
    // fills QUOTE, 29 February exists only in a leap year, and Date() has to come back as an empty
    // date.
    const std::vector<std::vector<Value>> rows = {
        {"Caffè 5€ più tè", Decimal::fromScaled(99999999999999, 2), 99, Date(2024, 2, 29), true,
         ""},
        {"àèéìòù °", Decimal::fromScaled(-99999999999, 2), 0, Date(), false, "x"},
        {"", Decimal(0), 1, Date(1900, 1, 1), false, "abc"},
    };
    {
        auto t = DbfFile::create(dir / "ROUND.DBF", "ROUND", fields);
        for (const auto& r : rows) appendRow(*t, r);
    }
    auto t = DbfFile::open(dir / "ROUND.DBF");
    ASSERT_EQ(t->recCount(), rows.size());
    // The first text has 15 characters but takes 20 bytes in UTF-8, so it gets 15 blanks to reach
    // 30 characters; counting its bytes would give only 10.
    auto pad = [](std::string s, size_t bytes) {
        // Padding counts characters, not UTF-8 bytes.
        return s + std::string(bytes - utf8Length(s), ' ');
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        t->goTo(static_cast<uint32_t>(r + 1));
        // Reading goes by name in either case and by position, so all these ways must lead to the
        // same stored field.
        EXPECT_EQ(t->get("DESCR"), Value(pad(rows[r][0].text(), 30))) << r;
        EXPECT_EQ(t->get("import"), rows[r][1]) << r;
        EXPECT_EQ(t->get(2), rows[r][2]) << r;
        EXPECT_EQ(t->get("DATA"), rows[r][3]) << r;
        EXPECT_EQ(t->get("FLAG"), rows[r][4]) << r;
        EXPECT_EQ(t->get("EMPTY"), Value(pad(rows[r][5].text(), 3))) << r;
    }
    // On disk the texts are code page 858: the euro sign is byte 0xD5.
    t->goTo(1);
    EXPECT_EQ(t->raw(0).substr(0, 15), "Caff\x8a 5\xd5 pi\x97 t\x8a");
}

TEST(DbfFile, FieldNamesAreFoundInAnyCaseAndOnlyWhole) {
    TempFolder dir;
    auto t = DbfFile::create(dir / "NAMES.DBF", "NAMES",
                             {FieldDef::character("A", 1), FieldDef::character("AB", 1),
                              FieldDef::character("AB_1234567", 1), FieldDef::character("Z", 1),
                              FieldDef::character("CONTO", 1)});
    // Besides case and length, the list tries names that a careless comparison would accept. The
    // strings built with a length of 3 hold a zero byte, which would end a C string early and make
    // "AB\0" match AB; "\xc3\x81" is an accented capital A, which must not be taken for A.
    const struct {
        std::string name;
        int index;
    } cases[] = {
        {"A", 0},
        {"a", 0},
        {"ab", 1},
        {"aB", 1},
        {"ab_1234567", 2},
        {"Z", 3},
        {"z", 3},
        {"AB_123456", -1},
        {"AB_12345678", -1},
        {"", -1},
        {"B", -1},
        {std::string("AB\0", 3), -1},
        {std::string("A\0B", 3), -1},
        {"\xc3\x81", -1},
        {std::string(20, 'A'), -1},
        {"conto", 4},
        {"CONT", -1},
        {"CONTOX", -1},
        {"ab_1234567 ", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(t->fieldIndex(c.name), c.index) << c.name;
}

TEST(DbfFile, EndPositionReadsEveryFieldEmpty) {
    TempFolder dir;
    auto t = DbfFile::create(dir / "E.DBF", "E", kSample);
    // An empty table stands at the beginning and the end at once, on record 1, which is the row
    // count plus one.
    EXPECT_TRUE(t->eof());
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recNo(), 1u);
    appendRow(*t, {"A", Decimal(5), Date(2024, 1, 1), true});
    appendRow(*t, {"B", Decimal(7), Date(2024, 1, 2), true});

    // Run after each of three ways to the end: one step past the last row, record 0, and a number
    // beyond the count. Each must land on the same position, record 3 for two rows, with blank
    // text, zero, an empty date and false.
    auto expectEmpty = [&] {
        EXPECT_TRUE(t->eof());
        EXPECT_EQ(t->recNo(), 3u);
        EXPECT_EQ(t->get("CODE"), Value(std::string(10, ' ')));
        EXPECT_EQ(t->get("AMOUNT"), Value(Decimal(0)));
        EXPECT_EQ(t->get("DAY"), Value(Date()));
        EXPECT_EQ(t->get("OK"), Value(false));
        EXPECT_FALSE(t->deleted());
    };
    t->goBottom();
    EXPECT_EQ(t->recNo(), 2u);
    EXPECT_FALSE(t->eof());
    t->skip(1);
    expectEmpty();
    t->goTo(0);
    expectEmpty();
    t->goTo(99);
    expectEmpty();
    // With no current row, locking reports failure by returning false, while a write throws.
    EXPECT_FALSE(t->lockRecord());
    EXPECT_NE(messageOf([&] { t->put("CODE", "X"); }).find("nessun record corrente"),
              std::string::npos);

    t->skip(-1);  // back from the end: the last row
    EXPECT_EQ(t->recNo(), 2u);
    EXPECT_EQ(t->get("CODE"), Value("B         "));
    t->skip(-5);  // before the first: the first row, bof
    EXPECT_TRUE(t->bof());
    EXPECT_FALSE(t->eof());
    EXPECT_EQ(t->recNo(), 1u);

    // A natural-order walk sees both rows, then the end.
    Decimal sum;
    int rows = 0;
    for (t->goTop(); !t->eof(); t->skip()) {
        sum += t->get("AMOUNT").number();
        ++rows;
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(sum, Decimal(12));
}

TEST(DbfFile, WalkAcrossReadAheadBlocksWithWritesOnTheWay) {
    TempFolder dir;
    const int rows = 20000;  // several read-ahead blocks of 35-byte rows
    auto t = DbfFile::create(dir / "WALK.DBF", "WALK", kSample);
    // The file lock covers both the appends and the later changes: unlockRecords gives up only the
    // row locks, so the walk can put values without locking each row.
    ASSERT_TRUE(t->lockFile());
    for (int i = 1; i <= rows; ++i) {
        ASSERT_TRUE(t->appendBlank());
        t->put(1, i);
        t->unlockRecords();
    }
    // Under the file lock, change every 997th row during a forward walk.
    int seen = 0;
    // AMOUNT holds the row's own number, so a row skipped, repeated or read from the wrong place
    // in a block fails at once. The value is compared before it is changed, and the write must not
    // disturb the rows already read ahead.
    for (t->goTop(); !t->eof(); t->skip()) {
        ++seen;
        ASSERT_EQ(t->get(1), Value(seen)) << seen;
        if (seen % 997 == 0) t->put(1, -seen);
    }
    EXPECT_EQ(seen, rows);
    t->unlockFile();
    t.reset();

    auto again = DbfFile::open(dir / "WALK.DBF");
    Decimal sum;
    for (again->goTop(); !again->eof(); again->skip()) sum += again->get(1).number();
    // Turning v into -v lowers the total by 2v. Of 20000 rows 20 are changed, 997 to 19940, which
    // add up to 997 * 210 = 209370; the expected sum is therefore 200010000 - 418740 = 199591260.
    const long long changed = 997LL * (20 * 21 / 2);  // 997 * (1 + .. + 20)
    EXPECT_EQ(sum, Decimal(static_cast<long long>(rows) * (rows + 1) / 2 - 2 * changed));
    again->goTo(997 * 7);
    EXPECT_EQ(again->get(1), Value(-997 * 7));
}

TEST(DbfFile, WriteHookSeesEveryRowThatReachesTheFile) {
    TempFolder dir;
    auto t = DbfFile::create(dir / "H.DBF", "H", {FieldDef::character("K", 2)});
    std::vector<std::string> log;
    // The hook gets whole rows with their deletion mark, three bytes for this table; for a new row
    // the text before is empty.
    t->setWriteHook([&](uint32_t recno, std::string_view before, std::string_view after) {
        log.push_back(std::to_string(recno) + ":[" + std::string(before) + "]->[" +
                      std::string(after) + "]");
    });
    ASSERT_TRUE(t->appendBlank());
    t->put("K", "ab");
    // Changes to a locked row are gathered and written once when the lock is released, so the
    // value "ab" never shows up in the log.
    t->put("K", "cd");  // one write for both changes
    t->unlockRecords();
    t->goTop();  // moving writes nothing
    ASSERT_TRUE(t->lockRecord());
    t->setDeleted(true);
    t->skip();
    t->unlockRecords();
    // Exactly three writes are expected: the blank row, both puts together, and the deletion mark.
    // Moving about with goTop and skip must add no entry of its own.
    EXPECT_EQ(log, (std::vector<std::string>{"1:[]->[   ]", "1:[   ]->[ cd]", "1:[ cd]->[*cd]"}));
}

TEST(DbfFile, RefusedValuesLeaveTheRowAsItWas) {
    TempFolder dir;
    auto t = DbfFile::create(
        dir / "DETTAGLI.DBF", "DETTAGLI",
        {FieldDef::character("DET_DESCR", 5), FieldDef::numeric("DET_IMPORT", 15, 2),
         FieldDef::numeric("DET_QUOTE", 2), FieldDef::date("REG_DATA")});
    appendRow(*t, {"ok", Decimal(1), 1, Date()});
    // The row stays locked throughout the cases, so a put is refused for its value or its field
    // name and not for want of a lock.
    ASSERT_TRUE(t->lockRecord());

    struct Case {
        const char* field;
        Value value;
        const char* says;
    };
    // The numbers lie just past the limits. 1000000000000.00 and -100000000000.00 both need 16
    // characters where 15 fit, as the sign takes one; 100 and -10 need three where DET_QUOTE has
    // two.
    const Case cases[] = {
        {"DET_IMPORT", Decimal::fromScaled(1000000000000, 0),
         "DET_IMPORT (15,2)"},  // 13 digits + ".00"
        {"DET_IMPORT", -Decimal::fromScaled(100000000000, 0), "DET_IMPORT (15,2)"},
        {"DET_QUOTE", 100, "DET_QUOTE (2,0)"},
        {"DET_QUOTE", -10, "DET_QUOTE (2,0)"},
        {"DET_QUOTE", "1", "DET_QUOTE vuole un valore di tipo numero"},
        {"DET_DESCR", 5, "DET_DESCR vuole un valore di tipo testo"},
        {"DET_DESCR", "北京", "DET_DESCR non può contenere"},
        {"REG_DATA", "20240101", "REG_DATA vuole un valore di tipo data"},
        {"NO_FIELD", 1, "campo inesistente: NO_FIELD"},
    };
    for (const Case& c : cases) {
        std::string msg = messageOf([&] { t->put(c.field, c.value); });
        EXPECT_NE(msg.find("Tabella DETTAGLI"), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        // xBase programs fill a number that is too wide with asterisks; the message must not carry
        // such a filler in place of the reason.
        EXPECT_EQ(msg.find('*'), std::string::npos) << msg;
    }
    // The largest values that fit are stored exactly; others round at the field's decimals.
    t->put("DET_IMPORT", Decimal::fromScaled(99999999999999, 2));
    EXPECT_EQ(t->raw(1), "999999999999.99");
    // -1.005 lies halfway between two storable values and goes away from zero, to -1.01.
    t->put("DET_IMPORT", Decimal::fromScaled(-1005, 3));
    EXPECT_EQ(t->raw(1), "          -1.01");
    t->put("DET_QUOTE", -9);
    EXPECT_EQ(t->raw(2), "-9");
    t->put("DET_DESCR", "troppo lungo");  // texts are cut to the width, as xBase does
    EXPECT_EQ(t->raw(0), "tropp");
    t->unlockRecords();
    t.reset();

    auto again = DbfFile::open(dir / "DETTAGLI.DBF");
    EXPECT_EQ(again->get("DET_IMPORT"), Value(Decimal::fromScaled(-101, 2)));
    EXPECT_EQ(again->get("DET_QUOTE"), Value(-9));
}

TEST(DbfFile, WritesNeedALockAndAWritableHandle) {
    TempFolder dir;
    auto t = DbfFile::create(dir / "W.DBF", "W", kSample);
    appendRow(*t, {"A", Decimal(1), Date(), false});
    t->goTop();
    EXPECT_NE(messageOf([&] { t->put("CODE", "B"); }).find("non è bloccato"), std::string::npos);
    EXPECT_NE(messageOf([&] { t->setDeleted(true); }).find("non è bloccato"), std::string::npos);
    ASSERT_TRUE(t->lockRecord());
    t->setDeleted(true);
    t->unlockRecords();
    // The right to write ends with the lock: the same handle on the same row is refused again once
    // it has been released.
    EXPECT_NE(messageOf([&] { t->put("CODE", "B"); }).find("non è bloccato"), std::string::npos);
    t.reset();

    auto b = readBytes(dir / "W.DBF");
    // The index 161 is the first byte after the header, which is the deletion mark of row 1.
    EXPECT_EQ(b[32 + 4 * 32 + 1], '*');  // deletion only marks the row

    auto ro = DbfFile::open(dir / "W.DBF", "W", DbfFile::Access::ReadOnly);
    EXPECT_TRUE(ro->deleted());
    EXPECT_EQ(ro->get("CODE"), Value("A         "));  // a deleted row still reads
    // On a read-only handle even the lock throws, unlike at the end position, where it only
    // returns false.
    EXPECT_NE(messageOf([&] { ro->lockRecord(); }).find("sola lettura"), std::string::npos);
    EXPECT_NE(messageOf([&] { ro->appendBlank(); }).find("sola lettura"), std::string::npos);

    // Creating a table never replaces a file that is already there; the caller gets an error
    // instead.
    EXPECT_NE(messageOf([&] { DbfFile::create(dir / "W.DBF", "W", kSample); }).find("esiste già"),
              std::string::npos);
    EXPECT_NE(
        messageOf([&] { DbfFile::open(dir / "NONE.DBF", "NONE"); }).find("Tabella NONE: il file"),
        std::string::npos);
}

TEST(DbfFile, DamagedFilesAreRefusedAndLeftUntouched) {
    TempFolder dir;
    {
        auto t = DbfFile::create(dir / "GOOD.DBF", "GOOD", kSample);
        appendRow(*t, {"A", Decimal(1), Date(2024, 1, 1), true});
        appendRow(*t, {"B", Decimal(2), Date(2024, 1, 2), false});
    }
    const auto good = readBytes(dir / "GOOD.DBF");
    const size_t header = 32 + 4 * 32 + 1, record = 35;
    // Gives the start of a field's 32-byte descriptor, fields counted from 0. Within it the name
    // starts at 0, the type is at 11, the width at 16 and the decimals at 17.
    auto desc = [](std::vector<unsigned char>& b, int field) { return &b[32 + 32 * field]; };

    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
        const char* says;
    };
    // Each case changes a single property of a file that is otherwise right, so the message can
    // come only from that check. The count cases show both sides: 3 with two rows present is a
    // truncated file, while 0 leaves two uncounted rows and is refused. A single uncounted row is
    // accepted, as the interrupted append further down shows.
    const Case cases[] = {
        {"shorter than a header", [](auto& b) { b.resize(20); }, "troppo corto"},
        {"cut inside the descriptors", [](auto& b) { b.resize(100); }, "troncato"},
        {"cut inside the rows", [&](auto& b) { b.resize(header + record + 10); }, "troncato"},
        {"count beyond the rows", [](auto& b) { b[4] = 3; }, "troncato"},
        {"count far below the rows", [](auto& b) { b[4] = 0; }, "conteggio dei record danneggiato"},
        {"not a table", [](auto& b) { b[0] = 0x00; }, "non è una tabella DBF"},
        {"foreign code page", [](auto& b) { b[29] = 0x57; }, "code page non gestita (segno 0x57)"},
        {"header length too small",
         [](auto& b) {
             // 40 bytes could not even hold the fixed part and one descriptor, which need 64.
             b[8] = 40;
             b[9] = 0;
         },
         "lunghezza dell'intestazione"},
        {"header length past the end",
         [](auto& b) {
             // The two bytes make 0x7FFF, or 32767, far beyond the 232 bytes of this file.
             b[8] = 0xFF;
             b[9] = 0x7F;
         },
         "troncato"},
        {"record length disagrees", [](auto& b) { b[10] = 36; }, "non corrisponde ai campi"},
        {"record length zero",
         [](auto& b) {
             b[10] = 0;
             b[11] = 0;
         },
         "lunghezza del record"},
        {"no terminator", [&](auto& b) { b[header - 1] = 'X'; }, "senza terminatore"},
        {"unknown field type", [&](auto& b) { desc(b, 1)[11] = 'X'; },
         "AMOUNT ha un tipo non gestito"},
        {"memo field", [&](auto& b) { desc(b, 0)[11] = 'M'; }, "CODE è un memo"},
        {"zero width", [&](auto& b) { desc(b, 0)[16] = 0; }, "CODE ha larghezza non valida"},
        {"date of width 7", [&](auto& b) { desc(b, 2)[16] = 7; }, "DAY ha larghezza non valida"},
        {"decimals as wide as the number", [&](auto& b) { desc(b, 1)[17] = 15; },
         "AMOUNT ha decimali"},
        {"empty field name", [&](auto& b) { desc(b, 2)[0] = 0; },
         "campo n. 3 ha un nome non valido"},
        {"name with a blank", [&](auto& b) { desc(b, 2)[1] = ' '; },
         "campo n. 3 ha un nome non valido"},
        {"repeated name", [&](auto& b) { std::memcpy(desc(b, 3), "DAY\0", 4); }, "ripetuto: DAY"},
    };
    for (const Case& c : cases) {
        // The damage is done to a copy, so no case inherits the changes of the one before.
        auto bytes = good;
        c.damage(bytes);
        writeBytes(dir / "DAMAGED.DBF", bytes);
        std::string msg = messageOf([&] { DbfFile::open(dir / "DAMAGED.DBF"); });
        EXPECT_NE(msg.find("Tabella DAMAGED: "), std::string::npos) << c.what << ": " << msg;
        EXPECT_NE(msg.find(c.says), std::string::npos) << c.what << ": " << msg;
        // A refused open must not repair or rewrite anything, so the file is compared byte by byte
        // with what was put there.
        EXPECT_EQ(readBytes(dir / "DAMAGED.DBF"), bytes) << c.what;
    }

    // A value another program stored as asterisks is an error, not a zero.
    auto bytes = good;
    // AMOUNT starts after the header, the deletion mark and the ten bytes of CODE. The table still
    // opens, because the layout is right; the error comes when the field is read and names the
    // record and the field.
    std::memcpy(&bytes[header + 1 + 10], "***************", 15);
    writeBytes(dir / "STARS.DBF", bytes);
    auto t = DbfFile::open(dir / "STARS.DBF");
    EXPECT_NE(messageOf([&] {
                  t->get("AMOUNT");
              }).find("record 1 ha un valore non numerico nel campo AMOUNT"),
              std::string::npos);
}

// Numbers read from the text another program may have stored: blanks on
// either side, a sign, a point anywhere, no digits before or after it; and
// texts that are no number, which are refused whatever their width.
TEST(DbfFile, NumbersAreReadFromTheirStoredText) {
    TempFolder dir;
    const std::vector<FieldDef> fields = {FieldDef::numeric("WIDE", 15, 2),
                                          FieldDef::numeric("NARROW", 5, 0)};
    struct Case {
        const char* text;
        const char* value;  // nullptr: refused
    };
    // The number in front is the field, 0 for WIDE and 1 for NARROW, and each text has exactly
    // that field's width. A point in the text counts more than the declared decimals: "1.5" is
    // read as such from a field with none, and -0.000001 keeps its six decimals in a field with
    // two.
    const std::vector<std::pair<int, Case>> cases = {
        {0, {"          12.50", "12.50000000"}},
        {0, {"       -1234.56", "-1234.56000000"}},
        {0, {"       +7      ", "7.00000000"}},
        {0, {"12345678       ", "12345678.00000000"}},
        {0, {"      1234567.8", "1234567.80000000"}},
        {0, {"     10000.99  ", "10000.99000000"}},
        {0, {"             1.", "1.00000000"}},
        {0, {"            .25", "0.25000000"}},
        {0, {"           -.5 ", "-0.50000000"}},
        {0, {"               ", "0.00000000"}},
        {0, {"   123456789.12", "123456789.12000000"}},
        {0, {"99999999999999.", "99999999999999.00000000"}},
        {0, {"      -0.000001", "-0.00000100"}},
        {0, {"      1.2.3    ", nullptr}},
        {0, {"       12 34   ", nullptr}},
        {0, {"              -", nullptr}},
        {0, {"              .", nullptr}},
        {0, {"             -.", nullptr}},
        {0, {"         1e5   ", nullptr}},
        {0, {"       --5     ", nullptr}},
        {0, {"     5-        ", nullptr}},
        {0, {"     ****      ", nullptr}},
        {1, {"  -12", "-12.00000000"}},
        {1, {"  1.5", "1.50000000"}},
        {1, {"12345", "12345.00000000"}},
        {1, {"    .", nullptr}},
        {1, {" 1 2 ", nullptr}},
    };
    {
        auto t = DbfFile::create(dir / "N.DBF", "N", fields);
        // The rows only provide room: their zeros are overwritten directly in the file, since put
        // would not store most of these spellings.
        for (size_t i = 0; i < cases.size(); ++i) appendRow(*t, {Decimal(0), Decimal(0)});
    }
    auto bytes = readBytes(dir / "N.DBF");
    const size_t header = 32 + 2 * 32 + 1, record = 21;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [field, c] = cases[i];
        // WIDE starts at byte 1 of the row and NARROW at 1 + 15 = 16. The first NARROW case has
        // index 22, so its text goes to 97 + 22 * 21 + 16 = 575.
        std::memcpy(&bytes[header + i * record + (field == 0 ? 1 : 16)], c.text,
                    std::strlen(c.text));
    }
    writeBytes(dir / "N.DBF", bytes);
    auto t = DbfFile::open(dir / "N.DBF");
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [field, c] = cases[i];
        t->goTo(static_cast<uint32_t>(i + 1));
        const Field& f = t->fields()[static_cast<size_t>(field)];
        if (c.value) {
            // Three ways judge the same text and must agree: number and get give the value or
            // throw, and damage returns nullptr for a readable text and something else for a
            // refused one.
            EXPECT_EQ(t->number(static_cast<size_t>(field)).toString(8), c.value) << c.text;
            EXPECT_EQ(t->get(static_cast<size_t>(field)).number().toString(8), c.value) << c.text;
            EXPECT_EQ(DbfFile::damage(f, c.text), nullptr) << c.text;
        } else {
            EXPECT_NE(messageOf([&] { t->get(static_cast<size_t>(field)); }).find("non numerico"),
                      std::string::npos)
                << c.text;
            EXPECT_THROW(t->number(static_cast<size_t>(field)), DataError) << c.text;
            EXPECT_NE(DbfFile::damage(f, c.text), nullptr) << c.text;
        }
    }
}

TEST(DbfFile, InterruptedAppendIsOverwrittenByTheNextOne) {
    TempFolder dir;
    {
        auto t = DbfFile::create(dir / "I.DBF", "I", kSample);
        appendRow(*t, {"A", Decimal(1), Date(), true});
    }
    // A row written but not yet counted: what a crash between the two writes leaves.
    auto b = readBytes(dir / "I.DBF");
    // The end mark goes first, because the uncounted row takes its place and brings a mark of its
    // own. The text is 1 + 10 + 15 + 8 + 1 = 35 bytes, a complete row.
    b.pop_back();
    std::string ghost = " GHOST     " + std::string(11, ' ') + "9.00" + "20240101T\x1a";
    b.insert(b.end(), ghost.begin(), ghost.end());
    writeBytes(dir / "I.DBF", b);

    auto t = DbfFile::open(dir / "I.DBF");
    // The count in the header decides, not the length of the file, so the extra row stays
    // invisible.
    EXPECT_EQ(t->recCount(), 1u);
    appendRow(*t, {"B", Decimal(2), Date(), false});
    t.reset();
    auto again = DbfFile::open(dir / "I.DBF");
    ASSERT_EQ(again->recCount(), 2u);
    again->goTo(2);
    EXPECT_EQ(again->get("CODE"), Value("B         "));
    // 161 + 2 * 35 + 1 = 232 bytes: the new row was written over the uncounted one, not behind it.
    EXPECT_EQ(std::filesystem::file_size(dir / "I.DBF"), 32 + 4 * 32 + 1 + 2 * 35 + 1u);
}

TEST(DbfFile, ReadsTablesOfOtherXbasePrograms) {
    TempFolder dir;
    // Hand-made: the later variant with a backlink after the descriptors (so the
    // header is longer than its fields need), garbage where some writers leave
    // the field offset, lower-case names, no end mark.
    auto make = [](unsigned char codePage) {
        std::vector<unsigned char> b(32, 0);
        b[0] = 0x30;
        b[4] = 1;
        // The sum is 360, stored low byte first as 0x68, 0x01. The rows start there and not after
        // the terminator, so a reader must go by the stored header length.
        const size_t header = 32 + 2 * 32 + 1 + 263;
        b[8] = header & 0xFF;
        b[9] = header >> 8;
        b[10] = 1 + 6 + 5;
        b[29] = codePage;
        auto addField = [&](const char* name, char type, int len, int dec) {
            std::vector<unsigned char> d(32, 0);
            std::memcpy(d.data(), name, std::strlen(name));
            d[11] = static_cast<unsigned char>(type);
            // A nonsense offset, far beyond the 12-byte row, which makes any reader that trusts it
            // fail.
            d[12] = 0xEE, d[13] = 0xBE, d[14] = 0x12, d[15] = 0x00;
            d[16] = static_cast<unsigned char>(len);
            d[17] = static_cast<unsigned char>(dec);
            b.insert(b.end(), d.begin(), d.end());
        };
        addField("name", 'C', 6, 0);
        addField("VAL", 'F', 5, 1);
        b.push_back(0x0D);
        b.resize(header, 0);
        std::string row = " Citt\x85  -2.5";
        b.insert(b.end(), row.begin(), row.end());
        return b;
    };
    // The same bytes must read alike under each of these marks, with 0x85 as à, and codePageMark
    // gives back the mark as it was stored.
    for (unsigned char mark : {0x00, 0x02, 0x12}) {
        writeBytes(dir / "OTHER.DBF", make(mark));
        auto t = DbfFile::open(dir / "OTHER.DBF", "", DbfFile::Access::ReadOnly);
        EXPECT_EQ(t->name(), "OTHER");
        EXPECT_EQ(t->codePageMark(), mark);
        ASSERT_EQ(t->recCount(), 1u);
        // Worked out from the widths, 1 for the deletion mark plus 6 for the first field, not
        // taken from the descriptor.
        EXPECT_EQ(t->fields()[1].offset, 7);
        EXPECT_EQ(t->get("NAME"), Value("Città "));
        EXPECT_EQ(t->get("val"), Value(Decimal::fromScaled(-25, 1)));
        t->skip();
        EXPECT_TRUE(t->eof());
    }
}

TEST(DbfFile, ReadsTheGoldenTableOfAnIndependentLibrary) {
    SKIP_WITHOUT_SHARED_FIXTURES("cdx-golden");
    auto t = DbfFile::open(corvenzia::testing::sharedFixtures() / "cdx-golden/SMALL.DBF", "SMALL",
                           DbfFile::Access::ReadOnly);
    ASSERT_EQ(t->recCount(), 12u);
    ASSERT_EQ(t->fields().size(), 4u);
    EXPECT_EQ(t->headerLength(), 161u);
    EXPECT_EQ(t->recordLength(), 74u);

    EXPECT_EQ(t->get("CODE"), Value("A1        "));
    EXPECT_EQ(t->get("AMOUNT"), Value(Decimal::fromScaled(12, 1)));
    EXPECT_EQ(t->get("DAY"), Value(Date(2024, 1, 15)));
    // The 24 counts bytes: the text has 23 characters, and è takes two bytes in UTF-8.
    EXPECT_EQ(t->get("DESCR").text().substr(0, 24), "Caffè espresso al banco");
    t->goTo(2);
    EXPECT_NE(t->get("DESCR").text().find("€ 12,50"), std::string::npos);
    t->goTo(9);
    EXPECT_EQ(t->get("AMOUNT"), Value(-Decimal::fromScaled(9999999, 2)));
    t->goTo(5);
    EXPECT_EQ(t->get("AMOUNT"), Value(Decimal::fromScaled(12345678901234, 2)));

    int deleted = 0, blankDates = 0;
    // A walk in natural order also stops at deleted rows, which is why the one deleted row can be
    // counted here.
    for (t->goTop(); !t->eof(); t->skip()) {
        deleted += t->deleted();
        blankDates += t->get("DAY").date().empty();
    }
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(blankDates, 1);
}

TEST(Tables, FieldListsInTheirOrderAndWidths) {
    // Writes each field as name, type letter and width, with the decimals for numbers only, such
    // as DET_IMPORT:N15.2. One string then checks names, order and widths together, and a failure
    // prints the whole list.
    auto names = [](const std::vector<FieldDef>& f) {
        std::string s;
        for (const auto& d : f)
            s += d.name + ":" + static_cast<char>(d.type) + std::to_string(d.length) +
                 (d.type == FieldType::Numeric ? "." + std::to_string(d.decimals) : "") + " ";
        return s;
    };
    EXPECT_EQ(names(dettagliFields()),
              "REG_ANNO:C4 REG_NUMERO:C5 DET_RIGA:C3 REG_DATA:D8 DET_MESE:C2 DET_ANNO:C4 "
              "DET_CONTO:C10 DET_TIPO:C1 DET_GRUPPO:C5 DET_CENCOS:C15 DET_COMM:C10 DET_SERV:C5 "
              "DET_IMPORT:N15.2 DET_DESCR:C40 DET_QUOTE:N2.0 DET_DAT_Q:D8 ");
    EXPECT_EQ(names(pianoFields()),
              "CONTO:C10 PIA_DESCR:C40 PIA_CENCOS:C2 PIA_COMM:C2 PIA_TIPO:C1 PIA_GRUPPO:C5 ");
    std::string budget = "BUD_CENCOS:C15 BUD_TIPO:C1 BUD_GRUPPO:C5 BUD_ANNO:C4 ";
    for (const char* m :
         {"GEN", "FEB", "MAR", "APR", "MAG", "GIU", "LUG", "AGO", "SET", "OTT", "NOV", "DIC"})
        budget += std::string("BUD_") + m + ":N15.0 ";
    budget += "BUD_TOT:N15.0 ";
    for (const char* m :
         {"GEN", "FEB", "MAR", "APR", "MAG", "GIU", "LUG", "AGO", "SET", "OTT", "NOV", "DIC"})
        budget += std::string("CON_") + m + ":N15.2 ";
    budget += "CON_TOT:N15.2 ";
    EXPECT_EQ(names(budgetFields()), budget);
    EXPECT_EQ(names(recoverFields()), names(dettagliFields()));
    // The name is found in any case and the result is the address of the very same list, not a
    // copy; a table without a list gives nullptr.
    EXPECT_EQ(tableFields("budget"), &budgetFields());
    EXPECT_EQ(tableFields("TAB_GRUP"), nullptr);

    // Every list makes a table, and the widest value its pictures show fits.
    TempFolder dir;
    for (const char* name : {"DETTAGLI", "BUDGET", "PIANO", "RECOVER"}) {
        auto t = DbfFile::create(dir / (std::string(name) + ".DBF"), name, *tableFields(name));
        ASSERT_TRUE(t->appendBlank());
        for (size_t i = 0; i < t->fields().size(); ++i) {
            const Field& f = t->fields()[i];
            if (f.type != FieldType::Numeric) continue;
            // A quota count, or a year total of twelve of the largest monthly amounts.
            Decimal widest =
                f.name == "DET_QUOTE" ? Decimal(99) : -Decimal::fromScaled(119999999988, 2);
            // The total is 12 * -99999999.99 = -1199999999.88, 14 of the 15 characters. A field
            // without decimals gets it rounded to -1200000000 first, so that the value read back
            // can equal the one put in.
            if (f.decimals == 0) widest = widest.round(0);
            t->put(i, widest);
            EXPECT_EQ(t->get(i), Value(widest)) << name << "." << f.name;
        }
        t->unlockRecords();
    }
    // The widths in the list above add up to 137, and the deletion mark makes 138.
    EXPECT_EQ(DbfFile::open(dir / "DETTAGLI.DBF")->recordLength(), 138u);
}
