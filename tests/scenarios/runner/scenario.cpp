/*
 * Turns the text of a scenario into setup values and a list of steps, then plays those steps
 * against a registered program on a screen. Parsing and running both ask the Registry which
 * headers, steps, programs, screens and folder kinds exist, so it has to be filled before a file
 * is parsed. A run first checks that what the scenario names is there, prepares a temporary
 * folder, and queues the whole script before the program starts. The program then draws its input
 * from that queue, and the expectations run as hooks at their places between the inputs. The
 * screen, the user level source, the queued actions and the current directory are global to the
 * process, so a run sets them and puts them back.
 */
#include "tests/scenarios/runner/scenario.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/forms/context.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/window.h"

namespace corvenzia::scenario {

namespace fs = std::filesystem;

// Puts "//" between lines, so a message box of two lines, Saved and Continue?, is written in a
// scenario as "Saved//Continue?". No lines give an empty text.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "//" : "") + lines[i];
    return out;
}

namespace {

std::string quote(const std::string& s) { return "\"" + s + "\""; }

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    // In an empty string the search returns npos, and substr would throw for that position; the
    // minimum with the size turns it into 0 and yields an empty text.
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// Drops blanks and carriage returns at the end, so lines ending in CR LF read like those ending in
// LF. Tabs at the end and blanks at the front stay.
std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

struct Token {
    std::string text;
    // Tells the bare word none, which several steps treat as "nothing", from the text "none" in
    // quotes.
    bool quoted = false;
};

// Splits a line at blanks and tabs. A quote opens a quoted token just at a token's start, so in
// a"b it is an ordinary character. The closing quote ends its token even when no blank follows:
// "a"b gives the two tokens a and b.
std::vector<Token> tokenize(const std::string& line, const std::string& where) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        Token t;
        if (line[i] == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    t.text += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    t.text += line[i++];
                }
            }
            // Reached too when the last quote on the line is escaped, since \" counts as text and
            // does not close the token.
            if (!closed) throw std::runtime_error(where + ": unclosed quote");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') t.text += line[i++];
        }
        // A quoted token may be empty: "" gives an empty text with quoted set, which is how a step
        // passes an empty value.
        out.push_back(std::move(t));
    }
    return out;
}

// The steps that hand the program an input. A verb added here also needs a branch in checkStep,
// for its arguments, and one in inputFor, which builds the input.
const std::vector<std::string>& inputVerbs() {
    static const std::vector<std::string> v = {"choose", "hotkeys",    "action",   "type", "press",
                                               "move",   "close",      "answer",   "pick", "print",
                                               "login",  "first-user", "password", "key"};
    return v;
}

