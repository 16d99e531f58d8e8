// The caller's record: found by a direct seek, short or missing records read as zeros, and the
// file name looked up case-blind as a DOS host's would be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hostdata/user_record.h"
#include "tests/support/test_files.h"

namespace {

// Records whose every byte is the record's index + base, so that a test sees which one was read.
std::string user_file(int records, int short_last = RECORD_SIZE, int base = 1) {
    std::string bytes;
    // The last record alone may be short: user_file(3, 600) gives two full records of bytes 1 and
    // 2, then 600 bytes of 3. With one record, that record is the last and takes short_last as its
    // size.
    for (int n = 0; n < records; ++n)
        bytes += std::string(n == records - 1 ? short_last : RECORD_SIZE, char(n + base));
    return bytes;
}

// The zeroed struct and the copy of at most size - 1 characters keep data_dir zero-terminated; a
// longer path is cut without a sign. The directory goes in as given, with no separator added, and
// some tests depend on that.
caller_data caller_for(const std::string& dir, unsigned user_number) {
    caller_data caller{};
    caller.user_number = static_cast<std::uint16_t>(user_number);
    std::strncpy(caller.data_dir, dir.c_str(), sizeof caller.data_dir - 1);
    return caller;
}

// Each comparison adds 1 or 0, so the sum is the number of matching bytes in the whole record.
int count_bytes(const user_record& record, std::uint8_t value) {
    int count = 0;
    for (std::uint8_t b : record.bytes) count += b == value;
    return count;
}

}  // namespace

TEST(UserRecord, ReadsTheRecordOfTheUserNumber) {
    temp_dir dir;
    dir.write("USER.LST", user_file(3, 600));
    struct row {
        unsigned user_number;
        std::uint8_t filled_with;
        int filled;
    } const rows[] = {
        {0, 1, RECORD_SIZE}, {1, 2, RECORD_SIZE},
        {2, 3, 600},    // the short last record: the rest stays zero
        {3, 0, 0},      // past the end
        {65535, 0, 0},  // -1 as a signed number: nothing read, not record 0
        {32768, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.user_number);
        user_record record{};
        // A number with no record still returns true, here 3, 32768 and 65535; what tells them
        // apart is a record left all zero.
        ASSERT_TRUE(read_user_record(caller_for(dir.path, r.user_number), record));
        // Rows that expect no data skip this count, because their filled_with of 0 would match
        // every byte of the record, not the 0 in filled.
        if (r.filled_with != 0) {
            EXPECT_EQ(count_bytes(record, r.filled_with), r.filled);
        }
        // For user 2 this is RECORD_SIZE - 600: the bytes the short record did not supply.
        EXPECT_EQ(count_bytes(record, 0), RECORD_SIZE - r.filled);
    }
}

TEST(UserRecord, FindsTheFileByNameWhateverItsCaseButTheExactNameFirst) {
    struct file {
        const char* name;
        int base;  // its record n is filled with base + n
    };
    struct row {
        const char* why;
        std::vector<file> files;
        std::uint8_t record_1_holds;
    } const rows[] = {
        {"lower case only", {{"user.lst", 10}}, 11},
        {"mixed case only", {{"User.Lst", 20}}, 21},
        {"exact name beside a lower-case one", {{"user.lst", 10}, {"USER.LST", 20}}, 21},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        temp_dir dir;
        for (const file& f : r.files) dir.write(f.name, user_file(2, RECORD_SIZE, f.base));
        user_record record{};
        // User 1 reads the second record, so its bytes are base + 1: 21 shows that USER.LST with
        // base 20 was read, 11 that user.lst with base 10 was.
        ASSERT_TRUE(read_user_record(caller_for(dir.path, 1), record));
        EXPECT_EQ(record.bytes[0], r.record_1_holds);
    }
}

TEST(UserRecord, TheCaseBlindMatchTakesOnlyARegularFile) {
    namespace fs = std::filesystem;
    struct row {
        const char* why;
        // The lambdas capture nothing, so they convert to this plain pointer. It returns void
        // because ASSERT_EQ needs that, and a failed one leaves only the lambda.
        void (*place)(const std::string& path);  // makes the name that sorts before user.lst
    } const rows[] = {
        {"a directory", [](const std::string& path) { fs::create_directory(path); }},
        {"a dangling link", [](const std::string& path) { fs::create_symlink("gone", path); }},
        {"a link to a directory", [](const std::string& path) { fs::create_symlink(".", path); }},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a device", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        temp_dir dir;
        // Neither this name nor user.lst is the exact USER.LST, so both are candidates for the
        // case-blind match. 'U' is 0x55 and 'u' 0x75, which puts this one first in byte order.
        r.place(dir.path + "User.lst");
        dir.write("user.lst", user_file(2, RECORD_SIZE, 10));
        user_record record{};
        ASSERT_TRUE(read_user_record(caller_for(dir.path, 1), record));
        EXPECT_EQ(record.bytes[0], 11);
    }
}

TEST(UserRecord, FailsWhenTheFileCannotBeOpened) {
    temp_dir dir;
    dir.write("data", "");
    struct row {
        const char* why;
        std::string data_dir;
    } const rows[] = {
        {"no such file", dir.path + "nowhere/"},
        {"a directory in its place", dir.path + "nested/"},
        // The directory is joined to the name as it stands: ".../dataUSER.LST".
        {"no separator at the end", dir.path + "data"},
    };
    // Makes USER.LST itself a directory, so the name exists exactly as looked up and the read must
    // still fail.
    std::filesystem::create_directories(dir.path + "nested/USER.LST");
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        user_record record{};
        EXPECT_FALSE(read_user_record(caller_for(r.data_dir, 0), record));
    }
}

TEST(UserRecord, JoinsADirectoryWithoutSeparatorToTheName) {
    temp_dir dir;
    dir.write("bbsUSER.LST", user_file(1));
    user_record record{};
    // No directory called bbs exists here; the read succeeds only if the two strings are joined as
    // they stand.
    ASSERT_TRUE(read_user_record(caller_for(dir.path + "bbs", 0), record));
    EXPECT_EQ(record.bytes[0], 1);
}

TEST(UserRecord, FieldsAreLittleEndianAndTextsStayInTheRecord) {
    user_record record{};
    const std::uint8_t word[] = {0x34, 0x12, 0x78, 0x56};
    std::memcpy(record.bytes + 700, word, sizeof word);
    const float seconds = 90.0f;
    // Copies the float in the host's own byte order, so the check against record_u32 below holds
    // on a little-endian host.
    std::memcpy(record.bytes + 876, &seconds, sizeof seconds);
    // The explicit 7 carries the zero and "Bee" into the record, so the text has to end at the
    // zero although more letters follow.
    std::memcpy(record.bytes, "Ann\0Bee", 7);
    std::memset(record.bytes + RECORD_SIZE - 5, 'z', 5);

    EXPECT_EQ(record_u8(record, 700), 0x34);
    EXPECT_EQ(record_u16(record, 700), 0x1234);
    EXPECT_EQ(record_u32(record, 700), 0x56781234u);
    EXPECT_EQ(std::bit_cast<float>(record_u32(record, 876)), 90.0f);
    EXPECT_EQ(record_text(record, 0), "Ann");
    EXPECT_EQ(record_text(record, RECORD_SIZE - 5), "zzzzz");  // no zero byte: ends with the record
}
