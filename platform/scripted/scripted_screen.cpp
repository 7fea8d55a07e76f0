/*
 * Plays back a queue of prepared inputs in place of a person and keeps a record of what the
 * runtime showed. The fluent methods append to `inputs_`; the calls of the Screen port later
 * remove entries from its front, through `take` where an input is required and through `takeIf`
 * where a default exists. Both run queued hooks first, so a hook sees the program as it stands
 * just before the next answer is given. A required input that is absent or of the wrong kind ends
 * in an exception instead of a guess. Window snapshots live in `stack_`, which `waitAction`
 * consults to resolve captions and check controls, while `events_` is what the message queries
 * read.
 */
#include "platform/scripted/scripted_screen.h"

#include <algorithm>
#include <cctype>

#include "platform/forms/menu.h"

namespace corvenzia {

namespace {

// Puts back the "//" separators that the runtime split on, so a message compares as one string:
// {"a", "b"} gives "a//b", and no lines give "".
std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "//" : "") + lines[i];
    return out;
}

// The cast to unsigned char matters: a byte of a UTF-8 letter can be a negative char, and passing
// that to std::tolower is undefined.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The wording completes "the script gives: ..." in a mismatch, by way of `describeInput`. Action
// and ChooseCaption share one text because both answer a wait in a window.
const char* kindName(ScriptedInput::Kind k) {
    switch (k) {
        case ScriptedInput::Kind::Action:
            return "a user action in a window";
        case ScriptedInput::Kind::ChooseCaption:
            return "a user action in a window";
        case ScriptedInput::Kind::YesNo:
            return "an answer to a yes/no question";
        case ScriptedInput::Kind::Choice:
            return "an answer to a choice box";
        case ScriptedInput::Kind::Text:
            return "an answer to a text prompt";
        case ScriptedInput::Kind::Pick:
            return "a pick from a list";
        case ScriptedInput::Kind::Login:
            return "a login";
        case ScriptedInput::Kind::FirstUser:
            return "the first user";
        case ScriptedInput::Kind::PasswordChange:
            return "a password change";
        case ScriptedInput::Kind::PrintDialog:
            return "an answer to the print dialog";
        case ScriptedInput::Kind::Hook:
            return "a check";
    }
    return "?";
}

// The two kinds that may stand for each other in `take`: `waitAction` always asks for Action, and
// a queued ChooseCaption must satisfy it too.
bool isWindowInput(ScriptedInput::Kind k) {
    return k == ScriptedInput::Kind::Action || k == ScriptedInput::Kind::ChooseCaption;
}

}  // namespace

// Names an input for error texts. Typed field text, answers and credentials are left out: a Field
// action shows only its field id, and a login falls to the default case, which gives just the name
// of the kind. The label, when there is one, follows in brackets, as in "action wri (save)".
std::string describeInput(const ScriptedInput& in) {
    std::string d;
    switch (in.kind) {
        case ScriptedInput::Kind::Action:
            switch (in.action.kind) {
                case UserAction::Kind::Menu:
                    d = "choose menu entry " + in.action.id;
                    break;
                case UserAction::Kind::Action:
                    d = "action " + in.action.code;
                    break;
                case UserAction::Kind::HotKeys:
                    d = "hot keys " + in.action.text;
                    break;
                case UserAction::Kind::Field:
                    d = "type into " + in.action.id;
                    break;
                case UserAction::Kind::Button:
                    d = "press " + in.action.id;
                    break;
                case UserAction::Kind::Row:
                    d = "move to row " + std::to_string(in.action.row);
                    break;
                case UserAction::Kind::Close:
                    d = "close the window";
                    break;
            }
            break;
        case ScriptedInput::Kind::ChooseCaption:
            d = "choose \"" + in.caption + "\"";
            break;
        default:
            d = kindName(in.kind);
            break;
    }
    if (!in.label.empty()) d += " (" + in.label + ")";
    return d;
}

// Copies the label out of the input, so the exception stays valid after the input itself is gone.
ScriptMismatch::ScriptMismatch(const std::string& asked_, const ScriptedInput& input)
    : std::runtime_error("the program waits for " + asked_ +
                         ", the script gives: " + describeInput(input)),
      asked(asked_),
      inputLabel(input.label) {}

ScriptedScreen::ScriptedScreen() = default;

