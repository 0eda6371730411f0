// sndtool: the sound engine's content.
//
//   sndtool categories IN OUT     the category file from annotated text
//   sndtool environments IN OUT   the environment file from annotated text
//   sndtool tone OUT HZ MS [RATE [CHANNELS]]
//   sndtool sweep OUT FROM TO MS [RATE [CHANNELS]]
//   sndtool noise OUT MS [RATE [CHANNELS]]
//                                 a sound file of a generated signal
//   sndtool script IN OUT         a sound script from its assembly text
//                                 (engine/sound/scriptasm/sndscriptasm.h)
//
// Sound files: the signal (44100 Hz mono unless given) is encoded by lame
// (128 kbit/s, without its Info frame) and put behind the "MMP" header,
// whose counts are the encoder's delay and padding as found by decoding
// the result and aligning it with the signal; the engine drops them, so a
// looped sound has no gap at its seam. A tone's frequency is moved to a
// whole number of cycles in its length for the same reason.
//
// The input is INI-style text: "[name]" starts a section, "key = value,
// value" sets a key, lines starting with '#' and blank lines are notes. It
// is checked against what the engine reads (names of categories, keys,
// numbers) and written as the profile text the engine loads: UTF-16 with
// its mark, CR LF lines. Exit codes: 0 done, 1 the input is wrong, 2 bad
// arguments, 3 a file cannot be read or written.
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/scriptasm/sndscriptasm.h"
#include "sndsignal.h"
#include "sys/proc/proc.h"
#include "toolargs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint64_t SNDTOOL_MAX_INPUT = 1 << 20;

struct KeyRule {
    const char* name;
    unsigned values;   // how many comma-separated values it takes
    bool integer;
    double minimum;
    double maximum;
};

// What the category file holds.
const KeyRule s_categoryKeys[] = {
    {"Volume", 1, true, -10000, 10000}, {"Effects", 1, true, -10000, 0},
    {"MinSounds", 1, true, 0, 256},     {"MaxSounds", 1, true, 0, 256},
    {"SoundType", 1, true, 0, 4},       {"3DMode", 1, true, 0, 2},
    {"Solo", 1, true, 0, 1},            {"Mute", 1, true, 0, 1},
};

// What the environment file holds, with the engine's ranges.
const KeyRule s_environmentKeys[] = {
    {"RoomEffect", 1, true, -10000, 0},         {"RoomEffectHF", 1, true, -10000, 0},
    {"RoomEffectLF", 1, true, -10000, 0},       {"RoomRolloffFactor", 1, false, 0, 10},
    {"DecayTime", 1, false, 0.1, 20.1},         {"DecayHFRatio", 1, false, 0.1, 2},
    {"DecayLFRatio", 1, false, 0.1, 2},         {"Reflections", 1, true, -10000, 1000},
    {"ReflectionsDelay", 1, false, 0, 0.3},     {"ReflectionsPan", 3, false, -1, 1},
    {"EchoTime", 1, false, 0.075, 0.25},        {"EchoDepth", 1, false, 0, 1},
    {"ModulationTime", 1, false, 0.04, 4},      {"ModulationDepth", 1, false, 0, 1},
    {"Reverb", 1, true, -10000, 2000},          {"ReverbDelay", 1, false, 0, 1},
    {"ReverbPan", 3, false, -1, 1},             {"EnvironmentDiffusion", 1, false, 0, 1},
    {"AirAbsorptionHF", 1, false, -100, 0},
};

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool ParseValue(const std::string& text, const KeyRule& rule, std::string* why) {
    if (text.empty()) {
        *why = "an empty value";
        return false;
    }
    errno = 0;
    char* end = nullptr;
    double value;
    if (rule.integer) {
        long v = std::strtol(text.c_str(), &end, 10);
        value = double(v);
    } else {
        value = std::strtod(text.c_str(), &end);
    }
    if (errno || !end || *end || !std::isfinite(value)) {
        *why = "'" + text + "' is not " + (rule.integer ? "a whole number" : "a number");
        return false;
    }
    if (value < rule.minimum || value > rule.maximum) {
        char range[96];
        std::snprintf(range, sizeof range, "%g to %g", rule.minimum, rule.maximum);
        *why = "'" + text + "' is outside " + range;
        return false;
    }
    return true;
}

