// Index orders of the dictionary tables: every order walks exactly the live
// rows sorted by its key, after random inserts, updates and deletes; seeks
// with shorter keys; unique orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "data/data_folder.h"
#include "platform/data/db.h"
#include "platform/runtime/functions.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;
using corvenzia::testing::onStation;

namespace {

std::string pad(const std::string& s, size_t w) { return (s + std::string(w, ' ')).substr(0, w); }

struct Row {
    std::string anno, numero, riga, mese, danno, conto, tipo, gruppo, cencos, comm, serv;
    Date data;
    bool deleted = false;
};

std::string regKey(const Row& r) { return pad(r.anno, 4) + pad(r.numero, 5) + pad(r.riga, 3); }

// What each order must sort by: the report groups lead, the registration
// date and key close.
std::map<int, std::function<std::string(const Row&)>> expectedKeys() {
    return {
        {1, [](const Row& r) { return regKey(r); }},
        {2,
         [](const Row& r) {
             return pad(r.cencos, 15) + pad(r.comm, 10) + pad(r.conto, 10) + DTOS(r.data) +
                    regKey(r);
         }},
        {3,
         [](const Row& r) {
             return pad(r.comm, 10) + pad(r.cencos, 15) + pad(r.conto, 10) + DTOS(r.data) +
                    regKey(r);
         }},
        {4,
         [](const Row& r) {
             return pad(r.tipo, 1) + pad(r.conto, 10) + pad(r.cencos, 15) + pad(r.comm, 10) +
                    DTOS(r.data) + regKey(r);
         }},
        {6,
         [](const Row& r) {
             return pad(r.tipo, 1) + pad(r.gruppo, 5) + pad(r.cencos, 15) + pad(r.danno, 4) +
                    pad(r.mese, 2) + regKey(r);
         }},
        {8,
         [](const Row& r) {
             return pad(r.serv, 5) + pad(r.conto, 10) + pad(r.cencos, 15) + pad(r.comm, 10) +
                    DTOS(r.data) + regKey(r);
         }},
    };
}

void write(const Row& r) {
    FIELDPUT("REG_ANNO", r.anno);
    FIELDPUT("REG_NUMERO", r.numero);
    FIELDPUT("DET_RIGA", r.riga);
    FIELDPUT("REG_DATA", r.data);
    FIELDPUT("DET_MESE", r.mese);
    FIELDPUT("DET_ANNO", r.danno);
    FIELDPUT("DET_CONTO", r.conto);
    FIELDPUT("DET_TIPO", r.tipo);
    FIELDPUT("DET_GRUPPO", r.gruppo);
    FIELDPUT("DET_CENCOS", r.cencos);
    FIELDPUT("DET_COMM", r.comm);
    FIELDPUT("DET_SERV", r.serv);
}

Row randomRow(std::mt19937& g, int serial) {
    auto pick = [&](std::vector<std::string> v) { return v[g() % v.size()]; };
    Row r;
    r.anno = pick({"2025", "2026"});
    r.numero = STRZERO(Decimal(serial), 5);
    r.riga = pick({"001", "002"});
    r.data = Date(2026, 1 + g() % 3, 1 + g() % 5);
    r.mese = pick({"01", "02", "1 ", ""});
    r.danno = pick({"2025", "2026"});
    r.conto = pick({"100", "1000", "A1", ""});
    r.tipo = pick({"R", "S", "X"});
    r.gruppo = pick({"G1", "G2"});
    r.cencos = pick({"A1", "A1 B", "", "Z"});
    r.comm = pick({"C1", "C2", ""});
    r.serv = pick({"S1", "", "S10"});
    return r;
}

// The live rows of the model in the order's sort, as record numbers.
std::vector<long> sorted(const std::map<long, Row>& model,
                         const std::function<std::string(const Row&)>& key) {
    std::vector<std::pair<std::string, long>> v;
    for (const auto& [rec, r] : model)
        if (!r.deleted) v.push_back({key(r), rec});
    std::sort(v.begin(), v.end());
    std::vector<long> out;
    for (auto& p : v) out.push_back(p.second);
    return out;
}

std::vector<long> walk(int order, bool backwards) {
    return corvenzia::testing::walkRecnos(order, backwards);
}

// A row of the model, live, changed to random values under the same
// registration key (which stays unique), or with `drop` deleted.
void changeRow(std::map<long, Row>::iterator row, std::mt19937& g, bool drop) {
    ORDSETFOCUS(0);
    DBGOTO(row->first);
    ASSERT_TRUE(DFNET("rec"));
    if (!drop) {
        Row r = randomRow(g, 0);
        r.anno = row->second.anno;
        r.numero = row->second.numero;
        r.riga = row->second.riga;
        write(r);
        row->second = r;
    } else {
        DBDELETE();
        row->second.deleted = true;
    }
    DFNET("unl");
}

}  // namespace

