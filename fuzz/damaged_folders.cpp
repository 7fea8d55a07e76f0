// Damaged-folder starts. A demo working folder has one of its tables or index
// files damaged at random (a value overwritten, bytes changed anywhere, the
// file cut short); then the whole program starts on it with the scripted
// screen, logs in, opens every browse of the main menu, and quits. Each run is
// a process of its own. A run fails when
//   - the program does not reach its normal end (an exception, a crash, a
//     sanitizer report, the error routine's end of the program), or
//   - a table that the independent reader (damaged_folders_check.py, over
//     python3-dbfread) rejects after the run was not named by a message of
//     the start, or
//   - an index that the start left out of step with its table.
//
//   damaged_folders RUNS [SEED]    prints one line per failed run and a count;
//                                  exit status 1 when any run failed
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/menu_entries.h"
#include "core/startup.h"
#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/demo.h"
#include "platform/data/dictionary.h"
#include "platform/data/users.h"
#include "platform/data/workspace.h"
#include "platform/forms/wiring.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/settings.h"
#include "platform/scripted/scripted_screen.h"

namespace fs = std::filesystem;
using namespace corvenzia;

namespace {

const char* const kUser = "fuzz";
const char* const kPassword = "cartella-danneggiata";
const char* const kMain = "Contabilità Corvenzia";
const char* const kQuit = "Fine programma";
// The browses of the main menu: registrations, budget lines, accounts.
const char* const kBrowses[] = {"11", "12", "13"};

// A person who logs in, opens each browse and leaves it with Esc, then
// quits; who answers every question with No and leaves every prompt. Every
// message is kept, those shown before the main window first waits apart.
class Pilot : public ScriptedScreen {
  public:
    std::vector<std::string> startMessages, laterMessages;
    bool reachedQuit = false;
    int waits = 0;

    UserAction waitAction(int) override {
        if (++waits > 200) throw std::runtime_error("the program keeps asking (200 waits)");
        const WindowView* w = top();
        const std::string title = w ? w->title : "";
        if (title == kMain) {
            started_ = true;
            if (next_ < std::size(kBrowses)) return UserAction::menu(kBrowses[next_++]);
            return UserAction::action("esc");
        }
        if (title == kQuit) {
            reachedQuit = true;
            return UserAction::button("but0003");
        }
        return UserAction::action("esc");
    }
    void showMessage(MessageKind, const std::vector<std::string>& lines) override {
        std::string text;
        for (const auto& l : lines) text += (text.empty() ? "" : "//") + l;
        (started_ ? laterMessages : startMessages).push_back(text);
    }
    bool askYesNo(const std::vector<std::string>&, bool) override { return false; }
    int askChoice(const std::vector<std::string>&, const std::vector<std::string>&) override {
        return 0;
    }
    std::optional<std::string> askText(const std::string&, const std::string&,
                                       const std::string&) override {
        return std::nullopt;
    }
    std::optional<int> pickFromList(const PickList&) override { return std::nullopt; }
    std::optional<Credentials> askLogin(const std::string& error) override {
        if (!error.empty() || logins_++ > 0) return std::nullopt;
        return Credentials{kUser, kPassword};
    }
    std::optional<Credentials> askFirstUser(const std::string&) override { return std::nullopt; }

  private:
    bool started_ = false;
    std::size_t next_ = 0;
    int logins_ = 0;
};

// The tables the damage may hit: the system's own and the code tables.
std::vector<fs::path> candidates(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const char* t : {"DETTAGLI", "BUDGET", "PIANO", "RECOVER", "TAB_GRUP", "TAB_CENC",
                          "TAB_COMM", "TAB_SERV", "TAB_GEN"})
        for (const char* ext : {".DBF", ".CDX"})
            if (fs::exists(folder / (std::string(t) + ext)))
                out.push_back(folder / (std::string(t) + ext));
    return out;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Damages one file of `folder`; says what it did.
std::string damage(const fs::path& folder, std::mt19937& rng) {
    const auto files = candidates(folder);
    const fs::path file = files[rng() % files.size()];
    std::string bytes = readAll(file);
    if (bytes.empty()) return file.filename().string() + " (empty, left)";
    const bool dbf = file.extension() == ".DBF";
    const unsigned kind = rng() % (dbf ? 4 : 3);
    std::ostringstream what;
    what << file.filename().string() << ": ";
    auto anyByte = [&] { return static_cast<char>(rng() % 256); };
    if (kind == 0) {
        // Bytes changed anywhere in the file.
        const unsigned n = 1 + rng() % 4;
        what << n << " byte(s) changed at";
        for (unsigned i = 0; i < n; ++i) {
            const std::size_t at = rng() % bytes.size();
            bytes[at] = anyByte();
            what << " " << at;
        }
    } else if (kind == 1) {
        const std::size_t at = rng() % bytes.size();
        bytes.resize(at);
        what << "cut at " << at;
    } else if (kind == 2) {
        // A run of bytes changed in one place: a page of an index, a row.
        const std::size_t at = rng() % bytes.size();
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + rng() % 64);
        for (std::size_t i = 0; i < n; ++i) bytes[at + i] = anyByte();
        what << n << " bytes changed from " << at;
    } else {
        // A numeric or date value of a row overwritten with other characters.
        auto f = DbfFile::open(file, {}, DbfFile::Access::ReadOnly);
        std::vector<const Field*> values;
        for (const Field& fd : f->fields())
            if (fd.type == FieldType::Numeric || fd.type == FieldType::Date) values.push_back(&fd);
        if (values.empty() || f->recCount() == 0) return what.str() + "no value to damage";
        const Field& fd = *values[rng() % values.size()];
        const uint32_t rec = 1 + rng() % f->recCount();
        const std::size_t at = f->headerLength() + (rec - 1) * std::size_t{f->recordLength()} +
                               static_cast<std::size_t>(fd.offset) +
                               rng() % static_cast<std::size_t>(fd.length);
        static const char kChars[] = "0123456789 .-x+*,/";
        bytes[at] = kChars[rng() % (sizeof kChars - 1)];
        what << "record " << rec << " field " << fd.name << " byte " << at;
    }
    writeAll(file, bytes);
    return what.str();
}

