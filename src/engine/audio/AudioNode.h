#pragma once
// A reference to a named sound of assets/audio/nodes.json, as a component field holds it:
//
//   AudioNode startButtonFx;   // "startButtonFx": "ButtonClick" in the scene file
//   AudioNodes::Play(startButtonFx, camera->gameObject());

#include <string>

#include "engine/scene/ComponentRegistry.h"

namespace engine {

struct AudioNode {
    /// The node's name in nodes.json; empty for none (playing it does nothing).
    std::string name;
    bool empty() const { return name.empty(); }
};

/// A node field: the node's name (checked against nodes.json), or null for none.
template <>
struct FieldTraits<AudioNode> {
    static bool Read(AudioNode& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(AudioNode& dst, const AudioNode& src, const CloneMap&) { dst = src; }
};

}  // namespace engine
