// The skill image control: the icon model over its frame cell, the
// overlay children for the skill's passing states, and the requirement
// marks that follow the target, the combo and the weapon in hand.
#include "ui/game/skills/gmskimage.h"

#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "base/file/file.h"
#include "engine/agentview/agentview.h"
#include "game/char/charcli.h"
#include "game/item/itemui.h"
#include "game/mission/missioncli.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/skills/gmskimage_internal.h"
#include "ui/game/skills/gmskmatblocks.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/skills/gmsktexcache.h"
#include "ui/game/skills/gmskworld.h"

#include <cstring>

namespace {

// The character views' combo state (their status dot) changed: {agent,
// state}. Broadcast by the views' effects (engine/agentview/action).
constexpr uint32_t UI_MSG_AGENT_STATUS_DOT = 0x1000000A;

// This is bit 5, the mask form of ICON_LAYER below: OnBuildContent tests it and DropIcon
// invalidates it, so the two constants must change together.
constexpr uint32_t LAYER5 = 0x20;
constexpr uint32_t ICON_LAYER = 5;
constexpr uint32_t ICON_LAYER_CLASS = 6;
constexpr uint32_t ICON_MATERIAL_FLAGS = 994;
constexpr uint32_t OVERLAY_STYLES = FRAME_STYLE_FILL_PARENT;
// The key label does not fill the image as the other overlays do; OnLayout gives it its place.
constexpr uint32_t KEY_STYLES = FRAME_STYLE_RELAYOUT_PARENT;
constexpr uint32_t EMPTY_SKILL_ICON = 265559;
constexpr uint32_t FRAMES_TEXTURE = 265556;
constexpr uint32_t FALLBACK_COLOR = 0xC0404040;
constexpr uint32_t ICON_CACHE_KEEP = 100;
constexpr uint32_t ICON_VERTEX_FORMAT = 769;   // position and two coordinate sets
constexpr uint32_t ATLAS_CELLS = 12;
// Cells come in pairs, the elite one right after its plain one, so 9 is the elite partner of this
// cell.
constexpr uint32_t CELL_PLAIN = 8;
constexpr uint32_t CONVERTED_FORMAT = 15;
// Icons are converted unless bit 0x8000 is set and bit 0x200 is clear: caps of 0x8000 leave them
// alone, while 0x8200, 0x0200 and 0 all lead to conversion.
constexpr uint32_t CAPS_CONVERT_MASK = 0x8200;
constexpr uint32_t CAPS_CONVERT_NOT_NEEDED = 0x8000;

// The fields must stay in the order ICON_VERTEX_FORMAT describes. The first coordinate set crops
// the icon, the second picks a cell of the frame atlas.
struct IconVertex {
    float x, y, z;
    float u0, v0;
    float u1, v1;
};

// Cell origins in the 256 x 256 atlas, by geoset index.
constexpr uint32_t s_cells[ATLAS_CELLS][2] = {{0, 56},   {56, 56},  {112, 56}, {168, 56}, {0, 112},  {56, 112},
                                              {112, 0},  {168, 0},  {0, 0},    {56, 0},   {112, 112}, {168, 112}};

// Counts class registrations, but only for the icon cache, which lives from the first to the last.
// The handles below are made on registration and must be null when it starts.
uint32_t s_registrations = 0;
// Bound only as the third texture of desaturated materials.
HGrTexture s_fallbackTexture = nullptr;
HGrTexture s_framesTexture = nullptr;
HGrMaterial s_emptyMaterial = nullptr;
HGrMaterial s_emptyDesaturatedMaterial = nullptr;
// Shares its index with s_cells and is shared by all images; BuildIconModel picks from it without
// taking ownership.
HGrGeoset s_geosets[ATLAS_CELLS] = {};

// The overlays: procedure and depth priority by child code.
struct OverlayClass {
    FrameProc proc;
    int32_t priority;
};
// Show indexes this table with the child code, so the rows must follow the order of the overlay
// codes. The priorities 0 to 14 are each used once, so no two overlays tie.
const OverlayClass s_overlays[GM_SKILL_OVERLAYS] = {
    {GmSkillMarkAProc, 8},     {GmSkillRechargeProc, 3}, {GmSkillCaptureProc, 14}, {GmSkillDurationProc, 2},
    {GmSkillVeilProc, 11},     {GmSkillOverlayBProc, 12}, {GmSkillKeyProc, 10},    {GmSkillLoadingProc, 0},
    {GmSkillOverlayCProc, 13}, {GmSkillAnimationProc, 6}, {GmSkillMarkDProc, 9},  {GmSkillWarningProc, 7},
    {GmSkillClockProc, 4},     {GmSkillMarksProc, 1},     {GmSkillOverlayEProc, 5},
};

// Insets the atlas coordinates by 1/512, half a texel of the 256 texture, so that filtering does
// not pull in the neighbouring cell. Cell 1 starts at x = 56, which gives u0 = 0.21875 + 0.00195 =
// 0.2207 and u1 = 0.4375 - 0.00195 = 0.4355.
HGrGeoset MakeCellGeoset(uint32_t index) {
    const float x = float(s_cells[index][0]), y = float(s_cells[index][1]);
    const float u0 = x / 256 + 1.0f / 512, u1 = (x + 56) / 256 - 1.0f / 512;
    const float v0 = y / 256 + 1.0f / 512, v1 = (y + 56) / 256 - 1.0f / 512;
    // The unit square, y up: the icon's outer sixteenth is cropped.
    const IconVertex vertices[4] = {{0, 0, 0, 0.0625f, 0.9375f, u0, v1},
                                    {1, 0, 0, 0.9375f, 0.9375f, u1, v1},
                                    {0, 1, 0, 0.0625f, 0.0625f, u0, v0},
                                    {1, 1, 0, 0.9375f, 0.0625f, u1, v0}};
    // Both triangles wind the same way and share the edge between vertices 1 and 2.
    static const uint16_t s_indices[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, ICON_VERTEX_FORMAT, vertices, 6, s_indices, 0);
}

// The frame texture must exist before this is called. The fallback comes last in the array so that
// the plain material can leave it out by passing a count of 2. The caller owns the returned
// handle.
HGrMaterial MakeIconMaterial(HGrTexture icon, bool desaturated) {
    const GmSkMatBlock& block = desaturated ? g_gmSkIconDesaturatedBlock : g_gmSkIconBlock;
    HGrTexture textures[3] = {icon, s_framesTexture, s_fallbackTexture};
    return GrMaterialCreateBinary(block.bytes, block.data, desaturated ? 3 : 2, textures, 0, nullptr,
                                  ICON_MATERIAL_FLAGS);
}

// The order matters: the two textures come before the materials that bind them, and the cache
// format is set before the first icon is requested from the cache.
void RegisterClass() {
    if (s_registrations++ == 0) {
        ASSERT_MSG(!IconCacheExists(), "!s_iconTextureCache");
        IconCacheCreate();
    }
    ASSERT_MSG(!s_fallbackTexture, "!sm_desaturationFallbackTexture");
    ASSERT_MSG(!s_framesTexture, "!sm_framesTexture");
    const uint32_t fallback = FALLBACK_COLOR;
    s_fallbackTexture = GrTextureCreateSolid(&fallback);
    s_framesTexture = GrTextureCreateFromFile(UiArtName(FRAMES_TEXTURE), 16);
    if ((GrDeviceGetMetric(FrameGetDevice(), GR_METRIC_CAPS) & CAPS_CONVERT_MASK) != CAPS_CONVERT_NOT_NEEDED) {
        const IconCacheFormat format{CONVERTED_FORMAT, 64, 64};
        IconCacheSetFormat(&format);
    }
    HGrTexture empty = nullptr;
    // This takes a cache reference, which UnregisterClass gives back, and a texture handle, which
    // is closed below once both materials are made.
    IconCacheAddRef(EMPTY_SKILL_ICON, &empty);
    s_emptyDesaturatedMaterial = MakeIconMaterial(empty, true);
    s_emptyMaterial = MakeIconMaterial(empty, false);
    HandleClose(empty);
    for (uint32_t i = 0; i < ATLAS_CELLS; ++i) {
        ASSERT_MSG(!s_geosets[i], "!sm_iconGeosets[i]");
        s_geosets[i] = MakeCellGeoset(i);
    }
}

// Undoes RegisterClass. The empty icon's cache reference has to go back before the last
// registration destroys the cache.
void UnregisterClass() {
    HandleClose(s_fallbackTexture);
    s_fallbackTexture = nullptr;
    IconCacheRelease(EMPTY_SKILL_ICON);
    HandleClose(s_emptyMaterial);
    HandleClose(s_emptyDesaturatedMaterial);
    HandleClose(s_framesTexture);
    s_emptyMaterial = s_emptyDesaturatedMaterial = nullptr;
    s_framesTexture = nullptr;
    // The test decrements after comparing, so the unsigned index runs from 11 down to 0 and the
    // loop ends without using a wrapped value.
    for (uint32_t i = ATLAS_CELLS; i-- > 0;) {
        HandleClose(s_geosets[i]);
        s_geosets[i] = nullptr;
    }
    // Checked before the decrement, since a count of 0 would wrap and the cache would never be
    // destroyed.
    ASSERT_MSG(s_registrations, "s_iconTextureCacheReferenceCount");
    if (--s_registrations == 0)
        IconCacheDestroy();
}

// The events that can change whether a combo or weapon requirement is met. Each needs a case in
// OnUiMessage, which ignores ids it does not know.
const uint32_t s_warnMessages[] = {UI_MSG_AGENT_CONDITION_CHANGED, UI_MSG_AGENT_STATUS_DOT,
                                   UI_MSG_AGENT_SELECTION_CHANGED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED};

// One image. Which overlays are up is not stored in fields: an overlay is on when a child with its
// code exists, and RefreshStateOverlays reads the children to decide which may be seen. The icon's
// material and model are built on demand and dropped whenever the skill or the desaturation
// changes.
class CSkillImage : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        RefreshRequirements();
        // The style is read here to subscribe, so setting it on a live image would not start the
        // messages.
        if (FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)) {
            m_subscribed = true;
            for (uint32_t id : s_warnMessages)
                FrameSubscribeMsg(m_frameId, id);
        }
    }
    // Closes the image's own handles and returns its cache reference; the id is zeroed so that the
    // reference cannot be released twice.
    void OnDestroy() override {
        DropIcon();
        if (m_skillIconFileId)
            IconCacheRelease(m_skillIconFileId);
        m_skillIconFileId = 0;
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!(content->layers & LAYER5))
            return;
        // DropIcon may have cleared the model since the last build, so it is made here if needed.
        BuildIconModel();
        // The geosets are unit squares, so scaling by the content size makes the icon fill the
        // frame: a 64 x 64 frame stretches vertex (1, 1) to (64, 64).
        const GrVector3 scale{content->width, content->height, 1}, offset{0, 0, 0};
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleTranslate(GR_TRANSFORM_WORLD, &scale, &offset);
        // The model must take the transform before the pop, which puts back the world matrix of
        // whoever is building the content.
        GrModelSetTransform(m_iconModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        FrameSetContentModels(m_frameId, 1, &m_iconModel, ICON_LAYER);
        // An icon file that is not in the archive yet gets the loading overlay, which receives the
        // file id at creation. SetSkill removes it when the skill changes.
        if (m_skillIconFileId && !ArchiveFileExists(nullptr, m_skillIconFileId, 0) &&
            !FrameGetChild(m_frameId, GM_SKILL_OVERLAY_LOADING))
            Show(GM_SKILL_OVERLAY_LOADING, m_skillIconFileId);
    }
    void OnLayout(const FrameMsgSize* size) override {
        const FrameId key = FrameGetChild(m_frameId, GM_SKILL_OVERLAY_KEY);
        if (!key)
            return;
        // The key label sits in the top-right corner.
        FrameRect margins{0, 0, size->width, size->height};
        FramePlaceMargins(key, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT, &margins, nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (notify->childCode == GM_SKILL_OVERLAY_CLOCK && notify->notifyId == GM_SKILL_CLOCK_NOTIFY_DONE) {
            // The clock may have been hiding the animation and holding back the warning, so the
            // remaining overlays are judged again once it is gone.
            FrameDestroy(notify->childId);
            RefreshStateOverlays();
        }
    }

    // ---- The control messages.

    void GetIconModel(GmSkillImageIconModel* out) {
        ASSERT_MSG(out, "out");
        // Works before the first content build too, as the model is made on demand. The caller
        // gets a clone, so a later DropIcon closes only the image's own handle.
        BuildIconModel();
        *out = {GrModelClone(m_iconModel), {0, 0}, {1.0f, 1.0f}};
    }
    void SetAgent(uint32_t agentId) {
        if (agentId == m_agentId)
            return;
        // Agent 0 means no agent: RefreshRequirements then checks neither combo nor weapon, and
        // only what the skill itself provides can be marked.
        m_agentId = agentId;
        RefreshRequirements();
    }
    void SetRecharge(const GmSkillImageRecharge* recharge) {
        const GmSkillImageRecharge r = recharge ? *recharge : GmSkillImageRecharge{0, 0};
        // A finished recharge removes the overlay. A null message reads as 0 of 0 and also ends
        // here, before the division.
        if (r.current >= r.total) {
            if (Remove(GM_SKILL_OVERLAY_RECHARGE))
                RefreshStateOverlays();
            return;
        }
        // The fraction is sent on every call, for example 3000 of 12000 as 0.25, but the other
        // overlays are judged again only when this one has just appeared.
        const bool made = Show(GM_SKILL_OVERLAY_RECHARGE);
        float fraction = float(r.current) / float(r.total);
        FrameSendMsg(Child(GM_SKILL_OVERLAY_RECHARGE), GM_SKILL_OVERLAY_MSG_SET, &fraction, nullptr);
        if (made)
            RefreshStateOverlays();
    }
    void SetAdrenalineTimer(const float* seconds) {
        ASSERT_MSG(seconds, "seconds");
        // The timer is dropped when no recharge overlay is up, so SetRecharge has to come first.
        if (const FrameId recharge = Child(GM_SKILL_OVERLAY_RECHARGE)) {
            float value = *seconds;
            FrameSendMsg(recharge, GM_SKILL_OVERLAY_MSG_SET2, &value, nullptr);
        }
    }
    void SetDesaturated(bool desaturated) {
        if (desaturated == m_desaturated)
            return;
        m_desaturated = desaturated;
        // The two looks use different materials, so the icon is dropped and the next content build
        // makes it with the other one.
        DropIcon();
    }
    void SetDuration(const GmSkillImageTimes* times) {
        const GmSkillImageTimes t = times ? *times : GmSkillImageTimes{0, 0};
        // Null and a remaining time of zero both remove the bar. No state refresh follows, because
        // the duration bar neither hides other overlays nor is hidden by them.
        if (!(t.remaining > 0)) {
            Remove(GM_SKILL_OVERLAY_DURATION);
            return;
        }
        // The colour depends only on the skill and the style, so it is sent once, when the bar is
        // made; SetSkill sends it again if the skill changes under a visible bar.
        if (Show(GM_SKILL_OVERLAY_DURATION)) {
            uint32_t color = DurationColor();
            FrameSendMsg(Child(GM_SKILL_OVERLAY_DURATION), GM_SKILL_OVERLAY_MSG_SET, &color, nullptr);
        }
        GmSkillImageTimes copy = t;
        FrameSendMsg(Child(GM_SKILL_OVERLAY_DURATION), GM_SKILL_OVERLAY_MSG_SET2, &copy, nullptr);
    }
    void SetKey(uint32_t key) {
        // GM_SKILL_IMAGE_NO_KEY is the highest value accepted and means no label; anything below
        // it is a key.
        ASSERT_MSG(key <= GM_SKILL_IMAGE_NO_KEY, "key <= KEYS");
        if (key == GM_SKILL_IMAGE_NO_KEY) {
            Remove(GM_SKILL_OVERLAY_KEY);
            return;
        }
        Show(GM_SKILL_OVERLAY_KEY);
        // The key travels in the message pointer itself, not behind it.
        FrameSendMsg(Child(GM_SKILL_OVERLAY_KEY), GM_SKILL_OVERLAY_MSG_SET, reinterpret_cast<void*>(uintptr_t(key)),
                     nullptr);
        // Makes OnLayout run again, which puts the label in its corner.
        FrameInvalidateLayout(m_frameId);
    }
    void SetClock(const GmSkillImageTimes* times) {
        const GmSkillImageTimes t = times ? *times : GmSkillImageTimes{0, 0};
        // Null or no time left removes the clock early; a clock that runs out by itself is removed
        // in OnChildNotify.
        if (!(t.remaining > 0)) {
            if (Remove(GM_SKILL_OVERLAY_CLOCK))
                RefreshStateOverlays();
            return;
        }
        const bool made = Show(GM_SKILL_OVERLAY_CLOCK);
        GmSkillImageTimes copy = t;
        FrameSendMsg(Child(GM_SKILL_OVERLAY_CLOCK), GM_SKILL_OVERLAY_MSG_SET, &copy, nullptr);
        if (made)
            RefreshStateOverlays();
    }
    void SetWarn(bool warn) {
        if (warn == m_warnFlag)
            return;
        // Only the wish is stored. RefreshStateOverlays decides whether the warning shows, since
        // other overlays can hold it back.
        m_warnFlag = warn;
        RefreshStateOverlays();
    }
    void SetSkill(uint32_t skillId) {
        // Skill ids come from the server: one the table does not hold shows
        // the empty icon.
        if (skillId && !GmSkillRow(skillId)) {
            LogMsg(LOG_SEVERITY_ERROR, "Skill image: unknown skill %u", skillId);
            skillId = 0;
        }
        // Compared after unknown ids became 0, so an unknown skill on an already empty image
        // changes nothing.
        if (skillId == m_skillId)
            return;
        m_skillId = skillId;
        DropIcon();
        Remove(GM_SKILL_OVERLAY_LOADING);
        // The image holds one cache reference, for the icon file in m_skillIconFileId. The old one
        // is returned before the field is overwritten, as its id would be lost otherwise.
        if (m_skillIconFileId)
            IconCacheRelease(m_skillIconFileId);
        m_skillIconFileId = 0;
        if (m_skillId) {
            m_skillIconFileId = GmSkillIconFileId(m_skillId);
            // Only the reference is taken here; BuildIconModel fetches the texture when the icon
            // is next needed.
            if (m_skillIconFileId)
                IconCacheAddRef(m_skillIconFileId);
        }
        if (const FrameId bar = Child(GM_SKILL_OVERLAY_DURATION)) {
            uint32_t color = DurationColor();
            FrameSendMsg(bar, GM_SKILL_OVERLAY_MSG_SET, &color, nullptr);
        }
        // Combo and weapon needs belong to the skill, so the marks are worked out again even
        // though agent and target stayed the same.
        RefreshRequirements();
    }
    void PlayCapture() {
        // A capture already playing starts again.
        Remove(GM_SKILL_OVERLAY_CAPTURE);
        const FrameId capture =
            FrameCreate(m_frameId, OVERLAY_STYLES, GM_SKILL_OVERLAY_CAPTURE, GmSkillCaptureProc, 0, nullptr);
        FrameSetPriority(capture, s_overlays[GM_SKILL_OVERLAY_CAPTURE].priority);
    }
    // Shows (creating when absent) or removes a plain overlay.
    void Toggle(int32_t code, bool on, bool refresh) {
        // Callers ask for the refresh only for the veil and the animation, the two toggled
        // overlays that RefreshStateOverlays looks at. The others show independently.
        const bool changed = on ? Show(code) : Remove(code);
        if (refresh && changed)
            RefreshStateOverlays();
    }

    // ---- UI messages (only with the warn style).

    void OnUiMessage(uint32_t msgId, const void* msg) {
        switch (msgId) {
        case UI_MSG_AGENT_CONDITION_CHANGED:
            // A condition on an agent that is not the current target cannot change the combo
            // result.
            if (msg && static_cast<const UiMsgAgentCondition*>(msg)->agentId == AvSelectGetTarget())
                RefreshRequirements();
            break;
        case UI_MSG_AGENT_STATUS_DOT:
        case UI_MSG_AGENT_SELECTION_CHANGED: RefreshRequirements(); break;
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED: {
            // {inventory, item, equipment slot}
            if (!m_agentId || !msg)
                break;
            // Copied out so that the payload is read as three words without assuming its type.
            // Slot 0 is the one RefreshRequirements reads the weapon from, so changes in other
            // slots are ignored.
            uint32_t words[3];
            std::memcpy(words, msg, sizeof words);
            if (words[0] == GmSkillWorldAgentInventory(m_agentId) && words[2] == 0)
                RefreshRequirements();
            break;
        }
        default: break;
        }
    }

    bool m_desaturated = false;
    // Owned in every case, even when it stands for the shared empty icon. Null means it must be
    // built.
    HGrMaterial m_material = nullptr;
    HGrModel m_iconModel = nullptr;
    uint32_t m_skillId = 0;
    // Nonzero exactly while the image holds a cache reference to that file.
    uint32_t m_skillIconFileId = 0;
    bool m_warnFlag = false;
    uint32_t m_agentId = 0;
    // Lets the control procedure drop UI messages for images without the warn style.
    bool m_subscribed = false;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }

    // True when the overlay was made.
    bool Show(int32_t code, uintptr_t createParam = 0) {
        // An overlay that is already up is left as it is, and createParam is then unused; new
        // values have to go by message.
        if (Child(code))
            return false;
        const FrameId child = FrameCreate(m_frameId, code == GM_SKILL_OVERLAY_KEY ? KEY_STYLES : OVERLAY_STYLES, code,
                                          s_overlays[code].proc, createParam, nullptr);
        FrameSetPriority(child, s_overlays[code].priority);
        FrameSetMouseFlags(child, 0, ~0u);
        return true;
    }
    // True when there was one.
    bool Remove(int32_t code) {
        const FrameId child = Child(code);
        if (!child)
            return false;
        FrameDestroy(child);
        return true;
    }

    // The model is built from the material, so both go together. Invalidating the layer makes
    // OnBuildContent run and build them anew.
    void DropIcon() {
        if (m_iconModel)
            HandleClose(m_iconModel);
        if (m_material)
            HandleClose(m_material);
        m_iconModel = nullptr;
        m_material = nullptr;
        FrameInvalidateLayers(m_frameId, LAYER5);
    }

    // Fills in whichever of material and model is missing, so repeated calls cost nothing until
    // DropIcon clears them.
    void BuildIconModel() {
        const ConstSkillData* row = m_skillId ? GmSkillRow(m_skillId) : nullptr;
        if (!m_material) {
            if (row && m_skillIconFileId) {
                HGrTexture icon = nullptr;
                IconCacheGet(m_skillIconFileId, &icon);
                m_material = MakeIconMaterial(icon, m_desaturated);
                // The cache's handle was needed only to make the material; the image's claim on
                // the file is the reference taken in SetSkill.
                HandleClose(icon);
            } else {
                // A duplicate of the shared material, so that DropIcon can close m_material
                // without asking where it came from.
                m_material = HandleDuplicate(m_desaturated ? s_emptyDesaturatedMaterial : s_emptyMaterial);
            }
        }
        if (!m_iconModel) {
            uint32_t cell = CELL_PLAIN;
            if (row) {
                // Without this style every type uses the plain cell. With it, a type 6 skill of
                // profession 10 starts at cell 10, and if it is elite it ends at 11, the atlas
                // cell at (168, 112).
                if (FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME)) {
                    switch (row->type) {
                    case 8: cell = 0; break;
                    case 6: cell = row->profession == 10 ? 10 : 2; break;
                    case 4: cell = 4; break;
                    default: cell = 6; break;
                    }
                }
                // Relies on the elite cell following its plain partner in s_cells.
                if (GmSkillIsElite(*row))
                    ++cell;
            }
            HGrGeoset geoset = s_geosets[cell];
            m_iconModel = GrModelCreate(1, &geoset, &m_material, nullptr, nullptr);
            GrModelSetLayer(m_iconModel, ICON_LAYER_CLASS);
        }
    }

    // Splits on the same types, and on profession 10 for type 6, as the cell choice in
    // BuildIconModel, so bar and frame agree. Without a skill the bar is white, and without the
    // type style it has one neutral colour.
    uint32_t DurationColor() const {
        const ConstSkillData* row = m_skillId ? GmSkillRow(m_skillId) : nullptr;
        if (!row)
            return 0xFFFFFFFF;
        if (!FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME))
            return 0xFFC3C1BB;
        switch (row->type) {
        case 4: return 0xFFE93DB5;
        case 6: return row->profession == 10 ? 0xFFBE9F49 : 0xFFA8D438;
        case 8: return 0xFFDFB13E;
        default: return 0xFF4E9C49;
        }
    }

    // Settles which of the competing overlays is seen. Veil, clock and animation rank in that
    // order and only the first present is shown. With clock, animation and recharge all up, the
    // clock shows, the animation hides, and the recharge stays visible because only a shown veil
    // or animation hides it.
    void RefreshStateOverlays() {
        uint32_t shown = 0;   // bits by child code
        auto present = [this](int32_t code) { return Child(code); };
        if (const FrameId veil = present(GM_SKILL_OVERLAY_VEIL)) {
            FrameShow(veil, 1);
            shown = 1u << GM_SKILL_OVERLAY_VEIL;
        }
        if (const FrameId clock = present(GM_SKILL_OVERLAY_CLOCK)) {
            FrameShow(clock, shown ? 0 : 1);
            if (!shown)
                shown = 1u << GM_SKILL_OVERLAY_CLOCK;
        }
        if (const FrameId animation = present(GM_SKILL_OVERLAY_ANIMATION)) {
            FrameShow(animation, shown ? 0 : 1);
            if (!shown)
                shown = 1u << GM_SKILL_OVERLAY_ANIMATION;
        }
        if (const FrameId recharge = present(GM_SKILL_OVERLAY_RECHARGE)) {
            const uint32_t hiding = 1u << GM_SKILL_OVERLAY_VEIL | 1u << GM_SKILL_OVERLAY_ANIMATION;
            FrameShow(recharge, shown & hiding ? 0 : 1);
            // Set even when the recharge is hidden; it then changes nothing, as a veil or
            // animation bit is already there and either one holds back the warning.
            shown |= 1u << GM_SKILL_OVERLAY_RECHARGE;
        }
        // The marks stay visible in any case. Only failed ones count here, since they already tell
        // the player what the warning would.
        if (const FrameId marks = present(GM_SKILL_OVERLAY_MARKS)) {
            int32_t failed = 0;
            FrameSendMsg(marks, GM_SKILL_MARKS_MSG_GET_FAILED, nullptr, &failed);
            if (failed)
                shown |= 1u << GM_SKILL_OVERLAY_MARKS;
        }
        // The warning is the last resort: it appears only if asked for and nothing above has
        // claimed the image. It is created and destroyed rather than hidden.
        if (m_warnFlag && !shown) {
            Show(GM_SKILL_OVERLAY_WARNING);
        } else {
            Remove(GM_SKILL_OVERLAY_WARNING);
        }
    }

    // Works out three marks, the combo the skill provides, the one it needs and the weapon it
    // needs, then passes them to the marks overlay. It must run after any change of skill, agent,
    // target or held weapon, because nothing is remembered between calls.
    void RefreshRequirements() {
        const ConstSkillData* row = m_skillId ? GmSkillRow(m_skillId) : nullptr;
        // The combo this skill provides.
        uint32_t provided = GM_SKILL_PROVIDED_LINK_NONE;
        if (row) {
            // Combo states 1, 2 and 3 map to links 1, 2 and 0. Only a skill with none of these
            // falls back to a link chosen by its type.
            switch (GmSkillComboState(*row)) {
            case 1: provided = 1; break;
            case 2: provided = 2; break;
            case 3: provided = 0; break;
            default:
                provided = row->type == 4 ? 4 : row->type == 6 ? 3 : row->type == 25 ? 5 : GM_SKILL_PROVIDED_LINK_NONE;
                break;
            }
        }
        // The combo it needs of the target.
        uint32_t combo = GM_SKILL_COMBO_NONE;
        bool comboFailed = false;
        // The target is the local player's selection, so it says something only about the
        // controlled agent's skills.
        if (row && m_agentId && m_agentId == CharCliAgentGetControlled()) {
            const uint32_t req = GmSkillComboRequirement(*row) & 0x1F;
            if (req) {
                // Stays 0 without a valid target of allegiance 2 or 3, so any requirement then
                // counts as failed.
                uint32_t satisfied = 0;
                const uint32_t target = AvSelectGetTarget();
                if (target && AvValidate(target)) {
                    const uint32_t allegiance = AvCharGetAllegiance(target);
                    if (allegiance == 2 || allegiance == 3) {
                        const uint32_t state = GmSkillWorldComboState(target);
                        // The requirement bits are not in state order: state 3 meets bit 1, state
                        // 1 meets bit 2 and state 2 meets bit 4.
                        satisfied |= state == 3 ? 1 : state == 1 ? 2 : state == 2 ? 4 : 0;
                        const uint32_t flags = GmSkillWorldCharFlags(target);
                        if ((req & 8) && (flags & 0x80))
                            satisfied |= 8;
                        if ((req & 16) && (flags & 0x800))
                            satisfied |= 16;
                    }
                }
                // One mark stands for the whole requirement, picked in the order 2, 4, 1, 8, 16,
                // but every required bit must be met. A requirement of 10 (2 and 8) shows mark 1;
                // a target in state 1 without flag 0x80 satisfies only 2, which leaves 8 and
                // fails.
                combo = req & 2 ? 1 : req & 4 ? 2 : req & 1 ? 0 : req & 8 ? 3 : 4;
                comboFailed = (req & ~satisfied) != 0;
            }
        }
        // The weapon it needs in hand.
        uint32_t weapon = GM_SKILL_WEAPON_NONE;
        bool weaponFailed = false;
        const uint32_t w = row ? GmSkillWeaponRequirement(*row) : 0;
        if (row && m_agentId && w) {
            // Whole groups are tested first, as the single-bit search below would otherwise stop
            // at the group's first bit. 0xB9 is 0x80, 0x20, 0x10, 8 and 1 together; 0x46 is 0x40,
            // 4 and 2.
            if ((w & 0xB9) == 0xB9) {
                weapon = 4;
            } else if ((w & 0x46) == 0x46) {
                weapon = 5;
            } else {
                static const uint32_t s_bits[7] = {1, 2, 8, 0x10, 0x20, 0x40, 0x80};
                static const uint32_t s_index[7] = {0, 1, 2, 3, 6, 7, 8};
                // The first listed bit wins: a requirement of 0x30 gets mark 3 from 0x10, although
                // a weapon for 0x20 satisfies it as well.
                for (uint32_t i = 0; i < 7 && weapon == GM_SKILL_WEAPON_NONE; ++i)
                    if (w & s_bits[i])
                        weapon = s_index[i];
            }
            // An observer's image is not checked, so the weapon requirement cannot fail there.
            if (weapon != GM_SKILL_WEAPON_NONE && !MissionCliIsObserver()) {
                const uint32_t type = GmSkillWorldEquippedItemType(GmSkillWorldAgentInventory(m_agentId), 0);
                // Stays 0 for an empty hand or a type not listed, and then the requirement fails.
                uint32_t held = 0;
                switch (type) {
                case 2: held = 0x01; break;
                case 5: held = 0x02; break;
                case 15: held = 0x10; break;
                case 22:
                case 26: held = 0x04; break;
                case 27: held = 0x80; break;
                case 32: held = 0x08; break;
                case 35: held = 0x20; break;
                case 36: held = 0x40; break;
                default: break;
                }
                // Any one matching bit is enough, unlike the combo test above, which needs them
                // all.
                weaponFailed = (w & held) == 0;
            }
        }
        bool failed = false;
        // The style switches the meaning of the marks. With it, only failed requirements are kept;
        // without it, the needed combo is shown whether met or not and the weapon is never marked.
        // The provided link is kept either way.
        if (FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)) {
            if (!comboFailed)
                combo = GM_SKILL_COMBO_NONE;
            if (!weaponFailed)
                weapon = GM_SKILL_WEAPON_NONE;
            failed = comboFailed || weaponFailed;
        } else {
            weapon = GM_SKILL_WEAPON_NONE;
        }
        if (provided == GM_SKILL_PROVIDED_LINK_NONE && combo == GM_SKILL_COMBO_NONE &&
            weapon == GM_SKILL_WEAPON_NONE) {
            Remove(GM_SKILL_OVERLAY_MARKS);
            // Removed marks may have been holding back the warning, so it is judged again.
            RefreshStateOverlays();
            return;
        }
        Show(GM_SKILL_OVERLAY_MARKS);
        GmSkillMarks marks{provided, combo, weapon, failed ? 1u : 0u};
        int32_t changed = 0;
        // The overlay reports through the result whether the new marks differ from its old ones,
        // which spares a refresh when nothing changed.
        FrameSendMsg(Child(GM_SKILL_OVERLAY_MARKS), GM_SKILL_OVERLAY_MSG_SET2, &marks, &changed);
        if (changed)
            RefreshStateOverlays();
    }
};

