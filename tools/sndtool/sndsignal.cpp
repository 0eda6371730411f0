/*
 * Makes test signals as interleaved 16-bit PCM and finds such a signal again inside a longer
 * decoded copy. The generators share one path: Empty sizes the buffer from length and rate, then
 * each fills it in place. The results depend only on the arguments, so equal calls give equal
 * samples. Channel counts must not be zero, since frame counts are found by dividing by them.
 */
#include "sndsignal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SND_SIGNAL_PI = 3.14159265358979323846;

SndSignal Empty(uint32_t ms, uint32_t rate, uint32_t channels) {
    SndSignal s;
    s.rate = rate;
    s.channels = channels;
    // The product is taken in 64 bits: 600000 ms at 44100 Hz gives 26460000000 before the
    // division. A part frame is dropped.
    s.samples.resize(size_t(uint64_t(rate) * ms / 1000) * channels);
    return s;
}

// Rounds before clamping, so 0.5 becomes 16384 (from 16383.5) and a value beyond full scale
// saturates instead of wrapping.
int16_t Sample(double v) {
    const double scaled = std::lround(v * 32767.0);
    return int16_t(scaled > 32767 ? 32767 : (scaled < -32768 ? -32768 : scaled));
}

}  // namespace

SndSignal SndSignalTone(double hz, uint32_t ms, uint32_t rate, uint32_t channels) {
    SndSignal s = Empty(ms, rate, channels);
    const size_t frames = s.samples.size() / channels;
    // For 440 Hz over 10 ms at 44100 Hz there are 441 frames and 4.4 cycles, rounded to 4, so the
    // tone comes out at 400 Hz. At least one cycle is kept, or a low tone would round to silence.
    const double cycles = std::max(1.0, std::round(hz * double(frames) / rate));
    for (size_t i = 0; i < frames; ++i) {
        const int16_t v = Sample(0.5 * std::sin(2.0 * SND_SIGNAL_PI * cycles * double(i) / double(frames)));
        for (uint32_t c = 0; c < channels; ++c)
            s.samples[i * channels + c] = v;
    }
    return s;
}

SndSignal SndSignalSweep(double fromHz, double toHz, uint32_t ms, uint32_t rate, uint32_t channels) {
    SndSignal s = Empty(ms, rate, channels);
    const size_t frames = s.samples.size() / channels;
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double hz = fromHz + (toHz - fromHz) * double(i) / double(frames ? frames : 1);
        const int16_t v = Sample(0.5 * std::sin(phase));
        // The phase is summed step by step, so the wave stays continuous while the frequency
        // changes.
        phase += 2.0 * SND_SIGNAL_PI * hz / rate;
        for (uint32_t c = 0; c < channels; ++c)
            s.samples[i * channels + c] = v;
    }
    return s;
}

SndSignal SndSignalNoise(uint32_t ms, uint32_t rate, uint32_t channels, uint32_t seed) {
    SndSignal s = Empty(ms, rate, channels);
    // A xorshift state of zero would stay zero for good, hence the replacement by 1.
    uint32_t state = seed ? seed : 1;
    for (int16_t& v : s.samples) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The upper 16 bits, 0 to 65535, become 0 to 16383 and then -8192 to 8191.
        v = int16_t(int32_t(state >> 16) / 4 - 8192);
    }
    return s;
}

bool SndSignalAlign(const std::vector<int16_t>& decoded, const SndSignal& source, uint32_t maxLead,
                    uint32_t* leadFrames, uint32_t* trailFrames) {
    const size_t ch = source.channels;
    const size_t srcFrames = source.samples.size() / ch;
    const size_t decFrames = decoded.size() / ch;
    if (decFrames < srcFrames)
        return false;
    // Compared over the start of the source (two seconds at most): its
    // onset tells the lead even for a periodic signal.
    const size_t window = std::min<size_t>(srcFrames, size_t(source.rate) * 2);
    // Capping the lead at the surplus frames keeps every comparison inside the decoded data: with
    // 3000 decoded and 1000 source frames, no lead above 2000 is tried.
    const size_t last = std::min<size_t>(maxLead, decFrames - srcFrames);
    double best = -1.0;
    size_t bestLead = 0;
    for (size_t lead = 0; lead <= last; ++lead) {
        double error = 0.0;
        const int16_t* d = decoded.data() + lead * ch;
        const int16_t* s = source.samples.data();
        for (size_t i = 0; i < window * ch; ++i) {
            const double e = double(d[i]) - double(s[i]);
            error += e * e;
            // The squared error can only grow, so a lead that has reached the best sum cannot win.
            // Equal sums keep the earlier lead.
            if (best >= 0.0 && error >= best)
                break;
        }
        if (best < 0.0 || error < best) {
            best = error;
            bestLead = lead;
        }
    }
    *leadFrames = uint32_t(bestLead);
    *trailFrames = uint32_t(decFrames - bestLead - srcFrames);
    return true;
}
