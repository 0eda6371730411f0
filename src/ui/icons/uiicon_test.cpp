// The four icon caches through their getters: keys, limits, the empty icon
// for ids that name nothing, the update notice, the skill overlays and the
// icon image lists; and a leak check at teardown.
#include "ui/icons/uiicon.h"

#include "game/const/item.h"
#include "game/const/table.h"
#include "net/cli/gcaccount.h"
#include "ui/icons/uicomposite.h"
#include "ui/icons/uiicon_internal.h"
#include "ui/icons/uiicons_test_util.h"
#include "ui/shell/uiapi.h"
#include "ui/uimsg.h"

#include <string>
#include <vector>

namespace {

struct CompositeCall {
    std::string what;
    uint32_t a, b, c, d;
    bool operator==(const CompositeCall&) const = default;
};
std::vector<CompositeCall> s_compositeCalls;

void IconItem(uint32_t itemId, HGrTexture* texture) {
    s_compositeCalls.push_back({"item", itemId, 0, 0, 0});
    const uint32_t argb = 0xFF000000 | itemId;
    *texture = GrTextureCreateSolidEx(&argb, 0);
}
HGrTexture IconFile(uint32_t fileId, uint32_t flags, uint32_t variant, uint32_t color) {
    s_compositeCalls.push_back({"file", fileId, flags, variant, color});
    const uint32_t argb = 0xFF000000 | (fileId * 1000 + variant);
    return GrTextureCreateSolidEx(&argb, 0);
}

class UiIconTest : public uiiconstest::IconsTest {
protected:
    // The call record is static and outlives a test, so it is cleared here. The local table may go
    // out of scope because UiSetCompositeCalls copies it.
    void SetUp() override {
        IconsTest::SetUp();
        s_compositeCalls.clear();
        UiCompositeCalls calls;
        calls.getItemIcon = IconItem;
        calls.getIconTexture = IconFile;
        UiSetCompositeCalls(&calls);
        m_overlays = UiIconInit();
    }
    // Ends the icon statics first, so that their textures are closed before the table and the rest
    // of the fixture go.
    void BeforeShutdown() override {
        UiIconShutdown();
        UiSetCompositeCalls(nullptr);
    }
    // The getter's answer is a handle of the caller's own.
    uint32_t Keys(UiIconKind kind) { return UiIconGetCache(kind)->Count(); }
    // Lists the keys from least to most recently used. It walks the entries without Lookup, so
    // reading the order does not change it.
    std::vector<uint32_t> Recency(UiIconKind kind) {
        std::vector<uint32_t> keys;
        const TIconCache* cache = UiIconGetCache(kind);
        for (const CIconEntry* entry = cache->Oldest(); entry; entry = cache->Newer(entry))
            keys.push_back(entry->m_key);
        return keys;
    }
    // Checks that a getter gave a texture and closes the caller's handle, which would otherwise
    // count as a leak.
    void Take(HGrTexture texture) {
        ASSERT_NE(texture, nullptr);
        HandleClose(texture);
    }

