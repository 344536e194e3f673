#include "sql_quote.h"

namespace {

constexpr std::size_t NAME_COLUMN_WIDTH = 20;

// Appends `text` with each character that `escape` maps to a replacement
// written as that replacement; runs of plain characters go in one piece.
template <typename Escape>
void _append_escaped(std::string& out, std::string_view text, Escape escape)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* escaped = escape(text[i]);
        if (escaped == nullptr) continue;
        out.append(text.substr(start, i - start));
        out.append(escaped);
        start = i + 1;
    }
    out.append(text.substr(start));
}

}  // namespace

void quote_name(std::string& out, std::string_view name)
{
    out.push_back('`');
    _append_escaped(out, name, [](char c) -> const char* { return c == '`' ? "``" : nullptr; });
    out.push_back('`');
}

void quote_string(std::string& out, std::string_view text)
{
    out.push_back('\'');
    quote_string_body(out, text);
    out.push_back('\'');
}

void quote_statement(std::string& out, std::string_view text)
{
    out.push_back('\'');
    _append_escaped(out, text, [](char c) -> const char* {
        return c == '\'' ? "''" : c == '\\' ? "\\\\" : nullptr;
    });
    out.push_back('\'');
}

void quote_string_body(std::string& out, std::string_view text)
{
    // A carriage return is legal inside quotes, but the mysql and mariadb
    // clients drop one that ends an input line; as \r it reaches the server.
    // The clients refuse a NUL byte in a statement; \0 is one to the server.
    _append_escaped(out, text, [](char c) -> const char* {
        return c == '\'' ? "''" : c == '\\' ? "\\\\" : c == '\r' ? "\\r" : c == '\0' ? "\\0" : nullptr;
    });
}

void quote_delimited(std::string& out, std::string_view text)
{
    _append_escaped(out, text, [](char c) -> const char* {
        return c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\0' ? "\\0" : nullptr;
    });
}

void quote_column_line(std::string& out, std::string_view name, std::string_view rest)
{
    out.append("  ");
    const std::size_t start = out.size();
    quote_name(out, name);
    const std::size_t quoted = out.size() - start;
    if (quoted < NAME_COLUMN_WIDTH) out.append(NAME_COLUMN_WIDTH - quoted, ' ');
    out.push_back(' ');
    out.append(rest);
}

void quote_spatial_index(std::string& out, std::string_view name)
{
    out.append("  SPATIAL INDEX (");
    quote_name(out, name);
    out.append("),\n");
}
