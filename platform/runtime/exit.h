// Exit routines: what runs when the program ends. The data layer registers the
// procedure that commits each open table's pending changes (rolling them back
// when the commit fails) and closes it; the application may register more.
// They run once, the last registered first, each even when another fails.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace corvenzia {

class ExitProcedures {
  public:
    static ExitProcedures& instance();

    void add(std::string name, std::function<void()> procedure);
    // Runs every procedure once, the last added first. A procedure that throws
    // is reported on stderr and in the error log, and the others still run.
    // Returns the reports; a second call runs nothing and returns nothing.
    std::vector<std::string> run();
    bool ran() const { return ran_; }
    size_t size() const { return procedures_.size(); }
    // Forgets every procedure and that they ran (a fresh program run, for tests).
    void reset();

  private:
    struct Entry {
        std::string name;
        std::function<void()> procedure;
    };
    std::vector<Entry> procedures_;
    bool ran_ = false;
};

void addExitProcedure(std::function<void()> procedure);
void addExitProcedure(std::string name, std::function<void()> procedure);
void runExitProcedures();

// Thrown by a program-end hook that ends the run by unwinding (tests, and a
// screen that must leave its event loop). It is no std::exception, so no
// recovery part and no catch of std::exception stops the end of the program.
struct ProgramEnd {
    int code;
};

// How the program finally ends; std::exit when none is set.
void setProgramEnd(std::function<void(int code)> end);

// Ends the program at once after the exit routines.
[[noreturn]] void QUIT(int code = 0);

}  // namespace corvenzia
