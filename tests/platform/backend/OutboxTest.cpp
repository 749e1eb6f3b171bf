// The outbox file: what is added survives a reload, a damaged or torn file loads what it can,
// and past its bound the writes nobody sent are folded without changing what the backend ends
// up holding.

#include "platform/backend/Outbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Used both by the outbox when it folds and by Apply when it checks the result, so the two sides
// follow the same rules. A name missing here has no known way to be combined.
const std::map<std::string, StatisticAggregation> kAggregations = {
    {"Max Distance", StatisticAggregation::Max},
    {"Total Distance", StatisticAggregation::Sum},
    {"Total Runs", StatisticAggregation::Sum},
    {"Last Seen", StatisticAggregation::Last},
};

// Leaves seq and key alone: Add returns the sequence number, and the key is looked at only on
// writes read back from an outbox.
OutboxWrite Stat(const std::string& player, const std::string& name, int32_t value) {
    OutboxWrite w;
    w.titleId = "BRAMBURY";
    w.playerId = player;
    w.kind = OutboxWrite::Kind::Statistics;
    w.statistics = {{name, value}};
    return w;
}

// The data counterpart of Stat: one key and its value, with the statistics left empty.
OutboxWrite Data(const std::string& player, const std::string& key, const std::string& value) {
    OutboxWrite w;
    w.titleId = "BRAMBURY";
    w.playerId = player;
    w.kind = OutboxWrite::Kind::Data;
    w.data = {{key, value}};
    return w;
}

// What a backend holds after these writes, applied in order as it applies them.
struct Held {
    std::map<std::string, int32_t> statistics;
    std::map<std::string, std::string> data;
    // Compares both maps whole, so a missing name counts as a difference just as a wrong value
    // does.
    bool operator==(const Held&) const = default;
};
// Replays writes in order into one result, which makes two lists comparable even when one was
// folded. It keys on the name and not on the player, so pass one player's writes at a time. A name
// outside kAggregations throws from at() the second time it appears.
Held Apply(const std::vector<OutboxWrite>& writes) {
    Held held;
    for (const auto& w : writes) {
        for (const auto& s : w.statistics) {
            // The first value is stored as it is, with nothing to combine it with. From then on
            // Total Runs 1 and 2 give 3, Max Distance 300 and 200 stay at 300, and Last Seen takes
            // the newer value.
            auto [it, fresh] = held.statistics.try_emplace(s.name, s.value);
            if (fresh) continue;
            switch (kAggregations.at(s.name)) {
                case StatisticAggregation::Sum:
                    it->second = SaturatingAdd(it->second, s.value);
                    break;
                case StatisticAggregation::Max:
                    it->second = std::max(it->second, s.value);
                    break;
                case StatisticAggregation::Last:
                    it->second = s.value;
                    break;
            }
        }
        // For data the later write to a key wins.
        for (const auto& [k, v] : w.data)
            held.data[k] = v;
    }
    return held;
}
// Lets a failed EXPECT_EQ on two Held values print their contents in readable form.
std::ostream& operator<<(std::ostream& os, const Held& h) {
    for (const auto& [k, v] : h.statistics)
        os << k << "=" << v << " ";
    for (const auto& [k, v] : h.data)
        os << k << "='" << v << "' ";
    return os;
}

// Binary mode keeps every byte as it is on disk, which the damage cases and the exact comparison
// of the first line depend on. An empty file gives an empty string.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
void WriteFile(const fs::path& file, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before an Outbox opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

class OutboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("brambury-outbox-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / Outbox::kFileName;
        // The log ring is shared by the whole process; without this, warnings from an earlier test
        // would be counted here.
        engine::Log::ClearRing();
    }
    void TearDown() override { fs::remove_all(dir); }
    // The default capacity is far above what the tests that use it add, so folding happens only
    // where a test passes a small one.
    OutboxOptions Options(size_t capacity = 10000) const {
        OutboxOptions o;
        o.file = file;
        o.capacity = capacity;
        o.aggregations = kAggregations;
        return o;
    }
    fs::path dir, file;
};

}  // namespace

