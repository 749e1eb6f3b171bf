// brambury-soundbake: renders every sound of a sound list (assets/audio/sounds.json) into baked
// sound files, so the game reads them instead of synthesising at start-up and on first play.
// The build runs it; see cmake/Sounds.cmake.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/BakedSound.h"
#include "engine/audio/SoundSynth.h"
#include "engine/core/JsonFile.h"

namespace {

// Bakes each entry of the sound list to its own file and reports through the exit code. main
// parses the list and makes one job per sound, and Bake renders and saves each job on its own
// thread. Threads share the parsed document and the paths read-only and write only to their own
// job, so no lock is needed. Errors stay in the jobs until every batch has finished, and main then
// prints them together.
struct Job {
    std::string name;
    const nlohmann::json* description;
    std::string error;  // empty when baked
};

void Bake(Job& job, const std::filesystem::path& out, const std::filesystem::path& list) {
    std::string error;
    const engine::AudioClipPtr clip =
        engine::SoundSynth::Render(job.name, *job.description, &error);
    if (!clip) {
        // The render error is appended with no separator, directly after the sound's path in the
        // list.
        job.error = list.string() + ": /sounds/" + job.name + error;
        return;
    }
    if (!engine::BakedSound::Save(*clip, engine::BakedSound::KeyOf(*job.description),
                                  engine::BakedSound::FileFor(out, job.name), error))
        job.error = error;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Renders every sound of a sound list into baked sound files for the game.",
                 "brambury-soundbake"};
    cli.set_help_flag("-h,--help", "Print this help and exit");
    std::filesystem::path list;
    std::filesystem::path out;
    std::filesystem::path stamp;
    cli.add_option("--sounds", list, "The sound list (assets/audio/sounds.json)")->required();
    cli.add_option("--out", out, "The folder the baked files go to (made when missing)")
        ->required();
    cli.add_option("--stamp", stamp, "A file touched when every sound was baked");
    CLI11_PARSE(cli, argc, argv);

    nlohmann::json doc;
    std::string error;
    if (!engine::ReadJsonFile(list, "sound list", doc, error)) {
        std::fprintf(stderr, "brambury-soundbake: %s\n", error.c_str());
        return 1;
    }
    // The checks run in this order because operator[] on a non-const object would insert a null
    // for a missing key.
    if (!doc.is_object() || !doc.contains("sounds") || !doc["sounds"].is_object()) {
        std::fprintf(stderr, "brambury-soundbake: %s: /sounds: expected an object\n",
                     list.string().c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "brambury-soundbake: cannot make %s: %s\n", out.string().c_str(),
                     ec.message().c_str());
        return 1;
    }

    std::vector<Job> jobs;
    // Each job keeps a pointer into doc, so doc must stay alive and unchanged until the last batch
    // ends.
    for (const auto& [name, description] : doc["sounds"].items())
        jobs.push_back({name, &description, {}});
    // Each sound on its own thread, a few at a time: the music alone takes most of a second.
    const size_t width = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    // With 10 sounds and a width of 4 the batches are 0-3, 4-7 and 8-9. The width is at least 1
    // even when hardware_concurrency reports 0, as otherwise this loop would never advance.
    for (size_t first = 0; first < jobs.size(); first += width) {
        std::vector<std::future<void>> running;
        for (size_t i = first; i < std::min(jobs.size(), first + width); ++i)
            running.push_back(std::async(std::launch::async, Bake, std::ref(jobs[i]),
                                         std::cref(out), std::cref(list)));
        // Waits for the whole batch and rethrows anything a thread threw.
        for (auto& r : running)
            r.get();
    }
    int failed = 0;
    for (const Job& job : jobs)
        if (!job.error.empty()) {
            std::fprintf(stderr, "brambury-soundbake: %s\n", job.error.c_str());
            ++failed;
        }
    // Returning here leaves the stamp untouched after a partial bake, though the sounds that
    // succeeded stay on disk.
    if (failed) return 1;
    if (!stamp.empty()) {
        std::ofstream touch(stamp, std::ios::trunc);
        touch << jobs.size() << " sounds\n";
        // Flushing brings out a write error while it can still be reported; a failed open also
        // ends up here.
        if (!touch.flush()) {
            std::fprintf(stderr, "brambury-soundbake: cannot write %s\n", stamp.string().c_str());
            return 1;
        }
    }
    return 0;
}