// The expectations this runner checks itself, as hooks between the inputs. Each needs its own
// branch in runScenario's hook, because the last branch there dereferences what findStep returns,
// and that is null for a verb nobody registered.
const std::vector<std::string>& builtinTimedVerbs() {
    static const std::vector<std::string> v = {"expect window", "expect message", "expect menu",
                                               "expect shows",  "expect page",    "expect focus"};
    return v;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

void need(const Step& s, std::size_t n, const char* usage) {
    if (s.args.size() != n) throw std::runtime_error(s.where() + ": expected " + usage);
}

// Accepts one to eight digits and no sign. The largest such number, 99999999, fits an int, so the
// std::stoi calls in inputFor can neither fail nor overflow on a checked step.
void needNumber(const Step& s, const std::string& text) {
    bool ok = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
              text.size() < 9;
    if (!ok) throw std::runtime_error(s.where() + ": '" + text + "' is not a number");
}

// Checks a step's arguments at load time, so a scenario with a misspelt step
// fails before anything runs.
void checkStep(const Step& s) {
    // A verb without a branch below, such as one from a registered extension, passes with its
    // arguments unchecked; its handler has to look at them itself.
    const std::string& v = s.verb;
    if (v == "choose")
        need(s, 1, "choose ID or choose \"Caption\"");
    else if (v == "hotkeys")
        need(s, 1, "hotkeys LETTERS");
    else if (v == "action")
        need(s, 1, "action CODE");
    else if (v == "type")
        need(s, 2, "type FIELD \"value\"");
    else if (v == "press")
        need(s, 1, "press BUTTON");
    else if (v == "key") {
        need(s, 1, "key Tab|Shift+Tab|Enter|Alt+LETTER");
        const std::string& k = s.args[0];
        // Five characters are "Alt+" and one letter or digit, as in Alt+S. keyAction relies on
        // this when it reads the character at index 4.
        const bool alt =
            k.size() == 5 && k.rfind("Alt+", 0) == 0 && std::isalnum((unsigned char)k[4]);
        if (!alt && !contains({"Tab", "Shift+Tab", "Enter"}, k))
            throw std::runtime_error(s.where() + ": key Tab, Shift+Tab, Enter or Alt+LETTER");
    } else if (v == "expect focus")
        need(s, 1, "expect focus FIELD or expect focus none");
    else if (v == "move") {
        need(s, 1, "move ROW");
        needNumber(s, s.args[0]);
    } else if (v == "close")
        need(s, 0, "close");
    else if (v == "answer") {
        if (s.args.empty())
            throw std::runtime_error(s.where() + ": expected answer yes|no|choice N|text ...");
        const std::string& a = s.args[0];
        if (a == "yes" || a == "no")
            need(s, 1, "answer yes or answer no");
        else if (a == "choice" || a == "text") {
            need(s, 2, "answer choice N or answer text \"...\"|none");
            if (a == "choice") needNumber(s, s.args[1]);
        } else
            throw std::runtime_error(s.where() + ": unknown answer '" + a + "'");
    } else if (v == "pick") {
        need(s, 1, "pick N or pick none");
        if (s.args[0] != "none") needNumber(s, s.args[0]);
    } else if (v == "print") {
        need(s, 1, "print ok or print cancel");
        if (s.args[0] != "ok" && s.args[0] != "cancel")
            throw std::runtime_error(s.where() + ": print ok|cancel");
    } else if (v == "login" || v == "first-user") {
        // The single word none stands for a dialog left without an entry; inputFor then leaves the
        // credentials unset. With two arguments they are the user and the password, in that order.
        if (!(s.args.size() == 2 || (s.args.size() == 1 && s.args[0] == "none")))
            throw std::runtime_error(s.where() + ": expected " + v + " USER PASSWORD or " + v +
                                     " none");
    } else if (v == "password") {
        if (!(s.args.size() == 3 || (s.args.size() == 1 && s.args[0] == "none")))
            throw std::runtime_error(s.where() +
                                     ": expected password OLD NEW REPEATED or password none");
    } else if (v == "expect window" || v == "expect message")
        need(s, 1, (v + " \"text\" or none").c_str());
    else if (v == "expect menu") {
        need(s, 2, "expect menu ID usable|hidden|disabled");
        if (!contains({"usable", "hidden", "disabled"}, s.args[1]))
            throw std::runtime_error(s.where() + ": menu state is usable, hidden or disabled");
    } else if (v == "expect shows")
        need(s, 2, "expect shows CONTROL \"text\"");
    else if (v == "expect page") {
        // The page number is converted when the step runs, in expectPage. That its | lines are
        // present can be checked only after they have been read, so parseScenarioText does it at
        // the end.
        need(s, 1, "expect page N followed by | lines");
    }
}

}  // namespace

