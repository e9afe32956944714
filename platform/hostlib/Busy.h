#pragma once
// The busy animation shown while the screen waits for the server.
//
// Shows do not stack: a show while the animation is on screen replaces it
// with the new kind and caption, and a single DeactiveShowAvi takes it off
// the screen whatever number of shows came before. A hide with nothing shown
// does nothing. The hourglass cursor goes on with the first show and back to
// the default cursor with the hide. This way a handler that shows the
// animation and hides it before passing a failure on can never leave an
// animation behind, even when a routine it called showed one of its own.

#include <string>
#include "platform/hostlib/Export.h"

namespace hlv {

class TComponent;

// The kinds of animation, by the numbers the host knows them by.
enum class TBusyKind : int {
    Connecting = 0,  // opening the connection to the application server
    Updating = 1,    // saving, calculating, blocking: the server changes data
    Querying = 6,    // reading data
};

// mainWindow is the window the animation is shown over (may be null); kind is
// one of TBusyKind's numbers.
HLV_HOSTLIB_API void ActiveShowAvi(TComponent* mainWindow, int kind);
HLV_HOSTLIB_API void ActiveShowAvi(TComponent* mainWindow, int kind, const std::string& caption);
HLV_HOSTLIB_API void DeactiveShowAvi();

// Whether the animation is on screen (for the current host).
HLV_HOSTLIB_API bool ShowAviActive();

// The animation shown over the application's main form (where every screen
// shows it) for as long as the scope lives: shown when it is made, hidden
// when it is left, by return or by exception, so that a failure passed on
// never leaves the animation behind. Hide takes it off earlier
// (before a question to the user) and Show puts it, or another kind, back
// (a calculation after the query that decided on it). A scope hides only
// what it showed; as shows do not stack, its end also hides an animation
// that a routine called inside it showed. A host that fails to hide it at
// the end is not allowed to turn the scope's end into a crash.
class HLV_HOSTLIB_API TBusyScope {
public:
    explicit TBusyScope(TBusyKind kind);
    TBusyScope(TBusyKind kind, const std::string& caption);
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

    void Show(TBusyKind kind);
    void Show(TBusyKind kind, const std::string& caption);
    void Hide();

private:
    bool shown_ = false;
};

}  // namespace hlv
