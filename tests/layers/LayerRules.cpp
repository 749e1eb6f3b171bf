/*
 * Checks a source tree and a list of build targets against one table of layers, the one Layers()
 * holds. For includes, the files of each layer's folders are scanned line by line, each include is
 * resolved to a file of the tree, and that file's layer is looked up and held against what the
 * including layer may use. For links, ReadTargets parses the build's list into a map, and
 * LinkViolations follows each layer target's links through it. Nothing is cached between calls, so
 * a tree that changes is read afresh.
 */
#include "layers/LayerRules.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace layer_rules {

namespace {

// The include roots of the build, in the order the targets list them: src/ for the engine,
// platform and game, the repository for server/, app/ for the programs.
const char* const kIncludeRoots[] = {"src", "", "app"};

// The comparison is case-sensitive, so a file ending in ".H" is not counted as a source.
bool IsSource(const fs::path& p) {
    static const std::set<std::string> kExtensions = {".h", ".hpp", ".cpp", ".cc", ".inl", ".ipp"};
    return kExtensions.count(p.extension().string()) > 0;
}

// The character after the prefix must be a slash: "src/gameplay/X.h" begins with the eight
// characters of "src/game", but its next one is 'p', so it is not inside.
bool Within(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// `below` is not followed from layer to layer, so a layer lists each one it may use, as game lists
// engine beside platform. An empty name, for a file in no layer, is in no list and is refused.
bool MayUse(const Layer& layer, const std::string& other) {
    return other == layer.name ||
           std::find(layer.below.begin(), layer.below.end(), other) != layer.below.end();
}

// Every source file under `root`/`folder`, relative to `root`, sorted.
std::vector<fs::path> SourcesUnder(const fs::path& root, const std::string& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    // A folder that does not exist counts as one without files, which lets the checks run on a
    // tree holding only some of the layers.
    if (!fs::is_directory(root / folder, ec)) return out;
    // The error-code forms end the walk when a folder cannot be opened or advanced through, where
    // the plain forms would throw.
    for (auto it = fs::recursive_directory_iterator(root / folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && IsSource(it->path()))
            out.push_back(it->path().lexically_relative(root));
    // Directory iteration has no specified order; sorting keeps reports the same from one machine
    // to another.
    std::sort(out.begin(), out.end());
    return out;
}

// One include line as written, before it is known where it leads.
struct Found {
    int line;
    std::string include;
    bool quoted;
};

std::vector<Found> IncludesOf(const fs::path& file) {
    // Group 1 is the opening quote or bracket, group 2 the path. The anchor at the line's start
    // leaves out an include behind "//", while blanks before and after the '#' are accepted.
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::vector<Found> out;
    std::ifstream in(file);
    std::string text;
    int line = 0;
    std::smatch m;
    while (std::getline(in, text)) {
        // Counted before the match, so that the first line is 1, as in a compiler's messages.
        ++line;
        if (std::regex_search(text, m, kInclude)) out.push_back({line, m[2], m[1] == "\""});
    }
    return out;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    // The tag "$<LINK_ONLY:" is 12 characters long and the closing '>' one more, hence 12 and 13
    // below: "$<LINK_ONLY:brambury_warnings>" has 30 characters and leaves the 17 of
    // "brambury_warnings".
    while (std::getline(in, item, ';')) {
        // A link item CMake tags for linking only, or its marker of the directory that added it.
        if (item.rfind("$<LINK_ONLY:", 0) == 0 && item.back() == '>')
            item = item.substr(12, item.size() - 13);
        // Tested after the unwrapping, so a tag around nothing is dropped too. A repeated item
        // keeps its first place.
        if (item.empty() || item.rfind("::@", 0) == 0) continue;
        if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
    }
    return out;
}

}  // namespace

// No folder here lies inside another layer's folder, so LayerOf can stop at its first match; keep
// it so when adding one. The first target of a layer is the one whose links LayersTest follows.
const std::vector<Layer>& Layers() {
    static const std::vector<Layer> kLayers = {
        {"engine", {"src/engine"}, {}, {"brambury_engine"}},
        {"platform", {"src/platform"}, {"engine"}, {"brambury_platform"}},
        {"game",
         {"src/game", "src/flow", "src/player", "src/stage", "src/online", "src/effects",
          "src/audio"},
         {"platform", "engine"},
         {"brambury_game"}},
        // Reached by the game only over HTTP.
        {"server", {"server"}, {}, {"brambury_server"}},
        // The game's program starts the server in-process for the embedded backend.
        {"app",
         {"app/brambury"},
         {"game", "platform", "engine", "server"},
         {"brambury_app", "brambury"}},
        {"backend", {"app/backend"}, {"server"}, {"brambury-backend"}},
        // The build's sound baker: the engine's synthesis, nothing of the game.
        {"soundbake", {"app/soundbake"}, {"engine"}, {"brambury-soundbake"}},
    };
    return kLayers;
}

// The pointer leads into the static table, so it stays valid and the caller does not own it.
const Layer* FindLayer(const std::string& name) {
    for (const Layer& layer : Layers())
        if (layer.name == name) return &layer;
    return nullptr;
}

// Works on the text of the path alone, so the file need not exist. Normalizing first makes
// "src/engine/../stage/Room.h" count as game, not engine.
std::string LayerOf(const fs::path& relative) {
    const std::string path = relative.lexically_normal().generic_string();
    for (const Layer& layer : Layers())
        for (const std::string& folder : layer.folders)
            if (Within(path, folder)) return layer.name;
    return "";
}

std::string LayerOfTarget(const std::string& target) {
    for (const Layer& layer : Layers())
        if (std::find(layer.targets.begin(), layer.targets.end(), target) != layer.targets.end())
            return layer.name;
    return "";
}

std::string IncludeViolation::Describe() const {
    return file.generic_string() + ":" + std::to_string(line) + ": includes \"" + include + "\", " +
           (layer.empty() ? "which is in no layer" : "of the " + layer + " layer");
}

// The first candidate that exists wins. For "audio/Sound.h" quoted in src/engine/audio/Voice.cpp,
// src/engine/audio/audio/Sound.h is tried first, and when that is missing src/audio/Sound.h is
// found, which is the game's.
fs::path Resolve(const fs::path& root, const fs::path& file, const std::string& include,
                 bool quoted) {
    std::vector<fs::path> candidates;
    if (quoted) candidates.push_back(file.parent_path() / include);
    for (const char* dir : kIncludeRoots)
        candidates.push_back(fs::path(dir) / include);
    for (const fs::path& c : candidates) {
        const fs::path relative = c.lexically_normal();
        // A candidate that climbs out of the root is no file of the project, even if something
        // exists there.
        if (relative.empty() || *relative.begin() == "..") continue;
        std::error_code ec;
        if (fs::is_regular_file(root / relative, ec)) return relative;
    }
    return {};
}

std::vector<IncludeViolation> IncludeViolations(const fs::path& root) {
    std::vector<IncludeViolation> out;
    for (const Layer& layer : Layers())
        for (const std::string& folder : layer.folders)
            for (const fs::path& file : SourcesUnder(root, folder))
                for (const Found& inc : IncludesOf(root / file)) {
                    const fs::path target = Resolve(root, file, inc.include, inc.quoted);
                    // Two kinds of emptiness differ here: an include that resolves to nothing,
                    // such as a system header, is passed over, while one that resolves to a
                    // project file in no layer goes on and is reported with an empty layer.
                    if (target.empty()) continue;
                    const std::string reached = LayerOf(target);
                    if (!MayUse(layer, reached))
                        out.push_back({file, inc.line, inc.include, reached});
                }
    return out;
}

// Every layer gets an entry, with an empty list if it includes no other. The set removes repeats
// and sorts the names.
std::map<std::string, std::vector<std::string>> IncludedLayers(const fs::path& root) {
    std::map<std::string, std::vector<std::string>> out;
    for (const Layer& layer : Layers()) {
        std::set<std::string> reached;
        for (const std::string& folder : layer.folders)
            for (const fs::path& file : SourcesUnder(root, folder))
                for (const Found& inc : IncludesOf(root / file)) {
                    const fs::path target = Resolve(root, file, inc.include, inc.quoted);
                    const std::string other = target.empty() ? "" : LayerOf(target);
                    if (!other.empty() && other != layer.name) reached.insert(other);
                }
        out[layer.name].assign(reached.begin(), reached.end());
    }
    return out;
}

// server/ is not walked, since that whole folder is one layer and nothing in it could be outside.
std::vector<fs::path> FilesOutsideTheLayers(const fs::path& root) {
    std::vector<fs::path> out;
    for (const char* top : {"src", "app"})
        for (const fs::path& file : SourcesUnder(root, top))
            if (LayerOf(file).empty()) out.push_back(file);
    return out;
}

bool ReadTargets(const fs::path& file, Targets* out, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        *error = "cannot read " + file.string() + " (the build writes it when it configures)";
        return false;
    }
    // Cleared only once the file is open, so a missing file leaves the caller's map as it was; a
    // bad line further on leaves the targets read before it.
    out->clear();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        std::stringstream fields(line);
        std::string name, field;
        std::getline(fields, name, '|');
        Target target;
        // The fields after the name may come in any order, and one with another prefix is ignored.
        while (std::getline(fields, field, '|')) {
            if (field.rfind("folders=", 0) == 0)
                target.folders = SplitList(field.substr(8));
            else if (field.rfind("links=", 0) == 0)
                target.links = SplitList(field.substr(6));
        }
        if (name.empty()) {
            *error = file.string() + ":" + std::to_string(number) + ": no target name";
            return false;
        }
        (*out)[name] = std::move(target);
    }
    return true;
}

