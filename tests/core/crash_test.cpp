// A workstation killed at random moments while it saves, modifies and deletes
// registrations through the registration save cycle and the delete procedure.
// After each kill the next start (the index check, then the repair of an
// interrupted save) leaves every table readable, every index holding exactly
// the keys its rows give, and the actuals equal to what the rebuild computes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>

#include "core/deletes.h"
#include "core/rebuild.h"
#include "core/startup.h"
#include "core_fixture.h"
#include "platform/data/dd.h"
#include "platform/data/save_mark.h"
#include "platform/data/table.h"
#include "support/damaged_field.h"
#include "support/index_exact.h"

namespace corvenzia::testing {
namespace {

class Crash : public CoreTest {
  protected:
    // One workstation working at random until it is killed.
    [[noreturn]] void work(unsigned seed) {
        Workspace ws(folder_.path());
        ws.setLockWaitMs(200);
        setWorkspace(&ws);
        ScriptedScreen quiet;
        setScreen(&quiet);
        OpenTableList l;
        if (!DFUSE("DETTAGLI", Value(), l)) _exit(3);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        static const char* const centri[] = {"C1", "C2", "C3"};
        auto randomRow = [&] {
            Row r = registrationRow("S", "G1", centri[pick(3)], "2005",
                                    STRZERO(Decimal(1 + pick(12)), 2).c_str(), "0");
            r.numero = STRZERO(Decimal(1 + pick(300)), 5);
            r.import = Decimal::fromScaled(pick(100000) - 20000, 2).toString(2);
            r.quote = 1 + pick(4);  // quotas run into the next year
            return r;
        };
        for (;;) {
            const int what = pick(10);
            const long last = WITH_AREA("DETTAGLI", [] { return LASTREC(); });
            if (what < 5 || last == 0) {
                saveRegistration(randomRow());
            } else if (what < 8) {
                modifyRegistration(1 + pick(static_cast<int>(last)), randomRow());
            } else {
                DBSELECTAREA("DETTAGLI");
                DBGOTO(1 + pick(static_cast<int>(last)));
                if (!DBEOF()) DETTAGLIDid();
            }
        }
    }

    // Runs `work` as a workstation of its own (a process) and kills it after
    // `from` microseconds and up to `span` more.
    template <class Work>
    void killWhile(std::mt19937& rng, unsigned from, unsigned span, Work work) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                work();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "workstation: %s\n", e.what());
            }
            _exit(3);
        }
        usleep(static_cast<useconds_t>(from + rng() % span));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the workstation stopped by itself: " << status;
    }

    // Every table opens, and each order of its index holds the keys its rows
    // give, in key order (the record numbers too, except where a unique key
    // is held by one of several rows).
    void expectReadableAndInStep() {
        for (const auto& d : dataDictionary()) {
            if (d.orders.empty()) continue;
            corvenzia::testing::expectIndexExact(folder_.path(), d, false);
        }
    }
};

TEST_F(Crash, AfterEveryKillTheNextStartLeavesTablesIndexesAndActualsInStep) {
    for (const char* c : {"C1", "C2", "C3"}) {
        addLine("S", "G1", c, "2005");
        addLine("S", "G1", c, "2006");  // quotas run into the next year
    }
    std::mt19937 rng(20051);
    int interrupted = 0;
    constexpr int kKills = 30;
    for (int k = 0; k < kKills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k + 1));
        ASSERT_NO_FATAL_FAILURE(
            killWhile(rng, 30000, 70000, [&] { work(977u * static_cast<unsigned>(k + 1)); }));

        // The next start.
        const bool wasInterrupted = saveWasInterrupted(folder_.path());
        if (wasInterrupted) ++interrupted;
        const IndexCheck indexes = checkIndexes(folder_.path(), false);
        ASSERT_TRUE(indexes.done) << (indexes.messages.empty() ? "" : indexes.messages[0]);
        EXPECT_TRUE(recoverInterruptedSave()) << screen_.lastMessage();
        EXPECT_FALSE(saveWasInterrupted(folder_.path()));

        expectReadableAndInStep();
        const auto posted = allActuals();
        ASSERT_EQ(rebuildActuals().outcome, RebuildReport::Outcome::Done) << "a lock was left";
        const auto rebuilt = allActuals();
        EXPECT_EQ(posted.size(), rebuilt.size());
        for (const auto& [rec, figures] : rebuilt)
            EXPECT_EQ(posted.count(rec) ? posted.at(rec) : "none", figures)
                << "line \"" << rec << "\" differs from the rebuild; interrupted "
                << wasInterrupted;
    }
    // Most kills land in the middle of a save.
    EXPECT_GT(interrupted, kKills / 3);
}

