// The command's report: each finding as a line, the verdict, and the played screen as a map of
// cells with each figure's reach marked, written to standard output at once; the PNG picture
// before them when asked for.
#include "sysop/check_report.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "screen/screen_facts.h"
#include "screen/screen_file.h"
#include "sysop/charset_choice.h"
#include "sysop/door_files.h"
#include "sysop/exit_status.h"
#include "sysop/picture.h"
#include "sysop/shown_name.h"

std::string severity_name(severity level) {
    switch (level) {
        case severity::error: return "error";
        case severity::warning: return "warning";
        case severity::note: return "note";
    }
    return "";
}

std::string finding_line(std::string_view shown_file, const finding& f) {
    std::string screen;
    if (f.row > 0)
        screen.append("screen ")
            .append(std::to_string(f.row))
            .append(":")
            .append(std::to_string(f.column));
    std::string out(shown_file);
    if (f.offset >= 0) {
        out.append(":").append(std::to_string(f.line)).append(":");
        out.append(std::to_string(f.line_column)).append(": ").append(severity_name(f.level));
        out.append(": ").append(f.text).append(" (byte ").append(std::to_string(f.offset));
        if (!screen.empty()) out.append(", ").append(screen);
        return out.append(")\n");
    }
    out.append(": ");
    if (!screen.empty()) out.append(screen).append(": ");
    return out.append(severity_name(f.level)).append(": ").append(f.text).append("\n");
}

std::string screen_map(const template_check& check, const charset_table& charset, bool colour) {
    // Each cell's reach: 1 where its figure goes, 2 where the figure would cover the art.
    std::array<std::array<int, SCREEN_WIDTH>, SCREEN_HEIGHT> marks{};
    for (const cell_room& cell : check.cells) {
        const int reach = cell.width > 0 ? cell.width : cell.free;
        for (int c = cell.column - 1; c < cell.column - 1 + std::max(reach, 1) && c < SCREEN_WIDTH;
             ++c)
            marks[cell.row - 1][c] = blank(check.screen[cell.row - 1][c]) ? 1 : 2;
    }
    std::string out = "    ";
    for (int c = 1; c <= SCREEN_WIDTH; ++c) out += c % 10 == 0 ? char('0' + c / 10) : ' ';
    out += "\n    ";
    for (int c = 1; c <= SCREEN_WIDTH; ++c) out += char('0' + c % 10);
    out += '\n';
    const std::string red = colour ? "\x1b[31m" : "", reverse = colour ? "\x1b[7;31m" : "",
                      plain = colour ? "\x1b[0m" : "";
    for (int r = 0; r < SCREEN_HEIGHT; ++r) {
        if (r + 1 < 10) out += ' ';
        out += std::to_string(r + 1);
        out += "  ";
        for (int c = 0; c < SCREEN_WIDTH; ++c) {
            // The table has every glyph, the control glyphs too, as the terminal draws them.
            unsigned char glyph = check.screen[r][c].glyph;
            if (marks[r][c] == 1) glyph = colour ? 0xfa : '_';  // a middle dot in colour
            if (marks[r][c] == 2 && !colour) glyph = 'X';
            const std::string& before = marks[r][c] == 2 ? reverse : marks[r][c] ? red : plain;
            if (marks[r][c]) out += before;
            out += charset.glyphs[glyph];
            if (marks[r][c]) out += plain;
        }
        out += '\n';
    }
    return out;
}

namespace {

int failed(const std::string& line) {
    std::fprintf(stderr, "ploven-sysop: check: %s\n", line.c_str());
    return STATUS_CANNOT_RUN;
}

bool write_all(const std::string& out) {
    const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

}  // namespace

int run_check(const check_options& o) {
    std::string file, error;
    if (!read_template_file(o.template_path, "check", file, error)) return failed(error);
    // The map goes to standard output: the terminal asked is that one.
    const bool terminal = ::isatty(STDOUT_FILENO);
    charset_table charset;
    if (!choose_charset(o.charset, terminal && !o.quiet ? STDOUT_FILENO : -1, charset, error))
        return failed(error);
    // Last of what can refuse, so that a refusal writes nothing.
    if (!o.png_path.empty() &&
        !write_screen_png({o.template_path, o.png_path, o.widest}, file, error))
        return failed(error);
    // The findings are drawn in the map's codeset, so the name is escaped for it.
    const std::string shown = shown_name(o.template_path.empty() ? SCREEN_FILE : o.template_path,
                                         is_utf8_codeset(charset.codeset));
    const template_check check = check_template(file);
    std::string out;
    for (const finding& f : check.findings) out += finding_line(shown, f);
    if (check.more > 0)
        out += shown + ": " + std::to_string(check.more) + " more findings left out\n";
    const bool broken = breaks(check);
    out += shown +
           (broken ? ": would break on a caller's screen\n" : ": holds on a caller's screen\n");
    if (!o.quiet) out.append("\n").append(screen_map(check, charset, terminal));
    if (!write_all(out))
        return failed(std::string("cannot write the findings: ") + std::strerror(errno));
    return broken ? 1 : 0;
}
