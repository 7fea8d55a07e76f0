// The save cycle beneath the registration form: the split into monthly quotas,
// the competence month as stored, and two workstations saving into one
// registration at once, in one process and in two.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "core/rebuild.h"
#include "registration_fixture.h"

using namespace corvenzia;
using corvenzia::testing::cents;
using corvenzia::testing::onStation;
using corvenzia::testing::RegistrationTest;

namespace {

// Flattens the rows into one string, so a single comparison checks line code, month, year and
// amount, and a failure prints them together. Each row ends in "; ", the last one included, which
// is why the expected texts end in a blank.
std::string describe(const std::vector<QuotaRow>& rows) {
    std::string s;
    for (const auto& r : rows)
        s += r.riga + " " + r.mese + "/" + r.anno + " " + r.amount.toString(2) + "; ";
    return s;
}

// The quotas after the first are the amount divided and rounded to cents; the first takes what is
// left. For 100.00 in 6, five times 16.67 is 83.35, so the first gets 16.65, less than the others;
// for 100.00 in 3 it gets 33.34. A negative amount splits as the mirror of its positive.
TEST(QuotaSplit, QuotasRoundToCentsTheFirstTakesTheRestAndMonthsRunIntoTheNextYear) {
    struct Case {
        const char* amount;
        int quotas;
        Date from;
        const char* rows;
    };
    const Case cases[] = {
        {"100.00", 3, Date(2005, 11, 15),
         "004 11/2005 33.34; 005 12/2005 33.33; 006 01/2006 33.33; "},
        {"100.00", 6, Date(2005, 1, 1),
         "004 01/2005 16.65; 005 02/2005 16.67; 006 03/2005 16.67; 007 04/2005 16.67; "
         "008 05/2005 16.67; 009 06/2005 16.67; "},
        {"0.01", 3, Date(2005, 5, 2), "004 05/2005 0.01; 005 06/2005 0.00; 006 07/2005 0.00; "},
        {"-100.00", 3, Date(2005, 5, 2),
         "004 05/2005 -33.34; 005 06/2005 -33.33; 006 07/2005 -33.33; "},
        {"10.00", 1, Date(2005, 5, 2), "004 05/2005 10.00; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " in " + std::to_string(c.quotas));
        SplitWork w;
        EXPECT_EQ(describe(splitIntoQuotas(cents(c.amount), c.quotas, "004", c.from, w)), c.rows);
    }
}

TEST(QuotaSplit, TwelveQuotasFillOneYearFromJanuaryAndTwoFromDecember) {
    SplitWork w;
    auto months = [&](const Date& from) {
        std::string s;
        // substr(2) keeps the last two digits of the year, so 01/2006 reads 0106.
        for (const auto& r : splitIntoQuotas(cents("1200"), 12, "001", from, w))
            s += r.mese + r.anno.substr(2) + " ";
        return s;
    };
    // A start on the 31st must not skip or repeat a month, though the months that follow may be
    // shorter.
    EXPECT_EQ(months(Date(2005, 1, 31)),
              "0105 0205 0305 0405 0505 0605 0705 0805 0905 1005 1105 1205 ");
    EXPECT_EQ(months(Date(2005, 12, 1)),
              "1205 0106 0206 0306 0406 0506 0606 0706 0806 0906 1006 1106 ");
    // The second split began again at 001, so the code left here is its twelfth and does not run
    // on from the first split.
    EXPECT_EQ(w.C_RIGA, "012");
}

TEST(QuotaSplit, EveryAmountSplitsIntoRowsThatAddUpToIt) {
    SplitWork w;
    // Amounts go from 0.01 to 19.99 in steps of 0.37, each in 1 to 13 quotas. That takes in quotas
    // that round to zero, such as 0.01 in 13, and runs longer than a year.
    for (int cents100 = 1; cents100 < 2000; cents100 += 37)
        for (int n = 1; n <= 13; ++n) {
            const Decimal amount = Decimal::fromScaled(cents100, 2);
            Decimal sum;
            for (const auto& r : splitIntoQuotas(amount, n, "001", Date(2005, 3, 1), w))
                sum += r.amount;
            EXPECT_EQ(sum, amount) << amount.toString(2) << " in " << n;
        }
}

TEST(CompetenceMonth, OneDigitGetsItsZeroAndOnlyTheTwelveCodesAreValid) {
    EXPECT_EQ(normalisedMonth("1"), "01");
    EXPECT_EQ(normalisedMonth("9 "), "09");
    EXPECT_EQ(normalisedMonth(" 3"), "03");
    EXPECT_EQ(normalisedMonth("11"), "11");
    EXPECT_EQ(normalisedMonth("0"), "0");
    for (const char* ok : {"01", "09", "10", "12"}) EXPECT_TRUE(validMonth(ok)) << ok;
    // validMonth judges the text as it stands: "1" fails here although normalisedMonth would make
    // it "01", so typed text has to be normalised first.
    for (const char* bad : {"00", "13", "1", "  ", "", "1a", "012"})
        EXPECT_FALSE(validMonth(bad)) << bad;
}

// Buffers of a new row of registration 2005/00001 typed as the form would
// hold them.
RegistrationBuffers newRow(const char* amount, int quotas, const char* cencos = "C1") {
    RegistrationBuffers b;
    b.reg_anno = "2005";
    b.reg_numero = "00001";
    // The row code is only a proposal: several saves in these tests pass 001 for the same
    // registration and still end up under different numbers.
    b.det_riga = "001";
    b.reg_data = Date(2005, 3, 15);
    b.det_mese = "03";
    b.det_anno = "2005";
    b.det_conto = "A100";
    // Type, group, cost centre and year together name the budget line the save posts to, so a test
    // adds the matching line with addLine first.
    b.det_tipo = "S";
    b.det_gruppo = "G1";
    b.det_cencos = cencos;
    b.det_comm = "";
    b.det_serv = "SV1";
    b.det_import = cents(amount);
    b.det_descr = "Carta";
    b.det_quote = quotas;
    b.det_dat_q = Date(2005, 3, 15);
    return b;
}

// Saves a new registration row on the installed workstation, with DETTAGLI
// open there; asks again while a lock is refused.
SaveResult saveOnThisStation(RegistrationBuffers b) {
    OpenTableList l;
    if (!DFUSE("DETTAGLI", Value(), l)) return SaveResult::Refused;
    SplitWork w;
    long rec = 0;
    SaveResult r = SaveResult::Busy;
    // The loop goes on after any result but Saved, for at most 50 tries, and the last result is
    // what the caller gets. The key is built again from b on each try.
    for (int attempt = 0; attempt < 50 && r != SaveResult::Saved; ++attempt)
        r = saveNewRegistration(b, registrationKey(b), w, rec);
    DFCLOSE(l);
    return r;
}

// The form shows 001, the other station then stores 001 and 002, and the form's own two rows must
// move to 003 and 004 instead of overwriting them.
TEST_F(RegistrationTest,
       AnotherWorkstationSavingIntoTheSameRegistrationMeanwhileGetsAnotherNumber) {
    addLine("S", "G1", "C1", "2005");
    auto other = data_.station();
    type(screen_, row({{"DET_QUOTE", "2"}}));
    // The steps are scripted here and played when openForm runs. The foreign save sits between the
    // typing and the button, so the form has already shown its number when that number is taken.
    screen_
        .then([&] {
            EXPECT_EQ(shown("DET_RIGA"), "001");
            // While this form is open, the other workstation saves row 001
            // and its quota 002 into the same registration.
            onStation(*other, data_.ws(),
                      [&] { EXPECT_EQ(saveOnThisStation(newRow("10.00", 2)), SaveResult::Saved); });
        })
        .press("but0018");
    openForm("a");
    EXPECT_EQ(stored(), (std::vector<std::string>{
                            "2005/00001/001 03/2005 C1 5.00", "2005/00001/002 04/2005 C1 5.00",
                            "2005/00001/003 03/2005 C1 50.00", "2005/00001/004 04/2005 C1 50.00"}));
    // Both saves count in each month: 5.00 and 50.00 make 55.00 in March and again in April,
    // 110.00 in all.
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:55.00 04:55.00 tot:110.00");
    EXPECT_TRUE(screen_.messages().empty()) << screen_.lastMessage();
}

TEST_F(RegistrationTest, TwoWorkstationProcessesSavingIntoOneRegistrationNumberEveryRowOnce) {
    // One budget line per station: the processes compete for row numbers in the same registration,
    // while each total can be checked on its own.
    addLine("S", "G1", "C1", "2005");
    addLine("S", "G1", "C2", "2005");
    constexpr int kSaves = 25;
    std::vector<pid_t> children;
    for (const char* cencos : {"C1", "C2"}) {
        // Text still buffered at the fork would be copied into the child and printed a second time
        // by the child's own flush.
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 0;
            try {
                // The child opens the folder through a workspace of its own, as a separate
                // workstation would, and does not go on with the one inherited from the parent.
                Workspace ws(data_.path());
                ws.setLockWaitMs(200);
                setWorkspace(&ws);
                ScriptedScreen quiet;
                setScreen(&quiet);
                for (int i = 0; i < kSaves && code == 0; ++i)
                    if (saveOnThisStation(newRow("1.00", 1 + i % 3, cencos)) != SaveResult::Saved)
                        code = 1;
                // Both pointers refer to locals of this block, so they are cleared before those
                // locals are destroyed.
                setScreen(nullptr);
                setWorkspace(nullptr);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "station %s: %s\n", cencos, e.what());
                code = 2;
            }
            std::fflush(nullptr);
            // _exit ends the child without exit handlers or static destructors, and keeps it from
            // returning into the test runner and running the parent's remaining tests. It does not
            // flush stdio, hence the flush just before. Code 1 means a save failed, 2 an
            // exception.
            _exit(code);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // WIFEXITED comes first because a child killed by a signal has no exit code to read.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "station process " << pid;
    }
    // Rows 001 .. N, each once: 25 saves of 1, 2 and 3 quotas per station.
    const auto rows = stored();
    std::set<std::string> numbers;
    // In "2005/00001/001" the row code starts at offset 11, after four digits, a slash, five
    // digits and a slash.
    for (const auto& r : rows) numbers.insert(r.substr(11, 3));
    // i % 3 is 0 for nine of the 25 values of i and 1 or 2 for eight each, which gives 9 + 16 + 24
    // = 49 rows per station and 98 in all.
    const int expected = 2 * (9 * 1 + 8 * 2 + 8 * 3);
    EXPECT_EQ(static_cast<int>(rows.size()), expected);
    EXPECT_EQ(static_cast<int>(numbers.size()), expected);
    // With 98 different codes counted from 001, a highest code of 098 means that no number was
    // skipped.
    EXPECT_EQ(*numbers.rbegin(), STRZERO(Decimal(expected), 3));
    // Each station saved 25.00 in all; the actuals hold it exactly, and they
    // are what the rebuild finds, which also proves no lock was left.
    const std::string c1 = actuals("S", "G1", "C1", "2005"), c2 = actuals("S", "G1", "C2", "2005");
    EXPECT_NE(c1.find("tot:25.00"), std::string::npos) << c1;
    EXPECT_NE(c2.find("tot:25.00"), std::string::npos) << c2;
    ASSERT_EQ(rebuildActuals().outcome, RebuildReport::Outcome::Done);
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), c1);
    EXPECT_EQ(actuals("S", "G1", "C2", "2005"), c2);
}

}  // namespace

