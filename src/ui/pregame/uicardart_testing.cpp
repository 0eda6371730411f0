#include "ui/pregame/uicardart_testing.h"

#include "ui/pregame/uicardselect.h"
#include "ui/pregame/uicharselector.h"
#include "ui/pregame/uipvppve.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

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

// A landscape in the region's colours: sky above rolling hills.
Pixel Region(uint32_t region) {
    const float hue = float(region % 9) / 9.0f;
    const float r = 0.45f + 0.35f * std::cos(6.2831853f * hue), g = 0.45f + 0.35f * std::cos(6.2831853f * (hue - 0.33f)),
                b = 0.45f + 0.35f * std::cos(6.2831853f * (hue - 0.67f));
    return [=](float u, float v) {
        const float hill = 0.55f + 0.08f * std::sin(u * 9.0f + float(region)) + 0.05f * std::sin(u * 23.0f);
        if (v < hill)
            return Argb(1, 0.35f + 0.4f * v, 0.45f + 0.4f * v, 0.75f + 0.2f * v);
        const float shade = 0.6f + 0.4f * (1.0f - v);
        return Argb(1, r * shade, g * shade, b * shade);
    };
}

}  // namespace

std::vector<PgContentFile> PgContentCards() {
    std::vector<PgContentFile> files;
    auto Add = [&](uint32_t fileId, uint32_t w, uint32_t h, const Pixel& pixel) {
        files.push_back({fileId, Tga(w, h, pixel), false, {}});
    };
    // The card's back: parchment within a dark frame.
    Add(UI_CHAR_SELECTOR_ART_CARD, 64, 64, [](float u, float v) {
        const float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        if (edge < 0.06f)
            return Argb(1, 0.25f, 0.2f, 0.15f);
        return Argb(1, 0.78f - 0.15f * v, 0.7f - 0.15f * v, 0.52f - 0.12f * v);
    });
    std::set<uint32_t> regions;
    for (uint32_t region = 0; region < 27; ++region) {
        const uint32_t art = UiCharSelectorCardArt(region);
        if (regions.insert(art).second)
            Add(art, 64, 64, Region(region));
    }
    // The halo: warm gold, brighter towards the middle of the frame.
    Add(CARD_SELECT_ART_HALO, 32, 32, [](float u, float v) {
        const float d = std::max(std::fabs(u - 0.5f), std::fabs(v - 0.5f)) * 2.0f;
        const float ring = std::max(0.0f, 1.0f - std::fabs(d - 0.85f) * 5.0f);
        return Argb(1, 0.55f + 0.45f * ring, 0.42f + 0.4f * ring, 0.18f + 0.2f * ring);
    });
    // The glow: a bright band, brightest at its middle row.
    Add(CARD_SELECT_ART_GLOW, 32, 32, [](float u, float v) {
        const float band = std::max(0.0f, 1.0f - std::fabs(v - 0.5f) * 2.0f);
        const float pulse = 0.6f + 0.4f * std::sin(u * 6.2831853f);
        return Argb(band, band * pulse, band * (0.8f * pulse + 0.2f), band * 0.4f);
    });
    // The selector's strip: a dark stone band under the cards, rising out
    // of a clear top so that the standing character's legs show through the
    // upper part of the band (the band covers the screen's lower 256 units;
    // the selector lays the art's first row at the band's bottom edge).
    Add(UI_CHAR_SELECTOR_ART_STRIP, 256, 64, [](float u, float v) {
        const float grain = 0.03f * std::sin(u * 80.0f) * std::sin(v * 40.0f);
        const float edge = v > 0.66f && v < 0.7f ? 0.12f : 0.0f;
        const float alpha = v > 0.7f ? 0.75f * (1.0f - v) / 0.3f : 0.9f;
        return Argb(alpha, 0.16f + grain + edge, 0.15f + grain + edge, 0.14f + grain + edge);
    });
    // The PvE choice: a green field; the PvP choice: crossed red bars.
    Add(UI_PVP_PVE_ART_PVE, 64, 64, [](float u, float v) {
        const float d = std::hypot(u - 0.5f, v - 0.45f);
        return d < 0.25f ? Argb(1, 0.9f, 0.85f, 0.4f) : Argb(1, 0.2f, 0.45f + 0.3f * v, 0.25f);
    });
    Add(UI_PVP_PVE_ART_PVP, 64, 64, [](float u, float v) {
        const bool bar = std::fabs(u - v) < 0.08f || std::fabs(u + v - 1.0f) < 0.08f;
        return bar ? Argb(1, 0.85f, 0.85f, 0.9f) : Argb(1, 0.5f + 0.2f * v, 0.12f, 0.12f);
    });
    return files;
}
