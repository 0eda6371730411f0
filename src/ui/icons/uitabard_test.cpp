// Guild tabards: one entry and one material per distinct description,
// shared by the controls that show it and closed with the last; ids reused
// before new ones; stale ids refused softly; the control's size and its
// own-guild updates.
#include "ui/icons/uitabard.h"

#include "engine/gr/textures/grtexture.h"
#include "game/guild/guildcli.h"
#include "ui/icons/uicomposite.h"
#include "ui/icons/uiicons_test_util.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::vector<uint32_t> s_tabardTextures;   // resolutions asked for
std::vector<uint32_t> s_tabardDraws;      // values drawn
// The fake guild client hands out this object's address, so a field changed here is what the next
// emblem lookup sees.
GuildCliEmblem s_ownEmblem = {1, 2, 3, 4, 5, 6, 7};
bool s_hasOwnEmblem = true;

// A texture that may be modified, as the composite module's tabards are.
HGrTexture TabardTexture(uint32_t resolution) {
    // The resolution is recorded because it tells the two sizes apart: 1 for a full tabard, 0 for
    // a small one.
    s_tabardTextures.push_back(resolution);
    const GrDims dims = {64, 128};
    return GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &dims, 0, GR_TEXTURE_ENABLE_MODIFICATION);
}
void TabardDraw(HGrTexture, const void*, uint32_t value) { s_tabardDraws.push_back(value); }

// Fixture that sends the composite module's tabard calls to the recorders above and answers emblem
// lookups from s_ownEmblem. Controls made through Control() are children of m_host, so destroying
// it closes those a test left open.
class UiTabardTest : public uiiconstest::IconsTest {
protected:
    void SetUp() override {
        IconsTest::SetUp();
        s_tabardTextures.clear();
        s_tabardDraws.clear();
        s_hasOwnEmblem = true;
        UiCompositeCalls calls;
        calls.createTabardTexture = TabardTexture;
        calls.drawTabard = TabardDraw;
        UiSetCompositeCalls(&calls);
        // The guild client keeps the fake's address.
        static GuildCliFake s_guild;
        // Guild 0 is the player's own; other guild numbers get null, and so does 0 once a test
        // clears s_hasOwnEmblem.
        s_guild.getEmblem = [](uint32_t g) -> const GuildCliEmblem* {
            return g == 0 && s_hasOwnEmblem ? &s_ownEmblem : nullptr;
        };
        GuildCliSetFake(&s_guild);
        m_host = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 1, FrameDefProc, 0, nullptr);
    }
    // The zero counts prove that each control gave its reference back when m_host went. A test
    // that calls TabardAcquire itself must release as often, or it fails here. The fakes are
    // removed last, after the controls that may call them.
    void BeforeShutdown() override {
        FrameDestroy(m_host);
        EXPECT_EQ(TabardCount(), 0u);
        EXPECT_EQ(TabardMaterialCount(), 0u);
        GuildCliSetFake(nullptr);
        UiSetCompositeCalls(nullptr);
    }
    // The record's address is the create parameter, null for none. Each control gets its own child
    // code, counted from 1.
    FrameId Control(uint32_t styles, const UiCtlTabardRecord* record) {
        const FrameId control = FrameCreate(m_host, styles, int32_t(++m_codes), UiCtlTabardProc,
                                            reinterpret_cast<uintptr_t>(record), nullptr);
        FrameSetRect(control, {10.0f * float(m_codes), 10}, {40, 80});
        return control;
    }
    uint32_t IdOf(FrameId control) { return UiCtlTabardGetId(control); }

    FrameId m_host = 0;
    uint32_t m_codes = 0;
};

TEST_F(UiTabardTest, EqualTabardsShareOneMaterialReleasedWithTheLast) {
    const uint32_t emblem[7] = {9, 8, 7, 6, 5, 4, 3};
    const UiCtlTabardRecord record = {42, emblem};
    const FrameId a = Control(0, &record);
    const FrameId b = Control(0, &record);
    EXPECT_EQ(IdOf(a), IdOf(b));
    EXPECT_EQ(TabardCount(), 1u);
    EXPECT_EQ(TabardGetRefCount(IdOf(a)), 2u);
    // The entry exists as soon as the controls do, but the material is built on first use, so it
    // is checked only after a step.
    Step();
    EXPECT_EQ(TabardMaterialCount(), 1u);
    EXPECT_EQ(s_tabardTextures, (std::vector<uint32_t>{1}));   // built once, full resolution
    EXPECT_EQ(s_tabardDraws, (std::vector<uint32_t>{42}));
    FrameDestroy(a);
    EXPECT_EQ(TabardMaterialCount(), 1u);
    FrameDestroy(b);
    EXPECT_EQ(TabardCount(), 0u);
    EXPECT_EQ(TabardMaterialCount(), 0u);
}

TEST_F(UiTabardTest, SmallAndOverlaidControlsAreOtherTabards) {
    const uint32_t emblem[7] = {1, 1, 1, 1, 1, 1, 1};
    const UiCtlTabardRecord record = {3, emblem};
    const FrameId plain = Control(0, &record);
    const FrameId small = Control(UI_CTL_TABARD_STYLE_SMALL, &record);
    const FrameId overlaid = Control(UI_CTL_TABARD_STYLE_OVERLAY, &record);
    EXPECT_NE(IdOf(plain), IdOf(small));
    EXPECT_NE(IdOf(plain), IdOf(overlaid));
    EXPECT_EQ(TabardCount(), 3u);
    Step();
    EXPECT_EQ(TabardMaterialCount(), 3u);
    std::vector<uint32_t> resolutions = s_tabardTextures;
    // The order in which the controls build their textures is not fixed by the test, hence the
    // sort: one small (0) and two full (1).
    std::sort(resolutions.begin(), resolutions.end());
    EXPECT_EQ(resolutions, (std::vector<uint32_t>{0, 1, 1}));
    // A description differing in one emblem byte is another tabard.
    uint32_t other[7];
    memcpy(other, emblem, sizeof(other));
    // Turns the last word from 1 into 0x101, so a key that left out the end of the emblem would
    // fail here.
    other[6] ^= 0x100;
    const UiCtlTabardRecord otherRecord = {3, other};
    EXPECT_NE(IdOf(Control(0, &otherRecord)), IdOf(plain));
    // No emblem data is a tabard of its own too.
    const UiCtlTabardRecord none = {3, nullptr};
    EXPECT_NE(IdOf(Control(0, &none)), IdOf(plain));
}

