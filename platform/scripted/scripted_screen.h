// ScriptedScreen: the screen of tests and scenarios. It replays a queue of
// what a person would do (menu choices, action codes, typed fields, buttons,
// answers to questions, logins, the print dialog) and records what the system
// showed (windows, messages, questions, wait boxes, printed pages).
//
// Rules of the replay:
//   - waitAction takes the next queued user action; a modal question takes the
//     next queued answer. When the next item is of another sort the script and
//     the program disagree: ScriptMismatch is thrown, naming both.
//   - When the queue is empty while the program waits for the person,
//     ScriptExhausted is thrown: the script is over.
//   - Message boxes need no answer: they are recorded and acknowledged.
//   - The login dialog uses a queued login answer when one is next, else the
//     standing credentials (setStandingLogin), else it is left (nobody logs in).
//   - The print dialog uses a queued print answer when one is next, else it is
//     confirmed. Printed pages are kept as text.
//   - Hooks are queued like inputs and run, in order, when the program next
//     asks for an input (or when runPendingHooks is called): a hook placed after
//     an action sees the system as that action left it. Tests use hooks to check
//     the screen in the middle of a run or to act as another workstation.
//   - Passwords are never recorded.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/print/print.h"
#include "platform/screen.h"

namespace corvenzia {

class ScriptExhausted : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ScriptedInput {
    enum class Kind {
        Action,          // a user action for waitAction
        ChooseCaption,   // a menu entry named by its caption, resolved in the top window
        YesNo,           // answer to DFYESNO
        Choice,          // answer to DFALERT (1-based button, 0 Esc)
        Text,            // answer to a text prompt (none: Esc)
        Pick,            // answer to a pick list (none: Esc)
        Login,           // answer to the login dialog (none: give up)
        FirstUser,       // answer to the first-user prompt (none: give up)
        PasswordChange,  // answer to the password change (none: give up)
        PrintDialog,     // answer to the print dialog
        Hook,            // runs when reached
    };
    Kind kind = Kind::Action;
    UserAction action;
    std::string caption;
    bool yes = false;
    int choice = 0;
    std::optional<std::string> text;
    std::optional<int> pick;
    std::optional<Credentials> credentials;
    std::optional<PasswordChange> change;
    std::function<void()> hook;
    std::string label;  // where the input came from (a scenario's file:line), for reports
};

class ScriptMismatch : public std::runtime_error {
  public:
    // `asked`: what the program waits for; `input`: the queued input it met.
    ScriptMismatch(const std::string& asked, const ScriptedInput& input);
    std::string asked;
    std::string inputLabel;  // the input's label ("" when it has none)
};

// What the system showed, in order.
struct ScreenEvent {
    enum class Kind {
        WindowOpened,
        WindowClosed,
        Message,
        Question,
        Choice,
        TextPrompt,
        PickList,
        WaitOn,
        WaitOff,
        StartupScreen,
        Login,
        FirstUser,
        PasswordChange,
        PrintDialog,
        Printed,
        Mail,  // title: subject; lines: body; answer: recipients; attachments
    };
    Kind kind = Kind::Message;
    MessageKind messageKind = MessageKind::Error;  // Message
    std::string title;                             // window title, prompt, pick-list title
    int handle = 0;                                // windows
    std::vector<std::string> lines;                // message, question, choice text; printed pages
    std::vector<std::string> buttons;              // choice box
    std::string answer;                    // the answer given, as text ("si", "no", "2", "annulla")
    std::vector<std::string> attachments;  // Mail
};

class ScriptedScreen : public Screen {
  public:
    ScriptedScreen();
    ~ScriptedScreen() override;

    // --- Queueing what the person does ------------------------------------
    ScriptedScreen& queue(ScriptedInput input);
    ScriptedScreen& choose(const std::string& entryId);
    ScriptedScreen& chooseCaption(const std::string& caption);
    ScriptedScreen& hotKeys(const std::string& letters);
    ScriptedScreen& action(const std::string& code);
    ScriptedScreen& type(const std::string& fieldId, const std::string& text);
    ScriptedScreen& press(const std::string& buttonId);
    ScriptedScreen& moveTo(int row);
    ScriptedScreen& closeBox();
    ScriptedScreen& answerYes(bool yes = true);
    ScriptedScreen& answerChoice(int button);
    ScriptedScreen& answerText(std::optional<std::string> text);
    ScriptedScreen& pick(std::optional<int> row);
    ScriptedScreen& login(std::optional<Credentials> credentials);
    ScriptedScreen& firstUser(std::optional<Credentials> credentials);
    ScriptedScreen& changePassword(std::optional<PasswordChange> change);
    ScriptedScreen& answerPrint(bool confirm);
    ScriptedScreen& then(std::function<void()> hook);
    void setStandingLogin(std::optional<Credentials> credentials) {
        standingLogin_ = std::move(credentials);
    }
    // Typing into a field or pressing a button that the window on top does not
    // have fails the script, as a person could not do it (scenario files);
    // off, such an input reaches the runtime, which must ignore it.
    void setOnlyShownControls(bool on) { onlyShownControls_ = on; }

