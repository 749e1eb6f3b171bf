/*
 * Turns a sound name into a decoded clip and keeps it in a process-wide cache, so a later request
 * for the same name can return the same object. Load tries the cache, then a description in
 * sounds.json, which leads to a baked file or a synthesised sound, and otherwise a .wav of that
 * name in the audio folder. The JSON field reader and LoadDescribed go through Load, while
 * Register puts ready-made clips straight into the cache. One mutex guards both the clips and the
 * parsed sound list, and it is not held while files are read or sound is made.
 */
#include "engine/audio/AudioClip.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/audio/BakedSound.h"
#include "engine/audio/SoundSynth.h"
#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/scene/Engine.h"

namespace engine {

namespace {

struct ClipCache {
    std::mutex mutex;
    struct Entry {
        AudioClipPtr clip;
        std::filesystem::path folder;  // the sound folder it was read from; empty: registered
    };
    std::map<std::string, Entry, std::less<>> clips;
    // The sound list as last read, and which file at which change that was: it is read once,
    // not once per sound.
    std::filesystem::path listFile;
    std::filesystem::file_time_type listTime;
    // Shared and const, so a caller can go on reading its list after the lock is released, even if
    // a newer list replaces it here.
    std::shared_ptr<const nlohmann::json> list;
};

ClipCache& Cache() {
    static ClipCache cache;
    return cache;
}

std::filesystem::path AudioFolder() {
    return Engine::AssetsDir() / "audio";
}

// The sounds of sounds.json, or null when there is no list (or a broken one).
std::shared_ptr<const nlohmann::json> SoundList() {
    const auto file = AudioFolder() / "sounds.json";
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(file, ec);
    if (ec) return nullptr;
    ClipCache& cache = Cache();
    {
        std::lock_guard lock(cache.mutex);
        // Both path and write time must match: a different assets folder or an edited file causes
        // a fresh read.
        if (cache.list && cache.listFile == file && cache.listTime == time) return cache.list;
    }
    nlohmann::json doc;
    std::string error;
    if (!ReadJsonFile(file, "sound list", doc, error)) {
        Log::Error(error);
        return nullptr;
    }
    std::shared_ptr<const nlohmann::json> sounds;
    try {
        // at() throws when the document has no "sounds" entry, which the handler below turns into
        // a logged error and a null list. Nothing is cached then, so the next call reads the file
        // again.
        sounds = std::make_shared<const nlohmann::json>(std::move(doc.at("sounds")));
    } catch (const std::exception& e) {
        Log::Error("{}: not a sound list: {}", file.string(), e.what());
        return nullptr;
    }
    std::lock_guard lock(cache.mutex);
    cache.listFile = file;
    cache.listTime = time;
    cache.list = sounds;
    return sounds;
}

// The description of `name` in sounds.json, or null.
nlohmann::json FindDescription(const std::string& name) {
    const auto sounds = SoundList();
    if (!sounds || !sounds->is_object()) return nullptr;
    const auto it = sounds->find(name);
    return it == sounds->end() ? nlohmann::json() : *it;
}

// The baked file of a described sound when there is a good one, else the sound synthesised
// (the build bakes every sound; a missing or out-of-date file is only slower).
AudioClipPtr BakedOrSynthesised(const std::string& name, const nlohmann::json& description,
                                std::string& error) {
    const std::filesystem::path file = BakedSound::FileFor(BakedSound::Folder(), name);
    AudioClipPtr clip;
    std::string why;
    // Only Loaded returns from the switch; the other results log their reason and fall through to
    // synthesis. The key made from the current description is what lets Load report a file baked
    // from a different one.
    switch (BakedSound::Load(name, BakedSound::KeyOf(description), file, clip, why)) {
        case BakedSound::Result::Loaded:
            return clip;
        case BakedSound::Result::Missing:
            Log::Info("sound {}: no baked file {}; synthesising it", name, file.string());
            break;
        case BakedSound::Result::Stale:
            Log::Info("sound {}: {} was baked from another description; synthesising it", name,
                      file.string());
            break;
        case BakedSound::Result::Unreadable:
            Log::Warning("sound {}: {}; synthesising it", name, why);
            break;
    }
    return SoundSynth::Render(name, description, &error);
}

}  // namespace

AudioClipPtr AudioClip::Create(std::string name, int frequency, int channels,
                               std::vector<float> samples) {
    // Out-of-range values are corrected, not refused: 0 channels become 1, 6 become 2, and the
    // frequency is at least 1.
    channels = std::clamp(channels, 1, 2);
    frequency = std::max(frequency, 1);
    // Drops an incomplete last frame, so the sample count is a multiple of the channel count: 7
    // stereo samples become 6.
    samples.resize(samples.size() - samples.size() % static_cast<size_t>(channels));
    return AudioClipPtr(new AudioClip(std::move(name), frequency, channels, std::move(samples)));
}

AudioClipPtr AudioClip::LoadWav(const std::filesystem::path& file, std::string* error) {
    SDL_AudioSpec format{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(file.string().c_str(), &format, &buffer, &length)) {
        if (error) *error = file.string() + ": " + SDL_GetError();
        return nullptr;
    }
    // Files with more than two channels are converted down to stereo; mono stays mono. The
    // frequency is the same on both sides of the conversion, so nothing is resampled.
    const int channels = std::min<int>(format.channels, 2);
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, format.format, format.channels, format.freq, AUDIO_F32SYS,
                          static_cast<Uint8>(channels), format.freq) < 0) {
        if (error) *error = file.string() + ": " + SDL_GetError();
        SDL_FreeWAV(buffer);
        return nullptr;
    }
    // SDL converts in place, so the buffer must hold the largest intermediate size, len *
    // len_mult, and not just the source bytes.
    std::vector<Uint8> work(static_cast<size_t>(length) *
                            static_cast<size_t>(std::max(1, cvt.len_mult)));
    std::memcpy(work.data(), buffer, length);
    // The data now lives in `work`, so the failure path below has no SDL buffer left to free.
    SDL_FreeWAV(buffer);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
        if (error) *error = file.string() + ": " + SDL_GetError();
        return nullptr;
    }
    // len_cvt is the size after conversion: 1000 bytes of 16-bit mono become 2000 bytes, which
    // makes 500 floats. When no conversion was needed, the source length still holds.
    const int bytes = cvt.needed ? cvt.len_cvt : static_cast<int>(length);
    std::vector<float> samples(static_cast<size_t>(bytes) / sizeof(float));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
    return Create(file.stem().string(), format.freq, channels, std::move(samples));
}

