// Bad host files and broken lines, end to end: each ends the program with its message and
// status, promptly, and gives the terminal back as it found it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <span>

#include "tests/support/e2e_support.h"
#include "tests/support/expected_cells.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program against damaged host files or a line that breaks, and checks how the
// visit ends. Rows of a table change a fresh sample host, say which keys to send and give the
// expected status and output; one loop runs them, and a matcher compares the captured bytes with
// the row's pieces. The later tests close the program's input, or the reading side of its output,
// partway through a visit. They first read the output up to a known point, so that the break falls
// in the stage under test.
enum class answer { none, yes, yes_then_key };

// What the output must be: its pieces in this order and nothing else, but that anything at all
// may stand where ANY does; HOST in a piece stands for the host directory's path.
using shape = std::vector<std::string>;
// Recognised by comparing text, so no piece of real output may be equal to it.
const std::string ANY = "(anything)";
const std::string HOST = "(host)/";

// One row of the table. `setup` runs before the program starts, because the path it returns is the
// program's argument.
struct fault_case {
    const char* name;
    // Changes the sample host; returns the drop file's path as the host would pass it.
    std::function<std::string(sample_host&)> setup;
    answer keys;
    int status;
    shape output;
};

// Replaces until no HOST is left, so `host` must not itself contain that text or the loop would
// not end. Both end in a slash: "(host)/LINK.TXT" becomes the directory's path followed by
// "LINK.TXT".
std::string with_host(std::string piece, const std::string& host) {
    for (std::size_t at; (at = piece.find(HOST)) != std::string::npos;)
        piece.replace(at, HOST.size(), host);
    return piece;
}

// Empty when `output` has the shape, else where it departs from it.
std::string departure(const std::string& output, const shape& pieces, const std::string& host) {
    // `from` is the first byte not yet matched, and `anchored` says that the next piece must start
    // exactly there. With "abXcd" and the pieces "ab", ANY, "cd", `from` becomes 2, ANY lifts the
    // anchor, "cd" is found at 3, and `from` ends at 5, the size, so the result is empty.
    std::size_t from = 0;
    bool anchored = true;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // ANY consumes nothing itself; it only frees the next piece to start later. As the final
        // piece it leaves `anchored` false, and the check for leftover bytes is skipped.
        if (pieces[i] == ANY) {
            anchored = false;
            continue;
        }
        const std::string piece = with_host(pieces[i], host);
        const bool last = i + 1 == pieces.size();
        std::size_t at = std::string::npos;
        // A last piece after ANY is compared with the end of the output, not searched for, since
        // the same bytes may also occur earlier. The size test keeps it from overlapping what is
        // already matched. A piece between others takes its first occurrence at or after `from`.
        if (anchored)
            at = output.compare(from, piece.size(), piece) == 0 ? from : std::string::npos;
        else if (last)
            at = output.size() >= from + piece.size() && output.ends_with(piece)
                     ? output.size() - piece.size()
                     : std::string::npos;
        else
            at = output.find(piece, from);
        if (at == std::string::npos)
            return "piece " + std::to_string(i) + " (" + piece.substr(0, 60) +
                   ") not found after byte " + std::to_string(from) + " of " +
                   std::to_string(output.size());
        from = at + piece.size();
        anchored = true;
    }
    // Without this, output that goes on after the last fixed piece would pass.
    if (anchored && from != output.size())
        return "more after byte " + std::to_string(from) + ": " + output.substr(from, 60);
    return "";
}

// A drop file for `user` whose data directory and header survive a five-digit user number,
// which reads every line one place late.
std::string drop_for(const std::string& user) {
    std::string bytes = user + "\r\n";
    for (int n = 2; n <= 24; ++n)
        bytes += (n == 17 || n == 18   ? "./"
                  : n == 21 || n == 22 ? "Header"
                                       : "x") +
                 std::string("\r\n");
    return bytes;
}

std::string write_drop(sample_host& h, const std::string& bytes) {
    return h.dir.write("DROP.TXT", bytes);
}

