// Detection in the order OS/2, Windows, DESQview; the release picks its method from the whole
// flag word, so DESQview's own pause is used only where it is the one multitasker found.
#include "multitask/multitask.h"

#include "platform/waits.h"

namespace {

constexpr std::uint8_t OS2_MIN_MAJOR = 10;  // an OS/2 DOS box reports 10.x or 20.x
constexpr std::uint16_t WINDOWS_CHECK = 0x1600;
constexpr std::uint16_t RELEASE_SLICE = 0x1680;
constexpr std::uint8_t DESQVIEW_ABSENT = 0xFF;
constexpr std::uint16_t DESQVIEW_PAUSE[] = {0x101A, 0x1000, 0x1025};  // its stack, pause, back
constexpr unsigned OS2_SETTLE_MS = 17;

bool windows_answers(const dos_services& dos) {
    const far_address vector = dos.read_vector_2f();
    if (vector.segment == 0 && vector.offset == 0) return false;  // calling it would crash DOS
    const auto r = static_cast<std::int16_t>(dos.call_int2f(WINDOWS_CHECK));
    return r % 256 > 1;  // truncated toward zero: AH below 80h and AL at least 2
}

void release_slice(const dos_services& dos) { dos.call_int2f(RELEASE_SLICE); }

}  // namespace

void detect_multitaskers(const dos_services& dos, multitasker& found) {
    found.dos = &dos;
    if (dos.dos_major_version() >= OS2_MIN_MAJOR) found.flags |= MT_OS2;
    if (windows_answers(dos)) found.flags |= MT_WINDOWS;
    if (dos.desqview_check() != DESQVIEW_ABSENT) found.flags |= MT_DESQVIEW;
}

void give_up_time(const multitasker& mt) {
    if (mt.flags == 0) return;
    if (mt.flags == MT_DESQVIEW) {
        for (std::uint16_t ax : DESQVIEW_PAUSE) mt.dos->call_int15(ax);
        return;
    }
    if ((mt.flags & MT_OS2) && mt.flags != MT_OS2) wait_ms(OS2_SETTLE_MS);
    release_slice(*mt.dos);
}