// The section names a category may have: up to seven lower-case letters.
bool CategoryName(const std::string& name, std::string* why) {
    if (name.empty() || name.size() > 7) {
        *why = "a category name has one to seven characters";
        return false;
    }
    for (char c : name)
        if (c < 'a' || c > 'z') {
            *why = "a category name is lower-case letters a to z";
            return false;
        }
    return true;
}

// Checks the text and returns the profile lines; the line number and why
// on a fault.
bool Convert(const std::string& text, bool categories, std::vector<std::string>* out, unsigned* badLine,
             std::string* why) {
    const KeyRule* rules = categories ? s_categoryKeys : s_environmentKeys;
    const size_t ruleCount = categories ? sizeof(s_categoryKeys) / sizeof(s_categoryKeys[0])
                                        : sizeof(s_environmentKeys) / sizeof(s_environmentKeys[0]);
    std::vector<std::string> sections;
    std::vector<std::string> keysSeen;
    bool inSection = false;
    unsigned number = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(at, end - at));
        at = end + 1;
        ++number;
        *badLine = number;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                *why = "a section line ends with ']'";
                return false;
            }
            const std::string name = Trim(line.substr(1, line.size() - 2));
            if (categories ? !CategoryName(name, why) : name.empty() || name.find_first_of("];\"") != std::string::npos) {
                if (!categories)
                    *why = "an environment needs a plain name";
                return false;
            }
            for (const std::string& s : sections)
                if (s == name) {
                    *why = "section '" + name + "' comes twice";
                    return false;
                }
            sections.push_back(name);
            keysSeen.clear();
            inSection = true;
            out->push_back("[" + name + "]");
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            *why = "a line is '[name]', 'key = value' or a note starting with '#'";
            return false;
        }
        if (!inSection) {
            *why = "a key before the first section";
            return false;
        }
        const std::string key = Trim(line.substr(0, eq));
        const KeyRule* rule = nullptr;
        for (size_t i = 0; i < ruleCount; ++i)
            if (key == rules[i].name)
                rule = &rules[i];
        if (!rule) {
            *why = "unknown key '" + key + "'";
            return false;
        }
        for (const std::string& k : keysSeen)
            if (k == key) {
                *why = "key '" + key + "' comes twice in its section";
                return false;
            }
        keysSeen.push_back(key);
        std::vector<std::string> values;
        std::string rest = line.substr(eq + 1);
        size_t from = 0;
        while (true) {
            size_t comma = rest.find(',', from);
            values.push_back(Trim(rest.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        if (values.size() != rule->values) {
            *why = "'" + key + "' takes " + std::to_string(rule->values) + " value" + (rule->values > 1 ? "s" : "");
            return false;
        }
        std::string joined;
        for (const std::string& v : values) {
            if (!ParseValue(v, *rule, why)) {
                *why = key + ": " + *why;
                return false;
            }
            joined += (joined.empty() ? "" : ", ") + v;
        }
        out->push_back(key + " = " + joined);
    }
    if (sections.empty()) {
        *badLine = 0;
        *why = "no section";
        return false;
    }
    return true;
}

// UTF-16 little-endian with its mark; the text is ASCII by the checks.
std::string ProfileText(const std::vector<std::string>& lines) {
    std::string bytes = "\xFF\xFE";
    for (const std::string& line : lines) {
        for (char c : line + "\r\n") {
            bytes += c;
            bytes += '\0';
        }
    }
    return bytes;
}

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "usage: sndtool categories IN OUT     the category file from annotated text\n"
                 "       sndtool environments IN OUT   the environment file from annotated text\n"
                 "       sndtool tone OUT HZ MS [RATE [CHANNELS]]\n"
                 "       sndtool sweep OUT FROM TO MS [RATE [CHANNELS]]\n"
                 "       sndtool noise OUT MS [RATE [CHANNELS]]\n"
                 "                                     a sound file of a generated signal (lame encodes it)\n"
                 "       sndtool script IN OUT         a sound script from its assembly text\n");
}

