/*
 * Checks that each logged line reaches its three outputs, the console, an optional file and an
 * in-memory ring, and what the ring keeps when it is full. The log is global state, so the fixture
 * resets the ring before each test and restores the console, file and capacity afterwards. The
 * ring is bounded twice, by number of lines and by bytes of text, and the tests fill it past each
 * limit in turn. Others cover its heap use, line breaks, files that cannot be opened and writing
 * from several threads.
 */
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so the tests can compare line endings exactly.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogTest : public ::testing::Test {
protected:
    // Lines logged by earlier tests in the same process would otherwise be counted here.
    void SetUp() override {
        Log::ClearRing();
        Log::SetRingCapacity(Log::kDefaultRingCapacity);
    }
    void TearDown() override {
        // The file is closed here because dir_, the folder it lies in, is destroyed only after
        // TearDown.
        Log::CloseFile();
        Log::SetConsole(true);
        Log::SetRingCapacity(Log::kDefaultRingCapacity);
        Log::ClearRing();
    }
    testing_support::TempFolder dir_;
};

TEST_F(LogTest, LinesStartWithTheirLevelWordOnConsoleAndFile) {
    const fs::path file = dir_ / "run.log";
    ASSERT_TRUE(Log::SetFile(file.string()));
    ::testing::internal::CaptureStderr();
    Log::Info("cat launched");
    Log::Warning("room {} has no exit", 7);
    Log::Error("backend said {}", "TitleNotFound");
    // With no arguments the text is taken literally, so braces in it are neither replaced nor an
    // error.
    Log::Info("100% {plain} text is not formatted");
    const std::string console = ::testing::internal::GetCapturedStderr();

    const std::string expected =
        "INFO cat launched\n"
        "WARN room 7 has no exit\n"
        "ERROR backend said TitleNotFound\n"
        "INFO 100% {plain} text is not formatted\n";
    EXPECT_EQ(console, expected);
    // The file is read while the log still has it open, so each line must be written through at
    // once and not wait for CloseFile.
    EXPECT_EQ(ReadText(file), expected);
}

TEST_F(LogTest, RingKeepsLevelAndMessageInOrder) {
    Log::SetConsole(false);
    Log::Info("one");
    Log::Warning("two {}", 2);
    Log::Error("three");
    const std::vector<LogEntry> ring = Log::Ring();
    ASSERT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring[0].level, LogLevel::Info);
    EXPECT_EQ(ring[0].message, "one");
    EXPECT_EQ(ring[1].level, LogLevel::Warning);
    EXPECT_EQ(ring[1].message, "two 2");
    EXPECT_EQ(ring[2].level, LogLevel::Error);
    EXPECT_EQ(ring[2].message, "three");
}

TEST_F(LogTest, RingSearchCountsLinesContainingTheText) {
    Log::SetConsole(false);
    Log::Info("coin collected");
    Log::Info("coin coin collected");  // one line, counted once
    Log::Warning("coin lost");
    Log::Info("life lost");

    struct Case {
        std::string substring;
        size_t count;
    };
    // The empty text is found in every line, hence 4, the whole ring.
    for (const Case& c :
         std::vector<Case>{{"coin", 3}, {"lost", 2}, {"life lost", 1}, {"absent", 0}, {"", 4}}) {
        SCOPED_TRACE(c.substring);
        EXPECT_EQ(Log::CountInRing(c.substring), c.count);
        EXPECT_EQ(Log::RingContains(c.substring), c.count > 0);
    }
    EXPECT_EQ(Log::CountInRing(LogLevel::Warning, "coin"), 1u);
    EXPECT_EQ(Log::CountInRing(LogLevel::Error, "coin"), 0u);

    Log::ClearRing();
    EXPECT_TRUE(Log::Ring().empty());
    EXPECT_FALSE(Log::RingContains("coin"));
}

