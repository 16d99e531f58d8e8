// USER.LST holds one fixed record per user number; the record is found by a direct seek.
#include "hostdata/user_record.h"

#include <cstring>

#include "platform/files.h"

bool read_user_record(const caller_data& caller, user_record& record) {
    char name[sizeof caller.data_dir + USER_FILE.size()];
    const std::size_t dir = std::strlen(caller.data_dir);
    std::memcpy(name, caller.data_dir, dir);
    std::memcpy(name + dir, USER_FILE.data(), USER_FILE.size());
    name[dir + USER_FILE.size()] = '\0';
    host_file* file = file_open(name);
    if (!file) return false;
    // A user number of 32768 or more is negative here: no bytes are read, not record 0.
    const std::int32_t offset =
        std::int32_t{static_cast<std::int16_t>(caller.user_number)} * RECORD_SIZE;
    if (file_seek(*file, offset)) file_read(*file, record.bytes, RECORD_SIZE);
    file_close(file);
    return true;
}

std::string_view record_text(const user_record& record, int offset) {
    const char* start = reinterpret_cast<const char*>(record.bytes) + offset;
    const auto rest = static_cast<std::size_t>(RECORD_SIZE - offset);
    const void* zero = std::memchr(start, 0, rest);
    return {start, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : rest};
}

std::uint8_t record_u8(const user_record& record, int offset) { return record.bytes[offset]; }

std::uint16_t record_u16(const user_record& record, int offset) {
    return static_cast<std::uint16_t>(record.bytes[offset] | record.bytes[offset + 1] << 8);
}

std::uint32_t record_u32(const user_record& record, int offset) {
    const std::uint32_t low = record_u16(record, offset);
    const std::uint32_t high = record_u16(record, offset + 2);
    return low | high << 16;
}
