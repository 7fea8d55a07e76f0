// Users: the first start asks for the first level-1 user, later logins check
// the Argon2id hash, no password reaches the table or the screen's record.
#include "platform/data/users.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "data/data_folder.h"
#include "platform/data/code_tables.h"
#include "platform/data/dfset.h"
#include "platform/data/table.h"
#include "platform/forms/dflogin.h"
#include "platform/scripted/scripted_screen.h"
#include "support/recorded_text.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;

namespace {

struct UsersFixture : ::testing::Test {
    DataFolder f;
    ScriptedScreen screen;
    void SetUp() override { setScreen(&screen); }
    void TearDown() override {
        DFLOGOUT();
        setScreen(nullptr);
    }
    std::string fileText(const char* name) {
        return corvenzia::testing::fileBytes(f.path() / name);
    }
    std::string recorded() const { return corvenzia::testing::recordedText(screen); }
    // A folder that has never had users: the next login makes the table.
    void removeUsersTable() {
        DBCFGCLOSE("dbtabd");
        std::filesystem::remove(f.path() / "DBUSERS.DBF");
        std::filesystem::remove(f.path() / "DBUSERS.CDX");
    }
};

}  // namespace

TEST_F(UsersFixture, FirstStartCreatesTheFirstLevelOneUserThenLoginsCheckTheHash) {
    removeUsersTable();
    screen.firstUser(Credentials{"Rossi", "corto"});  // too short: asked again
    screen.firstUser(Credentials{"Rossi", "Segreta-2026"});
    ASSERT_TRUE(DFLOGIN());
    EXPECT_EQ(DFUSERLEV(), 1);
    EXPECT_EQ(DFSET(1), Value(1));
    EXPECT_EQ(userCount(), 1);

    screen.login(Credentials{"rossi", "sbagliata!"});
    screen.login(Credentials{"ROSSI", "Segreta-2026"});  // names without regard to case
    ASSERT_TRUE(DFLOGIN());
    EXPECT_EQ(DFUSERNAME(), "Rossi");
    EXPECT_EQ(DFUSERLEV(), 1);

    std::string pwd = "Segreta-2026";
    std::string error;
    std::string second = "Altra-Password";
    ASSERT_TRUE(addUser("Bianchi", second, 2, error)) << error;
    EXPECT_TRUE(second.empty());  // wiped
    std::string again = "Altra-Password";
    EXPECT_FALSE(addUser("BIANCHI", again, 3, error));
    EXPECT_EQ(checkUser("Bianchi", pwd), std::nullopt);

    const std::string table = fileText("DBUSERS.DBF");
    EXPECT_EQ(table.find("Segreta-2026"), std::string::npos);
    EXPECT_NE(table.find("$argon2id$"), std::string::npos);
    EXPECT_EQ(recorded().find("Segreta-2026"), std::string::npos);
    EXPECT_EQ(recorded().find("sbagliata"), std::string::npos);
}

TEST_F(UsersFixture, AFolderWithoutTheUsersTableGetsOneAndAsksForTheFirstUser) {
    removeUsersTable();
    screen.firstUser(Credentials{"Admin", "Prima-Password"});
    EXPECT_TRUE(DFLOGIN());
    EXPECT_EQ(DFUSERLEV(), 1);
}

