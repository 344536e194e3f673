#include "progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace {

// A scratch stream for the line, read back as text.
class captured_line {
public:
    captured_line() : file_(std::tmpfile()) {}
    std::FILE* stream() const { return file_.get(); }
    std::string text() const
    {
        std::string text;
        std::rewind(file_.get());
        for (int c = std::fgetc(file_.get()); c != EOF; c = std::fgetc(file_.get())) text.push_back(static_cast<char>(c));
        return text;
    }

private:
    struct closer {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, closer> file_;
};

// The rate between a known start and end of a line: digits and commas.
void expect_rate(const std::string& text, const std::string& start, const std::string& end)
{
    ASSERT_EQ(start, text.substr(0, start.size())) << text;
    ASSERT_GE(text.size(), start.size() + end.size());
    EXPECT_EQ(end, text.substr(text.size() - end.size())) << text;
    const std::string rate = text.substr(start.size(), text.size() - start.size() - end.size());
    EXPECT_FALSE(rate.empty());
    EXPECT_EQ(std::string::npos, rate.find_first_not_of("0123456789,")) << rate;
}

constexpr progress_form TERMINAL{true, std::chrono::milliseconds(250)};
constexpr progress_form LINES{false, std::chrono::milliseconds(250)};

}  // namespace

TEST(ProgressLine, DisabledWritesNothing)
{
    const captured_line captured;
    {
        progress_line progress(false, captured.stream(), LINES);
        progress.expect(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int i = 0; i < 1000; ++i) progress.count();
        progress.finish();
    }
    EXPECT_EQ("", captured.text());
}

// On a terminal the line is redrawn in place a quarter second apart, and
// the last one, with the time, replaces it and stays.
TEST(ProgressLine, TerminalRedrawsInPlaceAndEndsWithALineThatStays)
{
    const captured_line captured;
    {
        progress_line progress(true, captured.stream(), TERMINAL);
        progress.expect(600);
        progress.expect(400);
        for (int i = 0; i < 255; ++i) progress.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        progress.count();  // the 256th record reads the clock
        for (int i = 0; i < 255; ++i) progress.count();  // too soon to redraw again
    }  // the destructor finishes
    const std::string text = captured.text();
    const std::size_t last = text.find("\rvarlofeed: 511 records in ");
    ASSERT_NE(std::string::npos, last) << text;
    expect_rate(text.substr(0, last), "\rvarlofeed: 256 records (25%), ", " records/s\033[K");
    EXPECT_TRUE(std::regex_match(text.substr(last), std::regex("\rvarlofeed: 511 records in [0-9]+\\.[0-9] s, "
                                                               "[0-9,]+ records/s\033\\[K\n")))
        << text;
}

// Elsewhere each line stays: no carriage return, no escape, a newline each.
TEST(ProgressLine, OffATerminalWritesPlainLines)
{
    const captured_line captured;
    {
        progress_line progress(true, captured.stream(), LINES);
        progress.expect(1000);
        for (int i = 0; i < 1279; ++i) progress.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        progress.count();
        progress.finish();
        progress.finish();  // a second finish writes nothing
    }
    const std::string text = captured.text();
    const std::size_t last = text.find("varlofeed: 1,280 records in ");
    ASSERT_NE(std::string::npos, last) << text;
    // Thousands grouped, the percentage capped.
    expect_rate(text.substr(0, last), "varlofeed: 1,280 records (100%), ", " records/s\n");
    EXPECT_TRUE(std::regex_match(text.substr(last),
                                 std::regex("varlofeed: 1,280 records in [0-9]+\\.[0-9] s, [0-9,]+ records/s\n")))
        << text;
}

TEST(ProgressLine, NothingCountedNothingWritten)
{
    const captured_line captured;
    {
        progress_line progress(true, captured.stream(), LINES);
        progress.finish();
    }
    EXPECT_EQ("", captured.text());
}