TEST_F(OutboxTest, WritesSurviveAReloadInOrderWithTheirKeysAndOnlyUntilRemoved) {
    std::vector<uint64_t> seqs;
    {
        Outbox box(Options());
        ASSERT_TRUE(box.persistent());
        seqs.push_back(box.Add(Stat("A", "Total Runs", 1)));
        seqs.push_back(box.Add(Data("A", "lives", "8")));
        seqs.push_back(box.Add(Stat("B", "Max Distance", 300)));
        seqs.push_back(box.Add(Data("A", "lives", "7")));
        // Removes the second of four writes before the reload, so the file must remember removals
        // as well as additions.
        box.Remove(seqs[1]);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask keeps the permission bits alone; 0600 is read and write for the file's owner
        // and nothing for anyone else.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "player ids and keys are the player's own";
    }
    std::vector<OutboxWrite> before;
    {
        Outbox box(Options());
        // Player A added three writes and one was removed, so the first and the fourth are left,
        // still under their original numbers.
        const auto a = box.Pending("BRAMBURY", "A");
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(a[0].seq, seqs[0]);
        EXPECT_EQ(a[0].statistics[0].name, "Total Runs");
        EXPECT_EQ(a[1].seq, seqs[3]);
        EXPECT_EQ(a[1].data.at("lives"), "7");
        EXPECT_TRUE(a[0].late) << "kept from an earlier run";
        EXPECT_NE(a[0].key, a[1].key);
        EXPECT_EQ(a[0].key.size(), 32u);
        EXPECT_EQ(box.Head("BRAMBURY", "B")->statistics[0].value, 300);
        EXPECT_FALSE(box.Head("OTHER", "A")) << "a title of its own";
        // Kept past this block, so that the next reload can be shown to give the same key.
        before = box.Pending("BRAMBURY", "A");
        // New writes follow the old ones.
        EXPECT_GT(box.Add(Data("A", "lives", "6")), seqs[3]);
    }
    Outbox box(Options());
    const auto a = box.Pending("BRAMBURY", "A");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].key, before[0].key) << "the key is kept with the write";
    EXPECT_EQ(a[2].data.at("lives"), "6");
    for (const auto& w : box.Pending("BRAMBURY", "A"))
        box.Remove(w.seq);
    box.Remove(box.Head("BRAMBURY", "B")->seq);
    EXPECT_EQ(box.size(), 0u);
    // The outbox is still open here, so the file has shrunk by the time Remove returns and not
    // only on closing.
    EXPECT_EQ(ReadFile(file), "brambury-outbox 1\n") << "an empty outbox is its first line";
}

