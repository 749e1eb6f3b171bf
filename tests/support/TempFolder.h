#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in
// it when the fixture goes. Its name starts with the running test's, so a folder a crash left
// behind says whose it was; mkdtemp makes it unique, so parallel runs (two build trees, or
// ctest -j) never share one.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testing_support {

class TempFolder {
public:
    /// Named after the running test ("brambury-Suite.Name-XXXXXX").
    TempFolder() : TempFolder(RunningTestName()) {}
    explicit TempFolder(std::string name) {
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised: "Suite/Name/2"
        if (name.size() > 120) name.resize(120);
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("brambury-" + name + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder like " + pattern);
        path_ = pattern;
    }
    ~TempFolder() {
        // A test may have taken its own write permission away (a read-only folder).
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (std::error_code ignored; it->is_directory(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    static std::string RunningTestName() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return test ? std::string(test->test_suite_name()) + "." + test->name() : "test";
    }

    std::filesystem::path path_;
};

}  // namespace testing_support
