// The progress line on standard error: records written, the percentage of
// the expected count, records per second; redrawn a few times a second and
// cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

class progress_line {
public:
    // `enabled` false makes every call a no-op. The line goes to `stream`
    // (standard error unless a test gives another).
    explicit progress_line(bool enabled, std::FILE* stream = stderr);
    ~progress_line();  // clears the line when one is shown
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    // Adds `records` to the expected total (each set's record count).
    void expect(std::int64_t records);
    // Counts one written record; redraws when enough time has passed.
    void count();
    // Counts `records` more at once (rows the server took).
    void add(std::int64_t records);
    // Clears the line.
    void finish();

private:
    void _draw_when_due();
    void _draw(std::chrono::steady_clock::time_point now);

    bool enabled_;
    std::FILE* stream_;  // not owned
    std::int64_t expected_ = 0;
    std::int64_t written_ = 0;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::time_point last_{};
};