// Reads line by line: setup lines first, then start, then the steps. The first error throws with
// the file name and, where one line is to blame, its number, so a caller gets either a whole
// Scenario or none.
Scenario parseScenarioText(const std::string& text, const std::string& fileName) {
    Scenario sc;
    sc.file = fileName;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    bool started = false;
    // Points at the newest element of sc.steps, where | lines are added. push_back may move the
    // elements, so the pointer is set anew after each one and must not be kept across it.
    Step* last = nullptr;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = rtrim(raw);
        std::string where = fileName + ":" + std::to_string(lineNo);
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        // A # starts a comment only as the first character after the leading blanks; further along
        // it belongs to the step.
        if (line[first] == '#') continue;
        // Tested before tokenizing, so quotes and # inside the expected text have no meaning.
        // Blank lines and comments between two | lines are skipped and do not end the block.
        if (line[first] == '|') {
            if (!last || (last->verb != "expect page" && last->verb != "expect lines"))
                throw std::runtime_error(where + ": a | line belongs after expect page or lines");
            // Blanks after the bar are kept, as they are part of the page layout: "|  Total" adds
            // "  Total".
            last->block.push_back(line.substr(first + 1));
            continue;
        }
        // The line has a character that is neither blank nor tab, so there is at least one token
        // and tokens[0] exists.
        auto tokens = tokenize(line.substr(first), where);
        std::string verb = tokens[0].text;
        std::size_t argStart = 1;
        if (verb == "expect") {
            if (tokens.size() < 2) throw std::runtime_error(where + ": expect what?");
            // The verb of an expectation is two words: in "expect menu A1 usable" it is "expect
            // menu", and A1 and usable are the arguments.
            verb += " " + tokens[1].text;
            argStart = 2;
        }
        Step st;
        st.file = fileName;
        st.line = lineNo;
        st.verb = verb;
        st.text = line.substr(first);
        // args and quoted are filled together and keep the same length, so quoted[i] tells about
        // args[i]. The expectations index both without a further check.
        for (std::size_t i = argStart; i < tokens.size(); ++i) {
            st.args.push_back(tokens[i].text);
            st.quoted.push_back(tokens[i].quoted);
        }

        // Header lines.
        if (Registry::instance().headers().count(verb)) {
            if (started)
                throw std::runtime_error(where + ": '" + verb + "' belongs before the steps");
            // If a header is given twice, the later line replaces the arguments of the earlier
            // one.
            sc.setup.headers[verb] = st.args;
            continue;
        }
        if (verb == "folder" || verb == "user" || verb == "args" || verb == "start" ||
            verb == "scripted-only") {
            // Since start itself sets the flag, this also refuses a second start line.
            if (started)
                throw std::runtime_error(where + ": '" + verb + "' belongs before the steps");
            if (verb == "folder") {
                if (st.args.empty()) throw std::runtime_error(where + ": folder KIND [ARGS]");
                sc.setup.folderKind = st.args[0];
                sc.setup.folderArgs.assign(st.args.begin() + 1, st.args.end());
            } else if (verb == "user") {
                // user NAME [level N] [password P]
                if (st.args.empty())
                    throw std::runtime_error(where + ": user NAME [level N] [password P]");
                sc.setup.user = st.args[0];
                // Settings come in pairs after the name. In "user ANNA level 3 password x" the
                // loop sees level with 3 at i = 1 and password with x at i = 3; a last word
                // without a value is an error.
                for (std::size_t i = 1; i < st.args.size(); i += 2) {
                    if (i + 1 >= st.args.size())
                        throw std::runtime_error(where + ": " + st.args[i] + " needs a value");
                    if (st.args[i] == "level") {
                        try {
                            sc.setup.level = std::stoi(st.args[i + 1]);
                        } catch (const std::exception&) {
                            throw std::runtime_error(where + ": level is a number");
                        }
                    } else if (st.args[i] == "password") {
                        sc.setup.password = st.args[i + 1];
                    } else {
                        throw std::runtime_error(where + ": unknown user setting '" + st.args[i] +
                                                 "'");
                    }
                }
            } else if (verb == "args") {
                sc.setup.args = st.args;
            } else if (verb == "scripted-only") {
                // The reason may not be empty, because runScenario takes an empty scriptedOnly to
                // mean that the scenario runs on other screens too. The size test comes first, so
                // quoted[0] exists.
                if (st.args.size() != 1 || !st.quoted[0] || st.args[0].empty())
                    throw std::runtime_error(where + ": scripted-only \"reason\"");
                sc.setup.scriptedOnly = st.args[0];
            } else {
                if (st.args.size() != 1) throw std::runtime_error(where + ": start PROGRAM");
                sc.setup.program = st.args[0];
                started = true;
            }
            last = nullptr;
            continue;
        }
        if (!started) throw std::runtime_error(where + ": steps come after 'start PROGRAM'");
        // Reserved steps are accepted here although they may have no handler yet. Such a scenario
        // can still be loaded, and runScenario then says what the step is waiting for.
        bool known = contains(inputVerbs(), verb) || contains(builtinTimedVerbs(), verb) ||
                     Registry::instance().findStep(verb) || Registry::reservedSteps().count(verb);
        if (!known) throw std::runtime_error(where + ": unknown step '" + verb + "'");
        // Must come before the move below, which empties st.
        checkStep(st);
        sc.steps.push_back(std::move(st));
        last = &sc.steps.back();
    }
    if (!started) throw std::runtime_error(fileName + ": no 'start PROGRAM' line");
    // A block follows its step, so a missing one shows only once the whole text has been read.
    for (const auto& st : sc.steps)
        if ((st.verb == "expect page" || st.verb == "expect lines") && st.block.empty())
            throw std::runtime_error(st.where() + ": " + st.verb + " needs its | lines");
    return sc;
}

Scenario parseScenario(const fs::path& file) {
    // Read in binary, so the carriage returns arrive as they are on any platform; rtrim takes them
    // off.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    // Just the file's name without its folder goes into the messages, as in "login.txt:12".
    return parseScenarioText(ss.str(), file.filename().string());
}

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

Registry& Registry::instance() {
    // Built on the first call, so code that runs before main can already register with it,
    // whatever order the files are initialised in.
    static Registry r;
    return r;
}

// Like the other lookups, returns a pointer to the registry's own entry, or null when the name is
// unknown. The registry keeps the ownership.
const ScreenMaker* Registry::findScreen(const std::string& name) const {
    auto it = screens_.find(name);
    return it == screens_.end() ? nullptr : &it->second;
}
const StepHandler* Registry::findStep(const std::string& verb) const {
    auto it = steps_.find(verb);
    return it == steps_.end() ? nullptr : &it->second;
}
const ProgramStart* Registry::findProgram(const std::string& name) const {
    auto it = programs_.find(name);
    return it == programs_.end() ? nullptr : &it->second;
}
const FolderPrepare* Registry::findFolderKind(const std::string& kind) const {
    auto it = folders_.find(kind);
    return it == folders_.end() ? nullptr : &it->second;
}
std::vector<std::string> Registry::programNames() const {
    std::vector<std::string> n;
    for (const auto& [k, v] : programs_) n.push_back(k);
    return n;
}

