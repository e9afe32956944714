#pragma once
// The answered results of a session's queries, kept as the bytes of their
// answer and served again while the database holds what it held when they
// were kept. Every entry belongs to one stamp of the database (IStore::Stamp):
// a stamp read before the query labels its answer, so a commit between the
// stamp and the query only costs a miss; once the stamp read for a call is
// another, everything kept is forgotten. Memory is bounded: the least
// recently used answers go first.

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/access/Rights.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/RemoteModule.h"

namespace hlv::server::rpc {

// Most answers one session keeps (the bytes are DispatchLimits::keptAnswerBytes).
inline constexpr std::size_t kKeptAnswersMax = 4096;

class ResultCache {
public:
    explicit ResultCache(std::size_t maxBytes = kKeptAnswerBytesDefault, std::size_t maxEntries = kKeptAnswersMax);
    ResultCache(const ResultCache&) = delete;
    ResultCache& operator=(const ResultCache&) = delete;

    // The stamp read for this call: a stamp other than the one of what is
    // kept forgets all of it (and the rights learnt under it).
    void Observe(const DataStamp& stamp);

    // The key of a call: the method, its arguments and, for an answer that
    // depends on who asks, the user. Built in a buffer of the cache's own,
    // valid until the next call.
    const std::string& KeyOf(const RemoteMethod& method, const CallArgs& args, const std::string& user);

    // The kept answer of `key`, or null.
    const std::string* Find(const std::string& key);
    // Keeps `text` as the answer of `key`, past the oldest answers when the
    // bounds are reached; an answer larger than an eighth of the bytes is
    // not kept.
    void Put(const std::string& key, const std::string& text);

    RightsMemo& Rights() { return rights_; }
    std::size_t Entries() const { return index_.size(); }
    std::size_t Bytes() const { return bytes_; }

private:
    struct Entry {
        std::string key;
        std::string text;
    };
    static std::size_t Cost(const Entry& e) { return e.key.size() + e.text.size() + kEntryOverhead; }
    static constexpr std::size_t kEntryOverhead = 96;  // list and index nodes, roughly

    void Clear();

    std::size_t maxBytes_;
    std::size_t maxEntries_;
    std::optional<DataStamp> stamp_;
    std::list<Entry> used_;  // least recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;  // keys point into used_
    std::size_t bytes_ = 0;
    RightsMemo rights_;
    std::string key_;
};

}  // namespace hlv::server::rpc