// Uninstalls this screen only if it is the one installed, so the destruction of an older screen
// leaves a newer one in place. `hasScreen` has to be tested first, because `screen()` throws when
// none is installed.
ScriptedScreen::~ScriptedScreen() {
    if (hasScreen() && &screen() == this) setScreen(nullptr);
}

// --- queueing ---------------------------------------------------------------

ScriptedScreen& ScriptedScreen::queue(ScriptedInput input) {
    // Each queueing method ends here and hands back the same object, so a script can be written as
    // one chain and plays in the order written.
    inputs_.push_back(std::move(input));
    return *this;
}

namespace {
ScriptedInput act(UserAction a) {
    ScriptedInput in;
    in.kind = ScriptedInput::Kind::Action;
    in.action = std::move(a);
    return in;
}
ScriptedInput of(ScriptedInput::Kind k) {
    ScriptedInput in;
    in.kind = k;
    return in;
}
}  // namespace

// Takes the entry id as it is and does not look it up in the window's menu, unlike
// `chooseCaption`, whose caption is resolved when the window waits.
ScriptedScreen& ScriptedScreen::choose(const std::string& id) {
    return queue(act(UserAction::menu(id)));
}
// Only the caption is stored. The entry id is looked up in `waitAction`, against the menu the
// window has at that moment.
ScriptedScreen& ScriptedScreen::chooseCaption(const std::string& caption) {
    auto in = of(ScriptedInput::Kind::ChooseCaption);
    in.caption = caption;
    return queue(std::move(in));
}
ScriptedScreen& ScriptedScreen::hotKeys(const std::string& l) {
    return queue(act(UserAction::hotKeys(l)));
}
ScriptedScreen& ScriptedScreen::action(const std::string& code) {
    return queue(act(UserAction::action(code)));
}
// `UserAction::field` leaves `edited` true and `move` at Next, so this acts like typing the text
// and going on with Enter or Tab.
ScriptedScreen& ScriptedScreen::type(const std::string& f, const std::string& t) {
    return queue(act(UserAction::field(f, t)));
}
ScriptedScreen& ScriptedScreen::press(const std::string& b) {
    return queue(act(UserAction::button(b)));
}
ScriptedScreen& ScriptedScreen::moveTo(int row) { return queue(act(UserAction::moveTo(row))); }
ScriptedScreen& ScriptedScreen::closeBox() { return queue(act(UserAction::close())); }
ScriptedScreen& ScriptedScreen::answerYes(bool yes) {
    auto in = of(ScriptedInput::Kind::YesNo);
    in.yes = yes;
    return queue(std::move(in));
}
ScriptedScreen& ScriptedScreen::answerChoice(int button) {
    auto in = of(ScriptedInput::Kind::Choice);
    in.choice = button;
    return queue(std::move(in));
}
// An empty optional stands for leaving the prompt with Esc, which differs from answering with an
// empty text. `pick`, `login`, `firstUser` and `changePassword` use an empty optional for giving
// up in the same way.
ScriptedScreen& ScriptedScreen::answerText(std::optional<std::string> text) {
    auto in = of(ScriptedInput::Kind::Text);
    in.text = std::move(text);
    return queue(std::move(in));
}
ScriptedScreen& ScriptedScreen::pick(std::optional<int> row) {
    auto in = of(ScriptedInput::Kind::Pick);
    in.pick = row;
    return queue(std::move(in));
}
ScriptedScreen& ScriptedScreen::login(std::optional<Credentials> c) {
    auto in = of(ScriptedInput::Kind::Login);
    in.credentials = std::move(c);
    return queue(std::move(in));
}
ScriptedScreen& ScriptedScreen::firstUser(std::optional<Credentials> c) {
    auto in = of(ScriptedInput::Kind::FirstUser);
    in.credentials = std::move(c);
    return queue(std::move(in));
}
ScriptedScreen& ScriptedScreen::changePassword(std::optional<PasswordChange> c) {
    auto in = of(ScriptedInput::Kind::PasswordChange);
    in.change = std::move(c);
    return queue(std::move(in));
}
// Reuses the `yes` field of the yes/no answers; the kind PrintDialog keeps the two apart in the
// queue.
ScriptedScreen& ScriptedScreen::answerPrint(bool confirm) {
    auto in = of(ScriptedInput::Kind::PrintDialog);
    in.yes = confirm;
    return queue(std::move(in));
}
// The hook does not run here but when the program next asks for an input through `take` or
// `takeIf`. One queued last therefore needs a further request before it runs.
ScriptedScreen& ScriptedScreen::then(std::function<void()> hook) {
    auto in = of(ScriptedInput::Kind::Hook);
    in.hook = std::move(hook);
    return queue(std::move(in));
}