// Maps a verb to the part that will bring it, for the message "not available yet". It is consulted
// only after findStep has found nothing, so registering a handler is enough to make the step work.
const std::map<std::string, std::string>& Registry::reservedSteps() {
    static const std::map<std::string, std::string> m = {
        {"station", "the data layer (second workstation)"},
        {"expect field", "the data layer (tables)"},
        {"expect rows", "the data layer (tables)"},
    };
    return m;
}
// Looked up when findProgram fails, so that a program still to come is reported differently from a
// misspelt name.
const std::map<std::string, std::string>& Registry::reservedPrograms() {
    static const std::map<std::string, std::string> m = {
        {"application", "the application's MenuExe"}};
    return m;
}
const std::map<std::string, std::string>& Registry::reservedFolderKinds() {
    static const std::map<std::string, std::string> m = {
        {"demo", "the data layer's demo generator"}};
    return m;
}

// ---------------------------------------------------------------------------
// Built-in pieces: folders, user, expectations
// ---------------------------------------------------------------------------

namespace {

// Fills the scenario's folder from a fixture. The test fixtures are searched before the shared
// ones, and the first folder found is used alone: two fixtures of the same name are not merged.
void prepareFixture(const fs::path& folder, const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("folder fixture NAME");
    // An absolute name has to be refused, because joining it to a root with / would drop the root.
    // The test for two dots is a plain search, so a name such as a..b is refused as well.
    if (args[0].find("..") != std::string::npos || fs::path(args[0]).is_absolute())
        throw std::runtime_error("a fixture is named inside the fixture folders");
    for (const char* root : {CORVENZIA_TEST_FIXTURES, CORVENZIA_SHARED_FIXTURES}) {
        fs::path from = fs::path(root) / args[0];
        if (fs::is_directory(from)) {
            fs::copy(from, folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            return;
        }
    }
    throw std::runtime_error("no fixture folder '" + args[0] + "'");
}

// For expectations that need a window: throws StepFailure if none is open, so the callers can use
// the result without a test.
const WindowView& topWindow(RunContext& rc) {
    const WindowView* w = rc.screen.top();
    if (!w) throw StepFailure("no window is open");
    return *w;
}

// These words must match the ones checkStep accepts for "expect menu", because expectMenu compares
// them as text.
const char* stateName(MenuState s) {
    switch (s) {
        case MenuState::Usable:
            return "usable";
        case MenuState::Hidden:
            return "hidden";
        case MenuState::Disabled:
            return "disabled";
    }
    return "?";
}

}  // namespace

// The events since the last user step was served; messages are looked up there.
struct RunState {
    // An index into the screen's events: the first one that counts for "expect message".
    // runScenario moves it just before each input.
    std::size_t mark = 0;
};

namespace {

void expectWindow(const Step& s, RunContext& rc) {
    const WindowView* w = rc.screen.top();
    // Only the bare word means that no window may be open; "none" in quotes is compared as a
    // title.
    if (!s.quoted[0] && s.args[0] == "none") {
        if (w) throw StepFailure("window on top is " + quote(w->title));
        return;
    }
    if (!w) throw StepFailure("no window is open");
    if (w->title != s.args[0]) throw StepFailure("window on top is " + quote(w->title));
}

// Compares the last message box since the mark. With the mark at 4 and boxes at events 4 and 6,
// the one at 6 is compared and the earlier one is passed over; a bare none fails if there is any
// box in that span.
void expectMessage(const Step& s, RunContext& rc, const RunState& st) {
    std::vector<std::string> since;
    const auto& ev = rc.screen.events();
    for (std::size_t i = st.mark; i < ev.size(); ++i)
        if (ev[i].kind == ScreenEvent::Kind::Message) since.push_back(joinLines(ev[i].lines));
    if (!s.quoted[0] && s.args[0] == "none") {
        if (!since.empty()) throw StepFailure("message box shown: " + quote(since.back()));
        return;
    }
    if (since.empty()) throw StepFailure("no message box was shown since the previous step");
    if (since.back() != s.args[0]) throw StepFailure("message box shows " + quote(since.back()));
}

void expectMenu(const Step& s, RunContext& rc) {
    const WindowView& w = topWindow(rc);
    // The first entry with this id decides. An entry absent from the list is a failure even when
    // hidden is expected: hidden is a state of an entry that is there.
    for (const auto& m : w.menu)
        if (m.id == s.args[0]) {
            if (std::string(stateName(m.state)) != s.args[1])
                throw StepFailure("entry " + m.id + " " + quote(plainCaption(m.caption)) + " is " +
                                  stateName(m.state));
            return;
        }
    throw StepFailure("window " + quote(w.title) + " has no menu entry " + s.args[0]);
}

void expectShows(const Step& s, RunContext& rc) {
    const WindowView& w = topWindow(rc);
    std::string want = s.args[0];
    for (const auto& c : w.controls) {
        // The lengths are compared first because std::equal takes no end for the second range and
        // would read past it if want were shorter. Ids match without regard to case.
        if (c.id.size() != want.size() ||
            !std::equal(c.id.begin(), c.id.end(), want.begin(), [](char a, char b) {
                return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
            }))
            continue;
        // The blanks around a text are not seen: an editor shows its value
        // without the padding of its picture.
        std::string shown = trim(c.imageFile.empty() || !c.text.empty() ? c.text : c.imageFile);
        if (shown != trim(s.args[1]))
            throw StepFailure("control " + c.id + " shows " + quote(shown));
        return;
    }
    throw StepFailure("window " + quote(w.title) + " has no control " + want);
}

void expectFocus(const Step& s, RunContext& rc) {
    const WindowView& w = topWindow(rc);
    // An empty name stands for no cursor, as an empty w.focus does, so one comparison serves both
    // cases. In quotes, "none" is looked up as a field's name.
    const std::string want = !s.quoted[0] && s.args[0] == "none" ? std::string() : s.args[0];
    auto upper = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return t;
    };
    if (upper(w.focus) != upper(want))
        throw StepFailure(w.focus.empty() ? std::string("no field has the cursor")
                                          : "the cursor is on " + w.focus);
}

// Drops blanks at line ends and empty lines at the end of the page. expectPage does the same to
// the expected block, so padding at the right or the foot makes no difference, while empty lines
// in between count.
std::vector<std::string> pageLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) lines.push_back(rtrim(l));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

