/*
 * Builds the dialogs in their constructors from the caller's data; the caller then runs them and
 * reads the answer from the exec() result or a getter such as take(). Small helpers supply the
 * shared parts: the OK and Annulla pair, masked fields, the error line. Where keepTitleWhole is
 * used, the title has to be set first, because it is measured at that moment, and the spacer it
 * adds goes below the rows already in the layout. CredentialsDialog overrides accept() to stay
 * open while its fields are wrong. Passwords leave their fields through taken(), which empties
 * them.
 */
#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/qt/qt_style.h"

namespace corvenzia {

namespace {

QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->button(QDialogButtonBox::Ok)->setText("OK");
    box->button(QDialogButtonBox::Ok)->setObjectName("ok");
    box->button(QDialogButtonBox::Cancel)->setText("Annulla");
    box->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    // accept is virtual, so OK in CredentialsDialog runs that class's override and its checks,
    // although the connection names QDialog.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

QLineEdit* passwordField(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // With this echo mode QLineEdit also refuses copy and cut, so the shortcuts are covered as
    // well as the menu and the drag.
    edit->setEchoMode(QLineEdit::Password);
    // Nothing typed here may leave the field by the clipboard or a drag.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setDragEnabled(false);
    return edit;
}

QLabel* errorLabel(const std::string& error, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(error), parent);
    label->setObjectName("error");
    // QLabel would otherwise guess the format and could render an error containing tags as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet("color: #b00000;");
    // A hidden label takes no room in the layout. CredentialsDialog::accept() has to call show()
    // when it sets a message later.
    label->setVisible(!error.empty());
    return label;
}

// The text is copied out before the field is cleared, so a second call on the same field gives an
// empty string.
std::string taken(QLineEdit* edit) {
    std::string value = edit->text().toStdString();
    edit->clear();
    return value;
}

}  // namespace

