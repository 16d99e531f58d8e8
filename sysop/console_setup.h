// What try and check settle alike before they play, each in the file that owns it: the files
// the door reads (the template, its iCE flag, a refusal's reason) and the codeset to draw in.
#pragma once

#include "sysop/charset_choice.h"
#include "sysop/door_files.h"
