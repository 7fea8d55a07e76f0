// Locks between workstations: two handles in one process conflict as two
// workstations do, and two real processes lose no update.
#include "platform/data/lock_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "platform/data/dbf_file.h"
#include "support/print_value.h"
#include "support/temp_folder.h"

using namespace corvenzia;
using corvenzia::testing::TempFolder;

namespace {

const std::vector<FieldDef> kCounter = {FieldDef::character("NAME", 8),
                                        FieldDef::numeric("COUNT", 10)};

// A table with `rows` rows whose COUNT is 0, and two handles on it that give
// up a refused lock quickly.
struct TwoStations {
    TempFolder dir;
    std::unique_ptr<DbfFile> a, b;

    explicit TwoStations(int rows = 2) {
        auto t = DbfFile::create(dir / "SHARED.DBF", "SHARED", kCounter);
        for (int i = 0; i < rows; ++i) {
            EXPECT_TRUE(t->appendBlank());
            t->put("NAME", "row" + std::to_string(i + 1));
            t->put("COUNT", 0);
            t->unlockRecords();
        }
        t->close();
        a = DbfFile::open(dir / "SHARED.DBF");
        b = DbfFile::open(dir / "SHARED.DBF");
        a->setLockWaitMs(20);
        b->setLockWaitMs(20);
    }
};

// The range another handle holds locked at `offset` as F_OFD_GETLK sees it
// from a handle of its own: {start, length}, or {-1, 0} when the byte is free.
std::pair<off_t, off_t> heldAt(const std::filesystem::path& file, off_t offset) {
    const int fd = ::open(file.c_str(), O_RDWR);
    EXPECT_GE(fd, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    EXPECT_EQ(fcntl(fd, F_OFD_GETLK, &fl), 0);
    ::close(fd);
    if (fl.l_type == F_UNLCK) return {-1, 0};
    return {fl.l_start, fl.l_len};
}

}  // namespace

// The lock bytes other xBase programs look at, as literal numbers: a row lock
// is the one byte 0x7FFFFFFE - recno, the append lock 0x7FFFFFFE itself, the
// file lock the 0x07FFFFFF bytes that end there. Seen from a handle that is
// not ours, so a shifted offset cannot agree with itself.
TEST(Locks, LockBytesSitAtTheConventionalOffsets) {
    TwoStations s(3);
    const auto file = s.dir / "SHARED.DBF";
    const std::pair<off_t, off_t> none{-1, 0};

    ASSERT_TRUE(s.a->lockRecord(3));
    EXPECT_EQ(heldAt(file, 0x7FFFFFFB), std::make_pair(off_t{0x7FFFFFFB}, off_t{1}));
    EXPECT_EQ(heldAt(file, 0x7FFFFFFA), none);
    EXPECT_EQ(heldAt(file, 0x7FFFFFFC), none);
    s.a->unlockRecords();
    EXPECT_EQ(heldAt(file, 0x7FFFFFFB), none);

    {
        const int fd = ::open(file.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        LockManager appender(fd, "SHARED");
        ASSERT_TRUE(appender.lockAppend());
        EXPECT_EQ(heldAt(file, 0x7FFFFFFE), std::make_pair(off_t{0x7FFFFFFE}, off_t{1}));
        EXPECT_EQ(heldAt(file, 0x7FFFFFFD), none);
        EXPECT_EQ(heldAt(file, 0x7FFFFFFF), none);
        appender.unlockAppend();
        ::close(fd);
    }

    ASSERT_TRUE(s.a->lockFile());
    EXPECT_EQ(heldAt(file, 0x78000000), std::make_pair(off_t{0x78000000}, off_t{0x07FFFFFF}));
    EXPECT_EQ(heldAt(file, 0x7FFFFFFE), std::make_pair(off_t{0x78000000}, off_t{0x07FFFFFF}));
    EXPECT_EQ(heldAt(file, 0x77FFFFFF), none);
    EXPECT_EQ(heldAt(file, 0x7FFFFFFF), none);
    s.a->unlockFile();
    EXPECT_EQ(heldAt(file, 0x78000000), none);
}

TEST(Locks, RecordLockAndFileLockExcludeEachOtherAcrossHandles) {
    TwoStations s;
    // A row lock keeps others off that row and off the whole file, not off other rows.
    ASSERT_TRUE(s.a->lockRecord(1));
    EXPECT_FALSE(s.b->lockRecord(1));
    EXPECT_FALSE(s.b->lockFile());
    EXPECT_TRUE(s.b->lockRecord(2));
    s.b->unlockRecords();
    s.a->unlockRecords();
    EXPECT_FALSE(s.a->lockRecord(99));  // no such row: refused, and nothing stays locked
    EXPECT_TRUE(s.b->lockFile());

    // A file lock keeps others off every row and off appending.
    EXPECT_FALSE(s.a->lockRecord(1));
    EXPECT_FALSE(s.a->lockRecord(2));
    EXPECT_FALSE(s.a->appendBlank());
    EXPECT_FALSE(s.a->lockFile());
    s.b->unlockFile();
    EXPECT_TRUE(s.a->lockRecord(2));
    EXPECT_TRUE(s.a->appendBlank());
    EXPECT_EQ(s.a->recNo(), 3u);
    EXPECT_TRUE(s.a->recordLocked(3));  // the appended row comes locked
    EXPECT_FALSE(s.b->lockRecord(3));
}

TEST(Locks, AHandlesOwnFileAndRecordLocksCoexist) {
    TwoStations s;
    ASSERT_TRUE(s.a->lockRecord(1));
    ASSERT_TRUE(s.a->lockFile());
    ASSERT_TRUE(s.a->appendBlank());  // under its own file lock, with its own row lock
    EXPECT_EQ(s.a->lockedRecords(), (std::vector<uint32_t>{1, 3}));

    // Releasing the file keeps the rows: no one can slip into them.
    s.a->unlockFile();
    EXPECT_FALSE(s.b->lockRecord(1));
    EXPECT_FALSE(s.b->lockRecord(3));
    EXPECT_TRUE(s.b->lockRecord(2));
    s.b->unlockRecords();

    // Releasing the rows keeps the file.
    ASSERT_TRUE(s.a->lockFile());
    s.a->unlockRecords();
    EXPECT_FALSE(s.b->lockRecord(1));
    EXPECT_FALSE(s.b->lockRecord(2));
    s.a->unlockFile();
    EXPECT_TRUE(s.b->lockRecord(1));
    EXPECT_TRUE(s.b->lockFile());
}

TEST(Locks, AppendLockSitsInsideTheFileRegion) {
    TempFolder dir;
    auto path = dir / "L.DBF";
    DbfFile::create(path, "L", kCounter)->close();
    int fa = ::open(path.c_str(), O_RDWR), fb = ::open(path.c_str(), O_RDWR);
    {
        LockManager a(fa, "L"), b(fb, "L");
        a.setWaitMs(10);
        b.setWaitMs(10);
        ASSERT_TRUE(a.lockAppend());
        EXPECT_FALSE(b.lockAppend());
        EXPECT_FALSE(b.lockFile());
        EXPECT_TRUE(b.lockRecord(1));
        b.unlockRecords();
        // Own file lock over own append lock; dropping the file keeps the append byte.
        ASSERT_TRUE(a.lockFile());
        a.unlockFile();
        EXPECT_FALSE(b.lockAppend());
        EXPECT_TRUE(b.lockRecord(7));
        a.unlockAll();
        EXPECT_TRUE(b.lockAppend());
    }
    ::close(fa);
    ::close(fb);
}

TEST(Locks, ARefusedLockRetriesUntilTheOtherSideReleases) {
    TwoStations s;
    s.b->setLockWaitMs(10000);
    ASSERT_TRUE(s.a->lockFile());
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.a->unlockFile();
    });
    EXPECT_TRUE(s.b->lockRecord(1));
    holder.join();
}

