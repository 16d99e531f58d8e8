// The PC's text-mode colours as the tests know them, in their numbering (0 black, 1 blue...),
// and the one way the tests pack a colour to compare it: 0xRRGGBB.
#pragma once

inline constexpr unsigned TEXT_MODE_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr unsigned packed_rgb(unsigned red, unsigned green, unsigned blue) {
    return red << 16 | green << 8 | blue;
}