// The pointer value itself is the switch: null is off, anything else is on, and it is not
// dereferenced.
bool Flag(const void* msg) { return reinterpret_cast<uintptr_t>(msg) != 0; }

}  // namespace

// Class registration is handled before any instance is touched. UI messages and the control's own
// messages go to the CSkillImage methods here, and the rest falls through to the shared instance
// procedure.
int32_t GmCtlSkillImageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: RegisterClass(); return 0;
    case FRAME_MSG_CLASS_UNREGISTER: UnregisterClass(); return 0;
    // Nothing is painted directly; the icon reaches the frame as a content model in
    // OnBuildContent.
    case FRAME_MSG_PAINT: return 0;
    default: break;
    }
    if (hdr->msgId >= 0x10000000) {
        // The control subscribed itself only with the warn style; a message
        // reaching one that did not is ignored.
        if (hdr->param && *hdr->param) {
            CSkillImage* image = UiCtlInstance<CSkillImage>::Ptr(hdr);
            if (image->m_subscribed)
                image->OnUiMessage(hdr->msgId, msg);
        }
        return 0;
    }
    // The range test needs PLAY_CAPTURE to stay the lowest and SET_SKILL the highest of the
    // control's ids; a new message outside it would not reach the switch.
    if (hdr->msgId >= GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE && hdr->msgId <= GM_CTL_SKILL_IMAGE_MSG_SET_SKILL) {
        CSkillImage* image = UiCtlInstance<CSkillImage>::Ptr(hdr);
        switch (hdr->msgId) {
        case GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE: image->PlayCapture(); break;
        case GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL: image->GetIconModel(static_cast<GmSkillImageIconModel*>(out)); break;
        // Ids and keys are packed into the pointer value, while recharge, times and seconds are
        // passed by address.
        case GM_CTL_SKILL_IMAGE_MSG_SET_AGENT: image->SetAgent(uint32_t(reinterpret_cast<uintptr_t>(msg))); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE:
            image->SetRecharge(static_cast<const GmSkillImageRecharge*>(msg));
            break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER: image->SetAdrenalineTimer(static_cast<const float*>(msg)); break;
        case GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_A: image->Toggle(GM_SKILL_OVERLAY_MARK_A, Flag(msg), false); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED: image->SetDesaturated(Flag(msg)); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_DURATION: image->SetDuration(static_cast<const GmSkillImageTimes*>(msg)); break;
        case GM_CTL_SKILL_IMAGE_MSG_SHOW_VEIL: image->Toggle(GM_SKILL_OVERLAY_VEIL, Flag(msg), true); break;
        case GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_B: image->Toggle(GM_SKILL_OVERLAY_B, Flag(msg), false); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_KEY: image->SetKey(uint32_t(reinterpret_cast<uintptr_t>(msg))); break;
        case GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_C: image->Toggle(GM_SKILL_OVERLAY_C, Flag(msg), false); break;
        case GM_CTL_SKILL_IMAGE_MSG_SHOW_ANIMATION: image->Toggle(GM_SKILL_OVERLAY_ANIMATION, Flag(msg), true); break;
        case GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_D: image->Toggle(GM_SKILL_OVERLAY_MARK_D, Flag(msg), false); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK: image->SetClock(static_cast<const GmSkillImageTimes*>(msg)); break;
        case GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_E: image->Toggle(GM_SKILL_OVERLAY_E, Flag(msg), false); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_WARN: image->SetWarn(Flag(msg)); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL: image->SetSkill(uint32_t(reinterpret_cast<uintptr_t>(msg))); break;
        default: break;
        }
        return 0;
    }
    return UiCtlInstance<CSkillImage>::Proc(hdr, msg, out);
}