TEST_F(LogTest, FullRingDropsTheOldestLines) {
    Log::SetConsole(false);
    Log::SetRingCapacity(3);
    for (int i = 0; i < 5; ++i)
        Log::Info("line {}", i);
    const std::vector<LogEntry> ring = Log::Ring();
    ASSERT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring[0].message, "line 2");
    EXPECT_EQ(ring[2].message, "line 4");

    Log::SetRingCapacity(1);  // shrinking keeps the newest
    ASSERT_EQ(Log::Ring().size(), 1u);
    EXPECT_EQ(Log::Ring()[0].message, "line 4");
}

TEST_F(LogTest, DefaultRingHoldsTenThousandLines) {
    Log::SetConsole(false);
    // One line more than the capacity, so exactly n0 is dropped.
    for (int i = 0; i < 10001; ++i)
        Log::Info("n{}", i);
    const std::vector<LogEntry> ring = Log::Ring();
    ASSERT_EQ(ring.size(), 10000u);
    EXPECT_EQ(ring.front().message, "n1");
    EXPECT_EQ(ring.back().message, "n10000");
}

// Lines of every length, past the text budget many times over: the ring keeps a run of the
// newest lines, each exactly as it was written, and drops only from the oldest end.
TEST_F(LogTest, TextBudgetKeepsTheNewestLinesWhole) {
    Log::SetConsole(false);
    const auto line = [](int i) {
        return std::to_string(i) + ":" + std::string(static_cast<size_t>(i * 7919 % 3001), 'x');
    };
    constexpr int kLines = 3000;  // about 4.5 MB of text
    for (int i = 0; i < kLines; ++i)
        Log::Write(i % 3 == 0 ? LogLevel::Warning : LogLevel::Info, line(i));
    Log::Info("");  // an empty line has its place too
    const std::vector<LogEntry> ring = Log::Ring();
    ASSERT_GT(ring.size(), 100u);
    ASSERT_LT(ring.size(), static_cast<size_t>(kLines));
    size_t bytes = 0;
    const int first = kLines + 1 - static_cast<int>(ring.size());
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
        const int i = first + static_cast<int>(k);
        ASSERT_EQ(ring[k].message, line(i)) << k;
        EXPECT_EQ(ring[k].level, i % 3 == 0 ? LogLevel::Warning : LogLevel::Info);
        // Each line is charged one byte beyond its text, which is also why the longest message
        // kept below is one byte short of the budget.
        bytes += ring[k].message.size() + 1;
    }
    EXPECT_EQ(ring.back().message, "");
    // The longest line here has 3000 x, up to four digits, a colon and the extra byte, 3006 in
    // all, so the 3010 below is a little more than one line.
    EXPECT_LE(bytes, Log::kRingTextBytes);
    // What is lost to the wrap-around is at most two lines' worth.
    EXPECT_GT(bytes, Log::kRingTextBytes - 2 * 3010);
    // Each numbered line has a colon, so the search must find every warning still in the ring.
    // This checks searching after the text has wrapped round.
    EXPECT_EQ(Log::CountInRing(LogLevel::Warning, ":"),
              static_cast<size_t>(std::count_if(ring.begin(), ring.end(), [](const LogEntry& e) {
                  return e.level == LogLevel::Warning;
              })));

    // A message longer than the whole budget is kept cut to it, alone.
    Log::Info(std::string(Log::kRingTextBytes + 10, 'y'));
    ASSERT_EQ(Log::Ring().size(), 1u);
    EXPECT_EQ(Log::Ring()[0].message.size(), Log::kRingTextBytes - 1);
    // A message that filled the whole budget must not block the next one.
    Log::Info("after");
    EXPECT_EQ(Log::Ring().back().message, "after");
}

