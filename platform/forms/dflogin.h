// The dialogs of the users table: the login and the change of one's own
// password (the users themselves are the storage layer's, users.h).
#pragma once

namespace corvenzia {

// The login dialog (at most three attempts). With no user in the table it
// asks for the first level-1 user instead. Sets the form runtime's setting 1
// to the logged-in user's level, or 0 when nobody logged in; true when
// somebody did.
bool DFLOGIN();
// Changes the logged-in user's password through the screen's prompt: the old
// password must match and the new one be typed twice alike. (DFCNGPWD,
// dfcngpwd.h, offers it together with the user management.)
bool changeOwnPassword();

}  // namespace corvenzia
