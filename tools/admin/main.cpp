#include <iostream>

#include "tools/admin/Admin.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return hlv::admin::AdminMain(args, hlv::admin::TerminalPasswordReader(), std::cout, std::cerr);
}
