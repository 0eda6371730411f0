// Sound files made by sndtool play in the engine: decoded, with the
// header's delay and padding dropped, the output matches the generated
// signal within what the MP3 coding loses, and a loop's end meets its start.
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndmain.h"
#include "sndsignal.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

class SndToolSound : public CSndEngineTest {
protected:
    std::string Make(const std::string& name, const std::string& args) {
        const std::string path = ZvTestTempDir() + "/" + name;
        const std::string command = std::string(ZV_TOOL) + " " + args.substr(0, args.find(' ')) + " '" + path + "'" +
                                    args.substr(args.find(' ')) + " 2>'" + path + ".err'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        return path;
    }
    // Plays the file and gives the PCM of the cache's buffer.
    std::vector<int16_t> PlayAndRead(const std::string& path, uint32_t flags) {
        const std::u16string wide(path.begin(), path.end());
        std::u16string program;
        for (char16_t c : wide)
            program += c == u'/' ? u'\\' : c;
        HSound sound = SndPlay(program.c_str(), flags);
        Settle();
        EXPECT_EQ(SndIsPlaying(sound), 1u);
        HandleClose(sound);
        // The cache's buffer: the one made with the data.
        const std::vector<std::string> made = m_device.CallsStartingWith("CreateSound");
        EXPECT_FALSE(made.empty());
        const size_t hash = made.empty() ? std::string::npos : made.back().rfind('#');
        const uint32_t n = hash == std::string::npos ? 0 : uint32_t(std::atoi(made.back().c_str() + hash + 1));
        const std::vector<uint8_t> bytes = m_device.Data(n);
        std::vector<int16_t> pcm(bytes.size() / 2);
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
        return pcm;
    }
    // Signal to coding noise, in decibels. lame at 128 kbit/s keeps the
    // tones about 26 dB above it, and white noise, which it codes worst,
    // about 8 dB; one sample out of place costs a tone 4 dB and noise 10.
    static double Snr(const std::vector<int16_t>& out, const SndSignal& source) {
        double signal = 0.0, noise = 0.0;
        for (size_t i = 0; i < source.samples.size() && i < out.size(); ++i) {
            signal += double(source.samples[i]) * source.samples[i];
            const double e = double(out[i]) - source.samples[i];
            noise += e * e;
        }
        return 10.0 * std::log10(signal / (noise > 0 ? noise : 1e-9));
    }
};

TEST_F(SndToolSound, OutputMatchesTheSignal) {
    struct Case {
        const char* name;
        const char* args;
        SndSignal signal;
        double minSnr;
    };
    const Case cases[] = {
        {"tone.mp3", "tone 440 700", SndSignalTone(440, 700, 44100, 1), 24.0},
        {"tone22.mp3", "tone 1000 400 22050 2", SndSignalTone(1000, 400, 22050, 2), 24.0},
        {"sweep.mp3", "sweep 200 4000 600", SndSignalSweep(200, 4000, 600, 44100, 1), 24.0},
        {"noise.mp3", "noise 300", SndSignalNoise(300, 44100, 1, 0x5EED), 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.name, c.args);
        const std::vector<int16_t> out = PlayAndRead(path, SND_TYPE_UI);
        EXPECT_EQ(out.size(), c.signal.samples.size());
        EXPECT_GE(Snr(out, c.signal), c.minSnr);
        SndStopAll(0);
        SndShutdown();
        SndInit(1);
    }
}

// Looped, the tone's last sample leads into its first as any two
// neighbours inside it do: no click at the seam.
TEST_F(SndToolSound, LoopHasNoSeam) {
    const std::string path = Make("loop.mp3", "tone 330 1500");
    const std::vector<int16_t> out = PlayAndRead(path, SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
    ASSERT_GT(out.size(), 1000u);
    int largest = 0;
    for (size_t i = 1; i < out.size(); ++i)
        largest = std::max(largest, std::abs(out[i] - out[i - 1]));
    EXPECT_LE(std::abs(out.front() - out.back()), largest + largest / 4);
}

}  // namespace