// The sample host with one of its files holding `bytes`; returns the sample drop file.
std::string with_file(sample_host& h, const char* name, const std::string& bytes) {
    h.dir.write(name, bytes);
    return h.drop();
}

// The sample host with a directory in place of one of its files.
std::string with_directory(sample_host& h, const char* name) {
    // Removing a name that does not exist is no error, which the row that makes User.lst beside
    // user.lst relies on.
    fs::remove(h.dir.path + name);
    fs::create_directory(h.dir.path + name);
    return h.drop();
}

// The sample host with a FIFO that no one writes in place of one of its files.
std::string with_fifo(sample_host& h, const char* name) {
    // The name must be free first, as mkfifo fails on one that exists. A plain open for reading
    // would block here until a writer came, so a program that waits is caught by the time limit on
    // its exit.
    fs::remove(h.dir.path + name);
    // The empty path tells of a FIFO that could not be made; it is not the drop file any row
    // expects.
    if (::mkfifo((h.dir.path + name).c_str(), 0600) != 0) return "";
    return h.drop();
}

// The sample host with a link to a character device in place of one of its files.
std::string with_device(sample_host& h, const char* name) {
    // /dev/zero has no end, so reading it to the end would never return. A link is enough to put
    // it under the host's name, where making a device node would need privileges.
    fs::remove(h.dir.path + name);
    fs::create_symlink("/dev/zero", h.dir.path + name);
    return h.drop();
}

// Printable-or-high bytes, no line end, Ctrl-Z or NUL, and no "0" where line 14 would start.
std::string random_line(std::size_t size) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(14);
    std::string bytes(size, ' ');
    for (char& c : bytes) {
        // Draws again until the byte is allowed. A line end left in would split the single line
        // that the expected path is cut from.
        do c = static_cast<char>(random() & 0xFF);
        while (c == '\n' || c == '\r' || c == 26 || c == 0);
    }
    bytes[13 * 79] = 'x';
    return bytes;
}

const std::string RANDOM_DROP = random_line(4000);

// `what` is the path as the program prints it. A path in the host directory is given with HOST,
// which is filled in only when the output is compared, since the directory is not known when the
// table is built.
std::string cannot_read(const std::string& what) {
    return "\r\n## Error:  unable to read data from " + what + ". \r\n";
}

// The clear comes first because the screen is already wiped when the template turns out to be
// unreadable.
const std::string NOT_DISPLAYED = "\x1b[2J\r\n## Error:  unable to display PLOVEN.ANS. \r\n";

// Growing an empty file fills it with zero bytes, so a record not written afterwards has an empty
// name. 65535 records make 67,107,840 bytes; the product is taken in the wide type so that a
// larger count would not wrap at 32 bits.
std::string sparse_user_file(const sample_host& h, std::uint32_t records) {
    const std::string path = h.dir.write("USER.LST", "");
    fs::resize_file(path, std::uintmax_t{records} * 1024);
    return path;
}

// `record` counts from 0, so 65534 is the last of 65535. The file must already exist: "r+b" does
// not create one, but it keeps the other records, which "wb" would cut away. The extra byte
// written is the NUL that ends the name.
void put_name(const std::string& path, std::uint32_t record, const std::string& name) {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    std::fseek(f, long(record) * 1024, SEEK_SET);
    std::fwrite(name.c_str(), 1, name.size() + 1, f);
    std::fclose(f);
}

// 50 MiB of art, made when first asked for: each test runs in a process of its own.
const std::string& big_art() {
    static const std::string art = [] {
        std::string bytes;
        // Lines are 11 bytes, so the loop stops at 52,428,805 bytes, the first multiple of 11 not
        // below 50 MiB. The colour digit moves on by 3 modulo 8 from line to line: 0, 3, 6, 1 and
        // so on.
        while (bytes.size() < (50u << 20))
            bytes += "\x1b[1;3" + std::to_string(bytes.size() % 8) + "m#~|\n";
        return bytes;
    }();
    return art;
}

