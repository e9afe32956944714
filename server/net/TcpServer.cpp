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
    };
    std::map<std::uint64_t, Entry> connections;
    std::size_t rejected = 0;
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
            auto conn = std::make_shared<Connection>(std::move(socket), id, *env);
            bool full = connections.size() - rejected >= config.maxConnections;
            connections[id] = Entry{conn, full};
            if (full) {
                ++rejected;
                conn->Reject("Too many connections (limit " + std::to_string(config.maxConnections) + ")");
            } else {
                conn->Start();
            }
            Accept();
        });
    }

    void OnClosed(std::uint64_t id) {
        auto it = connections.find(id);
        if (it == connections.end()) return;
        if (it->second.rejected) --rejected;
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
