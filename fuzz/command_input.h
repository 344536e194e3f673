// How the whole-command fuzz target reads one input as a run: a 6-byte
// head, the query value, then the three members of a set, back to back.
//
//   byte 0     option bits: 0x01 -X; 0x06 = 0x02 -D, 0x04 -S; 0x08 -q;
//              0x10 -G; 0x20 -i (with -G); 0x40 the set given twice;
//              0x80 -s
//   byte 1     low 4 bits: which DBF field names the query key; high 4
//              bits: the length of the query value
//   bytes 2-3  length of the .shp member, little-endian
//   bytes 4-5  length of the .shx member, little-endian
//   then       the query value, the .shp, the .shx; the .dbf is the rest
//
// Lengths past the end of the input are cut to what is there. The seed
// maker writes inputs with compose(), the fuzz target and the regression
// tests read them back with carve(), so all three agree on the layout.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

constexpr std::size_t COMMAND_HEAD_SIZE = 6;

struct command_input {
    std::vector<std::string> options;  // the command's options, in order
    bool twice = false;                // the set named twice on the command line
    std::string shp;
    std::string shx;
    std::string dbf;
};

// The name in the DBF's field descriptor `k`, as far as the member holds it.
inline std::string dbf_field_name(const std::string& dbf, std::size_t k)
{
    const std::size_t at = 32 + 32 * k;
    if (at >= dbf.size()) return "key";
    const std::string bytes = dbf.substr(at, 10);
    return bytes.substr(0, bytes.find('\0'));
}

inline command_input carve(const std::uint8_t* data, std::size_t size)
{
    command_input run;
    if (size < COMMAND_HEAD_SIZE) return run;
    const std::uint8_t bits = data[0];
    const std::size_t key_field = data[1] & 0x0Fu;
    const std::size_t value_length = data[1] >> 4;
    const std::size_t shp_length = data[2] | (std::size_t{data[3]} << 8);
    const std::size_t shx_length = data[4] | (std::size_t{data[5]} << 8);

    const char* cursor = reinterpret_cast<const char*>(data) + COMMAND_HEAD_SIZE;
    std::size_t left = size - COMMAND_HEAD_SIZE;
    const auto take = [&](std::size_t wanted) {
        const std::size_t length = std::min(wanted, left);
        std::string piece(cursor, length);
        cursor += length;
        left -= length;
        return piece;
    };
    const std::string value = take(value_length);
    run.shp = take(shp_length);
    run.shx = take(shx_length);
    run.dbf = take(left);

    if ((bits & 0x01) != 0) run.options.emplace_back("-X");
    if ((bits & 0x06) == 0x02) run.options.emplace_back("-D");
    if ((bits & 0x06) == 0x04) run.options.emplace_back("-S");
    if ((bits & 0x08) != 0) {
        run.options.emplace_back("-q");
        // An argument ends at its first NUL, as it would on a command line.
        const std::string text = dbf_field_name(run.dbf, key_field) + "=" + value;
        run.options.push_back(text.substr(0, text.find('\0')));
    }
    if ((bits & 0x30) != 0) run.options.emplace_back("-G");
    if ((bits & 0x20) != 0) run.options.emplace_back("-i");
    if ((bits & 0x80) != 0) run.options.emplace_back("-s");
    run.twice = (bits & 0x40) != 0;
    return run;
}

// The input that carve() reads back as these parts.
inline std::vector<std::uint8_t> compose(std::uint8_t bits, std::uint8_t key_field, const std::string& value,
                                         const std::string& shp, const std::string& shx, const std::string& dbf)
{
    std::vector<std::uint8_t> out;
    const std::size_t value_length = std::min<std::size_t>(value.size(), 15);
    out.push_back(bits);
    out.push_back(static_cast<std::uint8_t>((key_field & 0x0Fu) | (value_length << 4)));
    out.push_back(static_cast<std::uint8_t>(shp.size() & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((shp.size() >> 8) & 0xFFu));
    out.push_back(static_cast<std::uint8_t>(shx.size() & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((shx.size() >> 8) & 0xFFu));
    out.insert(out.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(value_length));
    out.insert(out.end(), shp.begin(), shp.end());
    out.insert(out.end(), shx.begin(), shx.end());
    out.insert(out.end(), dbf.begin(), dbf.end());
    return out;
}

}  // namespace fuzz