void ScriptedScreen::runPendingHooks() {
    while (!inputs_.empty() && inputs_.front().kind == ScriptedInput::Kind::Hook) {
        // The hook leaves the queue before it is called, so it may queue further inputs, and it is
        // not run a second time if it throws. The loop then goes on with whatever is at the front.
        ScriptedInput h = std::move(inputs_.front());
        inputs_.pop_front();
        currentLabel_ = h.label;
        if (h.hook) h.hook();
    }
}

// Removes and returns the next input, which must suit `kind`. `asked` only words the exception.
ScriptedInput ScriptedScreen::take(ScriptedInput::Kind kind, const std::string& asked) {
    runPendingHooks();
    if (inputs_.empty())
        throw ScriptExhausted("the script is over while the program waits for " + asked);
    ScriptedInput& next = inputs_.front();
    bool fits = next.kind == kind || (isWindowInput(kind) && isWindowInput(next.kind));
    // Thrown before the pop, so the unsuitable input is still at the front of the queue
    // afterwards.
    if (!fits) throw ScriptMismatch(asked, next);
    // `next` refers to the front element, so its content must be moved out before the pop destroys
    // it.
    ScriptedInput in = std::move(next);
    inputs_.pop_front();
    currentLabel_ = in.label;
    return in;
}

// For questions that have an answer without a script. A front input of another kind stays queued
// for a later call, and an empty queue is no error here. Pending hooks run even when nothing is
// taken.
std::optional<ScriptedInput> ScriptedScreen::takeIf(ScriptedInput::Kind kind) {
    runPendingHooks();
    if (inputs_.empty() || inputs_.front().kind != kind) return std::nullopt;
    ScriptedInput in = std::move(inputs_.front());
    inputs_.pop_front();
    currentLabel_ = in.label;
    return in;
}

// --- records -------------------------------------------------------------------

std::string ScriptedScreen::lastMessage() const {
    // Searches from the newest event back. With no message recorded the result is "", the same as
    // for a message without text.
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
        if (it->kind == ScreenEvent::Kind::Message) return join(it->lines);
    return {};
}

std::vector<std::string> ScriptedScreen::messages() const {
    std::vector<std::string> out;
    for (const auto& e : events_)
        if (e.kind == ScreenEvent::Kind::Message) out.push_back(join(e.lines));
    return out;
}

std::vector<std::string> ScriptedScreen::lastPrintedPages() const {
    std::vector<std::string> pages;
    // The width is worked out once for the whole job, so all its pages are rendered with the same
    // number of columns.
    int columns = lastPages_.columns();
    for (const auto& page : lastPages_.pages) {
        std::string text;
        for (const auto& line : renderPageText(page, lastPages_.rowsPerPage, columns))
            text += line + "\n";
        pages.push_back(std::move(text));
    }
    return pages;
}

// --- Screen ----------------------------------------------------------------------

void ScriptedScreen::openWindow(const WindowView& view) {
    stack_.push_back(view);
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::WindowOpened;
    e.title = view.title;
    e.handle = view.handle;
    record(std::move(e));
}

void ScriptedScreen::refreshWindow(const WindowView& view) {
    // Replaces the whole snapshot, so `waitAction` judges the next input by the latest menu and
    // controls. No event is recorded, and a handle that is not open changes nothing.
    for (auto& w : stack_)
        if (w.handle == view.handle) w = view;
}

void ScriptedScreen::closeWindow(int handle) {
    auto it = std::find_if(stack_.begin(), stack_.end(),
                           [&](const WindowView& w) { return w.handle == handle; });
    // Closing a window that is not open leaves no trace in the record.
    if (it == stack_.end()) return;
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::WindowClosed;
    // The title must be copied before the erase, which invalidates `it`.
    e.title = it->title;
    e.handle = handle;
    stack_.erase(it);
    record(std::move(e));
}

