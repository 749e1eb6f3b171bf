/*
 * Covers how the data folder is chosen, created and remembered. Resolve is first fed hand-made
 * environments, so the order of preference can be tested without touching the real one, and a
 * single test then goes through the process variables. Ensure is tried on real temporary folders,
 * both where it can succeed and where a file blocks it. Set and Get share one process-wide value,
 * which its test puts back.
 */
#include "engine/core/DataDir.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(DataDirTest, ResolvePrefersCommandLineThenXdgThenHome) {
    struct Case {
        const char* name;
        std::optional<std::string> cli;
        DataDirEnvironment env;
        fs::path expected;
    };
    // XDG and home values count only when they are absolute, and an unusable one falls through to
    // the next source: "rel/xdg" with "/home/u" gives the home path. The command line never falls
    // through, so an empty value there gives an empty path even though XDG is usable. An empty
    // result means no folder could be chosen.
    const std::vector<Case> cases = {
        {"command line wins", "/srv/cat", {"/xdg", "/home/u"}, "/srv/cat"},
        {"xdg when set", std::nullopt, {"/xdg", "/home/u"}, "/xdg/brambury"},
        {"home without xdg",
         std::nullopt,
         {std::nullopt, "/home/u"},
         "/home/u/.local/share/brambury"},
        {"empty xdg ignored", std::nullopt, {"", "/home/u"}, "/home/u/.local/share/brambury"},
        {"relative xdg ignored",
         std::nullopt,
         {"rel/xdg", "/home/u"},
         "/home/u/.local/share/brambury"},
        {"relative home ignored", std::nullopt, {std::nullopt, "home"}, ""},
        {"nothing usable", std::nullopt, {std::nullopt, std::nullopt}, ""},
        {"empty command line value", "", {"/xdg", "/home/u"}, ""},
        {"command line normalised", "/srv/./cat/../dog", {}, "/srv/dog"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataDir::Resolve(c.cli, c.env), c.expected) << c.name;
    }
}

TEST(DataDirTest, RelativeCommandLineValueIsMadeAbsolute) {
    // The base is the working directory at the time of the call, so the result stays valid if the
    // process later changes directory.
    const fs::path resolved = DataDir::Resolve(std::string("data/here"), DataDirEnvironment{});
    EXPECT_EQ(resolved, fs::current_path() / "data" / "here");
}

TEST(DataDirTest, ProcessEnvironmentIsRead) {
    // Only this test touches the process environment, and it restores it.
    const char* oldXdg = getenv("XDG_DATA_HOME");
    // The text is copied because setenv and unsetenv may invalidate the pointer getenv returned.
    const std::optional<std::string> saved =
        oldXdg != nullptr ? std::optional<std::string>(oldXdg) : std::nullopt;
    setenv("XDG_DATA_HOME", "/tmp/xdg-for-test", 1);
    EXPECT_EQ(DataDir::Resolve(std::nullopt), fs::path("/tmp/xdg-for-test/brambury"));
    // With XDG gone, the second half of the test has to reach the home folder.
    unsetenv("XDG_DATA_HOME");
    const DataDirEnvironment env = DataDirEnvironment::FromProcess();
    EXPECT_FALSE(env.xdgDataHome.has_value());
    // Needs HOME in the environment the tests run in; the ASSERT guards the dereference below.
    ASSERT_TRUE(env.home.has_value());
    EXPECT_EQ(DataDir::Resolve(std::nullopt), fs::path(*env.home) / ".local/share/brambury");
    // If the variable was absent at the start, the unsetenv above has already left it as it was.
    if (saved) setenv("XDG_DATA_HOME", saved->c_str(), 1);
}

class DataDirEnsureTest : public ::testing::Test {
protected:
    testing_support::TempFolder root_;
};

TEST_F(DataDirEnsureTest, CreatesMissingFolderAndParentsAndAcceptsExistingOne) {
    const fs::path dir = root_ / "a" / "b" / "brambury";
    std::string error;
    ASSERT_TRUE(DataDir::Ensure(dir, &error)) << error;
    EXPECT_TRUE(fs::is_directory(dir));
    // Calling again on a folder that exists succeeds, so start-up code can call Ensure on every
    // run. The error pointer is optional, as the next line shows.
    EXPECT_TRUE(DataDir::Ensure(dir, &error)) << error;
    EXPECT_TRUE(DataDir::Ensure(dir, nullptr));
}

TEST_F(DataDirEnsureTest, FailsWithAReadableMessage) {
    const fs::path file = root_ / "plain-file";
    std::ofstream(file) << "not a folder";
    struct Case {
        const char* name;
        fs::path dir;
        std::vector<std::string> mentions;
    };
    // The two file cases differ in depth: in one the path itself is a file, in the other a parent
    // of it is. Both messages must name the blocking file and not just the folder asked for, and
    // the empty path must point the user to the option that sets it.
    const std::vector<Case> cases = {
        {"the folder is a file", file, {file.string(), "not a folder"}},
        {"a file is in the way", file / "sub" / "brambury", {file.string(), "in the way"}},
        {"no folder at all", fs::path(), {"--data-dir"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(DataDir::Ensure(c.dir, &error));
        for (const std::string& m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << error;
        EXPECT_FALSE(DataDir::Ensure(c.dir, nullptr));
    }
    // A failed Ensure must not delete or replace what stands in its way.
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(DataDirTest, SetThenGet) {
    const fs::path before = DataDir::Get();
    DataDir::Set("/tmp/brambury-somewhere");
    EXPECT_EQ(DataDir::Get(), fs::path("/tmp/brambury-somewhere"));
    DataDir::Set(before);
}

}  // namespace
}  // namespace engine
