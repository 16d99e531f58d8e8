// The caller's screen as a PNG picture: the BBS screen's 80x24 cells after the door's bytes for
// a visit, drawn by libansilove in the PC's 8x16 font and text-mode palette.
#pragma once

#include <string>
#include <string_view>

inline constexpr int PICTURE_CELL_WIDTH = 8, PICTURE_CELL_HEIGHT = 16;  // pixels

struct picture_options {
    std::string template_path;  // empty: PLOVEN.ANS here, found as the door finds it
    std::string png_path;
    bool widest = false;  // each figure's widest form, not the sample caller's
};

// Writes the caller's screen for a visit on the template `file` (read from
// options.template_path) to options.png_path: with the sample caller's figures, or with
// options.widest each figure's widest form. False, with `error`, when the sample caller cannot
// be read, options.png_path is not a file to replace (sysop/picture_file.h), the picture cannot
// be drawn or written, or the console was built without libansilove; options.png_path is then
// left as it was.
bool write_screen_png(const picture_options& options, std::string_view file, std::string& error);