AudioClipPtr AudioClip::Load(const std::string& name) {
    ClipCache& cache = Cache();
    const std::filesystem::path folder = AudioFolder();
    {
        // The lock covers the lookup alone. It must be released before FindDescription, since
        // SoundList locks the same non-recursive mutex.
        std::lock_guard lock(cache.mutex);
        // A clip read from another assets folder (an earlier engine's) is not this one's.
        if (auto it = cache.clips.find(name);
            it != cache.clips.end() && (it->second.folder.empty() || it->second.folder == folder))
            return it->second.clip;
    }
    AudioClipPtr clip;
    std::string error;
    // A name that is missing from the list, or listed as null, falls through to the .wav file. A
    // description that fails to produce a clip does not.
    if (const nlohmann::json description = FindDescription(name); !description.is_null()) {
        clip = BakedOrSynthesised(name, description, error);
        if (!clip)
            Log::Error("{}: /sounds/{}{}", (AudioFolder() / "sounds.json").string(), name, error);
    } else {
        const auto wav = AudioFolder() / (name + ".wav");
        if (std::filesystem::exists(wav)) {
            clip = LoadWav(wav, &error);
            if (!clip) Log::Error("cannot read sound {}", error);
        } else {
            Log::Error("no sound \"{}\" in {} and no file {}", name,
                       (AudioFolder() / "sounds.json").string(), wav.string());
        }
    }
    // Failures are not cached, so a later call tries the name again.
    if (!clip) return nullptr;
    std::lock_guard lock(cache.mutex);
    // Replaces an entry of the same name left by another assets folder.
    return cache.clips.insert_or_assign(name, ClipCache::Entry{clip, folder}).first->second.clip;
}

size_t AudioClip::LoadDescribed() {
    const auto sounds = SoundList();
    if (!sounds || !sounds->is_object()) return 0;
    size_t kept = 0;
    // `sounds` keeps the list alive during the loop, although Load may swap the cached one. Names
    // already in the cache count as kept too.
    for (const auto& entry : sounds->items())
        if (Load(entry.key())) ++kept;
    return kept;
}

// Counts registered clips and those read from other assets folders as well.
size_t AudioClip::keptCount() {
    std::lock_guard lock(Cache().mutex);
    return Cache().clips.size();
}

void AudioClip::Register(AudioClipPtr clip) {
    if (!clip) return;
    std::lock_guard lock(Cache().mutex);
    // Copied before the clip is moved into the cache. The empty folder stored with it makes Load
    // accept the entry whatever the current assets folder is, and an entry of the same name is
    // replaced.
    const std::string name = clip->name();
    Cache().clips[name] = {std::move(clip), {}};
}

bool FieldTraits<AudioClipPtr>::Read(AudioClipPtr& out, const Json& j, LoadContext& ctx,
                                     const std::string& path) {
    // An explicit null clears the field and counts as success, unlike an unknown name, which fails
    // the read and leaves the field null.
    if (j.is_null()) {
        out = nullptr;
        return true;
    }
    if (!j.is_string())
        return ctx.Fail(path, "expected a sound name, found " + detail::JsonTypeName(j));
    out = AudioClip::Load(j.get<std::string>());
    if (!out) return ctx.Fail(path, "no sound \"" + j.get<std::string>() + "\"");
    return true;
}

}  // namespace engine
