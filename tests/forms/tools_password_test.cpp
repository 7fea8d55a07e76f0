// Password management: the own password change for everybody; adding users,
// setting levels and resetting passwords only for a level-1 user, checked
// inside each operation; passwords never reach the screen's record or a file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "data/data_folder.h"
#include "platform/data/users.h"
#include "platform/forms/dfcngpwd.h"
#include "platform/forms/dflogin.h"
#include "platform/scripted/scripted_screen.h"
#include "support/recorded_text.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;

namespace {

// Runs the login, the own password change and the level-1 operations on a users table in a data
// folder, with the answers to their dialogs queued beforehand on a ScriptedScreen. SetUp installs
// that screen and adds one user of level 1 and one of level 2; TearDown logs out while the screen
// is still installed and then removes it. A test logs in, queues answers in the order the
// operation asks for them, calls it, and reads the outcome back through checkUser, the recorded
// events or the bytes of the users file.
struct PasswordFixture : ::testing::Test {
    DataFolder f;
    ScriptedScreen screen;
    void SetUp() override {
        setScreen(&screen);
        std::string e, a = "Admin-Segreta1", b = "Bianchi-Pass1";
        ASSERT_TRUE(addUser("Rossi", a, 1, e)) << e;
        ASSERT_TRUE(addUser("Bianchi", b, 2, e)) << e;
    }
    void TearDown() override {
        DFLOGOUT();
        setScreen(nullptr);
    }
    // Returns void because ASSERT_TRUE leaves the function that contains it with a plain return.
    void logIn(const std::string& user, const std::string& password) {
        screen.login(Credentials{user, password});
        ASSERT_TRUE(DFLOGIN());
    }
    // Takes the password by value, so whatever checkUser does to its argument stays in this copy.
    // The result is the user's level when the password is right and nullopt when it is wrong, so
    // one comparison covers both.
    std::optional<int> check(const std::string& user, std::string password) {
        return checkUser(user, password);
    }
    std::string recorded() const { return corvenzia::testing::recordedText(screen); }
    // Reads the raw bytes of the table, so a password would be found in whatever field it had been
    // written.
    std::string usersFile() { return corvenzia::testing::fileBytes(f.path() / "DBUSERS.DBF"); }
};

}  // namespace

TEST_F(PasswordFixture, ALevelTwoUserChangesOnlyTheirOwnPasswordByAnyPath) {
    logIn("Bianchi", "Bianchi-Pass1");
    // DFCNGPWD goes straight to the own password change: no choice is offered.
    screen.changePassword(PasswordChange{"Bianchi-Pass1", "Bianchi-Nuova2", "Bianchi-Nuova2"});
    EXPECT_TRUE(DFCNGPWD());
    EXPECT_EQ(check("Bianchi", "Bianchi-Nuova2"), std::optional<int>(2));
    for (const auto& e : screen.events()) EXPECT_NE(e.kind, ScreenEvent::Kind::Choice);

    // The operations of level 1, called directly, refuse before asking anything.
    const size_t events = screen.events().size();
    EXPECT_FALSE(addUserInteractive());
    EXPECT_FALSE(setUserLevelInteractive());
    EXPECT_FALSE(resetPasswordInteractive());
    EXPECT_EQ(screen.pending(), 0u);
    // Three refused calls may leave three events in all, one message each; a dialog shown ahead of
    // the level check would raise the count.
    ASSERT_EQ(screen.events().size(), events + 3);
    EXPECT_EQ(screen.lastMessage(), "Operazione riservata agli utenti di livello 1.");
    EXPECT_EQ(userCount(), 2);
    EXPECT_EQ(check("Rossi", "Admin-Segreta1"), std::optional<int>(1));
}

