// The modal boxes and user dialogs of the Qt screen, filled in and answered
// as a person would.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_screen.h"
#include "qt_driver.h"

using namespace corvenzia;
using corvenzia::qt_testing::whenShown;

namespace {

// Looks a widget up by its object name, at any depth below the parent. A miss records a failure
// but still returns null, because gtest's fatal ASSERT macros can't be used in a function that
// returns a value. Callers that go straight through the pointer rely on the name being there; type
// and press test it first.
template <class T>
T* child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(name);
    EXPECT_TRUE(w) << name;
    return w;
}

// Replaces the whole content of the field in one go. setText emits textChanged but not textEdited,
// so no key-by-key editing is exercised here.
void type(QWidget* dialog, const char* field, const QString& text) {
    if (auto* e = child<QLineEdit>(dialog, field)) e->setText(text);
}

// click() runs the button's handlers before it returns, so a check placed after press already sees
// their effect. On a disabled button it does nothing.
void press(QWidget* dialog, const char* button) {
    if (auto* b = child<QPushButton>(dialog, button)) b->click();
}

// gtest builds a new fixture for each test, so each one starts with its own screen. Tests that ask
// twice do so on the same screen_.
class QtDialogsTest : public ::testing::Test {
  protected:
    QtScreen screen_;
};

TEST_F(QtDialogsTest, LoginGivesNameAndPasswordTypedInAMaskedField) {
    // The answer has to be set up before the question is asked: askLogin returns only once the
    // dialog has been answered, so this lambda runs while that call is waiting.
    whenShown<CredentialsDialog>([](CredentialsDialog* d) {
        EXPECT_EQ(child<QLabel>(d, "error")->text().toStdString(), "Password errata");
        EXPECT_EQ(child<QLineEdit>(d, "password")->echoMode(), QLineEdit::Password);
        // Uses findChild directly, since child would record a failure for the very absence wanted
        // here.
        EXPECT_EQ(d->findChild<QLineEdit*>("confirm"), nullptr);
        // The blanks around the name are deliberate: the answer checked below is "ROSSI", without
        // them.
        type(d, "user", " ROSSI ");
        type(d, "password", "s3greta");
        press(d, "ok");
    });
    auto c = screen_.askLogin("Password errata");
    // Stops the test on an empty answer, which the lines below would otherwise dereference.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->user, "ROSSI");
    EXPECT_EQ(c->password, "s3greta");

    // Refused, the login asks again with the name kept and the cursor on the
    // password; the password is never kept.
    whenShown<CredentialsDialog>([](CredentialsDialog* d) {
        EXPECT_EQ(child<QLineEdit>(d, "user")->text().toStdString(), "ROSSI");
        EXPECT_TRUE(child<QLineEdit>(d, "password")->text().isEmpty());
        EXPECT_EQ(d->focusWidget(), child<QLineEdit>(d, "password"));  // once it is active
        press(d, "cancel");
    });
    // Cancel gives an empty answer even though the name field was already filled.
    EXPECT_FALSE(screen_.askLogin("Password errata"));

    whenShown<CredentialsDialog>([](CredentialsDialog* d) { press(d, "cancel"); });
    EXPECT_FALSE(screen_.askLogin(""));
}

