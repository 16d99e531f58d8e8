/* The floor for the template figures: cat's copy of a file, 128 KiB read and write pairs, started
 * by one key as the program's template is. So both sides hold the key's way in and the first
 * byte's way out, and the floor the opening and reading of its file. Linked statically. */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

static char piece[128 * 1024];

int main(int argc, char **argv) {
    char key;
    if (argc != 2 || read(0, &key, 1) != 1) return 2;
    const int file = open(argv[1], O_RDONLY);
    if (file < 0) return 2;
    ssize_t got;
    while ((got = read(file, piece, sizeof piece)) > 0) {
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote = write(1, piece + done, (size_t)(got - done));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return 1;
            done += wrote;
        }
    }
    return got == 0 ? 0 : 1;
}
