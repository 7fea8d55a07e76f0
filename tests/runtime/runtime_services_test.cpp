// Guarded sections, the error routine with its log, and the exit routines.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/runtime/errors.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/guard.h"
#include "support/temp_folder.h"

using namespace corvenzia;

namespace {

// Each test is a fresh program run: its own working folder, a dialog that
// answers as told, exit routines that have not run, and an end of the program
// that unwinds instead of leaving the test binary.
class RuntimeServices : public ::testing::Test {
  protected:
    void SetUp() override {
        ErrorRoutine::instance().setWorkFolder(folder.path());
        // The dialog reads answer at the moment it is called, so a test may change it between
        // errors. It keeps a copy of each ErrorInfo, which lets a test count how often the user
        // would have been asked.
        ErrorRoutine::instance().setDialog([this](const ErrorInfo& info) {
            shown.push_back(info);
            return answer;
        });
        ExitProcedures::instance().reset();
        setProgramEnd([](int code) { throw ProgramEnd{code}; });
    }
    // The dialog captures this fixture, while the error routine outlives it, so the dialog must be
    // cleared before the fixture is destroyed.
    void TearDown() override {
        ErrorRoutine::instance().setDialog({});
        ErrorRoutine::instance().setWorkFolder({});
        ExitProcedures::instance().reset();
        setProgramEnd({});
    }
    std::string log() const { return folder.read(ErrorLog::kFileName); }

    corvenzia::testing::TempFolder folder;
    ErrorChoice answer = ErrorChoice::BreakOff;
    std::vector<ErrorInfo> shown;
};

// The argument named password is there for the log test, which checks that the key is logged and
// its value left out.
ErrorInfo openFailure() {
    ErrorInfo info;
    info.description = "Impossibile aprire la tabella";
    info.operation = "DFUSE";
    info.subsystem = "DBFCDX";
    info.code = 1001;
    info.args = {{"tabella", Value("DETTAGLI")}, {"password", Value("Segreta!42")}};
    return info;
}

}  // namespace

// BREAK leaves the body at once, so "never" is not recorded, and guarded() returns what the
// recovery part returns. why.error stays empty because a deliberate break carries a value, not an
// error.
TEST_F(RuntimeServices, BreakContinuesInTheRecoveryPart) {
    std::vector<std::string> steps;
    bool ok = guarded(
        [&] {
            steps.push_back("lock");
            BREAK(Value("rifiutato"));
            steps.push_back("never");
            return true;
        },
        [&](const Interruption& why) {
            steps.push_back("unlock " + why.value.text());
            EXPECT_FALSE(why.error);
            return false;
        });
    EXPECT_FALSE(ok);
    EXPECT_EQ(steps, (std::vector<std::string>{"lock", "unlock rifiutato"}));
    EXPECT_FALSE(insideGuardedSection());
    EXPECT_EQ(guarded([] { return 7; }, [] { return 0; }), 7);
    EXPECT_TRUE(shown.empty());
}

// The inner section is over once its recovery part runs, so a BREAK there goes outward. It leaves
// the inner guarded() call as well, which is why "never" is not added.
TEST_F(RuntimeServices, BreakInARecoveryPartReachesTheEnclosingSection) {
    std::string order;
    guarded(
        [&] {
            guarded([&] { BREAK(); },
                    [&] {
                        order += "inner ";
                        BREAK(Value(2));
                    });
            order += "never ";
        },
        [&](const Interruption& why) { order += "outer " + why.value.describe(); });
    EXPECT_EQ(order, "inner outer 2");
}

TEST_F(RuntimeServices, RetryTriesAgainAndBreakingOffGoesToRecovery) {
    int attempts = 0;
    // With Retry, attempts 1 and 2 each open the dialog and attempt 3 succeeds, hence two entries
    // in shown. With BreakOff raiseError does not return: the loop is left at attempt 1 and the
    // recovery part receives the error.
    auto openTable = [&] {  // succeeds at the third attempt
        for (;;) {
            if (++attempts >= 3) return true;
            if (raiseError(openFailure()) != ErrorChoice::Retry) return false;
        }
    };
    answer = ErrorChoice::Retry;
    EXPECT_TRUE(guarded(openTable, [] { return false; }));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(shown.size(), 2u);

    attempts = 0;
    answer = ErrorChoice::BreakOff;
    bool ok = guarded(openTable, [&](const Interruption& why) {
        EXPECT_TRUE(why.error);
        EXPECT_EQ(why.error->operation, "DFUSE");
        return false;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(attempts, 1);

    answer = ErrorChoice::Ignore;
    EXPECT_EQ(raiseError(openFailure()), ErrorChoice::Ignore);
    EXPECT_TRUE(log().empty());  // only the end of the program writes the log
}

// guarded() turns a foreign exception into an ErrorInfo whose description is the exception's text.
// The dialog answers Retry, but the body has already been unwound, so the recovery part runs after
// a single dialog.
TEST_F(RuntimeServices, OtherExceptionsAreRuntimeErrorsThatCannotBeRetried) {
    answer = ErrorChoice::Retry;  // not offered: the work has been left
    std::string seen;
    guarded([&] { throw std::runtime_error("Il carattere \"漢\" non è ammesso"); },
            [&](const Interruption& why) { seen = why.error ? why.error->description : ""; });
    EXPECT_EQ(seen, "Il carattere \"漢\" non è ammesso");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].canRetry);
    EXPECT_FALSE(shown[0].canIgnore);
}

