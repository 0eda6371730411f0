#include "ui/golden/uiart_testing.h"

#include "base/rtl/mem/array.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using Pixel = std::function<uint32_t(uint32_t x, uint32_t y)>;

struct ArtRecipe {
    uint32_t id;
    uint32_t width, height;
    Pixel pixel;
};

uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float ca = float(a >> shift & 0xFF), cb = float(b >> shift & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// A framed panel: a border of the given width, a fill that darkens
// downward, corners cut round.
Pixel Panel(uint32_t w, uint32_t h, uint32_t fillTop, uint32_t fillBottom, uint32_t border, uint32_t borderWidth) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
        const uint32_t cx = std::min(x, w - 1 - x), cy = std::min(y, h - 1 - y);
        if (cx + cy < 2)
            return 0;
        if (edge < borderWidth)
            return border;
        return Mix(fillTop, fillBottom, float(y) / float(h));
    };
}

// Cells of size cw x ch side by side, each drawn by its own pixel function.
Pixel Cells(uint32_t cw, uint32_t ch, std::vector<Pixel> cells) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cell = x / cw;
        if (cell >= cells.size() || y >= ch)
            return 0;
        return cells[cell](x % cw, y);
    };
}

Pixel Cross(uint32_t size, uint32_t ink, uint32_t back) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        const int32_t d1 = int32_t(x) - int32_t(y), d2 = int32_t(x) + int32_t(y) - int32_t(size - 1);
        const bool inside = x >= 3 && y >= 3 && x + 3 < size && y + 3 < size;
        if (inside && (std::abs(d1) <= 1 || std::abs(d2) <= 1))
            return ink;
        return x >= 1 && y >= 1 && x + 1 < size && y + 1 < size ? back : 0;
    };
}

Pixel CheckBox(uint32_t size, bool checked, uint32_t border, uint32_t fill, uint32_t mark) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        if (x < 2 || y < 2 || x + 2 >= size || y + 2 >= size)
            return 0;
        if (x < 4 || y < 4 || x + 4 >= size || y + 4 >= size)
            return border;
        if (checked) {
            // A tick: down from the left to the bottom middle, up to the right.
            const float fx = float(x) / float(size), fy = float(y) / float(size);
            const float low = fx < 0.45f ? 0.5f + (fx - 0.25f) : 0.7f - (fx - 0.45f) * 1.3f;
            if (fx > 0.25f && fx < 0.78f && std::fabs(fy - low) < 0.09f)
                return mark;
        }
        return fill;
    };
}

// A triangle pointing up, down, left or right.
Pixel Arrow(uint32_t size, uint32_t direction, uint32_t ink, uint32_t back) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        const float c = float(size - 1) / 2;
        float along = 0, across = 0;
        switch (direction) {
        case 0: along = float(y); across = std::fabs(float(x) - c); break;                 // up
        case 1: along = float(size - 1 - y); across = std::fabs(float(x) - c); break;      // down
        case 2: along = float(x); across = std::fabs(float(y) - c); break;                 // left
        default: along = float(size - 1 - x); across = std::fabs(float(y) - c); break;     // right
        }
        if (along >= 4 && along <= 11 && across <= (along - 4) * 0.6f)
            return ink;
        return x >= 1 && y >= 1 && x + 1 < size && y + 1 < size ? back : 0;
    };
}

// A glow: a bright border fading into a faint middle.
Pixel Glow(uint32_t size, uint32_t edgeColor, uint32_t middle) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t edge = std::min(std::min(x, size - 1 - x), std::min(y, size - 1 - y));
        return edge < 3 ? edgeColor : middle;
    };
}

// A bar strip: filled left of column a, the edge from a to b, empty right
// of b, shaded lighter at the top.
Pixel Strip(uint32_t a, uint32_t b, uint32_t fill, uint32_t edge, uint32_t empty) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t color = x < a ? fill : x <= b ? edge : empty;
        return y < 4 ? (Mix(color, 0xFFFFFFFF, 0.2f) & 0x00FFFFFF) | (color & 0xFF000000) : color;
    };
}

constexpr uint32_t BRONZE = 0xFFA08A58, BRONZE_LIGHT = 0xFFD8C48A, DARK = 0xFF1C2028, SLATE = 0xFF343A46;
constexpr uint32_t GREY = 0xFF5A5A5A;

