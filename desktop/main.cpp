// hlv-desktop: the desktop window of the screen module. See docs/desktop.md.
#include <csignal>

#include "desktop/DesktopApp.h"

int main(int argc, char** argv) {
    // The embedded server's pipe must not kill the window if it goes first.
    std::signal(SIGPIPE, SIG_IGN);
    return hlv::desktop::RunDesktop(argc, argv);
}
