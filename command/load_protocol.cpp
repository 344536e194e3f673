#include "load_protocol.h"

#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "server_names.h"
#include "sql_quote.h"

namespace {

constexpr std::size_t TOKEN_DIGITS = 16;
constexpr std::string_view STAGING_MARK = "__load_";
constexpr std::string_view REPLACED_MARK = "__old_";
constexpr std::string_view TOKEN_ENVIRONMENT = "VARLO_TEST_LOAD_TOKEN";

bool _is_token(std::string_view text)
{
    if (text.size() != TOKEN_DIGITS) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::uint64_t _random_bits()
{
    std::uint64_t bits = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&bits);
    std::size_t got = 0;
    while (got < sizeof bits) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bits - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == sizeof bits) return bits;
    // No random source (a kernel without getrandom): the clock and the
    // process id, mixed, still differ between runs started side by side.
    std::uint64_t mixed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                          (static_cast<std::uint64_t>(::getpid()) << 40);
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
    return mixed ^ (mixed >> 31);
}

// `text` as a LIKE pattern matches it: backslash, % and _ escaped.
std::string _like_literal(std::string_view text)
{
    std::string pattern;
    for (const char c : text) {
        if (c == '\\' || c == '%' || c == '_') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// The statements that run the statement whose text the SQL expression
// `text` gives.
void _run_built(std::vector<std::string>& statements, std::string text)
{
    statements.push_back("SET @varlofeed_sql = " + std::move(text));
    statements.emplace_back("PREPARE varlofeed_step FROM @varlofeed_sql");
    statements.emplace_back("EXECUTE varlofeed_step");
    statements.emplace_back("DEALLOCATE PREPARE varlofeed_step");
}

std::string _quoted_name(std::string_view name)
{
    std::string text;
    quote_name(text, name);
    return text;
}

std::string _quoted_string(std::string_view value)
{
    std::string text;
    quote_string(text, value);
    return text;
}

}  // namespace

std::string load_protocol_token()
{
    const char* fixed = std::getenv(TOKEN_ENVIRONMENT.data());
    if (fixed != nullptr && _is_token(fixed)) return fixed;
    const std::uint64_t bits = _random_bits();
    static constexpr char HEX[] = "0123456789abcdef";
    std::string token(TOKEN_DIGITS, '0');
    for (std::size_t i = 0; i < TOKEN_DIGITS; ++i) token[i] = HEX[(bits >> (60 - 4 * i)) & 0xF];
    return token;
}

load_tables load_protocol_tables(std::string_view table, std::string_view token)
{
    load_tables tables;
    tables.table = std::string(table);
    tables.stem = server_name_stem(table, STAGING_MARK.size() + TOKEN_DIGITS);
    tables.staging = tables.stem + std::string(STAGING_MARK) + std::string(token);
    tables.replaced = tables.stem + std::string(REPLACED_MARK) + std::string(token);
    return tables;
}

namespace {

// The statement that takes this connection's owner into @varlofeed_owner:
// the owner as the process list shows it, so that a connection of the same
// owner that still runs is certain to be seen there. An account that cannot
// see its own connection (an anonymous one) has none and judges no staging
// table.
std::string _take_owner()
{
    return "SET @varlofeed_owner = (SELECT CONCAT('varlofeed load by ', USER, ' on ', @@hostname, "
           "':', @@port, ', connection ')\n"
           "  FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID())";
}

// The SQL expression of this connection's owner comment.
constexpr std::string_view OWNER_COMMENT =
    "QUOTE(IFNULL(CONCAT(@varlofeed_owner, CONNECTION_ID()), 'varlofeed load'))";

}  // namespace

std::vector<std::string> load_protocol_sweep(const load_tables& tables)
{
    std::vector<std::string> statements;
    statements.push_back(_take_owner());
    // Names compare as the server compares them (a table `X` is `x` where
    // names ignore case): whatever matches is a leftover of a run of this
    // table. The owner compares as bytes: account names are case-sensitive.
    // At most four names, so that the list stays within MySQL's default
    // group_concat_max_len of 1024 bytes.
    const std::string tail = "SUBSTRING(TABLE_COMMENT, CHAR_LENGTH(@varlofeed_owner) + 1)";
    _run_built(statements,
               "(SELECT IFNULL(CONCAT('DROP TABLE IF EXISTS ', GROUP_CONCAT(name SEPARATOR ', ')), 'DO 0')\n"
               "  FROM (SELECT CONCAT('`', REPLACE(TABLE_NAME, '`', '``'), '`') AS name\n"
               "    FROM information_schema.TABLES\n"
               "    WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME LIKE " +
                   _quoted_string(_like_literal(tables.stem + "__") + "%") +
                   "\n"
                   "      AND RIGHT(TABLE_NAME, 16) REGEXP '^[0-9a-f]{16}$'\n"
                   "      AND (TABLE_NAME = CONCAT(" +
                   _quoted_string(tables.stem + std::string(REPLACED_MARK)) +
                   ", RIGHT(TABLE_NAME, 16))\n"
                   "        OR TABLE_NAME = CONCAT(" +
                   _quoted_string(tables.stem + std::string(STAGING_MARK)) +
                   ", RIGHT(TABLE_NAME, 16))\n"
                   "          AND CAST(LEFT(TABLE_COMMENT, CHAR_LENGTH(@varlofeed_owner)) AS BINARY) = "
                   "CAST(@varlofeed_owner AS BINARY)\n"
                   "          AND " +
                   tail + " REGEXP '^[0-9]+$'\n          AND CAST(" + tail +
                   " AS UNSIGNED)\n            NOT IN (SELECT ID FROM information_schema.PROCESSLIST))\n"
                   "    LIMIT 4) AS leftover)");
    return statements;
}

std::vector<std::string> load_protocol_create(std::string_view create_table)
{
    // One statement creates the table and names its owner: no moment when
    // it stands without one, which no run would ever sweep.
    std::vector<std::string> statements;
    std::string text = "CONCAT(";
    quote_statement(text, std::string(create_table) + " COMMENT=");
    _run_built(statements, text + ", " + std::string(OWNER_COMMENT) + ")");
    return statements;
}

std::vector<std::string> load_protocol_reclaim(const load_tables& tables)
{
    std::vector<std::string> statements;
    statements.push_back(_take_owner());
    // The ALTER waits for the load's other connections to end their open
    // transactions, which may wait for this one: it waits a few seconds,
    // then the load goes on with the old owner named (the caller goes on
    // past a failed statement, so that the wait is reset).
    statements.push_back("SET SESSION lock_wait_timeout = " + std::to_string(RECLAIM_WAIT_SECONDS));
    std::string text = "CONCAT(";
    quote_statement(text, "ALTER TABLE " + _quoted_name(tables.staging) + " COMMENT=");
    _run_built(statements, text + ", " + std::string(OWNER_COMMENT) + ")");
    statements.push_back("SET SESSION lock_wait_timeout = DEFAULT");
    return statements;
}

std::vector<std::string> load_protocol_swap(const load_tables& tables)
{
    const std::string table = _quoted_name(tables.table);
    const std::string staging = _quoted_name(tables.staging);
    const std::string replaced = _quoted_name(tables.replaced);
    // RENAME TABLE swaps both names in one atomic statement, so readers see
    // the old table or the new one; it needs the table to exist. Another
    // run may have swapped in between: this run's rows replace its table.
    // Another run's sweep may drop the replaced table first.
    return {"CREATE TABLE IF NOT EXISTS " + table + " LIKE " + staging,
            "RENAME TABLE " + table + " TO " + replaced + ", " + staging + " TO " + table,
            "DROP TABLE IF EXISTS " + replaced};
}

std::vector<std::string> load_protocol_abandon(const load_tables& tables)
{
    return {"DROP TABLE IF EXISTS " + _quoted_name(tables.staging)};
}
