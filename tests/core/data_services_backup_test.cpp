// Backup and restore of a demo working folder into a zip archive at the drive
// and file of TAB_GEN "0001": every table back byte for byte with working
// indexes, archive entries that would land outside the folder refused, names
// from the table that never become more than a file name, and refusals while
// other workstations hold the tables.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "core/backup.h"
#include "platform/data/cdx_store.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/demo.h"
#include "platform/data/dictionary.h"
#include "platform/data/users.h"
#include "platform/forms/dflogin.h"
#include "platform/outside/restore_journal.h"
#include "platform/runtime/functions.h"
#include "platform/screen.h"
#include "platform/scripted/scripted_screen.h"
#include "support/print_value.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace corvenzia::testing {
namespace {

// Every file below `root` with its bytes.
std::map<std::string, std::string> contents(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[e.path().lexically_relative(root).string()] = fileBytes(e.path());
    return out;
}

std::map<std::string, std::string> tablesOf(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : contents(folder))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".DBF") out[name] = bytes;
    return out;
}

// A zip archive with the given entries, names exactly as given.
void writeZip(const fs::path& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(za), 0);
}

// The scripted screen, with a look at every message box and question while
// it is shown.
class PeekingScreen : public ScriptedScreen {
  public:
    std::function<void(const std::vector<std::string>&)> onMessage;
    std::vector<bool> defaults;  // each question's default answer
    void showMessage(MessageKind kind, const std::vector<std::string>& lines) override {
        if (onMessage) onMessage(lines);
        ScriptedScreen::showMessage(kind, lines);
    }
    bool askYesNo(const std::vector<std::string>& lines, bool defaultYes) override {
        defaults.push_back(defaultYes);
        return ScriptedScreen::askYesNo(lines, defaultYes);
    }
};

class BackupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work_ = dir_.path() / "lavoro";
        copies_ = dir_.path() / "copie";
        fs::create_directories(copies_);
        setIndexFiles(cdxIndexFiles());
        std::string error;
        ASSERT_TRUE(makeDemoFolder(work_, DemoOptions{2026, 20, 11}, error)) << error;
        ws_ = std::make_unique<Workspace>(work_);
        ws_->setLockWaitMs(30);
        setWorkspace(ws_.get());
        setScreen(&screen_);
        setSetting("drive.a", copies_.string());
        setLocation("A", "COPIA.ZIP");
        login(1);
    }
    void TearDown() override {
        for (const auto& [key, value] : saved_) Settings::instance().set(key, value);
        DFLOGOUT();
        ws_.reset();
        setWorkspace(nullptr);
        setScreen(nullptr);
    }

    void setSetting(const std::string& key, Value value) {
        saved_.try_emplace(key, Settings::instance().set(key, std::move(value)));
    }
    void setLocation(const std::string& drive, const std::string& name) {
        ASSERT_TRUE(putCodeEntry("TAB_GEN", "0001", {{"GEN_DRIVE", drive}, {"GEN_FILENA", name}}));
    }
    void login(int level) {
        std::string password = "Segreta-2026", error;
        const std::string name = "utente" + std::to_string(level);
        if (userCount() == 0 || !checkUser(name, password)) {
            password = "Segreta-2026";
            ASSERT_TRUE(addUser(name, password, level, error)) << error;
        }
        screen_.login(Credentials{name, "Segreta-2026"});
        ASSERT_TRUE(DFLOGIN());
    }
    const ScreenEvent* lastBox() const {
        const ScreenEvent* last = nullptr;
        for (const auto& e : screen_.events())
            if (e.kind == ScreenEvent::Kind::Message) last = &e;
        return last;
    }
    bool lastWasInformation() const {
        const ScreenEvent* b = lastBox();
        return b && b->messageKind == MessageKind::Information;
    }
    std::string lastFirstLine() const {
        const ScreenEvent* b = lastBox();
        return b && !b->lines.empty() ? b->lines.front() : std::string();
    }

    // A change in each of three tables, written as the forms write.
    void changeData() {
        OpenTableList l;
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
        WITH_AREA("DETTAGLI", [] {
            ASSERT_TRUE(DFNET("app"));
            FIELDPUT("REG_ANNO", "2099");
            FIELDPUT("REG_NUMERO", "99999");
            FIELDPUT("DET_RIGA", "001");
            DFNET("unl");
        });
        ASSERT_TRUE(DFUSE("BUDGET", Value(), l));
        WITH_AREA("BUDGET", [] {
            DBGOTOP();
            ASSERT_TRUE(DFNET("rec"));
            FIELDPUT("BUD_GEN", Value(777));
            DFNET("unl");
        });
        DFCLOSE(l);
        ASSERT_TRUE(putCodeEntry("TAB_GEN", "0001", {{"GEN_RAGION", "Un'altra ragione sociale"}}));
    }

    // A restore of an archive with `entries` is refused, naming `entry`, and
    // leaves the working folder as it was.
    void expectRestoreRefusedOver(const std::string& entry,
                                  const std::vector<std::pair<std::string, std::string>>& entries) {
        writeZip(copies_ / "COPIA.ZIP", entries);
        const auto before = contents(work_);
        screen_.answerYes();
        SYS_BACKUP("RESTORE");
        EXPECT_EQ(lastFirstLine(), kRestoreFailedMessage);
        EXPECT_NE(screen_.lastMessage().find(entry), std::string::npos) << screen_.lastMessage();
        DBCFGCLOSE("dbtabd");
        EXPECT_EQ(contents(work_), before);
    }

    TempFolder dir_;
    fs::path work_, copies_;
    std::unique_ptr<Workspace> ws_;
    PeekingScreen screen_;
    std::map<std::string, Value> saved_;
};

