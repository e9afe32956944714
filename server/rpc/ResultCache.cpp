/*
 * Keeps answer texts in a list ordered by last use, with a hash index whose keys are views of the
 * key strings inside the list nodes. The methods work in this order: Observe empties the cache on
 * a new stamp, KeyOf builds the key, Find looks it up, Put stores an answer after a miss. List
 * nodes do not move when others come or go, so views and iterators hold until their own entry is
 * removed.
 */
#include "server/rpc/ResultCache.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace hlv::server::rpc {

namespace {

template <class T>
void AppendRaw(std::string& out, const T& v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    out.append(bytes, sizeof v);
}

// Length first, so that no two lists of texts make the same key.
void AppendText(std::string& out, const std::string& text) {
    // ("ab", "c") is written with lengths 2 and 1, ("a", "bc") with 1 and 2; without them both
    // would read "abc".
    AppendRaw(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

}  // namespace

ResultCache::ResultCache(std::size_t maxBytes, std::size_t maxEntries)
    : maxBytes_(maxBytes), maxEntries_(maxEntries) {}

void ResultCache::Clear() {
    index_.clear();
    used_.clear();
    bytes_ = 0;
    rights_.Clear();
}

void ResultCache::Observe(const DataStamp& stamp) {
    // An empty stamp_ equals no stamp, so the first call goes on to set it.
    if (stamp_ == stamp) return;
    Clear();
    stamp_ = stamp;
}

const std::string& ResultCache::KeyOf(const RemoteMethod& method, const CallArgs& args, const std::string& user) {
    key_.clear();
    // The method by its address: the modules outlive every session.
    AppendRaw(key_, &method);
    for (std::size_t i = 0; i < method.args.size(); ++i) {
        switch (method.args[i]) {
            case ArgKind::Text:
            case ArgKind::Year: AppendText(key_, args.Text(i)); break;
            case ArgKind::Date: AppendRaw(key_, args.Date(i).Seconds()); break;
            case ArgKind::Delta: throw std::logic_error("a change packet is no key of a kept answer");
        }
    }
    if (method.keptPerUser) AppendText(key_, user);
    return key_;
}

const std::string* ResultCache::Find(const std::string& key) {
    auto it = index_.find(std::string_view(key));
    if (it == index_.end()) return nullptr;
    used_.splice(used_.end(), used_, it->second);
    return &it->second->text;
}

void ResultCache::Put(const std::string& key, const std::string& text) {
    // Holding an entry to an eighth of the bytes means the loop below ends before it reaches the
    // one just added.
    if (maxEntries_ == 0 || key.size() + text.size() + kEntryOverhead > maxBytes_ / 8) return;
    if (index_.contains(std::string_view(key))) return;
    used_.push_back(Entry{key, text});
    auto last = std::prev(used_.end());
    bytes_ += Cost(*last);
    index_.emplace(std::string_view(last->key), last);
    while (bytes_ > maxBytes_ || index_.size() > maxEntries_) {
        Entry& oldest = used_.front();
        bytes_ -= Cost(oldest);
        // Goes before pop_front, which frees the characters this index key points to.
        index_.erase(std::string_view(oldest.key));
        used_.pop_front();
    }
}

}  // namespace hlv::server::rpc
