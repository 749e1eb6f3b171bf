/*
 * Exercises a static store of float and string values backed by one JSON file, from round trips to
 * damaged files and failing saves. Sets and deletes change values in memory, Save writes them to
 * the path given to Open, and Close drops them. The store and the log ring are shared by the whole
 * process, so the fixture resets both around each test. Most tests prepare a file in a temporary
 * folder, open it, and then judge the result by returned values, bytes on disk, names in the
 * folder and entries in the log ring.
 */
#include "engine/prefs/Preferences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "support/TempFolder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for comparison. A file that can't be opened gives an empty
// string, the same as an empty file.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces earlier content. The temporary stream closes at the end of the statement, so the bytes
// are flushed before a following Open reads them.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = dir_ / Preferences::kFileName;
        Log::ClearRing();
    }
    // Close comes first, so that values held in memory can't reach the next test and anything it
    // logs is cleared as well.
    void TearDown() override {
        Preferences::Close();
        Log::ClearRing();
    }

    // Every name in the folder, sorted.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order, so comparisons need the sort.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Finds what Open moved aside by its name prefix: rfind with position 0 can match only at the
    // start. Entry types are not checked, so a folder that was moved aside counts too.
    std::vector<fs::path> KeptFiles() const {
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().rfind("preferences.json.corrupt-", 0) == 0) {
                kept.push_back(entry.path());
            }
        }
        std::sort(kept.begin(), kept.end());
        return kept;
    }

    testing_support::TempFolder dir_;
    fs::path file_;
};

