// The icon caches and the skill overlays.
#include "ui/icons/uiicon.h"

#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "game/const/item.h"
#include "game/const/skill.h"
#include "ui/controls/uiclassart.h"
#include "ui/icons/uicomposite.h"
#include "ui/icons/uiicon_internal.h"
#include "ui/shell/uiapi.h"
#include "ui/uimsg.h"

namespace {

constexpr uint32_t SKILL_TEXTURE_FLAGS = 80;
// The overlay images and where they go.
constexpr uint32_t OVERLAY_FRAME = 0;
constexpr uint32_t OVERLAY_EMPTY = 1;
constexpr uint32_t OVERLAY_ELITE = 2;
constexpr uint32_t OVERLAY_MARK_A = 3;
constexpr uint32_t OVERLAY_MARK_B = 4;
// FrameImageListCopy flags: into the second layer, copied or blended.
constexpr uint32_t LAYER_COPY = 2;
constexpr uint32_t LAYER_BLEND = 3;

TIconCache* s_caches[UI_ICON_KINDS];
// Doubles as the initialised flag: UiIconInit asserts on it and UiIconIsInitialized reads it.
HFrameImageList s_overlaysSkills = nullptr;
// This and s_empty are made on first use rather than in UiIconInit, and closed in UiIconShutdown.
HGrTexture s_placeholder = nullptr;
HGrTexture s_empty = nullptr;

// A texture with nothing in it: what an icon that names nothing shows.
HGrTexture EmptyIcon() {
    if (!s_empty) {
        const uint32_t clear = 0;
        s_empty = GrTextureCreateSolidEx(&clear, 0);
    }
    // A duplicate, so that a caller or cache closing its handle leaves the shared one open for the
    // next request.
    return HandleDuplicate(s_empty);
}

// Passes a real handle straight through, ownership included, and turns null into the empty icon,
// so that Load has a texture to return.
HGrTexture OrEmpty(HGrTexture texture) { return texture ? texture : EmptyIcon(); }

class CItemIcons : public TIconCache {
public:
    CItemIcons() : TIconCache(UI_ICON_ITEM_MAX) {}

protected:
    HGrTexture Load(uint32_t itemId) override {
        // Stays null when the table has no getItemIcon or the item has no icon; both end as the
        // empty icon.
        HGrTexture texture = nullptr;
        if (UiGetCompositeCalls().getItemIcon)
            UiGetCompositeCalls().getItemIcon(itemId, &texture);
        return OrEmpty(texture);
    }
};

// Splits the key that UiIconGetPvpItem built: 1027 / 340 gives row 3 and 1027 % 340 gives variant
// 7. The two must use the same factor.
class CPvpIcons : public TIconCache {
public:
    CPvpIcons() : TIconCache(UI_ICON_PVP_MAX) {}

protected:
    HGrTexture Load(uint32_t key) override {
        const ConstItemPvpItem* row = ConstItemPvpGetItem(key / UI_ICON_PVP_VARIANTS);
        const auto getIcon = UiGetCompositeCalls().getIconTexture;
        if (!row || !getIcon)
            return EmptyIcon();
        // The row's first word is its icon file, code3 its colour value.
        return OrEmpty(getIcon(row->id, row->flags, key % UI_ICON_PVP_VARIANTS, row->code3));
    }
};

class CUnlockIcons : public TIconCache {
public:
    CUnlockIcons() : TIconCache(UI_ICON_UNLOCK_MAX) {}

protected:
    HGrTexture Load(uint32_t unlockIndex) override {
        const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(unlockIndex);
        const auto getIcon = UiGetCompositeCalls().getIconTexture;
        if (!row || !getIcon)
            return EmptyIcon();
        // Unlocks have no variants, so the key is the plain index, and variant and colour go in as
        // 0.
        return OrEmpty(getIcon(row->id, row->flags, 0, 0));
    }
};

class CSkillIcons : public TIconCache {
public:
    CSkillIcons() : TIconCache(UI_ICON_SKILL_MAX) {}

protected:
    HGrTexture Load(uint32_t skillId) override {
        const uint32_t fileId = UiSkillGetIconFileId(skillId);
        // The empty icon returned here takes a cache entry like a real one, so the warning comes
        // once per load and not on each request.
        if (!fileId) {
            LogMsg(LOG_SEVERITY_WARNING, "Icons: skill %u has no icon", skillId);
            return EmptyIcon();
        }
        return OrEmpty(GrTextureCreateFromFile(UiArtName(fileId), SKILL_TEXTURE_FLAGS));
    }
};

// Asserts that UiIconInit has run. Callers outside this file's drawing and getters use
// UiIconGetCache, which may return null.
TIconCache* Cache(UiIconKind kind) {
    ASSERT_MSG(s_caches[kind], "s_caches[kind]");
    return s_caches[kind];
}

// Duplicates the cache's handle, so that the entry can be evicted while the caller still holds the
// texture, and the caller's close does not take the entry's handle away.
HGrTexture Shared(UiIconKind kind, uint32_t key) { return HandleDuplicate(Cache(kind)->Lookup(key)); }

// Unlike EmptyIcon this lends the static handle without duplicating it, so callers must not close
// it. If the load gives null, the next call tries again.
HGrTexture Placeholder() {
    if (!s_placeholder)
        s_placeholder = GrTextureCreateFromFile(UiArtName(UI_ICON_PLACEHOLDER_ART), 0);
    return s_placeholder;
}

void DrawTexture(HFrameImageList imgList, uint32_t index, HGrTexture texture) {
    FrameImageListDraw(imgList, index, texture, {0, 0}, 0, 0);
}

// Reads from the shared overlay list, so it needs UiIconInit to have run.
void Overlay(HFrameImageList imgList, uint32_t index, uint32_t overlay, uint32_t layer) {
    FrameImageListCopy(imgList, index, s_overlaysSkills, overlay, layer);
}

}  // namespace

