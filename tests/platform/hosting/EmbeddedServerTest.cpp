/*
 * Runs the embedded server object against small shell scripts that play the server process. Start
 * launches the script with a set of arguments and waits for its "listening host:port" line, from
 * which Host and Port are filled; Stop ends the process, and RestartIfExited looks once whether it
 * has died and starts it again. The scripts leave notes in their own temporary directory, which
 * the tests read to learn how they were started. A script is declared before the server object
 * that uses it, so its directory outlives that object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/hosting/EmbeddedServer.h"

namespace {

// A stand-in for hlv-server: a shell script whose behaviour each test picks.
class FakeServerScript {
public:
    // Writes the script into a directory of its own and makes it executable. The process id keeps
    // test processes running side by side apart, and the counter does the same for scripts within
    // one process.
    explicit FakeServerScript(const std::string& body) {
        dir_ = std::filesystem::temp_directory_path() / ("hlv-hosting-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "hlv-server").string();
        // The stream is a temporary, closed at the end of this statement. Starting a file that is
        // still open for writing can fail with "text file busy".
        std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
        // A file made by a stream has no execute permission, and without it the script could not
        // be started.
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
    // The line before "listening" must be passed over. With exec, sleep takes the shell's place
    // and process id, so a signal to that id reaches it directly and leaves no child behind.
    FakeServerScript script("echo 'starting up'\necho 'listening 127.0.0.1:40123'\nexec sleep 30");
    hlv::TEmbeddedServer server;
    // In order: the executable, extra arguments, the log file (none here), the time allowed to
    // start and the time allowed to stop.
    server.Start({script.Path(), {}, "", std::chrono::milliseconds(5000), std::chrono::milliseconds(2000)});
    EXPECT_TRUE(server.Running());
    EXPECT_EQ(server.Host(), "127.0.0.1");
    EXPECT_EQ(server.Port(), 40123);
    server.Stop();
    EXPECT_FALSE(server.Running());
    server.Stop();  // twice is harmless
}

TEST(EmbeddedServer, PassesItsArgumentsAndListenOnLoopback) {
    // The arguments are written before the "listening" line, so the file is complete once Start
    // has returned.
    FakeServerScript script("echo \"$@\" > \"$(dirname \"$0\")/args\"\necho 'listening 127.0.0.1:5555'\nexec sleep 30");
    hlv::TEmbeddedServer server;
    server.Start({script.Path(), {"--demo", "--db", "/tmp/x.db"}, "", std::chrono::milliseconds(5000),
                  std::chrono::milliseconds(2000)});
    std::ifstream in(script.Dir() + "/args");
    std::string args;
    std::getline(in, args);
    // The fixed arguments come first and the caller's after them. Port 0 asks the system for a
    // free port. The restart script further down counts on this order, as it reads the address
    // from its second argument.
    EXPECT_EQ(args, "--listen 127.0.0.1:0 --auth none --exit-with-stdin --demo --db /tmp/x.db");
}

TEST(EmbeddedServer, ReportsAServerThatExitsBeforeListening) {
    // Both the exit code and the words the script printed must reach the message, so a user can
    // tell why the server did not start.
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
    // The script would sleep for 30 seconds, so only the 300 ms start limit can end the wait. The
    // process must not count as running afterwards.
    EXPECT_THROW(server.Start({script.Path(), {}, "", std::chrono::milliseconds(300), std::chrono::milliseconds(2000)}),
                 hlv::EEmbeddedServerError);
    EXPECT_FALSE(server.Running());
}

TEST(EmbeddedServer, KillsAServerThatIgnoresTheStopRequest) {
    // An empty trap makes the shell ignore SIGTERM, and its sleep children inherit that. The stop
    // limit is 300 ms here, after which only a forced kill ends the script.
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

namespace {

// A fake server that listens where --listen says (port 0: 40124), notes each
// start's --listen in "starts", and fails at start once "broken" exists,
// as a server over a damaged database does.
const char* kRestartableServer =
    "dir=$(dirname \"$0\")\n"
    "echo \"$2\" >> \"$dir/starts\"\n"
    "if [ -e \"$dir/broken\" ]; then echo 'banco de dados danificado'; exit 4; fi\n"
    "addr=$2\n"
    "case $addr in *:0) addr=127.0.0.1:40124;; esac\n"
    "echo \"listening $addr\"\n"
    "exec sleep 30";

// Gives one entry per start, oldest first, each the --listen address of that start. If the script
// never ran there is no file and the list is empty.
std::vector<std::string> Starts(const FakeServerScript& script) {
    std::ifstream in(script.Dir() + "/starts");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Kills the server's process and waits until it has exited, without
// reaping it (that is the server object's business).
void KillAndWait(const hlv::TEmbeddedServer& server) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(server.Running());
    const pid_t pid = server.Pid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    siginfo_t info{};
    // A signal is sent before the process is gone, so without this wait a restart check could
    // still find it running. WNOWAIT keeps the exit status for the server object to collect.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
}

hlv::TEmbeddedServerOptions Options(const FakeServerScript& script) {
    return {script.Path(), {"--db", "x.db"}, "", std::chrono::milliseconds(5000), std::chrono::milliseconds(2000)};
}

}  // namespace

TEST(EmbeddedServer, ARunningServerIsLeftAlone) {
    FakeServerScript script(kRestartableServer);
    hlv::TEmbeddedServer server;
    server.Start(Options(script));
    const pid_t pid = server.Pid();
    EXPECT_EQ(server.RestartIfExited(), hlv::TEmbeddedRestart::None);
    // An unchanged process id and a single noted start show that the call neither replaced the
    // process nor launched a second one.
    EXPECT_EQ(server.Pid(), pid);
    EXPECT_EQ(Starts(script).size(), 1u);
}

TEST(EmbeddedServer, AKilledServerStartsAgainOnTheSamePort) {
    FakeServerScript script(kRestartableServer);
    hlv::TEmbeddedServer server;
    server.Start(Options(script));
    // The first start asks for port 0, which the script turns into 40124. That is the port the
    // restart has to ask for by number.
    ASSERT_EQ(server.Port(), 40124);
    const pid_t first = server.Pid();
    KillAndWait(server);

    std::string reason;
    EXPECT_EQ(server.RestartIfExited(&reason), hlv::TEmbeddedRestart::Restarted);
    // The reason stays empty when the restart succeeds.
    EXPECT_EQ(reason, "");
    EXPECT_TRUE(server.Running());
    EXPECT_NE(server.Pid(), first);
    EXPECT_EQ(server.Host(), "127.0.0.1");
    EXPECT_EQ(server.Port(), 40124);
    // The same arguments; asked for the port it had.
    EXPECT_EQ(Starts(script), (std::vector<std::string>{"127.0.0.1:0", "127.0.0.1:40124"}));
    // Once more: a second death is a second restart, not given up.
    KillAndWait(server);
    // The reason is optional and left out here. After this restart the server is alive, so the
    // next call has nothing to do.
    EXPECT_EQ(server.RestartIfExited(), hlv::TEmbeddedRestart::Restarted);
    EXPECT_EQ(Starts(script).size(), 3u);
    EXPECT_EQ(server.RestartIfExited(), hlv::TEmbeddedRestart::None);
}

TEST(EmbeddedServer, AServerThatDiesAtRestartIsGivenUpWithTheReason) {
    FakeServerScript script(kRestartableServer);
    hlv::TEmbeddedServer server;
    server.Start(Options(script));
    // Created after the first start has succeeded, so only the restarts fail, with exit code 4.
    std::ofstream(script.Dir() + "/broken") << "x";
    KillAndWait(server);

    std::string reason;
    EXPECT_EQ(server.RestartIfExited(&reason), hlv::TEmbeddedRestart::Failed);
    EXPECT_NE(reason.find("banco de dados danificado"), std::string::npos) << reason;
    EXPECT_NE(reason.find("código 4"), std::string::npos) << reason;
    EXPECT_FALSE(server.Running());
    // Tried on its port, then on a free one; never again after that.
    EXPECT_EQ(Starts(script), (std::vector<std::string>{"127.0.0.1:0", "127.0.0.1:40124", "127.0.0.1:0"}));
    // After giving up, further calls report None, not Failed again, and the count of starts stays
    // at three. A caller that polls therefore hears of the failure once.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(server.RestartIfExited(&reason), hlv::TEmbeddedRestart::None);
    EXPECT_EQ(Starts(script).size(), 3u);
}

TEST(EmbeddedServer, AServerStoppedOnPurposeOrNeverStartedIsNotRestarted) {
    FakeServerScript script(kRestartableServer);
    hlv::TEmbeddedServer never;
    EXPECT_EQ(never.RestartIfExited(), hlv::TEmbeddedRestart::None);

    hlv::TEmbeddedServer server;
    server.Start(Options(script));
    // Stop marks the exit as wanted; a restart check must not take it for a crash.
    server.Stop();
    EXPECT_EQ(server.RestartIfExited(), hlv::TEmbeddedRestart::None);
    EXPECT_FALSE(server.Running());

    // One that failed its first start is not started behind the caller's back either.
    std::ofstream(script.Dir() + "/broken") << "x";
    hlv::TEmbeddedServer failed;
    EXPECT_THROW(failed.Start(Options(script)), hlv::EEmbeddedServerError);
    EXPECT_EQ(failed.RestartIfExited(), hlv::TEmbeddedRestart::None);
    // One start by the server that was stopped and one by the server that failed; the three
    // restart checks added none.
    EXPECT_EQ(Starts(script).size(), 2u);
}

// The end of the server's log is read from the end of the file: the last
// words of a log grown long, at most the bytes asked for.
TEST(EmbeddedServerLog, TheTailIsTheEndOfTheFileAndItsLastLineTheLastWords) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("hlv-log-tail-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        std::string text;  // written to the file; none for the first case
        std::string lastLine;
    };
    std::string longLog;
    // Makes a log of about 3 MB, far beyond the 2000 bytes of the default tail.
    for (int i = 0; i < 60000; ++i) longLog += "2027-01-02 10:00:00 hlv-server: conn " + std::to_string(i) + ": closed\n";
    // Ends in an empty line, which LastLogLine must skip to reach the last words.
    longLog += "hlv-server: banco de dados danificado; o servidor não foi iniciado\n\n";
    const Case cases[] = {
        {"missing", "", ""},
        {"empty", "", ""},
        {"short", "listening on 127.0.0.1:5030\nstopped\n", "stopped"},
        {"no newline at the end", "primeira\núltima", "última"},
        {"long", longLog, "hlv-server: banco de dados danificado; o servidor não foi iniciado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        // The "missing" case writes no file, so its path does not exist, and the tail must be
        // empty without an error.
        if (std::string(c.name) != "missing") std::ofstream(path, std::ios::binary) << c.text;
        const std::string tail = hlv::LogTail(path);
        EXPECT_LE(tail.size(), 2000u);
        // A text of up to 2000 bytes comes back whole, a longer one from size - 2000 on, even
        // where that falls inside a line.
        EXPECT_EQ(tail, c.text.substr(c.text.size() > 2000 ? c.text.size() - 2000 : 0));
        EXPECT_EQ(hlv::LastLogLine(tail), c.lastLine);
    }
    // Eight letters and two line breaks make exactly the 10 bytes asked for.
    EXPECT_EQ(hlv::LogTail((dir / "long").string(), 10), "iniciado\n\n");
    std::filesystem::remove_all(dir);
}

// Every start appends to the same log: past its bound it is kept as log.1
// (replacing an older one) and the start writes a new one; below it the
// start appends.
TEST(EmbeddedServer, ALogPastItsBoundIsKeptAsideAndANewOneBegun) {
    // "partida" goes to standard error and is expected in the log; the "listening" line goes to
    // standard output and is not.
    FakeServerScript script("echo 'partida' >&2\necho 'listening 127.0.0.1:40125'\nexec sleep 30");
    const std::string log = script.Dir() + "/server.log";
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Uses a new server object each time, so what carries over between two starts is the log file
    // alone.
    auto startAndStop = [&] {
        hlv::TEmbeddedServerOptions o{script.Path(), {}, log, std::chrono::milliseconds(5000),
                                      std::chrono::milliseconds(2000)};
        // The old log of 1500 bytes is past this bound. The new one holds 8 bytes after the first
        // start, so the second start appends to it.
        o.logKeepBytes = 1000;
        hlv::TEmbeddedServer server;
        server.Start(o);
        server.Stop();
    };
    const std::string old(1500, 'v');
    std::ofstream(log + ".1") << "a log older still";
    std::ofstream(log) << old;
    startAndStop();
    EXPECT_EQ(read(log + ".1"), old);
    EXPECT_EQ(read(log), "partida\n");
    startAndStop();
    EXPECT_EQ(read(log), "partida\npartida\n") << "a log below its bound is appended to";
    EXPECT_EQ(read(log + ".1"), old);
}
