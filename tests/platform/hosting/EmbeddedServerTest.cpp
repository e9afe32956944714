#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <signal.h>
#include <unistd.h>

#include "platform/hosting/EmbeddedServer.h"

namespace {

// A stand-in for hlv-server: a shell script whose behaviour each test picks.
class FakeServerScript {
public:
    explicit FakeServerScript(const std::string& body) {
        dir_ = std::filesystem::temp_directory_path() / ("hlv-hosting-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "hlv-server").string();
        std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }
    ~FakeServerScript() { std::filesystem::remove_all(dir_); }
    const std::string& Path() const { return path_; }
    std::string Dir() const { return dir_.string(); }

private:
    static inline int counter_ = 0;
    std::filesystem::path dir_;
    std::string path_;
};

}  // namespace

TEST(EmbeddedServer, ReadsThePortItListensOnAndStopsIt) {
    FakeServerScript script("echo 'starting up'\necho 'listening 127.0.0.1:40123'\nexec sleep 30");
    hlv::TEmbeddedServer server;
    server.Start({script.Path(), {}, "", std::chrono::milliseconds(5000), std::chrono::milliseconds(2000)});
    EXPECT_TRUE(server.Running());
    EXPECT_EQ(server.Host(), "127.0.0.1");
    EXPECT_EQ(server.Port(), 40123);
    server.Stop();
    EXPECT_FALSE(server.Running());
    server.Stop();  // twice is harmless
}

TEST(EmbeddedServer, PassesItsArgumentsAndListenOnLoopback) {
    FakeServerScript script("echo \"$@\" > \"$(dirname \"$0\")/args\"\necho 'listening 127.0.0.1:5555'\nexec sleep 30");
    hlv::TEmbeddedServer server;
    server.Start({script.Path(), {"--demo", "--db", "/tmp/x.db"}, "", std::chrono::milliseconds(5000),
                  std::chrono::milliseconds(2000)});
    std::ifstream in(script.Dir() + "/args");
    std::string args;
    std::getline(in, args);
    EXPECT_EQ(args, "--listen 127.0.0.1:0 --auth none --exit-with-stdin --demo --db /tmp/x.db");
}

TEST(EmbeddedServer, ReportsAServerThatExitsBeforeListening) {
    FakeServerScript script("echo 'banco de dados corrompido'\nexit 3");
    hlv::TEmbeddedServer server;
    try {
        server.Start({script.Path(), {}, "", std::chrono::milliseconds(5000), std::chrono::milliseconds(2000)});
        FAIL() << "expected an error";
    } catch (const hlv::EEmbeddedServerError& e) {
        EXPECT_NE(std::string(e.what()).find("código 3"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("banco de dados corrompido"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(server.Running());
}

TEST(EmbeddedServer, GivesUpOnAServerThatNeverSaysWhereItListens) {
    FakeServerScript script("exec sleep 30");
    hlv::TEmbeddedServer server;
    EXPECT_THROW(server.Start({script.Path(), {}, "", std::chrono::milliseconds(300), std::chrono::milliseconds(2000)}),
                 hlv::EEmbeddedServerError);
    EXPECT_FALSE(server.Running());
}

TEST(EmbeddedServer, KillsAServerThatIgnoresTheStopRequest) {
    FakeServerScript script("trap '' TERM\necho 'listening 127.0.0.1:5556'\nwhile true; do sleep 1; done");
    hlv::TEmbeddedServer server;
    server.Start({script.Path(), {}, "", std::chrono::milliseconds(5000), std::chrono::milliseconds(300)});
    server.Stop();
    EXPECT_FALSE(server.Running());
}

TEST(EmbeddedServer, RefusesAMissingExecutable) {
    hlv::TEmbeddedServer server;
    EXPECT_THROW(server.Start({"/nonexistent/hlv-server", {}, "", std::chrono::milliseconds(300),
                               std::chrono::milliseconds(300)}),
                 hlv::EEmbeddedServerError);
}