void expectPage(const Step& s, RunContext& rc) {
    int n = 0;
    try {
        n = std::stoi(s.args[0]);
    } catch (const std::exception&) {
        throw StepFailure("page number '" + s.args[0] + "' is not a number");
    }
    auto pages = rc.screen.lastPrintedPages();
    if (rc.screen.printedJobs().empty()) throw StepFailure("nothing was printed");
    // Pages count from 1 in a scenario and from 0 in the vector; this test is what makes pages[n -
    // 1] below valid.
    if (n < 1 || n > static_cast<int>(pages.size()))
        throw StepFailure("the last print job has " + std::to_string(pages.size()) + " page(s)");
    std::vector<std::string> want;
    for (const auto& l : s.block) want.push_back(rtrim(l));
    while (!want.empty() && want.back().empty()) want.pop_back();
    auto got = pageLines(pages[n - 1]);
    if (got == want) return;
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    std::string msg =
        "page " + std::to_string(n) + " differs at its line " + std::to_string(i + 1) + ":\n";
    msg += "    expected |" + (i < want.size() ? want[i] : std::string("(end of page)")) + "\n";
    msg += "    printed  |" + (i < got.size() ? got[i] : std::string("(end of page)")) + "\n";
    msg += "  the printed page:\n";
    for (const auto& l : got) msg += "    |" + l + "\n";
    throw StepFailure(msg);
}