TEST_F(OutboxTest, ADamagedOrTornFileLoadsWhatItCanAndSaysSo) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> damage;  // of the whole file's text
        std::vector<std::string> lives;                         // what loads
        const char* logged;
    };
    // The file holds lives 9, 8, 7, one record a line after the first.
    auto line = [](const std::string& text, int n) {  // where record n starts (0-based)
        // Starts just past the first line, then skips n records. For n = 1 that is the start of
        // the record with lives 8.
        size_t at = text.find('\n') + 1;
        for (int i = 0; i < n; ++i)
            at = text.find('\n', at) + 1;
        return at;
    };
    const Case cases[] = {
        {"the last line cut short",
         [](const std::string& t) { return t.substr(0, t.size() - 7); },
         {"9", "8"},
         "cut short"},
        {"the last line's end missing",
         [](const std::string& t) { return t.substr(0, t.size() - 1); },
         {"9", "8"},
         "cut short"},
        {"a byte changed in the middle record",
         [&](const std::string& t) {
             std::string d = t;
             // Flips one bit inside the second record. The length and the line ends stay the same,
             // so only that record is lost and 9 and 7 still load.
             d[line(t, 1) + 20] ^= 0x01;
             return d;
         },
         {"9", "7"},
         "damaged"},
        {"a line of garbage between records",
         [&](const std::string& t) {
             std::string d = t;
             // Goes in between the records for 9 and 8; both must load, so reading picks up again
             // at the next line.
             d.insert(line(t, 1), "not a record at all\n");
             return d;
         },
         {"9", "8", "7"},
         "damaged"},
        {"half a line and zeros at the end",
         [](const std::string& t) { return t + std::string("0000") + std::string(40, '\0'); },
         {"9", "8", "7"},
         "cut short"},
        {"not an outbox",
         [](const std::string&) { return std::string("{\"lives\": 3}\n"); },
         {},
         "set aside"},
        {"empty", [](const std::string&) { return std::string(); }, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so neither records nor a file set aside by
        // another case can leak in.
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            Outbox box(Options());
            for (const char* lives : {"9", "8", "7"})
                box.Add(Data("A", "lives", lives));
        }
        // The outbox that wrote the file has been closed by its block. The damage must be done
        // while none is open, and the next one can then take the file over.
        WriteFile(file, c.damage(ReadFile(file)));
        engine::Log::ClearRing();
        std::vector<std::string> loaded;
        {
            Outbox box(Options());
            for (const auto& w : box.Pending("BRAMBURY", "A"))
                loaded.push_back(w.data.at("lives"));
            EXPECT_EQ(loaded, c.lives);
            // A case without expected text, the empty file, must load without a single warning.
            if (c.logged) {
                EXPECT_EQ(engine::Log::CountInRing(engine::LogLevel::Warning, c.logged), 1u);
            } else {
                EXPECT_EQ(engine::Log::CountInRing(engine::LogLevel::Warning, ""), 0u);
            }
            box.Add(Data("A", "lives", "6"));  // the file goes on from there
        }
        engine::Log::ClearRing();
        Outbox again(Options());
        // What survived plus the one write added after the damage: for the file cut short that is
        // 9, 8 and 6, so three.
        EXPECT_EQ(again.Pending("BRAMBURY", "A").size(), c.lives.size() + 1);
        EXPECT_EQ(engine::Log::CountInRing(engine::LogLevel::Warning, ""), 0u)
            << "what was damaged is gone from the file";
        // Made a string so that the text is compared and not two pointers.
        if (std::string(c.name) == "not an outbox") {
            std::string aside;
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().filename().string().starts_with("backend-outbox.unreadable-"))
                    aside = ReadFile(e.path());
            EXPECT_EQ(aside, "{\"lives\": 3}\n") << "kept for a person to look at";
        }
    }
}

TEST_F(OutboxTest, PastItsBoundTheUnsentWritesFoldIntoNewerOnesAndTheBackendEndsTheSame) {
    // Random runs of the game's writes for two players, many past the bound; whatever is folded,
    // applying what is left gives what applying every write would have.
    std::mt19937 random(7);
    for (size_t capacity : {3u, 10u, 40u}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto boxOwner = std::make_unique<Outbox>(Options(capacity));
        Outbox& box = *boxOwner;
        // Every write as it was made, by player and never folded; this is what the outbox's
        // contents are measured against.
        std::map<std::string, std::vector<OutboxWrite>> all;
        std::map<std::string, uint64_t> heads;
        for (int i = 0; i < 400; ++i) {
            const std::string player = random() % 3 == 0 ? "B" : "A";
            OutboxWrite w;
            switch (random() % 5) {
                case 0:
                    w = Stat(player, "Total Runs", 1);
                    break;
                case 1:
                    w = Stat(player, "Total Distance", static_cast<int32_t>(random() % 500));
                    break;
                case 2:
                    w = Stat(player, "Max Distance", static_cast<int32_t>(random() % 2000));
                    break;
                case 3:
                    w = Stat(player, "Last Seen", static_cast<int32_t>(random() % 100));
                    break;
                default:
                    w = Data(player, "lives", std::to_string(random() % 10));
            }
            // The kind is tested first because a data write has no statistics[0] to read. Total
            // Runs is left out so that no write names the same statistic twice.
            if (w.kind == OutboxWrite::Kind::Statistics && w.statistics[0].name != "Total Runs" &&
                random() % 7 == 0)
                w.statistics.push_back({"Total Runs", 2});  // two statistics in one write
            all[player].push_back(w);
            const uint64_t seq = box.Add(w);
            // try_emplace keeps the first number for each player and ignores the later ones.
            heads.try_emplace(player, seq);
        }
        // A fold leaves each player's first write and one of each kind after it.
        EXPECT_LE(box.size(), capacity + 6);
        for (const std::string player : {"A", "B"}) {
            const auto left = box.Pending("BRAMBURY", player);
            ASSERT_FALSE(left.empty());
            EXPECT_EQ(left[0].seq, heads[player]) << "the first write is never folded";
            // The number alone would not show that a later write had been merged into the first
            // one, so its contents are compared too.
            EXPECT_EQ(Apply({left[0]}), Apply({all[player][0]}));
            // The central check: the writes still held must add up to the same state as all those
            // made.
            EXPECT_EQ(Apply(left), Apply(all[player])) << player;
            // Folding must leave the numbers strictly rising, so the order of sending stays clear.
            for (size_t i = 1; i < left.size(); ++i)
                EXPECT_LT(left[i - 1].seq, left[i].seq);
        }
        // Closed before the file is opened again, because a second outbox on a file in use starts
        // empty and stays in memory.
        boxOwner.reset();
        Outbox reloaded(Options(capacity));
        EXPECT_EQ(Apply(reloaded.Pending("BRAMBURY", "A")), Apply(all["A"]))
            << "folded on disk too";
    }
    // The ring is not cleared between capacities, so one such message from any of the three runs
    // is enough.
    EXPECT_TRUE(engine::Log::RingContains("were folded into newer ones"));
}