TEST_F(BackupTest, BackupThenRestoreGivesBackEveryTableWithWorkingIndexes) {
    DBCFGCLOSE("dbtabd");  // nothing pending anywhere: the files are what was saved
    SYS_BACKUP("BACKUP");
    EXPECT_EQ(screen_.lastMessage(), kBackupDoneMessage);
    EXPECT_TRUE(lastWasInformation());
    ASSERT_TRUE(fs::exists(copies_ / "COPIA.ZIP"));
    const auto saved = tablesOf(work_);
    ASSERT_GE(saved.size(), 8u);

    changeData();
    DBCFGCLOSE("dbtabd");
    fs::remove(work_ / "DETTAGLI.CDX");  // the archive holds no index anyway
    ASSERT_NE(tablesOf(work_), saved);

    screen_.answerYes();
    SYS_BACKUP("RESTORE");
    EXPECT_EQ(screen_.lastMessage(), kRestoreDoneMessage);
    EXPECT_TRUE(lastWasInformation());
    EXPECT_EQ(tablesOf(work_), saved);
    EXPECT_TRUE(fs::exists(work_ / "DETTAGLI.CDX"));
    EXPECT_TRUE(checkIndexes(work_, false).rebuilt.empty()) << "every index in step with its table";

    // The rebuilt index finds the restored rows and not the row added after the backup.
    OpenTableList l;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(1), l));
    DBGOTOP();
    const std::string first =
        FIELDGET("REG_ANNO").text() + FIELDGET("REG_NUMERO").text() + FIELDGET("DET_RIGA").text();
    DBGOBOTTOM();
    const std::string last =
        FIELDGET("REG_ANNO").text() + FIELDGET("REG_NUMERO").text() + FIELDGET("DET_RIGA").text();
    EXPECT_TRUE(DFS(1, Value(first)));
    EXPECT_TRUE(DFS(1, Value(last)));
    EXPECT_FALSE(DFS(1, Value("209999999001")));
    DFCLOSE(l);
    EXPECT_NE(DBTABGET("TAB_GEN", Value("0001"), "GEN_RAGION").text().rfind("Un'altra", 0), 0u);
}