int Usage(const std::string& why) {
    std::fprintf(stderr, "sndtool: %s\n", why.c_str());
    PrintUsage(stderr);
    return 2;
}

// Frames the aligner searches for the encoder's delay.
constexpr uint32_t SNDTOOL_MAX_DELAY = 8192;
constexpr uint32_t SNDTOOL_MAX_MS = 600000;
constexpr uint32_t SNDTOOL_MAX_HZ = 24000;

void CollectOutput(void* argument, uint32_t, const char* data, uint32_t bytes) {
    static_cast<std::string*>(argument)->append(data, bytes);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// lame's output for the signal, or an empty list with why.
std::vector<uint8_t> Encode(const SndSignal& signal, std::string* why) {
    std::random_device random;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sndtool-" + std::to_string(random()) + std::to_string(random()));
    std::error_code ec;
    if (!std::filesystem::create_directory(dir, ec)) {
        *why = "cannot make a scratch folder";
        return {};
    }
    const std::string raw = (dir / "signal.raw").string(), mp3 = (dir / "signal.mp3").string();
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(signal.samples.data()),
                  std::streamsize(signal.samples.size() * sizeof(int16_t)));
    }
    char khz[32];
    std::snprintf(khz, sizeof khz, "%g", signal.rate / 1000.0);
    const char* argv[] = {"lame", "--quiet", "-r", "-s", khz, "--bitwidth", "16", "--signed", "--little-endian",
                          "-t", "-b", "128", "-m", signal.channels == 1 ? "m" : "j", raw.c_str(), mp3.c_str(),
                          nullptr};
    std::string output;
    SysProcResult result{};
    std::vector<uint8_t> bytes;
    if (!SysProcRun(argv, nullptr, 600000, CollectOutput, &output, &result))
        *why = "cannot run lame";
    else if (result.end != SYS_PROC_EXITED || result.exitCode != 0)
        *why = "lame failed: " + output;
    else
        bytes = ReadAll(mp3);
    std::filesystem::remove_all(dir, ec);
    if (bytes.empty() && why->empty())
        *why = "lame wrote nothing";
    return bytes;
}