// The ring's memory is taken when the log starts: filling it, and writing ten times as many
// lines again, adds nothing to the heap a long run could pile up.
TEST_F(LogTest, FillingTheRingTakesNoHeap) {
    Log::SetConsole(false);
    Log::Info("warm");  // the log's state exists before the first reading
    // Adds blocks in use from the heap to those mapped directly, since large allocations take the
    // second route and would be missed by the first figure alone.
    const auto heap = [] {
        const struct mallinfo2 info = ::mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const size_t before = heap();
    // The first pass fills the ring and the other nine overwrite it, so a leak per line would show
    // up as well as a ring that grows.
    for (int i = 0; i < 10 * static_cast<int>(Log::kDefaultRingCapacity); ++i)
        Log::Info("room {} built with {} pieces, the longest line a run writes", i, i % 17);
    const size_t after = heap();
    // The 64 KiB of slack leaves room for small allocations unrelated to the ring; at 100000 lines
    // even one leaked byte each would exceed it.
    EXPECT_LT(after, before + 64 * 1024) << "the ring grew the heap by " << (after - before);
    // Shows the ring was really full: these lines are short enough for the line limit to apply
    // before the text budget.
    EXPECT_EQ(Log::Ring().size(), Log::kDefaultRingCapacity);
}

TEST_F(LogTest, LineBreaksInAMessageStayOnOneOutputLine) {
    const fs::path file = dir_ / "run.log";
    Log::SetConsole(false);
    ASSERT_TRUE(Log::SetFile(file.string()));
    Log::Warning("first\nsecond\r\nthird");
    Log::CloseFile();
    // Breaks are escaped on output so that one message stays one line in the file, while the ring
    // keeps the original text for searches.
    EXPECT_EQ(ReadText(file), "WARN first\\nsecond\\r\\nthird\n");
    EXPECT_EQ(Log::Ring().back().message, "first\nsecond\r\nthird");
}

TEST_F(LogTest, SilencedConsoleStillFillsRingAndFile) {
    const fs::path file = dir_ / "quiet.log";
    ASSERT_TRUE(Log::SetFile(file.string()));
    Log::SetConsole(false);
    ::testing::internal::CaptureStderr();
    Log::Info("hush");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(Log::RingContains("hush"));
    EXPECT_EQ(ReadText(file), "INFO hush\n");
}

TEST_F(LogTest, FileIsReplacedOnSetAndLeftAloneAfterClose) {
    const fs::path file = dir_ / "run.log";
    Log::SetConsole(false);
    { std::ofstream(file) << "from an earlier run\n"; }
    // Opening replaces the earlier contents instead of appending to them.
    ASSERT_TRUE(Log::SetFile(file.string()));
    Log::Info("kept");
    Log::CloseFile();
    Log::Info("not in the file");
    EXPECT_EQ(ReadText(file), "INFO kept\n");
}

TEST_F(LogTest, UnopenableFileReturnsFalseAndLogsAnError) {
    Log::SetConsole(false);
    const fs::path blocker = dir_ / "a-file";
    { std::ofstream(blocker) << "x"; }
    const std::string bad = (blocker / "run.log").string();  // a file where a folder must be
    EXPECT_FALSE(Log::SetFile(bad));
    // The failure is reported through the log itself, naming the path, and exactly once.
    EXPECT_EQ(Log::CountInRing(LogLevel::Error, bad), 1u);
    Log::Info("still logging");
    EXPECT_TRUE(Log::RingContains("still logging"));
}

TEST_F(LogTest, LinesFromManyThreadsAreAllKeptWhole) {
    Log::SetConsole(false);
    const fs::path file = dir_ / "threads.log";
    ASSERT_TRUE(Log::SetFile(file.string()));
    // 8 threads with 500 lines each make 4000, below the default capacity, so a missing line means
    // a lost write and not one pushed out.
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                Log::Info("worker {} line {}", t, i);
        });
    }
    // All writers must be done before the file is closed, or their late lines would not reach it.
    for (std::thread& thread : threads)
        thread.join();
    Log::CloseFile();

    EXPECT_EQ(Log::CountInRing("worker"), static_cast<size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t) {
        // The word after the number closes the match, so the count belongs to one worker only.
        EXPECT_EQ(Log::CountInRing(fmt::format("worker {} line", t)), static_cast<size_t>(kLines));
    }
    std::istringstream lines(ReadText(file));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // Searching backwards from position 0 can match only at the start. Two lines mixed
        // together would break this prefix or the count below.
        ASSERT_EQ(line.rfind("INFO worker ", 0), 0u) << line;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace engine