// Builds the input for a step from inputVerbs. It reads arguments and converts numbers without
// testing them, so the step must have passed checkStep.
ScriptedInput inputFor(const Step& s) {
    ScriptedInput in;
    const std::string& v = s.verb;
    const auto& a = s.args;
    // Most steps become a user action. A key step becomes the action "key Tab" or the like, which
    // ScriptedStage replaces later with what the key does at that moment.
    auto act = [&](UserAction ua) {
        in.kind = ScriptedInput::Kind::Action;
        in.action = std::move(ua);
    };
    if (v == "choose") {
        // Quotes decide how the entry is found: choose "Save" goes by the caption, choose Save by
        // the id.
        if (s.quoted[0]) {
            in.kind = ScriptedInput::Kind::ChooseCaption;
            in.caption = a[0];
        } else {
            act(UserAction::menu(a[0]));
        }
    } else if (v == "hotkeys")
        act(UserAction::hotKeys(a[0]));
    else if (v == "action")
        act(UserAction::action(a[0]));
    else if (v == "key")
        act(UserAction::action("key " + a[0]));
    else if (v == "type")
        act(UserAction::field(a[0], a[1]));
    else if (v == "press")
        act(UserAction::button(a[0]));
    else if (v == "move")
        act(UserAction::moveTo(std::stoi(a[0])));
    else if (v == "close")
        act(UserAction::close());
    else if (v == "answer") {
        if (a[0] == "yes" || a[0] == "no") {
            in.kind = ScriptedInput::Kind::YesNo;
            in.yes = a[0] == "yes";
        } else if (a[0] == "choice") {
            in.kind = ScriptedInput::Kind::Choice;
            in.choice = std::stoi(a[1]);
        } else {
            in.kind = ScriptedInput::Kind::Text;
            // A bare none leaves the text unset, which is not the same as an empty text; answer
            // text "none" gives the word itself.
            if (s.quoted[1] || a[1] != "none") in.text = a[1];
        }
    } else if (v == "pick") {
        in.kind = ScriptedInput::Kind::Pick;
        // With none the value stays unset, so that picking nothing differs from picking row 0.
        if (a[0] != "none") in.pick = std::stoi(a[0]);
    } else if (v == "print") {
        in.kind = ScriptedInput::Kind::PrintDialog;
        in.yes = a[0] == "ok";
    } else if (v == "login" || v == "first-user") {
        in.kind = v == "login" ? ScriptedInput::Kind::Login : ScriptedInput::Kind::FirstUser;
        if (a.size() == 2) in.credentials = Credentials{a[0], a[1]};
    } else if (v == "password") {
        in.kind = ScriptedInput::Kind::PasswordChange;
        if (a.size() == 3) in.change = PasswordChange{a[0], a[1], a[2]};
    }
    // The label is what a failure shows for this input: file and line, then the step as it was
    // written.
    in.label = s.where() + ": " + s.text;
    return in;
}

// Carries a finished report that already names the step. It passes from a hook up through the
// program to runScenario, which shows its text unchanged instead of calling it a failure of the
// program.
class ScenarioFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The scripted screen as a scenario's screen.
class ScriptedStage final : public ScenarioScreen {
  public:
    ScriptedStage() { s_.setOnlyShownControls(true); }
    Screen& port() override { return s_; }
    void queue(ScriptedInput input) override {
        // For "key Tab" the hook gets the name Tab, since the first four characters are cut off.
        // The hook must be queued before its input: it changes whatever is next in the queue when
        // it runs.
        const UserAction& a = input.action;
        if (input.kind == ScriptedInput::Kind::Action && a.kind == UserAction::Kind::Action &&
            a.code.rfind("key ", 0) == 0) {
            // A key is read at its moment: Tab and Enter leave the field with
            // the cursor as it stands. The hook fills in the input queued
            // right after it.
            s_.then([this, name = a.code.substr(4), label = input.label] {
                const_cast<ScriptedInput*>(s_.next())->action = keyAction(name, label);
            });
        }
        s_.queue(std::move(input));
    }
    void then(std::function<void()> hook, std::string label) override {
        // A hook goes into the same queue as the inputs, which is what keeps the checks in their
        // order between them.
        ScriptedInput in;
        in.kind = ScriptedInput::Kind::Hook;
        in.hook = std::move(hook);
        in.label = std::move(label);
        s_.queue(std::move(in));
    }
    void setStandingLogin(std::optional<Credentials> c) override {
        s_.setStandingLogin(std::move(c));
    }
    void runPendingHooks() override { s_.runPendingHooks(); }
    const ScriptedInput* next() const override { return s_.next(); }
    const std::string& currentLabel() const override { return s_.currentLabel(); }
    const WindowView* top() override { return s_.top(); }
    const std::vector<ScreenEvent>& events() const override { return s_.events(); }
    const std::vector<std::string>& printedJobs() const override { return s_.printedJobs(); }
    std::vector<std::string> lastPrintedPages() const override { return s_.lastPrintedPages(); }

  private:
    // What a key does on this screen. Tab and Enter leave the field with the
    // cursor unchanged, to the next field; Shift+Tab to the previous one. Alt
    // and a letter is the hot key of a heading of the
    // menu bar or, failing one, of a button.
    UserAction keyAction(const std::string& name, const std::string& label) {
        const WindowView* w = s_.top();
        // Thrown with its label as a complete report, because this hook runs outside the handler
        // in runScenario that adds the step to a StepFailure.
        if (!w) throw ScenarioFailed(label + "\n  no window is open");
        if (name.rfind("Alt+", 0) == 0) {
            // The menu bar comes before the buttons, so a letter used by both goes to the heading.
            // A disabled heading still takes the key; hidden ones are passed over.
            const char hot = static_cast<char>(std::toupper(static_cast<unsigned char>(name[4])));
            if (!w->menuHidden)
                for (const auto& m : w->menu)
                    if (m.id.size() == 1 && m.state != MenuState::Hidden &&
                        std::toupper(static_cast<unsigned char>(m.hotKey)) == hot)
                        return UserAction::hotKeys(std::string(1, hot));
            for (const auto& c : w->controls)
                if (c.kind == ControlKind::Button &&
                    std::toupper(static_cast<unsigned char>(hotKeyOf(c.text))) == hot)
                    return UserAction::button(c.id);
            throw ScenarioFailed(label + "\n  nothing in " + quote(w->title) + " has the hot key " +
                                 std::string(1, hot));
        }
        if (w->focus.empty()) throw ScenarioFailed(label + "\n  no field has the cursor");
        // The field's present text goes along with the action, so that leaving it by a key hands
        // back what it already shows.
        std::string text;
        for (const auto& c : w->controls)
            if (c.id == w->focus) text = c.editText;
        return UserAction::leaveField(
            w->focus, text, false,
            name == "Shift+Tab" ? UserAction::Move::Previous : UserAction::Move::Next);
    }

