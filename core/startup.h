// The program's start and end: the start-up hooks that run before Main, Main
// itself, the exit procedure EXITMENU, and the few form-runtime calls of the
// start-up and of the program end that the windows of this folder use.
//
// The whole run, as app/main.cpp performs it:
//
//   runApplication(args, mainMenuEntries())
//     the settings files (CORVENZIA.INI of the installation, then of the
//     working folder), installErrorRoutine with its dialog on the screen,
//     dbeSys (table engines: the workspace on the working folder), AppSys
//     (the application window), EXITMENU and the table exit registered as
//     exit procedures, then Main with the first seven arguments.
//
// Main hands the arguments to MenuExe as plain texts; none of them is ever
// evaluated. MenuExe (core/main_window.h) performs the application start-up
// and then runs the main loop, which ends only through QUIT (df2Quit, the
// spreadsheet exports, the error routine's end of the program).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvenzia {

struct MainMenuEntry;

// The seven command-line parameters cPar1 .. cPar7 (none when missing).
using CommandParams = std::array<std::optional<std::string>, 7>;

// What the program start needs from the program that hosts it (app/main.cpp,
// or a test); every member may be left empty.
struct StartupHooks {
    // DFAPPSYS: creates and shows the application window; true when it stands.
    std::function<bool()> createApplicationWindow;
    // S2REALTIMEDELALL: removes the form runtime's timed objects (the clock
    // tick of the Qt screen).
    std::function<void()> removeRealTimeObjects;
};
void setStartupHooks(StartupHooks hooks);

// --- The program ---------------------------------------------------------------

// The whole program run over the arguments after the program's own name: the
// start-up steps, then Main with the first seven. Returns the exit code once
// QUIT has ended the run (QUIT ends it by throwing ProgramEnd, which this
// catches, so every window and object is taken down in order). `menu` is
// what the main menu's entries call (app/menu_entries.h: mainMenuEntries()).
int runApplication(const std::vector<std::string>& args, std::span<const MainMenuEntry> menu);
// The same with the seven parameters given apart from the command line that
// DFCHKPAR looks through (a parameter may be missing in the middle).
int runApplicationWith(const CommandParams& params, const std::vector<std::string>& commandLine,
                       std::span<const MainMenuEntry> menu);

// Start-up hook: the table engines. Runtime setting 41 := -1; the workspace
// over the working folder (the current folder) becomes the table service of
// the windows and the print engine; the menus take the user's level from
// the user store.
void dbeSys();
// Start-up hook: the application window (DFAPPSYS).
bool AppSys();
// The entry procedure: hands cPar1 .. cPar7 unchanged to MenuExe.
void Main(const CommandParams& cPar);
// Exit procedure: closes every open table (DBCLOSEALL).
void EXITMENU();
// The runtime's standard exit routine for tables: each open table's pending
// changes are committed, or rolled back when the commit fails, and it is
// closed.
void closeTablesAtExit();

// The start-up's repair after a save that a program left half done (a mark of
// platform/data/save_mark.h that nobody holds): the actuals are rebuilt from
// the registrations, or, when another workstation holds the tables, the user
// is told to run "Aggiorna consuntivo". Runs after the index check. True when
// the folder needs nothing more.
bool recoverInterruptedSave();

// --- Form-runtime calls of the start-up and the program end ---------------------

// The whole command line (every argument after the program name), as DFCHKPAR
// looks through it.
void setCommandLine(std::vector<std::string> args);
// True when one of the command-line arguments is the switch (case ignored).
bool DFCHKPAR(std::string_view sw);

// Registers the main window's name; without an argument returns it.
void DFSETMAIN(const std::string& name);
std::string DFSETMAIN();

// The start-up screen on and off.
void DFINITSCREENON();
void DFINITSCREENOFF();

// Removes the form runtime's timed objects before the program ends.
void S2REALTIMEDELALL();

// The mail composition: hands a mail to the user's mail program. Recipients
// separated by ";", subject, body, attachments (files of the working folder).
// False when there is no screen to hand it to or the mail program could not be
// started.
bool DFMAILCOMPOSE(const std::string& recipients, const std::string& subject,
                   const std::string& body, const std::vector<std::string>& attachments);

// FILE: the file `name` in `folder`, matched without regard to case; none when
// the folder has no such file.
std::optional<std::filesystem::path> findFileNoCase(const std::filesystem::path& folder,
                                                    std::string_view name);

}  // namespace corvenzia
