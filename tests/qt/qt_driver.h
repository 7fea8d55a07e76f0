// Drives the Qt screen from inside its own waits, as a person would: each step
// runs while a window waits for the person, once per wait, and ends the wait
// by acting. A step may also ask to be run again later in the same wait, when
// what it checks has not happened yet. A watchdog closes whatever waits if the
// steps stall, so a failing test ends instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <deque>
#include <functional>
#include <type_traits>

#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_screen.h"

namespace corvenzia::qt_testing {

class Driver {
  public:
    // true: done, the step acted; false: run it again at the next poll.
    using Step = std::function<bool(QtSystemWindow&)>;

    explicit Driver(QtScreen& screen) : screen_(screen) {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] { tick(); });
        poll_.start();
        watchdog_.setSingleShot(true);
        watchdog_.setInterval(30000);
        QObject::connect(&watchdog_, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the screen waited with " << steps_.size() << " steps left";
            steps_.clear();
            stalled_ = true;
        });
        watchdog_.start();
    }

    Driver& then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    // A step that always acts at once.
    Driver& act(std::function<void(QtSystemWindow&)> step) {
        return then([step = std::move(step)](QtSystemWindow& w) {
            step(w);
            return true;
        });
    }
    bool finished() const { return steps_.empty() && !stalled_; }

  private:
    void tick() {
        QtSystemWindow* w = screen_.waitingWindow();
        if (!w) return;
        if (stalled_) {
            press(*w, Qt::Key_Escape);
            return;
        }
        if (steps_.empty() || screen_.waitSerial() == lastDone_) return;
        int serial = screen_.waitSerial();
        if (steps_.front()(*w)) {
            steps_.pop_front();
            lastDone_ = serial;
        }
    }

  public:
    // A key pressed in the window, where its focus is.
    static void press(QtSystemWindow& w, int key,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = w.focusWidget() ? w.focusWidget() : &w;
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &event);
    }

  private:
    QtScreen& screen_;
    std::deque<Step> steps_;
    QTimer poll_;
    QTimer watchdog_;
    int lastDone_ = -1;
    bool stalled_ = false;
};

// Runs `fn` on the first visible top-level widget of type T once one shows
// (a modal dialog opened by the call that follows).
template <class T>
void whenShown(std::function<void(T*)> fn) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* t = qobject_cast<T*>(w);
            if (t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                fn(t);
                // A failed assertion inside leaves a dialog open: close it,
                // or the modal loop waiting on it never returns.
                if constexpr (std::is_base_of_v<QDialog, T>)
                    if (::testing::Test::HasFatalFailure() && t->isVisible()) t->reject();
                return;
            }
        }
    });
    timer->start();
}

// Answers the next login dialog with the user's name and password.
inline void loginWhenAsked(const QString& user, const QString& password) {
    whenShown<CredentialsDialog>([user, password](CredentialsDialog* box) {
        auto fields = box->findChildren<QLineEdit*>();
        ASSERT_GE(fields.size(), 2);
        fields[0]->setText(user);
        fields[1]->setText(password);
        box->accept();
    });
}

}  // namespace corvenzia::qt_testing
