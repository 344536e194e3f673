// The progress of a run on standard error: records written, the percentage
// of the expected count, records per second. On a terminal one line is
// redrawn in place a few times a second; elsewhere (a file, a pipe) a plain
// line is added every few seconds. The run ends with a line that stays:
// records, time and rate.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

// How the progress is shown.
struct progress_form {
    bool terminal = false;              // redraw one line in place (\r, erase to its end)
    std::chrono::milliseconds every{};  // the least time between two lines
};

// The form for `stream`: redrawn every 250 ms on a terminal, a line every
// 10 seconds elsewhere.
progress_form progress_form_of(std::FILE* stream);

class progress_line {
public:
    // `enabled` false makes every call a no-op. The line goes to `stream`
    // (standard error unless a test gives another), in the form of the
    // stream unless one is given.
    explicit progress_line(bool enabled, std::FILE* stream = stderr);
    progress_line(bool enabled, std::FILE* stream, progress_form form);
    ~progress_line();  // finishes
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    // Adds `records` to the expected total (each set's record count); the
    // first call starts the count that finish reports.
    void expect(std::int64_t records);
    // Counts one written record; shows the progress when enough time has passed.
    void count();
    // Writes the last line, once, when counting was started: records, time
    // and rate, ended by a newline, in place of the redrawn line.
    void finish();

private:
    void _draw(std::chrono::steady_clock::time_point now);

    bool enabled_;
    std::FILE* stream_;  // not owned
    progress_form form_;
    std::int64_t expected_ = 0;
    std::int64_t written_ = 0;
    bool started_ = false;  // expect was called: finish writes the last line
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::time_point last_{};
};
