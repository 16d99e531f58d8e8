// The caller's 1024-byte record from the host's USER.LST, and typed reads of its fields.
#pragma once

#include <cstdint>
#include <string_view>

#include "hostdata/caller_data.h"

inline constexpr int RECORD_SIZE = 1024;
// The host's file of records, in its data directory.
inline constexpr std::string_view USER_FILE = "USER.LST";

struct user_record {
    std::uint8_t bytes[RECORD_SIZE];
};

// Reads record `user_number` (taken as signed 16 bits) of data_dir + "USER.LST"; bytes the
// file does not hold stay zero. False when the file cannot be opened.
bool read_user_record(const caller_data& caller, user_record& record);

// Fields are little-endian; a text ends at its first zero byte or at the end of the record.
std::string_view record_text(const user_record& record, int offset);
std::uint8_t record_u8(const user_record& record, int offset);
std::uint16_t record_u16(const user_record& record, int offset);
// A float field is read as its bits: the door computes with them in integers (screen/float_bits.h).
std::uint32_t record_u32(const user_record& record, int offset);
