#include "server/app/ServerMain.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <thread>

#include "server/app/ConfigFile.h"
#include "server/base/Log.h"
#include "server/app/Options.h"
#include "server/fixture/Demo.h"
#include "server/fixture/Fixture.h"
#include "server/net/TcpServer.h"
#include "server/rpc/ImportModule.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "server/rpc/RpcSession.h"
#include "server/app/StoreChoice.h"
#include "server/storage/StoreErrors.h"

#ifndef HLV_VERSION
#define HLV_VERSION "0.0.0"
#endif

namespace hlv::server {

namespace {

// Watches standard input and stops the server when it closes; a host that
// runs the server as its child so takes it down when the host ends.
class StdinWatch {
public:
    explicit StdinWatch(TcpServer& server)
        : thread_([this, &server] {
              char buf[512];
              while (!done_) {
                  pollfd p{STDIN_FILENO, POLLIN, 0};
                  int r = ::poll(&p, 1, 200);
                  if (r < 0 && errno == EINTR) continue;
                  if (r < 0) break;
                  if (r == 0) continue;
                  ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
                  if (n > 0) continue;  // what the host writes is ignored
                  if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                  LogLine("standard input closed: stopping");
                  server.Stop();
                  break;
              }
          }) {}
    ~StdinWatch() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Makes room for the descriptors the limits allow (each connection, the
// refused ones being read out, three files per worker's database connection,
// and a margin), raising the soft limit towards the hard one when needed.
void ReserveDescriptors(const ServerConfig& c) {
    rlim_t wanted = static_cast<rlim_t>(c.maxConnections + 64 + 4 * c.workers + 64);
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= wanted) return;
    rlimit raised = r;
    raised.rlim_cur = r.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, r.rlim_max);
    if (raised.rlim_cur > r.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
    if (r.rlim_cur < wanted)
        LogLine("warning: only " + std::to_string(r.rlim_cur) + " file descriptors allowed, " +
                std::to_string(wanted) + " wanted for " + std::to_string(c.maxConnections) + " connections");
}

std::string ListenText(const std::string& address, std::uint16_t port) {
    bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

}  // namespace

int ServerMain(const std::vector<std::string>& args) {
    Options opt;
    try {
        opt = ParseOptionsWithConfig(args, DefaultConfigPath());
    } catch (const UsageError& e) {
        std::cerr << "hlv-server: " << e.what() << "\nVeja 'hlv-server --help'.\n";
        return 2;
    }
    if (opt.help) {
        std::cout << UsageText();
        return 0;
    }
    if (opt.version) {
        std::cout << "hlv-server " << HLV_VERSION << "\n";
        return 0;
    }
    // A host that went away must not kill us while we answer on a pipe.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        std::string path;
        std::unique_ptr<IStoreProvider> storeProvider = OpenStore({opt.db, opt.dbUrl, opt.dbPasswordFile}, path);
        IStoreProvider& provider = *storeProvider;

        if (opt.demo || opt.load) {
            auto store = provider.OpenSession();
            if (opt.demo) {
                bool filled = InTransaction(*store, TxKind::Write, [&] { return FillDemo(*store); });
                LogLine(filled ? "demonstration data written to " + path
                               : "database " + path + " already holds companies; demonstration data not written");
            }
            if (opt.load) {
                Fixture f = ReadFixtureFile(*opt.load);
                InTransaction(*store, TxKind::Write, [&] { LoadFixture(*store, f); });
                LogLine("fixture " + *opt.load + " loaded: " + std::to_string(f.companies.size()) + " companies, " +
                        std::to_string(f.tables.size()) + " tables, " + std::to_string(f.operationTypes.size()) +
                        " operation types, " + std::to_string(f.classifications.size()) + " classifications, " +
                        std::to_string(f.months.size()) + " months, " + std::to_string(f.notes.size()) + " notes");
            }
            if (opt.exit) return 0;
        }

        ReserveDescriptors(opt.server);
        const std::vector<RemoteModule> modules = {MakeReceitaBrutaModule(), MakeImportModule()};
        Authenticator auth(opt.server.authentication);
        TcpServer server(opt.server,
                         [&] { return std::make_unique<RpcSession>(modules, provider.OpenSession(), auth); });
        server.StopOnSignals();
        server.Start();
        std::string where = ListenText(server.Address(), server.Port());
        // The exact line hosts read to learn the port; flushed at once.
        std::cout << "listening " << where << std::endl;
        LogLine("listening on " + where + ", database " + path + ", " + std::to_string(opt.server.workers) +
                " worker(s), authentication " + (opt.server.authentication ? "on" : "off"));
        {
            std::optional<StdinWatch> watch;
            if (opt.exitWithStdin) watch.emplace(server);
            server.Wait();
        }
        LogLine("stopped");
        return 0;
    } catch (const FixtureError& e) {
        std::cerr << "hlv-server: fixture recusado: " << e.what() << "\n";
        return 1;
    } catch (const StoreFailure& e) {
        // The database could not be opened, checked or filled.
        std::cerr << "hlv-server: " << e.what() << "; o servidor não foi iniciado\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "hlv-server: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace hlv::server
