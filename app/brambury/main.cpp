// brambury: the game. Parses the command line, sets up the data folder, the log and the
// preferences, loads the scene and runs the frame loop.

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GameApp.h"
#include "platform/backend/HttpTransport.h"

namespace {
// A whole number from `min` to `max`, in plain decimal digits; nothing for anything else.
template <class T>
std::optional<T> ParseWhole(const std::string& text, T min, T max) {
    // from_chars takes no leading space or plus sign, and out-of-range text gives an error instead
    // of wrapping: as uint32_t, "4294967296" yields nothing. The test on ptr refuses trailing
    // characters, so "12x" does not pass as 12.
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        return std::nullopt;
    return value;
}

// Checks a whole-number option, with the bounds said plainly.
template <class T>
CLI::Validator Whole(T min, T max, const std::string& what) {
    // The lambda copies min, max and what, because the option keeps it long after this function
    // returns. CLI11 reads an empty string as accepted and any other as the error message.
    return CLI::Validator(
        [=](std::string& value) -> std::string {
            if (ParseWhole<T>(value, min, max)) return {};
            return "expected " + what + ", a whole number from " + std::to_string(min) + " to " +
                   std::to_string(max) + ", not " + value;
        },
        "");
}

// "S" or "SERVICE=S": a reply delay in seconds for every service or for one.
std::optional<std::pair<std::string, double>> ParseDelay(const std::string& text) {
    // "backend=1.5" gives {"backend", 1.5} and "2" gives {"", 2}. Since the empty name stands for
    // every service, "=2" is refused rather than widened to all.
    const auto eq = text.find('=');
    std::string service = eq == std::string::npos ? std::string() : text.substr(0, eq);
    const std::string number = eq == std::string::npos ? text : text.substr(eq + 1);
    if (eq != std::string::npos && service.empty()) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(number.c_str(), &end);
    // strtod on empty text leaves end at the terminator, so emptiness needs its own test. The
    // negated range also refuses NaN, which a plain "below 0 or above 600" would let through.
    if (number.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 600)) return std::nullopt;
    return std::make_pair(std::move(service), seconds);
}
}  // namespace