    ScriptedScreen s_;
};

// A temporary folder for one run, removed with its contents when the run ends by whatever return.
struct WorkingFolder {
    // Read when the object is built, so it must exist before the run changes the current
    // directory.
    fs::path previous = fs::current_path();
    fs::path path;
    WorkingFolder() {
        static int n = 0;
        // The process id keeps runners working at the same time apart, and the counter keeps the
        // runs of one process apart.
        path = fs::temp_directory_path() /
               ("corvenzia-scenario-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
        // Process ids are used again, so a folder left by a process that was broken off may have
        // this very name.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~WorkingFolder() {
        // With an error code neither call throws for a file system error, which matters in a
        // destructor. The process leaves the folder first, so its current directory is not one
        // that has been removed.
        std::error_code ec;
        fs::current_path(previous, ec);
        fs::remove_all(path, ec);
    }
};

}  // namespace

// Plays one scenario and reports PASS, FAIL or SKIP. The checks come first, then the folder, the
// screen and the user, then the queue; only after that does the program run.
Outcome runScenario(const Scenario& sc, const std::string& screenName) {
    Outcome out;
    auto fail = [&](const std::string& msg) {
        out.passed = false;
        out.report = "FAIL " + sc.file + "\n  " + msg;
        return out;
    };
    Registry& reg = Registry::instance();
    // Stays null for the built-in scripted screen, which needs no registration.
    const ScreenMaker* makeScreen = nullptr;
    if (screenName != "scripted") {
        makeScreen = reg.findScreen(screenName);
        if (!makeScreen) return fail("no screen '" + screenName + "' in this runner");
        if (!sc.setup.scriptedOnly.empty()) {
            // A skipped scenario counts as passed. This happens before the names below are
            // checked, so a missing program or step is not reported on such a screen.
            out.passed = true;
            out.report =
                "SKIP " + sc.file + " on the " + screenName + " screen: " + sc.setup.scriptedOnly;
            return out;
        }
    }

    // Everything the scenario names must be there before anything runs.
    const ProgramStart* program = reg.findProgram(sc.setup.program);
    if (!program) {
        auto r = Registry::reservedPrograms().find(sc.setup.program);
        if (r != Registry::reservedPrograms().end())
            return fail("start " + sc.setup.program + ": not available yet (it comes with " +
                        r->second + ")");
        std::string known;
        for (const auto& n : reg.programNames()) known += " " + n;
        return fail("start " + sc.setup.program + ": no such program (known:" + known + ")");
    }
    for (const auto& s : sc.steps) {
        if (contains(inputVerbs(), s.verb) || contains(builtinTimedVerbs(), s.verb) ||
            reg.findStep(s.verb))
            continue;
        // The result is used without a test: parseScenarioText refuses unknown verbs, so one that
        // has no handler here must be a reserved one.
        auto r = Registry::reservedSteps().find(s.verb);
        return fail(s.where() + ": " + s.text + "\n  '" + s.verb +
                    "' is not available yet (it comes with " + r->second + ")");
    }

    // Declared before the screen, so it is destroyed after it, and the folder still exists while
    // the screen is taken down.
    WorkingFolder folder;
    // A copy, because the scenario is const and its folder is known only now.
    Setup setup = sc.setup;
    setup.folder = folder.path;
    try {
        // fixture and empty are handled here and need no registration; any other kind is looked up
        // in the registry.
        if (setup.folderKind == "fixture") {
            prepareFixture(folder.path, setup.folderArgs);
        } else if (setup.folderKind != "empty") {
            const FolderPrepare* prep = reg.findFolderKind(setup.folderKind);
            if (!prep) {
                auto r = Registry::reservedFolderKinds().find(setup.folderKind);
                if (r != Registry::reservedFolderKinds().end())
                    return fail("folder " + setup.folderKind +
                                ": not available yet (it comes with " + r->second + ")");
                return fail("folder " + setup.folderKind + ": unknown kind of folder");
            }
            (*prep)(folder.path, setup.folderArgs);
        }
        // From here on relative file names lead into the scenario's folder, for the header
        // handlers as well as for the program.
        fs::current_path(folder.path);
        for (const auto& [verb, handler] : reg.headers()) {
            // Each registered header's handler is called in every run, with null when the scenario
            // has no such line, so it can tell absence from a header without arguments.
            auto it = setup.headers.find(verb);
            handler(it == setup.headers.end() ? nullptr : &it->second);
        }
    } catch (const std::exception& e) {
        return fail("folder " + setup.folderKind + ": " + e.what());
    }

    std::unique_ptr<ScenarioScreen> stage;
    try {
        stage = makeScreen ? (*makeScreen)(setup) : std::make_unique<ScriptedStage>();
    } catch (const std::exception& e) {
        return fail(std::string("the screen cannot start: ") + e.what());
    }
    ScenarioScreen& screen = *stage;
    setScreen(&screen.port());
    // These actions are global and could be left from an earlier run in the same process, so they
    // are cleared before the program can take one.
    clearQueuedActions();
    ctx().Act.clear();
    RunContext rc{screen, setup};
    RunState state;

    if (reg.currentUserSetup()) {
        // A registered setup replaces the default below entirely: neither the level nor the
        // standing login is set for it.
        reg.currentUserSetup()(rc);
    } else {
        int level = setup.level;
        setUserLevelSource([level] { return level; });
        screen.setStandingLogin(Credentials{setup.user, setup.password});
    }

    // Nothing is played in this loop. Pressing a button and then expecting a message queues three
    // things: the hook that sets the mark, the press, and the hook that checks.
    for (const auto& s : sc.steps) {
        if (contains(inputVerbs(), s.verb)) {
            // Runs just before the input is served. With five events so far the mark is 5, so a
            // box raised by this input falls at 5 or later and is found, while older ones are out
            // of reach. Expectations in a row share one mark.
            screen.then([&state, &screen] { state.mark = screen.events().size(); });
            screen.queue(inputFor(s));
            continue;
        }
        // Points into the scenario's own list, which does not change and outlives the queue.
        const Step* step = &s;
        screen.then(
            [step, &rc, &state, &reg] {
                try {
                    const std::string& v = step->verb;
                    if (v == "expect window")
                        expectWindow(*step, rc);
                    else if (v == "expect message")
                        expectMessage(*step, rc, state);
                    else if (v == "expect menu")
                        expectMenu(*step, rc);
                    else if (v == "expect shows")
                        expectShows(*step, rc);
                    else if (v == "expect page")
                        expectPage(*step, rc);
                    else if (v == "expect focus")
                        expectFocus(*step, rc);
                    else
                        (*reg.findStep(v))(*step, rc);
                } catch (const StepFailure& e) {
                    // Adds the step to the message. The change of type also lets runScenario tell
                    // an unmet expectation from an error of the program.
                    throw ScenarioFailed(step->where() + ": " + step->text + "\n  " + e.what());
                }
            },
            s.where());
    }

    // Called before every return below. The global screen pointer leads to an object owned by this
    // function, so it must be cleared before that object goes.
    auto cleanUp = [&] {
        setScreen(nullptr);
        setUserLevelSource(nullptr);
        clearQueuedActions();
    };
    try {
        // The inner block takes just the end of the script while the program runs, so the checks
        // after it still happen in that case.
        try {
            (*program)(rc);
        } catch (const ScriptExhausted&) {
            // The script is over while the program still waits: a normal end.
        }
        // Expectations after the last input have had no further request to trigger them if the
        // program simply returned, so they are run here. An input still waiting after that is one
        // the program did not ask for, and the scenario fails.
        screen.runPendingHooks();
        if (const ScriptedInput* next = screen.next()) {
            cleanUp();
            return fail(next->label + "\n  the program ended before this step");
        }
    } catch (const ScenarioFailed& e) {
        cleanUp();
        return fail(e.what());
    } catch (const DriveFailure& e) {
        cleanUp();
        return fail(e.what());
    } catch (const ScriptMismatch& e) {
        cleanUp();
        // Without a label there is no step to name, so the exception's own text is the report.
        if (e.inputLabel.empty()) return fail(e.what());
        return fail(e.inputLabel + "\n  the program waits for " + e.asked + " instead");
    } catch (const std::exception& e) {
        cleanUp();
        // The screen object still exists after cleanUp, so its label can be read to say how far
        // the script had come; an empty one is reported as "at the start".
        std::string where =
            screen.currentLabel().empty() ? "at the start" : "after " + screen.currentLabel();
        return fail("the program failed " + where + ": " + e.what());
    }
    cleanUp();
    out.passed = true;
    out.report = "PASS " + sc.file;
    return out;
}

}  // namespace corvenzia::scenario