std::vector<ArtRecipe> Recipes() {
    std::vector<ArtRecipe> art;
    auto panel = [&](uint32_t id, uint32_t w, uint32_t h, uint32_t top, uint32_t bottom, uint32_t border,
                     uint32_t width) { art.push_back({id, w, h, Panel(w, h, top, bottom, border, width)}); };
    // Dialog frames and the title band.
    for (uint32_t id : {134710u, 134712u, 134711u, 293020u, 293021u})
        panel(id, 128, 128, 0xF0262B36, 0xF0181B22, BRONZE, 4);
    panel(158484, 128, 128, 0x00000000, 0x00000000, BRONZE, 4);
    panel(134731, 128, 32, 0xFF6A5630, 0xFF2E2616, BRONZE_LIGHT, 2);
    // Close buttons: normal, hover, pressed.
    art.push_back({134733, 64, 16,
                   Cells(16, 16, {Cross(16, 0xFFC8B890, 0xFF602018), Cross(16, 0xFFFFE8B0, 0xFF902818),
                                  Cross(16, 0xFFFFFFFF, 0xFF401008)})});
    // Button faces: plain, checked or pushed, disabled, the default face,
    // and the small set; the hover highlight.
    panel(134705, 32, 32, 0xFF4A5262, 0xFF2A2F3A, BRONZE, 2);
    panel(134704, 32, 32, 0xFF22262E, 0xFF3A404C, BRONZE_LIGHT, 2);
    panel(134703, 32, 32, 0xFF333333, 0xFF262626, GREY, 2);
    panel(134702, 32, 32, 0xFF5A4A2A, 0xFF3A2E18, BRONZE_LIGHT, 2);
    panel(195338, 32, 32, 0xFF3A2E18, 0xFF5A4A2A, BRONZE_LIGHT, 2);
    panel(134709, 32, 32, 0xFF4A5262, 0xFF2A2F3A, BRONZE, 1);
    panel(134708, 32, 32, 0xFF22262E, 0xFF3A404C, BRONZE_LIGHT, 1);
    panel(134707, 32, 32, 0xFF333333, 0xFF262626, GREY, 1);
    art.push_back({134700, 32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
                       const uint32_t edge = std::min(std::min(x, 31 - x), std::min(y, 31 - y));
                       return edge < 2 ? 0x90FFE8B0 : 0x30FFFFFF;
                   }});
    // Check marks: unchecked, unchecked pushed, checked, checked pushed,
    // disabled checked, disabled unchecked.
    art.push_back({134699, 128, 32,
                   Cells(21, 21, {CheckBox(21, false, BRONZE, DARK, 0), CheckBox(21, false, BRONZE_LIGHT, SLATE, 0),
                                  CheckBox(21, true, BRONZE, DARK, 0xFFF0E0A0),
                                  CheckBox(21, true, BRONZE_LIGHT, SLATE, 0xFFFFFFFF),
                                  CheckBox(21, true, GREY, 0xFF2A2A2A, 0xFF808080),
                                  CheckBox(21, false, GREY, 0xFF2A2A2A, 0)})});
    // Tabs and the page body.
    panel(134721, 32, 32, 0xFF4A4430, 0xFF262B36, BRONZE_LIGHT, 2);
    panel(134722, 32, 32, 0xFF2A2E38, 0xFF1E2129, BRONZE, 1);
    panel(134720, 32, 32, 0xFF262B36, 0xFF1E2129, BRONZE, 2);
    // Scroll bars: arrows (start, end, start pressed, end pressed), thumbs,
    // tracks; the second set for horizontal bars.
    art.push_back({134723, 64, 16,
                   Cells(16, 16, {Arrow(16, 0, BRONZE_LIGHT, SLATE), Arrow(16, 1, BRONZE_LIGHT, SLATE),
                                  Arrow(16, 0, 0xFFFFFFFF, DARK), Arrow(16, 1, 0xFFFFFFFF, DARK)})});
    art.push_back({134724, 64, 16,
                   Cells(16, 16, {Arrow(16, 2, BRONZE_LIGHT, SLATE), Arrow(16, 3, BRONZE_LIGHT, SLATE),
                                  Arrow(16, 2, 0xFFFFFFFF, DARK), Arrow(16, 3, 0xFFFFFFFF, DARK)})});
    panel(134725, 16, 16, BRONZE_LIGHT, BRONZE, 0xFF5A4A2A, 1);
    panel(134726, 16, 16, BRONZE_LIGHT, BRONZE, 0xFF5A4A2A, 1);
    panel(134727, 16, 16, 0xFF101216, 0xFF181B20, 0xFF2A2E36, 1);
    panel(134728, 16, 16, 0xFF101216, 0xFF181B20, 0xFF2A2E36, 1);
    // Tooltip chrome, panels, lists, sliders, hints.
    panel(143005, 32, 32, 0xF0141820, 0xF00C0E12, BRONZE_LIGHT, 2);
    panel(284000, 32, 32, 0x00000000, 0x00000000, BRONZE_LIGHT, 2);
    // The border drawn over a picture: a frame with nothing inside.
    panel(144524, 32, 32, 0x00000000, 0x00000000, BRONZE_LIGHT, 3);
    for (uint32_t id : {134696u, 134697u, 134698u, 156340u, 191395u, 164469u, 142998u})
        panel(id, id == 164469 ? 512 : 32, 32, 0xC0181B22, 0xC0101216, 0xFF3A3A3A, 1);
    for (uint32_t id : {134713u, 134715u, 300838u})
        panel(id, 128, 32, 0xFF2A2F3A, 0xFF1C2028, id == 300838 ? GREY : BRONZE, 2);
    panel(134714, 32, 32, 0xF0181B22, 0xF0101216, BRONZE, 1);
    // Edit boxes: at rest, and focused.
    panel(134716, 32, 16, 0xFF101216, 0xFF181B20, 0xFF3A3A3A, 1);
    panel(134717, 32, 16, 0xFF161A22, 0xFF202530, BRONZE_LIGHT, 1);
    // The highlight around rows and menu entries: hovered, selected, both.
    art.push_back({122679, 64, 64, Glow(64, 0x60FFE8B0, 0x10FFFFFF)});
    art.push_back({122681, 64, 64, Glow(64, 0xA0FFD070, 0x30FFD070)});
    art.push_back({122683, 64, 64, Glow(64, 0xC0FFF0C0, 0x40FFE0A0)});
    // Progress bars. The bar arts are strips: filled left of the edge
    // columns, the edge bright, empty right of it.
    const uint32_t actionFills[4] = {0xFF3C9A3C, 0xFF3C6AC8, 0xFFC89A3C, 0xFF9A3CC8};
    for (uint32_t i = 0; i < 4; ++i)
        art.push_back({205419 + i, 256, 16, Strip(180, 186, actionFills[i], 0xFFFFF0C0, 0xFF181B20)});
    art.push_back({205423, 32, 32, Glow(32, 0xC0FFFFFF, 0x40FFFFFF)});
    art.push_back({205425, 32, 32, Glow(32, 0xC0FFD070, 0x40FFD070)});
    panel(205424, 32, 32, 0x00000000, 0x00000000, BRONZE, 3);
    art.push_back({198581, 16, 16, Strip(6, 6, 0xFFE0E0E0, 0xFFFFFFFF, 0xFF303030)});
    art.push_back({198582, 16, 16, Strip(5, 6, 0x00000000, 0xFFFFFFFF, 0x00000000)});
    panel(198583, 16, 16, 0x00000000, 0x00000000, 0xFFFFFFFF, 2);
    // Stat bars: health, energy, experience and the others, the secondary
    // value, the team health that team colours tint, their frames and
    // overlays.
    const uint32_t statFills[11] = {0xFFC83C3C, 0xFF3C6AC8, 0xFFC8A03C, 0xFF3CA03C, 0xFF9A3CC8, 0xFFD0D0D0,
                                    0xFF3CC8C8, 0xFF804040, 0xFFC86A3C, 0xFFE0E0E0, 0xFF6A6A6A};
    for (uint32_t i = 0; i < 11; ++i)
        art.push_back({205426 + i, 16, 16, Strip(5, 5, statFills[i], 0xFFFFFFFF, 0xFF20242C)});
    panel(205437, 32, 32, 0x00000000, 0x00000000, BRONZE_LIGHT, 3);
    panel(205438, 16, 16, 0x00000000, 0x00000000, BRONZE, 2);
    for (uint32_t id : {205439u, 205440u, 205441u})
        panel(id, 16, 16, 0x00000000, 0x00000000, id == 205439 ? 0xFFC0C0FF : 0xFFFF6060, 2);
    // Rate arrows: falling (left) and rising (right), 10 wide each.
    art.push_back({31522, 32, 16, [](uint32_t x, uint32_t y) -> uint32_t {
                       if (x >= 20)
                           return 0;
                       const float local = float(x % 10), across = std::fabs(float(y) - 7.5f);
                       const float along = x < 10 ? 9 - local : local;
                       return along >= 2 && along <= 8 && across <= (along - 2) * 0.9f ? 0xFFF0F0F0 : 0;
                   }});
    // The small button: plain, under the mouse (or pushed), disabled; a
    // face with a down arrow in each 32 x 16 cell of a 64 x 32 sheet.
    art.push_back({151338, 64, 32, [](uint32_t x, uint32_t y) -> uint32_t {
                       const uint32_t cell = x / 32 + 2 * (y / 16);
                       if (cell > 2)
                           return 0;
                       const uint32_t lx = x % 32, ly = y % 16;
                       const uint32_t border = cell == 2 ? GREY : cell == 1 ? BRONZE_LIGHT : BRONZE;
                       const uint32_t top = cell == 1 ? 0xFF5A4A2A : cell == 2 ? 0xFF333333 : 0xFF4A5262;
                       const uint32_t bottom = cell == 1 ? 0xFF3A2E18 : cell == 2 ? 0xFF262626 : 0xFF2A2F3A;
                       const uint32_t ink = cell == 2 ? 0xFF808080 : 0xFFF0E0A0;
                       const float across = std::fabs(float(lx) - 15.5f);
                       if (ly >= 5 && ly <= 10 && across <= float(10 - ly) * 1.2f)
                           return ink;
                       return Panel(32, 16, top, bottom, border, 1)(lx, ly);
                   }});
    // Sliders: the groove the thumb runs in (a dark channel across the
    // middle of the strip, stretched along it) and the thumb (an upright
    // handle), each with its disabled face.
    for (const auto& [id, rim] : {std::pair{134729u, BRONZE}, std::pair{205451u, GREY}})
        art.push_back({id, 32, 16, [rim = rim](uint32_t x, uint32_t y) -> uint32_t {
                           if (y < 5 || y > 10 || x < 1 || x > 30)
                               return 0;
                           return y == 5 || y == 10 || x == 1 || x == 30 ? rim : DARK;
                       }});
    for (const auto& [id, face] : {std::pair{134730u, BRONZE_LIGHT}, std::pair{205452u, GREY}})
        art.push_back({id, 32, 32, [face = face](uint32_t x, uint32_t y) -> uint32_t {
                           if (x < 10 || x > 21 || y < 4 || y > 27)
                               return 0;
                           if (x == 10 || x == 21 || y == 4 || y == 27)
                               return 0xFF2E2616;
                           return Mix(face, 0xFF2E2616, float(y - 4) / 40.0f);
                       }});
    // The expand button's arrows: closed, closed hovered, open, open hovered.
    art.push_back({193142, 32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
                       const uint32_t cell = x / 16 + 2 * (y / 16);
                       const uint32_t ink = cell % 2 ? 0xFFFFFFFF : BRONZE_LIGHT;
                       return Arrow(16, cell < 2 ? 3 : 1, ink, 0)(x % 16, y % 16);
                   }});
    return art;
}

}  // namespace

