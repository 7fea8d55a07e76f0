// Files of a folder that other people can write. Any name there may have been
// made a link to one of the user's own files, or swapped for one, so:
//   - an existing file is opened only at its own name, never through a link,
//     and used only when it is a plain file (not a folder, a pipe, a device);
//   - a new file is made under a fresh random name that nobody could have
//     prepared, written, synced, and only then given its name, which replaces
//     whatever was there (a link included) without writing through it.
// And the writes that make a save are made durable before the save is said to
// be done: see the sync points at the end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace corvenzia {

// Opens an existing file without following a link at its name; only a plain
// file is kept. `flags`: O_RDONLY, O_RDWR, O_WRONLY | O_APPEND ...
// (O_NOFOLLOW and O_CLOEXEC are added). Returns the descriptor, or -1 with
// errno set: ELOOP for a link, EINVAL for something that is not a plain file.
int openExisting(const std::filesystem::path& path, int flags);

// A new file beside `target`, made under a fresh random name with
// O_CREAT | O_EXCL | O_NOFOLLOW, that takes the target's name at commit().
// Dropped without a commit, it is removed.
class FreshFile {
  public:
    FreshFile() = default;
    ~FreshFile();
    FreshFile(const FreshFile&) = delete;
    FreshFile& operator=(const FreshFile&) = delete;

    // Makes the file with `mode` (less the umask); 0 or the errno.
    int create(const std::filesystem::path& target, mode_t mode = 0666);

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return temp_; }      // while written
    const std::filesystem::path& target() const { return target_; }  // once committed
    bool committed() const { return committed_; }

    // Syncs the file, gives it the target's name and syncs the folder; 0 or the
    // errno. `replace` false: a file (or link) under the target's name refuses
    // it with EEXIST. The descriptor stays open on the file, now at its name.
    int commit(bool replace = true) { return commitAs(target_, replace); }
    // The same under another name than the one given at create().
    int commitAs(const std::filesystem::path& target, bool replace);
    // Hands the descriptor over (the caller closes it); nothing is removed
    // after a commit.
    int release();
    // Closes and removes the file unless it was committed.
    void abandon();

  private:
    std::filesystem::path target_, temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// `n` letters and digits from the system's random source, for names that
// nobody can foresee.
std::string freshLetters(std::size_t n);

// Writes all of `data` at the descriptor's position; 0 or the errno. A write
// beyond the process's file-size limit gives EFBIG (SIGXFSZ ignored).
int writeAllTo(int fd, const void* data, std::size_t size);

// The data of one file on the disk, and a folder's list of names (after a
// file was made or renamed in it); 0 or the errno.
int syncFile(int fd);
int syncFolder(const std::filesystem::path& folder);

// The operating system's error in Italian words first, its own text after:
// "file troppo grande (File too large)".
std::string fileErrorText(int err);

// --- sync points -------------------------------------------------------------
// The files written since the last sync point are synced together at the
// next one: the release of a lock while nothing holds the sync points back,
// or the end of the outermost hold (a save under way, a table's file lock),
// so a save, an import or a rebuild costs one sync of each file it wrote.

// A write to the file behind `fd` reached it.
void noteWritten(int fd);
// Before `fd` is closed: syncs it if it was written since; 0 or the errno.
int syncBeforeClose(int fd);
// Syncs every file written since the last sync point, unless a hold is under
// way; 0 or the first errno.
int syncPoint();
// Holds the sync points back; the release of the outermost hold is one.
void holdSyncs();
int releaseSyncs();
// Syncs every file written since the last sync point, holds or not.
int syncWritten();

}  // namespace corvenzia