std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& mp3) {
    Mp3Startup();
    auto stream = std::make_unique<Mp3Stream>();
    std::vector<int16_t> pcm;
    if (!Mp3Open(stream.get(), mp3.data(), mp3.size(), nullptr))
        return pcm;
    uint8_t frame[MP3_MAX_FRAME_PCM];
    for (;;) {
        uint8_t* dst = frame;
        uint32_t left = sizeof frame;
        if (Mp3DecodeFrame(stream.get(), &dst, &left) != MP3_DECODE_PCM)
            break;
        const auto* values = reinterpret_cast<const int16_t*>(frame);
        pcm.insert(pcm.end(), values, values + (sizeof frame - left) / 2);
    }
    return pcm;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

bool Number(const char* text, uint32_t low, uint32_t high, uint32_t* value) {
    return ToolParseNumber(text, high, value) && *value >= low;
}

int MakeSoundFile(const std::string& command, int argc, char** argv) {
    // The numbers after OUT: the signal's own, then the optional rate and
    // channel count.
    const int own = command == "tone" ? 2 : (command == "sweep" ? 3 : 1);
    if (argc < 3 + own || argc > 3 + own + 2)
        return Usage(command + " takes OUT, " + std::to_string(own) + " numbers and an optional rate and channels");
    const std::string out = argv[2];
    uint32_t n[3] = {};
    for (int i = 0; i < own; ++i)
        if (!Number(argv[3 + i], 1, i + 1 == own ? SNDTOOL_MAX_MS : SNDTOOL_MAX_HZ, &n[i]))
            return Usage(std::string("not a number in range: ") + argv[3 + i]);
    uint32_t rate = 44100, channels = 1;
    static const uint32_t s_rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    if (argc > 3 + own) {
        if (!Number(argv[3 + own], 8000, 48000, &rate) ||
            std::find(std::begin(s_rates), std::end(s_rates), rate) == std::end(s_rates))
            return Usage(std::string("not a rate lame takes: ") + argv[3 + own]);
    }
    if (argc > 4 + own && !Number(argv[4 + own], 1, 2, &channels))
        return Usage(std::string("channels are 1 or 2: ") + argv[4 + own]);
    SndSignal signal;
    if (command == "tone")
        signal = SndSignalTone(n[0], n[1], rate, channels);
    else if (command == "sweep")
        signal = SndSignalSweep(n[0], n[1], n[2], rate, channels);
    else
        signal = SndSignalNoise(n[0], rate, channels, 0x5EED);
    std::string why;
    const std::vector<uint8_t> mp3 = Encode(signal, &why);
    if (mp3.empty()) {
        std::fprintf(stderr, "sndtool: %s\n", why.c_str());
        return 3;
    }
    uint32_t lead = 0, trail = 0;
    if (!SndSignalAlign(DecodeAll(mp3), signal, SNDTOOL_MAX_DELAY, &lead, &trail)) {
        std::fprintf(stderr, "sndtool: the encoded sound is shorter than its signal\n");
        return 1;
    }
    std::vector<uint8_t> file = {'M', 'M', 'P'};
    PutU32(&file, lead * channels);
    PutU32(&file, trail * channels);
    file.insert(file.end(), mp3.begin(), mp3.end());
    if (const char* failed = ToolWriteWholeFile(out, std::string(file.begin(), file.end()))) {
        std::fprintf(stderr, "sndtool: %s: %s\n", out.c_str(), failed);
        return 3;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && ToolWantsHelp(argv[1])) {
        PrintUsage(stdout);
        return std::fflush(stdout) == 0 ? 0 : 3;
    }
    // The tool takes no switches; one is no file name ("./-x" names such a
    // file).
    for (int i = 1; i < argc; ++i)
        if (ToolIsSwitch(argv[i]))
            return Usage(ToolUnknown("command", argv[i]));
    if (argc < 2)
        return Usage("no command");
    const std::string command = argv[1];
    if (command == "tone" || command == "sweep" || command == "noise")
        return MakeSoundFile(command, argc, argv);
    if (command != "categories" && command != "environments" && command != "script")
        return Usage(ToolUnknown("command", argv[1]));
    if (argc != 4)
        return Usage(command + " takes an input and an output file");
    const std::string in = argv[2], out = argv[3];
    if (ToolSameFile(in, out)) {
        std::fprintf(stderr, "sndtool: %s: the output would overwrite the input\n", out.c_str());
        return 2;
    }
    std::vector<uint8_t> data;
    if (const char* why = ToolReadRegularFile(in, SNDTOOL_MAX_INPUT, &data)) {
        std::fprintf(stderr, "sndtool: %s: %s\n", in.c_str(), why);
        return 3;
    }
    const std::string text(data.begin(), data.end());
    if (command == "script") {
        std::vector<uint8_t> file;
        std::string why;
        uint32_t line = 0;
        if (!SndScriptAssemble(text, &file, &why, &line)) {
            std::fprintf(stderr, "sndtool: %s:%u: %s\n", in.c_str(), line, why.c_str());
            return 1;
        }
        if (const char* failed = ToolWriteWholeFile(out, std::string(file.begin(), file.end()))) {
            std::fprintf(stderr, "sndtool: %s: %s\n", out.c_str(), failed);
            return 3;
        }
        return 0;
    }
    std::vector<std::string> lines;
    unsigned line = 0;
    std::string why;
    if (!Convert(text, command == "categories", &lines, &line, &why)) {
        std::fprintf(stderr, "sndtool: %s:%u: %s\n", in.c_str(), line, why.c_str());
        return 1;
    }
    if (const char* failed = ToolWriteWholeFile(out, ProfileText(lines))) {
        std::fprintf(stderr, "sndtool: %s: %s\n", out.c_str(), failed);
        return 3;
    }
    return 0;
}
