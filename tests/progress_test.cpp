#include "progress.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

TEST(ProgressLine, DisabledWritesNothing)
{
    testing::internal::CaptureStderr();
    {
        progress_line progress(false);
        progress.expect(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int i = 0; i < 1000; ++i) progress.count();
        progress.finish();
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(ProgressLine, RedrawsAfterAQuarterSecondAndClearsAtTheEnd)
{
    testing::internal::CaptureStderr();
    {
        progress_line progress(true);
        progress.expect(600);
        progress.expect(400);
        for (int i = 0; i < 255; ++i) progress.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        progress.count();  // the 256th record reads the clock
        for (int i = 0; i < 255; ++i) progress.count();  // too soon to redraw again
    }  // the destructor clears the line
    const std::string text = testing::internal::GetCapturedStderr();
    const std::string start = "\rvarlofeed: 256 records (25%), ";
    ASSERT_EQ(start, text.substr(0, start.size())) << text;
    const std::string end = " records/s\033[K\r\033[K";
    ASSERT_GE(text.size(), start.size() + end.size());
    EXPECT_EQ(end, text.substr(text.size() - end.size())) << text;
    // The rate between: digits, no more than 256 / 0.3 s.
    const std::string rate = text.substr(start.size(), text.size() - start.size() - end.size());
    EXPECT_FALSE(rate.empty());
    EXPECT_EQ(std::string::npos, rate.find_first_not_of("0123456789,")) << rate;
}

TEST(ProgressLine, GroupsThousandsAndCapsThePercentage)
{
    testing::internal::CaptureStderr();
    {
        progress_line progress(true);
        progress.expect(1000);
        for (int i = 0; i < 1279; ++i) progress.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        progress.count();
        progress.finish();
        progress.finish();  // a second finish writes nothing
    }
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, text.find("\rvarlofeed: 1,280 records (100%), ")) << text;
    // One clear, at the end: the redrawn line erases with its own escape.
    EXPECT_EQ(text.size() - 4, text.find("\r\033[K")) << text;
}

TEST(ProgressLine, NothingShownNothingCleared)
{
    testing::internal::CaptureStderr();
    {
        progress_line progress(true);
        for (int i = 0; i < 10; ++i) progress.count();
        progress.finish();
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}