std::vector<UiArtFile> UiArtGameSkins() {
    std::vector<UiArtFile> files;
    for (const ArtRecipe& recipe : Recipes()) {
        UiArtFile file{recipe.id, recipe.width, recipe.height, {}};
        file.argb.resize(size_t(file.width) * file.height);
        for (uint32_t y = 0; y < file.height; ++y)
            for (uint32_t x = 0; x < file.width; ++x)
                file.argb[size_t(y) * file.width + x] = recipe.pixel(x, y);
        files.push_back(std::move(file));
    }
    return files;
}

std::vector<uint8_t> UiArtDds(const UiArtFile& file) {
    std::vector<uint32_t> pixels = file.argb;
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    ImgDdsWrite(bits, nullptr, GR_FORMAT_ARGB8888, {file.width, file.height}, 1, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

namespace {

// 5 x 7 digits, one row a byte (bit 4 the leftmost column).
constexpr uint8_t s_digits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

// Whether (x, y) falls on the ink of the number drawn with its top-left at
// (left, top) in cells of scale pixels.
bool OnNumber(uint32_t number, uint32_t left, uint32_t top, uint32_t scale, uint32_t x, uint32_t y) {
    const std::string text = std::to_string(number);
    if (x < left || y < top)
        return false;
    const uint32_t cx = (x - left) / scale, cy = (y - top) / scale;
    const uint32_t digit = cx / 6, column = cx % 6;
    if (digit >= text.size() || column >= 5 || cy >= 7)
        return false;
    return s_digits[text[digit] - '0'][cy] >> (4 - column) & 1;
}

constexpr uint32_t LOADING_REGIONS = 27;
constexpr uint32_t s_regionFiles[LOADING_REGIONS] = {
    134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
    164516, 164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
    283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352,
};

uint32_t Hue(uint32_t region, float lightness) {
    // The hue walks round the circle by region; a soft saturation.
    const float h = float(region) / float(LOADING_REGIONS) * 6.0f;
    const float c = 0.55f * lightness, m = lightness - c;
    const float xk = c * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    switch (uint32_t(h) % 6) {
    case 0: r = c, g = xk; break;
    case 1: r = xk, g = c; break;
    case 2: g = c, b = xk; break;
    case 3: g = xk, b = c; break;
    case 4: r = xk, b = c; break;
    default: r = c, b = xk; break;
    }
    auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return 0xFF000000 | byte(r + m) << 16 | byte(g + m) << 8 | byte(b + m);
}

Pixel Landscape(uint32_t region, uint32_t w, uint32_t h) {
    // A blue sky with a touch of the region's colour towards the horizon.
    const uint32_t skyTop = 0xFF1C3458, skyLow = Mix(0xFF8FB4D8, Hue(region, 0.8f), 0.3f);
    const uint32_t far = Hue(region, 0.55f), near = Hue(region, 0.3f);
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        if (OnNumber(region, 40, 330, 8, x, y))
            return 0xFFF4F0E0;
        const float fx = float(x) / float(w), fy = float(y) / float(h);
        const float farRidge = 0.55f + 0.08f * std::sin(fx * 9.0f + float(region)) + 0.04f * std::sin(fx * 23.0f);
        const float nearRidge = 0.72f + 0.06f * std::sin(fx * 5.0f + float(region) * 2.0f) +
                                0.03f * std::sin(fx * 17.0f + 1.0f);
        if (fy > nearRidge)
            return Mix(near, 0xFF101010, (fy - nearRidge) / (1 - nearRidge) * 0.6f);
        if (fy > farRidge)
            return Mix(far, near, (fy - farRidge) / std::max(0.01f, nearRidge - farRidge) * 0.5f);
        return Mix(skyTop, skyLow, fy / farRidge);
    };
}

}  // namespace

std::vector<UiArtFile> UiArtLoadingScreen(bool withPixels) {
    std::vector<ArtRecipe> recipes;
    for (uint32_t region = 0; region < LOADING_REGIONS; ++region)
        recipes.push_back({s_regionFiles[region], 1024, 512, Landscape(region, 1024, 512)});
    // The header band: a dark strip with a light rule near its foot.
    recipes.push_back({205453, 8, 32, [](uint32_t, uint32_t y) -> uint32_t {
                           if (y >= 27 && y <= 28)
                               return 0xFFB89A5A;
                           return Mix(0xF0101014, 0xE0282830, float(y) / 32.0f);
                       }});
    // The bottom band, as the band draws it: row 0 lies on the screen's
    // bottom edge, the ornament's rule at the band's top.
    recipes.push_back({205455, 1024, 256, [](uint32_t x, uint32_t y) -> uint32_t {
                           if (y >= 236 && y <= 240)
                               return 0xFFB89A5A;
                           if (y > 240)
                               return 0;
                           const float t = float(y) / 236.0f;
                           const uint32_t fill = Mix(0xF00C0C10, 0xD0262630, t);
                           // A notch pattern towards the outer end.
                           return (x < 64 && (x / 8 + y / 8) % 2) ? Mix(fill, 0xFF50462E, 0.4f) : fill;
                       }});
    // The game's action bar in its four looks: a strip whose columns left
    // of 180 are the filled bar, 180 to 186 its edge, the rest the empty
    // bar; and the frame around it.
    const uint32_t fills[4][2] = {{0xFF3A6EA8, 0xFF1E3A5E}, {0xFFC89A3C, 0xFF7A5A1C},
                                  {0xFF4C9A4C, 0xFF245424}, {0xFFA84040, 0xFF5A2020}};
    for (uint32_t look = 0; look < 4; ++look) {
        const uint32_t light = fills[look][0], dark = fills[look][1];
        recipes.push_back({205419 + look, 256, 16, [light, dark](uint32_t x, uint32_t y) -> uint32_t {
                               const float t = float(y) / 15.0f;
                               if (x < 180)
                                   return Mix(light, dark, t);
                               if (x <= 186)
                                   return 0xFFF8E8B0;
                               return Mix(0xE0202024, 0xE0101012, t);
                           }});
    }
    recipes.push_back({205424, 32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
                           const uint32_t edge = std::min(std::min(x, 31 - x), std::min(y, 31 - y));
                           return edge < 2 ? 0xFFB89A5A : edge < 3 ? 0xFF3C3222 : 0;
                       }});
    std::vector<UiArtFile> files;
    for (const ArtRecipe& recipe : recipes) {
        UiArtFile file{recipe.id, recipe.width, recipe.height, {}};
        if (!withPixels) {
            files.push_back(std::move(file));
            continue;
        }
        file.argb.resize(size_t(file.width) * file.height);
        for (uint32_t y = 0; y < file.height; ++y)
            for (uint32_t x = 0; x < file.width; ++x)
                file.argb[size_t(y) * file.width + x] = recipe.pixel(x, y);
        files.push_back(std::move(file));
    }
    return files;
}

