// Users: the first start asks for the first level-1 user, later logins check
// the Argon2id hash, no password reaches the table or the screen's record.
#include "platform/data/users.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "data/data_folder.h"
#include "platform/data/dfset.h"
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
};

}  // namespace

TEST_F(UsersFixture, FirstStartCreatesTheFirstLevelOneUserThenLoginsCheckTheHash) {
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
    std::filesystem::remove(f.path() / "DBUSERS.DBF");
    std::filesystem::remove(f.path() / "DBUSERS.CDX");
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
