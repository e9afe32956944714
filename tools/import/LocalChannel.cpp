#include "tools/import/LocalChannel.h"

#include <stdexcept>

#include "platform/net/JsonRpcCodec.h"
#include "platform/net/NetError.h"
#include "server/rpc/ImportModule.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/ReceitaBrutaModule.h"

namespace hlv::import {

namespace {

class LocalChannel : public IRpcChannel {
public:
    explicit LocalChannel(const server::DbChoice& db)
        : provider_(OpenProvider(db)),
          store_(provider_->OpenSession()),
          modules_{server::MakeReceitaBrutaModule(), server::MakeImportModule()},
          dispatcher_(modules_, *store_) {}

    void Open(const TEndpoint&) override { open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() override { return open_; }
    std::vector<std::string> ListModules() override {
        std::vector<std::string> names;
        for (const auto& m : modules_) names.push_back(m.name);
        return names;
    }
    // On the database itself there is no login: who may import is decided
    // by who may write the file or log in to PostgreSQL, as for hlv-admin.
    void Login(const TCredentials&) override {}
    TServerReply Call(const std::string& method, const std::vector<TParam>& args) override {
        const std::string request = EncodeRequest(++id_, method, EncodeParams(args));
        auto line = dispatcher_.HandleLine(request, server::rpc::CallContext{0, "local"});
        auto response = line ? DecodeResponse(*line) : std::nullopt;
        if (!response) throw ENetError("sem resposta de " + method);
        if (response->isError)
            throw ERpcError(method + ": " + response->errorMessage, response->errorCode, response->errorMessage);
        return DecodeModuleResult(response->result, args);
    }

private:
    static std::unique_ptr<server::IStoreProvider> OpenProvider(const server::DbChoice& db) {
        std::string where;
        try {
            return server::OpenStore(db, where);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("o banco de dados não pôde ser aberto: ") + e.what());
        }
    }

    std::unique_ptr<server::IStoreProvider> provider_;
    std::unique_ptr<server::IStore> store_;
    std::vector<server::RemoteModule> modules_;
    server::rpc::Dispatcher dispatcher_;
    std::int64_t id_ = 0;
    bool open_ = false;
};

}  // namespace

std::shared_ptr<IRpcChannel> OpenLocalChannel(const server::DbChoice& db) {
    return std::make_shared<LocalChannel>(db);
}

}  // namespace hlv::import