// The cases, made when first asked for: one row's output holds 50 MiB of art, which a test
// process that runs another test should not build at its start.
std::span<const fault_case> fault_cases() {
    static const fault_case cases[] = {
        {"drop file of random bytes",
         [](sample_host& h) { return write_drop(h, RANDOM_DROP); },
         answer::yes,
         2,
         {QUESTION + cannot_read(RANDOM_DROP.substr(5 + 16 * 80, 79) + "USER.LST")}},
        {"drop file of NUL bytes: user 0, and USER.LST from the working directory",
         [](sample_host& h) { return write_drop(h, std::string(4096, '\0')); },
         answer::yes_then_key,
         0,
         {ANY, cell_place("name") + "Hadrik Sorensby #0", ANY, END_OF_VISIT}},
        {"drop file of one 10 MiB line",
         [](sample_host& h) { return write_drop(h, std::string(10 << 20, 'a') + "\r\n"); },
         answer::yes,
         2,
         {QUESTION + cannot_read(std::string(79, 'a') + "USER.LST")}},
        {"drop file of line 1 only",
         [](sample_host& h) { return write_drop(h, "1\r\n"); },
         answer::yes_then_key,
         0,
         {ANY, cell_place("header") + cell_place("date"), ANY,
          cell_place("name") + "Lucia Marbrook #1", ANY, END_OF_VISIT}},
        {"drop file a dangling link",
         [](sample_host& h) {
             fs::create_symlink(h.dir.path + "gone", h.dir.path + "LINK.TXT");
             return h.dir.path + "LINK.TXT";
         },
         answer::none,
         2,
         {cannot_read(HOST + "LINK.TXT")}},
        {"drop file a directory",
         [](sample_host& h) { return h.dir.path + "."; },
         answer::none,
         2,
         {cannot_read(HOST + ".")}},
        {"drop file a FIFO with no writer",
         [](sample_host& h) { return with_fifo(h, "dropfile.txt"); },
         answer::none,
         2,
         {cannot_read(HOST + "dropfile.txt")}},
        {"drop file a character device",
         [](sample_host& h) { return with_device(h, "dropfile.txt"); },
         answer::none,
         2,
         {cannot_read(HOST + "dropfile.txt")}},
        {"USER.LST a FIFO with no writer",
         [](sample_host& h) { return with_fifo(h, "USER.LST"); },
         answer::yes,
         2,
         {QUESTION + cannot_read("./USER.LST")}},
        {"USER.LST a character device",
         [](sample_host& h) { return with_device(h, "USER.LST"); },
         answer::yes,
         2,
         {QUESTION + cannot_read("./USER.LST")}},
        {"a directory User.lst sorts before a good user.lst, which is read",
         [](sample_host& h) {
             fs::rename(h.dir.path + "USER.LST", h.dir.path + "user.lst");
             return with_directory(h, "User.lst");
         },
         answer::yes_then_key,
         0,
         {ANY, cell_place("name") + "Lucia Marbrook #1", ANY, END_OF_VISIT}},
        {"USER.LST a directory",
         [](sample_host& h) { return with_directory(h, "USER.LST"); },
         answer::yes,
         2,
         {QUESTION + cannot_read("./USER.LST")}},
        {"USER.LST empty",
         [](sample_host& h) { return with_file(h, "USER.LST", ""); },
         answer::yes_then_key,
         0,
         {ANY, cell_place("name") + " #1", ANY, cell_place("time online") + "0 minutes", ANY,
          cell_place("forwarded to") + "<not forwarded>", ANY, END_OF_VISIT}},
        {"USER.LST of 65535 records, the last one is negative as a user number",
         [](sample_host& h) {
             put_name(sparse_user_file(h, 65535), 65534, "Last Record");
             return write_drop(h, drop_for("-2"));
         },
         answer::yes_then_key,
         0,
         {ANY, cell_place("name") + " #65534", ANY, "<not forwarded>", ANY, END_OF_VISIT}},
        {"USER.LST of 65535 records, record 32767 found by a seek",
         [](sample_host& h) {
             put_name(sparse_user_file(h, 65535), 32767, "Far Away");
             return write_drop(h, drop_for("32767"));
         },
         answer::yes_then_key,
         0,
         {ANY, cell_place("name") + "Far Away #32767", ANY, END_OF_VISIT}},
        // Past 2 GiB, and past 4 GiB, a file needs 64-bit offsets to be opened and sized at all.
        {"USER.LST of 3 GiB, sparse: record 32767, the farthest a user number reaches",
         [](sample_host& h) {
             put_name(sparse_user_file(h, 3u << 20), 32767, "Past Two GiB");
             return write_drop(h, drop_for("32767"));
         },
         answer::yes_then_key,
         0,
         {ANY, cell_place("name") + "Past Two GiB #32767", ANY, END_OF_VISIT}},
        {"USER.LST of 5 GiB, sparse: record 1",
         [](sample_host& h) {
             put_name(sparse_user_file(h, 5u << 20), 1, "Past Four GiB");
             return write_drop(h, drop_for("1"));
         },
         answer::yes_then_key,
         0,
         {ANY, cell_place("name") + "Past Four GiB #1", ANY, END_OF_VISIT}},
        {"user number 65535 reads nothing",
         [](sample_host& h) { return write_drop(h, drop_for("65535")); },
         answer::yes_then_key,
         0,
         {ANY, cell_place("name") + " #65535", ANY, END_OF_VISIT}},
        {"PLOVEN.ANS a directory",
         [](sample_host& h) { return with_directory(h, "PLOVEN.ANS"); },
         answer::yes,
         2,
         {QUESTION + NOT_DISPLAYED}},
        {"PLOVEN.ANS a FIFO with no writer",
         [](sample_host& h) { return with_fifo(h, "PLOVEN.ANS"); },
         answer::yes,
         2,
         {QUESTION + NOT_DISPLAYED}},
        {"PLOVEN.ANS a character device",
         [](sample_host& h) { return with_device(h, "PLOVEN.ANS"); },
         answer::yes,
         2,
         {QUESTION + NOT_DISPLAYED}},
        {"PLOVEN.ANS empty",
         [](sample_host& h) { return with_file(h, "PLOVEN.ANS", ""); },
         answer::yes_then_key,
         0,
         {QUESTION + "\x1b[2J" + RED + cell_place("header"), ANY, END_OF_VISIT}},
        {"PLOVEN.ANS of 50 MiB",
         [](sample_host& h) { return with_file(h, "PLOVEN.ANS", big_art()); },
         answer::yes_then_key,
         0,
         {QUESTION + "\x1b[2J" + as_sent(big_art()) + RED + cell_place("header"), ANY,
          END_OF_VISIT}},
    };
    return cases;
}

