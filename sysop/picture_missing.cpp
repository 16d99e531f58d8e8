// The picture of a console built without libansilove or libpng: the option is there, and says
// why it cannot draw.
#include "sysop/picture.h"

bool write_screen_png(const picture_options&, std::string_view, std::string& error) {
    error = "--png: this ploven-sysop was built without libansilove or libpng";
    return false;
}
