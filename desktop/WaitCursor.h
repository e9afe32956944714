#pragma once
// The wait cursor for the length of a scope (a call to the server that the
// window waits for).

#include <QApplication>

namespace hlv::desktop {

class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace hlv::desktop