TEST_F(PreferencesTest, ValuesSurviveSaveCloseAndOpen) {
    Preferences::Open(file_);
    // The reads below compare exactly, so the text in the file needs enough digits to give back
    // the same float. 0.1f has no exact binary form, and the smallest denormal would turn into 0
    // if it were rounded carelessly.
    Preferences::SetFloat("musicVolume", 0.1f);
    Preferences::SetFloat("bestDistance", -1234.5f);
    Preferences::SetFloat("tiny", std::numeric_limits<float>::denorm_min());
    Preferences::SetFloat("huge", std::numeric_limits<float>::max());
    Preferences::SetString("playerName", "Mörkö \"the\" cat 🐈");
    Preferences::SetString("empty", "");
    ASSERT_TRUE(Preferences::Save());
    // Values leave memory here, so what is read after the next Open can only come from the file.
    Preferences::Close();
    EXPECT_FALSE(Preferences::HasKey("musicVolume"));

    Preferences::Open(file_);
    EXPECT_EQ(Preferences::GetFloat("musicVolume"), 0.1f);
    EXPECT_EQ(Preferences::GetFloat("bestDistance"), -1234.5f);
    EXPECT_EQ(Preferences::GetFloat("tiny"), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(Preferences::GetFloat("huge"), std::numeric_limits<float>::max());
    EXPECT_EQ(Preferences::GetString("playerName"), "Mörkö \"the\" cat 🐈");
    EXPECT_TRUE(Preferences::HasKey("empty"));
    // A key that is present wins over the caller's fallback.
    EXPECT_EQ(Preferences::GetString("empty", "fallback"), "");
    EXPECT_EQ(Log::CountInRing(LogLevel::Warning, ""), 0u);
    EXPECT_EQ(Log::CountInRing(LogLevel::Error, ""), 0u);
}

TEST_F(PreferencesTest, AKeyHoldsOneTypeAndOtherReadsGiveTheDefault) {
    Preferences::Open(file_);
    Preferences::SetFloat("volume", 0.5f);
    Preferences::SetString("name", "Tom");

    // A read of the other type acts like a missing key and converts nothing: the stored 0.5 does
    // not come back as text.
    EXPECT_EQ(Preferences::GetString("volume", "dflt"), "dflt");
    EXPECT_EQ(Preferences::GetFloat("name", 7.0f), 7.0f);
    EXPECT_EQ(Preferences::GetFloat("missing"), 0.0f);
    EXPECT_EQ(Preferences::GetFloat("missing", 3.0f), 3.0f);
    EXPECT_EQ(Preferences::GetString("missing"), "");

    Preferences::SetString("volume", "loud");  // a set replaces the type too
    EXPECT_EQ(Preferences::GetString("volume"), "loud");
    EXPECT_EQ(Preferences::GetFloat("volume", -1.0f), -1.0f);
}

TEST_F(PreferencesTest, HasKeyDeleteKeyAndDeleteAll) {
    Preferences::Open(file_);
    Preferences::SetFloat("a", 1);
    Preferences::SetString("b", "x");
    EXPECT_TRUE(Preferences::HasKey("a"));
    EXPECT_TRUE(Preferences::HasKey("b"));
    EXPECT_FALSE(Preferences::HasKey("c"));

    Preferences::DeleteKey("a");
    // Deleting an absent key must be harmless and leave the others alone.
    Preferences::DeleteKey("never-there");
    EXPECT_FALSE(Preferences::HasKey("a"));
    EXPECT_TRUE(Preferences::HasKey("b"));

    Preferences::DeleteAll();
    EXPECT_FALSE(Preferences::HasKey("b"));
    // A store with no keys must save as well, and load again as one with no keys.
    ASSERT_TRUE(Preferences::Save());
    Preferences::Close();
    Preferences::Open(file_);
    EXPECT_FALSE(Preferences::HasKey("b"));
}

// A missing file is a normal first start, unlike a damaged one: nothing is logged at any level,
// and Open alone creates no file.
TEST_F(PreferencesTest, MissingFileIsEmptyWithoutWarning) {
    Preferences::Open(file_);
    EXPECT_FALSE(Preferences::HasKey("anything"));
    EXPECT_TRUE(Log::Ring().empty());
    EXPECT_TRUE(Listing().empty());
}

TEST_F(PreferencesTest, StoredFileIsPlainJson) {
    Preferences::Open(file_);
    Preferences::SetFloat("volume", 0.5f);
    Preferences::SetString("name", "Tom");
    ASSERT_TRUE(Preferences::Save());
    // Pins the exact layout: two-space indent, a final newline, and keys sorted by name, as "name"
    // comes first though "volume" was set before it.
    EXPECT_EQ(ReadBytes(file_), "{\n  \"name\": \"Tom\",\n  \"volume\": 0.5\n}\n");
}

TEST_F(PreferencesTest, HandWrittenFileLoads) {
    // A whole number must load as a float too, and 3e38 is still inside the float range, which
    // ends near 3.4e38.
    WriteBytes(file_, R"({"volume": 1, "big": 3e38, "neg": -2.5e-3, "name": "Tom"})");
    Preferences::Open(file_);
    EXPECT_EQ(Preferences::GetFloat("volume"), 1.0f);
    EXPECT_EQ(Preferences::GetFloat("big"), 3e38f);
    EXPECT_EQ(Preferences::GetFloat("neg"), -2.5e-3f);
    EXPECT_EQ(Preferences::GetString("name"), "Tom");
    EXPECT_TRUE(Log::Ring().empty());
}

TEST_F(PreferencesTest, CorruptFileGivesDefaultsAWarningAndIsKeptAside) {
    struct Case {
        const char* name;
        // Not a plain C string, since the binary case begins with a zero byte and needs its length
        // of 4 kept.
        std::string bytes;
    };
    // Covers broken syntax, valid JSON whose top level is no object, values that are neither
    // number nor string, numbers out of range and bad text encoding. 1e39 fits a double but not a
    // float. One fault rejects the whole file: the 0.5 ahead of the trailing garbage must not
    // load.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"truncated", R"({"volume": 0.5)"},
        {"not json", "volume = 0.5"},
        {"trailing garbage", R"({"volume": 0.5} x)"},
        {"array", "[1, 2]"},
        {"number", "42"},
        {"string", R"("volume")"},
        {"null", "null"},
        {"bool value", R"({"volume": true})"},
        {"null value", R"({"volume": null})"},
        {"array value", R"({"volume": [0.5]})"},
        {"object value", R"({"volume": {"v": 0.5}})"},
        {"overflowing double", R"({"volume": 1e999})"},
        {"beyond float range", R"({"volume": 1e39})"},
        {"NaN literal", R"({"volume": NaN})"},
        {"invalid UTF-8", "{\"name\": \"\xff\xfe\"}"},
        {"binary", std::string("\0\x01\x02\x03", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an empty folder, so that the single kept file found below belongs to this
        // case.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        Log::ClearRing();
        WriteBytes(file_, c.bytes);

        Preferences::Open(file_);
        EXPECT_FALSE(Preferences::HasKey("volume"));
        EXPECT_FALSE(Preferences::HasKey("name"));
        // 0.75 occurs in none of the files and is not the 0.25 stored by the previous round, so
        // only the fallback can give it.
        EXPECT_EQ(Preferences::GetFloat("volume", 0.75f), 0.75f);

        EXPECT_EQ(Log::CountInRing(LogLevel::Warning, file_.string()), 1u);
        const std::vector<fs::path> kept = KeptFiles();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadBytes(kept[0]), c.bytes);
        EXPECT_TRUE(Log::RingContains(kept[0].string()));
        // The bad file is moved, not copied, which frees its path for the next save.
        EXPECT_FALSE(fs::exists(file_));

        // The game goes on and can store new values next to the kept file.
        Preferences::SetFloat("volume", 0.25f);
        ASSERT_TRUE(Preferences::Save());
        Preferences::Close();
        Preferences::Open(file_);
        EXPECT_EQ(Preferences::GetFloat("volume"), 0.25f);
        // Neither the save nor the second Open may touch the bytes kept earlier.
        EXPECT_EQ(ReadBytes(KeptFiles().at(0)), c.bytes);
    }
}

// Each Open moves the current file away, so the next write starts a new one. The three follow at
// once, so the kept names must differ even for files set aside in quick succession.
TEST_F(PreferencesTest, KeptFilesNeverReplaceEarlierOnes) {
    const std::vector<std::string> contents = {"first {", "second [", "third ]"};
    for (const std::string& bytes : contents) {
        WriteBytes(file_, bytes);
        Preferences::Open(file_);
    }
    const std::vector<fs::path> kept = KeptFiles();
    ASSERT_EQ(kept.size(), contents.size());
    std::vector<std::string> keptBytes;
    for (const fs::path& p : kept)
        keptBytes.push_back(ReadBytes(p));
    // Kept names need not sort in the order they were made, so the contents are compared as a
    // sorted set.
    std::sort(keptBytes.begin(), keptBytes.end());
    EXPECT_EQ(keptBytes, (std::vector<std::string>{"first {", "second [", "third ]"}));
}

TEST_F(PreferencesTest, UnreadablePathIsKeptAsideToo) {
    // It can't be read as a file but can still be renamed, and its content must move with it.
    fs::create_directory(file_);  // a folder where the file should be
    WriteBytes(file_ / "inside", "kept");
    Preferences::Open(file_);
    EXPECT_EQ(Log::CountInRing(LogLevel::Warning, file_.string()), 1u);
    const std::vector<fs::path> kept = KeptFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadBytes(kept[0] / "inside"), "kept");
    Preferences::SetString("name", "Tom");
    // Works because moving the folder aside freed the path.
    EXPECT_TRUE(Preferences::Save());
}