TEST_F(RuntimeServices, EndingTheProgramWritesTheLogWithoutPasswordsThenRunsExitRoutines) {
    std::vector<std::string> ran;
    addExitProcedure("EXITMENU", [&] { ran.push_back("close"); });
    addExitProcedure([&] { ran.push_back("commit"); });
    answer = ErrorChoice::Quit;
    // Both contexts must be named objects that live until the log is written; it lists them
    // innermost first.
    CallContext menu("MenuExe");
    CallContext post("DETTAGLITrn");
    ErrorInfo info = openFailure();
    // Secrets in free text come in two forms here, bare after "=" and quoted after ":". The user
    // name behind them must survive, so redaction may not swallow the rest of the line.
    info.description = "Accesso negato per pwd=abc123, parola: 'xyz789' utente ROSSI";
    info.osCode = 13;
    try {
        // ProgramEnd has to pass through guarded() without being taken for an error; otherwise the
        // recovery part would run and the program would go on.
        guarded([&] { raiseError(info); },
                [] { ADD_FAILURE() << "ending the program is no break-off"; });
        ADD_FAILURE() << "the program did not end";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.code, 1);
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"commit", "close"}));
    std::string text = log();
    EXPECT_NE(text.find("---- "), std::string::npos);
    EXPECT_NE(text.find("DBFCDX/1001"), std::string::npos) << text;
    EXPECT_NE(text.find("(DFUSE)"), std::string::npos) << text;
    EXPECT_NE(text.find("tabella=\"DETTAGLI\""), std::string::npos) << text;
    EXPECT_NE(text.find("password=[omesso]"), std::string::npos) << text;
    EXPECT_NE(text.find("Contesto: DETTAGLITrn < MenuExe"), std::string::npos) << text;
    EXPECT_NE(text.find("Errore di sistema: 13"), std::string::npos) << text;
    EXPECT_NE(text.find("ROSSI"), std::string::npos) << text;
    for (const char* secret : {"Segreta!42", "abc123", "xyz789"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
}

// With no recovery part to go to, BreakOff is as final as Quit: the log is written, the exit
// routines run and the program ends.
TEST_F(RuntimeServices, BreakOffOutsideAnyGuardedSectionEndsTheProgram) {
    EXPECT_THROW(raiseError(openFailure()), ProgramEnd);
    EXPECT_NE(log().find("Impossibile aprire la tabella"), std::string::npos);
    EXPECT_TRUE(ExitProcedures::instance().ran());
}

TEST_F(RuntimeServices, LogAppendsAndReportsAFailedWrite) {
    ErrorLog log(folder.path() / ErrorLog::kFileName);
    ErrorInfo info = openFailure();
    ASSERT_TRUE(log.append(info, "prima"));
    ASSERT_TRUE(log.append(info, "seconda"));
    std::string text = this->log();
    EXPECT_LT(text.find("Esito: prima"), text.find("Esito: seconda"));
    EXPECT_FALSE(ErrorLog(folder.path() / "missing" / "DBSTART.LOG").append(info, "x"));
    // Key names match in any case, and blanks around the separator are kept. A quoted value goes
    // as a whole, a bare one ends at the comma: "Pwd:x,y" loses x and keeps y.
    EXPECT_EQ(ErrorLog::redact("PassWord = \"a b\"; Pwd:x,y token=t"),
              "PassWord = [omesso]; Pwd:[omesso],y token=[omesso]");
    EXPECT_EQ(ErrorLog::redact("passaggio alla tabella"), "passaggio alla tabella");
}

TEST_F(RuntimeServices, ExitRoutinesRunOnceLastFirstEvenWhenOneFails) {
    std::string order;
    addExitProcedure("primo", [&] { order += "1"; });
    // The failing routine adds its digit before it throws, so "321" shows that "primo" still runs
    // after it. The failure comes back as one report and is logged under the routine's name.
    addExitProcedure("secondo", [&] {
        order += "2";
        throw std::runtime_error("commit non riuscito");
    });
    addExitProcedure("terzo", [&] { order += "3"; });
    std::vector<std::string> reports = ExitProcedures::instance().run();
    EXPECT_EQ(order, "321");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("commit non riuscito"), std::string::npos);
    EXPECT_NE(log().find("secondo"), std::string::npos);
    // A second run() and the later QUIT() find the routines already run, so order stays "321".
    EXPECT_TRUE(ExitProcedures::instance().run().empty());
    try {
        QUIT();
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.code, 0);
    }
    EXPECT_EQ(order, "321");
}
