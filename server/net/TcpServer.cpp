#include "server/net/TcpServer.h"

#include <asio.hpp>
#include <sys/ioctl.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "server/base/Log.h"
#include "server/net/EventLoop.h"
#include "server/net/TlsContext.h"

namespace hlv::server {

namespace {

// The address a connection comes from, without its port; an IPv4 client of
// an IPv6 socket is named by its IPv4 address.
std::string ClientAddress(const asio::ip::tcp::endpoint& ep) {
    auto addr = ep.address();
    if (addr.is_v6() && addr.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6()).to_string();
    return addr.to_string();
}

std::string PeerText(const asio::ip::tcp::endpoint& ep) {
    auto addr = ep.address();
    return (addr.is_v6() ? "[" + addr.to_string() + "]" : addr.to_string()) + ":" + std::to_string(ep.port());
}

}  // namespace

struct TcpServer::Impl {
    Impl(ServerConfig c, SessionFactory f)
        : config(std::move(c)), factory(std::move(f)), budget(config.maxPendingBytes), acceptor(io), retryTimer(io) {}

    ServerConfig config;
    SessionFactory factory;
    LineBudget budget;
    std::unique_ptr<asio::ssl::context> tls;
    // The accepting thread: the listening socket, signals, the stop, and the
    // count of connections by client.
    asio::io_context io{1};
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer retryTimer;
    std::optional<asio::signal_set> signals;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    std::unique_ptr<WorkerPool> longCalls;
    std::vector<std::unique_ptr<EventLoop>> loops;
    std::size_t nextLoop = 0;
    std::string address;
    std::uint16_t port = 0;

    // Accepting thread only.
    struct Entry {
        bool rejected = false;
        std::string client;  // the peer's address, without the port
    };
    std::map<std::uint64_t, Entry> connections;
    std::map<std::string, std::size_t> perClient;  // served connections by client address
    std::size_t rejected = 0;
    // Refused connections are read out for a moment so that they get their
    // error line; past this many at once, a refused one is closed at once, so
    // a flood of connections cannot exhaust the descriptors.
    static constexpr std::size_t kMaxLingering = 64;
    std::uint64_t nextId = 1;
    bool stopping = false;

    std::thread thread;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool started = false;

    void Accept() {
        acceptor.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
            if (stopping) return;
            if (ec) {
                // Out of descriptors and the like: try again shortly, not in a spin.
                LogLine("accept failed: " + ec.message());
                retryTimer.expires_after(std::chrono::milliseconds(100));
                retryTimer.async_wait([this](const asio::error_code& e) {
                    if (!e && !stopping) Accept();
                });
                return;
            }
            asio::error_code ignored;
            socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            auto ep = socket.remote_endpoint(ignored);
            std::uint64_t id = nextId++;
            std::string client = ignored ? "?" : ClientAddress(ep);
            std::string peer = ignored ? "?" : PeerText(ep);
            std::string refusal;
            if (connections.size() - rejected >= config.maxConnections) {
                refusal = "Too many connections (limit " + std::to_string(config.maxConnections) + ")";
            } else if (auto it = perClient.find(client); config.maxConnectionsPerClient > 0 && it != perClient.end() &&
                                                       it->second >= config.maxConnectionsPerClient) {
                refusal = "Too many connections from " + client + " (limit " +
                          std::to_string(config.maxConnectionsPerClient) + ")";
            }
            if (!refusal.empty() && rejected >= kMaxLingering) {
                LogLine("conn " + std::to_string(id) + " " + client + ": refused and closed at once: " + refusal);
                socket.close(ignored);
                Accept();
                return;
            }
            // The loop takes the socket itself, non-blocking, out of this thread's reactor.
            int on = 1;
            int fd = ::ioctl(socket.native_handle(), FIONBIO, &on) == 0 ? socket.release(ignored) : -1;
            if (fd < 0 || ignored) {
                LogLine("conn " + std::to_string(id) + " " + peer + ": closed at once: the socket cannot be served");
                if (fd >= 0) ::close(fd);
                socket.close(ignored);
                Accept();
                return;
            }
            connections[id] = Entry{!refusal.empty(), client};
            if (!refusal.empty()) ++rejected;
            else ++perClient[client];
            EventLoop& loop = *loops[nextLoop];
            nextLoop = (nextLoop + 1) % loops.size();
            loop.Adopt(fd, id, peer, refusal);
            Accept();
        });
    }

    void OnClosed(std::uint64_t id) {
        auto it = connections.find(id);
        if (it == connections.end()) return;
        if (it->second.rejected) {
            --rejected;
        } else if (auto c = perClient.find(it->second.client); c != perClient.end() && --c->second == 0) {
            perClient.erase(c);
        }
        connections.erase(it);
        if (stopping && connections.empty()) guard.reset();
    }

    void BeginStop() {
        if (stopping) return;
        stopping = true;
        asio::error_code ignored;
        acceptor.close(ignored);
        retryTimer.cancel();
        if (signals) signals->cancel(ignored);
        for (auto& loop : loops) loop->Shutdown();
        if (connections.empty()) guard.reset();
    }
};