TEST_F(PreferencesTest, FileWithoutReadPermissionIsKeptAside) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
    WriteBytes(file_, R"({"volume": 0.5})");
    // Renaming needs write permission on the folder, not on the file, so an unreadable file can
    // still be moved aside.
    fs::permissions(file_, fs::perms::none);
    Preferences::Open(file_);
    EXPECT_FALSE(Preferences::HasKey("volume"));
    EXPECT_EQ(Log::CountInRing(LogLevel::Warning, file_.string()), 1u);
    const std::vector<fs::path> kept = KeptFiles();
    ASSERT_EQ(kept.size(), 1u);
    // The moved file still has no permissions, so reading it back needs this first.
    fs::permissions(kept[0], fs::perms::owner_read);
    EXPECT_EQ(ReadBytes(kept[0]), R"({"volume": 0.5})");
}

TEST_F(PreferencesTest, BadFileThatCannotBeMovedIsNeverOverwritten) {
    if (geteuid() == 0) GTEST_SKIP() << "root renames in a read-only folder";
    WriteBytes(file_, "{ broken");
    // Without write permission on the folder its files can still be read, but none can be renamed,
    // so moving the bad file aside fails.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    Preferences::Open(file_);
    EXPECT_EQ(Log::CountInRing(LogLevel::Warning, "left in place"), 1u);
    Preferences::SetFloat("volume", 0.5f);
    // Save must report failure here rather than replace data that has not been kept elsewhere.
    EXPECT_FALSE(Preferences::Save());
    EXPECT_EQ(ReadBytes(file_), "{ broken");

    // Once the folder is writable again the next save keeps the bad file aside first.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    // The 0.5 set while saving was impossible is still in memory, so this one call moves the bad
    // file and writes the value.
    ASSERT_TRUE(Preferences::Save());
    const std::vector<fs::path> kept = KeptFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadBytes(kept[0]), "{ broken");
    Preferences::Close();
    Preferences::Open(file_);
    EXPECT_EQ(Preferences::GetFloat("volume"), 0.5f);
}