// Needs a registered class, since the cache exists only between the first registration and the
// last unregistration. A null list is accepted when the count is 0.
void SkillImageIconCachePreload(uint32_t count, const uint32_t* fileIds) {
    ASSERT_MSG(IconCacheExists(), "s_iconTextureCache");
    ASSERT_MSG(!count || fileIds, "!count || fileIds");
    for (uint32_t i = 0; i < count; ++i)
        IconCachePreload(fileIds[i]);
}

// Unlike the preload, this may be called with no class registered and then does nothing.
void SkillImageIconCacheTrim() {
    if (IconCacheExists())
        IconCacheTrim(ICON_CACHE_KEEP);
}

// Makes a textured quad directly in the rectangle's coordinates. The top edge takes uvPos.y and
// the bottom uvPos.y + uvSize.y, so a position of (0, 0) and a size of (1, 1) put (0, 1) at the
// bottom left. The caller owns the model, and its material handle is not closed here.
HGrModel SkillImageCreateQuadModel(const FrameRect& rect, HGrMaterial material, FramePoint uvPos,
                                   FramePoint uvSize) {
    ASSERT_MSG(material, "material");
    const GrVertexXyzUv vertices[4] = {{rect.left, rect.bottom, 0, uvPos.x, uvPos.y + uvSize.y},
                                       {rect.right, rect.bottom, 0, uvPos.x + uvSize.x, uvPos.y + uvSize.y},
                                       {rect.left, rect.top, 0, uvPos.x, uvPos.y},
                                       {rect.right, rect.top, 0, uvPos.x + uvSize.x, uvPos.y}};
    static const uint16_t s_indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_FORMAT_XYZ_UV, vertices, 6, s_indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetLayer(model, ICON_LAYER_CLASS);
    GrTransformPush(GR_TRANSFORM_WORLD);
    // The vertices already hold their final coordinates, so the model is given the identity
    // instead of whatever world transform is current.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    HandleClose(geoset);
    return model;
}