TEST(Orders, EveryOrderWalksTheLiveRowsInTheSortOfItsKey) {
    DataFolder f;
    OpenTableList l;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
    std::mt19937 g(20260101);
    std::map<long, Row> model;
    const auto keys = expectedKeys();
    int serial = 0;
    for (int step = 0; step < 400; ++step) {
        const int op = static_cast<int>(g() % 10);
        if (op < 5 || model.empty()) {
            Row r = randomRow(g, ++serial);
            ASSERT_TRUE(DFNET("app"));
            write(r);
            model[RECNO()] = r;
            DFNET("unl");
        } else {
            auto it = model.begin();
            std::advance(it, static_cast<long>(g() % model.size()));
            if (it->second.deleted) continue;
            ASSERT_NO_FATAL_FAILURE(changeRow(it, g, op >= 8));
        }
        if (step % 40 == 39) {
            for (const auto& [order, key] : keys) {
                const auto want = sorted(model, key);
                ASSERT_EQ(walk(order, false), want) << "order " << order << " at step " << step;
                ASSERT_EQ(walk(order, true), want)
                    << "order " << order << " backwards at step " << step;
            }
        }
    }
    DFCLOSE(l);
}

TEST(Orders, SeeksLandOnTheFirstLiveRowThatBeginsWithTheKey) {
    DataFolder f;
    OpenTableList l;
    ASSERT_TRUE(DFUSE("PIANO", Value(1), l));
    for (const char* c : {"100", "1000", "A1", "A1 B", "B"}) {
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("CONTO", c);
        DFNET("unl");
    }
    DFS(1, "B");
    ASSERT_TRUE(DFNET("rec"));
    DBDELETE();
    DFNET("unl");

    struct Case {
        std::string key;
        bool found;
        std::string lands;  // CONTO of the row found
    } cases[] = {
        {"1000", true, "1000"},
        {"100", true, "100"},         // the shorter key: the first that begins with it
        {"100       ", true, "100"},  // blanks count: exactly "100"
        {"10", true, "100"},
        {"A1", true, "A1"},
        {"A1 ", true, "A1"},  // "A1" + blanks sorts before "A1 B"
        {"A1 B", true, "A1 B"},
        {"A2", false, ""},
        {"B", false, ""},            // only a deleted row holds it
        {"Z", false, ""},            // past the last key
        {"10000000000", false, ""},  // longer than the key
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DFS(1, c.key), c.found) << c.key;
        EXPECT_EQ(DBEOF(), !c.found) << c.key;
        EXPECT_EQ(RTRIM(FIELDGET("CONTO").text()), c.lands) << c.key;
    }
    DFCLOSE(l);
}

TEST(Orders, AUniqueKeyHeldByALiveRowIsRefusedAndFreedByADelete) {
    DataFolder f;
    OpenTableList l;
    ASSERT_TRUE(DFUSE("PIANO", Value(1), l));
    ASSERT_TRUE(DFNET("app"));
    FIELDPUT("CONTO", "1000");
    FIELDPUT("PIA_DESCR", "Cassa");
    DFNET("unl");

    ASSERT_TRUE(DFNET("app"));
    FIELDPUT("CONTO", "1000");
    EXPECT_THROW(DFNET("unl"), DataError);
    ASSERT_TRUE(DFS(1, "1000"));
    EXPECT_EQ(RTRIM(FIELDGET("PIA_DESCR").text()), "Cassa");
    DBSKIP(1);
    EXPECT_TRUE(DBEOF());  // the refused row is not a second account

    DFS(1, "1000");
    ASSERT_TRUE(DFNET("rec"));
    DBDELETE();
    DFNET("unl");
    ASSERT_TRUE(DFNET("app"));
    FIELDPUT("CONTO", "1000");
    FIELDPUT("PIA_DESCR", "Banca");
    DFNET("unl");
    ASSERT_TRUE(DFS(1, "1000"));
    EXPECT_EQ(RTRIM(FIELDGET("PIA_DESCR").text()), "Banca");
    DFCLOSE(l);
}