TEST_F(PasswordFixture, LevelOneAddsAUserAfterGivingTheirOwnPassword) {
    logIn("Rossi", "Admin-Segreta1");
    screen.answerChoice(2)
        .answerText("Verdi")
        .answerText("0")  // refused: asked again
        .answerText("3")
        .changePassword(PasswordChange{"Sbagliata-99", "Verdi-Pass123", "Verdi-Pass123"})
        .changePassword(PasswordChange{"Admin-Segreta1", "Verdi-Pass123", "Verdi-Pass999"})
        .changePassword(PasswordChange{"Admin-Segreta1", "Verdi-Pass123", "Verdi-Pass123"});
    EXPECT_TRUE(DFCNGPWD());
    // An empty queue shows that the password dialog came up three times: once with a wrong own
    // password, once with a repetition that differed from the new password, and once with
    // everything right.
    EXPECT_EQ(screen.pending(), 0u);
    EXPECT_EQ(screen.lastMessage(), "Utente Verdi aggiunto con livello di accesso 3.");
    EXPECT_EQ(check("Verdi", "Verdi-Pass123"), std::optional<int>(3));

    // A name already taken is refused before any password is asked.
    screen.answerChoice(2).answerText("verdi");
    // The stored name is "Verdi", so the refusal of "verdi" also shows that names are compared
    // without regard to case.
    EXPECT_FALSE(DFCNGPWD());
    EXPECT_EQ(screen.lastMessage(), "L'utente verdi esiste già.");
    EXPECT_EQ(userCount(), 3);

    // Input that was rejected counts too: the list holds the wrong own password, and the shared
    // beginning "Verdi-Pass" matches both the accepted password and the mistyped repetition.
    for (const char* secret : {"Admin-Segreta1", "Verdi-Pass", "Sbagliata-99"}) {
        EXPECT_EQ(recorded().find(secret), std::string::npos) << secret;
        EXPECT_EQ(usersFile().find(secret), std::string::npos) << secret;
    }
}

TEST_F(PasswordFixture, LevelOneSetsAnotherUsersLevelAndResetsTheirPassword) {
    logIn("Rossi", "Admin-Segreta1");
    // Users are listed by name: Bianchi (0), Rossi (1).
    screen.answerChoice(3).pick(0).answerText("1");
    EXPECT_TRUE(DFCNGPWD());
    // The old password still works and now yields 1, so changing the level left the password
    // alone.
    EXPECT_EQ(check("Bianchi", "Bianchi-Pass1"), std::optional<int>(1));

    screen.answerChoice(3).pick(1);  // one's own level is not changed here
    EXPECT_FALSE(DFCNGPWD());
    EXPECT_NE(screen.lastMessage().find("Il proprio livello"), std::string::npos);

    screen.answerChoice(4).pick(0).changePassword(
        PasswordChange{"Admin-Segreta1", "Ripristino-1", "Ripristino-1"});
    EXPECT_TRUE(DFCNGPWD());
    // The reset replaces the password but keeps the level 1 given above, hence nullopt for the old
    // password and 1 for the new one.
    EXPECT_EQ(check("Bianchi", "Bianchi-Pass1"), std::nullopt);
    EXPECT_EQ(check("Bianchi", "Ripristino-1"), std::optional<int>(1));
    // The dialog asked for the password of the user doing the reset; that one must stay as it was.
    EXPECT_EQ(check("Rossi", "Admin-Segreta1"), std::optional<int>(1));

    // Leaving the choice, the list or the dialog changes nothing.
    screen.answerChoice(0);
    EXPECT_FALSE(DFCNGPWD());
    screen.answerChoice(4).pick(std::nullopt);
    EXPECT_FALSE(DFCNGPWD());
    screen.answerChoice(4).pick(0).changePassword(std::nullopt);
    EXPECT_FALSE(DFCNGPWD());
    EXPECT_EQ(check("Bianchi", "Ripristino-1"), std::optional<int>(1));
    EXPECT_EQ(screen.pending(), 0u);
}

TEST_F(PasswordFixture, ALevelOneUserLoweredElsewhereLosesTheOperationsAtOnce) {
    logIn("Rossi", "Admin-Segreta1");
    {
        // Plays another workstation: a second workspace changes the users table while the first
        // session stays logged in.
        auto other = f.station();
        setWorkspace(other.get());
        Table* t = other->openQuietly("DBUSERS", other->configTables());
        ASSERT_NE(t, nullptr);
        t->setOrder(1);
        // The key is the name in capitals filled with blanks to 20 characters, here 5 letters and
        // 15 blanks.
        ASSERT_TRUE(t->seekValue(Value(std::string("ROSSI") + std::string(15, ' '))));
        ASSERT_TRUE(t->lockRecord());
        t->put("USR_LEVEL", Value(2));
        t->unlockRecords();
        other.reset();
        // The station has just been destroyed, so the fixture's workspace must become the current
        // one before anything else touches a table.
        setWorkspace(&f.ws());
    }
    // Nobody logged in again in between, so a refusal here means the level is read afresh at the
    // call and not remembered from the login.
    EXPECT_FALSE(resetPasswordInteractive());
    EXPECT_EQ(screen.lastMessage(), "Operazione riservata agli utenti di livello 1.");
    // DFCNGPWD offers only the own change now.
    screen.changePassword(std::nullopt);
    EXPECT_FALSE(DFCNGPWD());
    EXPECT_EQ(screen.pending(), 0u);
}
