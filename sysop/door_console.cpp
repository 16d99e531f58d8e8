// The console that the door's own code linked into ploven-sysop writes to. The console runs only
// the door's figure formatting in-process (screen/overlay.cpp's figure_text), never its drawing,
// so nothing comes here; were it to, it would not reach the sysop's terminal.
#include "platform/console.h"

void console_write(const char*, std::size_t) {}
