// Work areas of one workstation: reuse of an open table with its current row,
// each list closing only what it opened, and file locks between workstations.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/data_folder.h"
#include "platform/data/db.h"
#include "platform/data/record_scope.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;
using corvenzia::testing::onStation;

namespace {

void addRegistration(const std::string& anno, const std::string& numero, const std::string& riga,
                     const std::string& tipo, const std::string& gruppo,
                     const std::string& cencos) {
    ASSERT_TRUE(DFNET("app"));
    FIELDPUT("REG_ANNO", anno);
    FIELDPUT("REG_NUMERO", numero);
    FIELDPUT("DET_RIGA", riga);
    FIELDPUT("DET_TIPO", tipo);
    FIELDPUT("DET_GRUPPO", gruppo);
    FIELDPUT("DET_CENCOS", cencos);
    FIELDPUT("DET_ANNO", anno);
    FIELDPUT("DET_IMPORT", Decimal::fromScaled(12345, 2));
    DFNET("unl");
}

bool isOpen(const std::string& t) { return workspace().table(t) != nullptr; }

}  // namespace

TEST(Workspace, AnOpenTableIsReusedWithItsRowAndClosedOnlyByItsOpener) {
    DataFolder f;
    OpenTableList browse;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), browse));
    ASSERT_TRUE(DFUSE("PIANO", Value(), browse));
    EXPECT_EQ(browse.tables, (std::vector<std::string>{"DETTAGLI", "PIANO"}));
    DBSELECTAREA("DETTAGLI");
    for (int i = 1; i <= 4; ++i)
        addRegistration("2026", "0000" + std::to_string(i), "001", "S", "G1", "C1");
    DBGOTO(3);

    // The edit form opens the same table: no second open, the same row, and
    // its list stays empty, so its close leaves the browse's table alone.
    OpenTableList form;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), form));
    EXPECT_TRUE(form.empty());
    EXPECT_EQ(RECNO(), 3);
    EXPECT_EQ(FIELD("DETTAGLI", "REG_NUMERO").text(), "00003");
    DBSKIP(1);  // moved by the form: the browse sees it too
    DFCLOSE(form);
    EXPECT_TRUE(isOpen("DETTAGLI"));
    EXPECT_EQ(workspace().table("DETTAGLI")->recNo(), 4u);

    // The delete procedure's posting opens BUDGET into its own list and
    // closes it at its release step; the browse's tables stay.
    OpenTableList posting;
    ASSERT_TRUE(DFUSE("BUDGET", Value(), posting));
    EXPECT_EQ(posting.tables, (std::vector<std::string>{"BUDGET"}));
    DFCLOSE(posting);
    EXPECT_FALSE(isOpen("BUDGET"));
    EXPECT_TRUE(isOpen("DETTAGLI"));
    EXPECT_TRUE(isOpen("PIANO"));

    DFCLOSE(browse);
    EXPECT_FALSE(isOpen("DETTAGLI"));
    EXPECT_FALSE(isOpen("PIANO"));
}

TEST(Workspace, BudgetCascadeNestsInsideTheBudgetBrowse) {
    DataFolder f;
    OpenTableList browse;
    ASSERT_TRUE(DFUSE("BUDGET", Value(), browse));
    ASSERT_TRUE(DFNET("app"));
    FIELDPUT("BUD_TIPO", "S");
    FIELDPUT("BUD_GRUPPO", "G1");
    FIELDPUT("BUD_CENCOS", "C1");
    DFNET("unl");

    // BUDGETDid: DETTAGLI into a list of its own, file locks on both tables,
    // the cascade over order 6, then everything released and its list closed.
    OpenTableList own;
    LockList locks;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), own));
    addRegistration("2026", "00001", "001", "S", "G1", "C1");
    addRegistration("2025", "00007", "001", "S", "G1", "C1");
    addRegistration("2026", "00002", "001", "R", "G1", "C1");
    addRegistration("2026", "00003", "001", "S", "G1", "C2");
    ASSERT_TRUE(DFFILELOCK(locks));
    ASSERT_TRUE(WITH_AREA("BUDGET", [] { return DDFILELOCK("lok", "BUDGET"); }));

    const std::string key = "S" + std::string("G1   ") + "C1" + std::string(13, ' ');
    ORDSETFOCUS(6);
    DBSEEK(key);
    std::vector<std::string> deleted;
    while (DFCHKDIDEXP(6, key)) {
        const long pos = RECNO();
        deleted.push_back(FIELDGET("REG_ANNO").text() + "/" + FIELDGET("REG_NUMERO").text());
        DBDELETE();
        ORDSETFOCUS(6);
        DBGOTO(pos);
        DBSKIP(1);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"2025/00007", "2026/00001"}));
    DDFILELOCK("unl", "BUDGET");
    DFFILEUNLOCK(locks);
    DFCLOSE(own);
    EXPECT_FALSE(isOpen("DETTAGLI"));
    EXPECT_TRUE(isOpen("BUDGET"));
    DFCLOSE(browse);
}

