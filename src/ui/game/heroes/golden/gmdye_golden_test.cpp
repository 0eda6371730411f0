// The dye window as a player sees it: two dyes in the first slots, the item
// to dye on the preview doll of the tests' box figure (gmdoll_testing.h; the
// worn items and the mix go to the doll, but a box figure has no parts that
// show them) before the ring backdrop in the mixed colour, the Apply button
// live and no warning; drawn through the real
// window, the real doll and the real item images, the front end and the
// Direct3D 9 back end on the OpenGL renderer, compared with a golden image.
#include "base/rtl/context/pseudorandom.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/frame/frame.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "testing/zv_test.h"
#include "ui/controls/uiclassart.h"
#include "ui/doll/gmdoll.h"
#include "ui/doll/gmdoll_testing.h"
#include "ui/game/gmview.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/game/heroes/gmstyle.h"
#include "ui/game/heroes/gmstyle_internal.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/icons/uicomposite.h"
#include "ui/icons/uiicon.h"
#include "ui/items/gmctlitemimage.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace gmdyegolden {

constexpr uint32_t IMAGE_W = 432, IMAGE_H = 592;
constexpr uint32_t WINDOW_W = 400, WINDOW_H = 560;
constexpr uint32_t RED = 1, BLUE = 2;
constexpr uint32_t DYE_RED = 501, DYE_BLUE = 502, ARMOUR = 600, HELMET = 601;
constexpr uint32_t BODY_SLOT = 2, HEAD_SLOT = 0;

using uigolden::SCREEN_H;

struct Item {
    uint32_t type, colour, slot, icon;
};
const std::map<uint32_t, Item> s_items = {
    {DYE_RED, {DYE_ITEM_TYPE, RED, 9, 1}},
    {DYE_BLUE, {DYE_ITEM_TYPE, BLUE, 9, 2}},
    {ARMOUR, {20, 0, BODY_SLOT, 3}},
    {HELMET, {20, 0, HEAD_SLOT, 4}},
};

const Item* Find(uint32_t id) {
    auto it = s_items.find(id);
    return it == s_items.end() ? nullptr : &it->second;
}

// The composite module's stand-in: each item shows its own icon picture.
void ItemIcon(uint32_t itemId, HGrTexture* texture) {
    const Item* item = Find(itemId);
    const uint32_t icon = item ? item->icon : 0;
    *texture = GrTextureCreateFromFile(UiArtName(UI_ART_TEST_ICON_FIRST + icon % UI_ART_TEST_ICONS), 0);
}

const ItemCliFake s_itemFake = {
    .validate = [](uint32_t id) { return Find(id) != nullptr; },
    .getQuantity = [](uint32_t id) -> uint32_t { return Find(id) ? 1 : 0; },
    .getData =
        [](uint32_t id, ItemCliData* data) {
            if (!Find(id))
                return false;
            // Every item's file is there: no thumbnail covers the icons.
            *data = {UI_ART_TEST_ICON_FIRST, 1, 0, 0};
            return true;
        },
};

GmHeroWorld World() {
    GmHeroWorld world{};
    world.appearance = [] { return 1u; };
    world.itemInfo = [](uint32_t id, uint32_t* flags, uint32_t* type, uint32_t* colour, uint32_t* slot) {
        const Item* item = Find(id);
        if (!item)
            return false;
        *flags = 0;
        *type = item->type;
        *colour = item->colour;
        *slot = item->slot;
        return true;
    };
    world.dyeColour = [](uint32_t id) {
        const Item* item = Find(id);
        return item && item->type == DYE_ITEM_TYPE ? item->colour : 0u;
    };
    world.itemQuantity = [](uint32_t id) { return Find(id) ? 1u : 0u; };
    world.ownsItem = [](uint32_t id) { return Find(id) != nullptr; };
    world.equipped = [](uint32_t slot) { return slot == BODY_SLOT ? ARMOUR : slot == HEAD_SLOT ? HELMET : 0u; };
    world.statsVisMask = [] { return 0xFFu; };
    return world;
}

