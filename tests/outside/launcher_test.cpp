/*
 * Starts real system programs such as true, touch and rm and judges the launcher by their exit
 * codes and by the files they create or remove. Awaited programs can be checked as soon as the
 * call returns; detached ones and desktop handlers need a wait for their effect. One test changes
 * PATH for the whole process, so the fixture saves it before each test and puts it back
 * afterwards.
 */
#include "platform/outside/launcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace corvenzia;

namespace {

class LauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvenzia-launcher-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        const char* path = std::getenv("PATH");
        // Copied into a string, since the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        savedPath = path != nullptr ? path : "";
    }
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(root);
    }

    // Waits for a program left running on its own to leave its mark.
    static bool appears(const fs::path& file) {
        // At most 500 waits of 10 ms, about 5 seconds. The loop ends as soon as the file is there,
        // so only a failing test takes the full time.
        for (int i = 0; i < 500 && !fs::exists(file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fs::exists(file);
    }

    static bool disappears(const fs::path& file) {
        for (int i = 0; i < 500 && fs::exists(file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !fs::exists(file);
    }

    fs::path root;
    std::string savedPath;
};

// Returns an empty path when neither folder has the program; the launcher then reports it as not
// configured.
fs::path programPath(const char* name) {
    for (const char* folder : {"/usr/bin", "/bin"}) {
        const fs::path candidate = fs::path(folder) / name;
        if (fs::exists(candidate)) return candidate;
    }
    return {};
}

TEST_F(LauncherTest, AwaitedProgramGivesItsExitCode) {
    const RunResult ok = RUNSHELL({}, programPath("true"));
    EXPECT_TRUE(ok.started);
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_TRUE(ok.succeeded());

    const RunResult failed = RUNSHELL({}, programPath("false"));
    EXPECT_TRUE(failed.started);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_FALSE(failed.succeeded());
}

TEST_F(LauncherTest, ProgramThatCannotRunGivesItsMessageAndRunsNothing) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its permissions change.
    std::ofstream(root / "plain.exe") << "not a program";
    fs::permissions(root / "plain.exe", fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        fs::path program;
        const char* expected;
    } cases[] = {
        {"", "\"dbview.exe\" non è configurato"},
        {"bin/true", "senza il percorso completo"},
        {"/nessuna/cartella/dbview.exe", "\"dbview.exe\" non si trova"},
        {root / "plain.exe", "non è eseguibile"},
        {root, "non è eseguibile"},
    };
    // A program must be set, have a full path, exist and be an executable regular file. The folder
    // root meets the first three conditions and fails the last.
    for (const Case& c : cases) {
        const RunResult result = runProgram("dbview.exe", c.program, {}, RunMode::Wait);
        EXPECT_FALSE(result.started) << c.program;
        EXPECT_NE(result.message.find(c.expected), std::string::npos)
            << c.program << ": " << result.message;
    }
    const RunResult unconfigured = RUNSHELL({}, "", false, "dbfNav.exe");
    EXPECT_FALSE(unconfigured.started);
    EXPECT_NE(unconfigured.message.find("\"dbfNav.exe\" non è configurato"), std::string::npos)
        << unconfigured.message;
    // The program itself is fine here; only the working folder is missing, and that alone must
    // prevent the start.
    const RunResult noFolder =
        runProgram("dbview.exe", programPath("true"), {}, RunMode::Wait, root / "manca");
    EXPECT_FALSE(noFolder.started);
    EXPECT_FALSE(noFolder.message.empty());
}

TEST_F(LauncherTest, ArgumentsReachTheProgramVerbatimWithNoCommandProcessor) {
    const std::vector<std::string> names = {"a;touch pwned1", "$(touch pwned2)", "`touch pwned3`",
                                            "a b|touch pwned4", "x && touch pwned5"};
    // With root as the working folder, touch creates one file per argument. A shell would split
    // "a;touch pwned1" at the semicolon and create files named a and pwned1 instead.
    const RunResult result = runProgram("touch", programPath("touch"), names, RunMode::Wait, root);
    ASSERT_TRUE(result.succeeded()) << result.message;
    std::set<std::string> created;
    for (const auto& entry : fs::directory_iterator(root))
        created.insert(entry.path().filename().string());
    EXPECT_EQ(created, std::set<std::string>(names.begin(), names.end()));
}

TEST_F(LauncherTest, DetachedProgramIsStartedAndLeftRunning) {
    const RunResult result = RUNSHELL({(root / "started").string()}, programPath("touch"), true);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.succeeded()) << result.message;
    // The call may return before touch has done its work, so the file is waited for and not
    // checked at once.
    EXPECT_TRUE(appears(root / "started"));
}

TEST_F(LauncherTest, DesktopHandlerComesFromPathOrGivesAMessage) {
    for (const char* name : {"A.DBF", "B.DBF"}) std::ofstream(root / name) << "table";
    const fs::path bin = root / "bin";
    fs::create_directory(bin);
    ::setenv("PATH", (bin.string() + ":relative:").c_str(), 1);

    // The private folder is still empty and the other PATH entries are relative or blank, so no
    // handler can be found, even on a machine that has one installed.
    const RunResult none = openWithDesktop(root / "A.DBF");
    EXPECT_FALSE(none.started);
    EXPECT_NE(none.message.find("Nessun programma del desktop per aprire \"A.DBF\""),
              std::string::npos)
        << none.message;

    // A stand-in handler whose work shows: it removes the file it is given.
    fs::create_symlink(programPath("rm"), bin / "xdg-open");
    EXPECT_EQ(findOnPath("xdg-open"), bin / "xdg-open");
    // A handler exists by now, so the failure comes from the missing document.
    const RunResult missing = openWithDesktop(root / "MANCA.DBF");
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.message.find("non esiste"), std::string::npos) << missing.message;
    const RunResult opened = openWithDesktop(root / "A.DBF");
    EXPECT_TRUE(opened.started) << opened.message;
    EXPECT_TRUE(disappears(root / "A.DBF"));

    // A configured program is used without any desktop handler.
    fs::remove(bin / "xdg-open");
    // PATH offers no handler any more, so B.DBF can disappear only through the program passed
    // here.
    const RunResult configured =
        openDocument("foglio elettronico", programPath("rm"), root / "B.DBF");
    EXPECT_TRUE(configured.started) << configured.message;
    EXPECT_TRUE(disappears(root / "B.DBF"));
}

}  // namespace