// The returned list is lent, not given: UiIconShutdown closes it. A second call without a shutdown
// between asserts, as it would otherwise lose the first list and caches.
HFrameImageList UiIconInit() {
    ASSERT_MSG(!s_overlaysSkills, "!s_overlaysSkills");
    s_overlaysSkills = FrameImageListCreate(17, 7, 18, {UI_ICON_SIZE, UI_ICON_SIZE}, {256, 128},
                                            UiArtName(UI_ICON_OVERLAY_ART), UI_ICON_OVERLAY_COUNT);
    s_caches[UI_ICON_KIND_ITEM] = new CItemIcons;
    s_caches[UI_ICON_KIND_PVP] = new CPvpIcons;
    s_caches[UI_ICON_KIND_UNLOCK] = new CUnlockIcons;
    s_caches[UI_ICON_KIND_SKILL] = new CSkillIcons;
    return s_overlaysSkills;
}

// Each pointer is tested or may be null, and is cleared afterwards, so a repeated call finds
// nothing to do and UiIconInit can run again. Textures already handed out are separate handles and
// remain their holders' to close.
void UiIconShutdown() {
    if (s_overlaysSkills)
        HandleClose(s_overlaysSkills);
    s_overlaysSkills = nullptr;
    for (TIconCache*& cache : s_caches) {
        delete cache;
        cache = nullptr;
    }
    for (HGrTexture* texture : {&s_placeholder, &s_empty}) {
        if (*texture)
            HandleClose(*texture);
        *texture = nullptr;
    }
}

bool UiIconIsInitialized() { return s_overlaysSkills != nullptr; }

// Only id 0 is refused here. Any other id goes through the cache to getItemIcon, and one without
// an icon comes back as the empty icon.
HGrTexture UiIconGetItem(uint32_t itemId) {
    if (!itemId) {
        LogMsg(LOG_SEVERITY_WARNING, "Icons: item icon asked for item 0");
        return EmptyIcon();
    }
    return Shared(UI_ICON_KIND_ITEM, itemId);
}

HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t variant) {
    // Row 0 is no item, and a variant past the row's share of the key
    // would read as another row's icon.
    if (!pvpIndex || pvpIndex >= ITEM_PVP_ITEM_COUNT || variant >= UI_ICON_PVP_VARIANTS) {
        LogMsg(LOG_SEVERITY_WARNING, "Icons: no PvP item icon %u variant %u", pvpIndex, variant);
        return EmptyIcon();
    }
    // With variant 340 let through, row 1 would give 1 * 340 + 340 = 680, the key of row 2 variant
    // 0.
    return Shared(UI_ICON_KIND_PVP, pvpIndex * UI_ICON_PVP_VARIANTS + variant);
}

HGrTexture UiIconGetUnlock(uint32_t unlockIndex) {
    if (!unlockIndex || unlockIndex >= ITEM_PVP_UNLOCK_COUNT) {
        LogMsg(LOG_SEVERITY_WARNING, "Icons: no unlock icon %u", unlockIndex);
        return EmptyIcon();
    }
    return Shared(UI_ICON_KIND_UNLOCK, unlockIndex);
}

HGrTexture UiIconGetSkill(uint32_t skillId) {
    // Checked before the cache is asked, so a bad id cannot push a good icon out of it.
    if (!skillId || skillId >= CONST_SKILLS) {
        LogMsg(LOG_SEVERITY_WARNING, "Icons: no skill icon %u", skillId);
        return EmptyIcon();
    }
    return Shared(UI_ICON_KIND_SKILL, skillId);
}