void copyFolder(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from))
        fs::copy_file(e.path(), to / e.path().filename());
}

// The run in the child: the program on `folder`, then the index check that a
// next start would make. Writes what it saw to `report`; the exit status 0
// when the program reached its normal end.
int child(const fs::path& folder, const fs::path& report) {
    std::error_code ec;
    fs::current_path(folder, ec);
    Pilot pilot;
    setScreen(&pilot);
    Settings::instance().reset();
    ExitProcedures::instance().reset();
    int code = 0;
    bool ended = false;
    addExitProcedure("fuzz", [&] { ended = true; });
    try {
        code = runApplication({}, mainMenuEntries());
    } catch (const std::exception& e) {
        std::ofstream(report) << "EXCEPTION " << e.what() << "\n";
        return 3;
    }
    setScreen(nullptr);
    std::ofstream out(report);
    for (const auto& m : pilot.startMessages) out << "START " << m << "\n";
    for (const auto& m : pilot.laterMessages) out << "LATER " << m << "\n";
    // What the start left of the indexes: a walk of each against its rows.
    installDataServices();
    const IndexCheck again = checkIndexes(folder, IndexCheckMode::Walk);
    for (const auto& t : again.rebuilt) out << "REBUILT " << t << "\n";
    if (!ended || !pilot.reachedQuit) {
        out << "NOT-ENDED code " << code << "\n";
        return 4;
    }
    return 0;
}

std::vector<std::string> lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

}  // namespace

int main(int argc, char** argv) {
    const long runs = argc > 1 ? std::atol(argv[1]) : 10;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1;
    const fs::path checker = fs::path(argv[0]).parent_path() / "damaged_folders_check.py";
    const fs::path base =
        fs::temp_directory_path() / ("corvenzia-damaged-" + std::to_string(getpid()));
    const fs::path pristine = base / "pristine", work = base / "work";
    fs::create_directories(base);
    {
        installDataServices();
        DemoOptions options;
        options.year = 2026;
        std::string error;
        if (!makeDemoFolder(pristine, options, error)) {
            std::fprintf(stderr, "demo folder: %s\n", error.c_str());
            return 2;
        }
        Workspace ws(pristine);
        setWorkspace(&ws);
        if (const TableDef* users = findTable("DBUSERS")) createTable(*users, pristine);
        std::string password = kPassword;
        const bool added = addUser(kUser, password, 1, error);
        setWorkspace(nullptr);
        if (!added) {
            std::fprintf(stderr, "user: %s\n", error.c_str());
            return 2;
        }
    }
    long failed = 0;
    for (long i = 0; i < runs; ++i) {
        std::mt19937 rng(seed * 7919u + static_cast<unsigned>(i));
        copyFolder(pristine, work);
        const std::string what = damage(work, rng);
        const fs::path report = base / "report.txt";
        fs::remove(report);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) std::_Exit(child(work, report));
        int status = 0;
        waitpid(pid, &status, 0);
        std::vector<std::string> problems;
        const auto seen = lines(report);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::string why = WIFSIGNALED(status)
                                  ? "signal " + std::to_string(WTERMSIG(status))
                                  : "exit status " + std::to_string(WEXITSTATUS(status));
            for (const auto& l : seen)
                if (startsWith(l, "EXCEPTION") || startsWith(l, "NOT-ENDED")) why += "; " + l;
            problems.push_back("the program did not end normally: " + why);
        }
        for (const auto& l : seen)
            if (startsWith(l, "REBUILT "))
                problems.push_back("index left out of step by the start: " + l.substr(8));
        // Tables the independent reader rejects must have been named at start.
        const std::string command = "/usr/bin/python3 '" + checker.string() + "' '" +
                                    work.string() + "' > '" + (base / "check.txt").string() +
                                    "' 2>&1";
        const int rc = std::system(command.c_str());
        for (const auto& l : lines(base / "check.txt")) {
            if (!startsWith(l, "REJECTED ")) continue;
            const std::string table = l.substr(9, l.find(' ', 9) - 9);
            bool named = false;
            for (const auto& s : seen)
                if (startsWith(s, "START ") && s.find(table) != std::string::npos) named = true;
            if (!named) problems.push_back("not named at start: " + l.substr(9));
        }
        if (rc != 0 && lines(base / "check.txt").empty())
            problems.push_back("the independent reader did not run (" + checker.string() + ")");
        if (!problems.empty()) {
            ++failed;
            std::printf("FAIL run %ld (seed %u): %s\n", i, seed, what.c_str());
            for (const auto& p : problems) std::printf("  %s\n", p.c_str());
            for (const auto& s : seen)
                if (startsWith(s, "START ")) std::printf("  said: %s\n", s.substr(6).c_str());
        }
    }
    std::printf("damaged folders: %ld run(s), %ld failed\n", runs, failed);
    fs::remove_all(base);
    return failed == 0 ? 0 : 1;
}