// Takes the next window input and turns it into the action the runtime gets. A caption becomes a
// menu action with the entry's id, and other inputs are returned as queued once the control check
// has passed.
UserAction ScriptedScreen::waitAction(int handle) {
    const WindowView* w = nullptr;
    for (const auto& v : stack_)
        if (v.handle == handle) w = &v;
    std::string where = w ? "\"" + w->title + "\"" : "a window";
    ScriptedInput in = take(ScriptedInput::Kind::Action, "a user action in " + where);
    // The comparison ignores case and the first matching entry in menu order wins. The entry's
    // state is not looked at, so a hidden or disabled one is also returned and the runtime decides
    // what to do with it. Without a match, or without a window of this handle, the script fails,
    // and the input has already left the queue.
    if (in.kind == ScriptedInput::Kind::ChooseCaption) {
        std::string want = lower(in.caption);
        if (w)
            for (const auto& m : w->menu)
                if (lower(plainCaption(m.caption)) == want) return UserAction::menu(m.id);
        throw ScriptMismatch(
            "a choice among the menu entries of " + where + " (it has no \"" + in.caption + "\")",
            in);
    }
    // A person can type only into a field the window has and press only a
    // button it shows; a script naming another control would otherwise pass
    // without doing anything.
    const UserAction::Kind k = in.action.kind;
    // Applies only when `onlyShownControls_` is set and the window is known. Kind and id must both
    // match, so pressing a button by the id of a field fails. The page and the `active` flag play
    // no part.
    if (onlyShownControls_ && w &&
        (k == UserAction::Kind::Field || k == UserAction::Kind::Button)) {
        const ControlKind want =
            k == UserAction::Kind::Field ? ControlKind::Field : ControlKind::Button;
        const std::string id = lower(in.action.id);
        const bool found =
            std::any_of(w->controls.begin(), w->controls.end(),
                        [&](const ControlView& c) { return c.kind == want && lower(c.id) == id; });
        if (!found)
            throw ScriptMismatch(
                std::string(k == UserAction::Kind::Field ? "a field" : "a button") + " of " +
                    where + " (it has no \"" + in.action.id + "\")",
                in);
    }
    return in.action;
}

// Counts as acknowledged at once: it takes nothing from the queue and runs no hooks, so a script
// needs no entry for a message and finds it in the record.
void ScriptedScreen::showMessage(MessageKind kind, const std::vector<std::string>& lines) {
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::Message;
    e.messageKind = kind;
    e.lines = lines;
    record(std::move(e));
}

// The default button is ignored, so the script has to answer explicitly. The question is recorded
// after the answer is taken: hooks run by `take` do not see it yet, and a mismatch leaves no
// event.
bool ScriptedScreen::askYesNo(const std::vector<std::string>& lines, bool) {
    ScriptedInput in = take(ScriptedInput::Kind::YesNo, "an answer to \"" + join(lines) + "\"");
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::Question;
    e.lines = lines;
    e.answer = in.yes ? "si" : "no";
    record(std::move(e));
    return in.yes;
}

int ScriptedScreen::askChoice(const std::vector<std::string>& lines,
                              const std::vector<std::string>& buttons) {
    ScriptedInput in = take(ScriptedInput::Kind::Choice, "a choice in \"" + join(lines) + "\"");
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::Choice;
    e.lines = lines;
    e.buttons = buttons;
    e.answer = std::to_string(in.choice);
    record(std::move(e));
    // The number is passed on without a check against `buttons`; 0 means the box was left.
    return in.choice;
}

std::optional<std::string> ScriptedScreen::askText(const std::string& prompt, const std::string&,
                                                   const std::string&) {
    ScriptedInput in = take(ScriptedInput::Kind::Text, "a text for \"" + prompt + "\"");
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::TextPrompt;
    e.title = prompt;
    e.answer = in.text.value_or("annulla");
    record(std::move(e));
    return in.text;
}

std::optional<int> ScriptedScreen::pickFromList(const PickList& list) {
    ScriptedInput in = take(ScriptedInput::Kind::Pick, "a pick in \"" + list.title + "\"");
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::PickList;
    e.title = list.title;
    std::optional<int> row = in.pick;
    // A pick outside the list counts as leaving it: with three rows, 0 to 2 are returned, while 3
    // or -1 gives an empty result and "annulla" in the record. In an empty list no pick is valid.
    if (row && (*row < 0 || *row >= static_cast<int>(list.rows.size()))) row.reset();
    e.answer = row ? std::to_string(*row) : "annulla";
    record(std::move(e));
    return row;
}

