// core/startup.cpp — program start, Main, the exit procedures.
#include "core/startup.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/main_window.h"
#include "core/rebuild.h"
#include "platform/data/db.h"
#include "platform/data/record_scope.h"
#include "platform/data/save_mark.h"
#include "platform/data/table.h"
#include "platform/data/users.h"
#include "platform/data/workspace.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/forms/window.h"
#include "platform/forms/wiring.h"
#include "platform/outside/launcher.h"
#include "platform/print/print.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/settings.h"
#include "platform/screen.h"

namespace corvenzia {

namespace fs = std::filesystem;

namespace {

StartupHooks& hooks() {
    static StartupHooks h;
    return h;
}

std::vector<std::string>& commandLine() {
    static std::vector<std::string> args;
    return args;
}

std::string& mainName() {
    static std::string name;
    return name;
}

// The workspace of this run: the tables of the working folder.
std::unique_ptr<Workspace>& runWorkspace() {
    static std::unique_ptr<Workspace> ws;
    return ws;
}

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The error routine's dialog, on the screen: what failed, and the choices the
// error allows. Leaving the box with Esc breaks the operation off.
ErrorChoice errorDialog(const ErrorInfo& info) {
    if (!hasScreen()) return ErrorChoice::BreakOff;
    std::vector<std::string> lines = messageLines(info.description);
    lines.push_back(ErrorLog::redact(info.summary()));
    std::vector<std::string> buttons;
    std::vector<ErrorChoice> choices;
    if (info.canRetry) {
        buttons.push_back("^Riprova");
        choices.push_back(ErrorChoice::Retry);
    }
    if (info.canIgnore) {
        buttons.push_back("^Ignora");
        choices.push_back(ErrorChoice::Ignore);
    }
    buttons.push_back("I^nterrompi");
    choices.push_back(ErrorChoice::BreakOff);
    buttons.push_back("^Esci dal programma");
    choices.push_back(ErrorChoice::Quit);
    int n = screen().askChoice(lines, buttons);
    if (n < 1 || n > static_cast<int>(choices.size())) return ErrorChoice::BreakOff;
    return choices[static_cast<std::size_t>(n - 1)];
}

}  // namespace

void setStartupHooks(StartupHooks h) { hooks() = std::move(h); }

// --- The program --------------------------------------------------------------

void dbeSys() {
    SET(41, Value(-1LL));
    // One table engine: DBF files with their CDX index, in the working folder.
    std::error_code ec;
    fs::path folder = fs::current_path(ec);
    runWorkspace() = std::make_unique<Workspace>(folder);
    setWorkspace(runWorkspace().get());
    wireLayers();
    ErrorRoutine::instance().setWorkFolder(folder);
}

bool AppSys() {
    if (hooks().createApplicationWindow) return hooks().createApplicationWindow();
    return true;
}

void Main(const CommandParams& cPar) {
    MenuArgs a;
    a.cMode = cPar[0];
    a.nTbOrd = cPar[1];
    a.bTbKey = cPar[2];
    a.bTbFlt = cPar[3];
    a.bTbBrk = cPar[4];
    a.cClose = cPar[5];
    a.arrInh = cPar[6];
    MenuExe(a);
}

void EXITMENU() { DBCLOSEALL(); }

void closeTablesAtExit() {
    // Closing commits the pending row of each table; a commit the table
    // refuses puts the row back as it was before the table is closed.
    if (hasWorkspace()) workspace().closeAll();
}

int runApplication(const std::vector<std::string>& args, std::span<const MainMenuEntry> menu) {
    CommandParams cPar;
    for (std::size_t i = 0; i < cPar.size() && i < args.size(); ++i) cPar[i] = args[i];
    return runApplicationWith(cPar, args, menu);
}

int runApplicationWith(const CommandParams& cPar, const std::vector<std::string>& args,
                       std::span<const MainMenuEntry> menu) {
    ignoreFileSizeSignal();
    setMainMenuEntries(menu);
    setCommandLine(args);
    std::error_code ec;
    const fs::path folder = fs::current_path(ec);
    std::vector<std::string> badLines =
        Settings::instance().loadStandardFiles(programFolder(), folder);
    installErrorRoutine();
    ErrorRoutine::instance().setDialog(errorDialog);
    dbeSys();
    AppSys();
    addExitProcedure("closeTablesAtExit", closeTablesAtExit);
    addExitProcedure("EXITMENU", EXITMENU);
    if (!badLines.empty() && hasScreen()) {
        std::string text = "Impostazioni non lette:";
        for (const auto& l : badLines) text += "//" + l;
        DBMSGERR(text);
    }

    setProgramEnd([](int code) { throw ProgramEnd{code}; });
    int code = 0;
    try {
        Main(cPar);
    } catch (const ProgramEnd& end) {
        code = end.code;
    } catch (...) {
        setProgramEnd({});
        setWorkspace(nullptr);
        runWorkspace().reset();
        throw;
    }
    setProgramEnd({});
    // QUIT ran the exit procedures before it ended the run; a Main that
    // returned leaves them to run here.
    runExitProcedures();
    setWorkspace(nullptr);
    runWorkspace().reset();
    return code;
}

const char* const kSaveInterruptedMessage =
    "Un salvataggio di registrazioni era stato interrotto (programma chiuso in modo anomalo).";
const char* const kSaveRepairedMessage =
    "Un salvataggio di registrazioni era stato interrotto (programma chiuso in modo anomalo).//"
    "Il consuntivo è stato ricalcolato dalle registrazioni: controllare le ultime registrazioni "
    "inserite.";
const char* const kSaveNotRepairedMessage =
    "Un salvataggio di registrazioni era stato interrotto (programma chiuso in modo anomalo)://"
    "il consuntivo può non corrispondere alle registrazioni. Le tabelle sono in uso su un'altra "
    "postazione: eseguire \"Aggiorna consuntivo\" dal menu Procedure appena possibile.";

namespace {

// A registration row with every field blank can only be a row whose append
// was interrupted before its values were written: marked deleted, so that it
// neither shows in the browses nor makes the rebuild append a blank budget
// line. Under the DETTAGLI file lock, which a save holding such a row of its
// own would have; nothing is done when the lock is refused.
void deleteBlankRows() {
    OpenTableList list;
    if (!DFUSE("DETTAGLI", Value(), list)) return;
    LockList locks;
    try {
        WITH_AREA("DETTAGLI", [&] {
            if (!DFFILELOCK(locks)) return;
            Table& t = *workspace().table("DETTAGLI");
            const int order = t.setOrder(0);
            for (t.goTop(); !t.eof(); t.skip(1)) {
                const std::string_view r = t.dbf().rawRecord();
                if (!t.deleted() && r.find_first_not_of(' ', 1) == std::string_view::npos)
                    t.deleteRow();
            }
            t.setOrder(order);
            DBCOMMIT();
        });
    } catch (const std::exception&) {
        // Left for the user's own look: the rebuild that follows still runs.
    }
    DFFILEUNLOCK(locks);
    DFCLOSE(list);
}

}  // namespace

bool recoverInterruptedSave() {
    if (!hasWorkspace() || !saveWasInterrupted(workspace().folder())) return true;
    deleteBlankRows();
    // The rebuild takes the file locks of the registrations and the budget and,
    // once the actuals are in step, removes the marks of interrupted saves.
    const RebuildReport r = rebuildActuals();
    const bool done = r.outcome == RebuildReport::Outcome::Done;
    if (hasScreen()) {
        if (r.outcome == RebuildReport::Outcome::Busy)
            DBMSGERR(kSaveNotRepairedMessage);
        else if (const std::string problem = rebuildProblem(r); !problem.empty())
            DBMSGERR(std::string(kSaveInterruptedMessage) + "//" + problem);
        else
            DBMSGW(kSaveRepairedMessage);
    }
    return done;
}

// --- Form-runtime calls ---------------------------------------------------------

void setCommandLine(std::vector<std::string> args) { commandLine() = std::move(args); }

bool DFCHKPAR(std::string_view sw) {
    for (const auto& a : commandLine())
        if (sameText(a, sw)) return true;
    return false;
}

void DFSETMAIN(const std::string& name) { mainName() = name; }
std::string DFSETMAIN() { return mainName(); }

void DFINITSCREENON() {
    if (hasScreen()) screen().setStartupScreen(true);
}

void DFINITSCREENOFF() {
    if (hasScreen()) screen().setStartupScreen(false);
}

void S2REALTIMEDELALL() {
    if (hooks().removeRealTimeObjects) hooks().removeRealTimeObjects();
}

bool DFMAILCOMPOSE(const std::string& recipients, const std::string& subject,
                   const std::string& body, const std::vector<std::string>& attachments) {
    if (!hasScreen()) return false;
    return screen().composeMail(recipients, subject, body, attachments);
}

std::optional<fs::path> findFileNoCase(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (sameText(it->path().filename().string(), name)) return it->path();
    }
    return std::nullopt;
}

}  // namespace corvenzia
