// Password management ("Gestione password"). Every user changes their own
// password, typing the old one first. A level-1 user also adds users, sets a
// user's access level and resets a user's password; each of these checks the
// level itself, however it is reached, and asks for the level-1 user's own
// password before it writes a password.
//
// Only Argon2id hashes are written; a password is never shown, logged or
// kept: it is wiped as soon as it has been checked or hashed.
#pragma once

namespace corvenzia {

// Below level 1: the user's own password change. Level 1: a choice of the
// own password change and the three operations below. True when something
// was changed; false when the user gave up or the change was refused.
bool DFCNGPWD();

// The operations of the level-1 user. Below level 1 (or when the logged-in
// user's stored level is no longer 1) each refuses with an error box and
// changes nothing.
bool addUserInteractive();        // name, level, then the password typed twice
bool setUserLevelInteractive();   // a user from the list, then the new level
bool resetPasswordInteractive();  // a user from the list, then the new password typed twice

}  // namespace corvenzia