TEST_F(OutboxTest, FoldedSumsSaturateAndWhatCannotFoldStaysInPlace) {
    Outbox box(Options(4));
    box.Add(Stat("A", "Total Distance", 5));  // the first: it may be at the backend already
    box.Add(Stat("A", "Total Distance", INT32_MAX - 10));
    box.Add(Stat("A", "Unknown", 1));  // no aggregation known: never folded
    box.Add(Stat("A", "Total Distance", 100));
    // The fifth write goes past the capacity of 4. It folds into the 100 before it, giving 97, and
    // four writes remain.
    box.Add(Stat("A", "Total Distance", -3));
    auto left = box.Pending("BRAMBURY", "A");
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(left[0].statistics[0].value, 5);
    EXPECT_EQ(left[1].statistics[0].value, INT32_MAX - 10);
    EXPECT_EQ(left[2].statistics[0].name, "Unknown");
    EXPECT_EQ(left[3].statistics[0].value, 97) << "folded after the unknown one, not across it";
    // 97 plus INT32_MAX would overflow, so the sum stops at INT32_MAX.
    box.Add(Stat("A", "Total Distance", INT32_MAX));
    EXPECT_EQ(box.Pending("BRAMBURY", "A").back().statistics[0].value, INT32_MAX);
    // INT32_MAX plus INT32_MIN is -1; adding INT32_MIN once more would go below the range, so the
    // sum stops at INT32_MIN.
    box.Add(Stat("A", "Total Distance", INT32_MIN));
    box.Add(Stat("A", "Total Distance", INT32_MIN));
    EXPECT_EQ(box.Pending("BRAMBURY", "A").back().statistics[0].value, INT32_MIN);
    EXPECT_FALSE(engine::Log::RingContains("cannot be folded"));

    // With no file named, and no aggregations either, nothing here can fold.
    OutboxOptions memory;
    memory.capacity = 2;
    Outbox unknowns(memory);
    for (int i = 0; i < 6; ++i)
        unknowns.Add(Stat("A", "Unknown", i));
    EXPECT_EQ(unknowns.size(), 6u) << "nothing dropped";
    // Several adds go past the capacity of 2, yet the warning comes once and does not repeat with
    // each write.
    EXPECT_EQ(engine::Log::CountInRing("cannot be folded"), 1u);
}

TEST_F(OutboxTest, ASecondGameOnTheSameFolderKeepsItsWritesInMemory) {
    Outbox first(Options());
    first.Add(Data("A", "lives", "8"));
    // Opened while first still holds the file, which is what makes it fall back to memory.
    Outbox second(Options());
    EXPECT_FALSE(second.persistent());
    EXPECT_TRUE(engine::Log::RingContains("in use by another game"));
    EXPECT_EQ(second.size(), 0u) << "the first game's writes are its own to send";
    second.Add(Data("A", "lives", "1"));
    // The second game's write does not show up in the first, so the two never mix.
    EXPECT_EQ(first.Pending("BRAMBURY", "A").size(), 1u);
    // A third outbox, opened after the second has been written to, is also turned away for as long
    // as first lives.
    EXPECT_EQ(Outbox(Options()).size(), 0u) << "still the first game's";
}
