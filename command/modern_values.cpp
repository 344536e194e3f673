#include "modern_values.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "decimal_text.h"

namespace {

constexpr int INT_DIGITS = 9;        // every 9-digit number fits INT
constexpr int BIGINT_DIGITS = 18;    // every 18-digit number fits BIGINT
constexpr int DECIMAL_DIGITS = 65;   // the widest DECIMAL both servers take

// The server-level row limit: every column's longest value counts.
constexpr int ROW_LIMIT = 65535;
// Room kept for the key (8 bytes at most), the geometry column (a BLOB
// counts its 12-byte reference), the NULL bitmap (a bit a column) and the
// servers' per-row overhead. MariaDB takes 64 VARCHAR(254) columns with key
// and geometry and refuses 65 (as for CHAR); this reserve draws the line
// there too.
constexpr int ROW_RESERVE = 256;
constexpr int TEXT_COLUMN_BYTES = 12;  // a TEXT column's reference in the row

// InnoDB's own rule, checked when the table is created: the longest record
// its columns allow must stay under half a 16 KiB page, 8,126 bytes. A
// column whose longest value passes 255 bytes (VARCHAR(64) and wider in
// utf8mb4, TEXT, the geometry) may go to pages of its own and counts 40
// bytes and a 2-byte length; a narrower one counts whole, with a 1-byte
// length. This is the stricter count of the two servers; MariaDB takes a
// few bytes more.
constexpr int PAGE_LIMIT = 8126;
constexpr int EXTERNAL_COLUMN_BYTES = 40 + 2;
// Record header 5, transaction id 6, roll pointer 7, the key 4, the
// geometry column.
constexpr int PAGE_FIXED = 5 + 6 + 7 + 4 + EXTERNAL_COLUMN_BYTES;

bool _digit(char c)
{
    return c >= '0' && c <= '9';
}

// The integer a decimal number stands for, as digits without leading zeros
// (and a '-' when negative and not zero); none when it has a fraction.
std::optional<std::string> _integer_text(const rirezeda::decimal_text& number)
{
    std::string digits(number.whole);
    digits.append(number.fraction);
    // The value is digits * 10^(exponent - fraction length).
    long shift = number.exponent - static_cast<long>(number.fraction.size());
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return std::string("0");
    digits.erase(0, first);
    if (shift < 0) {
        const auto drop = static_cast<std::size_t>(-shift);
        if (drop > digits.size()) return std::nullopt;  // below 1
        if (digits.find_first_not_of('0', digits.size() - drop) != std::string::npos) return std::nullopt;
        digits.resize(digits.size() - drop);
    } else if (shift > 0) {
        if (shift > DECIMAL_DIGITS) return std::nullopt;  // wider than any column here
        digits.append(static_cast<std::size_t>(shift), '0');
    }
    if (number.negative) digits.insert(digits.begin(), '-');
    return digits;
}

// Whether an integer's digits (a '-' first when negative) fit the column
// chosen for a field of `length` characters.
bool _integer_fits(const std::string& text, int length)
{
    const bool negative = text.front() == '-';
    const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
    const auto compare = [&digits](std::string_view limit) {
        // Numeric order of two digit strings without leading zeros.
        if (digits.size() != limit.size()) return digits.size() < limit.size() ? -1 : 1;
        return digits.compare(limit) < 0 ? -1 : (digits == limit ? 0 : 1);
    };
    if (length <= INT_DIGITS) return compare(negative ? "2147483648" : "2147483647") <= 0;
    if (length <= BIGINT_DIGITS) return compare(negative ? "9223372036854775808" : "9223372036854775807") <= 0;
    return static_cast<int>(digits.size()) <= std::min(length, DECIMAL_DIGITS);
}

// A number's value as text: its digits without leading or trailing zeros
// and the power of ten they are scaled by ("-1091e0"); "0e0" for zero,
// whatever its sign.
std::string _number_key(const rirezeda::decimal_text& number)
{
    std::string digits(number.whole);
    digits.append(number.fraction);
    long exponent = number.exponent - static_cast<long>(number.fraction.size());
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return "0e0";
    const std::size_t last = digits.find_last_not_of('0');
    exponent += static_cast<long>(digits.size() - 1 - last);
    std::string key = number.negative ? "-" : "";
    key.append(digits, first, last + 1 - first);
    return key + "e" + std::to_string(exponent);
}

int _days_in_month(int year, int month)
{
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

// The bytes of a DECIMAL(n,0): four for each nine digits, fewer for the rest.
int _decimal_bytes(int digits)
{
    static constexpr int REST[] = {0, 1, 1, 2, 2, 3, 3, 4, 4};
    return digits / 9 * 4 + REST[digits % 9];
}

// The bytes of a number, date or logical column, the same in both counts.
int _fixed_bytes(const rirezeda::dbf_field& field)
{
    switch (field.type) {
    case 'D': return 3;
    case 'L': return 1;
    case 'N':
        if (field.decimals != 0) return 8;
        if (field.length <= INT_DIGITS) return 4;
        if (field.length <= BIGINT_DIGITS) return 8;
        return _decimal_bytes(std::min<int>(field.length, DECIMAL_DIGITS));
    default: return 8;
    }
}

// What a column counts toward the server's 65,535-byte row.
int _row_bytes(const rirezeda::dbf_field& field, bool as_text)
{
    if (field.type != 'C') return _fixed_bytes(field);
    if (as_text) return TEXT_COLUMN_BYTES;
    const int bytes = 4 * field.length;  // utf8mb4: four bytes a character
    return bytes + (bytes > 255 ? 2 : 1);
}

// What a column counts toward InnoDB's record on its page.
int _page_bytes(const rirezeda::dbf_field& field, bool as_text)
{
    if (field.type != 'C') return _fixed_bytes(field);
    const int bytes = 4 * field.length;
    if (as_text || bytes > 255) return EXTERNAL_COLUMN_BYTES;
    return bytes + 1;
}

}  // namespace

std::string modern_column_type(const rirezeda::dbf_field& field, bool as_text)
{
    switch (field.type) {
    case 'C': return as_text ? "TEXT" : "VARCHAR(" + std::to_string(field.length) + ")";
    case 'D': return "DATE";
    case 'L': return "BOOLEAN";
    case 'N':
        if (field.decimals == 0) {
            if (field.length <= INT_DIGITS) return "INT";
            if (field.length <= BIGINT_DIGITS) return "BIGINT";
            return "DECIMAL(" + std::to_string(std::min<int>(field.length, DECIMAL_DIGITS)) + ",0)";
        }
        return "DOUBLE";
    default: return "DOUBLE";
    }
}

std::vector<bool> modern_text_columns(std::span<const rirezeda::dbf_field> fields)
{
    std::vector<bool> as_text(fields.size(), false);
    int row = ROW_RESERVE;
    int page = PAGE_FIXED + static_cast<int>((fields.size() + 7) / 8);  // and a NULL bit a column
    for (const rirezeda::dbf_field& field : fields) {
        row += _row_bytes(field, false);
        page += _page_bytes(field, false);
    }
    for (;;) {
        const bool row_over = row > ROW_LIMIT;
        if (!row_over && page < PAGE_LIMIT) break;
        // The widest character field still VARCHAR, the first of equals; for
        // the page only one that TEXT makes smaller there.
        std::size_t widest = fields.size();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].type != 'C' || as_text[i]) continue;
            if (!row_over && _page_bytes(fields[i], true) >= _page_bytes(fields[i], false)) continue;
            if (widest == fields.size() || fields[i].length > fields[widest].length) widest = i;
        }
        if (widest == fields.size()) break;  // nothing left to turn
        as_text[widest] = true;
        row += _row_bytes(fields[widest], true) - _row_bytes(fields[widest], false);
        page += _page_bytes(fields[widest], true) - _page_bytes(fields[widest], false);
    }
    return as_text;
}