void ScriptedScreen::waitOn(const std::string& text) {
    waitText_ = text;
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::WaitOn;
    e.lines = {text};
    record(std::move(e));
}

void ScriptedScreen::waitOff() {
    waitText_.reset();
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::WaitOff;
    record(std::move(e));
}

// Counts instead of storing a flag, so nested calls balance: true, true, false leaves 1, which is
// still busy.
void ScriptedScreen::setBusy(bool busy) { busy_ += busy ? 1 : -1; }

void ScriptedScreen::setStartupScreen(bool shown) {
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::StartupScreen;
    e.answer = shown ? "on" : "off";
    record(std::move(e));
}

// A queued login comes first, even an empty one, which means giving up. Only when none is next in
// the queue does `standingLogin_` answer, so tests that are not about logging in need not script
// it.
std::optional<Credentials> ScriptedScreen::askLogin(const std::string& error) {
    std::optional<Credentials> c;
    if (auto in = takeIf(ScriptedInput::Kind::Login))
        c = in->credentials;
    else
        c = standingLogin_;
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::Login;
    e.lines = {error};
    e.answer = c ? c->user : "annulla";  // the user's name only, never the password
    record(std::move(e));
    return c;
}

// Has no standing answer as `askLogin` does: the script must supply this input or the call throws.
std::optional<Credentials> ScriptedScreen::askFirstUser(const std::string& error) {
    ScriptedInput in = take(ScriptedInput::Kind::FirstUser, "the first user");
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::FirstUser;
    e.lines = {error};
    e.answer = in.credentials ? in.credentials->user : "annulla";
    record(std::move(e));
    return in.credentials;
}

// Fits a mail into the general event: the subject is the title, the whole body is a single line
// entry, and the recipients stand in `answer`.
ScreenEvent mailEvent(const std::string& recipients, const std::string& subject,
                      const std::string& body, const std::vector<std::string>& attachments) {
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::Mail;
    e.title = subject;
    e.lines = {body};
    e.answer = recipients;
    e.attachments = attachments;
    return e;
}

// Reports success without asking the script, where the default of the port reports that no mail
// program took the mail.
bool ScriptedScreen::composeMail(const std::string& recipients, const std::string& subject,
                                 const std::string& body,
                                 const std::vector<std::string>& attachments) {
    record(mailEvent(recipients, subject, body, attachments));
    return true;
}

std::optional<PasswordChange> ScriptedScreen::askPasswordChange(const std::string& user,
                                                                const std::string& error) {
    ScriptedInput in = take(ScriptedInput::Kind::PasswordChange, "a password change");
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::PasswordChange;
    e.title = user;
    e.lines = {error};
    // Records only whether a change was given, so none of the three passwords reaches the record.
    e.answer = in.change ? "cambiata" : "annulla";
    record(std::move(e));
    return in.change;
}

// Confirms unless the script has an answer next in the queue. That answer is added to
// `print_.answers` before `print_.choose` is called, and the result of that call is what the
// caller gets.
bool ScriptedScreen::Port::choose(PrintConfig& job, const PrintDialogRequest& request) {
    bool confirm = true;
    if (auto in = s_.takeIf(ScriptedInput::Kind::PrintDialog)) confirm = in->yes;
    s_.print_.answers.push_back(confirm);
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::PrintDialog;
    e.title = job.jobName;
    e.answer = confirm ? "ok" : "annulla";
    s_.record(std::move(e));
    return s_.print_.choose(job, request);
}

bool ScriptedScreen::Port::deliver(const PageModel& pages, const PrintConfig& job,
                                   std::string& error) {
    // Must come before the event is built, since `lastPrintedPages` renders from `lastPages_`. The
    // pages are kept and recorded even when the delivery returns false.
    s_.lastPages_ = pages;
    bool ok = s_.print_.deliver(pages, job, error);
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::Printed;
    e.title = pages.jobName;
    e.lines = s_.lastPrintedPages();
    s_.record(std::move(e));
    return ok;
}

}  // namespace corvenzia
