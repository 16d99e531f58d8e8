// Fuzz target: any bytes as the drop file, through both passes (the ANSI gate and the caller's
// data). Checks the buffers stay terminated and the values match a model of the bounded reads.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostdata/drop_file.h"

namespace {

// The drop file lives in a memory file, reopened by its /proc path as the host's path would be.
int drop_fd = -1;
char drop_path[64];

void fail(const char* what, const std::string& got, const std::string& expected) {
    std::fprintf(stderr, "fuzz_drop_file: %s: got \"%s\", expected \"%s\"\n", what, got.c_str(),
                 expected.c_str());
    std::abort();
}

bool put_file(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(drop_fd, 0) != 0) return false;
    return ::pwrite(drop_fd, data, size, 0) == static_cast<ssize_t>(size);
}

// The model reads the bytes as text mode gives them: no carriage returns, nothing after a Ctrl-Z.
struct line_reader {
    std::string text;
    std::size_t at = 0;
};

line_reader text_of(const std::uint8_t* data, std::size_t size) {
    line_reader reader;
    for (std::size_t i = 0; i < size && data[i] != 26; ++i)
        if (data[i] != '\r') reader.text += static_cast<char>(data[i]);
    return reader;
}

// One bounded read: up to `limit` characters, through a line feed; empty at the end.
std::string next_piece(line_reader& reader, std::size_t limit) {
    std::size_t end = reader.at;
    while (end < reader.text.size() && end - reader.at < limit)
        if (reader.text[end++] == '\n') break;
    std::string piece = reader.text.substr(reader.at, end - reader.at);
    reader.at = end;
    return piece;
}

// A zeroed buffer after `reads` reads holds the last piece that had bytes, up to its first zero
// byte; the program then drops the last character of that.
std::string after_reads(line_reader& reader, std::size_t limit, int reads) {
    std::string held;
    for (int i = 0; i < reads; ++i) {
        const std::string piece = next_piece(reader, limit);
        if (!piece.empty()) held = piece;
    }
    std::string text = held.c_str();
    if (!text.empty()) text.pop_back();
    return text;
}

bool model_has_ansi(line_reader reader) {
    for (int i = 0; i < 13; ++i) next_piece(reader, 79);
    return reader.at >= reader.text.size() || reader.text[reader.at] != '0';
}

caller_data model_caller(line_reader reader) {
    caller_data caller{};
    // At most five characters: strtol cannot overflow, and the low 16 bits are the number.
    caller.user_number =
        static_cast<std::uint16_t>(std::strtol(next_piece(reader, 5).c_str(), nullptr, 10));
    const std::string dir = after_reads(reader, 80, 17);
    const std::string header = after_reads(reader, 50, 4);
    std::memcpy(caller.data_dir, dir.c_str(), dir.size() + 1);
    std::memcpy(caller.header_line, header.c_str(), header.size() + 1);
    return caller;
}

void check_terminated(const char* what, const char* buffer, std::size_t size) {
    if (std::memchr(buffer, 0, size) == nullptr) fail(what, "no zero byte in the buffer", "");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    drop_fd = ::memfd_create("dropfile", 0);
    if (drop_fd < 0) {
        std::perror("fuzz_drop_file: memfd_create");
        std::abort();
    }
    std::snprintf(drop_path, sizeof drop_path, "/proc/self/fd/%d", drop_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!put_file(data, size)) return 0;
    const line_reader text = text_of(data, size);

    const ansi_answer gate = ansi_gate(drop_path);
    if (gate == ansi_answer::unreadable) fail("ansi_gate", "cannot open", drop_path);
    const bool has_ansi = gate == ansi_answer::ansi;
    if (has_ansi != model_has_ansi(text))
        fail("has_ansi", has_ansi ? "true" : "false", has_ansi ? "false" : "true");

    // On the heap, zeroed as the program's records are, so a write past the end is reported.
    caller_data* caller = new caller_data{};
    if (!read_caller_data(drop_path, *caller)) fail("read_caller_data", "cannot open", drop_path);
    check_terminated("data_dir", caller->data_dir, sizeof caller->data_dir);
    check_terminated("header_line", caller->header_line, sizeof caller->header_line);

    const caller_data expected = model_caller(text);
    if (caller->user_number != expected.user_number)
        fail("user_number", std::to_string(caller->user_number),
             std::to_string(expected.user_number));
    if (std::strcmp(caller->data_dir, expected.data_dir) != 0)
        fail("data_dir", caller->data_dir, expected.data_dir);
    if (std::strcmp(caller->header_line, expected.header_line) != 0)
        fail("header_line", caller->header_line, expected.header_line);
    delete caller;
    return 0;
}