namespace {

// True when another workstation can take the whole DETTAGLI file lock, which
// covers every row lock this one might have kept.
bool registrationsFreeElsewhere(corvenzia::testing::DataFolder& data) {
    auto other = data.station();
    return onStation(*other, data.ws(), [&] {
        OpenTableList l;
        // A table that cannot be opened counts as not free, so the caller's check fails instead of
        // passing unnoticed.
        if (!DFUSE("DETTAGLI", Value(), l)) return false;
        const bool free = workspace().lockFile("DETTAGLI");
        DFCLOSE(l);
        return free;
    });
}

// Two saves fail after they have begun to take rows, one at the budget line and one at the third
// append. DETTAGLI stays open here throughout, so the locks must have been released by the save
// itself and not by a close.
TEST_F(RegistrationTest, ARefusedNewSaveLetsGoOfEveryRowLockItTook) {
    addLine("S", "G1", "C1", "2005");
    OpenTableList l;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
    // One attempt only; saveOnThisStation would retry and then close the table, hiding what a
    // single refused save leaves behind.
    auto saveOnce = [&](int quotas) {
        RegistrationBuffers b = newRow("30.00", quotas);
        SplitWork w;
        long rec = 0;
        return saveNewRegistration(b, registrationKey(b), w, rec);
    };

    // The budget line is held elsewhere: the rows written are taken back.
    {
        auto other = data_.station();
        // Declared outside the lambda because the lock has to last through the save below; the
        // second onStation call closes these tables.
        OpenTableList theirs;
        onStation(*other, data_.ws(), [&] {
            ASSERT_TRUE(DFUSE("BUDGET", Value(), theirs));
            DBGOTO(1);
            ASSERT_TRUE(DFNET("rec"));
        });
        EXPECT_EQ(saveOnce(3), SaveResult::Busy);
        onStation(*other, data_.ws(), [&] { DFCLOSE(theirs); });
    }
    EXPECT_TRUE(workspace().table("DETTAGLI")->dbf().lockedRecords().empty());
    EXPECT_TRUE(registrationsFreeElsewhere(data_));

    // The third quota cannot be appended.
    int appends = 0;
    // The first two calls append as usual; the third returns false without reaching DFNET, so two
    // rows already exist when the save gives up.
    setRowAppender([&] { return ++appends <= 2 && DFNET("app"); });
    EXPECT_EQ(saveOnce(3), SaveResult::Busy);
    // The lambda refers to the local appends, so it must not stay installed beyond this test.
    setRowAppender({});
    EXPECT_TRUE(workspace().table("DETTAGLI")->dbf().lockedRecords().empty());
    EXPECT_TRUE(registrationsFreeElsewhere(data_));

    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "tot:0.00");
    DFCLOSE(l);
}