// Breadth first: `order` is both the result and the queue, growing while the loop reads it, which
// is why the loop uses an index. `seen` lets each target in once, so links that form a circle
// still end.
std::vector<std::string> Reachable(const Targets& targets, const std::string& target) {
    std::vector<std::string> order{target};
    std::set<std::string> seen{target};
    for (size_t i = 0; i < order.size(); ++i) {
        const auto it = targets.find(order[i]);
        // A library without a line of its own stays in the result but leads no further.
        if (it == targets.end()) continue;
        for (const std::string& link : it->second.links)
            if (seen.insert(link).second) order.push_back(link);
    }
    return order;
}

std::vector<std::string> LinkViolations(const Targets& targets) {
    std::vector<std::string> out;
    for (const auto& [name, target] : targets) {
        const Layer* layer = FindLayer(LayerOfTarget(name));
        if (!layer) continue;
        // Through every library on the way, so a helper library between two layers hides
        // nothing.
        for (const std::string& reached : Reachable(targets, name)) {
            const std::string other = LayerOfTarget(reached);
            // The target itself comes first in the reached list and passes here, as a layer may
            // use itself.
            if (other.empty() || MayUse(*layer, other)) continue;
            // "links" is for a target named in the list's own line, "reaches" for one found
            // through another library, so the reader knows whether to look at this target or
            // further along.
            const bool direct =
                std::find(target.links.begin(), target.links.end(), reached) != target.links.end();
            out.push_back(name + (direct ? " links " : " reaches ") + reached + " (" + other +
                          " layer)");
        }
    }
    return out;
}

}  // namespace layer_rules
