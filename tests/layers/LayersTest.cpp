// The layers hold in this repository and its build: engine ← platform ← game ← app, and the
// server alone (the game reaches it over HTTP only).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "layers/LayerRules.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using namespace layer_rules;
using ::testing::UnorderedElementsAreArray;

namespace {

// An absolute or relative root set by the build; the paths the checks return are relative to it.
const fs::path kRepository = BRAMBURY_SOURCE_DIR;

// Each entry starts on a new line, indented, so the list can follow directly after a failure
// message; no entries give an empty string.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += "\n  " + l;
    return out;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
// function returns one. After a failed read the test goes on with whatever targets were read.
Targets BuildTargets() {
    Targets targets;
    std::string error;
    EXPECT_TRUE(ReadTargets(BRAMBURY_LAYER_TARGETS, &targets, &error)) << error;
    return targets;
}

// The stream is a temporary that closes at the end of its statement, so the text is in the file
// before a check reads it.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

}  // namespace

// All violations are gathered before the one expectation, so a failure lists every offending line
// at once.
TEST(Layers, NoSourceFileIncludesALayerItMayNotUse) {
    std::vector<std::string> found;
    for (const IncludeViolation& v : IncludeViolations(kRepository))
        found.push_back(v.Describe());
    EXPECT_TRUE(found.empty()) << Lines(found);
}

// A folder newly added under src/ or app/ fails here until the layer table names it, and until
// then the include check would not look into it.
TEST(Layers, EverySourceFileUnderSrcAndAppIsInALayer) {
    std::vector<std::string> found;
    for (const fs::path& f : FilesOutsideTheLayers(kRepository))
        found.push_back(f.string());
    EXPECT_TRUE(found.empty()) << "the build compiles none of these:" << Lines(found);
}

// The presence check comes first because LinkViolations looks only at targets in the build's list:
// a renamed target would drop out of it and pass unnoticed.
TEST(Layers, NoTargetLinksALayerItMayNotUse) {
    const Targets targets = BuildTargets();
    for (const Layer& layer : Layers())
        for (const std::string& t : layer.targets)
            EXPECT_EQ(targets.count(t), 1u) << t << " is missing from " << BRAMBURY_LAYER_TARGETS;
    const std::vector<std::string> found = LinkViolations(targets);
    EXPECT_TRUE(found.empty()) << Lines(found);
}

// A layer that includes another's headers links its library too, rather than getting it by
// chance from whoever links both.
TEST(Layers, EachLayerLinksEveryLayerItIncludes) {
    const Targets targets = BuildTargets();
    for (const auto& [name, included] : IncludedLayers(kRepository)) {
        // FindLayer cannot return null here, since the names come from the same table.
        const Layer& layer = *FindLayer(name);
        // Indirect links count: game may include engine headers when it gets the engine library
        // through platform.
        const std::vector<std::string> reached = Reachable(targets, layer.targets.front());
        for (const std::string& other : included) {
            bool linked = false;
            // One target of the included layer is enough, as a layer may have several, such as a
            // library and a program.
            for (const std::string& t : FindLayer(other)->targets)
                linked = linked || std::find(reached.begin(), reached.end(), t) != reached.end();
            EXPECT_TRUE(linked) << layer.targets.front() << " includes the " << other
                                << " layer but does not link it";
        }
    }
}

// The build globs each layer library from folders; they are the folders its layer is made of
// (of those that exist).
TEST(Layers, EachLayerLibraryIsBuiltFromItsLayersFolders) {
    const Targets targets = BuildTargets();
    int libraries = 0;
    for (const auto& [name, target] : targets) {
        // Only the layer libraries carry folders; other targets have an empty list and nothing to
        // compare.
        if (target.folders.empty()) continue;
        ++libraries;
        const Layer* layer = FindLayer(LayerOfTarget(name));
        ASSERT_NE(layer, nullptr) << name << " is globbed from folders but is in no layer";
        // Sets, so the order in which the build lists the folders does not matter. Both sides are
        // cut down to folders that exist, so a planned one missing on disk makes no difference.
        std::set<std::string> built, expected;
        for (const std::string& f : target.folders)
            if (fs::is_directory(kRepository / f)) built.insert(f);
        for (const std::string& f : layer->folders)
            if (fs::is_directory(kRepository / f)) expected.insert(f);
        EXPECT_EQ(built, expected) << name;
    }
    // Without this, a list that had lost its folders would skip every target above and still pass.
    EXPECT_GE(libraries, 3) << "engine, platform and game";
}

