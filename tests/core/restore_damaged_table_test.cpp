// The restore is what cures a damaged table: a table that cannot be read does
// not stop it (only tables open in other workstations do), and it comes back
// byte for byte with a working index.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/backup.h"
#include "platform/data/cdx_store.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/demo.h"
#include "platform/data/users.h"
#include "platform/forms/dflogin.h"
#include "platform/screen.h"
#include "platform/scripted/scripted_screen.h"
#include "support/print_value.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace corvenzia::testing {
namespace {

// Backs up a demo folder, cuts one table file in half and restores it through the same SYS_BACKUP
// entry point. The order matters: the drive setting, the TAB_GEN entry and a logged-in level 1
// user must be in place before the backup, and the good bytes are read before the damage. The
// index check and a normal open then show that the restored table is usable.
TEST(RestoreDamagedTable, ADamagedTableIsRestoredNotRefused) {
    TempFolder dir;
    const fs::path work = dir.path() / "lavoro", copies = dir.path() / "copie";
    fs::create_directories(copies);
    setIndexFiles(cdxIndexFiles());
    std::string error;
    ASSERT_TRUE(makeDemoFolder(work, DemoOptions{2026, 20, 11}, error)) << error;
    Workspace ws(work);
    ws.setLockWaitMs(30);
    setWorkspace(&ws);
    ScriptedScreen screen;
    setScreen(&screen);
    // Settings is one shared instance, so the old value is kept and put back at the end for later
    // tests.
    const Value previous = Settings::instance().set("drive.a", Value(copies.string()));
    ASSERT_TRUE(putCodeEntry("TAB_GEN", "0001", {{"GEN_DRIVE", "A"}, {"GEN_FILENA", "COPIA.ZIP"}}));
    std::string password = "Segreta-2026";
    ASSERT_TRUE(addUser("utente1", password, 1, error)) << error;
    screen.login(Credentials{"utente1", "Segreta-2026"});
    ASSERT_TRUE(DFLOGIN());

    DBCFGCLOSE("dbtabd");
    SYS_BACKUP("BACKUP");
    ASSERT_EQ(screen.lastMessage(), kBackupDoneMessage);
    const std::string saved = fileBytes(work / "DETTAGLI.DBF");
    // Half the length cuts off stored data while the file itself still exists.
    fs::resize_file(work / "DETTAGLI.DBF", saved.size() / 2);

    screen.answerYes();
    SYS_BACKUP("RESTORE");
    EXPECT_EQ(screen.lastMessage(), kRestoreDoneMessage);
    EXPECT_EQ(fileBytes(work / "DETTAGLI.DBF"), saved);
    DBCFGCLOSE("dbtabd");
    // An empty list means that the check found no index it had to rebuild after the restore.
    EXPECT_TRUE(checkIndexes(work, false).rebuilt.empty());
    OpenTableList l;
    EXPECT_TRUE(DFUSE("DETTAGLI", Value(1), l));
    DFCLOSE(l);

    DFLOGOUT();
    Settings::instance().set("drive.a", previous);
    setScreen(nullptr);
    setWorkspace(nullptr);
}

}  // namespace
}  // namespace corvenzia::testing
