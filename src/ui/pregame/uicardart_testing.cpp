#include "ui/pregame/uicardart_testing.h"

#include "ui/pregame/uicardselect.h"
#include "ui/pregame/uicharselector.h"
#include "ui/pregame/uipurchase.h"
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

// A store poster inside the picture rectangle (x0..x1, y0..y1 of the art,
// in 0..1): a framed field in a hue of its own with a chest under a star in
// the upper half, darker low down where the element writes its two lines
// and places its button; clear outside the rectangle.
Pixel Poster(float hue, float x0, float y0, float x1, float y1) {
    const float r = 0.45f + 0.35f * std::cos(6.2831853f * hue), g = 0.45f + 0.35f * std::cos(6.2831853f * (hue - 0.33f)),
                b = 0.45f + 0.35f * std::cos(6.2831853f * (hue - 0.67f));
    return [=](float u, float v) {
        if (u < x0 || u > x1 || v < y0 || v > y1)
            return Argb(0, 0, 0, 0);
        const float pu = (u - x0) / (x1 - x0), pv = (v - y0) / (y1 - y0);
        const float edge = std::min(std::min(pu, 1 - pu), std::min(pv, 1 - pv));
        if (edge < 0.02f)
            return Argb(1, 0.85f, 0.7f, 0.35f);
        if (edge < 0.035f)
            return Argb(1, 0.2f, 0.15f, 0.08f);
        // The chest: a box with a lighter lid and a gold clasp.
        const float cu = std::fabs(pu - 0.5f);
        if (cu < 0.2f && pv > 0.3f && pv < 0.5f) {
            if (cu < 0.03f && pv > 0.36f && pv < 0.42f)
                return Argb(1, 1.0f, 0.85f, 0.3f);
            const float lid = pv < 0.36f ? 0.15f : 0.0f;
            return Argb(1, 0.45f + lid, 0.28f + lid, 0.12f + lid);
        }
        // The star above it.
        const float su = pu - 0.5f, sv = pv - 0.18f;
        const float angle = std::atan2(sv, su), radius = std::hypot(su, sv);
        if (radius < 0.06f + 0.04f * std::cos(5.0f * angle))
            return Argb(1, 1.0f, 0.95f, 0.6f);
        const float shade = pv < 0.55f ? 0.85f - 0.3f * pv : 0.7f - 0.6f * (pv - 0.55f);
        const float glow = std::max(0.0f, 0.3f - radius) * 0.8f;
        return Argb(1, r * shade + glow, g * shade + glow, b * shade + glow * 0.6f);
    };
}

// Every picture the purchase element can name, with its art size and the
// picture's rectangle in it: by each offer id and by each flag bit, with and
// without the account word that changes a flag's picture.
std::vector<UiPurchasePicture> PurchasePictures() {
    std::vector<UiPurchasePicture> pictures;
    std::set<uint32_t> seen;
    auto Take = [&](const UiPurchasePicture& picture) {
        if (seen.insert(picture.fileId).second)
            pictures.push_back(picture);
    };
    for (uint32_t offer = 0; offer <= UI_PURCHASE_OFFER_NONE; ++offer)
        Take(UiPurchasePictureFor(offer, 0, 0));
    for (uint32_t bit = 0; bit < 32; ++bit)
        for (uint64_t accessB : {uint64_t(0), uint64_t(0x20000)})
            Take(UiPurchasePictureFor(UI_PURCHASE_OFFER_NONE, 1u << bit, accessB));
    return pictures;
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
    // The purchase element's pictures, a poster in a hue of its own each.
    for (const UiPurchasePicture& picture : PurchasePictures()) {
        const float w = picture.artWidth, h = picture.artHeight;
        Add(picture.fileId, uint32_t(w), uint32_t(h),
            Poster(float(picture.fileId % 37) / 37.0f, picture.x / w, picture.y / h, (picture.x + picture.width) / w,
                   (picture.y + picture.height) / h));
    }
    return files;
}