    // Runs the hooks at the front of the queue.
    void runPendingHooks();
    std::size_t pending() const { return inputs_.size(); }
    // The next queued input, nullptr when none.
    const ScriptedInput* next() const { return inputs_.empty() ? nullptr : &inputs_.front(); }
    // The label of the input being served (for failure reports).
    const std::string& currentLabel() const { return currentLabel_; }

    // --- What was shown ----------------------------------------------------
    const std::vector<ScreenEvent>& events() const { return events_; }
    // Windows open now, bottom to top, as last drawn.
    const std::vector<WindowView>& windows() const { return stack_; }
    const WindowView* top() const { return stack_.empty() ? nullptr : &stack_.back(); }
    // The last message box's lines joined with "//"; "" when none was shown.
    std::string lastMessage() const;
    std::vector<std::string> messages() const;  // every message box, joined with "//"
    bool waiting() const { return waitText_.has_value(); }
    int busyDepth() const { return busy_; }
    // The text of every printed job, and the pages of the last one.
    const std::vector<std::string>& printedJobs() const { return print_.printed; }
    std::vector<std::string> lastPrintedPages() const;

    // --- Screen --------------------------------------------------------------
    void openWindow(const WindowView& view) override;
    void refreshWindow(const WindowView& view) override;
    void closeWindow(int handle) override;
    UserAction waitAction(int handle) override;
    void showMessage(MessageKind kind, const std::vector<std::string>& lines) override;
    bool askYesNo(const std::vector<std::string>& lines, bool defaultYes) override;
    int askChoice(const std::vector<std::string>& lines,
                  const std::vector<std::string>& buttons) override;
    std::optional<std::string> askText(const std::string& prompt, const std::string& initial,
                                       const std::string& picture) override;
    std::optional<int> pickFromList(const PickList& list) override;
    void waitOn(const std::string& text) override;
    void waitOff() override;
    void setBusy(bool busy) override;
    void setStartupScreen(bool shown) override;
    std::optional<Credentials> askLogin(const std::string& error) override;
    std::optional<Credentials> askFirstUser(const std::string& error) override;
    std::optional<PasswordChange> askPasswordChange(const std::string& user,
                                                    const std::string& error) override;
    PrintDialogPort& printDialog() override { return port_; }
    // Recorded as a Mail event; the scripted mail program always takes it.
    bool composeMail(const std::string& recipients, const std::string& subject,
                     const std::string& body, const std::vector<std::string>& attachments) override;

  private:
    class Port : public PrintDialogPort {
      public:
        explicit Port(ScriptedScreen& s) : s_(s) {}
        bool choose(PrintConfig& job, const PrintDialogRequest& request) override;
        bool deliver(const PageModel& pages, const PrintConfig& job, std::string& error) override;

      private:
        ScriptedScreen& s_;
    };

    // The next input, which must be of `kind` (what the program asks: `asked`).
    ScriptedInput take(ScriptedInput::Kind kind, const std::string& asked);
    // The next input when it is of `kind`; none otherwise (nothing is taken).
    std::optional<ScriptedInput> takeIf(ScriptedInput::Kind kind);
    void record(ScreenEvent e) { events_.push_back(std::move(e)); }

    std::deque<ScriptedInput> inputs_;
    std::vector<ScreenEvent> events_;
    std::vector<WindowView> stack_;
    std::optional<Credentials> standingLogin_;
    bool onlyShownControls_ = false;
    std::optional<std::string> waitText_;
    std::string currentLabel_;
    int busy_ = 0;
    TextPrintPort print_;
    PageModel lastPages_;
    Port port_{*this};
};

// The record of a mail handed to the mail program.
ScreenEvent mailEvent(const std::string& recipients, const std::string& subject,
                      const std::string& body, const std::vector<std::string>& attachments);

// A readable name of a queued input, for mismatch reports.
std::string describeInput(const ScriptedInput& input);

}  // namespace corvenzia