bool modern_text_is_blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

cell_state modern_cell(const rirezeda::dbf_field& field, std::string_view stored, std::string& out)
{
    out.clear();
    switch (field.type) {
    case 'N':
    case 'F': {
        if (rirezeda::decimal_text_missing(stored)) return cell_state::null;
        rirezeda::decimal_text number;
        if (!rirezeda::decimal_text_parse(stored, number)) return cell_state::invalid;
        if (field.type == 'N' && field.decimals == 0) {
            // An integer column: the value must be a whole number in range,
            // written as plain digits (MySQL would round a fraction).
            const std::optional<std::string> integer = _integer_text(number);
            if (!integer || !_integer_fits(*integer, field.length)) return cell_state::invalid;
            out = *integer;
            return cell_state::value;
        }
        // A DOUBLE column reads the text itself; only a value past a
        // double's range, which the server refuses, is kept out.
        // A double reaches past 1.8e308 only when the digits before the
        // point and the exponent add up to more than 308; only such a text
        // (rare) is read, and strtod tells too large (refused) from too
        // small (the server reads it as zero).
        const std::string_view text = stored.front() == '+' ? stored.substr(1) : stored;
        if (static_cast<long>(number.whole.size()) + number.exponent > 300) {
            const std::string copy(text);
            errno = 0;
            const double value = std::strtod(copy.c_str(), nullptr);
            if (errno == ERANGE && (value > 1.0 || value < -1.0)) return cell_state::invalid;
        }
        out.assign(text);
        return cell_state::value;
    }
    case 'D': {
        if (modern_text_is_blank(stored) || stored == "00000000") return cell_state::null;
        if (stored.size() != 8 || !std::all_of(stored.begin(), stored.end(), _digit)) return cell_state::invalid;
        const auto part = [&stored](std::size_t at, std::size_t count) {
            int value = 0;
            for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (stored[i] - '0');
            return value;
        };
        const int year = part(0, 4);
        const int month = part(4, 2);
        const int day = part(6, 2);
        if (month < 1 || month > 12 || day < 1 || day > _days_in_month(year, month)) return cell_state::invalid;
        out.reserve(10);
        out.append(stored.substr(0, 4)).append("-").append(stored.substr(4, 2)).append("-").append(stored.substr(6, 2));
        return cell_state::value;
    }
    case 'L': {
        const char c = stored.empty() ? ' ' : stored.front();
        switch (c) {
        case ' ': case '?': case '\0': return cell_state::null;
        case 'T': case 't': case 'Y': case 'y': out.assign(1, '1'); return cell_state::value;
        case 'F': case 'f': case 'N': case 'n': out.assign(1, '0'); return cell_state::value;
        default: return cell_state::invalid;
        }
    }
    default:
        if (modern_text_is_blank(stored)) return cell_state::null;
        out.assign(stored);
        return cell_state::value;
    }
}

std::optional<std::string> modern_query_key(char type, std::string_view stored)
{
    rirezeda::dbf_field field{};
    field.type = type;
    if (type == 'N' || type == 'F') {
        // Every number is compared, whatever column holds it: no range.
        field.decimals = 1;
    }
    std::string value;
    switch (modern_cell(field, stored, value)) {
    case cell_state::null:
        return std::string();
    case cell_state::invalid:
        return std::nullopt;
    case cell_state::value:
        break;
    }
    if (type != 'N' && type != 'F') return value;
    rirezeda::decimal_text number;
    rirezeda::decimal_text_parse(stored, number);  // modern_cell has read it as a number
    return _number_key(number);
}