TEST_F(RegistrationTest, ASaveWhosePostingWouldNotFitItsLineIsRefusedWithNothingWritten) {
    std::array<const char*, 12> none{};
    addLine("S", "G1", "C1", "2005", none, "999999999900.00");
    OpenTableList l;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
    SplitWork w;
    long rec = 0;
    RegistrationBuffers b = newRow("30.00", 1);
    ASSERT_EQ(saveNewRegistration(b, registrationKey(b), w, rec), SaveResult::Saved);
    DFNET("unl");  // as the form does when its save is over
    const std::string after30 = actuals("S", "G1", "C1", "2005");
    EXPECT_EQ(after30, "03:30.00 tot:999999999930.00");

    // A new registration of 100.00 and a modification of the saved row to
    // 100.00 would both take CON_TOT past what it holds.
    RegistrationBuffers more = newRow("100.00", 2);
    more.reg_numero = "00002";
    EXPECT_EQ(saveNewRegistration(more, registrationKey(more), w, rec), SaveResult::Refused);
    EXPECT_NE(screen_.lastMessage().find("S/G1/C1/2005"), std::string::npos)
        << screen_.lastMessage();
    EXPECT_EQ(stored(), (std::vector<std::string>{"2005/00001/001 03/2005 C1 30.00"}));
    EXPECT_TRUE(registrationsFreeElsewhere(data_));

    WITH_AREA("DETTAGLI", [&] {
        DBGOTO(1);
        // The row is locked before load, so the values being changed cannot be altered by another
        // station in between.
        ASSERT_TRUE(DFNET("rec"));
        RegistrationBuffers changed;
        changed.load();
        // Replacing 30.00 by 100.00 adds 70.00 and brings the total to exactly 1000000000000.00,
        // one digit more than before.
        changed.det_import = cents("100.00");
        EXPECT_EQ(saveModifiedRegistration(changed, 1), SaveResult::Refused);
        DFNET("unl");
    });
    EXPECT_NE(screen_.lastMessage().find("S/G1/C1/2005"), std::string::npos)
        << screen_.lastMessage();
    EXPECT_EQ(stored(), (std::vector<std::string>{"2005/00001/001 03/2005 C1 30.00"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), after30);
    DFCLOSE(l);
}

}  // namespace
