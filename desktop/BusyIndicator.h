#pragma once
// The busy animation: a small frameless window centred over the main window
// with a turning indicator and a caption, shown while the screen waits for
// the application server. The server calls block the user-interface thread,
// so the window is painted before the call starts: showing it lets Qt handle
// the pending window and paint events (user input stays queued) and then
// paints it at once. The indicator turns whenever the event loop runs and
// moves on a step at every show.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace hlv::desktop {

class TBusyIndicator : public QWidget {
public:
    explicit TBusyIndicator(QWidget* over);

    // Shows (or replaces) the animation with the caption.
    void ShowBusy(const QString& caption);
    void HideBusy();
    QString Caption() const { return caption_; }
    // Number of times it was shown and painted (for tests).
    int Shows() const { return shows_; }
    int Paints() const { return paints_; }

    // The text shown for a kind when the screen gives no caption.
    static QString DefaultCaption(int kind);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Place();
    QPointer<QWidget> over_;
    QString caption_;
    QTimer timer_;
    QElapsedTimer clock_;
    int step_ = 0;
    int shows_ = 0;
    int paints_ = 0;
};

}  // namespace hlv::desktop
