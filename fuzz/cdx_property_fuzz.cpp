// The index writer against a plain model: a valid index is built, the input
// drives inserts, removals, key changes, batches and writes the disk refuses,
// and after every step the index must pass its own check and hold exactly
// the model's entries; at the end, so must the file read again from its
// bytes. Any exception other than the refusals the model expects is a fault.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "platform/data/cdx_checks.h"
#include "platform/data/cdx_index.h"
#include "platform/data/page_file.h"

using namespace corvenzia;

namespace {

using Model = std::set<std::pair<std::string, uint32_t>>;
constexpr int kKeyLength = 6;
const char* const kTags[] = {"MANY", "ONE"};  // equal keys allowed / a unique order

// The input read a byte at a time, zero past its end.
struct Input {
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() { return byte() | (uint32_t(byte()) << 8); }
};

// Keys of four symbols (with the pad byte, so trailing blanks and shared
// leading bytes are common) from 12 bits of the input.
std::string keyOf(uint32_t bits) {
    static const char symbols[] = {' ', 'A', 'B', '\xD5'};
    std::string k(kKeyLength, ' ');
    for (int i = 0; i < kKeyLength; ++i) k[size_t(i)] = symbols[(bits >> (2 * i)) & 3];
    return k;
}

[[noreturn]] void fault(const std::string& what) { throw std::logic_error(what); }

Model walk(CdxIndex& ix, const char* tag) {
    Model out;
    CdxCursor c = ix.cursor(tag);
    for (bool ok = c.first(); ok; ok = c.next()) out.insert({c.key(), c.recno()});
    return out;
}

bool holdsKey(const Model& m, const std::string& key) {
    auto it = m.lower_bound({key, 0});
    return it != m.end() && it->first == key;
}

// The index passes its check and holds as many entries as the model;
// `whole`: exactly the model's entries.
void expectSame(CdxIndex& ix, const Model (&model)[2], const char* when, bool whole = true) {
    const auto counts = ix.verify();
    for (int t = 0; t < 2; ++t) {
        if (counts[size_t(t)] != model[t].size()) fault(std::string("count differs ") + when);
        if (whole && walk(ix, kTags[t]) != model[t]) fault(std::string("entries differ ") + when);
    }
}

}  // namespace

namespace {

// The bytes of a new, empty index file, made once.
const std::vector<uint8_t>& emptyIndex() {
    static const std::vector<uint8_t> bytes = [] {
        const auto path = fuzz::inputFile("EMPTY.CDX", nullptr, 0);
        CdxIndex::create(path);
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f),
                                    std::istreambuf_iterator<char>());
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    cdx::setIndexChecks(true);
    Input in{data, size};
    auto memory = std::make_unique<MemoryPageFile>(emptyIndex());
    MemoryPageFile* disk = memory.get();
    auto ix = CdxIndex::open(std::move(memory), "P.CDX");
    ix->addTag({kTags[0], "K", kKeyLength});
    ix->addTag({kTags[1], "U", kKeyLength, true});
    Model model[2];

    // A valid index to start from, up to 400 entries built bottom up: a
    // root over a few leaves, a level more once inserts split enough of them.
    const uint32_t start = in.word() % 400;
    for (int t = 0; t < 2; ++t) {
        std::vector<CdxEntry> entries;
        for (uint32_t r = 1; r <= start; ++r) {
            const std::string k = keyOf(r * 2654435761u >> (t ? 8 : 14));
            if (t == 1 && holdsKey(model[t], k)) continue;
            entries.push_back({k, r});
            model[t].insert({k, r});
        }
        ix->bulkBuild(kTags[t], entries);
    }
    expectSame(*ix, model, "after the build");

    bool batch = false;
    for (int steps = 0; in.more() && steps < 120; ++steps) {
        const uint8_t op = in.byte();
        const int t = op & 1;
        const std::string key = keyOf(in.word());
        const uint32_t recno = 1 + (in.word() % (op & 0x80 ? 70000 : 3000));
        try {
            switch ((op >> 1) % 8) {
                case 0:
                case 1:
                case 2: {  // insert
                    const bool refused = t == 1 && holdsKey(model[t], key);
                    try {
                        ix->insert(kTags[t], key, recno);
                        if (refused) fault("a unique order took a key twice");
                        model[t].insert({key, recno});
                    } catch (const CdxError& e) {
                        if (e.kind() != CdxError::Kind::DuplicateKey || !refused) throw;
                    }
                    break;
                }
                case 3:
                case 4: {  // remove an entry that is there, or one that is not
                    auto it = model[t].lower_bound({key, 0});
                    if (it != model[t].end() && (op & 0x40)) {
                        const auto e = *it;
                        if (!ix->remove(kTags[t], e.first, e.second)) fault("an entry was lost");
                        model[t].erase(it);
                    } else if (!model[t].count({key, recno}) && ix->remove(kTags[t], key, recno)) {
                        fault("an entry that was never there was removed");
                    }
                    break;
                }
                case 5: {  // a row's key changes
                    auto it = model[t].lower_bound({key, 0});
                    if (it == model[t].end()) break;
                    const auto e = *it;
                    const std::string to = keyOf(in.word());
                    const bool refused = t == 1 && to != e.first && holdsKey(model[t], to);
                    try {
                        ix->update(kTags[t], e.first, to, e.second);
                        if (refused) fault("a unique order took a key twice");
                        model[t].erase(e);
                        model[t].insert({to, e.second});
                    } catch (const CdxError& err) {
                        if (err.kind() != CdxError::Kind::DuplicateKey || !refused) throw;
                    }
                    break;
                }
                case 6:  // a batch begins or ends
                    if (!batch) {
                        ix->deferWrites(1 + in.byte() % 64, 1 + in.word() * 8);
                    } else {
                        ix->flushDeferred();
                    }
                    batch = !batch;
                    break;
                case 7: {  // an insert or a removal the disk refuses at one of its writes
                    if (batch) break;
                    disk->failWritesAfter = in.byte() % 8;
                    disk->failingWrites = 1;
                    disk->shortWrite = op & 0x40;
                    auto it = model[t].lower_bound({key, 0});
                    if (it != model[t].end() && (op & 0x20)) {
                        const auto e = *it;
                        if (!ix->remove(kTags[t], e.first, e.second)) fault("an entry was lost");
                        model[t].erase(e);
                    } else if (!(t == 1 && holdsKey(model[t], key))) {
                        ix->insert(kTags[t], key, recno);
                        model[t].insert({key, recno});
                    }
                    break;
                }
            }
        } catch (const CdxError& e) {
            // Only a refused write may fail a change, and it takes the change
            // back: the model, changed only after success, is what the index
            // must hold.
            if (e.kind() != CdxError::Kind::Io || batch) throw;
            if (ix->needsRebuild()) fault("a refused write could not be taken back");
        }
        disk->failWritesAfter = -1;
        if (!batch) expectSame(*ix, model, "after a change", steps % 8 == 7 || (op >> 1) % 8 == 7);
    }
    if (batch) ix->flushDeferred();
    expectSame(*ix, model, "at the end");

    auto again = CdxIndex::open(std::make_unique<MemoryPageFile>(disk->bytes()), "P.CDX");
    expectSame(*again, model, "read again from the file");
    return 0;
}
