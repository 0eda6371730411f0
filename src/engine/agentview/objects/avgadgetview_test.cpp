// Gadgets on real gadget views over the agent views' fixture: selectable
// by their class and not while disabled, the opening that lets the items
// inside out at its execute point, the idle again, the launch and its
// projectile's impact on the trigger clock, the flush, and gadgets or
// flights the client cannot show logged without ending anything.
#include "engine/agentview/objects/avgadgetview.h"

#include "base/rtl/log/log_testing.h"
#include "engine/agentview/avtrigger.h"
#include "engine/agentview/avdevice_fixture.h"
#include "engine/agentview/projectile/avproj.h"
#include "engine/agentview/objects/avitemview.h"
#include "engine/agentview/sound/avsound.h"
#include "engine/composite/comptabard.h"
#include "engine/composite/comptexture.h"
#include "engine/composite/writer/compgear.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "game/const/color.h"
#include "game/item/itemcli.h"

#include <chrono>
#include <limits>
#include <map>
#include <thread>

namespace {

// These ids serve both as the archive's file ids and as the model ids in the gadget records.
constexpr uint32_t kChestFile = 0x4501, kPlainFile = 0x4502;
constexpr AgentId kChest = 30, kLoot = 31, kCatapult = 32;

// Stands in for the gadget client's table. SetUp refills it for each test, and an id that is not
// in it, such as 99, takes the path without data.
std::map<uint32_t, AvGadgetRecord> s_gadgets;
bool GadgetData(uint32_t id, AvGadgetRecord* out) {
    auto found = s_gadgets.find(id);
    if (found == s_gadgets.end())
        return false;
    *out = found->second;
    return true;
}
const char16_t* GadgetName(AgentId) { return u"\x0102"; }
// Effect 0 has no projectile. Other effects name a file under which SetUp stores no model.
uint32_t GadgetEffectFile(uint32_t effect) { return effect ? 0x4503 : 0; }
// Gives every item the plain model, whatever its id.
bool GadgetItemData(uint32_t, ItemCliData* data) {
    *data = {kPlainFile, 3, 0, ITEM_COLOR_PACKED_IDENTITY};
    return true;
}
bool GadgetItemValid(uint32_t) { return true; }
// Returns no sound handle, so the tests run silent.
HSound GadgetPlay(const char16_t*, uint32_t, const CVector3*, float) { return nullptr; }
void GadgetParam(HSound, uint32_t, int32_t) {}

// Puts two small models in the archive, installs fake gadget, item and sound tables, and restarts
// the agent views with three agents. The tests create the views themselves.
class AvGadgetViewTest : public AvDeviceFixture {
protected:
    void SetUp() override {
        AvDeviceFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so this one has to
        // stop by itself.
        if (HasFatalFailure())
            return;
        // The chest can idle and open but has no launch sequence, and the plain model is built
        // with an empty sequence list; the fallbacks in the view are reached through these gaps.
        PutModel(kChestFile, {AV_GADGET_IDLE_ANIMATION, AV_GADGET_ACTIVATE_ANIMATION});
        PutModel(kPlainFile, {});
        // Each record is file, class word and scale percent: gadget 1 is selectable at normal
        // size, gadget 2 is not selectable and is scaled to 150 percent.
        s_gadgets = {{1, {kChestFile, 0x2, 100}}, {2, {kPlainFile, 0x0, 150}}};
        // May be a local, since AvGadgetSetCalls copies it.
        const AvGadgetCalls calls{GadgetData, GadgetName, GadgetEffectFile};
        AvGadgetSetCalls(&calls);
        // The item client keeps the table, not a copy.
        static ItemCliFake fake;
        // The static object outlives a test, so it is reset before its two functions are set
        // again.
        fake = {};
        fake.validate = GadgetItemValid;
        fake.getData = GadgetItemData;
        ItemCliSetFake(&fake);
        const AvSoundCalls sounds{GadgetPlay, GadgetParam};
        AvSoundSetCalls(&sounds);
        AvShutdown();
        AvInit();
        AvSetCamera({0, -1000, -500}, {0, 0, 0});
        MakeAgent(kChest, 100, 0);
        MakeAgent(kLoot, 120, 0);
        MakeAgent(kCatapult, 300, 0);
    }
    // The views are shut down while the fake tables are still installed; the tables are taken away
    // afterwards.
    void TearDown() override {
        AvShutdown();
        ProjsShutdown();
        AvGadgetSetCalls(nullptr);
        ItemCliSetFake(nullptr);
        AvSoundSetCalls(nullptr);
        AvDeviceFixture::TearDown();
    }
    // Builds a model with the given sequences and the launch point that LaunchProjectile asks for,
    // and stores it under the file id. A failed ASSERT leaves only this helper, not the calling
    // SetUp.
    void PutModel(uint32_t file, std::vector<uint32_t> sequences) {
        CModelFile model;
        MdlBuildCharacter(&model, u"gadget.tga", sequences, {AV_GADGET_LAUNCH_POINT});
        std::vector<uint8_t> bytes;
        MdlWriteFile(model, CMdlFileExtras(), &bytes);
        ASSERT_TRUE(m_archive.Put(file, 2, bytes));
    }
    static CGadgetView* Gadget(AgentId agent) { return static_cast<CGadgetView*>(ManagerFindGadget(agent)); }

};

TEST_F(AvGadgetViewTest, AGadgetIsSelectableByItsClassAndNotWhileDisabled) {
    AvGadgetCreate(kChest, 1);
    AvGadgetCreate(kCatapult, 2);
    CGadgetView* chest = Gadget(kChest);
    CGadgetView* catapult = Gadget(kCatapult);
    ASSERT_NE(chest, nullptr);
    ASSERT_NE(catapult, nullptr);
    EXPECT_NE(chest->Model(), nullptr);
    EXPECT_EQ(AvGadgetGetClass(kChest), 0x2u);
    // 150 percent divided by 100.
    EXPECT_FLOAT_EQ(catapult->Scale(), 1.5f);
    EXPECT_EQ(chest->MatchFlags(AV_TYPE_GADGET, nullptr), AV_TYPE_GADGET);
    EXPECT_EQ(chest->MatchFlags(AV_TYPE_ITEM, nullptr), 0u);
    EXPECT_EQ(catapult->MatchFlags(AV_TYPE_GADGET, nullptr), 0u) << "class without bits 1 and 2";

    // Selected first, so that disabling has a selection to clear.
    chest->SetSelected(true);
    AvGadgetSetDisabled(kChest, true);
    EXPECT_FALSE(chest->Flags() & AV_FLAG_SELECTED);
    EXPECT_EQ(chest->MatchFlags(AV_TYPE_GADGET, nullptr), 0u);
    AvGadgetSetDisabled(kChest, false);
    EXPECT_EQ(chest->MatchFlags(AV_TYPE_GADGET, nullptr), AV_TYPE_GADGET);

    AvLabelInfo info{};
    // The null second argument also checks that the extra output is optional.
    chest->GetLabel(&info, nullptr);
    EXPECT_NE(info.name, nullptr);
    EXPECT_EQ(info.argb, 0xFFFFFF00u);
    EXPECT_EQ(info.dimArgb, 0xC0FFFF00u);
    AvSelectArt art{};
    chest->GetSelectArt(false, &art);
    EXPECT_EQ(art.argb, 0x6000FF00u);
}

// The loot is announced as coming from the chest before its own view is created, and it stays
// inactive until the chest's activation trigger fires.
TEST_F(AvGadgetViewTest, OpeningLetsTheItemsInsideOutAtItsExecutePoint) {
    AvGadgetCreate(kChest, 1);
    AvItemSpawnedFrom(kLoot, kChest);
    AvItemCreate(kLoot, 77);
    auto* loot = static_cast<CItemView*>(ManagerFindItem(kLoot));
    ASSERT_NE(loot, nullptr);
    EXPECT_FALSE(loot->Flags() & AV_FLAG_ACTIVE);
    AvGadgetActivate(kChest, 1);
    EXPECT_TRUE(Gadget(kChest)->Flags() & AV_FLAG_ACTIVE);
    // The opening's execute time must fall within this step of 0.01, or be 0 for lack of an event.
    TriggersAdvance(0.01f);
    EXPECT_TRUE(loot->Flags() & AV_FLAG_ACTIVE);
    // No release is left waiting once the loot is out.
    EXPECT_EQ(AvGadgetReleaseCount(), 0u);
    AvGadgetDeactivate(kChest, 0);
    EXPECT_FALSE(Gadget(kChest)->Flags() & AV_FLAG_ACTIVE);
}

// Follows one shot through both triggers. The count is 1 before and after the first step, but for
// different triggers: the launch fires and links the impact in its place.
TEST_F(AvGadgetViewTest, ALaunchFliesItsProjectileAndTheImpactFollowsTheFlight) {
    AvGadgetCreate(kCatapult, 2);
    CGadgetView* catapult = Gadget(kCatapult);
    ASSERT_NE(catapult, nullptr);
    LogCapture log;
    AvGadgetLaunch(kCatapult);
    EXPECT_TRUE(log.Saw(u"Gadget lacks launch animation"));
    const float target[2] = {800, 0};
    // Comes after the launch, so the shot joins that pending trigger instead of making a second
    // one.
    AvGadgetFire(kCatapult, target, 0, 2.0f, 5, 9);
    EXPECT_EQ(catapult->PendingTriggers(), 1u) << "the shot waits on the launch";
    TriggersAdvance(0.01f);
    EXPECT_EQ(catapult->PendingTriggers(), 1u) << "the impact after the flight";
    TriggersAdvance(1.0f);
    EXPECT_EQ(catapult->PendingTriggers(), 1u);
    // The steps after the launch add up to 1.0 + 1.1 = 2.1, which is past the flight time of 2.0.
    TriggersAdvance(1.1f);
    EXPECT_EQ(catapult->PendingTriggers(), 0u);
}

// There is no launch call here, so Fire makes its own launch trigger and Impact its own impact
// trigger, two in all.
TEST_F(AvGadgetViewTest, AFlushFiresTheLaunchAndImpactAndFreesTheShots) {
    AvGadgetCreate(kCatapult, 2);
    CGadgetView* catapult = Gadget(kCatapult);
    ASSERT_NE(catapult, nullptr);
    const float target[2] = {800, 0};
    AvGadgetFire(kCatapult, target, 0, 2.0f, 5, 9);
    AvGadgetImpact(kCatapult, 4, 0);
    EXPECT_EQ(catapult->PendingTriggers(), 2u);
    // Firing the launch links a further impact trigger during the flush, and a count of 0 shows
    // that this one was handled too.
    catapult->FlushActions();
    EXPECT_EQ(catapult->PendingTriggers(), 0u);
    // Destroying a gadget with shots pending cancels them.
    AvGadgetFire(kCatapult, target, 0, 2.0f, 5, 9);
    AvGadgetDestroy(kCatapult);
    EXPECT_EQ(Gadget(kCatapult), nullptr);
    // Moves the clock well past the flight time, so that a trigger left behind by the destroyed
    // view would come due here.
    TriggersAdvance(3.0f);
}

TEST_F(AvGadgetViewTest, GadgetsAndShotsTheClientCannotShowAreLogged) {
    LogCapture log;
    // Id 99 is not in the table: the view exists, but with no model and class 0.
    AvGadgetCreate(kChest, 99);
    ASSERT_NE(Gadget(kChest), nullptr);
    EXPECT_EQ(Gadget(kChest)->Model(), nullptr);
    EXPECT_TRUE(log.Saw(u"has no data"));
    EXPECT_EQ(Gadget(kChest)->MatchFlags(AV_TYPE_GADGET, nullptr), 0u);
    // Both calls must work without a model; their triggers get time 0 and come due in the last
    // step of the test.
    AvGadgetActivate(kChest, 1);
    AvGadgetLaunch(kChest);
    // A known gadget id this time, yet refused because the agent already has a view.
    AvGadgetCreate(kChest, 1);
    EXPECT_TRUE(log.Saw(u"exists"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bad[2] = {nan, 0}, good[2] = {10, 10};
    // One bad value per call: a NaN target, a negative flight time and a NaN flight time. Each is
    // refused before an action is queued.
    AvGadgetFire(kChest, bad, 0, 1.0f, 5, 9);
    AvGadgetFire(kChest, good, 0, -1.0f, 5, 9);
    AvGadgetFire(kChest, good, 0, nan, 5, 9);
    EXPECT_TRUE(log.Saw(u"cannot fly"));
    TriggersAdvance(1.0f);
}

// Returns the first pixel of the largest level, or 0 when the model has no such page or the format
// is not ARGB8888. One pixel is enough here because the test pages start in a single colour.
uint32_t PagePixel(HModel model, uint32_t blitId) {
    // Blits and adjustments queued for the frame's end are done first.
    GrTexturePollFiles();
    HGrTexture texture = nullptr;
    ModelGetTexture(model, blitId, &texture, nullptr);
    if (!texture)
        return 0;
    void* pixels = nullptr;
    uint32_t format = 0;
    Coord2u dims{0, 0};
    IGrTexture2dGetData(IGrTextureFromHandle(texture))->GetLevel(0, &pixels, &format, &dims);
    const uint32_t p = pixels && format == GR_FORMAT_ARGB8888 ? static_cast<const uint32_t*>(pixels)[0] : 0;
    // ModelGetTexture's handle belongs to this function and is closed after the pixel has been
    // read.
    HandleClose(texture);
    return p;
}

// A 16 by 16 page of opaque mid grey with one level, created as modifiable so that it can be
// painted. The caller closes the handle.
HGrTexture GreyPage() {
    std::vector<uint32_t> pixels(16 * 16, 0xFF808080);
    const void* levels[1] = {pixels.data()};
    const GrDims dims{16, 16};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
}

// A gadget's team colour tints its emblem page (else its armour page); a
// party with a guild paints the tabard there instead; a model with neither
// page, or a gadget without a model, stays as it is.
TEST_F(AvGadgetViewTest, TheTeamColourTintsThePageAndAGuildsPartyPaintsItsTabard) {
    // Pages are painted at once rather than a few each frame.
    GrTextureLimitModifications(0);
    AvGadgetCreate(kChest, 1);
    // Uses the loot's agent for a plain gadget; no item view is created in this test.
    AvGadgetCreate(kLoot, 2);
    CGadgetView* chest = Gadget(kChest);
    CGadgetView* plain = Gadget(kLoot);
    ASSERT_TRUE(chest && chest->Model() && plain && plain->Model());
    // The order matters. In the first round only the armour page is set, so the colour falls back
    // to it; in the second the emblem page exists and takes over. The other way round, the emblem
    // page would be tinted again and the armour page would stay grey.
    for (uint32_t blitId : {COMPOSITE_BLIT_ARMOR, COMPOSITE_BLIT_EMBLEM}) {
        SCOPED_TRACE(blitId);
        HGrTexture page = GreyPage();
        ModelSetBlitTexture(chest->Model(), blitId, page);
        HandleClose(page);
        ASSERT_EQ(PagePixel(chest->Model(), blitId), 0xFF808080u);
        AvGadgetSetTeamColor(kChest, 3);
        EXPECT_NE(PagePixel(chest->Model(), blitId), 0xFF808080u) << "tinted";
    }
    // With both pages the emblem page takes the colour: the armour page
    // keeps what it had.
    const uint32_t armour = PagePixel(chest->Model(), COMPOSITE_BLIT_ARMOR);
    // A fresh grey page removes the tint of the loop, so a changed pixel below comes from the
    // tabard call.
    HGrTexture page = GreyPage();
    ModelSetBlitTexture(chest->Model(), COMPOSITE_BLIT_EMBLEM, page);
    HandleClose(page);
    // The tabard's pictures the guild tables name.
    for (const CompositeWriterFile& file : CompositeWriteGear())
        ASSERT_TRUE(m_archive.Put(file.id, file.stream, file.bytes));
    const CompositeTabard tabard{0x11, 0x22, 0x33, 0, 0, 0, 1};
    AvGadgetSetTeamParty(kChest, 3, &tabard);
    // The pictures are read from the archive first.
    HGrTexture emblemPage = nullptr;
    ModelGetTexture(chest->Model(), COMPOSITE_BLIT_EMBLEM, &emblemPage, nullptr);
    ASSERT_NE(emblemPage, nullptr);
    // Polls until the page is ready, sleeping 1 ms each time; after 10000 tries, at least 10
    // seconds, it gives up and lets the checks below decide.
    for (int i = 0; i < 10000 && !IGrTextureIsReady(IGrTextureFromHandle(emblemPage)); ++i) {
        GrTexturePollFiles();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    HandleClose(emblemPage);
    EXPECT_NE(PagePixel(chest->Model(), COMPOSITE_BLIT_EMBLEM), 0xFF808080u) << "the tabard painted";
    // The armour pixel saved earlier has not changed, so the tabard went to the emblem page alone.
    EXPECT_EQ(PagePixel(chest->Model(), COMPOSITE_BLIT_ARMOR), armour);
    // No guild: the party's team colour as a plain tint.
    AvGadgetSetTeamParty(kChest, 5, nullptr);
    // Nothing to paint on: nothing happens.
    AvGadgetSetTeamColor(kLoot, 3);
    AvGadgetSetTeamParty(kLoot, 3, &tabard);
    // 0 is PagePixel's answer for a missing page: neither call gave the model one.
    EXPECT_EQ(PagePixel(plain->Model(), COMPOSITE_BLIT_EMBLEM), 0u);
    // No view exists for agent 999, so the call must simply return.
    AvGadgetSetTeamColor(999, 3);
}

}  // namespace