TEST_F(Crash, ARunningSaveIsNotInterruptedAndAHeldTableDefersTheRepairToTheUser) {
    const auto folder = folder_.path();
    {
        SaveMark running(folder);
        SaveMark nested(folder);
        EXPECT_FALSE(saveWasInterrupted(folder));
        EXPECT_EQ(clearInterruptedSaves(folder), 0);
    }
    // What a program killed in a save leaves: its mark, unlocked.
    std::ofstream(folder / "SALVATAGGIO-altra-4321-0.MRK").put('x');
    ASSERT_TRUE(saveWasInterrupted(folder));

    auto other = folder_.station();
    OpenTableList theirs;
    onStation(*other, folder_.ws(), [&] {  // a registration being modified there
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), theirs));
        putRow(Row{});
        DBGOTOP();
        ASSERT_TRUE(DFNET("rec"));
    });
    EXPECT_FALSE(recoverInterruptedSave());
    EXPECT_NE(screen_.lastMessage().find("\"Aggiorna consuntivo\""), std::string::npos)
        << screen_.lastMessage();
    EXPECT_TRUE(saveWasInterrupted(folder)) << "kept for the next start or the rebuild";

    onStation(*other, folder_.ws(), [&] { DFCLOSE(theirs); });
    EXPECT_TRUE(recoverInterruptedSave());
    EXPECT_FALSE(saveWasInterrupted(folder));
    EXPECT_FALSE(std::filesystem::exists(folder / "SALVATAGGIO-altra-4321-0.MRK"));
}

// A rebuild at start that meets a damaged amount names it, rather than
// blaming another workstation, and keeps the mark for the next try.
TEST_F(Crash, AnInterruptedSaveWhoseRebuildMeetsADamagedValueSaysWhere) {
    const auto folder = folder_.path();
    openDettagli();
    putRow(registrationRow("S", "G1", "C1", "2026", "02", "100.00"));
    DFCLOSE(list_);
    damageField(folder / "DETTAGLI.DBF", 1, "DET_IMPORT", "12x4.00");
    std::ofstream(folder / "SALVATAGGIO-altra-4321-0.MRK").put('x');
    EXPECT_FALSE(recoverInterruptedSave());
    const std::string said = screen_.lastMessage();
    for (const char* part : {"interrotto", "DETTAGLI", "DET_IMPORT"})
        EXPECT_NE(said.find(part), std::string::npos) << part << " in: " << said;
    EXPECT_EQ(said.find("altra postazione"), std::string::npos) << said;
    EXPECT_TRUE(saveWasInterrupted(folder));
}

// A workstation killed at random moments while it appends rows in batches
// under the file lock, their keys waiting in memory for the unlock: the next
// start leaves every index holding exactly the keys of the rows that reached
// the table.
TEST_F(Crash, BatchesOfAppendsUnderTheFileLockKilledAnywhereAreMendedAtTheNextStart) {
    std::mt19937 rng(20052);
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k + 1));
        ASSERT_NO_FATAL_FAILURE(killWhile(rng, 20000, 60000, [&] {
            std::mt19937 g(31u * static_cast<unsigned>(k + 1));
            auto t = Table::open(*findTable("DETTAGLI"), folder_.path());
            for (;;) {
                if (!t->lockFile()) _exit(4);
                for (int n = 20 + static_cast<int>(g() % 400); n > 0; --n) {
                    const long next = static_cast<long>(t->lastRec()) + 1;
                    if (!t->appendBlank()) _exit(5);
                    t->put("REG_ANNO", Value("2005"));
                    t->put("REG_NUMERO", Value(STRZERO(Decimal(next), 5)));
                    t->put("DET_RIGA", Value("001"));
                    t->put("DET_CENCOS", Value("C" + std::to_string(g() % 7)));
                    t->put("DET_CONTO", Value(std::to_string(6000 + g() % 90)));
                    t->put("DET_COMM", Value("M" + std::to_string(g() % 30)));
                    t->put("DET_TIPO", Value(g() % 2 ? "S" : "R"));
                }
                t->unlockFile();
            }
        }));

        const IndexCheck indexes = checkIndexes(folder_.path(), false);
        ASSERT_TRUE(indexes.done) << (indexes.messages.empty() ? "" : indexes.messages[0]);
        ASSERT_NO_FATAL_FAILURE(expectReadableAndInStep());
    }
}

}  // namespace
}  // namespace corvenzia::testing