TEST_F(BackupTest, ABackupReplacesTheArchiveOnlyWhenTheNewOneIsComplete) {
    SYS_BACKUP("BACKUP");
    const std::string first = fileBytes(copies_ / "COPIA.ZIP");
    changeData();
    SYS_BACKUP("BACKUP");
    EXPECT_EQ(screen_.lastMessage(), kBackupDoneMessage);
    const std::string second = fileBytes(copies_ / "COPIA.ZIP");
    EXPECT_NE(first, second);
    EXPECT_EQ(contents(copies_).size(), 1u) << "no temporary file left beside it";

    // Refused (another workstation holds BUDGET): the archive stays as it was.
    auto other = std::make_unique<Workspace>(work_);
    other->setLockWaitMs(30);
    OpenTableList theirs;
    setWorkspace(other.get());
    ASSERT_TRUE(DFUSE("BUDGET", Value(), theirs));
    ASSERT_TRUE(DDFILELOCK("lok", "BUDGET"));
    setWorkspace(ws_.get());
    SYS_BACKUP("BACKUP");
    EXPECT_EQ(screen_.lastMessage(), std::string(kBackupFailedMessage) +
                                         "//La tabella BUDGET è in uso su un'altra postazione.//"
                                         "Riprovare quando le altre postazioni hanno terminato.");
    EXPECT_FALSE(lastWasInformation());
    EXPECT_EQ(fileBytes(copies_ / "COPIA.ZIP"), second);
    setWorkspace(other.get());
    DFCLOSE(theirs);
    setWorkspace(ws_.get());
}

TEST_F(BackupTest, RestoreRefusedWhileAnotherWorkstationHasATableOpen) {
    SYS_BACKUP("BACKUP");
    changeData();
    DBCFGCLOSE("dbtabd");
    const auto before = contents(work_);

    auto other = std::make_unique<Workspace>(work_);
    OpenTableList theirs;
    setWorkspace(other.get());
    ASSERT_TRUE(DFUSE("PIANO", Value(), theirs));
    setWorkspace(ws_.get());
    screen_.answerYes();
    SYS_BACKUP("RESTORE");
    EXPECT_EQ(screen_.lastMessage(),
              std::string(kRestoreFailedMessage) +
                  "//Il ripristino riscrive tutte le tabelle: chiudere il programma "
                  "nelle altre postazioni e riprovare.//"
                  "Tabella PIANO: la tabella è aperta da un'altra postazione");
    DBCFGCLOSE("dbtabd");
    EXPECT_EQ(contents(work_), before);

    setWorkspace(other.get());
    DFCLOSE(theirs);
    setWorkspace(ws_.get());
    screen_.answerYes();
    SYS_BACKUP("RESTORE");
    EXPECT_EQ(screen_.lastMessage(), kRestoreDoneMessage);
}

TEST_F(BackupTest, RestoreOfAMissingArchiveNamesTheDrive) {
    SYS_BACKUP("RESTORE");
    EXPECT_EQ(screen_.lastMessage(), "L'unità A:\\ non contiene il file da ripristinare!");
    EXPECT_FALSE(lastWasInformation());
}

// Entries that name a path are never written, wherever they point; the plain
// names beside them are restored.
TEST_F(BackupTest, RestoreWritesNothingOutsideTheWorkingFolder) {
    DBCFGCLOSE("dbtabd");
    const std::string piano = fileBytes(work_ / "PIANO.DBF");
    const fs::path absolute = dir_.path() / "assoluto.DBF";
    const std::vector<std::pair<std::string, std::string>> escaping = {
        {"../x.DBF", "x"},         {"..\\y.DBF", "y"},       {absolute.string(), "a"},
        {"/etc/x.DBF", "e"},       {"sub/../../z.DBF", "z"}, {"C:\\w.DBF", "w"},
        {"LAVORO/PIANO.DBF", "p"},
    };

    // Nothing but escaping entries: nothing restored, the restore says so.
    writeZip(copies_ / "COPIA.ZIP", escaping);
    const auto before = contents(work_);
    SYS_BACKUP("RESTORE");
    EXPECT_EQ(lastFirstLine(), kRestoreFailedMessage);
    DBCFGCLOSE("dbtabd");
    EXPECT_EQ(contents(work_), before);

    // With a plain table beside them: only that one comes back.
    auto entries = escaping;
    entries.push_back({"PIANO.DBF", piano});
    writeZip(copies_ / "COPIA.ZIP", entries);
    screen_.answerYes();
    SYS_BACKUP("RESTORE");
    EXPECT_EQ(lastFirstLine(), kRestoreDoneMessage);
    EXPECT_NE(screen_.lastMessage().find("../x.DBF"), std::string::npos)
        << "the refused entries are named";
    for (const fs::path& p : {dir_.path() / "x.DBF", dir_.path() / "y.DBF", dir_.path() / "z.DBF",
                              absolute, fs::path("/etc/x.DBF"), work_ / "sub", work_ / "LAVORO"})
        EXPECT_FALSE(fs::exists(p)) << p;
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(dir_.path()))
        top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"copie", "lavoro"}));
    EXPECT_EQ(fileBytes(work_ / "PIANO.DBF"), piano);
}

