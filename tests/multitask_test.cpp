// Detection against scripted DOS answers, and the release each flag word calls for.
#include <gtest/gtest.h>

#include "multitask/multitask.h"
#include "tests/support/fake_platform.h"

namespace {

// Scripts what DOS, Windows and DESQview answer, then checks the flag word that detection builds
// from it and the calls made to give up time. The detection tests load a dos_script into the
// global fake, run detect_multitaskers and compare the flags or the logged events. The release
// test skips detection and passes each flag word straight to give_up_time.
struct detect_case {
    const char* name;
    dos_script dos;
    std::uint16_t flags;
};

// The vector comes last here, unlike in dos_script, so that it can have a default; that default is
// not zero, since a zero vector suppresses the Windows check.
dos_script script(std::uint8_t major, bool windows_unchanged, std::uint16_t int2f_ax,
                  std::uint8_t desqview_al, far_address vector = {0xC800, 0x0123}) {
    return dos_script{major, vector, windows_unchanged, int2f_ax, desqview_al};
}

// The rows sit on both sides of each limit: AL 01 is not counted but 02 is, AH 80 cancels an AL of
// 03 that would count by itself, and DOS 9 is plain where 10 is OS/2. For DESQview, AL FF means
// absent, while 00 and 02 both mean present.
const detect_case DETECT_CASES[] = {
    {"plain DOS, handler leaves AX", script(6, true, 0, 0xFF), 0},
    {"Windows answers AL 01: not counted", script(6, false, 0x0001, 0xFF), 0},
    {"Windows answers AL 02", script(6, false, 0x0302, 0xFF), MT_WINDOWS},
    {"Windows answers AL 80", script(6, false, 0x0080, 0xFF), MT_WINDOWS},
    {"Windows answers AL FF", script(6, false, 0x00FF, 0xFF), MT_WINDOWS},
    {"AH at 80 or above: absent", script(6, false, 0x8003, 0xFF), 0},
    {"AH FF, AL FF: absent", script(6, false, 0xFFFF, 0xFF), 0},
    {"DOS 9", script(9, true, 0, 0xFF), 0},
    {"DOS 10 is OS/2", script(10, true, 0, 0xFF), MT_OS2},
    {"DOS 20 is OS/2", script(20, true, 0, 0xFF), MT_OS2},
    {"DESQview alone", script(6, true, 0, 0x02), MT_DESQVIEW},
    {"DESQview under OS/2", script(20, true, 0, 0x00), MT_OS2 | MT_DESQVIEW},
    {"all three", script(20, false, 0x0004, 0x00), MT_OS2 | MT_WINDOWS | MT_DESQVIEW},
};

}  // namespace

TEST(Multitask, DetectsWhatAnswersItsCheck) {
    for (const detect_case& c : DETECT_CASES) {
        SCOPED_TRACE(c.name);
        fake_reset();
        fake.dos = c.dos;
        multitasker found;
        detect_multitaskers(scripted_dos(), found);
        EXPECT_EQ(found.flags, c.flags);
    }
}

TEST(Multitask, AZeroVectorMeansNoWindowsCheckIsMade) {
    fake_reset();
    // An answer of 0004 counts as Windows in the table above, so flags of 0 show that the question
    // was never put.
    fake.dos = script(6, false, 0x0004, 0xFF, {0, 0});
    multitasker found;
    detect_multitaskers(scripted_dos(), found);
    EXPECT_EQ(found.flags, 0);
    EXPECT_EQ(fake.events,
              (std::vector<std::string>{"dos version", "vector 2f", "desqview check"}));
}

TEST(Multitask, ChecksRunInOrder) {
    fake_reset();
    multitasker found;
    detect_multitaskers(scripted_dos(), found);
    EXPECT_EQ(fake.events, (std::vector<std::string>{"dos version", "vector 2f", "int2f 1600",
                                                     "desqview check"}));
}

TEST(Multitask, GiveUpTimeByTheWholeFlagWord) {
    using events = std::vector<std::string>;
    const events release = {"int2f 1680"};
    const events settle_then_release = {"wait 17", "int2f 1680"};
    const events desqview_pause = {"int15 101a", "int15 1000", "int15 1025"};
    // Indexed by the flag word itself, with DESQview as 1, Windows as 2 and OS/2 as 4. Row 3 shows
    // Windows taking precedence over DESQview's own pause; rows 5 to 7 add a wait before the
    // release once OS/2 has company.
    const events table[8] = {
        {},                   // 0: nothing
        desqview_pause,       // 1: DESQview alone
        release,              // 2: Windows
        release,              // 3: Windows and DESQview
        release,              // 4: OS/2 alone
        settle_then_release,  // 5: OS/2 and DESQview
        settle_then_release,  // 6: OS/2 and Windows
        settle_then_release,  // 7: all three
    };
    for (std::uint16_t flags = 0; flags < 8; ++flags) {
        SCOPED_TRACE(flags);
        fake_reset();
        give_up_time({&scripted_dos(), flags});
        EXPECT_EQ(fake.events, table[flags]);
    }
}
