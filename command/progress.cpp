#include "progress.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <new>
#include <string>

namespace {

constexpr auto REDRAW_EVERY = std::chrono::milliseconds(250);
// Lines that stay (in a log file, say) come seldom.
constexpr auto LINE_EVERY = std::chrono::milliseconds(10000);
// The clock is read once per this many records (a power of two), so
// counting stays a few instructions.
constexpr std::int64_t CLOCK_EVERY = 256;

// Appends `value` with a comma between thousands: 1,234,567.
void _append_grouped(std::string& out, std::int64_t value)
{
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    const std::string_view text(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
    std::size_t at = 0;
    if (!text.empty() && text.front() == '-') {
        out.push_back('-');
        at = 1;
    }
    const std::size_t count = text.size() - at;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0) out.push_back(',');
        out.push_back(text[at + i]);
    }
}

// Appends "N records".
void _append_records(std::string& line, std::int64_t written)
{
    _append_grouped(line, written);
    line += written == 1 ? " record" : " records";
}

// Appends ", R records/s" when time has passed.
void _append_rate(std::string& line, std::int64_t written, double seconds)
{
    if (seconds <= 0.0) return;
    line += ", ";
    _append_grouped(line, static_cast<std::int64_t>(static_cast<double>(written) / seconds));
    line += " records/s";
}

}  // namespace

progress_form progress_form_of(std::FILE* stream)
{
    if (::isatty(::fileno(stream)) == 1) return {true, REDRAW_EVERY};
    return {false, LINE_EVERY};
}

progress_line::progress_line(bool enabled, std::FILE* stream)
    : progress_line(enabled, stream, enabled ? progress_form_of(stream) : progress_form{})
{
}

progress_line::progress_line(bool enabled, std::FILE* stream, progress_form form)
    : enabled_(enabled), stream_(stream), form_(form)
{
}

progress_line::~progress_line()
{
    finish();
}

void progress_line::expect(std::int64_t records)
{
    if (!enabled_) return;
    if (!started_) {
        // The time counts from the first set's records, not from the
        // survey of every set before any output.
        started_ = true;
        start_ = last_ = std::chrono::steady_clock::now();
    }
    if (records > 0) expected_ += records;
}

void progress_line::count()
{
    if (!enabled_) return;
    ++written_;
    if ((written_ & (CLOCK_EVERY - 1)) != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < form_.every) return;
    last_ = now;
    try {
        _draw(now);
    } catch (const std::bad_alloc&) {
        // A progress line is worth no failure: it is skipped this time.
    }
}

void progress_line::_draw(std::chrono::steady_clock::time_point now)
{
    std::string line = form_.terminal ? "\rvarlofeed: " : "varlofeed: ";
    _append_records(line, written_);
    if (expected_ > 0) {
        const std::int64_t percent = written_ >= expected_ ? 100 : written_ * 100 / expected_;
        line += " (";
        _append_grouped(line, percent);
        line += "%)";
    }
    _append_rate(line, written_, std::chrono::duration<double>(now - start_).count());
    // On a terminal the line is drawn over and erased to its end; elsewhere
    // each line stays, so it carries no control bytes.
    line += form_.terminal ? "\033[K" : "\n";
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
}

void progress_line::finish()
{
    if (!started_) return;
    started_ = false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    try {
        std::string line = form_.terminal ? "\rvarlofeed: " : "varlofeed: ";
        _append_records(line, written_);
        std::array<char, 32> digits{};
        const auto end =
            std::to_chars(digits.data(), digits.data() + digits.size(), seconds, std::chars_format::fixed, 1).ptr;
        line += " in ";
        line.append(digits.data(), end);
        line += " s";
        _append_rate(line, written_, seconds);
        line += form_.terminal ? "\033[K\n" : "\n";
        std::fwrite(line.data(), 1, line.size(), stream_);
        std::fflush(stream_);
    } catch (const std::bad_alloc&) {
        // As a redraw: the line is skipped.
    }
}