TcpServer::TcpServer(ServerConfig config, SessionFactory factory)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(factory))) {}

TcpServer::~TcpServer() {
    Stop();
    Wait();
}

void TcpServer::StopOnSignals() {
    Impl* d = impl_.get();
    d->signals.emplace(d->io, SIGINT, SIGTERM);
    d->signals->async_wait([d](const asio::error_code& ec, int sig) {
        if (ec) return;
        LogLine(std::string("received ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + ": stopping");
        d->BeginStop();
    });
}

void TcpServer::Start() {
    Impl* d = impl_.get();
    if (d->started) throw std::logic_error("server already started");
    if (d->config.tlsCertFile.empty() != d->config.tlsKeyFile.empty())
        throw std::runtime_error("o TLS precisa do certificado e da sua chave");
    if (!d->config.tlsCertFile.empty()) d->tls = MakeServerTlsContext(d->config.tlsCertFile, d->config.tlsKeyFile);
    asio::ip::tcp::resolver resolver(d->io);
    auto results = resolver.resolve(d->config.address, std::to_string(d->config.port),
                                    asio::ip::resolver_base::passive | asio::ip::resolver_base::numeric_service);
    if (results.empty()) throw std::runtime_error("o endereço de escuta '" + d->config.address + "' não foi encontrado");
    asio::ip::tcp::endpoint ep = results.begin()->endpoint();
    d->acceptor.open(ep.protocol());
    d->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    asio::error_code ec;
    d->acceptor.bind(ep, ec);
    if (ec) throw std::runtime_error("não foi possível escutar em " + d->config.address + ":" + std::to_string(d->config.port) +
                                     ": " + ec.message());
    d->acceptor.listen(asio::socket_base::max_listen_connections);
    auto local = d->acceptor.local_endpoint();
    d->address = local.address().to_string();
    d->port = local.port();

    d->longCalls = std::make_unique<WorkerPool>(std::max<std::size_t>(1, d->config.longCallWorkers), d->factory);
    std::size_t loops = std::max<std::size_t>(1, d->config.workers);
    try {
        for (std::size_t i = 0; i < loops; ++i)
            d->loops.push_back(std::make_unique<EventLoop>(d->config, d->factory, *d->longCalls, d->budget,
                                                           d->tls ? d->tls->native_handle() : nullptr,
                                                           [d](std::uint64_t id) {
                                                               asio::post(d->io, [d, id] { d->OnClosed(id); });
                                                           }));
    } catch (...) {
        d->loops.clear();
        d->longCalls->Stop();
        throw;
    }
    d->guard.emplace(d->io.get_executor());
    d->Accept();
    d->started = true;
    d->thread = std::thread([d] {
        for (;;) {
            try {
                d->io.run();
                break;
            } catch (const std::exception& e) {
                LogLine(std::string("accepting thread: ") + e.what());
            }
        }
        for (auto& loop : d->loops) loop->Stop();
        d->longCalls->Stop();
        std::lock_guard<std::mutex> lock(d->mutex);
        d->finished = true;
        d->done.notify_all();
    });
}

std::string TcpServer::Address() const { return impl_->address; }

std::uint16_t TcpServer::Port() const { return impl_->port; }

void TcpServer::Stop() {
    Impl* d = impl_.get();
    if (!d->started) return;
    asio::post(d->io, [d] { d->BeginStop(); });
}

void TcpServer::Wait() {
    Impl* d = impl_.get();
    if (!d->started) return;
    {
        std::unique_lock<std::mutex> lock(d->mutex);
        d->done.wait(lock, [d] { return d->finished; });
    }
    if (d->thread.joinable()) d->thread.join();
}

}  // namespace hlv::server