    HFrameImageList m_overlays = nullptr;
};

TEST_F(UiIconTest, TheStaticsStartAndEndExplicitly) {
    EXPECT_TRUE(UiIconIsInitialized());
    EXPECT_EQ(UiIconGetOverlays(), m_overlays);
    // In the order of UiIconKind: items, PvP items, unlocks, skills.
    const uint32_t limits[UI_ICON_KINDS] = {54, 54, 54, 64};
    for (uint32_t kind = 0; kind < UI_ICON_KINDS; ++kind)
        EXPECT_EQ(UiIconGetCache(UiIconKind(kind))->MaxCount(), limits[kind]);
    UiIconShutdown();
    EXPECT_FALSE(UiIconIsInitialized());
    EXPECT_EQ(UiIconGetCache(UI_ICON_KIND_ITEM), nullptr);
    // Started again so that BeforeShutdown has statics to end, and m_overlays no longer names the
    // closed list.
    m_overlays = UiIconInit();
    EXPECT_TRUE(UiIconIsInitialized());
}

TEST_F(UiIconTest, TheFiftyFifthItemEvictsTheLeastRecentlyUsed) {
    std::vector<HGrTexture> kept;
    // Fills the cache to its limit and keeps each handle, so that item 2 is still held here when
    // its entry is evicted.
    for (uint32_t item = 1; item <= 54; ++item)
        kept.push_back(UiIconGetItem(item));
    Take(UiIconGetItem(1));   // refreshed: item 2 is now the least recent
    Take(UiIconGetItem(55));
    EXPECT_EQ(Keys(UI_ICON_KIND_ITEM), 54u);
    // After the two requests the order is 3 to 54, then 1, then 55: still 54 entries, with item 2
    // gone.
    const std::vector<uint32_t> recency = Recency(UI_ICON_KIND_ITEM);
    EXPECT_EQ(recency.front(), 3u);
    EXPECT_EQ(recency[recency.size() - 2], 1u);
    EXPECT_EQ(recency.back(), 55u);
    // The evicted item's texture stays the holder's; asked again it loads anew.
    EXPECT_EQ(s_compositeCalls.size(), 55u);
    // The count above was 54 first loads plus item 55, as the second request for item 1 was a hit.
    // Item 2 now has to be loaded again.
    Take(UiIconGetItem(2));
    EXPECT_EQ(s_compositeCalls.back(), (CompositeCall{"item", 2, 0, 0, 0}));
    for (HGrTexture texture : kept)
        HandleClose(texture);
}

TEST_F(UiIconTest, PvpVariantsAreEntriesOfTheirOwn) {
    Take(UiIconGetPvpItem(3, 0));
    Take(UiIconGetPvpItem(3, 7));
    Take(UiIconGetPvpItem(3, 7));
    // Three requests leave two entries, 1020 and 1027, and two composite calls, because the second
    // request for variant 7 is a hit.
    EXPECT_EQ(Recency(UI_ICON_KIND_PVP), (std::vector<uint32_t>{3 * 340, 3 * 340 + 7}));
    const ConstItemPvpItem* row = ConstItemPvpGetItem(3);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(s_compositeCalls, (std::vector<CompositeCall>{{"file", row->id, row->flags, 0, row->code3},
                                                            {"file", row->id, row->flags, 7, row->code3}}));
    Take(UiIconGetUnlock(9));
    const ConstItemPvpUnlock* unlock = ConstItemPvpGetUnlock(9);
    EXPECT_EQ(s_compositeCalls.back(), (CompositeCall{"file", unlock->id, unlock->flags, 0, 0}));
    EXPECT_EQ(Recency(UI_ICON_KIND_UNLOCK), (std::vector<uint32_t>{9}));
}

TEST_F(UiIconTest, IdsThatNameNothingGiveTheEmptyIconAndALogLine) {
    // The lambdas capture nothing, so each converts to the plain function pointer in the struct.
    struct Case {
        const char* what;
        HGrTexture (*get)();
    } cases[] = {
        {"item 0", [] { return UiIconGetItem(0); }},
        {"PvP row 0", [] { return UiIconGetPvpItem(0, 0); }},
        {"PvP row past the table", [] { return UiIconGetPvpItem(ITEM_PVP_ITEM_COUNT, 1); }},
        {"PvP variant that would read as the next row", [] { return UiIconGetPvpItem(1, 340); }},
        {"unlock 0", [] { return UiIconGetUnlock(0); }},
        {"unlock past the table", [] { return UiIconGetUnlock(ITEM_PVP_UNLOCK_COUNT); }},
        {"skill 0", [] { return UiIconGetSkill(0); }},
        {"skill past the table", [] { return UiIconGetSkill(CONST_SKILLS); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that a line logged by an earlier one cannot pass for this
        // one's.
        m_log->Clear();
        HGrTexture texture = c.get();
        EXPECT_NE(texture, nullptr);
        HandleClose(texture);
        EXPECT_TRUE(m_log->Saw(u"Icons:"));
    }
    // Neither a composite call nor a cache entry: the ids are refused in the getters, before any
    // cache is asked.
    EXPECT_TRUE(s_compositeCalls.empty());
    for (uint32_t kind = 0; kind < UI_ICON_KINDS; ++kind)
        EXPECT_EQ(Keys(UiIconKind(kind)), 0u);
}

TEST_F(UiIconTest, WithoutTheCompositeModuleIconsAreEmpty) {
    UiSetCompositeCalls(nullptr);
    Take(UiIconGetItem(12));
    Take(UiIconGetPvpItem(2, 1));
    Take(UiIconGetUnlock(2));
    // The empty icon is kept as an entry under item 12, just as a real icon would be.
    EXPECT_EQ(Keys(UI_ICON_KIND_ITEM), 1u);
}

TEST_F(UiIconTest, AChangedItemIsDroppedAndAnnounced) {
    // Static because the listener is a plain function pointer and cannot capture; cleared because
    // it would keep its contents if the test ran again.
    static std::vector<uint32_t> s_updated;
    s_updated.clear();
    const FrameProc listenerProc = [](const FrameMsgHdr* hdr, void* msg, void* out) -> int32_t {
        if (hdr->msgId == UI_MSG_ICON_UPDATED)
            s_updated.push_back(UiMsgValue(msg));
        return FrameCallBaseProc(hdr, msg, out);
    };
    const FrameId listener = FrameCreate(0, 0, 1, listenerProc, 0, nullptr);
    FrameSubscribeMsg(listener, UI_MSG_ICON_UPDATED);
    Take(UiIconGetItem(8));
    Take(UiIconGetItem(9));
    // Drops only item 8, and the listener has been called by the time this returns, as the checks
    // below rely on.
    UiIconItemChanged(8);
    EXPECT_EQ(Recency(UI_ICON_KIND_ITEM), (std::vector<uint32_t>{9}));
    EXPECT_EQ(s_updated, (std::vector<uint32_t>{8}));
    // Forgetting empties the cache but sends nothing, so the listener's count stays at one.
    UiIconForgetItem(9);
    EXPECT_EQ(Keys(UI_ICON_KIND_ITEM), 0u);
    EXPECT_EQ(s_updated.size(), 1u);
    FrameDestroy(listener);
}

TEST_F(UiIconTest, SkillIconsComeFromTheSkillsIconFile) {
    // The skill table's rows name their icons; the alternate one in home
    // regions 5 and 6 only when a row has one.
    uint32_t withIcon = 0;
    // Finds the first skill whose row gives an icon file. With none found, withIcon stays 0 and
    // the check that needs one is passed over.
    for (uint32_t skill = 1; skill < CONST_SKILLS && !withIcon; ++skill)
        if (UiSkillGetIconFileId(skill))
            withIcon = skill;
    EXPECT_EQ(UiSkillGetIconFileId(CONST_SKILLS), 0u);
    if (withIcon) {
        Take(UiIconGetSkill(withIcon));
        EXPECT_EQ(Recency(UI_ICON_KIND_SKILL), (std::vector<uint32_t>{withIcon}));
    }
    // 65 different skills against a limit of 64 leave a full cache. Skills without an icon count
    // too, as their empty icon takes an entry.
    for (uint32_t skill = 1; skill <= 65; ++skill)
        Take(UiIconGetSkill(skill));
    EXPECT_EQ(Keys(UI_ICON_KIND_SKILL), 64u);
}

TEST_F(UiIconTest, IconListsAndSkillDrawing) {
    for (uint32_t flags : {0u, UI_ICON_LIST_OPAQUE}) {
        HFrameImageList list = UiIconImageListCreate(4, flags);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(FrameImageListGetDims(list).x, 56);
        // Every combination of skill, placeholder, marks and dimming draws
        // without touching the skill cache for a placeholder.
        const uint32_t drawFlags[] = {0,
                                      UI_ICON_DRAW_DIMMED,
                                      UI_ICON_DRAW_PLACEHOLDER,
                                      UI_ICON_DRAW_PLACEHOLDER | UI_ICON_DRAW_DIMMED,
                                      UI_ICON_DRAW_MARK_A | UI_ICON_DRAW_MARK_B,
                                      UI_ICON_DRAW_MARK_A | UI_ICON_DRAW_DIMMED};
        for (uint32_t f : drawFlags) {
            // Index 0 takes the no-skill drawing and index 1 a skill, each drawn over by the next
            // set of flags.
            UiIconDrawSkill(list, 0, 0, f);
            UiIconDrawSkill(list, 1, 7, f);
        }
        // Skill 8 is drawn only as a placeholder in this test, so a lookup for it would add an
        // entry and change the count.
        const uint32_t cached = Keys(UI_ICON_KIND_SKILL);
        UiIconDrawSkill(list, 2, 8, UI_ICON_DRAW_PLACEHOLDER);
        EXPECT_EQ(Keys(UI_ICON_KIND_SKILL), cached);
        // Loading skill 7 above may have logged a line with the same prefix, which would satisfy
        // the check below by itself.
        m_log->Clear();
        UiIconDrawSkill(list, 3, CONST_SKILLS + 5, 0);   // a server's skill id past the table
        EXPECT_TRUE(m_log->Saw(u"Icons:"));
        UiIconDrawFile(list, 3, "icon.tga");
        HandleClose(list);
    }
    Step();
}

}  // namespace