namespace {

// The rows of one letter of the word, '#' for a filled cell.
const char* LogoRow(char letter, uint32_t row) {
    static const char* const z[7] = {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"};
    static const char* const a[7] = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
    static const char* const v[7] = {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."};
    static const char* const r[7] = {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
    static const char* const e[7] = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
    static const char* const n[7] = {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"};
    switch (letter) {
    case 'Z': return z[row];
    case 'A': return a[row];
    case 'V': return v[row];
    case 'R': return r[row];
    case 'E': return e[row];
    default: return n[row];
    }
}

// The logo: the game's name in gold block letters with a dark outline on a
// soft dark plate that fades out at both ends, transparent around it.
uint32_t LogoPixel(uint32_t x, uint32_t y) {
    constexpr const char* WORD = "ZAVRENNE";
    constexpr uint32_t LETTERS = 8, CELL = 8, LETTER_W = 5 * CELL, GAP = 12;
    constexpr uint32_t WORD_W = LETTERS * LETTER_W + (LETTERS - 1) * GAP;   // 404
    constexpr uint32_t LEFT = (512 - WORD_W) / 2, TOP = (128 - 7 * CELL) / 2;
    auto filled = [&](int32_t px, int32_t py) -> bool {
        if (px < int32_t(LEFT) || py < int32_t(TOP))
            return false;
        const uint32_t rx = uint32_t(px) - LEFT, ry = uint32_t(py) - TOP;
        const uint32_t letter = rx / (LETTER_W + GAP), inLetter = rx % (LETTER_W + GAP);
        if (letter >= LETTERS || inLetter >= LETTER_W || ry >= 7 * CELL)
            return false;
        return LogoRow(WORD[letter], ry / CELL)[inLetter / CELL] == '#';
    };
    if (filled(int32_t(x), int32_t(y))) {
        const float t = float(y - TOP) / float(7 * CELL);
        return Mix(0xFFFFE9A8, 0xFFB0782C, t);
    }
    for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx)
            if (filled(int32_t(x) + dx, int32_t(y) + dy))
                return 0xFF1A1206;
    // The plate: darker in the middle, fading towards the edges.
    const float cx = (float(x) - 256.0f) / 256.0f, cy = (float(y) - 64.0f) / 64.0f;
    const float d = cx * cx + cy * cy * 1.6f;
    if (d >= 1.0f)
        return 0;
    const uint32_t alpha = uint32_t(std::lround((1.0f - d) * 150.0f));
    return alpha << 24 | 0x0A0C14;
}

}  // namespace

std::vector<UiArtFile> UiArtLoginScreen() {
    UiArtFile logo{134737, 512, 128, {}};
    logo.argb.resize(size_t(logo.width) * logo.height);
    for (uint32_t y = 0; y < logo.height; ++y)
        for (uint32_t x = 0; x < logo.width; ++x)
            logo.argb[size_t(y) * logo.width + x] = LogoPixel(x, y);
    std::vector<UiArtFile> files;
    files.push_back(std::move(logo));
    return files;
}

namespace {

UiArtFile Draw(uint32_t id, uint32_t width, uint32_t height, const Pixel& pixel) {
    UiArtFile file{id, width, height, {}};
    file.argb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            file.argb[size_t(y) * width + x] = pixel(x, y);
    return file;
}

// The overlays at 56 x 56, four to a row: a bronze frame, a dark empty
// slot, a gold elite border, a green corner mark and a red dot.
uint32_t OverlayPixel(uint32_t overlay, uint32_t x, uint32_t y) {
    const uint32_t edge = std::min(std::min(x, 55 - x), std::min(y, 55 - y));
    switch (overlay) {
    case 0:
        return edge < 3 ? 0xFFB08040 : (edge < 4 ? 0xFF402810 : 0);
    case 1:
        return edge < 3 ? 0xFF706050 : 0xC0181818;
    case 2:
        return edge < 6 ? (edge % 2 ? 0xFFFFD040 : 0xFFC09020) : 0;
    case 3:
        return x + y < 18 && edge >= 3 ? 0xFF30D040 : 0;
    default: {
        const int32_t dx = int32_t(x) - 44, dy = int32_t(y) - 11;
        return dx * dx + dy * dy < 36 ? 0xFFE03020 : 0;
    }
    }
}

uint32_t IconPixel(uint32_t icon, uint32_t x, uint32_t y) {
    static const uint32_t grounds[UI_ART_TEST_ICONS][2] = {
        {0xFF304878, 0xFF101830}, {0xFF386030, 0xFF102010}, {0xFF783020, 0xFF281008}, {0xFF604080, 0xFF201030}};
    const uint32_t back = Mix(grounds[icon][0], grounds[icon][1], float(y) / 64.0f);
    const int32_t cx = int32_t(x) - 28, cy = int32_t(y) - 28;
    bool ink = false;
    switch (icon) {
    case 0:   // a sword: a blade on the diagonal and a guard across it
        ink = (std::abs(cx + cy) <= 2 && cx > -18 && cx < 16) || (std::abs(cx - cy + 16) <= 2 && std::abs(cx + 8) <= 8);
        break;
    case 1:   // a shield
        ink = std::abs(cx) < 16 - std::max(0, cy) / 2 && cy > -16 && cy < 18;
        break;
    case 2:   // a flame: a drop pointing up
        ink = cx * cx * 3 + (cy - 6) * (cy - 6) < 300 || (std::abs(cx) * 3 < 10 - cy && cy > -20 && cy < 0);
        break;
    default:   // a star
        ink = std::abs(cx) + std::abs(cy) * 3 < 22 || std::abs(cx) * 3 + std::abs(cy) < 22;
        break;
    }
    return ink ? 0xFFF0E8D0 : back;
}

}  // namespace

std::vector<UiArtFile> UiArtIcons() {
    std::vector<UiArtFile> files;
    files.push_back(Draw(104946, 256, 128, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t overlay = (y / 56) * 4 + x / 56;
        if (overlay >= 5 || x >= 224)
            return 0;
        return OverlayPixel(overlay, x % 56, y % 56);
    }));
    files.push_back(Draw(122685, 64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        return ((x / 8) + (y / 8)) % 2 ? 0xFF505050 : 0xFF383838;
    }));
    files.push_back(Draw(164483, 256, 256, [](uint32_t x, uint32_t y) -> uint32_t {
        const float hill = 150.0f + 30.0f * std::sin(float(x) * 0.04f) + 15.0f * std::sin(float(x) * 0.11f);
        if (float(y) < hill)
            return Mix(0xFF6090D0, 0xFFB0D0F0, float(y) / hill);
        return Mix(0xFF508030, 0xFF203810, (float(y) - hill) / (256.0f - hill));
    }));
    for (uint32_t icon = 0; icon < UI_ART_TEST_ICONS; ++icon)
        files.push_back(Draw(UI_ART_TEST_ICON_FIRST + icon, 64, 64,
                             [icon](uint32_t x, uint32_t y) { return IconPixel(icon, x, y); }));
    return files;
}

namespace {

// Images of w x h in a sheet of sheetW x sheetH, row by row, each drawn by
// paint(image, x, y) with x, y inside the image (y from the top).
template <class Paint>
std::vector<uint32_t> Sheet(uint32_t sheetW, uint32_t sheetH, uint32_t w, uint32_t h, uint32_t count, Paint paint) {
    std::vector<uint32_t> argb(size_t(sheetW) * sheetH, 0);
    const uint32_t perRow = sheetW / w;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ox = i % perRow * w, oy = i / perRow * h;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                argb[size_t(oy + y) * sheetW + ox + x] = paint(i, x, y);
    }
    return argb;
}

bool Rim(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t t) {
    return x < t || y < t || x >= w - t || y >= h - t;
}

// A 5 x 7 digit.
bool DigitPixel(uint32_t digit, uint32_t x, uint32_t y) {
    static const uint8_t s_font[10][7] = {
        {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},     {14, 17, 1, 2, 4, 8, 31},  {30, 1, 1, 14, 1, 1, 30},
        {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14}, {6, 8, 16, 30, 17, 17, 14}, {31, 1, 2, 4, 8, 8, 8},
        {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12}};
    return x < 5 && y < 7 && (s_font[digit % 10][y] >> (4 - x) & 1);
}

// A skill's numbered icon: its number in large digits on a ground whose
// colour walks round the hues.
uint32_t SkillIconPixel(uint32_t skill, uint32_t x, uint32_t y) {
    static const uint32_t s_grounds[8] = {0xFF8A3030, 0xFF8A6A30, 0xFF5A8A30, 0xFF308A58,
                                          0xFF30788A, 0xFF304A8A, 0xFF62308A, 0xFF8A3078};
    const uint32_t ground = s_grounds[skill % 8];
    const uint32_t digits = skill >= 10 ? 2 : 1;
    const uint32_t scale = 4, w = 5 * scale, gap = 2;
    const uint32_t width = digits * w + (digits - 1) * gap;
    const uint32_t left = (64 - width) / 2, top = (64 - 7 * scale) / 2;
    if (y >= top && y < top + 7 * scale && x >= left && x < left + width) {
        const uint32_t dx = x - left;
        const uint32_t which = dx / (w + gap), inside = dx % (w + gap);
        const uint32_t digit = digits == 2 ? (which == 0 ? skill / 10 : skill % 10) : skill;
        if (inside < w && DigitPixel(digit, inside / scale, (y - top) / scale))
            return 0xFFF4F0E0;
    }
    // A lighter band across the top, as icons are lit from above.
    return y < 20 ? ground + 0x00181818 : ground;
}

}  // namespace

