// The working folder is shared with other user accounts, any of which may
// plant names in it. No write of the program follows a link planted there,
// and a save mark that another account left is judged like one's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "data/data_folder.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/save_mark.h"
#include "platform/data/table.h"
#include "platform/print/print.h"
#include "platform/runtime/errors.h"
#include "support/temp_folder.h"

using namespace corvenzia;
using corvenzia::testing::addAccounts;
using corvenzia::testing::DataFolder;
using corvenzia::testing::fileBytes;
using corvenzia::testing::TempFolder;

namespace fs = std::filesystem;

namespace {

// The names an older program gave its save marks: host, process, counter.
std::string markStem() {
    char h[256] = {};
    ::gethostname(h, sizeof h - 1);
    std::string host;
    for (char c : std::string(h)) host += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return "SALVATAGGIO-" + host + "-" + std::to_string(::getpid()) + "-";
}

bool isLink(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }

}  // namespace

// Links to a file of the user's own (outside the folder) planted at an index
// name, at the names a save mark could take, at the error log and at a print
// file and its part: the index check, a save, a logged error and a text print
// each leave that file as it was.
TEST(SharedFolderFiles, NoWriteFollowsALinkPlantedInTheFolder) {
    TempFolder home;
    const fs::path victim = home.path() / ".profile";
    const std::string kept = "export PATH=/usr/bin\n";
    std::ofstream(victim) << kept;

    DataFolder f;
    const fs::path folder = f.path();
    auto plant = [&](const fs::path& name) {
        fs::remove(name);
        fs::create_symlink(victim, name);
    };

    // The start-up check finds the index invalid and rebuilds it.
    plant(folder / "PIANO.CDX");
    const IndexCheck check = checkIndexes(folder, IndexCheckMode::Quick);
    EXPECT_TRUE(check.done);
    EXPECT_EQ(fileBytes(victim), kept) << "after the index check";
    EXPECT_FALSE(isLink(folder / "PIANO.CDX")) << "the rebuilt index took the name";
    addAccounts({"6010"});

    // A save under its mark.
    for (int n = 0; n < 64; ++n) {
        plant(folder / (markStem() + std::to_string(n) + ".MRK"));
        plant(folder / (markStem() + std::to_string(n) + ".MRK-NUOVO"));
    }
    {
        SaveMark mark(folder);
        addAccounts({"6020"});
    }
    EXPECT_EQ(fileBytes(victim), kept) << "after a save";
    EXPECT_FALSE(saveWasInterrupted(folder)) << "a planted link is no interrupted save";

    // An error written to the log.
    plant(folder / ErrorLog::kFileName);
    ErrorInfo info;
    info.description = "Prova";
    EXPECT_FALSE(ErrorLog(folder / ErrorLog::kFileName).append(info, "prova"));
    EXPECT_EQ(fileBytes(victim), kept) << "after a logged error";

    // A print to a text file.
    const fs::path out = folder / "STAMPA.TXT";
    plant(out);
    plant(folder / "STAMPA.TXT.part");
    TextPrintPort port;
    PrintConfig job;
    job.destination = PrintDestination::TextFile;
    job.outputPath = out.string();
    std::string error;
    auto sink = port.openStream(job, error);
    ASSERT_TRUE(sink) << error;
    PageModel model;
    Page page;
    page.number = 1;
    page.texts.push_back(PrintedText{1, 1, "Riga stampata", false, {}});
    ASSERT_TRUE(sink->page(model, page, error)) << error;
    ASSERT_TRUE(sink->finish(model, error)) << error;
    EXPECT_EQ(fileBytes(victim), kept) << "after a text print";
    EXPECT_FALSE(isLink(out));
    EXPECT_NE(fileBytes(out).find("Riga stampata"), std::string::npos);
}

// A save mark that another user account left behind (readable by this one,
// not writable) is tested for its lock like one's own: held, the save is
// under way; free, it was interrupted. As root, whom no mode refuses, the
// check runs in a child process under another account.
TEST(SharedFolderFiles, AMarkAnotherAccountLeftIsJudgedByItsLock) {
    TempFolder tmp;
    const fs::path folder = tmp.path();
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path mark = folder / "SALVATAGGIO-altra-4321-0.MRK";
    const int holder = ::open(mark.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::chmod(mark.c_str(), 0444), 0);

    auto interruptedAsAnotherAccount = [&]() -> bool {
        if (::geteuid() != 0) return saveWasInterrupted(folder);
        const pid_t child = ::fork();
        if (child == 0) {
            const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            ::_exit(!ok ? 3 : saveWasInterrupted(folder) ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3) << "no other account";
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };

    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &fl), 0);
    EXPECT_FALSE(interruptedAsAnotherAccount()) << "its program still holds it";
    ::close(holder);
    EXPECT_TRUE(interruptedAsAnotherAccount()) << "nobody holds it";
}
