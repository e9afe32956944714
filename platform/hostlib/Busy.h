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

// Kinds: 0 connecting, 1 saving or calculating, 6 querying. mainWindow is the
// window the animation is shown over (may be null).
HLV_HOSTLIB_API void ActiveShowAvi(TComponent* mainWindow, int kind);
HLV_HOSTLIB_API void ActiveShowAvi(TComponent* mainWindow, int kind, const std::string& caption);
HLV_HOSTLIB_API void DeactiveShowAvi();

// Whether the animation is on screen (for the current host).
HLV_HOSTLIB_API bool ShowAviActive();

}  // namespace hlv