TEST_F(QtDialogsTest, FirstUserNeedsAConfirmedPassword) {
    // One askFirstUser call covers all three attempts: a refused ok leaves the same dialog open,
    // so the lambda just goes on filling it in.
    whenShown<CredentialsDialog>([](CredentialsDialog* d) {
        EXPECT_EQ(child<QLineEdit>(d, "confirm")->echoMode(), QLineEdit::Password);
        type(d, "user", "admin");
        type(d, "password", "uno");
        type(d, "confirm", "due");
        press(d, "ok");  // refused: the two differ
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(child<QLabel>(d, "error")->text().toStdString(),
                  "Le due password non coincidono.");
        EXPECT_TRUE(child<QLineEdit>(d, "confirm")->text().isEmpty());
        // Both fields are emptied so that they match; the refusal that follows can then come only
        // from the missing password, not from a difference.
        type(d, "password", "");
        type(d, "confirm", "");
        press(d, "ok");  // refused: no password
        EXPECT_TRUE(d->isVisible());
        type(d, "password", "uno");
        type(d, "confirm", "uno");
        press(d, "ok");
    });
    auto c = screen_.askFirstUser("");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->user, "admin");
    EXPECT_EQ(c->password, "uno");

    // Refused by the users' table, it asks again with the name kept.
    whenShown<CredentialsDialog>([](CredentialsDialog* d) {
        EXPECT_EQ(child<QLineEdit>(d, "user")->text().toStdString(), "admin");
        EXPECT_TRUE(child<QLineEdit>(d, "password")->text().isEmpty());
        EXPECT_TRUE(child<QLineEdit>(d, "confirm")->text().isEmpty());
        EXPECT_EQ(d->focusWidget(), child<QLineEdit>(d, "password"));  // once it is active
        d->reject();
    });
    EXPECT_FALSE(screen_.askFirstUser("La password deve avere almeno 6 caratteri."));

    whenShown<CredentialsDialog>([](CredentialsDialog* d) { d->reject(); });
    EXPECT_FALSE(screen_.askFirstUser(""));
}

TEST_F(QtDialogsTest, PasswordChangeGivesTheThreeFields) {
    whenShown<PasswordChangeDialog>([](PasswordChangeDialog* d) {
        EXPECT_EQ(child<QLabel>(d, "who")->text().toStdString(), "Utente: ROSSI");
        for (const char* f : {"old", "new", "repeated"})
            EXPECT_EQ(child<QLineEdit>(d, f)->echoMode(), QLineEdit::Password) << f;
        // Three different values, so that a swapped field would show. The new password and its
        // repetition differ and ok still accepts them: unlike the first-user dialog, this one
        // leaves the comparison to its caller.
        type(d, "old", "a");
        type(d, "new", "b");
        type(d, "repeated", "c");
        press(d, "ok");
    });
    auto c = screen_.askPasswordChange("ROSSI", "");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->oldPassword, "a");
    EXPECT_EQ(c->newPassword, "b");
    EXPECT_EQ(c->repeated, "c");
}

TEST_F(QtDialogsTest, QuestionsAndChoicesAnswerByButtonAndEscAnswersNo) {
    whenShown<ChoiceDialog>([](ChoiceDialog* d) {
        // The lines of the question are joined with a newline into a single label.
        EXPECT_EQ(child<QLabel>(d, "text")->text().toStdString(), "Confermi?\nSeconda riga");
        EXPECT_TRUE(child<QPushButton>(d, "button2")->isDefault());  // the default answer is "no"
        press(d, "button1");
    });
    EXPECT_TRUE(screen_.askYesNo({"Confermi?", "Seconda riga"}, false));

    // The default passed here is yes, so a false answer can only come from the dismissal.
    whenShown<ChoiceDialog>([](ChoiceDialog* d) { d->reject(); });  // Esc or the close box
    EXPECT_FALSE(screen_.askYesNo({"Confermi?"}, true));

    whenShown<ChoiceDialog>([](ChoiceDialog* d) {
        // The caret that marks a button's shortcut letter arrives as Qt's ampersand: "^Annulla"
        // becomes "&Annulla".
        EXPECT_EQ(child<QPushButton>(d, "button3")->text().toStdString(), "&Annulla");
        press(d, "button3");
    });
    // Answers count from 1 in the order of the buttons, so button3 gives 3. That leaves 0 for a
    // box dismissed without a choice, as checked next.
    EXPECT_EQ(screen_.askChoice({"Quale stampa?"}, {"^Video", "^Stampante", "^Annulla"}), 3);

    whenShown<ChoiceDialog>([](ChoiceDialog* d) { d->reject(); });
    EXPECT_EQ(screen_.askChoice({"Quale stampa?"}, {"^Video", "^Stampante"}), 0);

    // A box narrower than its title would cut it: the title sets its width.
    whenShown<ChoiceDialog>([](ChoiceDialog* d) {
        // The title is measured in bold, with 100 pixels to spare. The message is only "Ok", too
        // short to make the box that wide by itself.
        QFont bold = d->font();
        bold.setBold(true);
        EXPECT_GT(d->width(), QFontMetrics(bold).horizontalAdvance(d->windowTitle()) + 100);
        press(d, "button1");
    });
    screen_.showMessage(MessageKind::Information, {"Ok"});
}

