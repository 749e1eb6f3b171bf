// brambury: the game. Parses the command line, sets up the data folder, the log and the
// preferences, loads the scene and runs the frame loop.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GameApp.h"

namespace {
// "S" or "SERVICE=S": a reply delay in seconds for every service or for one.
std::optional<std::pair<std::string, double>> ParseDelay(const std::string& text) {
    const auto eq = text.find('=');
    std::string service = eq == std::string::npos ? std::string() : text.substr(0, eq);
    const std::string number = eq == std::string::npos ? text : text.substr(eq + 1);
    if (eq != std::string::npos && service.empty()) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 600)) return std::nullopt;
    return std::make_pair(std::move(service), seconds);
}
}  // namespace

int main(int argc, char** argv) {
    Brambury::GameOptions options;
    CLI::App cli{"Brambury: launch the cat through an endless chain of rooms.", "brambury"};
    cli.set_help_flag("-h,--help", "Print this help and exit");
    std::string dataDir;
    cli.add_option("--data-dir", dataDir,
                   "Preferences, embedded backend database, logs (default: $XDG_DATA_HOME/brambury "
                   "or ~/.local/share/brambury)");
    cli.add_flag("--headless", options.headless,
                 "No window and no audio device; frames run as fast as possible on a fixed 1/60 s "
                 "clock, so a headless run is repeatable for a given seed");
    cli.add_option("--frames", options.frames, "Quit after N frames (default: run until closed)")
        ->check(CLI::NonNegativeNumber);
    uint32_t seed = 0;
    auto* seedOption = cli.add_option(
        "--seed", seed, "Seed the engine's random generator (default: from the clock)");
    cli.add_option("--log", options.logFile, "Also write the log to FILE");
    cli.add_option("--backend", options.backendUrl,
                   "Use a hosted backend (http://host:port or https://host:port); default: start "
                   "the embedded one");
    std::string titleId;
    auto* titleOption = cli.add_option(
        "--title-id", titleId, "The backend title identifier (default: the game's own setting)");
    cli.add_flag("--autoplay", options.autoplay,
                 "A built-in player presses start and plays: it aims with the trajectory preview, "
                 "launches, and answers dialogs");
    cli.add_flag("--allow-insecure-http", options.allowInsecureHttp,
                 "Allow an http:// backend that is not on this machine (session tickets would "
                 "cross the network in the clear; refused without this flag)");
    cli.add_option("--script", options.scriptFile,
                   "Replay an input script (lines like \"at 5.0 press 640 360\"; times in seconds "
                   "of the engine's unscaled clock; x, y in pixels from the bottom-left)");
    cli.add_option("--screenshot", options.screenshot,
                   "Write a PNG of the last frame when quitting (works with --headless)");
    cli.add_option("--audio-out", options.audioOut,
                   "Write what the mixer produced to a WAV file (16-bit stereo, 48 kHz; headless: "
                   "on the engine clock, so the sound of a run is repeatable for a seed and a "
                   "script)")
        ->type_name("FILE");
    std::string window = "1280x720";
    cli.add_option("--window", window, "Window size WxH (default 1280x720; headless: frame size)")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                int w = 0, h = 0;
                char extra = 0;
                if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 16 ||
                    h < 16 || w > 16384 || h > 16384)
                    return "expected WxH, e.g. 1280x720 (16 to 16384 each)";
                return {};
            },
            "WxH"));
    cli.add_flag("--fullscreen", options.fullscreen, "Fill the screen");
    std::vector<std::string> delays;
    cli.add_option("--service-delay", delays,
                   "Hold every reply of an outside service for S seconds of the engine clock "
                   "(a slow link; headless runs stay repeatable). S for every service, or "
                   "SERVICE=S for one (backend, reachability); may be given more than once")
        ->type_name("S|SERVICE=S")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                return ParseDelay(value) ? std::string()
                                         : "expected S or SERVICE=S, S from 0 to 600";
            },
            "DELAY"));
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = cli.exit(e);
        return code == 0 ? 0 : 2;  // bad arguments: status 2
    }
    if (!dataDir.empty()) options.dataDir = dataDir;
    if (titleOption->count() > 0) options.titleId = titleId;
    if (seedOption->count() > 0) options.seed = seed;
    std::sscanf(window.c_str(), "%dx%d", &options.windowWidth, &options.windowHeight);
    for (const auto& d : delays)
        options.serviceDelays.push_back(*ParseDelay(d));
    return Brambury::RunGame(options);
}
