#include "server/app/StoreChoice.h"

#include "server/app/Options.h"
#include "server/storage/PgStore.h"
#include "server/storage/SqliteStore.h"

namespace hlv::server {

bool IsPostgresUri(const std::string& text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

std::unique_ptr<IStoreProvider> OpenStore(const DbChoice& choice, std::string& where) {
    if (!choice.url.empty()) {
        PgOptions pg;
        pg.target.conninfo = choice.url;
        if (!choice.passwordFile.empty()) pg.target.password = ReadPasswordFile(choice.passwordFile);
        where = DescribeConnInfo(choice.url);
        return std::make_unique<PgStoreProvider>(std::move(pg));
    }
    where = choice.file.empty() ? DefaultDbPath() : choice.file;
    return std::make_unique<SqliteStoreProvider>(SqliteOptions{where});
}

}  // namespace hlv::server
