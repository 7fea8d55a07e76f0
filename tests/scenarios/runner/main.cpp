// scenario_runner [--screen qt] FILE...: runs each scenario and prints PASS or
// the failing step; the exit status is 0 only when every scenario passed.
// Without --screen the scenarios run on the scripted screen; "--screen qt"
// runs them on the Qt screen's real widgets, driven with key events and
// mouse clicks (on the offscreen platform unless QT_QPA_PLATFORM says other).
#include <iostream>
#include <string>

#include "tests/scenarios/runner/scenario.h"

int main(int argc, char** argv) {
    using namespace corvenzia::scenario;
    std::string screen = "scripted";
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--screen") {
        screen = argv[2];
        first = 3;
    }
    if (argc <= first) {
        std::cerr << "usage: " << argv[0] << " [--screen qt] FILE.scn...\n";
        return 2;
    }
    int failed = 0;
    for (int i = first; i < argc; ++i) {
        Outcome o;
        try {
            o = runScenario(parseScenario(argv[i]), screen);
        } catch (const std::exception& e) {
            o.passed = false;
            o.report = std::string("FAIL ") + e.what();
        }
        std::cout << o.report << "\n";
        failed += !o.passed;
    }
    return failed ? 1 : 0;
}
