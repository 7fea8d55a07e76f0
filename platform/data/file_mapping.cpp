#include "platform/data/file_mapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace corvenzia {

bool onLocalDisk(int fd) {
    struct statfs s {};
    if (::fstatfs(fd, &s) != 0) return false;
    switch (static_cast<unsigned long>(s.f_type)) {
        case 0xEF53UL:      // ext2/3/4
        case 0x58465342UL:  // XFS
        case 0x9123683EUL:  // Btrfs
        case 0x01021994UL:  // tmpfs
        case 0x858458F6UL:  // ramfs
        case 0xF2F52010UL:  // F2FS
        case 0x2FC12FC1UL:  // ZFS
        case 0xCA451A4EUL:  // bcachefs
        case 0x794C7630UL:  // overlay
        case 0x4D44UL:      // FAT
        case 0x2011BAB0UL:  // exFAT
        case 0x7366746EUL:  // NTFS
            return true;
        default:
            return false;
    }
}

namespace {

// The live mappings, where the fault handler looks for the address it was
// given. Lock-free, as a signal handler needs.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> start{0};  // 0: not (yet) a mapping
    std::atomic<std::size_t> length{0};
    std::atomic<bool> cut{false};
};
constexpr int kSlots = 256;
Slot slots[kSlots];

struct sigaction previousBus;
uintptr_t pageSize = 4096;
bool guarded = false;

void onBus(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR) {
        for (Slot& s : slots) {
            const uintptr_t start = s.start.load(std::memory_order_acquire);
            if (start == 0 || at < start || at - start >= s.length.load(std::memory_order_relaxed))
                continue;
            // Zeros where the lost page was: the read goes on, and its owner
            // finds the mapping cut.
            void* page = reinterpret_cast<void*>(at & ~(pageSize - 1));
            if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
                MAP_FAILED)
                break;
            s.cut.store(true, std::memory_order_relaxed);
            return;
        }
    }
    // Not a page of ours: what would have happened without this handler.
    if (previousBus.sa_flags & SA_SIGINFO) {
        previousBus.sa_sigaction(sig, info, context);
        return;
    }
    if (previousBus.sa_handler != SIG_DFL && previousBus.sa_handler != SIG_IGN) {
        previousBus.sa_handler(sig);
        return;
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered as the handler returns
}

void installGuard() {
    pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction act {};
    act.sa_sigaction = onBus;
    act.sa_flags = SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    guarded = ::sigaction(SIGBUS, &act, &previousBus) == 0;
}

}  // namespace

std::unique_ptr<FileMapping> FileMapping::map(int fd, std::size_t length) {
    static std::once_flag once;
    std::call_once(once, installGuard);
    if (!guarded || length == 0) return nullptr;
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i) {
        bool free = false;
        if (slots[i].taken.compare_exchange_strong(free, true)) slot = i;
    }
    if (slot < 0) return nullptr;
    void* m = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
        slots[slot].taken = false;
        return nullptr;
    }
    // Reads land anywhere: no reading ahead around them.
    ::madvise(m, length, MADV_RANDOM);
    Slot& s = slots[slot];
    s.cut = false;
    s.length.store(length, std::memory_order_relaxed);
    s.start.store(reinterpret_cast<uintptr_t>(m), std::memory_order_release);
    return std::unique_ptr<FileMapping>(
        new FileMapping(static_cast<const uint8_t*>(m), length, slot, &s.cut));
}

FileMapping::~FileMapping() {
    Slot& s = slots[slot_];
    s.start.store(0, std::memory_order_release);
    ::munmap(const_cast<uint8_t*>(data_), length_);
    s.taken = false;
}

}  // namespace corvenzia
