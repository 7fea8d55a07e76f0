// Scenario runner: reads a scenario file (format in tests/scenarios/README.md),
// replays it through the scripted screen against a starting program, and
// reports pass or the exact failing step.
//
// Steps that belong to later layers (the data layer's tables and workstations,
// the application's main window, the demo folder generator) plug in through
// the Registry below, from a source file of this folder with a static
// Registrar; the parser needs no change for them. Until something registers
// them, the names listed in `Registry::reserved` fail clearly as
// "not available yet".
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scripted/scripted_screen.h"

namespace corvenzia::scenario {

// One line of a scenario: a keyword (two words for "expect ..."), its
// arguments, and for "expect page" the page lines that follow it.
struct Step {
    std::string file;
    int line = 0;
    std::string verb;                // "choose", "expect window", "station" ...
    std::vector<std::string> args;   // after the verb, quotes removed
    std::vector<bool> quoted;        // per argument: it was written in double quotes
    std::vector<std::string> block;  // "|" lines following the step
    std::string text;                // the line as written
    std::string where() const { return file + ":" + std::to_string(line); }
};

// Thrown by a step handler whose expectation does not hold; the message says
// what was there instead.
class StepFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Setup {
    std::string folderKind = "empty";  // "empty", "fixture", "demo", ...
    std::vector<std::string> folderArgs;
    std::filesystem::path folder;  // the working folder of the run
    std::string user = "prova";
    int level = 1;
    std::string password;
    std::vector<std::string> args;  // command-line arguments ("-" for a missing one)
    std::string program;            // what `start` names
    std::map<std::string, std::vector<std::string>> headers;  // extensions' header lines
};

struct RunContext {
    ScriptedScreen& screen;
    const Setup& setup;
};

// A step handler runs at the step's moment: when the program next waits for
// the person after the steps before it (or when the program has ended).
using StepHandler = std::function<void(const Step&, RunContext&)>;
using ProgramStart = std::function<void(RunContext&)>;
using FolderPrepare =
    std::function<void(const std::filesystem::path&, const std::vector<std::string>&)>;
using UserSetup = std::function<void(RunContext&)>;
// A header line of an extension, run before the program starts: with the
// line's arguments, or with nullptr when the scenario has no such line.
using HeaderHandler = std::function<void(const std::vector<std::string>* args)>;

class Registry {
  public:
    static Registry& instance();

    void step(const std::string& verb, StepHandler handler) { steps_[verb] = std::move(handler); }
    void program(const std::string& name, ProgramStart start) {
        programs_[name] = std::move(start);
    }
    void folderKind(const std::string& kind, FolderPrepare prepare) {
        folders_[kind] = std::move(prepare);
    }
    // Replaces how the scenario's user is logged in (the built-in one sets the
    // menus' user level and answers the login dialog with the user's name).
    void userSetup(UserSetup setup) { userSetup_ = std::move(setup); }
    void header(const std::string& verb, HeaderHandler handler) {
        headers_[verb] = std::move(handler);
    }
    const std::map<std::string, HeaderHandler>& headers() const { return headers_; }

    const StepHandler* findStep(const std::string& verb) const;
    const ProgramStart* findProgram(const std::string& name) const;
    const FolderPrepare* findFolderKind(const std::string& kind) const;
    const UserSetup& currentUserSetup() const { return userSetup_; }
    std::vector<std::string> programNames() const;

    // Names the format already knows, with what will bring them.
    static const std::map<std::string, std::string>& reservedSteps();
    static const std::map<std::string, std::string>& reservedPrograms();
    static const std::map<std::string, std::string>& reservedFolderKinds();

  private:
    std::map<std::string, StepHandler> steps_;
    std::map<std::string, ProgramStart> programs_;
    std::map<std::string, FolderPrepare> folders_;
    UserSetup userSetup_;
    std::map<std::string, HeaderHandler> headers_;
};

// Registers at program start: `static Registrar r([](Registry& reg) { ... });`
struct Registrar {
    explicit Registrar(const std::function<void(Registry&)>& f) { f(Registry::instance()); }
};

struct Scenario {
    std::string file;
    Setup setup;
    std::vector<Step> steps;
};

// Reads a scenario; throws std::runtime_error naming file:line on a line it
// cannot read.
Scenario parseScenario(const std::filesystem::path& file);
Scenario parseScenarioText(const std::string& text, const std::string& fileName);

struct Outcome {
    bool passed = false;
    std::string report;  // "PASS file" or the failing step and what was there
};

Outcome runScenario(const Scenario& scenario);

// Text helpers shared with the extensions.
std::string joinLines(const std::vector<std::string>& lines);

}  // namespace corvenzia::scenario