// Every entry that would replace a table is read before anything is replaced:
// one that is no table of the system, whose fields are not the table's, or
// whose rows the table cannot hold refuses the whole restore; a table of an
// older structure that the structure update brings to the present one is
// restored.
TEST_F(BackupTest, AnEntryThatIsNotAWellFormedTableOfTheSystemRefusesTheRestore) {
    DBCFGCLOSE("dbtabd");
    const std::string piano = fileBytes(work_ / "PIANO.DBF");
    const std::string dettagli = fileBytes(work_ / "DETTAGLI.DBF");
    // A table of another layout under the name of PIANO, and one of PIANO's
    // own fields with a description longer than the table holds.
    auto tableWith = [&](const std::vector<FieldDef>& fields, const char* field,
                         const std::string& value) {
        const fs::path made = dir_.path() / "fatta.dbf";
        fs::remove(made);
        auto t = DbfFile::create(made, "X", fields);
        EXPECT_TRUE(t->appendBlank());
        t->put(field, Value(value));
        t->close();
        return fileBytes(made);
    };
    const std::string foreign = tableWith(
        {FieldDef::character("NOME", 20), FieldDef::character("NOTA", 30)}, "NOME", "altro");
    std::vector<FieldDef> wide = findTable("PIANO")->fields;
    wide[1].length = 80;
    const std::string tooLong = tableWith(wide, "PIA_DESCR", std::string(70, 'x'));
    const std::string older = [&] {  // PIA_GRUPPO missing, CONTO narrower
        std::vector<FieldDef> f = findTable("PIANO")->fields;
        f.pop_back();
        f[0].length = 8;
        return tableWith(f, "CONTO", "Z100");
    }();

    const std::pair<const char*, std::string> hostile[] = {
        {"twenty-four bytes", std::string(24, 'x')},
        {"header cut short", piano.substr(0, 40)},
        {"another table's fields", foreign},
        {"a value the table cannot hold", tooLong},
    };
    for (const auto& [what, bytes] : hostile) {
        SCOPED_TRACE(what);
        expectRestoreRefusedOver("PIANO.DBF", {{"DETTAGLI.DBF", dettagli}, {"PIANO.DBF", bytes}});
    }

    writeZip(copies_ / "COPIA.ZIP", {{"PIANO.DBF", older}});
    screen_.answerYes();
    SYS_BACKUP("RESTORE");
    EXPECT_EQ(lastFirstLine(), kRestoreDoneMessage) << screen_.lastMessage();
    // Restored and brought to the present structure, its row kept.
    auto restored = DbfFile::open(work_ / "PIANO.DBF", "PIANO", DbfFile::Access::ReadOnly);
    EXPECT_EQ(restored->fields().size(), findTable("PIANO")->fields.size());
    ASSERT_EQ(restored->recCount(), 1u);
    restored->goTo(1);
    EXPECT_EQ(RTRIM(restored->get("CONTO").text()), "Z100");
}

// An entry far larger than its size in the archive (a zip bomb) is refused
// before it is written out.
TEST_F(BackupTest, AnEntryThatExpandsBeyondItsBoundsRefusesTheRestore) {
    DBCFGCLOSE("dbtabd");
    expectRestoreRefusedOver("PIANO.DBF", {{"PIANO.DBF", std::string(64u << 20, ' ')}});
}