int main(int argc, char** argv) {
    Brambury::GameOptions options;
    CLI::App cli{"Brambury: launch the cat through an endless chain of rooms.", "brambury"};
    cli.set_help_flag("-h,--help", "Print this help and exit");
    // Read into a plain string, because options.dataDir is an optional that has to stay unset when
    // nothing was given.
    std::string dataDir;
    cli.add_option("--data-dir", dataDir,
                   "Preferences, embedded backend database, the backend writes still to be sent, "
                   "the log (default: $XDG_DATA_HOME/brambury or ~/.local/share/brambury)")
        ->type_name("DIR");
    cli.add_flag("--headless", options.headless,
                 "No window and no audio device; frames run as fast as possible on a fixed 1/60 s "
                 "clock, so a headless run is repeatable for a given seed");
    // Kept as text so that Whole sees what was typed and its message applies; converted after
    // parsing. The seed below works the same way.
    std::string frames = "0";
    cli.add_option("--frames", frames,
                   "Quit after N frames; 0 (the default) runs until the window is closed, a "
                   "script says quit, or SIGINT/SIGTERM")
        ->type_name("N")
        ->check(Whole<int64_t>(0, std::numeric_limits<int64_t>::max(), "a number of frames"));
    std::string seed;
    // The pointer is kept to ask later whether the option was given: an explicit seed of 0 must
    // not be mistaken for none.
    auto* seedOption =
        cli.add_option("--seed", seed,
                       "Seed the engine's random generator (default: from the clock)")
            ->type_name("N")
            ->check(Whole<uint32_t>(0, std::numeric_limits<uint32_t>::max(), "a seed"));
    cli.add_option("--log", options.logFile,
                   "Write the log to FILE instead of brambury.log in the data folder (it goes to "
                   "standard error as well)")
        ->type_name("FILE");
    cli.add_option("--backend", options.backendUrl,
                   "Use a hosted backend (http://host:port or https://host:port); default: start "
                   "the embedded one")
        ->type_name("URL");
    std::string titleId;
    auto* titleOption =
        cli.add_option("--title-id", titleId,
                       "The backend title identifier (default: the game's own setting)")
            ->type_name("ID");
    cli.add_flag("--autoplay", options.autoplay,
                 "A built-in player presses start and plays: it aims with the trajectory preview, "
                 "launches, and answers dialogs");
    cli.add_flag("--allow-insecure-http", options.allowInsecureHttp,
                 "Allow an http:// backend that is not on this machine (session tickets would "
                 "cross the network in the clear; refused without this flag)");
    cli.add_option("--script", options.scriptFile,
                   "Replay an input script (lines like \"at 5.0 press 640 360\", \"at 6 click "
                   "BtnStart\", \"at 9 key escape\", \"at 10 lose-focus\"; times in seconds "
                   "of the engine's unscaled clock; x, y in pixels from the bottom-left)")
        ->type_name("FILE");
    cli.add_option("--screenshot", options.screenshot,
                   "Write a PNG of the last frame when quitting (works with --headless)")
        ->type_name("FILE");
    cli.add_option("--audio-out", options.audioOut,
                   "Write what the mixer produced to a WAV file (16-bit stereo, 48 kHz; headless: "
                   "on the engine clock, so the sound of a run is repeatable for a seed and a "
                   "script)")
        ->type_name("FILE");
    std::string window = "1280x720";
    cli.add_option("--window", window, "Window size WxH (default 1280x720; headless: frame size)")
        ->type_name("WxH")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                int w = 0, h = 0;
                char extra = 0;
                // The trailing %c catches leftovers: "1280x720" fills two fields, "1280x720p"
                // three and "1280" one, so a count of exactly 2 means that nothing follows the
                // height. The bounds are tested only once both numbers are known to be set.
                if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 16 ||
                    h < 16 || w > 16384 || h > 16384)
                    return "expected WxH, e.g. 1280x720 (16 to 16384 each)";
                return {};
            },
            ""));
    cli.add_flag("--fullscreen", options.fullscreen, "Fill the screen");
    cli.add_option("--scene", options.scene,
                   "Start another scene than the main one (ObstacleStream: the obstacle-stream "
                   "stage, played without sign-in or menus)")
        ->type_name("NAME")
        ->check([](const std::string& name) -> std::string {
            // A scene is a name under assets/scenes, never a path.
            const bool plain = !name.empty() && name.find_first_of("/\\.") == std::string::npos;
            // One slash, backslash or dot anywhere is enough to refuse, so "../x" and "a.json"
            // both fail.
            return plain ? std::string() : "expected a scene name such as ObstacleStream";
        });
    // Gathers repeated options in the order given; the check runs on each one during parsing,
    // before the conversion below.
    std::vector<std::string> delays;
    cli.add_option("--service-delay", delays,
                   "Hold every reply of an outside service for S seconds of the engine clock "
                   "(a slow link; headless runs stay repeatable). S for every service, or "
                   "SERVICE=S for one (backend, reachability, ads); may be given more than once")
        ->type_name("S|SERVICE=S")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                return ParseDelay(value) ? std::string()
                                         : "expected S or SERVICE=S, S from 0 to 600";
            },
            ""));
    cli.add_option("--ads", options.adsMode,
                   "The desktop advertising service: finish (default; videos play to the end), "
                   "skip (the viewer leaves as soon as allowed), fail (nothing plays), never "
                   "(nothing is ever ready)")
        ->type_name("MODE")
        ->check(CLI::IsMember({"finish", "skip", "fail", "never"}).description(""));
    // 0 is a valid delay, so the value alone cannot tell whether the option was given; its count
    // does below.
    double adsReadyAfter = 0;
    auto* readyOption = cli.add_option(
        "--ads-ready-after", adsReadyAfter,
        "Seconds of the engine clock from asking for an advertisement until it is ready "
        "(0 to 600, default 1)");
    readyOption->type_name("S")->check(CLI::Range(0.0, 600.0).description(""));
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit prints the help or the error. Its code is 0 for help and differs by error type
        // otherwise, so every failure is folded into 2.
        const int code = cli.exit(e);
        return code == 0 ? 0 : 2;  // bad arguments: status 2
    }
    // Checked after parsing, not in a validator, because the verdict depends on
    // --allow-insecure-http, which may stand later on the command line.
    if (!options.backendUrl.empty()) {
        std::string why;
        if (!platform::CheckBackendUrl(options.backendUrl, options.allowInsecureHttp, &why)) {
            std::fprintf(stderr, "--backend: %s\nRun with --help for more information.\n",
                         why.c_str());
            return 2;
        }
    }
    if (!dataDir.empty()) options.dataDir = dataDir;
    // Tests the count, not the text, so an explicitly empty identifier still counts as given; an
    // empty --data-dir, by contrast, is treated as absent.
    if (titleOption->count() > 0) options.titleId = titleId;
    // The dereference relies on the Whole check made during parsing with the same bounds; the
    // initial "0" parses too. If the bounds change in one place the other must follow, or an empty
    // optional is read.
    options.frames = *ParseWhole<int64_t>(frames, 0, std::numeric_limits<int64_t>::max());
    if (seedOption->count() > 0)
        options.seed = *ParseWhole<uint32_t>(seed, 0, std::numeric_limits<uint32_t>::max());
    if (readyOption->count() > 0) options.adsReadyAfter = adsReadyAfter;
    // The text is either the initial 1280x720 or has passed the validator, so both fields are
    // written and the result needs no test.
    std::sscanf(window.c_str(), "%dx%d", &options.windowWidth, &options.windowHeight);
    // The validator ran ParseDelay on each of these, so the optional holds a value.
    for (const auto& d : delays)
        options.serviceDelays.push_back(*ParseDelay(d));
    return Brambury::RunGame(options);
}