TEST(Locks, LockedReadSeesTheOtherHandlesWrite) {
    TwoStations s;
    s.a->goTo(1);
    ASSERT_EQ(s.a->get("COUNT"), Value(0));

    ASSERT_TRUE(s.b->lockRecord(1));
    s.b->goTo(1);
    s.b->put("COUNT", 41);
    s.a->goTo(1);
    EXPECT_EQ(s.a->get("COUNT"), Value(0));  // not written before the release
    s.b->unlockRecords();

    EXPECT_EQ(s.a->get("COUNT"), Value(0));  // what a read before the lock saw
    ASSERT_TRUE(s.a->lockRecord());
    EXPECT_EQ(s.a->get("COUNT"), Value(41));  // the lock re-reads the row
    s.a->unlockRecords();

    // An append by the other handle shows up at the end of a walk and in the count.
    s.a->goBottom();
    ASSERT_TRUE(s.b->appendBlank());
    s.b->put("NAME", "new");
    s.b->unlockRecords();
    s.a->skip();
    EXPECT_FALSE(s.a->eof());
    EXPECT_EQ(s.a->recNo(), 3u);
    EXPECT_EQ(s.a->get("NAME"), Value("new     "));
    EXPECT_EQ(s.a->recCount(), 3u);
}

TEST(Locks, RecordAndFileLocksExcludeEachOtherAcrossProcesses) {
    TwoStations s;  // s.a plays this workstation; the child opens its own handle
    // Closed on every way out, so a failed step never leaves the child waiting.
    struct Pipes {
        int toChild[2] = {-1, -1}, toParent[2] = {-1, -1};
        ~Pipes() {
            for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
                if (fd >= 0) ::close(fd);
        }
    } pipes;
    int* toChild = pipes.toChild;
    int* toParent = pipes.toParent;
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(toChild[1]);  // so that the parent's going away ends our reads
        ::close(toParent[0]);
        int code = 0;
        try {
            auto t = DbfFile::open(s.dir / "SHARED.DBF");
            char c = 0;
            auto tell = [&](char m) { code |= write(toParent[1], &m, 1) != 1; };
            auto await = [&] { code |= read(toChild[0], &c, 1) != 1; };
            if (!t->lockRecord(1)) code = 3;
            tell('r');
            await();
            t->unlockRecords();
            if (!t->lockFile()) code = 4;
            tell('f');
            await();
            t->unlockFile();
            tell('d');
        } catch (...) {
            code = 2;
        }
        _exit(code);
    }
    char m = 0;
    auto await = [&] { ASSERT_EQ(read(toParent[0], &m, 1), 1); };
    auto tell = [&] { ASSERT_EQ(write(toChild[1], "g", 1), 1); };

    await();
    EXPECT_EQ(m, 'r');  // the other process holds row 1
    EXPECT_FALSE(s.a->lockFile());
    EXPECT_FALSE(s.a->lockRecord(1));
    EXPECT_TRUE(s.a->lockRecord(2));
    s.a->unlockRecords();
    tell();
    await();
    EXPECT_EQ(m, 'f');  // the other process holds the file
    EXPECT_FALSE(s.a->lockRecord(1));
    EXPECT_FALSE(s.a->lockRecord(2));
    EXPECT_FALSE(s.a->appendBlank());
    tell();
    await();
    EXPECT_EQ(m, 'd');
    EXPECT_TRUE(s.a->lockFile());

    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Locks, TwoProcessesLoseNoUpdate) {
    TempFolder dir;
    auto path = dir / "COUNTER.DBF";
    {
        auto t = DbfFile::create(path, "COUNTER", kCounter);
        ASSERT_TRUE(t->appendBlank());
        t->put("COUNT", 0);
        t->unlockRecords();
    }
    constexpr int kRounds = 300;
    constexpr int kProcesses = 2;

    // Each process: read-modify-write of row 1 under its record lock, and one
    // locked append per round, on its own handle.
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 0;
            try {
                auto t = DbfFile::open(path);
                t->setLockWaitMs(200);
                auto persist = [](const std::function<bool()>& lock) {
                    for (int tries = 0; !lock(); ++tries)
                        if (tries > 100) throw std::runtime_error("lock never granted");
                };
                for (int i = 0; i < kRounds; ++i) {
                    persist([&] { return t->lockRecord(1); });
                    t->goTo(1);
                    t->put("COUNT", t->get("COUNT").number() + Decimal(1));
                    t->unlockRecords();
                    persist([&] { return t->appendBlank(); });
                    t->put("NAME", "p" + std::to_string(p));
                    t->put("COUNT", i);
                    t->unlockRecords();
                }
                t->close();
            } catch (...) {
                code = 2;
            }
            _exit(code);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    auto t = DbfFile::open(path);
    EXPECT_EQ(t->get("COUNT"), Value(kRounds * kProcesses));
    ASSERT_EQ(t->recCount(), 1u + kRounds * kProcesses);
    // Every appended row is whole: each process's rows carry 0 .. kRounds-1 in order.
    std::vector<int> next(kProcesses, 0);
    for (t->goTo(2); !t->eof(); t->skip()) {
        std::string name = t->get("NAME").text();
        ASSERT_EQ(name[0], 'p');
        int p = name[1] - '0';
        ASSERT_TRUE(p >= 0 && p < kProcesses) << name;
        EXPECT_EQ(t->get("COUNT"), Value(next[p]++));
    }
    EXPECT_EQ(next, std::vector<int>(kProcesses, kRounds));
    EXPECT_EQ(std::filesystem::file_size(path),
              t->headerLength() + t->recCount() * t->recordLength() + 1);
}