// GEN_DRIVE and GEN_FILENA are data: only one letter and one plain file name
// pass, and nothing else ever runs or is written.
TEST_F(BackupTest, ArchiveNamesFromTheTableAreCheckedBeforeUse) {
    struct Case {
        std::string drive, name;
    };
    const std::vector<Case> cases = {
        {"A", "COPIA.ZIP; touch PWNED"},
        {"A", "$(touch PWNED).zip"},
        {"A", "`touch PWNED`.zip"},
        {"A", "a|touch PWNED"},
        {"A", "a&&touch PWNED"},
        {"A", "x > PWNED"},
        {"A", "../COPIA.ZIP"},
        {"A", "/tmp/COPIA.ZIP"},
        {"A", "C:COPIA.ZIP"},
        {"A", "-rf"},
        {"A", ""},
        {"1", "COPIA.ZIP"},
        {" ", "COPIA.ZIP"},
        {"B", "COPIA.ZIP"},
        {"&", "COPIA.ZIP"},
    };
    DBCFGCLOSE("dbtabd");
    const auto before = contents(dir_.path());
    for (const Case& c : cases) {
        setLocation(c.drive, c.name);
        for (const char* action : {"BACKUP", "RESTORE"}) {
            SYS_BACKUP(action);
            EXPECT_EQ(lastFirstLine(), std::string(action) == std::string("BACKUP")
                                           ? kBackupFailedMessage
                                           : kRestoreFailedMessage)
                << c.drive << " " << c.name;
            EXPECT_GE(screen_.lastMessage().size(), std::string(kBackupFailedMessage).size() + 10)
                << "the reason follows";
        }
        DBCFGCLOSE("dbtabd");
        auto now = contents(dir_.path());
        // The test's own change of the entry, and the stamp it leaves in the index.
        for (const char* own : {"lavoro/TAB_GEN.DBF", "lavoro/TAB_GEN.CDX"}) now.erase(own);
        auto was = before;
        for (const char* own : {"lavoro/TAB_GEN.DBF", "lavoro/TAB_GEN.CDX"}) was.erase(own);
        EXPECT_EQ(now, was) << c.drive << " " << c.name;
    }
    EXPECT_FALSE(fs::exists("PWNED"));
    EXPECT_FALSE(fs::exists(work_ / "PWNED"));

    // A drive mapped to a relative folder is refused too.
    setSetting("drive.a", "copie");
    setLocation("A", "COPIA.ZIP");
    SYS_BACKUP("BACKUP");
    EXPECT_EQ(lastFirstLine(), kBackupFailedMessage);
    EXPECT_FALSE(fs::exists(copies_ / "COPIA.ZIP"));
}

TEST_F(BackupTest, OnlyTheTwoActionsAndRestoreOnlyAtLevelOne) {
    SYS_BACKUP("backup");
    SYS_BACKUP("RIPRISTINO");
    EXPECT_TRUE(screen_.messages().empty());
    EXPECT_FALSE(fs::exists(copies_ / "COPIA.ZIP"));

    DFLOGOUT();
    login(2);
    SYS_BACKUP("BACKUP");
    EXPECT_EQ(screen_.lastMessage(), kBackupDoneMessage) << "every level saves";
    changeData();
    DBCFGCLOSE("dbtabd");
    const auto changed = tablesOf(work_);
    SYS_BACKUP("RESTORE");
    EXPECT_NE(screen_.lastMessage().find("livello 1"), std::string::npos);
    EXPECT_EQ(tablesOf(work_), changed);
}

