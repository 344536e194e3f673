#include "decimal_text.h"

#include <algorithm>

namespace rirezeda {

namespace {

// An exponent this large is far past any double's range; counting on
// would only risk overflow.
constexpr long EXPONENT_CAP = 100000;

bool _digit(char c)
{
    return c >= '0' && c <= '9';
}

// The run of digits from `at` on; `at` moves past it.
std::string_view _digits(std::string_view text, std::size_t& at)
{
    const std::size_t start = at;
    while (at < text.size() && _digit(text[at])) ++at;
    return text.substr(start, at - start);
}

// An optional sign at `at`; `at` moves past it.
void _sign(std::string_view text, std::size_t& at, bool& negative)
{
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return;
    negative = text[at] == '-';
    ++at;
}

}  // namespace

bool decimal_text_parse(std::string_view text, decimal_text& number)
{
    number = {};
    std::size_t at = 0;
    _sign(text, at, number.negative);
    number.whole = _digits(text, at);
    if (at < text.size() && text[at] == '.') number.fraction = _digits(text, ++at);
    if (number.whole.empty() && number.fraction.empty()) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        bool negative = false;
        _sign(text, ++at, negative);
        const std::string_view digits = _digits(text, at);
        if (digits.empty()) return false;
        long exponent = 0;
        for (const char c : digits) {
            if (exponent < EXPONENT_CAP) exponent = exponent * 10 + (c - '0');
        }
        number.has_exponent = true;
        number.exponent = negative ? -exponent : exponent;
    }
    return at == text.size();
}

std::size_t decimal_text_integer_digits(const decimal_text& number)
{
    return number.whole.size() - std::min(number.whole.size(), number.whole.find_first_not_of('0'));
}

bool decimal_text_missing(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '*'; });
}

}  // namespace rirezeda
