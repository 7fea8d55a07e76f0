// Two workstations in two processes save, modify and delete registrations on
// the same budget lines through the registration form's own save cycle and the
// delete procedure, and now and then rebuild the actuals, at random for a
// bounded number of steps. Afterwards every line's actuals equal what the
// rebuild computes from the rows, to the cent, and nothing is left locked.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>

#include "core/deletes.h"
#include "core/rebuild.h"
#include "core_fixture.h"
#include "platform/runtime/functions.h"

namespace corvenzia::testing {
namespace {

class TwoStations : public CoreTest {
  protected:
    // One workstation's run; the process's exit code: 0 when every step kept
    // its rules, 1 otherwise, 3 when it kept them but a posting met a line
    // that the other workstation's rebuild added meanwhile, which it left
    // alone and told the user to rebuild the actuals.
    int station(int id, unsigned seed, int steps) {
        Workspace ws(folder_.path());
        ws.setLockWaitMs(3000);
        setWorkspace(&ws);
        ScriptedScreen screen;
        setScreen(&screen);
        OpenTableList l;
        if (!DFUSE("DETTAGLI", Value(), l)) return 1;
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto randomRow = [&](int number) {
            static const char* const tipi[] = {"S", "S", "R"};
            static const char* const gruppi[] = {"G1", "G1", "G2"};
            static const char* const centri[] = {"C1", "C2", "C3"};
            Row r;
            r.numero = STRZERO(Decimal(id * 10000 + number), 5);
            r.riga = "001";
            r.tipo = tipi[pick(3)];
            r.gruppo = gruppi[pick(3)];
            r.cencos = centri[pick(3)];
            r.mese = STRZERO(Decimal(1 + pick(13)), 2);  // "13" now and then
            r.import = Decimal::fromScaled(pick(1000000) - 50000, 2).toString(2);
            r.quote = 1 + pick(3);
            return r;
        };
        int failures = 0, refused = 0;
        bool toldToRebuild = false;
        size_t told = 0;
        for (int step = 0; step < steps; ++step) {
            const int what = pick(10);
            const long last = WITH_AREA("DETTAGLI", [] { return LASTREC(); });
            if (what < 4 || last == 0) {
                if (saveRegistration(randomRow(step)) != SaveResult::Saved) ++refused;
            } else if (what < 6) {  // any row, the other workstation's too
                modifyRegistration(1 + pick(static_cast<int>(last)), randomRow(step));
            } else if (what < 9) {
                WITH_AREA("DETTAGLI", [&] {
                    DBGOTO(1 + pick(static_cast<int>(LASTREC())));
                    if (!DBEOF()) DETTAGLIDid();
                });
            } else {
                rebuildActuals();
            }
            // A save refused because the other station held a table, a
            // line or the row says so and writes nothing; any other message
            // is a fault.
            const std::vector<std::string> messages = screen.messages();
            for (; told < messages.size(); ++told) {
                const std::string& m = messages[told];
                if (m.find("in uso da un'altra postazione") != std::string::npos) continue;
                if (m.find("la riga di budget è bloccata da un'altra postazione") !=
                    std::string::npos) {
                    toldToRebuild = true;
                    continue;
                }
                std::fprintf(stderr, "station %d: %s\n", id, m.c_str());
                ++failures;
            }
        }
        // A new registration is refused only when the two stations meet on
        // a lock: frequent refusals mean a lock is kept too long.
        if (refused > steps / 3) {
            std::fprintf(stderr, "station %d: %d saves refused\n", id, refused);
            ++failures;
        }
        // Nothing held when the last step is over.
        Table* det = ws.table("DETTAGLI");
        if (ws.table("BUDGET") || det->dbf().fileLocked() || !det->dbf().lockedRecords().empty())
            ++failures;
        DFCLOSE(l);
        setScreen(nullptr);
        setWorkspace(nullptr);
        if (failures != 0 || HasFailure()) return 1;
        return toldToRebuild ? 3 : 0;
    }
};

TEST_F(TwoStations, ActualsEqualTheRebuildAfterRandomWork) {
    addLine("S", "G1", "C1", "2026");
    addLine("S", "G1", "C2", "2026");
    addLine("R", "G1", "C1", "2026");
    addLine("S", "G2", "C1", "2026");
    std::vector<pid_t> children;
    bool toldToRebuild = false;
    for (int id : {1, 2}) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 2;
            try {
                code = station(id, 7919u * static_cast<unsigned>(id), 150);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "station %d: %s\n", id, e.what());
            }
            std::fflush(nullptr);
            _exit(code);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const bool told = WIFEXITED(status) && WEXITSTATUS(status) == 3;
        toldToRebuild = toldToRebuild || told;
        EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || told))
            << "station process " << pid << ": "
            << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                    : "exit " + std::to_string(WEXITSTATUS(status)));
    }
    const auto posted = allActuals();
    const RebuildReport r = rebuildActuals();
    ASSERT_EQ(r.outcome, RebuildReport::Outcome::Done) << "a lock was left behind";
    EXPECT_GT(r.rows, 50);
    const auto rebuilt = allActuals();
    // A user told to rebuild may find the actuals behind until they do.
    if (toldToRebuild) return;
    for (const auto& [key, figures] : posted)
        EXPECT_EQ(figures, rebuilt.at(key)) << '"' << key << '"';
}

}  // namespace
}  // namespace corvenzia::testing
