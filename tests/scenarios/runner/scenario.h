// Scenario runner: reads a scenario file (format in tests/scenarios/README.md),
// replays it against a starting program through a screen (the scripted screen,
// or the Qt screen driven with real key events and mouse clicks), and reports
// pass or the exact failing step.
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
#include <memory>
#include <optional>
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
    std::string scriptedOnly;  // why it cannot run on another screen ("": it can)
};

// The screen a scenario runs on, as the runner drives it and reads it. The
// steps are queued as ScriptedInputs and hooks, in order; the screen serves
// them when the program waits for the person, and reads back what it shows.
// Both screens follow ScriptedScreen's rules of the replay (a hook runs when
// the program next asks for something; a mismatch throws ScriptMismatch; the
// script's end while the program waits throws ScriptExhausted).
class ScenarioScreen {
  public:
    virtual ~ScenarioScreen() = default;
    // What setScreen installs for the program.
    virtual Screen& port() = 0;

    // --- Driving ------------------------------------------------------------
    virtual void queue(ScriptedInput input) = 0;
    // `label` names an expectation of the scenario ("" for the runner's own).
    virtual void then(std::function<void()> hook, std::string label = {}) = 0;
    virtual void setStandingLogin(std::optional<Credentials> credentials) = 0;
    virtual void runPendingHooks() = 0;
    virtual const ScriptedInput* next() const = 0;
    virtual const std::string& currentLabel() const = 0;

    // --- What is shown -------------------------------------------------------
    // The window on top as the person sees it (nullptr when none).
    virtual const WindowView* top() = 0;
    // Message boxes, printed jobs and the like, in order.
    virtual const std::vector<ScreenEvent>& events() const = 0;
    virtual const std::vector<std::string>& printedJobs() const = 0;
    virtual std::vector<std::string> lastPrintedPages() const = 0;
};

// Thrown by a screen that could not do what a step asks as a person would (a
// key that did nothing, a field it cannot reach); the message names the step.
class DriveFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct RunContext {
    ScenarioScreen& screen;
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
// Makes the screen a scenario runs on ("qt"); the working folder is set up.
using ScreenMaker = std::function<std::unique_ptr<ScenarioScreen>(const Setup&)>;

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
    // A screen other than the scripted one, chosen with --screen NAME.
    void screenKind(const std::string& name, ScreenMaker make) { screens_[name] = std::move(make); }
    const ScreenMaker* findScreen(const std::string& name) const;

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
    std::map<std::string, ScreenMaker> screens_;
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

// Runs the scenario on the scripted screen, or on the screen registered as
// `screen` ("qt"). A scenario whose header says `scripted-only "reason"` is not
// run on another screen: it passes there with the reason in its report.
Outcome runScenario(const Scenario& scenario, const std::string& screen = "scripted");

// Text helpers shared with the extensions.
std::string joinLines(const std::vector<std::string>& lines);

}  // namespace corvenzia::scenario
