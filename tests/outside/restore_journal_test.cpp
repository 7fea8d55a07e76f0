// The restore journal is a file of the shared folder: one planted there, or
// damaged, is never acted on beyond the folder's own plain names, and never
// through a link.
#include "platform/outside/restore_journal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace corvenzia::testing {
namespace {

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(RestoreJournal, APlantedOrDamagedJournalTouchesNothing) {
    TempFolder dir;
    const fs::path work = dir.path() / "lavoro";
    fs::create_directories(work);
    writeBytes(work / "PIANO.DBF", "accounts");
    writeBytes(dir.path() / "victim.txt", "victim");
    const std::string fresh = ".PIANO.DBF.0123456789ab.nuovo";
    const std::string kept = ".PIANO.DBF.0123456789ab.vecchio";
    writeBytes(work / fresh, "planted rows");

    const std::string header = "CORVENZIA RIPRISTINO 1\nFASE\tPOSA\nDATA\toggi\n";
    const std::pair<const char*, std::string> planted[] = {
        {"a path as target",
         header + "FILE\t../victim.txt\t" + fresh + "\t" + kept + "\t1\t1\t1\n"},
        {"a settings file as target", header +
                                          "FILE\tCORVENZIA.INI\t.CORVENZIA.INI.0123456789ab.nuovo\t"
                                          ".CORVENZIA.INI.0123456789ab.vecchio\t1\t1\t1\n"},
        {"a fresh name of another shape",
         header + "FILE\tPIANO.DBF\t../victim.txt\t" + kept + "\t1\t1\t1\n"},
        {"a target named twice", header + "FILE\tPIANO.DBF\t" + fresh + "\t" + kept +
                                     "\t1\t1\t1\nFILE\tpiano.dbf\t.piano.dbf.0123456789ab.nuovo\t"
                                     ".piano.dbf.0123456789ab.vecchio\t0\t1\t1\n"},
        {"no stage", "CORVENZIA RIPRISTINO 1\nDATA\toggi\n"},
        {"another file", "[impostazioni]\n"},
    };
    for (const auto& [what, text] : planted) {
        SCOPED_TRACE(what);
        writeBytes(work / kRestoreJournalName, text);
        const RestoreRecovery r = recoverRestore(work);
        EXPECT_EQ(r.outcome, RestoreRecovery::Outcome::Failed);
        EXPECT_FALSE(r.detail.empty());
        EXPECT_EQ(fileBytes(work / "PIANO.DBF"), "accounts");
        EXPECT_EQ(fileBytes(work / fresh), "planted rows");
        EXPECT_EQ(fileBytes(dir.path() / "victim.txt"), "victim");
    }

    // A journal that is a link is not read through.
    fs::remove(work / kRestoreJournalName);
    writeBytes(dir.path() / "elsewhere.jnl",
               header + "FILE\tPIANO.DBF\t" + fresh + "\t" + kept + "\t1\t1\t1\n");
    fs::create_symlink(dir.path() / "elsewhere.jnl", work / kRestoreJournalName);
    EXPECT_EQ(recoverRestore(work).outcome, RestoreRecovery::Outcome::Failed);
    EXPECT_EQ(fileBytes(work / "PIANO.DBF"), "accounts");

    // A well-formed journal whose fresh file is not the one it names (another
    // file planted under that name) is rolled back, not finished from it.
    fs::remove(work / kRestoreJournalName);
    writeBytes(work / kRestoreJournalName,
               header + "FILE\tPIANO.DBF\t" + fresh + "\t" + kept + "\t1\t1\t1\n");
    const RestoreRecovery r = recoverRestore(work);
    EXPECT_EQ(r.outcome, RestoreRecovery::Outcome::RolledBack) << r.detail;
    EXPECT_EQ(fileBytes(work / "PIANO.DBF"), "accounts");
    EXPECT_FALSE(restoreJournalPresent(work));
}

// A restore stopped while it still wrote its files out replaced nothing: the
// next start removes what it wrote and says the restore was undone.
TEST(RestoreJournal, ARestoreStoppedBeforePlacingLeavesOnlyWhatWasThere) {
    TempFolder dir;
    const fs::path work = dir.path();
    writeBytes(work / "PIANO.DBF", "accounts");
    RestoreJournal j;
    j.archiveDate = "01-12-2026 alle 18:00";
    for (const char* target : {"PIANO.DBF", "BUDGET.DBF"}) {
        RestoreFile f;
        f.target = target;
        f.fresh = freshRestoreName(target, "nuovo");
        f.kept = freshRestoreName(target, "vecchio");
        f.replaces = fs::exists(work / target);
        j.files.push_back(f);
    }
    ASSERT_EQ(writeRestoreJournal(work, j), "");
    writeBytes(work / j.files[0].fresh, "half written");
    const RestoreRecovery r = recoverRestore(work);
    EXPECT_EQ(r.outcome, RestoreRecovery::Outcome::RolledBack) << r.detail;
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(work)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"PIANO.DBF"});
    EXPECT_EQ(fileBytes(work / "PIANO.DBF"), "accounts");
}

}  // namespace
}  // namespace corvenzia::testing
