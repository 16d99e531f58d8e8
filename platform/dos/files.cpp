// Files through DOS handles: open (3Dh), read (3Fh), seek (42h), close (3Eh). A name that
// opens a device (CON, NUL, AUX, COM1, PRN...) is a file that cannot be opened: IOCTL 4400h
// says so before a byte is read, so the door never waits on a device. Nor does it wait on the
// local console for a diskette: a path on the other letter of a PC's one floppy drive is refused
// before DOS would ask for the swap.
#include "platform/files.h"

#include "platform/dos/dos_calls.h"

namespace {

// At most one file is open at a time (each stage of the visit closes its file before the next
// opens one); the second slot is spare, so that a stage that held two would still work.
constinit host_file slots[2] = {};

void close_handle(std::uint16_t handle) {
    dos_regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    int21(r);
}

// The drive a path is on, 1 for A: on; the current drive (function 19h) for a path without one.
std::uint8_t drive_of(const char* path) {
    const char letter = static_cast<char>(path[0] | 0x20);
    if (letter >= 'a' && letter <= 'z' && path[1] == ':')
        return static_cast<std::uint8_t>(letter - 'a' + 1);
    dos_regs r;
    r.ax = 0x1900;
    int21(r);
    return static_cast<std::uint8_t>((r.ax & 0xFF) + 1);
}

// When one drive answers to two letters (A: and B: on a PC with one floppy drive), DOS asks the
// local console to swap diskettes, "Insert diskette for drive B:", and waits for a key before
// it opens a file through the other letter. IOCTL 440Eh tells which letter the drive last
// answered to (AL = 0: it has only one); a path through another one is not opened. A DOS that
// does not know 440Eh (before 3.2), or a letter that is no drive, leaves it to the open.
bool drive_would_ask_for_swap(const char* path) {
    const std::uint8_t drive = drive_of(path);
    dos_regs r;
    r.ax = 0x440E;
    r.bx = drive;
    if (!int21(r)) return false;
    const auto last = static_cast<std::uint8_t>(r.ax & 0xFF);
    return last != 0 && last != drive;
}

}  // namespace

host_file* file_open(const char* path) {
    if (drive_would_ask_for_swap(path)) return nullptr;
    dos_regs r;
    r.ax = 0x3D00;  // read only, compatibility mode, as the C library opens for reading
    r.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(path));
    if (!int21(r)) return nullptr;
    const std::uint16_t handle = r.ax;
    if (is_device(handle)) {
        close_handle(handle);
        return nullptr;
    }
    for (host_file& slot : slots) {
        if (slot.in_use) continue;
        slot = {handle, true};
        return &slot;
    }
    close_handle(handle);
    return nullptr;
}

// DOS names are case-blind already.
host_file* file_open_as_named(const char* path) { return file_open(path); }

std::uint64_t file_size(const host_file& file) {
    std::uint32_t position = 0, size = 0;
    return position_and_size(file.handle, position, size) ? size : 0;
}

bool file_seek(host_file& file, std::int64_t offset) {
    if (offset < 0 || offset > 0x7FFFFFFF) return false;
    std::uint32_t at = 0;
    return move_file_pointer(file.handle, 0, static_cast<std::uint32_t>(offset), at);
}

std::size_t file_read(host_file& file, void* into, std::size_t count) {
    const std::uint32_t at = std::uint32_t{program_segment()} * 16 +
                             static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(into));
    return read_to_linear(file.handle, at, static_cast<std::uint32_t>(count));  // as wide on DOS
}

std::uint32_t read_to_linear(std::uint16_t handle, std::uint32_t to, std::uint32_t count) {
    constexpr std::uint32_t LARGEST_PIECE = 0x8000;  // below 64 KiB from any offset under 16
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t left = count - done;
        const std::uint32_t place = to + done;
        dos_regs r;
        r.ax = 0x3F00;
        r.bx = handle;
        r.cx = static_cast<std::uint16_t>(left < LARGEST_PIECE ? left : LARGEST_PIECE);
        r.dx = static_cast<std::uint16_t>(place & 15);
        if (!int21_in(r, static_cast<std::uint16_t>(place >> 4)) || r.ax == 0) break;
        done += r.ax;
    }
    return done;
}

void file_close(host_file* file) {
    if (!file) return;
    close_handle(file->handle);
    file->in_use = false;
}
