// The modal boxes of the Qt screen: messages, questions, choices, a line of
// text, a pick list, the wait box, and the three user dialogs (login, first
// user, password change). Each is a small QDialog whose widgets carry object
// names, so the screen's tests can fill them in as a person would.
//
// Passwords stay inside the password fields until the dialog hands them to its
// caller; they are shown masked and never written anywhere.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace corvenzia {

// Lines of text over a row of buttons. exec() gives the 1-based number of the
// button pressed, 0 when the box was left with Esc or closed.
class ChoiceDialog : public QDialog {
    Q_OBJECT

  public:
    // `buttons` carry "^" before their hot-key letter; `focused` (1-based) has
    // the focus and answers Enter; `icon` is one of QStyle's standard pixmaps
    // (-1 for none).
    ChoiceDialog(const QString& title, const std::vector<std::string>& lines,
                 const std::vector<std::string>& buttons, int focused, int icon, QWidget* parent);
};

// One line of text: the prompt, the initial text, the edit picture.
class TextDialog : public QDialog {
    Q_OBJECT

  public:
    TextDialog(const std::string& prompt, const std::string& initial, const std::string& picture,
               QWidget* parent);
    QString text() const;

  private:
    QLineEdit* edit_;
};

// A pick list: exec() accepts with the highlighted row.
class PickListDialog : public QDialog {
    Q_OBJECT

  public:
    PickListDialog(const PickList& list, QWidget* parent);
    int currentRow() const;

  private:
    QTableWidget* table_;
};

// Name and password of a user: the login, or with a confirmation field the
// first user of the program.
class CredentialsDialog : public QDialog {
    Q_OBJECT

  public:
    enum class Purpose { Login, FirstUser };
    // `user`: the name typed at the previous, refused attempt, kept so that
    // only the password is typed again.
    CredentialsDialog(Purpose purpose, const std::string& error, QWidget* parent,
                      const std::string& user = {});
    // The credentials typed; the fields are emptied as they are taken.
    Credentials take();

  public slots:
    void accept() override;

  private:
    Purpose purpose_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* confirm_ = nullptr;
    QLabel* error_;
};

class PasswordChangeDialog : public QDialog {
    Q_OBJECT

  public:
    PasswordChangeDialog(const std::string& user, const std::string& error, QWidget* parent);
    PasswordChange take();

  private:
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* repeated_;
};

// The wait box: a text and no buttons, up until it is taken down.
class WaitBox : public QDialog {
    Q_OBJECT

  public:
    explicit WaitBox(QWidget* parent);
    void setText(const QString& text);

  protected:
    void keyPressEvent(class QKeyEvent* event) override;  // Esc does not close it
    void closeEvent(class QCloseEvent* event) override;

  private:
    QLabel* label_;
};

QString joinLines(const std::vector<std::string>& lines);

// Makes the dialog at least as wide as its title bar needs, so a narrow box
// does not cut its title.
void keepTitleWhole(QDialog* dialog, QBoxLayout* layout);

}  // namespace corvenzia