TEST_F(UiTabardTest, SettingTheSameTabardAgainKeepsItsEntry) {
    const uint32_t emblem[7] = {4, 4, 4, 4, 4, 4, 4};
    const UiCtlTabardRecord record = {5, emblem};
    const FrameId control = Control(0, &record);
    Step();
    const uint32_t id = IdOf(control);
    // This control is the only holder. Releasing the old reference before taking the new one would
    // drop the count to 0 and close the material, and the next step would record a second texture.
    FrameSendMsg(control, UI_CTL_TABARD_MSG_SET, const_cast<UiCtlTabardRecord*>(&record), nullptr);
    Step();
    EXPECT_EQ(IdOf(control), id);
    EXPECT_EQ(TabardGetRefCount(id), 1u);
    EXPECT_EQ(s_tabardTextures.size(), 1u);   // not rebuilt
}

TEST_F(UiTabardTest, ReleasedIdsComeBackFirstAndStaleIdsAreRefused) {
    TabardDesc descs[4] = {};
    for (uint32_t i = 0; i < 4; ++i)
        descs[i].value = 100 + i;
    const uint32_t a = TabardAcquire(&descs[0]);
    const uint32_t b = TabardAcquire(&descs[1]);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    TabardRelease(a);
    EXPECT_EQ(TabardAcquire(&descs[2]), a);   // the released slot again
    // Slot 1 is taken again and 2 is still held, so no released slot is left and a new id is due.
    EXPECT_EQ(TabardAcquire(&descs[3]), 3u);
    // A stale id (a closed control's, say) changes nothing.
    TabardRelease(3);
    // Cleared so that the line looked for can only come from the second release of id 3.
    m_log->Clear();
    TabardRelease(3);
    EXPECT_TRUE(m_log->Saw(u"Tabard:"));
    EXPECT_EQ(TabardGetMaterial(3), nullptr);
    TabardRelease(999);
    EXPECT_EQ(TabardCount(), 2u);
    TabardRelease(1);
    TabardRelease(2);
    EXPECT_EQ(TabardCount(), 0u);
}

TEST_F(UiTabardTest, TheKeyHasNoLooseBytes) {
    // Two descriptions built field by field compare equal bytewise.
    TabardDesc x, y;
    // Different fill patterns: padding that the assignments skipped would keep 0xAB in one and
    // 0xCD in the other, and memcmp would differ.
    memset(&x, 0xAB, sizeof(x));
    memset(&y, 0xCD, sizeof(y));
    x = TabardDesc{};
    y = TabardDesc{};
    x.value = y.value = 7;
    EXPECT_EQ(memcmp(&x, &y, sizeof(x)), 0);
    const uint32_t id = TabardAcquire(&x);
    EXPECT_EQ(TabardAcquire(&y), id);
    EXPECT_EQ(TabardGetRefCount(id), 2u);
    TabardRelease(id);
    TabardRelease(id);
}

TEST_F(UiTabardTest, OwnGuildControlsFollowTheEmblem) {
    const FrameId own = Control(UI_CTL_TABARD_STYLE_OWN_GUILD, nullptr);
    const uint32_t first = IdOf(own);
    EXPECT_NE(first, 0u);
    s_ownEmblem.colorA = 99;
    FrameBroadcastMsg(UI_MSG_GUILD_EMBLEM_CHANGED, nullptr, nullptr);
    // The id is not compared with first, since released ids are reused and the new tabard may get
    // the same number. The count of 1 is what shows that the old entry was let go.
    EXPECT_NE(IdOf(own), 0u);
    EXPECT_EQ(TabardCount(), 1u);   // the old one went
    // No emblem data: the control keeps what it shows.
    s_hasOwnEmblem = false;
    const uint32_t kept = IdOf(own);
    FrameBroadcastMsg(UI_MSG_GUILD_EMBLEM_CHANGED, nullptr, nullptr);
    EXPECT_EQ(IdOf(own), kept);
    const FrameId none = Control(UI_CTL_TABARD_STYLE_OWN_GUILD, nullptr);
    EXPECT_EQ(IdOf(none), 0u);
    Step();
}

TEST_F(UiTabardTest, TheCapeIsTwiceAsHighAsWide) {
    const FrameId control = Control(0, nullptr);
    struct Case {
        // The result is the largest 1:2 size that fits the offer, capped at 64x128. Offered 40x300
        // the width decides, giving 40x80; offered 100x50 the height does, giving 25x50.
        float w, h, outW, outH;
    } cases[] = {{200, 300, 64, 128}, {40, 300, 40, 80}, {100, 50, 25, 50}, {64, 128, 64, 128}};
    for (const Case& c : cases) {
        FrameSize size = {};
        FrameMeasure(&size, control, {c.w, c.h});
        EXPECT_EQ(size.width, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(size.height, c.outH) << c.w << "x" << c.h;
    }
}

}  // namespace
