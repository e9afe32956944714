#pragma once
// What the desktop remembers from one day to the next, in an INI file of
// its own (QSettings): the main window's place and size, and for each
// screen (by its form's name) the window's place and size, what was in its
// input fields (the edits the user types in: tab stops that are not
// read-only; the last company, table and year) and the page in front of
// each page control.
//
// A screen's state is written when it is hidden (closed); the main window's
// when it closes. Restoring puts the fields back in tab order, as typed, and
// then brings the page forward as a click on its tab (or, on the page that
// is already in front, focuses the page control), so the screen's own rules
// check and load what the fields name, exactly as when the user does it.

#include <QString>

class QMainWindow;
class QWidget;

namespace hlv {
class TForm;
}

namespace hlv::desktop {

class TScreenWindow;

class TRememberedState {
public:
    // path empty: nothing is remembered or restored.
    explicit TRememberedState(QString path = {}) : path_(std::move(path)) {}
    bool Enabled() const { return !path_.isEmpty(); }
    const QString& Path() const { return path_; }

    void SaveMainWindow(const QMainWindow& window) const;
    // False when nothing was remembered (or it would not fit the screen).
    bool RestoreMainWindow(QMainWindow& window) const;

    void SaveScreen(const TForm& form, const QWidget& window) const;
    // Restores into a screen that was just shown for the first time.
    void RestoreScreen(TScreenWindow& window) const;

private:
    QString path_;
};

}  // namespace hlv::desktop
