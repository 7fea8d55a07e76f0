// The mark that a save is under way: while a registration is saved, modified
// or deleted (its row and the actuals of its budget line written one after the
// other), or the actuals are rebuilt, the working folder holds a file
//
//     SALVATAGGIO-<computer>-<process>-<random letters>.MRK
//
// that the saving program keeps locked. Every workstation sees the folder's
// marks. A mark whose lock nobody holds was left by a program that ended in
// the middle of a save (killed, crashed, switched off): the rows and the
// actuals may then disagree, and an index may be a key short. The start-up
// looks for such marks; the rebuild of the actuals removes them once it has
// brought the actuals in step.
#pragma once

#include <filesystem>

namespace corvenzia {

// Keeps the mark of this program's save in `folder` (by default the installed
// workspace's; none when there is none) while it lives. Nested marks of one
// program on one folder share one file. A mark that cannot be made (a folder
// that refuses new files) does not stop the save.
class SaveMark {
  public:
    SaveMark();
    explicit SaveMark(const std::filesystem::path& folder);
    ~SaveMark();
    SaveMark(const SaveMark&) = delete;
    SaveMark& operator=(const SaveMark&) = delete;

  private:
    std::filesystem::path folder_;
};

// True when `folder` holds the mark of a save that no running program holds:
// one that was interrupted.
bool saveWasInterrupted(const std::filesystem::path& folder);

// Removes the marks of interrupted saves (never the mark of a running save);
// returns how many it removed. Called once the actuals have been rebuilt
// under the file locks of the registrations and the budget.
int clearInterruptedSaves(const std::filesystem::path& folder);

}  // namespace corvenzia
