#include "progress.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <new>
#include <string>

namespace {

constexpr auto REDRAW_EVERY = std::chrono::milliseconds(250);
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

}  // namespace

progress_line::progress_line(bool enabled, std::FILE* stream) : enabled_(enabled), stream_(stream)
{
    if (enabled_) start_ = last_ = std::chrono::steady_clock::now();
}

progress_line::~progress_line()
{
    finish();
}

void progress_line::expect(std::int64_t records)
{
    if (records > 0) expected_ += records;
}

void progress_line::count()
{
    if (!enabled_) return;
    ++written_;
    if ((written_ & (CLOCK_EVERY - 1)) != 0) return;
    _draw_when_due();
}

void progress_line::add(std::int64_t records)
{
    if (!enabled_ || records <= 0) return;
    written_ += records;
    _draw_when_due();
}

void progress_line::_draw_when_due()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < REDRAW_EVERY) return;
    last_ = now;
    try {
        _draw(now);
    } catch (const std::bad_alloc&) {
        // A progress line is worth no failure: it is skipped this time.
    }
}

void progress_line::_draw(std::chrono::steady_clock::time_point now)
{
    std::string line = "\rvarlofeed: ";
    _append_grouped(line, written_);
    line += written_ == 1 ? " record" : " records";
    if (expected_ > 0) {
        const std::int64_t percent = written_ >= expected_ ? 100 : written_ * 100 / expected_;
        line += " (";
        _append_grouped(line, percent);
        line += "%)";
    }
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (seconds > 0.0) {
        line += ", ";
        _append_grouped(line, static_cast<std::int64_t>(static_cast<double>(written_) / seconds));
        line += " records/s";
    }
    line += "\033[K";
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
    shown_ = true;
}

void progress_line::finish()
{
    if (!shown_) return;
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    shown_ = false;
}