std::vector<UiArtFile> UiArtSkills() {
    std::vector<UiArtFile> art;
    // The frame atlas: twelve 56 x 56 cells, each a coloured rim over a
    // clear middle (the icon shows through).
    static const uint32_t s_rims[12] = {0xFFC09030, 0xFFFFD060, 0xFF60A040, 0xFF90E060, 0xFFB04090, 0xFFF070C0,
                                        0xFF4070B0, 0xFF80B0F0, 0xFF808080, 0xFFE0E0E0, 0xFFA08040, 0xFFE0C080};
    static const uint32_t s_cells[12][2] = {{0, 56},  {56, 56}, {112, 56}, {168, 56}, {0, 112},  {56, 112},
                                            {112, 0}, {168, 0}, {0, 0},    {56, 0},   {112, 112}, {168, 112}};
    std::vector<uint32_t> atlas(256 * 256, 0);
    for (uint32_t c = 0; c < 12; ++c)
        for (uint32_t y = 0; y < 56; ++y)
            for (uint32_t x = 0; x < 56; ++x)
                atlas[size_t(s_cells[c][1] + y) * 256 + s_cells[c][0] + x] = Rim(x, y, 56, 56, 4) ? s_rims[c] : 0;
    art.push_back({265556, 256, 256, atlas});
    // The empty slot: a dark plate.
    art.push_back({265559, 64, 64, std::vector<uint32_t>(64 * 64, 0xFF202428)});
    // The recharge sweep, which darkens what is under it: sixteen shades,
    // dark in their first row (which the part still to recharge stretches)
    // and white below it.
    art.push_back({143772, 256, 256, Sheet(256, 256, 64, 64, 16, [](uint32_t i, uint32_t, uint32_t y) {
                       return y == 0 ? 0xFF303030u + i * 0x010101u : 0xFFFFFFFFu;
                   })});
    // The key labels: a digit on a dark round plate.
    art.push_back({143032, 128, 128, Sheet(128, 128, 24, 24, 22, [](uint32_t i, uint32_t x, uint32_t y) {
                       const bool plate = (x - 12) * (x - 12) + (y - 12) * (y - 12) < 110;
                       if (x >= 7 && x < 17 && y >= 5 && y < 19 && DigitPixel(i + 1, (x - 7) / 2, (y - 5) / 2))
                           return 0xFFFFFFFFu;
                       return plate ? 0xC0101010u : 0u;
                   })});
    // The combo marks and the weapon marks: bright wedges; the failed
    // requirement: a red rim.
    auto wedge = [](uint32_t colour) {
        return [colour](uint32_t i, uint32_t x, uint32_t y) { return x + y < 28 + 2 * i ? 0u : colour; };
    };
    art.push_back({164476, 128, 64, Sheet(128, 64, 32, 32, 6, wedge(0xFFFFE040))});
    art.push_back({164477, 128, 64, Sheet(128, 64, 32, 32, 6, wedge(0xFF40E0FF))});
    art.push_back({158160, 128, 128, Sheet(128, 128, 21, 64, 9, [](uint32_t, uint32_t x, uint32_t y) {
                       return x > 3 && x < 17 && y > 20 && y < 60 ? 0xFFE08030u : 0u;
                   })});
    art.push_back({158162, 64, 64, Sheet(64, 64, 56, 56, 1, [](uint32_t, uint32_t x, uint32_t y) {
                       return Rim(x, y, 56, 56, 3) ? 0xFFFF2020u : 0u;
                   })});
    // The veil's picture, the warning and the corner marks.
    art.push_back({122685, 64, 64, std::vector<uint32_t>(64 * 64, 0xFFFFFFFF)});
    art.push_back({143776, 64, 64, Sheet(64, 64, 64, 64, 1, [](uint32_t, uint32_t x, uint32_t y) {
                       return Rim(x, y, 64, 64, 5) ? 0xFFFF8000u : 0u;
                   })});
    // The pass and fail marks: images 0 and 1 a green bar, 2 and 3 a red
    // cross, so that a rule a name breaks does not look passed.
    art.push_back({157942, 64, 64, Sheet(64, 64, 32, 32, 4, [](uint32_t i, uint32_t x, uint32_t y) {
                       if (i < 2)
                           return x > 20 && y < 12 ? 0xFF40FF40u : 0u;
                       const int32_t dx = int32_t(x) - int32_t(y), dy = int32_t(x) + int32_t(y) - 31;
                       const bool inside = x >= 6 && x <= 25 && y >= 6 && y <= 25;
                       return inside && (std::abs(dx) <= 2 || std::abs(dy) <= 2) ? 0xFFFF3030u : 0u;
                   })});
    // The skill lists: the figures' icons (a small coloured disc each), the
    // menu buttons' faces (at rest, closed, open), their icon sheet (a
    // light bar per row icon on two shades, bright in the open state's
    // odd images, grey in the disabled ones) and highlight, and the
    // progress bar's flash overlays.
    static const uint32_t s_statColours[11] = {0xFF6090F0, 0xFF40A0FF, 0xFFE0C040, 0xFFC0C0C0, 0xFFE04040, 0xFFE08030,
                                               0xFF808080, 0xFFD02020, 0xFF909090, 0xFF40C0A0, 0xFFA060E0};
    art.push_back({9131, 128, 32, Sheet(128, 32, 16, 16, 11, [](uint32_t i, uint32_t x, uint32_t y) {
                       const int32_t dx = int32_t(x) - 8, dy = int32_t(y) - 8;
                       return dx * dx + dy * dy < 36 ? s_statColours[i] : 0u;
                   })});
    art.push_back({293022, 64, 64, Sheet(64, 64, 24, 24, 3, [](uint32_t i, uint32_t x, uint32_t y) {
                       if (Rim(x, y, 24, 24, 1))
                           return i == 0 ? GREY : BRONZE_LIGHT;
                       return i == 0 ? 0xFF2A2A2Au : i == 1 ? 0xFF262B36u : 0xFF3A3420u;
                   })});
    art.push_back({277156, 256, 128, Sheet(256, 128, 24, 24, 36, [](uint32_t i, uint32_t x, uint32_t y) {
                       const uint32_t bars = 1 + i % 5;
                       const bool bar = x >= 5 && x < 19 && y >= 4 && (y - 4) % 4 < 2 && (y - 4) / 4 < bars;
                       const uint32_t on = i == 6 || i == 11 ? 0xFF909090u : i % 2 ? 0xFFFFF0C0u : 0xFFE0C890u;
                       return bar ? on : 0u;
                   })});
    art.push_back(Draw(152636, 32, 32, Glow(32, 0x80FFE8B0, 0x20FFFFFF)));
    art.push_back(Draw(155927, 16, 16, Glow(16, 0xC0FFFFFF, 0x60FFF0C0)));
    art.push_back(Draw(155929, 16, 16, Glow(16, 0xC0FF6040, 0x40FF6040)));
    art.push_back(Draw(155931, 16, 16, Glow(16, 0xA0FF3030, 0x30FF3030)));
    for (uint32_t skill = 1; skill <= UI_ART_SKILL_ICONS; ++skill)
        art.push_back(Draw(UI_ART_SKILL_ICON_FIRST + skill - 1, 64, 64,
                           [skill](uint32_t x, uint32_t y) { return SkillIconPixel(skill, x, y); }));
    return art;
}

