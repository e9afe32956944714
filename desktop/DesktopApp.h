#pragma once
// The whole program: command line, configuration, number format, the
// embedded server when none is configured, the Qt application with the main
// window, and the start-up steps (--open, --keys, --page, --screenshot).

namespace hlv::desktop {

// Exit status: 0 fine; 1 the program could not start (server, module) or
// the screenshot run saw an error; 2 a bad command line or configuration.
int RunDesktop(int argc, char** argv);

// The look shared by the program and the tests: Fusion with the classic
// desktop colours, a small sans font.
void ApplyDesktopStyle();

}  // namespace hlv::desktop
