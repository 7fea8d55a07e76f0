// What the login code (users.cpp) and the user management (dfcngpwd.cpp)
// share about the users table: reaching it, finding a user by name, hashing
// a new password, and wiping typed passwords once they have served.
#pragma once

#include <string>

namespace corvenzia {

class Table;

// The width of USR_NAME: names longer than this cannot be stored.
constexpr int kUserNameWidth = 20;

// The Argon2id hash string of the password as the users table stores it;
// empty when it cannot be made (the crypto library failed to start or
// memory ran out).
std::string hashOf(const std::string& password);

// Overwrites the text's bytes before emptying it, so no password lingers in
// freed memory.
void wipe(std::string& s);

// Wipes the text when it goes out of scope, whatever way the scope is left.
struct Wiper {
    std::string& s;
    ~Wiper() { wipe(s); }
};

// The open users table of the working folder, opened when it is not yet;
// null without a working folder or when it cannot be opened. With
// `createWhenMissing` a folder that lacks the table gets an empty one first,
// so the first start can ask for the first user.
Table* usersTable(bool createWhenMissing = false);

// Moves the table to the user's row; false for an unknown name or one that
// could not be stored at all.
bool findUser(Table& t, const std::string& name);

}  // namespace corvenzia