// Sends a key only after the text that asks for it has appeared. With `none` nothing is sent, as
// the program must end before the question. The second wait is long because the prompt comes after
// the whole template, 50 MiB in one row. False means a wait or a send failed.
bool answer_as(pty_session& s, answer keys) {
    if (keys == answer::none) return true;
    if (!pty_read_until(s, QUESTION, 5000) || !pty_send(s, "y")) return false;
    return keys == answer::yes || (pty_read_until(s, RED_PROMPT, 30000) && pty_send(s, "k"));
}

}  // namespace

TEST(FaultsEndToEnd, BadHostFilesEndWithTheirMessageAndStatus) {
    // Under the emulator a sanitized door holds hundreds of MB, and the rows of 10 and 50 MiB
    // take it past the machine's memory (the kernel ended it after 472 s on armhf): there the
    // build without sanitizers runs the table, and every native run runs both.
    if (PLOVEN_SANITIZED && door_emulated())
        GTEST_SKIP() << "the sanitized door's large rows do not fit in the emulator's memory";
    for (const fault_case& c : fault_cases()) {
        SCOPED_TRACE(c.name);
        sample_host host;
        const std::string drop = c.setup(host);
        pty_session s;
        ASSERT_TRUE(start_ploven(s, {drop}, host.dir.path)) << s.failure;
        ASSERT_TRUE(answer_as(s, c.keys)) << s.failure;
        EXPECT_EQ(wait_status(s, 30000), c.status);
        EXPECT_EQ(departure(s.output, c.output, host.dir.path), "");
        EXPECT_EQ(s.errors, "");
        termios after{};
        ASSERT_TRUE(pty_get_termios(s, after));
        EXPECT_EQ(termios_diff(s.termios_before, after), "");
    }
}

