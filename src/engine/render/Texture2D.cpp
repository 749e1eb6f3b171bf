/*
 * Keeps pictures as pixels in memory, builds them from raw bytes, SDL surfaces or PNG files, and
 * shares loaded ones through a cache. Edits go to a working copy, and Apply publishes them to a
 * second copy along with the opacity flag and a new version number. Loading runs from resource
 * path to file, to SDL surface, to packed RGBA bytes, to a texture that has already been applied.
 * Scene fields and folder loads both go through Load, so they share its cache and its path check.
 */
#include "engine/render/Texture2D.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"

namespace engine {

// Atomic, so textures made on different threads still get different ids. Counting starts at 1, and
// a destroyed texture's id is not handed out again, unlike its address.
uint64_t NextTextureId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

Color32 Color32::From(Color c) {
    // Adding 0.5 makes the cast round to nearest: 0.5 gives 128, and 1.0 gives 255.5, which is cut
    // to 255. Clamping first keeps the value within a byte.
    auto byte = [](float v) { return static_cast<uint8_t>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

Texture2D::Texture2D(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)), id_(NextTextureId()) {
    // Uses the members, not the parameters: a width or height below 1 has been raised to 1, so
    // there is at least one pixel.
    pixels_.assign(static_cast<size_t>(width_) * height_, Color32{});
    applied_ = pixels_;
}

Texture2D::~Texture2D() {
    // Tells the renderers by id, so that nothing they keep for this texture outlives it.
    Renderer::ForgetTextureEverywhere(id_);
}

Color32 Texture2D::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    return pixels_[Index(x, y)];
}

// Writes outside the picture are ignored. A change stays in the working copy until Apply.
void Texture2D::SetPixel(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[Index(x, y)] = c;
}

std::vector<Color32> Texture2D::GetPixels32() const {
    std::vector<Color32> out;
    out.reserve(pixels_.size());
    // Going through Index makes the order row y = 0 first, x fastest, however the pixels are
    // stored. SetPixels32 reads the same order, so the result can be passed straight back to it.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            out.push_back(pixels_[Index(x, y)]);
    return out;
}

bool Texture2D::SetPixels32(const std::vector<Color32>& pixels) {
    // A wrong count changes nothing; the list must hold exactly width times height pixels.
    if (pixels.size() != pixels_.size()) return false;
    size_t i = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            pixels_[Index(x, y)] = pixels[i++];
    return true;
}

void Texture2D::Apply() {
    applied_ = pixels_;
    // Worked out once per Apply over every pixel; a single alpha of 254 makes the texture count as
    // not opaque.
    opaque_ =
        std::all_of(applied_.begin(), applied_.end(), [](const Color32& c) { return c.a == 255; });
    ++version_;
}

std::shared_ptr<Texture2D> Texture2D::FromRgba(int width, int height, const uint8_t* rgba,
                                               std::string name) {
    auto t = std::make_shared<Texture2D>(width, height);
    // Copies straight into storage without Index, so the rows must already be in stored order.
    // `rgba` must hold a full picture of the constructed size, with no padding between rows.
    std::memcpy(t->pixels_.data(), rgba, t->pixels_.size() * sizeof(Color32));
    t->name = std::move(name);
    t->Apply();
    return t;
}

std::shared_ptr<Texture2D> Texture2D::FromSurface(SDL_Surface* surface, std::string name) {
    // RGBA32 means the bytes R, G, B, A in memory on either byte order. The conversion is a new
    // surface, freed below; the caller still owns and frees `surface`.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) return nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(rgba->w) * rgba->h * 4);
    SDL_LockSurface(rgba);
    // Row by row because SDL may pad rows: 3 pixels take 12 bytes, but with a pitch of 16 the next
    // row starts 4 bytes later.
    for (int row = 0; row < rgba->h; ++row)
        std::memcpy(
            bytes.data() + static_cast<size_t>(row) * rgba->w * 4,
            static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(row) * rgba->pitch,
            static_cast<size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    auto texture = FromRgba(rgba->w, rgba->h, bytes.data(), std::move(name));
    SDL_FreeSurface(rgba);
    return texture;
}

std::shared_ptr<Texture2D> Texture2D::White() {
    static const std::shared_ptr<Texture2D> white = [] {
        const uint8_t px[4] = {255, 255, 255, 255};
        return FromRgba(1, 1, px, "white");
    }();
    return white;
}

std::filesystem::path Texture2D::FileFor(const std::string& resourcePath) {
    constexpr std::string_view kArt = "art/";
    // "art/cat/crouch" becomes "cat/crouch.png" in the art output folder; "ui/box" becomes
    // "ui/box.png" under the resource root.
    if (resourcePath.starts_with(kArt))
        return std::filesystem::path(BRAMBURY_ART_OUT_DIR) /
               (resourcePath.substr(kArt.size()) + ".png");
    return Resources::Root() / (resourcePath + ".png");
}

std::shared_ptr<Texture2D> Texture2D::LoadFile(const std::filesystem::path& file,
                                               std::string* error) {
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    if (!loaded) {
        if (error) *error = "cannot read image " + file.string() + ": " + IMG_GetError();
        return nullptr;
    }
    auto texture = FromSurface(loaded, file.string());
    SDL_FreeSurface(loaded);
    if (!texture) {
        if (error) *error = "cannot convert image " + file.string() + ": " + SDL_GetError();
        return nullptr;
    }
    return texture;
}

std::shared_ptr<Texture2D> Texture2D::Load(const std::string& resourcePath, std::string* error) {
    static std::map<std::string, std::shared_ptr<Texture2D>> cache;
    const auto file = FileFor(resourcePath);
    // Normalised so that "a/./b" and "a/b" share one texture. The cache holds a strong reference,
    // so a loaded texture stays alive after its users let go of it.
    const std::string key = file.lexically_normal().string();
    // Checked before the cache: another spelling of a loaded file's path must not reach it.
    const bool outside = Resources::LeavesFolder(resourcePath);
    if (auto it = cache.find(key); !outside && it != cache.end()) return it->second;
    std::string message;
    std::shared_ptr<Texture2D> texture;
    if (outside)
        message = "texture path \"" + resourcePath + "\" leaves the resource folder";
    else if (!std::filesystem::exists(file))
        message = "no texture \"" + resourcePath + "\" (" + file.string() + ")";
    else
        texture = LoadFile(file, &message);
    if (!texture) {
        // Failures are not cached: a later call looks for the file again, and logs again if it
        // still fails.
        if (error) *error = message;
        Log::Error(message);
        return nullptr;
    }
    // Replaces the file path that LoadFile gave as the name.
    texture->name = resourcePath;
    cache[key] = texture;
    return texture;
}

std::vector<std::shared_ptr<Texture2D>> Texture2D::LoadAll(const std::string& resourceFolder) {
    std::vector<std::shared_ptr<Texture2D>> out;
    if (Resources::LeavesFolder(resourceFolder)) {
        Log::Error("texture folder \"" + resourceFolder + "\" leaves the resource folder");
        return out;
    }
    // FileFor names "<folder>.png"; the folder is that path without its extension.
    const auto folder = FileFor(resourceFolder).replace_extension();
    // With an error code, a folder that is missing or can't be read gives an empty list, not an
    // exception.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return out;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            names.push_back(entry.path().stem().string());
    // Directory order is unspecified, so sorting makes the result repeatable. It compares text:
    // "walk10" comes before "walk2".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (auto texture = Load(resourceFolder + "/" + name)) out.push_back(std::move(texture));
    return out;
}

bool FieldTraits<std::shared_ptr<Texture2D>>::Read(std::shared_ptr<Texture2D>& out, const Json& j,
                                                   LoadContext& ctx, const std::string& path) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string())
        return ctx.Fail(path, "expected a texture path, found " + detail::JsonTypeName(j));
    std::string error;
    auto texture = Texture2D::Load(j.get<std::string>(), &error);
    if (!texture) return ctx.Fail(path, error);
    // Reached only on success; a failed read leaves `out` as it was.
    out = std::move(texture);
    return true;
}

}  // namespace engine