TEST(Workspace, TableLockAndFileLockAreOneLockAcrossWorkstations) {
    DataFolder f;
    auto other = f.station();
    OpenTableList mine, theirs;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), mine));
    ASSERT_TRUE(onStation(*other, f.ws(), [&] { return DFUSE("DETTAGLI", Value(), theirs); }));

    // The registration save holds the table lock: the budget cascade elsewhere
    // cannot take the file lock.
    ASSERT_TRUE(DDFILELOCK("lok", "DETTAGLI"));
    LockList cascade;
    EXPECT_FALSE(onStation(*other, f.ws(), [&] { return DFFILELOCK(cascade); }));
    EXPECT_TRUE(cascade.tables.empty());
    DDFILELOCK("unl", "DETTAGLI");

    // And the reverse.
    ASSERT_TRUE(onStation(*other, f.ws(), [&] { return DFFILELOCK(cascade); }));
    EXPECT_FALSE(DDFILELOCK("lok", "DETTAGLI"));
    onStation(*other, f.ws(), [&] { DFFILEUNLOCK(cascade); });
    EXPECT_TRUE(DDFILELOCK("lok", "DETTAGLI"));

    // Inside one workstation the two hold one lock, released when both let go.
    LockList own;
    ASSERT_TRUE(DFFILELOCK(own));
    DDFILELOCK("unl", "DETTAGLI");
    EXPECT_FALSE(onStation(*other, f.ws(), [&] { return DDFILELOCK("lok", "DETTAGLI"); }));
    DFFILEUNLOCK(own);
    EXPECT_TRUE(onStation(*other, f.ws(), [&] { return DDFILELOCK("lok", "DETTAGLI"); }));
    onStation(*other, f.ws(), [&] { DFCLOSE(theirs); });
    DFCLOSE(mine);
}

TEST(Workspace, RecordLocksAndAppendsBetweenWorkstations) {
    DataFolder f;
    auto other = f.station();
    OpenTableList mine, theirs;
    ASSERT_TRUE(DFUSE("PIANO", Value(), mine));
    ASSERT_TRUE(DFNET("app"));
    FIELDPUT("CONTO", "1000");
    DBCOMMIT();
    // Written through but still locked here: the other workstation reads the
    // row and cannot lock it.
    ASSERT_TRUE(onStation(*other, f.ws(), [&] {
        EXPECT_TRUE(DFUSE("PIANO", Value(), theirs));
        DBGOTOP();
        EXPECT_EQ(FIELDGET("CONTO").text(), "1000      ");
        return !DFNET("rec");
    }));
    DFNET("unl");
    ASSERT_TRUE(onStation(*other, f.ws(), [&] { return DFNET("rec"); }));
    onStation(*other, f.ws(), [&] { DFCLOSE(theirs); });
    DFCLOSE(mine);
}

TEST(Workspace, ATableOutsideTheDictionaryOrAMissingFileDoesNotOpen) {
    DataFolder f;
    OpenTableList l;
    EXPECT_FALSE(DFUSE("../ETC", Value(), l));
    std::filesystem::remove(f.path() / "RECOVER.DBF");
    EXPECT_FALSE(DFUSE("RECOVER", Value(), l));
    EXPECT_NE(workspace().lastError().find("RECOVER"), std::string::npos);
    EXPECT_TRUE(l.empty());
}

namespace {
// Runs a second workstation in a child process: it opens DETTAGLI in a
// workspace of its own and tries the budget cascade's file lock. Its exit
// code says whether it got it.
int otherProcessLocks(const std::filesystem::path& folder) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 2;
        try {
            Workspace ws(folder);
            ws.setLockWaitMs(30);
            setWorkspace(&ws);
            OpenTableList l;
            LockList locks;
            code = DFUSE("DETTAGLI", Value(), l) ? (DFFILELOCK(locks) ? 1 : 0) : 3;
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(Workspace, TheTableLockExcludesAWorkstationInAnotherProcess) {
    DataFolder f;
    OpenTableList mine;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), mine));
    ASSERT_TRUE(DDFILELOCK("lok", "DETTAGLI"));
    EXPECT_EQ(otherProcessLocks(f.path()), 0);
    DDFILELOCK("unl", "DETTAGLI");
    EXPECT_EQ(otherProcessLocks(f.path()), 1);
    DFCLOSE(mine);
}