std::vector<UiArtFile> UiArtItems() {
    std::vector<UiArtFile> art;
    // Frames: a bevelled rim, light on the plain frame so that the item
    // tints show through it.
    static const uint32_t s_frames[4] = {0xFFE8E8E8, 0xFF5080E0, 0xFFF0C040, 0xFFE04040};
    art.push_back({108152, 128, 128, Sheet(128, 128, 52, 64, 4, [](uint32_t i, uint32_t x, uint32_t y) {
                       if (x >= 47)
                           return 0u;
                       if (Rim(x, y, 47, 64, 3))
                           return s_frames[i];
                       return Rim(x, y, 47, 64, 5) ? 0xFF303030u : 0u;
                   })});
    art.push_back({108154, 128, 128, Sheet(128, 128, 52, 64, 4, [](uint32_t i, uint32_t x, uint32_t y) {
                       if (x >= 47 || i == 0)
                           return 0u;
                       if (i == 1)
                           return y < 20 ? 0x50FFFFFFu : 0u;
                       return i == 2 ? 0x90000000u : 0x60FF2020u;
                   })});
    // Key glyphs: digits 1 to 9 and 0, then twelve dotted marks.
    art.push_back({143031, 128, 128, Sheet(128, 128, 24, 24, 22, [](uint32_t i, uint32_t x, uint32_t y) {
                       const bool plate = (x - 12) * (x - 12) + (y - 12) * (y - 12) < 110;
                       if (i < 10) {
                           if (x >= 7 && x < 17 && y >= 5 && y < 19 && DigitPixel((i + 1) % 10, (x - 7) / 2, (y - 5) / 2))
                               return 0xFFFFFFFFu;
                       } else if ((x - 12) * (x - 12) + (y - 12) * (y - 12) < 4 + (i - 10) * 2) {
                           return 0xFFFFE040u;
                       }
                       return plate ? 0xD0101010u : 0u;
                   })});
    // Count digits, white with a dark outline; cell 11 a green tick.
    art.push_back({107278, 128, 64, Sheet(128, 64, 20, 20, 12, [](uint32_t i, uint32_t x, uint32_t y) {
                       auto on = [i](int32_t px, int32_t py) {
                           if (px < 5 || py < 3 || px >= 15 || py >= 17)
                               return false;
                           return DigitPixel(i, uint32_t(px - 5) / 2, uint32_t(py - 3) / 2);
                       };
                       if (i == 10)
                           return 0u;
                       if (i == 11)
                           return (x + y == 24 && x > 8) || (y - x == 6 && x > 3 && x <= 8) ? 0xFF40E040u : 0u;
                       if (on(int32_t(x), int32_t(y)))
                           return 0xFFFFFFFFu;
                       for (int32_t dy = -1; dy <= 1; ++dy)
                           for (int32_t dx = -1; dx <= 1; ++dx)
                               if (on(int32_t(x) + dx, int32_t(y) + dy))
                                   return 0xFF000000u;
                       return 0u;
                   })});
    art.push_back({337391, 32, 32, Sheet(32, 32, 32, 32, 1, [](uint32_t, uint32_t x, uint32_t y) {
                       const int32_t dx = int32_t(x) - 16, dy = int32_t(y) - 16;
                       const bool centre = std::abs(dx) + std::abs(dy) < 10;
                       const bool ray = (std::abs(dx) < 2 || std::abs(dy) < 2) && std::abs(dx) + std::abs(dy) < 15;
                       return centre || ray ? 0xFFFFD040u : 0u;
                   })});
    art.push_back({197730, 64, 64, Sheet(64, 64, 64, 64, 1, [](uint32_t, uint32_t x, uint32_t y) {
                       if (Rim(x, y, 64, 64, 2))
                           return 0xFF909090u;
                       const int32_t dx = int32_t(x) - 32, dy = int32_t(y) - 26;
                       const int32_t d = dx * dx + dy * dy;
                       if ((d > 100 && d < 196 && !(dx < 0 && dy > 0)) || (dx > -3 && dx < 3 && y > 38 && y < 46) ||
                           (dx > -3 && dx < 3 && y > 50 && y < 55))
                           return 0xFFE0E0E0u;
                       return 0xFF404850u;
                   })});
    return art;
}

std::vector<UiArtFile> UiArtDoll() {
    std::vector<UiArtFile> art;
    // Wide bright bands and narrow faint ones; their sum makes a slow
    // shimmer once the two layers scroll apart.
    art.push_back(Draw(122669, 64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const float band = 0.5f + 0.5f * std::sin(float(x) * 6.2831853f / 64.0f);
        const float fall = 1.0f - float(y) / 64.0f;
        const uint32_t v = uint32_t(40.0f + 120.0f * band * fall);
        return 0xFF000000u | v << 16 | v << 8 | v;
    }));
    art.push_back(Draw(122670, 64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const float band = 0.5f + 0.5f * std::sin(float(x) * 6.2831853f * 3.0f / 64.0f + 1.0f);
        const uint32_t v = uint32_t(50.0f * band * (0.5f + 0.5f * float(y) / 64.0f));
        return 0xFF000000u | v << 16 | v << 8 | v;
    }));
    return art;
}
