#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

namespace engine {

/// The fonts every text in the engine draws with (world labels and interface text alike),
/// opened through SDL2_ttf once per file and pixel size and kept until the cache is cleared.
/// The process has one cache; it closes its fonts and gives back its start of SDL2_ttf when
/// cleared and at exit. Main thread only.
class FontCache {
public:
    /// The process's cache.
    static FontCache& Shared();

    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    /// The font of `file` at `pixels` (its em height in pixels), or null when SDL2_ttf cannot
    /// start or the file cannot be opened; each such failure is logged once, not every frame.
    TTF_Font* Get(const std::string& file, int pixels);
    /// Fonts open right now.
    size_t size() const { return fonts_.size(); }
    /// Closes every font (pointers handed out before are invalid afterwards) and gives back
    /// this cache's start of SDL2_ttf.
    void Clear();

private:
    bool StartTtf();

    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::set<std::string> unopenable_;
    bool startedTtf_ = false;
    bool ttfFailed_ = false;
};

}  // namespace engine
