#include "server/net/TcpServer.h"

#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "server/app/Log.h"
#include "server/net/Connection.h"

namespace hlv::server {

namespace {

// The address a connection comes from, without its port; an IPv4 client of
// an IPv6 socket is named by its IPv4 address.
std::string ClientAddress(const asio::ip::tcp::socket& socket) {
    asio::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    if (ec) return "?";
    auto addr = ep.address();
    if (addr.is_v6() && addr.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6()).to_string();
    return addr.to_string();
}

}  // namespace

struct TcpServer::Impl {
    Impl(ServerConfig c, SessionFactory f)
        : config(std::move(c)), factory(std::move(f)), acceptor(io), retryTimer(io) {}

    ServerConfig config;
    SessionFactory factory;
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer retryTimer;
    std::optional<asio::signal_set> signals;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    std::unique_ptr<WorkerPool> pool;
    std::optional<ConnectionEnv> env;
    std::string address;
    std::uint16_t port = 0;

    // Network thread only.
    struct Entry {
        std::weak_ptr<Connection> conn;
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
            std::uint64_t id = nextId++;
            std::string client = ClientAddress(socket);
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
            auto conn = std::make_shared<Connection>(std::move(socket), id, *env);
            connections[id] = Entry{conn, !refusal.empty(), client};
            if (!refusal.empty()) {
                ++rejected;
                conn->Reject(refusal);
            } else {
                ++perClient[client];
                conn->Start();
            }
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
        // Shutdown may close a connection at once, which edits the map.
        std::vector<std::shared_ptr<Connection>> open;
        for (auto& [id, e] : connections)
            if (auto c = e.conn.lock()) open.push_back(c);
        for (auto& c : open) c->Shutdown();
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
    asio::ip::tcp::resolver resolver(d->io);
    auto results = resolver.resolve(d->config.address, std::to_string(d->config.port),
                                    asio::ip::resolver_base::passive | asio::ip::resolver_base::numeric_service);
    if (results.empty()) throw std::runtime_error("cannot resolve listen address '" + d->config.address + "'");
    asio::ip::tcp::endpoint ep = results.begin()->endpoint();
    d->acceptor.open(ep.protocol());
    d->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    asio::error_code ec;
    d->acceptor.bind(ep, ec);
    if (ec) throw std::runtime_error("cannot listen on " + d->config.address + ":" + std::to_string(d->config.port) +
                                     ": " + ec.message());
    d->acceptor.listen(asio::socket_base::max_listen_connections);
    auto local = d->acceptor.local_endpoint();
    d->address = local.address().to_string();
    d->port = local.port();

    d->pool = std::make_unique<WorkerPool>(d->config.workers, d->factory);
    d->env.emplace(ConnectionEnv{d->io, *d->pool, d->config, [d](std::uint64_t id) { d->OnClosed(id); }});
    d->guard.emplace(d->io.get_executor());
    d->Accept();
    d->started = true;
    d->thread = std::thread([d] {
        for (;;) {
            try {
                d->io.run();
                break;
            } catch (const std::exception& e) {
                LogLine(std::string("network thread: ") + e.what());
            }
        }
        d->pool->Stop();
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