// Works through a spacer of no height whose fixed width becomes the least width of a vertical
// layout. A title measuring 200 pixels in bold asks for 340.
void keepTitleWhole(QDialog* dialog, QBoxLayout* layout) {
    QFont font = dialog->font();
    font.setBold(true);
    // The title bar's own buttons and icon take about as much again as this.
    const int need = QFontMetrics(font).horizontalAdvance(dialog->windowTitle()) + 140;
    layout->addItem(new QSpacerItem(need, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

// No newline follows the last line: "a" and "b" give "a\nb". Empty strings stay as blank lines,
// and an empty vector gives an empty string.
QString joinLines(const std::vector<std::string>& lines) {
    QStringList out;
    for (const auto& l : lines) out << QString::fromStdString(l);
    return out.join('\n');
}

// ---------------------------------------------------------------------------

ChoiceDialog::ChoiceDialog(const QString& title, const std::vector<std::string>& lines,
                           const std::vector<std::string>& buttons, int focused, int icon,
                           QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setModal(true);
    auto* text = new QLabel(joinLines(lines), this);
    text->setObjectName("text");
    text->setTextFormat(Qt::PlainText);
    auto* top = new QHBoxLayout;
    // Any negative icon means no picture, and the text then takes the whole row.
    if (icon >= 0) {
        auto* picture = new QLabel(this);
        picture->setPixmap(
            style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)).pixmap(32, 32));
        picture->setAlignment(Qt::AlignTop);
        top->addWidget(picture);
    }
    top->addWidget(text, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* b = new QPushButton(qtCaption(buttons[i]), this);
        b->setObjectName(QString("button%1").arg(i + 1));
        // Numbering starts at 1 because 0 is QDialog::Rejected, the result of Esc. Only button 1
        // coincides with QDialog::Accepted, so callers must compare the number itself.
        int number = static_cast<int>(i) + 1;
        // Buttons in a dialog are auto-default unless told otherwise and would take over Enter
        // when they get the focus. Turning that off keeps Enter on the `focused` button. A value
        // outside 1 to the button count leaves no default.
        b->setAutoDefault(number == focused);
        b->setDefault(number == focused);
        if (number == focused) b->setFocus();
        // The number is captured by value, since the loop is long over when the click comes.
        connect(b, &QPushButton::clicked, this, [this, number] { done(number); });
        row->addWidget(b);
    }
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(row);
    keepTitleWhole(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// ---------------------------------------------------------------------------

TextDialog::TextDialog(const std::string& prompt, const std::string& initial,
                       const std::string& picture, QWidget* parent)
    : QDialog(parent) {
    // The prompt says what is asked ("Nome del nuovo utente", "Ricerca per
    // CONTO"): it is the title too.
    QString title = QString::fromStdString(prompt).trimmed();
    while (title.endsWith(':')) title.chop(1);
    // A prompt "Codice: " gives the title "Codice". A prompt of only blanks or colons leaves
    // nothing, and the fallback is used.
    setWindowTitle(title.isEmpty() ? QString("Ricerca") : title);
    setModal(true);
    edit_ = new QLineEdit(QString::fromStdString(initial), this);
    edit_->setObjectName("text");
    // The picture's template bounds the length ("@! XXXXX" and "99999" alike).
    std::string templ = picture;
    // A leading "@" starts a function part that ends at the first space and does not count towards
    // the length. "@! XXXXX" leaves "XXXXX", a limit of 5; "@!" alone leaves nothing, so no limit
    // is set.
    if (!templ.empty() && templ[0] == '@') {
        auto space = templ.find(' ');
        templ = space == std::string::npos ? std::string() : templ.substr(space + 1);
    }
    // An initial text longer than the template is cut to this length too.
    if (!templ.empty()) edit_->setMaxLength(static_cast<int>(templ.size()));
    // Only user edits emit textEdited, so the setText inside the handler does not call it again.
    // The initial text keeps its case until the first edit, which raises the whole line.
    if (picture.rfind("@!", 0) == 0)
        connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) {
            // setText moves the cursor to the end; without restoring it, typing in the middle of a
            // word would jump away.
            int pos = edit_->cursorPosition();
            edit_->setText(t.toUpper());
            edit_->setCursorPosition(pos);
        });
    // The first character typed replaces the initial text.
    edit_->selectAll();
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromStdString(prompt), this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(okCancel(this));
    keepTitleWhole(this, layout);
}

QString TextDialog::text() const { return edit_->text(); }

// ---------------------------------------------------------------------------

PickListDialog::PickListDialog(const PickList& list, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(list.title));
    setModal(true);
    table_ = new QTableWidget(static_cast<int>(list.rows.size()),
                              static_cast<int>(list.headers.size()), this);
    table_->setObjectName("list");
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    QStringList headers;
    for (const auto& h : list.headers) headers << QString::fromStdString(h);
    table_->setHorizontalHeaderLabels(headers);
    // Cells beyond the headers are dropped, and a row shorter than the headers leaves its last
    // cells without an item.
    for (std::size_t r = 0; r < list.rows.size(); ++r)
        for (std::size_t c = 0; c < list.rows[r].size() && c < list.headers.size(); ++c)
            table_->setItem(static_cast<int>(r), static_cast<int>(c),
                            new QTableWidgetItem(QString::fromStdString(list.rows[r][c])));
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    // The current row is forced into range: with 3 rows, -1 selects row 0 and 7 selects row 2. The
    // test for rows comes first because clamp needs an upper bound not below 0.
    if (!list.rows.empty())
        table_->setCurrentCell(std::clamp(list.current, 0, static_cast<int>(list.rows.size()) - 1),
                               0);
    // Activating a cell, by Enter or the platform's click gesture, answers like OK.
    connect(table_, &QTableWidget::cellActivated, this, [this] { accept(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(okCancel(this));
    resize(520, 360);
}

// Gives -1 when the list has no rows, even if the box was left with OK.
int PickListDialog::currentRow() const { return table_->currentRow(); }

// ---------------------------------------------------------------------------

CredentialsDialog::CredentialsDialog(Purpose purpose, const std::string& error, QWidget* parent,
                                     const std::string& user)
    : QDialog(parent), purpose_(purpose) {
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    if (purpose == Purpose::Login) {
        setWindowTitle("Accesso al programma");
    } else {
        setWindowTitle("Primo utente");
        auto* intro = new QLabel(
            "Non esiste ancora nessun utente.\n"
            "Create il primo utente, con livello di accesso 1.",
            this);
        intro->setObjectName("intro");
        layout->addWidget(intro);
    }
    user_ = new QLineEdit(this);
    user_->setObjectName("user");
    password_ = passwordField("password", this);
    auto* form = new QFormLayout;
    // addRow makes the label a buddy of its field, so Alt with the letter after "&" moves the
    // focus there.
    form->addRow("&Utente:", user_);
    form->addRow("&Password:", password_);
    // For a login confirm_ stays null, and accept() and take() test it before use.
    if (purpose == Purpose::FirstUser) {
        confirm_ = passwordField("confirm", this);
        form->addRow("&Conferma password:", confirm_);
    }
    layout->addLayout(form);
    error_ = errorLabel(error, this);
    layout->addWidget(error_);
    layout->addWidget(okCancel(this));
    keepTitleWhole(this, layout);
    // The window follows its layout's size, so it grows when accept() shows the error line.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    user_->setText(QString::fromStdString(user));
    if (user.empty())
        user_->setFocus();
    else
        password_->setFocus();
}

// Closes the box only when no check fails; the first failing check gives the message. A login with
// an empty password passes and is left to the caller to judge.
void CredentialsDialog::accept() {
    QString message;
    if (user_->text().trimmed().isEmpty())
        message = "Indicare il nome dell'utente.";
    else if (purpose_ == Purpose::FirstUser && password_->text().isEmpty())
        message = "Indicare la password.";
    else if (confirm_ && confirm_->text() != password_->text())
        message = "Le due password non coincidono.";
    if (!message.isEmpty()) {
        error_->setText(message);
        error_->show();
        // Tested apart from the message: differing passwords empty the confirmation even when the
        // message is about a missing name. The first password is kept.
        if (confirm_ && !password_->text().isEmpty() && confirm_->text() != password_->text()) {
            confirm_->clear();
            confirm_->setFocus();
        }
        return;
    }
    QDialog::accept();
}

// The name is trimmed, the password is handed over as typed. The name stays in its field but the
// password does not, so call this once per attempt.
Credentials CredentialsDialog::take() {
    Credentials c;
    c.user = user_->text().trimmed().toStdString();
    c.password = taken(password_);
    if (confirm_) confirm_->clear();
    return c;
}

// ---------------------------------------------------------------------------

PasswordChangeDialog::PasswordChangeDialog(const std::string& user, const std::string& error,
                                           QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Cambio password");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* who = new QLabel("Utente: " + QString::fromStdString(user), this);
    who->setObjectName("who");
    who->setTextFormat(Qt::PlainText);
    layout->addWidget(who);
    old_ = passwordField("old", this);
    new_ = passwordField("new", this);
    repeated_ = passwordField("repeated", this);
    auto* form = new QFormLayout;
    form->addRow("Password &attuale:", old_);
    form->addRow("&Nuova password:", new_);
    form->addRow("&Ripeti la nuova password:", repeated_);
    layout->addLayout(form);
    layout->addWidget(errorLabel(error, this));
    layout->addWidget(okCancel(this));
    keepTitleWhole(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    old_->setFocus();
}

// Nothing is compared here: the caller receives the new password and its repetition as typed and
// has to match them.
PasswordChange PasswordChangeDialog::take() {
    PasswordChange c;
    c.oldPassword = taken(old_);
    c.newPassword = taken(new_);
    c.repeated = taken(repeated_);
    return c;
}

// ---------------------------------------------------------------------------

WaitBox::WaitBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("wait");
    setWindowTitle("Attendere");
    label_ = new QLabel(this);
    label_->setObjectName("text");
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    label_->setMinimumWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(label_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void WaitBox::setText(const QString& text) { label_->setText(text); }

// QDialog would close on Esc here.
void WaitBox::keyPressEvent(QKeyEvent* event) { event->ignore(); }

// Ignoring the event makes close() fail, so the owner takes the box down by hiding or destroying
// it.
void WaitBox::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace corvenzia
