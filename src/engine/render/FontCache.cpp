#include "engine/render/FontCache.h"

#include <SDL_ttf.h>

#include "engine/core/Log.h"

namespace engine {

FontCache& FontCache::Shared() {
    // Destroyed at exit, so the fonts are closed before the process ends and leak checks
    // see nothing held.
    static FontCache cache;
    return cache;
}

FontCache::~FontCache() {
    Clear();
}

// SDL2_ttf counts its starts: each cache holds one of them while it has fonts open, so no
// other user's TTF_Quit closes the library under our fonts.
bool FontCache::StartTtf() {
    if (startedTtf_) return true;
    if (ttfFailed_) return false;
    if (TTF_Init() != 0) {
        Log::Error("cannot start the font renderer: {}", TTF_GetError());
        ttfFailed_ = true;
        return false;
    }
    startedTtf_ = true;
    return true;
}

TTF_Font* FontCache::Get(const std::string& file, int pixels) {
    const auto key = std::make_pair(file, pixels);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (unopenable_.contains(file) || !StartTtf()) return nullptr;
    TTF_Font* font = TTF_OpenFont(file.c_str(), pixels);
    if (!font) {
        Log::Error("cannot open the font {}: {}", file, TTF_GetError());
        unopenable_.insert(file);
        return nullptr;
    }
    fonts_.emplace(key, font);
    return font;
}

void FontCache::Clear() {
    for (auto& [key, font] : fonts_)
        TTF_CloseFont(font);
    fonts_.clear();
    unopenable_.clear();
    ttfFailed_ = false;
    if (startedTtf_) {
        TTF_Quit();
        startedTtf_ = false;
    }
}

}  // namespace engine
