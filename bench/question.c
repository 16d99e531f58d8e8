/* The floor for the start-up figure: the question's bytes, exactly as the program puts them on the
 * line (its LF already as CR LF), in one write and nothing else. */
#include <unistd.h>

static const char QUESTION[] = "\r\n\x03" "7Kelvo Stats: Check your Stats? \x03" "1(\x03" "7Y\x03"
                               "1/\x03" "7n\x03" "1)\x03" "7: ";

int main(void) {
    const ssize_t length = sizeof QUESTION - 1;
    return write(1, QUESTION, (size_t)length) == length ? 0 : 1;
}
