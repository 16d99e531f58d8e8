/* The floor for the start-up figure: what a door must do to ask its question, and nothing more.
 * The keys raw and the output unprocessed (the program's own CRs are the only ones), the
 * question's bytes as the program puts them on the line in one write, one key read, the modes
 * given back. Linked statically, so that no loader runs before main. The question's bytes are
 * the one statement's, scripts/visit-bytes. */
#include <termios.h>
#include <unistd.h>

#include "visit_bytes.h" /* VISIT_QUESTION: made from scripts/visit-bytes by bench/run */

static const char QUESTION[] = VISIT_QUESTION;

int main(void) {
    struct termios saved, raw;
    const int terminal = tcgetattr(0, &saved) == 0;
    if (terminal) {
        raw = saved;
        raw.c_iflag &=
            ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        raw.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_oflag &= ~(tcflag_t)OPOST;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &raw);
    }
    const ssize_t length = sizeof QUESTION - 1;
    const int written = write(1, QUESTION, (size_t)length) == length;
    char key;
    const int read_one = read(0, &key, 1) == 1;
    if (terminal) tcsetattr(0, TCSANOW, &saved);
    return written && read_one ? 0 : 1;
}
