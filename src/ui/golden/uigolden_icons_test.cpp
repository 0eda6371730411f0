// The icons as a player sees them: item icons in their frames, skill icons
// drawn from files, the empty slot, the placeholder with both marks and
// the same dimmed, a guild tabard, a map thumbnail and one still without a
// map showing its caption,
// drawn through the real front end and the Direct3D 9 back end on the
// OpenGL renderer with generated art, compared with a golden image.
#include "engine/controls/ctlimg.h"
#include "engine/frame/frame.h"
#include "engine/gr/textures/grtexture.h"
#include "game/const/table.h"
#include "testing/zv_test.h"
#include "ui/controls/uiclassart.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/icons/uicomposite.h"
#include "ui/icons/uiicon.h"
#include "ui/icons/uimapthumb.h"
#include "ui/icons/uitabard.h"

#include <vector>

namespace uigoldenicons {

constexpr uint32_t IMAGE_W = 512, IMAGE_H = 256;
constexpr uint32_t ICONS = 12;

// The composite module's stand-in: item n shows icon picture n, and a
// tabard is a cape of stripes in the guild's first colour.
void ItemIcon(uint32_t itemId, HGrTexture* texture) {
    *texture = GrTextureCreateFromFile(UiArtName(UI_ART_TEST_ICON_FIRST + (itemId - 1) % UI_ART_TEST_ICONS), 0);
}
HGrTexture TabardTexture(uint32_t) {
    const GrDims dims = {64, 128};
    void* block = GrImageAlloc(GR_FORMAT_ARGB8888, &dims, 1, nullptr);
    uint32_t* pixels = static_cast<uint32_t*>(static_cast<void**>(block)[0]);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            pixels[y * dims.x + x] = (x / 8) % 2 ? 0xFFC02828 : 0xFFE8D8B0;
    HGrTexture texture = GrTextureCreate(block, GR_FORMAT_ARGB8888, &dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    GrImageFree(block);
    return texture;
}

int32_t BackdropProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

class UiGoldenIconsTest : public uigolden::UiGoldenTest {
protected:
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        for (UiArtFile& file : UiArtIcons())
            art.push_back(std::move(file));
        return art;
    }
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{UI_CTL_MAP_THUMB_CAPTION_TEXT, u"Lakeside"}};
    }
};

TEST_F(UiGoldenIconsTest, IconsWithFramesAndDimmingATabardAndAMapThumbnail) {
    UiCompositeCalls calls;
    calls.getItemIcon = ItemIcon;
    calls.createTabardTexture = TabardTexture;
    UiSetCompositeCalls(&calls);
    HFrameImageList list = nullptr;
    FrameId scene = 0;
    const uint32_t emblem[7] = {};
    const UiCtlTabardRecord tabard = {0, emblem};
    uint32_t map = 0;
    uint32_t noMap = MISSIONS;
    InTurn([&] {
        HFrameImageList overlays = UiIconInit();
        list = UiIconImageListCreate(ICONS, 0);
        // Row one: items in their frames, as the item image draws them.
        for (uint32_t i = 0; i < 4; ++i) {
            HGrTexture icon = UiIconGetItem(i + 1);
            FrameImageListDraw(list, i, icon, {0, 0}, 0, 0);
            FrameImageListCopy(list, i, overlays, 0, 2);
            HandleClose(icon);
        }
        // Row two: icon files, the empty slot, the placeholder with marks.
        UiIconDrawFile(list, 4, UiArtName(UI_ART_TEST_ICON_FIRST + 2));
        UiIconDrawFile(list, 5, UiArtName(UI_ART_TEST_ICON_FIRST + 3));
        UiIconDrawSkill(list, 6, 0, 0);
        UiIconDrawSkill(list, 7, 0, UI_ICON_DRAW_PLACEHOLDER | UI_ICON_DRAW_MARK_A | UI_ICON_DRAW_MARK_B);
        // Row three: the same dimmed.
        UiIconDrawSkill(list, 8, 0, UI_ICON_DRAW_PLACEHOLDER | UI_ICON_DRAW_DIMMED);
        UiIconDrawSkill(list, 9, 0, UI_ICON_DRAW_DIMMED);
        UiIconDrawSkill(list, 10, 0, UI_ICON_DRAW_PLACEHOLDER | UI_ICON_DRAW_MARK_A | UI_ICON_DRAW_DIMMED);
        UiIconDrawSkill(list, 11, 0, UI_ICON_DRAW_PLACEHOLDER | UI_ICON_DRAW_MARK_B | UI_ICON_DRAW_DIMMED);
        scene = Make(0, BackdropProc, 0, {0, float(uigolden::SCREEN_H - IMAGE_H)}, {float(IMAGE_W), float(IMAGE_H)});
        for (uint32_t i = 0; i < ICONS; ++i) {
            const CtlImageListImage image = {list, int32_t(i)};
            const float x = 16.0f + float(i % 4) * 64.0f, y = float(IMAGE_H) - 72.0f - float(i / 4) * 72.0f;
            Make(scene, CtlImageListProc, 0, {x, y}, {56, 56}, int32_t(10 + i), reinterpret_cast<uintptr_t>(&image));
        }
        Make(scene, UiCtlTabardProc, 0, {288, 40}, {80, 176}, 1, reinterpret_cast<uintptr_t>(&tabard));
        Make(scene, UiCtlMapThumbProc, 0, {376, 100}, {128, 128}, 2, reinterpret_cast<uintptr_t>(&map));
        // No map yet: the caption shows where the picture will be.
        Make(scene, UiCtlMapThumbProc, 0, {392, 8}, {96, 88}, 3, reinterpret_cast<uintptr_t>(&noMap));
    });
    for (uint32_t i = 0; i < 6; ++i)
        Step();
    const GlImage image = NextFrame(IMAGE_W, IMAGE_H);
    GlExpectGolden("ui_icons", image);
    InTurn([&] {
        FrameDestroy(scene);
        HandleClose(list);
        UiIconShutdown();
    });
    UiSetCompositeCalls(nullptr);
}

}  // namespace uigoldenicons