class GmDyeGoldenTest : public uigolden::UiGoldenTest {
protected:
    void SetUp() override {
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        UiGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(GmDollTestingInstallFigure());
    }
    void TearDown() override {
        if (!IsSkipped())
            InTurn([] { ModelShutdown(); });
        GmDollTestingRemoveFigure();
        UiGoldenTest::TearDown();
        PrefTestingReset();
    }
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        for (auto files : {UiArtIcons(), UiArtItems(), UiArtDoll()})
            for (UiArtFile& file : files)
                art.push_back(std::move(file));
        return art;
    }
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{1, u""},
                {24, u"Cancel"},
                {56283, u"Apply"},
                {56400, u"Single and mixed dyes do not go together."},
                {56450, u"Put a dye in a slot."},
                {56451, u"Put the item to dye on the figure."},
                {56452, u"The item already has these colours."},
                {56453, u"Dyes of one colour only: use one."}};
    }
};

TEST_F(GmDyeGoldenTest, ADyeOnTheItemTheFigureWears) {
    UiCompositeCalls calls;
    calls.getItemIcon = ItemIcon;
    UiSetCompositeCalls(&calls);
    ItemCliSetFake(&s_itemFake);
    FrameId window = 0, preview = 0;
    InTurn([&] {
        RandomSeed(5, 6);
        UiIconInit();
        const GmHeroWorld world = World();
        GmHeroSetWorld(&world);
        GmViewRegisterProc("GmDollProc", GmDollProc);
        GmViewRegisterProc("GmCtlItemImageProc", GmCtlItemImageProc);
        const uint32_t args[2] = {DYE_RED, ARMOUR};
        window = FrameCreate(0, 0, 0, GmDyeProc, reinterpret_cast<uintptr_t>(args), u"Dye");
        FrameSetRect(window, {16, float(SCREEN_H - 16 - WINDOW_H)}, {float(WINDOW_W), float(WINDOW_H)});
        preview = FrameGetChild(window, DYE_CHILD_PREVIEW);
        // The second dye dropped on the second slot, as the frame system
        // hands a drop over.
        uint32_t blue = DYE_BLUE;
        FrameMsgDrag drag{};
        drag.kind = 5;
        drag.data = &blue;
        GmDyeSlotDrop(FrameGetChild(window, DYE_CHILD_SLOT1 + 1), drag);
        const float still = 1000.0f;
        FrameSendMsg(preview, GM_DOLL_MSG_IDLE_PHASE, const_cast<float*>(&still), nullptr);
    });
    ASSERT_NE(window, 0u);
    for (uint32_t i = 0; i < 20; ++i)
        Step(100);
    GmDollState doll{};
    bool applyLive = false;
    uint32_t second = 0;
    InTurn([&] {
        GmDollGetState(preview, &doll);
        applyLive = FrameIsEnabled(FrameGetChild(window, DYE_CHILD_APPLY));
        FrameSendMsg(FrameGetChild(window, DYE_CHILD_SLOT1 + 1), DYE_SLOT_MSG_GET, nullptr, &second);
    });
    EXPECT_TRUE(doll.figure) << "the preview shows the figure";
    EXPECT_TRUE(applyLive) << "two dyes on an undyed item mix";
    EXPECT_EQ(second, DYE_BLUE);
    EXPECT_TRUE(doll.backdrop);
    const GlImage image = NextFrame(IMAGE_W, IMAGE_H);
    GlExpectGolden("ui_dye_window", image);
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/dye-window.ppm", image));
    }
    InTurn([&] {
        FrameDestroy(window);
        UiIconShutdown();
        GmViewClearProcs();
        GmHeroSetWorld(nullptr);
    });
    Step();
    ItemCliSetFake(nullptr);
    UiSetCompositeCalls(nullptr);
}

}  // namespace gmdyegolden