// The checker itself, on a small tree: every way a file can reach another layer's header.
TEST(LayerRules, FindsEveryIncludeOfALayerAFileMayNotUseAndNoOther) {
    // The headers must exist on disk before the check, because an include that resolves to no file
    // is taken for one from outside the project and not reported.
    const testing_support::TempFolder root;
    for (const char* header :
         {"src/engine/core/Log.h", "src/engine/audio/Mixer.h", "src/platform/backend/Client.h",
          "src/stage/Room.h", "src/audio/Sound.h", "src/game/Components.h", "server/Server.h",
          "app/brambury/Services.h", "tests/support/Helper.h"})
        Write(root / header, "#pragma once\n");
    // One file with a single include on its second line, and what the checker should say of it.
    struct Case {
        const char* file;
        const char* line;
        const char* reaches;  // the forbidden layer ("" for a file in none), or null when allowed
    };
    // The cases cover the quoted and bracketed forms, a climb through "..", a neighbour in the
    // same folder, blanks around the '#', a commented include, a header in no layer and one that
    // is not in the tree.
    const Case cases[] = {
        {"src/engine/core/Time.h", "#include \"stage/Room.h\"", "game"},
        {"src/engine/core/Clock.cpp", "#include <platform/backend/Client.h>", "platform"},
        {"src/engine/render/Sprite.cpp", "#include \"../../stage/Room.h\"", "game"},
        // The game's sound folder, not the engine's.
        {"src/engine/audio/Voice.cpp", "#include \"audio/Sound.h\"", "game"},
        {"src/engine/audio/Bus.cpp", "#include \"Mixer.h\"", nullptr},
        {"src/engine/audio/Clip.cpp", "#include \"engine/core/Log.h\"", nullptr},
        {"src/platform/Ads.cpp", "#include \"server/Server.h\"", "server"},
        {"src/platform/Sign.cpp", "#include \"game/Components.h\"", "game"},
        {"src/flow/Start.cpp", "  #  include \"server/Server.h\"", "server"},
        {"src/stage/Spawn.cpp", "#include \"brambury/Services.h\"", "app"},
        {"src/player/Cat.cpp", "#include \"platform/backend/Client.h\"", nullptr},
        {"src/player/Jump.cpp", "#include \"tests/support/Helper.h\"", ""},
        {"src/game/All.cpp", "#include \"stage/Room.h\"", nullptr},
        {"src/effects/Fx.cpp", "#include <SDL.h>", nullptr},
        {"src/online/Data.cpp", "// #include \"server/Server.h\"", nullptr},
        {"server/Api.cpp", "#include \"engine/core/Log.h\"", "engine"},
        {"server/Store.cpp", "#include \"server/Server.h\"", nullptr},
        {"app/backend/main.cpp", "#include \"stage/Room.h\"", "game"},
        {"app/brambury/main.cpp", "#include \"server/Server.h\"", nullptr},
        {"app/brambury/App.cpp", "#include \"Services.h\"", nullptr},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        Write(root / c.file, std::string("// first line\n") + c.line + "\n");
        if (c.reaches) expected.push_back(std::string(c.file) + ":2 " + c.reaches);
    }
    std::vector<std::string> found;
    for (const IncludeViolation& v : IncludeViolations(root))
        found.push_back(v.file.generic_string() + ":" + std::to_string(v.line) + " " + v.layer);
    // Compared without order, as the checker reports layer by layer while the cases are listed by
    // what they show.
    EXPECT_THAT(found, UnorderedElementsAreArray(expected));

    // An empty file is enough, since only its place matters. tests/support/Helper.h is in no layer
    // either, but lies outside src/ and app/ and so is not expected.
    Write(root / "src/ads/Banner.cpp", "");
    EXPECT_EQ(FilesOutsideTheLayers(root), std::vector<fs::path>{"src/ads/Banner.cpp"});
}

TEST(LayerRules, FindsALinkToALayerATargetMayNotUseDirectOrThroughAnotherLibrary) {
    const testing_support::TempFolder folder;
    // As CMake writes it: link-only items and markers of the directory that added a link.
    Write(folder / "targets.txt",
          "brambury_engine|folders=src/engine|links=box2d::box2d;;\n"
          "brambury_platform|folders=src/platform|links=brambury_engine;::@(0x5555);"
          "$<LINK_ONLY:brambury_warnings>\n"
          "brambury_game|folders=src/flow;src/stage|links=brambury_platform;brambury_services\n"
          "brambury_services|folders=|links=brambury_server\n"
          "brambury_server|folders=|links=\n"
          "brambury_app|folders=|links=brambury_game;brambury_server\n"
          "brambury-backend|folders=|links=brambury_server;brambury_platform\n");
    Targets targets;
    std::string error;
    ASSERT_TRUE(ReadTargets(folder / "targets.txt", &targets, &error)) << error;
    // The "::@" marker is gone and the link-only wrapper is peeled off, leaving the two library
    // names in their order.
    EXPECT_EQ(targets["brambury_platform"].links,
              (std::vector<std::string>{"brambury_engine", "brambury_warnings"}));
    EXPECT_EQ(targets["brambury_game"].folders,
              (std::vector<std::string>{"src/flow", "src/stage"}));
    // brambury_game gets to the server only through brambury_services, which is in no layer, hence
    // "reaches". brambury-backend names platform itself, hence "links", and gets engine through
    // it. brambury_app adds nothing, as its layer may use all it reaches.
    EXPECT_THAT(LinkViolations(targets),
                UnorderedElementsAreArray(std::vector<std::string>{
                    "brambury_game reaches brambury_server (server layer)",
                    "brambury-backend links brambury_platform (platform layer)",
                    "brambury-backend reaches brambury_engine (engine layer)",
                }));
    // The message must name the file, so that whoever sees it knows which one the build did not
    // write.
    EXPECT_FALSE(ReadTargets(folder / "missing.txt", &targets, &error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
}