// A users table this start did not make is never taken for a new one: held
// exclusively by another workstation (its index check, a restore, /UPD, or
// on purpose), emptied, or unreadable, the login says so and nobody gets to
// make a level-1 user.
TEST_F(UsersFixture, AnExistingTableThatIsBusyEmptyOrUnreadableNeverAsksForTheFirstUser) {
    enum class Damage { HeldElsewhere, Emptied, Unreadable };
    struct Case {
        const char* name;
        Damage damage;
        const char* said;
    };
    const Case cases[] = {
        {"held exclusively by another workstation", Damage::HeldElsewhere, "in uso esclusivo"},
        {"emptied", Damage::Emptied, "non contiene alcun utente"},
        {"unreadable", Damage::Unreadable, "non si può leggere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder folder;
        ScriptedScreen here;
        setScreen(&here);
        std::string error, p = "Password-1";
        if (c.damage != Damage::Emptied) {
            ASSERT_TRUE(addUser("Verdi", p, 2, error)) << error;
        }
        DBCFGCLOSE("dbtabd");
        std::unique_ptr<Table> held;
        if (c.damage == Damage::HeldElsewhere)
            held = Table::open(*findTable("DBUSERS"), folder.path(), {}, /*exclusive=*/true);
        if (c.damage == Damage::Unreadable)
            std::ofstream(folder.path() / "DBUSERS.DBF", std::ios::binary | std::ios::trunc)
                << std::string(20, '\x7f');
        const std::string before = corvenzia::testing::fileBytes(folder.path() / "DBUSERS.DBF");

        if (c.damage == Damage::HeldElsewhere) here.answerChoice(2);  // "Esci"
        here.firstUser(Credentials{"Intruso", "Livello-Uno-1"});
        EXPECT_FALSE(DFLOGIN());
        EXPECT_EQ(DFUSERLEV(), 0);
        EXPECT_EQ(here.pending(), 1u) << "the first-user dialog was offered";
        const std::string shown = corvenzia::testing::recordedText(here);
        EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
        if (held) held->close();
        EXPECT_EQ(corvenzia::testing::fileBytes(folder.path() / "DBUSERS.DBF"), before);
        setScreen(&screen);
    }
    setWorkspace(&f.ws());
}

// While the table is held, "Riprova" looks again; once the other workstation
// lets go, the ordinary login follows.
TEST_F(UsersFixture, ABusyTableIsLookedAtAgainOnRetry) {
    std::string error, p = "Password-1";
    ASSERT_TRUE(addUser("Verdi", p, 2, error)) << error;
    DBCFGCLOSE("dbtabd");
    auto held = Table::open(*findTable("DBUSERS"), f.path(), {}, /*exclusive=*/true);
    screen.then([&] { held->close(); });
    screen.answerChoice(1);  // "Riprova", once the other workstation has let go
    screen.login(Credentials{"Verdi", "Password-1"});
    EXPECT_TRUE(DFLOGIN());
    EXPECT_EQ(DFUSERLEV(), 2);
}

// The first user is counted for under the table's file lock: a user that
// another workstation added while this one's dialog was open is not joined by
// a second level-1 user, and the login follows.
TEST_F(UsersFixture, TheFirstUserIsAddedOnlyWhileTheTableHasNoUser) {
    removeUsersTable();
    screen.then([&] {
        auto other = f.station();
        corvenzia::testing::onStation(*other, f.ws(), [] {
            std::string error, p = "Password-2";
            ASSERT_TRUE(addUser("Gialli", p, 3, error)) << error;
            DBCFGCLOSE("dbtabd");
        });
    });
    screen.firstUser(Credentials{"Admin", "Prima-Password"});
    screen.login(Credentials{"Gialli", "Password-2"});
    EXPECT_TRUE(DFLOGIN());
    EXPECT_EQ(DFUSERNAME(), "Gialli");
    EXPECT_EQ(DFUSERLEV(), 3);
    EXPECT_EQ(userCount(), 1);
    EXPECT_NE(recorded().find("ha appena creato il primo utente"), std::string::npos);
}

// Giving the first-user dialog up leaves no empty table behind: the next
// start asks again.
TEST_F(UsersFixture, AGivenUpFirstUserDialogAsksAgainAtTheNextStart) {
    removeUsersTable();
    screen.firstUser(std::nullopt);
    EXPECT_FALSE(DFLOGIN());
    EXPECT_FALSE(std::filesystem::exists(f.path() / "DBUSERS.DBF"));
    screen.firstUser(Credentials{"Admin", "Prima-Password"});
    EXPECT_TRUE(DFLOGIN());
    EXPECT_EQ(DFUSERLEV(), 1);
}

TEST_F(UsersFixture, ThreeRefusedLoginsOrGivingUpLeaveNobodyLoggedIn) {
    std::string error, p = "Password-1";
    ASSERT_TRUE(addUser("Verdi", p, 2, error));
    for (int i = 0; i < 3; ++i) screen.login(Credentials{"Verdi", "errata-123"});
    EXPECT_FALSE(DFLOGIN());
    EXPECT_EQ(DFUSERLEV(), 0);
    EXPECT_EQ(DFSET(1), Value(0));
    EXPECT_EQ(screen.events().back().lines.front(), "Utente o password non validi.");
    screen.login(std::nullopt);
    EXPECT_FALSE(DFLOGIN());
    screen.firstUser(std::nullopt);  // never asked: a user exists
    EXPECT_EQ(screen.pending(), 1u);
}

TEST_F(UsersFixture, PasswordChangeNeedsTheOldPasswordAndTwoEqualNewOnes) {
    std::string error, p = "Vecchia-123";
    ASSERT_TRUE(addUser("Neri", p, 1, error));
    screen.login(Credentials{"Neri", "Vecchia-123"});
    ASSERT_TRUE(DFLOGIN());
    screen.changePassword(PasswordChange{"Vecchia-123", "Nuova-12345", "Nuova-54321"});
    screen.changePassword(PasswordChange{"Sbagliata-1", "Nuova-12345", "Nuova-12345"});
    screen.changePassword(PasswordChange{"Vecchia-123", "Nuova-12345", "Nuova-12345"});
    EXPECT_TRUE(changeOwnPassword());
    std::string old = "Vecchia-123", fresh = "Nuova-12345";
    EXPECT_EQ(checkUser("Neri", old), std::nullopt);
    EXPECT_EQ(checkUser("Neri", fresh), std::optional<int>(1));
}