// The entry goes before the broadcast, so that a listener asking for the icon from its handler
// gets a fresh load and not the old texture.
void UiIconItemChanged(uint32_t itemId) {
    UiIconForgetItem(itemId);
    FrameBroadcastMsg(UI_MSG_ICON_UPDATED, UiMsgWord(itemId), nullptr);
}

// Drops the entry without telling the windows; UiIconItemChanged is the one that also announces
// it.
void UiIconForgetItem(uint32_t itemId) { Cache(UI_ICON_KIND_ITEM)->Drop(itemId); }

// Both kinds get a second layer on top of the base one: pictures go into the first and the frame,
// marks and dimmed image into the second. The caller closes the list.
HFrameImageList UiIconImageListCreate(uint32_t count, uint32_t flags) {
    HFrameImageList list;
    if (flags & UI_ICON_LIST_OPAQUE) {
        list = FrameImageListCreateEmpty(15, 7, 0x12, {UI_ICON_SIZE, UI_ICON_SIZE});
        FrameImageListPushLayer(list, 0, 7, 0x12);
    } else {
        list = FrameImageListCreateEmpty(21, 0, 0x100000, {UI_ICON_SIZE, UI_ICON_SIZE});
        FrameImageListPushLayer(list, 0, 7, 0);
    }
    FrameImageListSetMaterialFlags(list, 2, 0);
    for (uint32_t i = 0; i < count; ++i)
        FrameImageListAllocIndex(list);
    return list;
}

// The placeholder flag wins over the skill, and a missing skill gives the empty overlay. The base
// overlay is copied first, then the elite overlay and marks are blended onto it, so the order
// matters. For example, flags 0x9 with a valid skill draws its icon, the frame and mark A, then
// dims the lot.
void UiIconDrawSkill(HFrameImageList imgList, uint32_t index, uint32_t skillId, uint32_t flags) {
    ASSERT_MSG(s_overlaysSkills, "s_overlaysSkills");
    const ConstSkillData* skill = skillId ? ConstSkillGetData(skillId) : nullptr;
    if (flags & UI_ICON_DRAW_PLACEHOLDER) {
        DrawTexture(imgList, index, Placeholder());
        Overlay(imgList, index, OVERLAY_FRAME, LAYER_COPY);
    } else if (skill) {
        // Uses the cache's own handle for the length of the draw. Shared would return a duplicate
        // that had to be closed.
        DrawTexture(imgList, index, Cache(UI_ICON_KIND_SKILL)->Lookup(skillId));
        Overlay(imgList, index, OVERLAY_FRAME, LAYER_COPY);
        if (skill->flags & CONST_SKILL_FLAG_ELITE)
            Overlay(imgList, index, OVERLAY_ELITE, LAYER_BLEND);
    } else {
        // A skill id past the table draws as no skill.
        if (skillId)
            LogMsg(LOG_SEVERITY_WARNING, "Icons: no skill %u to draw", skillId);
        Overlay(imgList, index, OVERLAY_EMPTY, LAYER_COPY);
    }
    // Mark B goes in before mark A, so with both flags A is blended over B.
    if (flags & UI_ICON_DRAW_MARK_B)
        Overlay(imgList, index, OVERLAY_MARK_B, LAYER_BLEND);
    if (flags & UI_ICON_DRAW_MARK_A)
        Overlay(imgList, index, OVERLAY_MARK_A, LAYER_BLEND);
    // Dimmed after the overlays, so that the frame and marks dim too: the
    // composed image, desaturated, replaces the overlay layer, which would
    // otherwise show undimmed over it.
    if (flags & UI_ICON_DRAW_DIMMED) {
        FramePoint dims, pos;
        // This handle is the function's own and is closed below; dims and pos are filled in but
        // not needed.
        HGrTexture argb = FrameImageListGetArgb(imgList, index, &dims, &pos);
        GrTextureAdjust(argb, 0, 1, 0, 0.25f, 1);
        FrameImageListDraw(imgList, index, argb, {0, 0}, 0, LAYER_COPY);
        HandleClose(argb);
    }
}

// The name must be neither null nor empty. The file is loaded on each call, outside the four
// caches, and the handle is closed once drawn; the frame still needs UiIconInit.
void UiIconDrawFile(HFrameImageList imgList, uint32_t index, const char* fileName) {
    ASSERT_MSG(fileName && fileName[0], "filename && filename[0]");
    HGrTexture texture = GrTextureCreateFromFile(fileName, 0);
    DrawTexture(imgList, index, texture);
    HandleClose(texture);
    Overlay(imgList, index, OVERLAY_FRAME, LAYER_COPY);
}

// Does not assert as Cache does, so that tests can see the null after a shutdown.
TIconCache* UiIconGetCache(UiIconKind kind) { return s_caches[kind]; }
HFrameImageList UiIconGetOverlays() { return s_overlaysSkills; }
