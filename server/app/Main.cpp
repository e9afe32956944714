#include "server/app/ServerMain.h"

int main(int argc, char** argv) {
    return hlv::server::ServerMain(std::vector<std::string>(argv + 1, argv + argc));
}
