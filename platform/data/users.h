// Users of the program: the form runtime's users table (DBUSERS) with each
// user's name, access level (1 is the highest) and an Argon2id hash of the
// password. There is no built-in user: the start that finds no users table
// makes it and asks for the first user, who gets level 1. A table that exists
// is never taken for a new one: found empty, unreadable or held by another
// workstation it is reported, so that nobody becomes level 1 because a table
// could not be read.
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
// How many users (live rows) the table holds; 0 when the working folder has
// no users table. A table that cannot be read (another workstation holds it
// exclusively, or it is damaged) throws DataError: it never reads as empty.
int userCount();

// What the login finds in the working folder's users table.
struct UsersTableState {
    enum class Kind {
        Users,       // the table holds users: the login asks for one
        NewTable,    // this start made the table and it has no user yet
        Busy,        // another workstation holds the table exclusively
        Empty,       // the table exists, was not made by this start, and has no user
        Unreadable,  // the table cannot be made or read
    };
    Kind kind = Kind::Unreadable;
    std::string message;  // Italian, for Busy, Empty and Unreadable ("//" starts a line)
};
// Looks at the users table, making it first when the folder has none (and
// remembering that this start made it).
UsersTableState usersTableState();

// Adds the first user, at level 1, to the table this start made. Under the
// table's file lock, and only when the table still has no live row then;
// false with the reason in `error` otherwise (also when another workstation
// added a user meanwhile, see userCount). The password is wiped.
bool addFirstUser(const std::string& name, std::string& password, std::string& error);
// The first-user dialog was given up: the table this start made is removed
// again while it has no user and no other workstation has it open, so the
// next start asks for the first user again instead of finding an empty table.
void dropUnusedNewUsersTable();

}  // namespace corvenzia
