/*
 * Builds buffers of pseudo-random bytes whose statistics differ by kind, so that a compressor
 * meets words, float records, gradients, noise and runs. Each generator seeds its own Rng, so
 * calls share no state and may come in any order. Inside a call the order of draws fixes the
 * result: adding, dropping or moving one changes the data after it. Those that append whole items
 * may overshoot and cut the buffer to size at the end. CmpCorpusEdit instead alters a copy of its
 * input, which yields an old and new pair for delta coding.
 */
#include "base/compress/compress_corpus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// A small fixed generator, so that corpora are the same on every machine.
class Rng {
public:
    // The added constant gives seed 0 a nonzero state; from state 0 the shifts and xors would
    // produce only zeros.
    explicit Rng(uint32_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint32_t Next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return static_cast<uint32_t>((m_state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // Scales a draw to 0..n-1 by taking the high half of a 64-bit product: a draw of 0x80000000
    // with n = 6 gives 3.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>((uint64_t(Next()) * n) >> 32); }
    // Keeps 24 bits, which a float holds exactly, so the result stays below 1.
    float Unit() { return float(Next() >> 8) / float(1u << 24); }

private:
    uint64_t m_state;
};

void PutFloat(CmpBytes* out, float f) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    out->insert(out->end(), b, b + 4);
}

}  // namespace

CmpBytes CmpCorpusText(size_t bytes, uint32_t seed) {
    Rng rng(seed);
    // A vocabulary of made-up words; word ranks follow a rough Zipf law.
    std::vector<std::string> words;
    const char* syllables[] = {"ka", "ren", "vo", "lis", "tha", "mor", "een", "dal", "su", "wick",
                               "ar", "tor", "in", "gle", "on", "the", "of", "and", "to", "zav"};
    for (int i = 0; i < 600; ++i) {
        std::string w;
        int parts = 1 + int(rng.Below(3));
        for (int k = 0; k < parts; ++k)
            w += syllables[rng.Below(20)];
        words.push_back(w);
    }
    CmpBytes out;
    out.reserve(bytes);
    size_t lineLength = 0;
    bool capital = true;
    while (out.size() < bytes) {
        uint32_t r = rng.Below(1000);
        // Squaring favours low ranks: r = 500 gives 250, then word 150 of 600, so half the draws
        // fall in the first quarter. The largest r, 999, gives 598, inside the list.
        size_t rank = size_t(r * r / 1000) * words.size() / 1000;   // skewed toward the front
        std::string w = words[rank];
        if (capital)
            w[0] = char(w[0] - 'a' + 'A');
        capital = false;
        out.insert(out.end(), w.begin(), w.end());
        lineLength += w.size() + 1;
        uint32_t p = rng.Below(100);
        if (p < 8) {
            out.push_back('.');
            capital = true;
        } else if (p < 14) {
            out.push_back(',');
        }
        // The break replaces the space after the word that takes the line past 70; punctuation is
        // not counted.
        if (lineLength > 70) {
            out.push_back('\n');
            lineLength = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(bytes);
    return out;
}

CmpBytes CmpCorpusMesh(size_t bytes, uint32_t seed) {
    Rng rng(seed);
    CmpBytes out;
    // The slack covers the last 32-byte vertex record, which may run past the target.
    out.reserve(bytes + 64);
    const size_t vertexBytes = bytes * 3 / 4;
    float x = 0, y = 0, z = 0;
    uint32_t vertices = 0;
    while (out.size() < vertexBytes) {
        x += (rng.Unit() - 0.5f) * 0.1f;
        y += (rng.Unit() - 0.5f) * 0.1f;
        z = std::sin(x) * std::cos(y);
        PutFloat(&out, x);
        PutFloat(&out, y);
        PutFloat(&out, z);
        // The unnormalised normal of z = sin(x)cos(y), from its negated slopes; with nz = 1 the
        // length is at least 1, so the divisions are safe from zero.
        float nx = -std::cos(x) * std::cos(y), ny = std::sin(x) * std::sin(y), nz = 1.0f;
        float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        PutFloat(&out, nx / len);
        PutFloat(&out, ny / len);
        PutFloat(&out, nz / len);
        PutFloat(&out, float(vertices % 64) / 64.0f);
        PutFloat(&out, float(vertices / 64 % 64) / 64.0f);
        ++vertices;
    }
    // Strip-like triangle indices: mostly small steps.
    uint32_t i = 0;
    while (out.size() < bytes) {
        uint16_t tri[3] = {uint16_t(i % vertices), uint16_t((i + 1) % vertices), uint16_t((i + 64) % vertices)};
        for (uint16_t v : tri) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
        i += 1 + (rng.Below(8) == 0 ? rng.Below(40) : 0);
    }
    out.resize(bytes);
    return out;
}

CmpBytes CmpCorpusTexture(size_t bytes, uint32_t seed) {
    Rng rng(seed);
    CmpBytes out(bytes);
    const size_t width = 256;
    for (size_t p = 0; p * 4 < bytes; ++p) {
        size_t px = p % width, py = p / width;
        // Flat tiles of 32 by 32 pixels lie on diagonals, one in five along a row of tiles.
        bool flat = ((px / 32) + (py / 32)) % 5 == 0;
        for (size_t c = 0; c < 4 && p * 4 + c < bytes; ++c) {
            int v;
            if (c == 3)
                v = flat ? 255 : 200 + int(px % 56);
            else if (flat)
                v = 40 * int(c + 1);
            else
                v = int(px * (c + 1) + py * (3 - c)) / 3 + int(rng.Below(9)) - 4;
            // Gradient plus noise of -4..4 can leave the byte range: px = 255, py = 30, c = 2
            // gives 265 before noise, stored as 255.
            out[p * 4 + c] = uint8_t(std::clamp(v, 0, 255));
        }
    }
    return out;
}

CmpBytes CmpCorpusCompressed(size_t bytes, uint32_t seed) {
    Rng rng(seed);
    CmpBytes out(bytes);
    for (size_t i = 0; i < bytes; ++i)
        out[i] = uint8_t(rng.Next() >> 24);
    return out;
}

CmpBytes CmpCorpusRuns(size_t bytes, uint32_t seed) {
    Rng rng(seed);
    CmpBytes out;
    out.reserve(bytes);
    while (out.size() < bytes) {
        // Three times in four the period is 1 to 4, otherwise 1 to 40.
        uint32_t period = 1 + rng.Below(rng.Below(4) == 0 ? 40 : 4);
        uint32_t count = 1 + rng.Below(600);
        CmpBytes pattern(period);
        for (uint8_t& b : pattern)
            b = uint8_t(rng.Below(6) + 'a');
        // The count ignores the period, so a run may stop mid-pattern: period 3 and count 7 give
        // abcabca.
        for (uint32_t i = 0; i < count && out.size() < bytes; ++i)
            out.push_back(pattern[i % period]);
        if (rng.Below(3) == 0)
            out.push_back(uint8_t(rng.Next()));
    }
    out.resize(bytes);
    return out;
}

CmpBytes CmpCorpusEdit(const CmpBytes& old, uint32_t seed) {
    Rng rng(seed);
    CmpBytes out = old;
    // At least one edit, then one more per 4000 bytes: 10000 bytes get 3.
    const size_t edits = 1 + old.size() / 4000;
    for (size_t e = 0; e < edits && !out.empty(); ++e) {
        size_t at = rng.Below(uint32_t(out.size()));
        switch (rng.Below(4)) {
        case 0: {   // insertion
            size_t n = 1 + rng.Below(64);
            CmpBytes ins(n);
            for (uint8_t& b : ins)
                b = uint8_t(rng.Next());
            out.insert(out.begin() + at, ins.begin(), ins.end());
            break;
        }
        case 1: {   // deletion
            size_t n = std::min<size_t>(1 + rng.Below(64), out.size() - at);
            out.erase(out.begin() + at, out.begin() + at + n);
            break;
        }
        case 2:   // changed bytes
            // The limit is drawn anew on each pass, so long changes are rare and 16 bytes is the
            // most. The xor value is never 0, so each byte visited does change.
            for (size_t i = at; i < out.size() && i < at + 1 + rng.Below(16); ++i)
                out[i] ^= uint8_t(1 + rng.Below(255));
            break;
        default: {   // a block moved elsewhere
            size_t n = std::min<size_t>(1 + rng.Below(2000), out.size() - at);
            CmpBytes block(out.begin() + at, out.begin() + at + n);
            out.erase(out.begin() + at, out.begin() + at + n);
            // Drawn after the erase, so it indexes the shortened buffer; if the block was
            // everything, it goes back at 0.
            size_t to = out.empty() ? 0 : rng.Below(uint32_t(out.size()));
            out.insert(out.begin() + to, block.begin(), block.end());
            break;
        }
        }
    }
    return out;
}
