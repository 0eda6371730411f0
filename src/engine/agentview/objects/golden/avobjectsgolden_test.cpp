// What a player sees of the world's objects: a chest (a gadget view on the
// gear's chest model), the sample sword lying on the ground (an item view,
// with its glow under it) and two map flags, on the fake ground, drawn by
// the view manager on the Direct3D 9 back end over the graphics stand-in's
// OpenGL renderer (headless) and compared with a golden picture with a
// tolerance (testdata/, remade with ZV_GL_GOLDEN_UPDATE=1). The gadget and
// item clients are fakes. Skipped with the reason where no OpenGL context
// can be made.
#include "engine/agentview/avmapflag.h"
#include "engine/agentview/golden/avgolden_fixture.h"
#include "engine/agentview/objects/avgadgetview.h"
#include "engine/agentview/objects/avitemview.h"
#include "engine/composite/writer/compgear.h"
#include "game/const/color.h"
#include "game/item/itemcli.h"

namespace {

constexpr AgentId CHEST_AGENT = 501, ITEM_AGENT = 502;
constexpr uint32_t CHEST_GADGET = 1, SWORD_ITEM = 7;

bool ChestData(uint32_t gadgetId, AvGadgetRecord* out) {
    if (gadgetId != CHEST_GADGET)
        return false;
    *out = {COMPOSITE_GEAR_CHEST, 0x2, 100};
    return true;
}
bool SwordValid(uint32_t item) { return item == SWORD_ITEM; }
bool SwordData(uint32_t item, ItemCliData* data) {
    if (item != SWORD_ITEM)
        return false;
    *data = {COMPOSITE_GEAR_SWORD, 2, 0, ITEM_COLOR_PACKED_IDENTITY};
    return true;
}

// Pixels of the chest's brown box, the glow and the first flag's red
// cloth.
bool IsChest(uint32_t c) {
    const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return r >= 70 && r <= 160 && g >= 40 && g <= 110 && b < 70 && r > g + 20 && g > b + 15;
}
bool IsGlow(uint32_t c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 120; }

class AvObjectsGoldenTest : public AvGoldenSceneTest {
protected:
    void SetUp() override {
        AvGoldenSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const CompositeWriterFile& file : CompositeWriteGear())
            ASSERT_TRUE(m_archive.Put(file.id, file.stream, file.bytes)) << file.id;
        const AvGadgetCalls gadgets{ChestData, nullptr, nullptr};
        AvGadgetSetCalls(&gadgets);
        static ItemCliFake fake;
        fake = {};
        fake.validate = SwordValid;
        fake.getData = SwordData;
        ItemCliSetFake(&fake);
    }
    void TearDown() override {
        if (m_context) {
            AvFlagShutdown();
            AvItemListsShutdown();
            AvGadgetSetCalls(nullptr);
            ItemCliSetFake(nullptr);
        }
        AvGoldenSceneTest::TearDown();
    }
};

TEST_F(AvObjectsGoldenTest, AChestASwordOnTheGroundWithItsGlowAndTwoMapFlags) {
    MakeAgent(CHEST_AGENT, -60, 10, {0, -1});
    MakeAgent(ITEM_AGENT, 0, -20, {1, 0});
    AvGadgetCreate(CHEST_AGENT, CHEST_GADGET);
    AvItemCreate(ITEM_AGENT, SWORD_ITEM);
    AvFlagSet(0, 60, 0, 0);
    AvFlagSet(3, 100, 30, 0);
    const HGrModel ground = Ground(0);
    const GrVector3 eye{10, -170, -90}, target{20, 0, -12};
    // Frames until the chest, the glow and the red flag show and the
    // picture has stood still for half a second (the models fade in once
    // their textures are read): the file layer reads the gear's textures
    // meanwhile.
    GlImage image, last;
    bool drawn = false;
    auto still = std::chrono::steady_clock::now();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!drawn && std::chrono::steady_clock::now() < until) {
        GrTexturePollFiles();
        AvFrameUpdate(0.02f);
        last = image;
        image = Frame(eye, target, {ground});
        uint32_t chest = 0, glow = 0, red = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x) {
                chest += IsChest(image.At(x, y));
                glow += IsGlow(image.At(x, y));
                red += avgolden::IsRed(image.At(x, y));
            }
        bool same = last.width == image.width && last.height == image.height;
        for (uint32_t y = 0; same && y < m_height; ++y)
            for (uint32_t x = 0; same && x < m_width; ++x)
                same = last.At(x, y) == image.At(x, y);
        if (!same)
            still = std::chrono::steady_clock::now();
        drawn = chest > 200 && glow > 20 && red > 10 && std::chrono::steady_clock::now() - still > std::chrono::milliseconds(500);
        if (!drawn)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(drawn) << "the chest, the glow and the flag show";
    GlExpectGolden("av_objects_chest_item_flags", image);
}

}  // namespace