TEST(Orders, AnotherWorkstationSeesNewAndChangedKeys) {
    DataFolder f;
    auto other = f.station();
    OpenTableList mine, theirs;
    ASSERT_TRUE(DFUSE("PIANO", Value(1), mine));
    ASSERT_TRUE(onStation(*other, f.ws(), [&] { return DFUSE("PIANO", Value(1), theirs); }));
    EXPECT_FALSE(onStation(*other, f.ws(), [&] { return DFS(1, "4000"); }));

    ASSERT_TRUE(DFNET("app"));
    FIELDPUT("CONTO", "4000");
    DFNET("unl");
    EXPECT_TRUE(onStation(*other, f.ws(), [&] { return DFS(1, "4000"); }));

    ASSERT_TRUE(DFS(1, "4000"));
    ASSERT_TRUE(DFNET("rec"));
    FIELDPUT("CONTO", "4100");
    DFNET("unl");
    onStation(*other, f.ws(), [&] {
        EXPECT_FALSE(DFS(1, "4000"));
        EXPECT_TRUE(DFS(1, "4100"));
        EXPECT_EQ(RECNO(), 1);
        // And the other way round.
        EXPECT_TRUE(DFNET("app"));
        FIELDPUT("CONTO", "0500");
        DFNET("unl");
    });
    DBGOTOP();
    EXPECT_EQ(RTRIM(FIELDGET("CONTO").text()), "0500");
    onStation(*other, f.ws(), [&] { DFCLOSE(theirs); });
    DFCLOSE(mine);
}

// Under the file lock the keys of new rows wait to go into the index all at
// once: the workstation holding the lock finds its new and changed rows in
// every order at once, another one reads meanwhile without fault and finds
// them all once the lock goes, and the index left on disk holds exactly the
// rows' keys (the walk at start finds nothing to mend).
TEST(Orders, UnderTheFileLockRowsAreInEveryOrderAtOnceAndForOthersAfterTheUnlock) {
    DataFolder f;
    auto other = f.station();
    OpenTableList mine, theirs;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), mine));
    ASSERT_TRUE(onStation(*other, f.ws(), [&] { return DFUSE("DETTAGLI", Value(), theirs); }));
    std::mt19937 g(20260102);
    std::map<long, Row> model;
    const auto keys = expectedKeys();
    auto expectEveryOrder = [&](const char* who) {
        for (const auto& [order, key] : keys)
            ASSERT_EQ(walk(order, false), sorted(model, key)) << who << ", order " << order;
    };
    int serial = 0;
    auto append = [&] {
        Row r = randomRow(g, ++serial);
        ASSERT_TRUE(DFNET("app"));
        write(r);
        model[RECNO()] = r;
        DFNET("unl");
    };
    for (int i = 0; i < 20; ++i) append();

    LockList locks;
    ASSERT_TRUE(DFFILELOCK(locks));
    for (int step = 0; step < 300; ++step) {
        if (g() % 5 != 0) {
            append();
        } else {  // a row from before the lock or from this batch changes or goes
            auto it = std::next(model.begin(), static_cast<long>(g() % model.size()));
            if (it->second.deleted) continue;
            ASSERT_NO_FATAL_FAILURE(changeRow(it, g, g() % 3 == 0));
        }
        if (step % 100 == 99) {
            ASSERT_NO_FATAL_FAILURE(expectEveryOrder("the lock's holder"));
        }
        if (step % 100 == 50) {
            onStation(*other, f.ws(), [&] { EXPECT_NO_THROW(walk(2, false)); });
        }
    }
    DFFILEUNLOCK(locks);
    onStation(*other, f.ws(), [&] { expectEveryOrder("another workstation"); });
    onStation(*other, f.ws(), [&] { DFCLOSE(theirs); });
    DFCLOSE(mine);
    EXPECT_TRUE(checkIndexes(f.path(), IndexCheckMode::Walk).rebuilt.empty());
}
