/*
 * Keeps each order in memory as a sorted set of (key, record number) pairs, one set per tag name.
 * Lookups and moves find a position in that set and hand it to take(), which turns the end
 * position into false. Callers hold entry values, not iterators, so a walk can go on after its
 * current entry was removed.
 */
#include "platform/data/order_store.h"

#include <map>
#include <set>
#include <utility>

namespace corvenzia {

namespace {

class MemoryOrderStore final : public OrderStore {
  public:
    bool lockShared() override { return true; }
    bool lockExclusive() override { return true; }
    void unlock() override {}

    bool lowerBound(const std::string& tag, std::string_view key, uint32_t recno,
                    IndexEntry& out) override {
        // operator[] creates an empty order for an unknown tag, so the search finds nothing
        // instead of failing.
        auto& s = tags_[tag];
        return take(s, s.lower_bound({std::string(key), recno}), out);
    }
    bool first(const std::string& tag, IndexEntry& out) override {
        auto& s = tags_[tag];
        return take(s, s.begin(), out);
    }
    bool last(const std::string& tag, IndexEntry& out) override {
        auto& s = tags_[tag];
        // std::prev() on an empty set's end is undefined, so emptiness is tested first.
        if (s.empty()) return false;
        return take(s, std::prev(s.end()), out);
    }
    bool next(const std::string& tag, const IndexEntry& from, IndexEntry& out) override {
        auto& s = tags_[tag];
        // With (A,3) and (A,7) stored, both (A,3) and a removed (A,5) lead to (A,7).
        return take(s, s.upper_bound({from.key, from.recno}), out);
    }
    bool prev(const std::string& tag, const IndexEntry& from, IndexEntry& out) override {
        auto& s = tags_[tag];
        // This lands on `from` or, if that is gone, on its successor; the entry before is right
        // either way.
        auto it = s.lower_bound({from.key, from.recno});
        if (it == s.begin()) return false;
        return take(s, std::prev(it), out);
    }
    void insert(const std::string& tag, std::string_view key, uint32_t recno) override {
        tags_[tag].insert({std::string(key), recno});
    }
    void remove(const std::string& tag, std::string_view key, uint32_t recno) override {
        tags_[tag].erase({std::string(key), recno});
    }
    void build(const std::string& tag, PackedEntries entries) override {
        auto& s = tags_[tag];
        s.clear();
        // The set sorts the entries and keeps a repeated pair once.
        for (std::size_t i = 0; i < entries.size(); ++i)
            s.insert({std::string(entries.key(i)), entries.recnos[i]});
    }
    std::vector<std::pair<std::string, std::string>> tags() override { return expressions_; }
    void verify() override {}
    // Sets only what tags() reports; the sets appear when a name is first used.
    void describe(std::vector<std::pair<std::string, std::string>> t) {
        expressions_ = std::move(t);
    }

    std::vector<IndexEntry> all(const std::string& tag) override {
        std::vector<IndexEntry> v;
        for (const auto& e : tags_[tag]) v.push_back({e.first, e.second});
        return v;
    }

  private:
    using Set = std::set<std::pair<std::string, uint32_t>>;
    static bool take(const Set& s, Set::const_iterator it, IndexEntry& out) {
        if (it == s.end()) return false;
        out.key = it->first;
        out.recno = it->second;
        return true;
    }
    std::map<std::string, Set> tags_;
    std::vector<std::pair<std::string, std::string>> expressions_;
};

}  // namespace

std::unique_ptr<OrderStore> makeMemoryOrderStore(
    const std::vector<std::pair<std::string, std::string>>& tags) {
    auto s = std::make_unique<MemoryOrderStore>();
    s->describe(tags);
    return s;
}

}  // namespace corvenzia
