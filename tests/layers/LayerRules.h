#pragma once
// The layers of the code and what each may use (engine ← platform ← game ← app; the server
// alone), checked on the source files' includes and on the build's link lines.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace layer_rules {

struct Layer {
    std::string name;
    /// Folders of the repository the layer is made of.
    std::vector<std::string> folders;
    /// The other layers whose headers it may include and whose libraries it may link.
    std::vector<std::string> below;
    /// The build targets made of it.
    std::vector<std::string> targets;
};

/// Every layer, bottom up.
const std::vector<Layer>& Layers();
/// The layer named so; null for none.
const Layer* FindLayer(const std::string& name);
/// The layer a repository path belongs to ("src/stage/RoomManager.h": "game"); empty for none.
std::string LayerOf(const std::filesystem::path& relative);
/// The layer a build target is made of; empty for a target outside the layers.
std::string LayerOfTarget(const std::string& target);

/// One include that breaks the layers, found in a file of `root`.
struct IncludeViolation {
    std::filesystem::path file;  ///< relative to the repository
    int line = 0;
    std::string include;  ///< as written
    std::string layer;    ///< the layer it reaches; empty for a file in none
    std::string Describe() const;
};

/// Where `include` in `file` (both under `root`) resolves as the compiler finds it: beside the
/// file for the quoted form, then on the project's include roots (src/, the repository for
/// server/, app/). Relative to `root`; empty for a header from outside the project.
std::filesystem::path Resolve(const std::filesystem::path& root, const std::filesystem::path& file,
                              const std::string& include, bool quoted);

/// Every include in the layers' folders of `root` that reaches a layer its file's layer may not
/// use.
std::vector<IncludeViolation> IncludeViolations(const std::filesystem::path& root);
/// For each layer, the other layers its files include (whether allowed or not).
std::map<std::string, std::vector<std::string>> IncludedLayers(const std::filesystem::path& root);
/// Source files under src/ and app/ that belong to no layer (the build would not compile them).
std::vector<std::filesystem::path> FilesOutsideTheLayers(const std::filesystem::path& root);

/// A build target as CMake describes it: the folders it is globbed from (layer libraries only)
/// and the libraries it links directly.
struct Target {
    std::vector<std::string> folders;
    std::vector<std::string> links;
};
using Targets = std::map<std::string, Target>;

/// Reads the file the build writes ("<target>|folders=a;b|links=x;y" a line); false with a
/// message when it cannot.
bool ReadTargets(const std::filesystem::path& file, Targets* out, std::string* error);
/// Every link from a layer's target to a target of a layer it may not use, as
/// "brambury_game links brambury_server (server)".
std::vector<std::string> LinkViolations(const Targets& targets);
/// The targets `target` reaches through its links, itself included.
std::vector<std::string> Reachable(const Targets& targets, const std::string& target);

}  // namespace layer_rules
