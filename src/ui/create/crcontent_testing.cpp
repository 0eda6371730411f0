#include "ui/create/crcontent_testing.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Pixel = std::function<uint32_t(float u, float v)>;   // u, v in 0..1, v down

uint32_t Argb(float a, float r, float g, float b) {
    auto c = [](float x) { return uint32_t(std::clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

std::vector<uint8_t> Tga(uint32_t w, uint32_t h, const Pixel& pixel) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = uint8_t(w);
    file[13] = uint8_t(w >> 8);
    file[14] = uint8_t(h);
    file[15] = uint8_t(h >> 8);
    file[16] = 32;
    file[17] = 8 | 0x20;   // rows from the top
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t c = pixel((float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h));
            file.insert(file.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
        }
    return file;
}

struct Rgb {
    float r, g, b;
};
Rgb Hue(float hue) {
    return {0.5f + 0.4f * std::cos(6.2831853f * hue), 0.5f + 0.4f * std::cos(6.2831853f * (hue - 0.33f)),
            0.5f + 0.4f * std::cos(6.2831853f * (hue - 0.67f))};
}

// A card face: a gradient of the hue inside a dark frame, with a lighter
// emblem (a diamond) in the upper half.
Pixel Card(float hue) {
    const Rgb c = Hue(hue);
    return [=](float u, float v) {
        const float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        if (edge < 0.04f)
            return Argb(1, 0.2f, 0.17f, 0.12f);
        const float emblem = std::fabs(u - 0.5f) + std::fabs(v - 0.38f);
        const float lift = emblem < 0.18f ? 0.35f : 0.0f;
        const float shade = 0.55f + 0.45f * (1 - v);
        return Argb(1, c.r * shade + lift, c.g * shade + lift, c.b * shade + lift);
    };
}

// A standing figure on a plain ground, wider at the shoulders for sex 0.
Pixel Figure(uint32_t sex) {
    return [=](float u, float v) {
        const float x = std::fabs(u - 0.5f);
        const bool head = std::hypot(x, (v - 0.18f) * 0.5f) < 0.07f;
        const float shoulders = sex == 0 ? 0.2f : 0.15f, hips = sex == 0 ? 0.13f : 0.18f;
        const float width = v < 0.28f ? 0 : v < 0.6f ? shoulders + (hips - shoulders) * (v - 0.28f) / 0.32f : 0.08f;
        const bool body = v >= 0.28f && v < 0.95f && x < width;
        if (head || body)
            return Argb(1, 0.85f, 0.75f, 0.6f);
        return Argb(1, 0.18f, 0.2f, 0.3f + 0.2f * v);
    };
}

}  // namespace

std::vector<PgContentFile> CrContentArt() {
    std::vector<PgContentFile> files;
    auto Add = [&](uint32_t fileId, uint32_t w, uint32_t h, const Pixel& pixel) {
        files.push_back({fileId, Tga(w, h, pixel), false, {}});
    };
    // The chapters' cards and advertisements.
    const uint32_t chapterCards[] = {164429, 164431, 205456};
    const uint32_t advertisements[] = {205458, 164433, 205460};
    for (uint32_t i = 0; i < 3; ++i) {
        Add(chapterCards[i], 64, 64, Card(0.1f + 0.3f * float(i)));
        Add(advertisements[i], 128, 64, Card(0.15f + 0.3f * float(i)));
    }
    // The professions' cards, by profession 1 to 10.
    const uint32_t professionCards[] = {164455, 164451, 164447, 164449, 164445,
                                        164443, 164441, 164453, 205464, 205462};
    for (uint32_t i = 0; i < 10; ++i)
        Add(professionCards[i], 64, 64, Card(float(i) / 10.0f));
    // The sexes' pictures where no portrait can be drawn.
    Add(164467, 32, 64, Figure(0));
    Add(164465, 32, 64, Figure(1));
    // A picker's cell frame: a gold rim around a clear middle.
    Add(164435, 64, 64, [](float u, float v) {
        const float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        return edge < 0.05f ? Argb(1, 0.8f, 0.65f, 0.3f) : Argb(0, 0, 0, 0);
    });
    // A picker's background: a dark, half clear panel with a lighter rim.
    Add(164437, 128, 128, [](float u, float v) {
        const float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        return edge < 0.04f ? Argb(0.9f, 0.45f, 0.4f, 0.3f) : Argb(0.6f, 0.06f, 0.06f, 0.08f);
    });
    // The labels' strip: a band fading out to the right.
    Add(164439, 256, 64, [](float u, float v) {
        const float band = std::max(0.0f, 1.0f - std::fabs(v - 0.5f) * 2.5f);
        return Argb(band * (1 - u * 0.8f), 0.3f, 0.22f, 0.1f);
    });
    // The swatches: the frame, an unused cell, the highlighted frame and the
    // mask, a square of the colour an untinted byte colour stands for (pure
    // red: hue 0, full saturation, half lightness), which each swatch's
    // colour turns, saturates and lightens. A white mask would keep every
    // colour white: turning the hue or scaling the saturation of a grey
    // changes nothing.
    Add(175123, 128, 32, [](float u, float v) {
        const uint32_t cell = std::min(uint32_t(u * 4), 3u);
        const float cu = u * 4 - float(cell);
        const float edge = std::min(std::min(cu, 1 - cu), std::min(v, 1 - v));
        switch (cell) {
        case 0:
            return edge < 0.08f ? Argb(1, 0.35f, 0.3f, 0.25f) : Argb(0, 0, 0, 0);
        case 2:
            return edge < 0.1f ? Argb(1, 1.0f, 0.85f, 0.4f) : Argb(0, 0, 0, 0);
        case 3:
            return edge < 0.08f ? Argb(0, 1, 0, 0) : Argb(1, 1, 0, 0);
        default:
            return Argb(0, 0, 0, 0);
        }
    });
    // The state bar's images, two by two: a plain stone, the finished
    // mark (a green tick), the state's marker (a bronze ring round a dark
    // middle) and a lit marker.
    Add(144533, 64, 64, [](float u, float v) {
        const uint32_t image = std::min(uint32_t(u * 2), 1u) + 2 * std::min(uint32_t(v * 2), 1u);
        const float cu = u * 2 - std::floor(u * 2) - 0.5f, cv = v * 2 - std::floor(v * 2) - 0.5f;
        const float r = std::hypot(cu, cv);
        switch (image) {
        case 0:
            return r < 0.3f ? Argb(1, 0.3f, 0.3f, 0.32f) : Argb(0, 0, 0, 0);
        case 1: {
            // Two strokes: down to the bottom of the tick, then up to the right.
            const bool shortStroke = cu > -0.3f && cu < -0.05f && std::fabs(cv - (cu + 0.05f) - 0.12f) < 0.08f;
            const bool longStroke = cu >= -0.08f && cu < 0.32f && std::fabs(cv + (cu + 0.05f) * 1.4f - 0.12f) < 0.08f;
            return shortStroke || longStroke ? Argb(1, 0.35f, 0.9f, 0.35f) : Argb(0, 0, 0, 0);
        }
        case 2:
            if (r < 0.18f)
                return Argb(0.85f, 0.12f, 0.1f, 0.08f);
            return r < 0.3f ? Argb(1, 0.75f, 0.55f, 0.28f) : Argb(0, 0, 0, 0);
        default:
            if (r < 0.18f)
                return Argb(1, 1.0f, 0.9f, 0.5f);
            return r < 0.3f ? Argb(1, 0.95f, 0.75f, 0.35f) : Argb(0, 0, 0, 0);
        }
    });
    // The current state's label strip: a dark band with a bronze rim,
    // rounded at both caps (the bar stretches its middle).
    Add(164424, 64, 64, [](float u, float v) {
        const float cap = std::max(0.0f, std::max(0.25f - u, u - 0.75f)) * 4.0f;   // 0 in the middle, 1 at the ends
        const float dv = std::fabs(v - 0.5f) * 2.0f;
        const float d = std::hypot(cap, dv);
        if (d > 0.95f)
            return Argb(0, 0, 0, 0);
        return d > 0.8f ? Argb(1, 0.7f, 0.52f, 0.26f) : Argb(0.85f, 0.1f, 0.09f, 0.08f);
    });
    // The wide banner behind bars across the screen's top: a dark band
    // with a bronze rule along its foot, clearing towards its top.
    Add(164426, 256, 64, [](float u, float v) {
        if (v > 0.9f)
            return Argb(0, 0, 0, 0);
        if (v > 0.84f)
            return Argb(1, 0.7f, 0.52f, 0.26f);
        const float grain = 0.02f * std::sin(u * 60.0f);
        return Argb(0.55f + 0.3f * v, 0.08f + grain, 0.08f + grain, 0.1f + grain);
    });
    // The download strip's slot icons: eight shapes in a 4 x 2 sheet.
    Add(122641, 128, 64, [](float u, float v) {
        const uint32_t cell = std::min(uint32_t(u * 4), 3u) + 4 * std::min(uint32_t(v * 2), 1u);
        const float cu = u * 4 - std::floor(u * 4) - 0.5f, cv = v * 2 - std::floor(v * 2) - 0.5f;
        const float r = std::hypot(cu, cv);
        const Rgb c = Hue(float(cell) / 8.0f);
        const bool shape = cell % 2 ? std::max(std::fabs(cu), std::fabs(cv)) < 0.3f : r < 0.35f;
        return shape ? Argb(1, c.r, c.g, c.b) : Argb(0, 0, 0, 0);
    });
    return files;
}