TEST_F(QtDialogsTest, QtsOwnTextsAreItalianWhereTheSystemHasThem) {
    const QString file =
        QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath("qtbase_it.qm");
    if (!QFile::exists(file)) GTEST_SKIP() << "no Italian Qt translations on this system";
    EXPECT_TRUE(installItalianTranslations(*QCoreApplication::instance()));
    // translate gives back the source text when it finds no translation, so "Annulla" instead of
    // "Cancel" shows that the file was really loaded.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Annulla");
}

TEST_F(QtDialogsTest, TextPromptAndPickList) {
    whenShown<TextDialog>([](TextDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Codice");  // the prompt says what is asked
        auto* e = child<QLineEdit>(d, "text");
        EXPECT_EQ(e->text().toStdString(), "001");
        // The limit follows the length of the third argument: "99999" allows five characters. The
        // answer stays text, so "00042" keeps its zeros.
        EXPECT_EQ(e->maxLength(), 5);
        e->setText("00042");
        press(d, "ok");
    });
    EXPECT_EQ(screen_.askText("Codice:", "001", "99999"), std::optional<std::string>("00042"));
    // A cancelled prompt is nullopt, which keeps it distinct from an empty text that was
    // confirmed.
    whenShown<TextDialog>([](TextDialog* d) { press(d, "cancel"); });
    EXPECT_EQ(screen_.askText("Codice:", "", ""), std::nullopt);

    PickList list;
    list.title = "Centri di costo";
    list.headers = {"Codice", "Descrizione"};
    list.rows = {{"01", "Sede"}, {"02", "Filiale"}, {"03", "Magazzino"}};
    // Rows count from 0, both here and in the answer: 1 preselects "02", and moving to row 2,
    // "Magazzino", gives back 2.
    list.current = 1;
    whenShown<PickListDialog>([](PickListDialog* d) {
        auto* t = child<QTableWidget>(d, "list");
        EXPECT_EQ(t->currentRow(), 1);
        EXPECT_EQ(t->item(2, 1)->text().toStdString(), "Magazzino");
        t->setCurrentCell(2, 0);
        press(d, "ok");
    });
    EXPECT_EQ(screen_.pickFromList(list), std::optional<int>(2));
    // Dismissing gives no row at all, not the preselected one.
    whenShown<PickListDialog>([](PickListDialog* d) { d->reject(); });
    EXPECT_EQ(screen_.pickFromList(list), std::nullopt);
}

TEST_F(QtDialogsTest, WaitBoxStaysUpUntilTakenDown) {
    // waitOn returns with the box still up, so no whenShown is needed and the test looks for the
    // box itself among the top-level windows.
    screen_.waitOn("Aggiornamento in corso...");
    WaitBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<WaitBox*>(w); b && b->isVisible()) box = b;
    ASSERT_TRUE(box);
    EXPECT_EQ(child<QLabel>(box, "text")->text().toStdString(), "Aggiornamento in corso...");
    box->close();  // the close box does nothing
    EXPECT_TRUE(box->isVisible());
    screen_.waitOff();
    // Searches afresh instead of using box, which may no longer exist after waitOff. Hidden or
    // destroyed, either passes.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<WaitBox*>(w) && w->isVisible());
}

TEST_F(QtDialogsTest, StartupScreenComesAndGoes) {
    // Searches by object name at each call and keeps no pointer, so it holds whether the window is
    // hidden or destroyed when taken down.
    auto shown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "startup" && w->isVisible()) return true;
        return false;
    };
    screen_.setStartupScreen(true);
    EXPECT_TRUE(shown());
    screen_.setStartupScreen(false);
    EXPECT_FALSE(shown());
}

}  // namespace
