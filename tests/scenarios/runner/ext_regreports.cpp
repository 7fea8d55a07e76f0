// The registration reports' sample folder in scenarios.
//
// Folders:
//   folder registration-sample   every table of the dictionary, with the
//                                registration sample of
//                                tests/registration-reports/registration_sample.h
#include "platform/data/workspace.h"
#include "tests/registration-reports/registration_sample.h"
#include "tests/scenarios/runner/runner_tables.h"
#include "tests/scenarios/runner/scenario.h"

namespace corvenzia::scenario {
namespace {

void registrationSample(const std::filesystem::path& folder, const std::vector<std::string>&) {
    fillNewFolder(folder, [](Workspace& ws) { testing::writeRegistrationSample(ws); });
}

Registrar regreports([](Registry& reg) {
    reg.folderKind("registration-sample", &registrationSample);
});

}  // namespace
}  // namespace corvenzia::scenario