TEST_F(PreferencesTest, SaveLeavesNoTemporaryFiles) {
    Preferences::Open(file_);
    // From the second round on, Save replaces an existing file instead of creating one.
    for (int i = 0; i < 5; ++i) {
        Preferences::SetFloat("round", static_cast<float>(i));
        ASSERT_TRUE(Preferences::Save());
        EXPECT_EQ(Listing(), std::vector<std::string>{Preferences::kFileName});
    }
}

TEST_F(PreferencesTest, FailedSaveReturnsFalseLogsAndKeepsValues) {
    struct Case {
        const char* name;
        // Breaks the folder after Open; returns false when it can't here.
        bool (*breakIt)(const fs::path& dir, const fs::path& file);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case.
    const std::vector<Case> cases = {
        {"read-only folder",
         [](const fs::path& dir, const fs::path&) {
             if (geteuid() == 0) return false;  // root writes anyway
             fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
             return true;
         }},
        {"file path taken by a non-empty folder",
         [](const fs::path&, const fs::path& file) {
             // The file has to go first, since a folder can't be created over it. The entry inside
             // keeps the folder from being replaced like an empty one.
             fs::remove(file);
             fs::create_directory(file);
             WriteBytes(file / "x", "x");
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        WriteBytes(file_, R"({"volume": 0.5})");
        Log::ClearRing();

        Preferences::Open(file_);
        // A case that can't be set up here is skipped before anything was changed, so the next
        // round can clear the folder as usual.
        if (!c.breakIt(dir_, file_)) continue;
        Preferences::SetFloat("volume", 0.9f);
        EXPECT_FALSE(Preferences::Save());
        EXPECT_EQ(Log::CountInRing(LogLevel::Error, file_.string()), 1u);
        // Memory keeps the new 0.9 and does not fall back to the 0.5 on disk, so a later save
        // could still store it.
        EXPECT_EQ(Preferences::GetFloat("volume"), 0.9f);
        // Gives write permission back, as otherwise the next round could not empty the folder.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        for (const std::string& name : Listing()) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
        Preferences::Close();
    }
}

TEST_F(PreferencesTest, SaveIntoAPathBehindAFileFails) {
    WriteBytes(dir_ / "blocker", "x");
    // The parent of this path is a regular file, so nothing can exist or be created there. Open
    // treats that as a missing file and stays silent; only Save reports it.
    const fs::path file = dir_ / "blocker" / Preferences::kFileName;
    Preferences::Open(file);
    EXPECT_TRUE(Log::Ring().empty());
    Preferences::SetString("name", "Tom");
    EXPECT_FALSE(Preferences::Save());
    EXPECT_EQ(Log::CountInRing(LogLevel::Error, "not saved"), 1u);
    EXPECT_EQ(Preferences::GetString("name"), "Tom");
}

TEST_F(PreferencesTest, ValuesTheFileCannotHoldAreRefused) {
    Preferences::Open(file_);
    Preferences::SetFloat("volume", 0.5f);
    // JSON has no number for NaN or the infinities. A refused set must leave the earlier 0.5 in
    // place.
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        Preferences::SetFloat("volume", bad);
        EXPECT_EQ(Preferences::GetFloat("volume"), 0.5f);
    }
    // Strings must be valid UTF-8, both as a value and, on the next line, as a key.
    Preferences::SetString("name", "\xff\xfe");
    Preferences::SetString("\xc3", "value");
    EXPECT_FALSE(Preferences::HasKey("name"));
    // Three floats, one value and one key were refused, each with its own error.
    EXPECT_EQ(Log::CountInRing(LogLevel::Error, "refusing"), 5u);

    ASSERT_TRUE(Preferences::Save());
    Preferences::Close();
    Preferences::Open(file_);
    EXPECT_EQ(Preferences::GetFloat("volume"), 0.5f);
    // Only warnings are counted, since the five errors from above are still in the ring.
    EXPECT_EQ(Log::CountInRing(LogLevel::Warning, ""), 0u);
}

// Sets and gets work in memory without an open file; only Save needs one. This relies on no store
// being left open by an earlier test.
TEST_F(PreferencesTest, SaveWithoutOpenFailsAndGetsGiveDefaults) {
    EXPECT_EQ(Preferences::GetFloat("volume", 0.3f), 0.3f);
    Preferences::SetFloat("volume", 0.8f);
    EXPECT_EQ(Preferences::GetFloat("volume"), 0.8f);
    EXPECT_FALSE(Preferences::Save());
    EXPECT_TRUE(Log::RingContains("no preferences file is open"));
}

}  // namespace
}  // namespace engine
