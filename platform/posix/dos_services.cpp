// Linux has no DOS multitasker to find: the table answers as plain DOS below version 10 does
// with no interrupt 2Fh handler installed, so no flag is set and no release is ever made.
#include "platform/dos_services.h"

namespace {

constexpr std::uint8_t PLAIN_DOS_MAJOR = 6;
constexpr std::uint8_t INVALID_DATE = 0xFF;  // set-date refuses the DESQview check's date

std::uint8_t major_version() { return PLAIN_DOS_MAJOR; }
far_address no_handler() { return {0, 0}; }
std::uint16_t unchanged(std::uint16_t ax) { return ax; }
std::uint8_t refused_date() { return INVALID_DATE; }
void no_service(std::uint16_t) {}

constexpr dos_services LINUX_DOS = {major_version, no_handler, unchanged, refused_date, no_service};

}  // namespace

const dos_services& platform_dos_services() { return LINUX_DOS; }
