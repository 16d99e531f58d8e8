// The heap, as the C library gives it. A large buffer is aligned to huge pages and faulted in at
// once: faulting it in page by page inside the read costs more than the read itself. A large
// file is mapped instead, under a read lease that keeps its bytes for the mapping.
#include "platform/memory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/posix/host_file.h"

namespace {

constexpr std::size_t HUGE_PAGE = 2u << 20;
// From here on a buffer is rounded up to whole huge pages: at most a huge page is left unused.
constexpr std::size_t HUGE_FROM = HUGE_PAGE / 2;

}  // namespace

void* buffer_alloc(std::size_t size) {
    if (size < HUGE_FROM) return std::malloc(size);
    if (size > SIZE_MAX - HUGE_PAGE) return nullptr;
    const std::size_t length = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* buffer = std::aligned_alloc(HUGE_PAGE, length);
    if (!buffer) return nullptr;
    // Advice only: without huge pages or prefaulting the buffer is the same, only slower.
    ::madvise(buffer, length, MADV_HUGEPAGE);
    ::madvise(buffer, length, MADV_POPULATE_WRITE);
    return buffer;
}

void buffer_free(void* buffer) { std::free(buffer); }

// A mapped file reads as the file is now, not as it was: shortened, the pages past its new end
// fault. So the file is mapped only under a read lease, which holds back whoever opens it to
// write or truncates it until the lease is given back. Told of that by the lease's signal, the
// program first copies the pages it holds into memory of its own, put where the mapping was:
// the bytes stay those of the file when it was opened, as a buffer filled by a read would.
namespace {

// Below this, a read into the heap costs less than the lease and the mapping.
constexpr std::size_t MAP_FROM = 64u << 10;

struct held_pages {
    void* at = nullptr;
    std::size_t length = 0;  // whole pages
    int fd = -1;
    bool copied = false;
};
held_pages held;
struct sigaction before_lease;

int lease_signal() { return SIGRTMIN; }

// Only calls that are safe in a handler, and the bytes copied once. A signal sent by a process
// rather than by the lease does what it did without ours: it ends the program.
void on_lease_break(int sig, siginfo_t* info, void*) {
    if (info->si_code <= 0) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);  // pending until this returns, as the signal is blocked here
        return;
    }
    if (held.at && !held.copied) {
        void* copy = ::mmap(nullptr, held.length, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy != MAP_FAILED) {
            std::memcpy(copy, held.at, held.length);
            if (::mremap(copy, held.length, held.length, MREMAP_MAYMOVE | MREMAP_FIXED, held.at) ==
                MAP_FAILED)
                ::munmap(copy, held.length);
        }
        held.copied = true;
    }
    if (held.fd >= 0) ::fcntl(held.fd, F_SETLEASE, F_UNLCK);
}

std::size_t whole_pages(std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

void lease_signal_blocked(bool blocked) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, lease_signal());
    ::sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &only, nullptr);
}

// The lease, once the handler is in place; false with neither left behind. Only the file's
// owner (or a process allowed to) gets one, and none while anyone has the file open to write.
bool take_lease(int fd) {
    struct sigaction keep {};
    keep.sa_sigaction = on_lease_break;
    keep.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&keep.sa_mask);
    if (::sigaction(lease_signal(), &keep, &before_lease) != 0) return false;
    if (::fcntl(fd, F_SETSIG, lease_signal()) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return true;
    ::sigaction(lease_signal(), &before_lease, nullptr);
    return false;
}

// With the signal blocked since the lease was taken. One that came meanwhile is taken by the
// handler, with nothing held, before the action from before comes back.
void give_lease_back(int fd) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    held = {};
    lease_signal_blocked(false);
    ::sigaction(lease_signal(), &before_lease, nullptr);
}

}  // namespace

const unsigned char* file_pages(host_file& file, std::size_t size) {
    if (size < MAP_FROM || held.at) return nullptr;
    lease_signal_blocked(true);  // a break during the set-up is acted on once the pages are held
    if (!take_lease(file.fd)) {
        lease_signal_blocked(false);
        return nullptr;
    }
    // Under the lease the file keeps its size: one shorter than asked for is not mapped. Its
    // pages are mapped as they are first read: faulting them in all at once first (populating)
    // holds the first byte back and measures no cheaper over the whole template.
    struct stat st;
    void* at = MAP_FAILED;
    if (::fstat(file.fd, &st) == 0 && st.st_size >= 0 &&
        static_cast<std::uint64_t>(st.st_size) >= size)
        at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (at == MAP_FAILED) {
        give_lease_back(file.fd);
        return nullptr;
    }
    held = {at, whole_pages(size), file.fd, false};
    lease_signal_blocked(false);
    return static_cast<const unsigned char*>(at);
}

void file_pages_free(host_file& file) {
    if (!held.at || held.fd != file.fd) return;
    lease_signal_blocked(true);
    ::munmap(held.at, held.length);
    give_lease_back(file.fd);
}

// One address space: what buffer_alloc cannot give cannot be had in pieces either.
struct piece_buffer {};
piece_buffer* pieces_alloc(std::uint64_t) { return nullptr; }
std::uint64_t pieces_fill(piece_buffer&, host_file&, std::uint64_t) { return 0; }
void pieces_copy(const piece_buffer&, std::uint64_t, void*, std::size_t) {}
void pieces_free(piece_buffer*) {}
