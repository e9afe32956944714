#pragma once
// Answers the modal dialogs a test makes appear, as a user would: each
// queued response runs on the next modal widget that shows up (inside its
// exec loop). A modal widget nobody expected is closed and recorded, so a
// wrong expectation fails the test instead of hanging it.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

namespace hlv::desktop::test {

class TDialogDriver {
public:
    using TResponse = std::function<void(QWidget* modal)>;

    TDialogDriver() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    void Queue(TResponse r) { responses_.push_back(std::move(r)); }

    // The next message box: its text is recorded, then the button with that
    // text (its '&' left out) is clicked.
    void Press(const QString& buttonText) {
        Queue([this, buttonText](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                unexpected << QString("expected a message box, got ") + w->metaObject()->className();
                Close(w);
                return;
            }
            texts << box->text();
            for (QAbstractButton* b : box->buttons()) {
                QString t = b->text();
                t.remove('&');
                buttonsSeen << t;
            }
            for (QAbstractButton* b : box->buttons()) {
                QString t = b->text();
                t.remove('&');
                if (t == buttonText) {
                    b->click();
                    return;
                }
            }
            unexpected << "no button " + buttonText + " in the box \"" + box->text() + "\"";
            Close(w);
        });
    }

    std::size_t Pending() const { return responses_.size(); }

    QStringList texts;        // texts of the message boxes answered
    QStringList buttonsSeen;  // their buttons, as shown
    QStringList unexpected;   // modal widgets nobody expected, and wrong ones

private:
    static void Close(QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (box->escapeButton()) box->escapeButton()->click();
            else box->done(0);
        } else if (auto* d = qobject_cast<QDialog*>(w)) {
            d->reject();
        } else {
            w->close();
        }
    }

    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == handled_ || !modal->isVisible()) return;
        handled_ = modal;
        if (responses_.empty()) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            unexpected << QString("unexpected ") + modal->metaObject()->className() + (box ? ": " + box->text() : "");
            Close(modal);
            return;
        }
        TResponse r = std::move(responses_.front());
        responses_.pop_front();
        QPointer<QWidget> answered(modal);
        r(modal);
        // A response that failed half-way must not leave the test hanging.
        // On the driver's own timer: a driver gone before it fires takes it along.
        QTimer::singleShot(300, &timer_, [this, answered] {
            if (answered && answered->isVisible() && QApplication::activeModalWidget() == answered) {
                unexpected << QString("left open: ") + answered->metaObject()->className();
                Close(answered);
            }
        });
    }

    QTimer timer_;
    std::deque<TResponse> responses_;
    QPointer<QWidget> handled_;
};

// Types text with characters beyond ASCII (QTest::keyClicks takes ASCII
// only), one key press and release per character, as a keyboard layout
// with those keys sends them.
inline void TypeUnicode(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

}  // namespace hlv::desktop::test