// The restore asks first, No being the default, naming the archive's date and
// what it replaces; No changes nothing. Settings in the archive are never
// restored: the folder keeps its own and the report names the one left out,
// while the backup goes on saving them.
TEST_F(BackupTest, RestoreAsksFirstAndNeverInstallsSettings) {
    std::ofstream(work_ / "CORVENZIA.INI") << "lock.wait_ms = 500\n";
    SYS_BACKUP("BACKUP");
    ASSERT_EQ(screen_.lastMessage(), kBackupDoneMessage);
    {
        int error = 0;
        zip_t* za = zip_open((copies_ / "COPIA.ZIP").c_str(), ZIP_RDONLY, &error);
        ASSERT_NE(za, nullptr);
        EXPECT_GE(zip_name_locate(za, "CORVENZIA.INI", 0), 0) << "the backup saves settings";
        zip_discard(za);
    }
    changeData();
    DBCFGCLOSE("dbtabd");
    const auto changed = tablesOf(work_);

    screen_.answerYes(false);
    SYS_BACKUP("RESTORE");
    ASSERT_EQ(screen_.defaults, std::vector<bool>{false});
    const ScreenEvent* question = nullptr;
    for (const auto& e : screen_.events())
        if (e.kind == ScreenEvent::Kind::Question) question = &e;
    ASSERT_NE(question, nullptr);
    std::string asked;
    for (const auto& l : question->lines) asked += l + "\n";
    struct stat st {};
    ASSERT_EQ(::stat((copies_ / "COPIA.ZIP").c_str(), &st), 0);
    char date[16];
    std::strftime(date, sizeof date, "%d-%m-%Y", std::localtime(&st.st_mtime));
    EXPECT_NE(asked.find(date), std::string::npos) << asked;
    EXPECT_NE(asked.find("A:\\COPIA.ZIP"), std::string::npos) << asked;
    EXPECT_NE(asked.find("DETTAGLI.DBF"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("CORVENZIA.INI"), std::string::npos) << "settings are not replaced";
    DBCFGCLOSE("dbtabd");
    EXPECT_EQ(tablesOf(work_), changed) << "No changes nothing";

    // An archive whose settings would name a program to run.
    std::map<std::string, std::string> entries;
    for (const auto& [name, bytes] : tablesOf(work_)) entries[name] = bytes;
    writeZip(copies_ / "COPIA.ZIP",
             {{"PIANO.DBF", entries["PIANO.DBF"]},
              {"CORVENZIA.INI", "program.spreadsheet = /tmp/script-ostile\n"}});
    screen_.answerYes();
    SYS_BACKUP("RESTORE");
    EXPECT_EQ(lastFirstLine(), kRestoreDoneMessage);
    EXPECT_TRUE(lastWasInformation());
    EXPECT_NE(screen_.lastMessage().find("CORVENZIA.INI"), std::string::npos)
        << screen_.lastMessage();
    EXPECT_NE(screen_.lastMessage().find("impostazioni"), std::string::npos);
    EXPECT_EQ(fileBytes(work_ / "CORVENZIA.INI"), "lock.wait_ms = 500\n");
}

// No message waits for a person while a table is held: while the backup's,
// the restore's and the index rebuild's messages are shown, another
// workstation takes a table's file lock and saves.
TEST_F(BackupTest, NoTableIsHeldWhileAMessageWaits) {
    auto other = std::make_unique<Workspace>(work_);
    other->setLockWaitMs(30);
    std::vector<std::string> refused;
    bool inside = false;  // the other workstation's own refusal is a message too
    screen_.onMessage = [&](const std::vector<std::string>& lines) {
        if (inside) return;
        inside = true;
        setWorkspace(other.get());
        OpenTableList theirs;
        bool saved = DFUSE("BUDGET", Value(), theirs);
        if (saved) {
            WITH_AREA("BUDGET", [&] {
                saved = DDFILELOCK("lok", "BUDGET") && DFNET("rec");
                if (saved) {
                    FIELDPUT("BUD_FEB", Value(42));
                    DFNET("unl");
                }
                DDFILELOCK("unl", "BUDGET");
            });
        }
        DFCLOSE(theirs);
        setWorkspace(ws_.get());
        inside = false;
        if (!saved) refused.push_back(lines.empty() ? std::string() : lines.front());
    };
    SYS_BACKUP("BACKUP");
    EXPECT_EQ(screen_.lastMessage(), kBackupDoneMessage);
    screen_.answerYes();
    SYS_BACKUP("RESTORE");
    EXPECT_EQ(lastFirstLine(), kRestoreDoneMessage) << screen_.lastMessage();

    // The index rebuild names a damaged table, then the others are free again.
    DBCFGCLOSE("dbtabd");
    std::ofstream(work_ / "TAB_SERV.DBF", std::ios::binary | std::ios::trunc) << "rotta";
    const size_t before = screen_.messages().size();
    EXPECT_TRUE(DDINDEX());
    EXPECT_GT(screen_.messages().size(), before) << "the damaged table is named";
    screen_.onMessage = {};
    EXPECT_EQ(refused, std::vector<std::string>{}) << "a save was refused while these waited";
}

// A restore killed while it puts the files in place is finished at the next
// start, or rolled back when a file it needs has gone: either way every table
// is of one date, and the start says which.
TEST_F(BackupTest, ARestoreKilledHalfWayIsFinishedOrRolledBackAtTheNextStart) {
    DBCFGCLOSE("dbtabd");
    SYS_BACKUP("BACKUP");
    const auto archived = tablesOf(work_);
    changeData();
    DBCFGCLOSE("dbtabd");
    const auto current = tablesOf(work_);
    ASSERT_NE(archived, current);

    // A workstation restores and is killed after `placed` files are in place.
    const auto killedRestore = [&](size_t placed) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setRestorePlacementHook([placed](size_t n) {
                if (n == placed) ::raise(SIGKILL);
            });
            screen_.answerYes();
            SYS_BACKUP("RESTORE");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "killed during the placement";
        ASSERT_TRUE(restoreJournalPresent(work_));
        auto now = tablesOf(work_);
        EXPECT_NE(now, archived);
        EXPECT_NE(now, current) << "tables of two dates";
    };
    const auto hidden = [&] {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(work_))
            if (e.path().filename().string()[0] == '.') out.push_back(e.path());
        return out;
    };

    // Finished: every fresh file is there.
    killedRestore(2);
    {
        // While another workstation holds a table nothing is done, and the
        // program does not go on.
        auto other = std::make_unique<Workspace>(work_);
        OpenTableList theirs;
        setWorkspace(other.get());
        ASSERT_TRUE(DFUSE("PIANO", Value(), theirs));
        setWorkspace(ws_.get());
        const auto was = contents(work_);
        EXPECT_FALSE(finishInterruptedRestore());
        EXPECT_NE(screen_.lastMessage().find("in uso su un'altra postazione"), std::string::npos);
        EXPECT_EQ(contents(work_), was);
        setWorkspace(other.get());
        DFCLOSE(theirs);
        setWorkspace(ws_.get());
    }
    EXPECT_TRUE(finishInterruptedRestore());
    EXPECT_EQ(lastFirstLine(), kRestoreInterrupted);
    EXPECT_NE(screen_.lastMessage().find("completato"), std::string::npos) << screen_.lastMessage();
    EXPECT_TRUE(lastWasInformation());
    DBCFGCLOSE("dbtabd");
    EXPECT_EQ(tablesOf(work_), archived);
    EXPECT_FALSE(restoreJournalPresent(work_));
    EXPECT_TRUE(hidden().empty());
    EXPECT_TRUE(checkIndexes(work_, false).rebuilt.empty()) << "every index in step";

    // Rolled back: a file it needs has gone meanwhile.
    changeData();
    DBCFGCLOSE("dbtabd");
    const auto changedAgain = tablesOf(work_);
    killedRestore(1);
    bool removed = false;
    for (const fs::path& p : hidden()) {
        const std::string name = p.filename().string();
        if (!removed && name.size() > 6 && name.substr(name.size() - 6) == ".nuovo") {
            fs::remove(p);
            removed = true;
        }
    }
    ASSERT_TRUE(removed);
    EXPECT_TRUE(finishInterruptedRestore());
    EXPECT_EQ(lastFirstLine(), kRestoreInterrupted);
    EXPECT_NE(screen_.lastMessage().find("annullato"), std::string::npos) << screen_.lastMessage();
    DBCFGCLOSE("dbtabd");
    EXPECT_EQ(tablesOf(work_), changedAgain);
    EXPECT_FALSE(restoreJournalPresent(work_));
    EXPECT_TRUE(hidden().empty());
    EXPECT_TRUE(checkIndexes(work_, false).rebuilt.empty()) << "every index in step";

    // A placement that fails while the restore runs is undone at once, under
    // the restore's own hold of the tables.
    setRestorePlacementHook([&](size_t n) {
        if (n != 1) return;
        for (const fs::path& p : hidden())
            if (p.extension() == ".nuovo") fs::remove(p);
    });
    screen_.answerYes();
    SYS_BACKUP("RESTORE");
    setRestorePlacementHook({});
    EXPECT_EQ(lastFirstLine(), kRestoreFailedMessage);
    EXPECT_NE(screen_.lastMessage().find("lasciati come erano"), std::string::npos)
        << screen_.lastMessage();
    DBCFGCLOSE("dbtabd");
    EXPECT_EQ(tablesOf(work_), changedAgain);
    EXPECT_FALSE(restoreJournalPresent(work_));
    EXPECT_TRUE(hidden().empty());
}

}  // namespace
}  // namespace corvenzia::testing