// The case-blind lookup lists the directory: in a large one (on ext4, any whose listing is
// hashed) the entries' offsets do not fit in 32 bits, and a listing without 64-bit offsets
// fails there.
TEST(FaultsEndToEnd, TheCaseBlindLookupFindsItsFilesInALargeDirectory) {
    sample_host host;
    fs::rename(host.dir.path + "USER.LST", host.dir.path + "user.lst");
    fs::rename(host.dir.path + "PLOVEN.ANS", host.dir.path + "Ploven.Ans");
    for (int i = 0; i < 3000; ++i) host.dir.write("caller" + std::to_string(i) + ".msg", "");
    bool large_offsets = false;
    DIR* dir = ::opendir(host.dir.path.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = ::readdir(dir))
        large_offsets = large_offsets || std::uint64_t(entry->d_off) > 0xFFFFFFFFu;
    ::closedir(dir);
    if (!large_offsets) GTEST_SKIP() << "this file system gives a large directory small offsets";
    pty_session s;
    ASSERT_TRUE(start_ploven(s, {"dropfile.txt"}, host.dir.path)) << s.failure;
    ASSERT_TRUE(visit_one_pass(s)) << s.failure;
    EXPECT_EQ(wait_status(s), 0);
    EXPECT_EQ(s.output, expected_sample_visit(s.output, 1));
}

namespace {

// The -1 marks the descriptor as closed, so that its old number, which the system may hand out
// again, is not used later.
void close_fd(int& fd) {
    ::close(fd);
    fd = -1;
}

}  // namespace

TEST(FaultsEndToEnd, EndOfInputOnPipesAnswersNoOrEndsTheWait) {
    {
        SCOPED_TRACE("during the question");
        pty_session s;
        ASSERT_TRUE(start_ploven(s, {"dropfile.txt"}, EXAMPLES, true)) << s.failure;
        ASSERT_TRUE(pty_read_until(s, QUESTION, 5000));
        // The end of input counts as a no, hence the two line feeds and status 0.
        close_fd(s.input);
        EXPECT_EQ(wait_status(s, 5000), 0);
        EXPECT_EQ(s.output, QUESTION + "\r\n\r\n");
    }
    {
        SCOPED_TRACE("during the key wait");
        pty_session s;
        ASSERT_TRUE(start_ploven(s, {"dropfile.txt"}, EXAMPLES, true)) << s.failure;
        ASSERT_TRUE(pty_read_until(s, QUESTION, 5000) && pty_send(s, "y"));
        // Waiting for the prompt shows that the key wait has begun, so the close is what ends it.
        ASSERT_TRUE(pty_read_until(s, RED_PROMPT, 5000));
        close_fd(s.input);
        EXPECT_EQ(wait_status(s, 5000), 0);
        EXPECT_TRUE(s.output.ends_with(END_OF_VISIT));
    }
}

TEST(FaultsEndToEnd, ABrokenScreenLineEndsTheVisitPromptly) {
    sample_host host;
    host.dir.write("PLOVEN.ANS", big_art());
    pty_session s;
    ASSERT_TRUE(start_ploven(s, {host.drop()}, host.dir.path, true)) << s.failure;
    ASSERT_TRUE(pty_read_until(s, QUESTION, 5000) && pty_send(s, "y"));
    ASSERT_TRUE(pty_read_until(s, "\x1b[2J", 5000));
    // The template is far larger than a pipe holds, so the program still has art to write and
    // meets the broken pipe. Status 0 also rules out death by SIGPIPE.
    close_fd(s.master);  // the caller's side of the screen is gone in the middle of the art
    EXPECT_EQ(wait_status(s, 5000), 0);
    EXPECT_EQ(s.errors, "");
}
