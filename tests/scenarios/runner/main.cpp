// scenario_runner FILE...: runs each scenario and prints PASS or the failing
// step; the exit status is 0 only when every scenario passed.
#include <iostream>

#include "tests/scenarios/runner/scenario.h"

int main(int argc, char** argv) {
    using namespace corvenzia::scenario;
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " FILE.scn...\n";
        return 2;
    }
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        Outcome o;
        try {
            o = runScenario(parseScenario(argv[i]));
        } catch (const std::exception& e) {
            o.passed = false;
            o.report = std::string("FAIL ") + e.what();
        }
        std::cout << o.report << "\n";
        failed += !o.passed;
    }
    return failed ? 1 : 0;
}
