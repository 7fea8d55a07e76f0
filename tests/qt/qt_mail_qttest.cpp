#include <gtest/gtest.h>

#include "platform/qt/qt_mail.h"

using corvenzia::mailArguments;

TEST(QtMail, ArgumentsCarrySubjectBodyAttachmentsAndEachAddress) {
    using V = std::vector<std::string>;
    EXPECT_EQ(mailArguments("a@x.it; b@y.it,", "Errore", "Vedi allegato", {"/w/DBSTART.LOG"}),
              (V{"--subject", "Errore", "--body", "Vedi allegato", "--attach", "/w/DBSTART.LOG",
                 "a@x.it", "b@y.it"}));
    // An address that looks like an option is never passed on.
    EXPECT_EQ(mailArguments("--utf8;  ; c@z.it", "", "", {}), (V{"c@z.it"}));
}
