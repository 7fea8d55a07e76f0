// Users of the program: the form runtime's users table (DBUSERS) with each
// user's name, access level (1 is the highest) and an Argon2id hash of the
// password. There is no built-in user: a working folder without users asks,
// at the first login, for the first user, who gets level 1.
//
// Passwords only travel from the screen to the hash check and are wiped
// there; no message, log or screen shows one, and no file holds one.
#pragma once

#include <optional>
#include <string>

namespace corvenzia {

// Records who logged in (what the login dialog, dflogin.h, found): the
// form runtime's setting 1 takes the level.
void logIn(const std::string& name, int level);
// The logged-in user's level; 0 when nobody is logged in.
int DFUSERLEV();
// The logged-in user's name; "" when nobody is.
std::string DFUSERNAME();
// Forgets the logged-in user.
void DFLOGOUT();

// The smallest password length accepted for a new password.
constexpr int kMinPasswordLength = 8;

// Adds a user with that level (1 highest); false with the reason in `error`
// when the name is taken or empty, the level out of 1..99 or the password
// too short. The password is wiped.
bool addUser(const std::string& name, std::string& password, int level, std::string& error);
// The level of the user when the password matches; none otherwise (also for
// an unknown name: the two are not told apart). The password is wiped.
std::optional<int> checkUser(const std::string& name, std::string& password);
// How many users the table holds.
int userCount();

}  // namespace corvenzia
