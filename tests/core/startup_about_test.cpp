// The About window: its mail button follows the error log's existence and
// mails it to the support addresses; "^OK" and Esc close it.
#include <fstream>

#include "tests/core/startup_fixture.h"

namespace corvenzia::testing {
namespace {

// Drives the About window through the whole program: menu entry 52 opens it, and its mail button
// is pressed with and without an error log, support addresses or a working mail program. Actions
// and then() checks are queued first and run in that order once run() starts, so each check sees
// the window as the preceding actions left it. The control() helper looks only at the topmost
// window and returns null when there is no window or no such id.
const ControlView* control(const ScriptedScreen& s, const std::string& id) {
    if (!s.top()) return nullptr;
    for (const auto& c : s.top()->controls)
        if (c.id == id) return &c;
    return nullptr;
}

class AboutTest : public StartupTest {
  protected:
    void SetUp() override {
        StartupTest::SetUp();
        addUser("anna", 2);
        screen_.login(Credentials{"anna", "segreta-1"});
    }
    // Replaces the whole file, and has to be called before run() for the program to find the
    // settings at its start.
    void settings(const std::string& text) { std::ofstream(folder_ / "CORVENZIA.INI") << text; }
    std::vector<ScreenEvent> mails() const { return events(ScreenEvent::Kind::Mail); }
};

TEST_F(AboutTest, MailButtonSendsTheErrorLogOnlyWhenItExists) {
    settings(
        "support.addresses = assistenza@example.it, sviluppo@example.it\n"
        "about.developer = Studio Rossi\n");
    screen_.choose("52");
    screen_.then([this] {
        ASSERT_EQ(screen_.top()->title, "Informazioni");
        ASSERT_NE(control(screen_, "but0025"), nullptr);
        EXPECT_FALSE(control(screen_, "but0025")->active);
        EXPECT_EQ(control(screen_, "say0022")->text, "Studio Rossi");
    });
    screen_.press("but0025");  // not usable: nothing happens
    screen_.then([this] {
        EXPECT_TRUE(mails().empty());
        // The log appears while the window is already open, so the button must become usable
        // without reopening it.
        std::ofstream(folder_ / "dbstart.log") << "errore\n";  // the name's case does not matter
    });
    screen_.press("but0025");
    screen_.then([this] {
        EXPECT_TRUE(control(screen_, "but0025")->active);
        EXPECT_EQ(screen_.top()->title, "Informazioni");  // the window stays open
    });
    screen_.press("but0009");
    screen_.then([this] { EXPECT_EQ(screen_.top()->title, "Contabilità Corvenzia"); });
    // One more action after the check, so that the check runs in the main loop before the script
    // ends.
    screen_.action("rep");
    EXPECT_EQ(run(), -1);

    auto sent = mails();
    ASSERT_EQ(sent.size(), 1u);
    // The setting separates the addresses with a comma and a blank; the mail gets them joined by a
    // semicolon alone.
    EXPECT_EQ(sent[0].answer, "assistenza@example.it;sviluppo@example.it");
    EXPECT_EQ(sent[0].title, "Errori di programma");
    EXPECT_EQ(sent[0].lines.at(0),
              "Il programma di contabilità corvenzia ha generato l'errore riportato nel file "
              "allegato.");
    ASSERT_EQ(sent[0].attachments.size(), 1u);
    EXPECT_EQ(std::filesystem::path(sent[0].attachments[0]).filename(), "dbstart.log");
}

TEST_F(AboutTest, WithoutSupportAddressesTheUserIsToldAndNothingIsMailed) {
    // The log exists before the window opens, so the button works and the missing addresses are
    // the only obstacle.
    std::ofstream(folder_ / "DBSTART.LOG") << "errore\n";
    screen_.choose("52");
    screen_.press("but0025");
    screen_.action("esc");
    screen_.then([this] { EXPECT_EQ(screen_.top()->title, "Contabilità Corvenzia"); });
    screen_.action("rep");
    EXPECT_EQ(run(), -1);
    EXPECT_TRUE(mails().empty());
    EXPECT_EQ(screen_.messages().at(0),
              "Nessun indirizzo di assistenza configurato.//Indicarli in CORVENZIA.INI alla voce "
              "support.addresses.");
}

TEST_F(AboutTest, AMailProgramThatCannotTakeTheMailIsReported) {
    // Stands in for a system without a usable mail program: false tells the caller that no mail
    // was opened.
    struct NoMailProgram : ScriptedScreen {
        bool composeMail(const std::string&, const std::string&, const std::string&,
                         const std::vector<std::string>&) override {
            return false;
        }
    } noMail;
    setScreen(&noMail);
    settings("support.addresses = assistenza@example.it\n");
    std::ofstream(folder_ / "DBSTART.LOG") << "errore\n";
    // SetUp queued the login on screen_, which is no longer the active screen, so this screen
    // needs its own.
    noMail.login(Credentials{"anna", "segreta-1"});
    noMail.choose("52");
    noMail.press("but0025");
    noMail.then([&noMail] { EXPECT_EQ(noMail.top()->title, "Informazioni"); });
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(noMail.lastMessage(),
              "Impossibile aprire il programma di posta.//Il file DBSTART.LOG non è stato "
              "inviato.");
    // noMail is local, so the global screen must stop pointing at it before the test body ends.
    setScreen(&screen_);
}

}  // namespace
}  // namespace corvenzia::testing
