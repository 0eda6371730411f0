// A row of item icons as a player sees them: plain and tinted frames, a
// faded item, the key glyphs of the skill bar's keys, stack counts of 1,
// 25, 250, 9,999 and one past four digits, the two corner marks and the
// alternative icon; drawn through the real front end and the Direct3D 9
// back end on the OpenGL renderer with generated art, compared with a
// golden image.
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/frame/frame.h"
#include "game/item/itemcli.h"
#include "testing/zv_test.h"
#include "ui/controls/uiclassart.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/icons/uicomposite.h"
#include "ui/icons/uiicon.h"
#include "ui/items/gmctlitemimage.h"
#include "ui/items/uiitemimage.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace uigoldenitems {

constexpr uint32_t IMAGE_W = 512, IMAGE_H = 128;

struct Item {
    uint32_t flags;
    uint32_t quantity;
};
const std::map<uint32_t, Item> s_items = {
    {1, {0, 1}},          {2, {0x10, 25}},      {3, {0x10000010, 250}}, {4, {0x400000, 9999}},
    {5, {0x20000, 10000}}, {6, {0, 3}},          {7, {0, 1}},            {8, {0, 12}},
};

// The composite module's stand-in: item n shows icon picture n.
void ItemIcon(uint32_t itemId, HGrTexture* texture) {
    *texture = GrTextureCreateFromFile(UiArtName(UI_ART_TEST_ICON_FIRST + (itemId - 1) % UI_ART_TEST_ICONS), 0);
}

const ItemCliFake s_itemFake = {
    .validate = [](uint32_t id) { return s_items.count(id) != 0; },
    .getQuantity = [](uint32_t id) -> uint32_t { return s_items.count(id) ? s_items.at(id).quantity : 0; },
    .getData =
        [](uint32_t id, ItemCliData* data) {
            if (!s_items.count(id))
                return false;
            // Every item's file is there: no thumbnail covers the icons.
            *data = {UI_ART_TEST_ICON_FIRST, 1, s_items.at(id).flags, 0};
            return true;
        },
};

int32_t BackdropProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

class UiItemsGoldenTest : public uigolden::UiGoldenTest {
protected:
    void SetUp() override {
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        UiGoldenTest::SetUp();
    }
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        for (auto files : {UiArtIcons(), UiArtItems()})
            for (UiArtFile& file : files)
                art.push_back(std::move(file));
        return art;
    }
};

TEST_F(UiItemsGoldenTest, ARowOfItemIconsWithCountsAndKeyGlyphs) {
    UiCompositeCalls calls;
    calls.getItemIcon = ItemIcon;
    UiSetCompositeCalls(&calls);
    ItemCliSetFake(&s_itemFake);
    struct Icon {
        uint32_t item, flags, key;
    };
    const Icon icons[] = {
        {1, UI_ITEM_FLAG_COUNT, '1'},
        {2, UI_ITEM_FLAG_COUNT, '2'},
        {3, UI_ITEM_FLAG_COUNT, '3'},
        {4, UI_ITEM_FLAG_COUNT, '0'},
        {5, UI_ITEM_FLAG_COUNT, ' '},
        {6, UI_ITEM_FLAG_COUNT | UI_ITEM_FLAG_FADED, 0},
        {7, UI_ITEM_FLAG_MARK4 | UI_ITEM_FLAG_OVERLAY1, 'a'},
        {8, UI_ITEM_FLAG_COUNT | UI_ITEM_FLAG_MARK5 | UI_ITEM_FLAG_FRAME2, 0},
        {1, UI_ITEM_FLAG_ALT_ICON | UI_ITEM_FLAG_CELL3, 0},
        {0, 0, 0},
    };
    FrameId scene = 0;
    InTurn([&] {
        PrefSetFlag(88, 1);
        UiIconInit();
        scene = Make(0, BackdropProc, 0, {0, float(uigolden::SCREEN_H - IMAGE_H)}, {float(IMAGE_W), float(IMAGE_H)});
        for (uint32_t i = 0; i < std::size(icons); ++i) {
            const GmCtlItemImageCreate create{icons[i].flags, 0, icons[i].item,
                                              icons[i].item ? UI_ITEM_KIND_CLIENT : UI_ITEM_KINDS};
            const float x = 8.0f + float(i % 5) * 50.0f + float(i / 5) * 256.0f, y = 36.0f;
            const FrameId image = Make(scene, GmCtlItemImageProc, 0, {x, y}, {45, 54}, int32_t(10 + i),
                                       reinterpret_cast<uintptr_t>(&create));
            FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, reinterpret_cast<void*>(uintptr_t(icons[i].key)),
                         nullptr);
        }
    });
    for (uint32_t i = 0; i < 6; ++i)
        Step();
    const GlImage image = NextFrame(IMAGE_W, IMAGE_H);
    GlExpectGolden("ui_item_icons", image);
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/item-icons.ppm", image));
    }
    InTurn([&] {
        FrameDestroy(scene);
        UiIconShutdown();
        PrefSetFlag(88, 0);
    });
    Step();
    ItemCliSetFake(nullptr);
    UiSetCompositeCalls(nullptr);
}

}  // namespace uigoldenitems
