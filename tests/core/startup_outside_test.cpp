// The whole program and what lies outside it: programs named by the shared
// working folder's settings, and a process file-size limit met by the
// registrations' spreadsheet export.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/data/db.h"
#include "platform/runtime/functions.h"
#include "tests/core/startup_fixture.h"
#include "tests/support/file_size_limit.h"

namespace corvenzia::testing {
namespace {

namespace fs = std::filesystem;

// Every table, and `n` registration rows of about 130 bytes each.
void addRegistrations(const fs::path& folder, int n) {
    installDataServices();
    for (const auto& d : dataDictionary()) createTable(d, folder);
    Workspace ws(folder);
    setWorkspace(&ws);
    OpenTableList l;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
    for (int i = 1; i <= n; ++i) {
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("REG_ANNO", Value("2026"));
        FIELDPUT("REG_NUMERO", Value(STRZERO(Decimal(i), 5)));
        FIELDPUT("DET_RIGA", Value("001"));
        FIELDPUT("DET_DESCR", Value("registrazione di prova per l'esportazione"));
        DFNET("unl");
    }
    DFCLOSE(l);
    setWorkspace(nullptr);
}

// Files the export leaves behind in the folder: its result and its own
// temporary files.
std::vector<std::string> exportFiles(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find("EXCEL") != std::string::npos) out.push_back(name);
    }
    return out;
}

// SIGXFSZ as a fresh process has it: ending the process. Restored at the end.
class DefaultFileSizeSignal {
  public:
    DefaultFileSizeSignal() {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(SIGXFSZ, &dfl, &before_);
    }
    ~DefaultFileSizeSignal() { sigaction(SIGXFSZ, &before_, nullptr); }

  private:
    struct sigaction before_ {};
};

using corvenzia::testing::FileSizeLimit;

// PATH pointing at an empty folder while it lives: no desktop handler to fall
// back on.
class NoDesktopPrograms {
  public:
    NoDesktopPrograms() {
        if (const char* p = getenv("PATH")) before_ = p;
        setenv("PATH", empty_.path().c_str(), 1);
    }
    ~NoDesktopPrograms() { setenv("PATH", before_.c_str(), 1); }

  private:
    TempFolder empty_;
    std::string before_;
};

bool anyMessageHas(const ScriptedScreen& s, const std::string& text) {
    for (const auto& m : s.messages())
        if (m.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(StartupTest, AProgramNamedByTheWorkingFolderSettingsIsNeverRun) {
    addUser("anna", 2);
    addRegistrations(folder_.path(), 1);
    TempFolder programs;
    const fs::path mark = programs.path() / "eseguito";
    const fs::path script = programs.path() / "calc";
    std::ofstream(script) << "#!/bin/sh\ntouch " << mark.string() << "\n";
    ::chmod(script.c_str(), 0755);
    std::ofstream(folder_.path() / "CORVENZIA.INI")
        << "# impostazioni condivise\nprogram.spreadsheet = " << script.string() << "\n";
    NoDesktopPrograms noDesktop;

    screen_.login(Credentials{"anna", "segreta-1"});
    screen_.choose("33");  // the registrations to the spreadsheet
    screen_.action("esc");
    screen_.press("but0003");
    EXPECT_EQ(run(), 0);

    EXPECT_FALSE(fs::exists(mark)) << "the working folder's program ran";
    ASSERT_FALSE(screen_.messages().empty());
    const std::string first = screen_.messages().front();
    EXPECT_NE(first.find("riga 2"), std::string::npos) << first;
    EXPECT_NE(first.find("program.spreadsheet"), std::string::npos) << first;
    EXPECT_TRUE(anyMessageHas(screen_, "Il foglio elettronico non è stato avviato"));
}

TEST_F(StartupTest, AFileSizeLimitDuringTheExportIsReportedAndLeavesNoFileBehind) {
    addUser("anna", 2);
    addRegistrations(folder_.path(), 400);  // DETTAGLI.DBF of about 55 KB
    ASSERT_GT(fs::file_size(folder_.path() / "DETTAGLI.DBF"), 40u * 1024);
    DefaultFileSizeSignal signalAsAtStart;
    FileSizeLimit limit;

    screen_.login(Credentials{"anna", "segreta-1"});
    screen_.then([&] { limit.set(16 * 1024); });
    screen_.choose("33");
    screen_.then([&] {
        limit.lift();
        // Still running, in the main window.
        ASSERT_NE(screen_.top(), nullptr);
        EXPECT_EQ(screen_.top()->title, "Contabilità Corvenzia");
    });
    screen_.action("esc");
    screen_.press("but0003");
    EXPECT_EQ(run(), 0);
    limit.lift();

    EXPECT_TRUE(ended);
    const std::string said = screen_.messages().empty() ? "" : screen_.messages().back();
    EXPECT_NE(said.find("DETTAGLI"), std::string::npos) << said;
    EXPECT_NE(said.find("file troppo grande"), std::string::npos) << said;
    EXPECT_EQ(exportFiles(folder_.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvenzia::testing
