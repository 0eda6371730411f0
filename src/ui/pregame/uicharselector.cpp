/*
 * Keeps one card record per character slot, drives a carousel child that shows them, and paints
 * the strip behind it. Messages enter through UiCharSelectorProc, which hands them to the frame's
 * CUiCharSelector. That object's m_cards runs parallel to the carousel's own cards, and the shared
 * index is the only link between the two, so adding and clearing must change both. On each render
 * message the visible cards with a model are drawn into a small ring of render targets, whose
 * materials are then set on the carousel. The carousel's choices travel the other way, turned from
 * an index into a name for the parent. Graphics handles and model references are held until
 * Release, or for a card until it is freed.
 */
#include "ui/pregame/uicharselector.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/model.h"
#include "game/const/mission.h"
#include "game/summary/charsummary.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/pregame/pgcharmodel.h"
#include "ui/pregame/uicardselect.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Also an index into REGION_ART, so it has to stay below REGIONS.
constexpr uint32_t REGION_DEFAULT = 7;
constexpr uint32_t REGIONS = 27;
// The position is the region number, so the order matters and repeats are intended: regions 0, 25
// and 26 share 164400, and region 7, the fallback, gives 164404.
constexpr uint32_t REGION_ART[REGIONS] = {
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420, 164408, 164416, 164412, 256676, 256674,
    256670, 256672, 256678, 283980, 283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400,
};
// Stage flags of the art's one layer, and the material's flags.
constexpr uint32_t STAGE_FLAGS = 384;
constexpr uint32_t MATERIAL_FLAGS = 256;
constexpr uint32_t CARD_TEXTURE_FLAGS = 64;   // with the stage flags, the card quad's 448
constexpr uint32_t STRIP_STAGE_FLAGS = 402;
constexpr uint32_t STRIP_MATERIAL_FLAGS = GR_MATERIAL_OVERLAY_FLAGS;   // 992
constexpr uint32_t TEXOP_LOAD = 0;
// The strip blends by its art's alpha over the scene, as the interface's
// other overlay art does: a loaded (opaque) strip would hide the standing
// character's legs behind the band's clear top.
constexpr uint32_t TEXOP_BLEND = 7;
constexpr float STRIP_CAP = 502.0f;
constexpr float STRIP_HEIGHT = 256.0f;
// In units of 1/512 the U values are 0.5, 502 and 511, so a full cap of 502 covers about one unit
// of art per unit of screen, and the stretched middle uses the narrow piece from 502 to 511. The V
// values are 0.5 and 255.5 in units of 1/256.
constexpr float STRIP_U_FIRST = 0.0009765625f, STRIP_U_CAP = 0.98046875f, STRIP_U_LAST = 0.998046875f;
constexpr float STRIP_V_BOTTOM = 0.001953125f, STRIP_V_TOP = 0.9980469f;
constexpr uint32_t CLEAR_TARGET = 2;
constexpr float PORTRAIT_FOV = 0.2105500f;
constexpr float PORTRAIT_DEPTH = 1000.0f;
// An offset from the point looked at, not a position. Portraits use -z as up, so the positive z
// puts the eye a little below that point.
constexpr GrVector3 PORTRAIT_EYE{0.0f, 77.077080f, 27.727728f};
// Looked at when the model reports no action point for the portrait key.
constexpr GrVector3 PORTRAIT_DEFAULT{0.0f, 0.0f, -60.0f};
constexpr uint32_t NAME_CHARS = GC_CHARACTER_NAME_CHARS;
// The carousel: 0.4 x 0.4 cards, ends at depth 0, the middle at 1, eight
// cards in view.
constexpr CardSelectSettings CARDS{0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8};

// What is kept for a named slot; an empty slot has a null pointer in m_cards instead. The card
// owns its quad and one reference on its model, both given back by FreeCard. The two arrays are
// scratch space for DrawPortrait, kept here for reuse from frame to frame.
struct Card {
    HGrModel quad = nullptr;
    CCharModel* model = nullptr;
    GcCharacterInfo info{};
    TArray<HGrModel> models{64};
    TArray<GrVector3> points{21};
};

// Compares at most NAME_CHARS characters, because a record's name has no terminator when it fills
// the field. A longer name therefore matches a record holding its first NAME_CHARS characters.
// Case counts.
bool SameName(const char16_t* a, const char16_t* b) {
    for (uint32_t i = 0; i < NAME_CHARS; ++i) {
        if (a[i] != b[i])
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

class CUiCharSelector : public CUiFrame {
public:
    ~CUiCharSelector() override { Release(); }

    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override { Release(); }
    void OnBuildContent(const FrameMsgPaintLayers* content) override;
    void OnShow(uint32_t shown) override;
    void OnRender(const FrameMsgRender* render) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;

    void Add(const UiCharSelectorAdd* add);
    void Clear();
    void Select(const char16_t* name);
    int32_t GetSelection() const;
    void Remove(const char16_t* name);
    void Rename(const UiCharSelectorRename* rename);

    void Release();
    void FreeCard(uint32_t index);
    // Looked up on each use; callers handle the case where the carousel is not there.
    FrameId Cards() const { return FrameGetChild(m_frameId, UI_CHAR_SELECTOR_CHILD_CARDS); }
    void DrawPortrait(Card* card, uint32_t target);

    // By slot, with null for an empty one. Entries are never erased singly, which would shift
    // every later index away from its carousel card.
    std::vector<Card*> m_cards;
    HGrMaterial m_background = nullptr;
    // Advanced before use, so the first portrait goes into target 1, and target 0 comes after
    // target 7.
    uint32_t m_lastTarget = 0;
    HGrMaterial m_portraitMaterials[UI_CHAR_SELECTOR_PORTRAITS] = {};
    HGrTexture m_portraitTargets[UI_CHAR_SELECTOR_PORTRAITS] = {};
    // True only while the whole set of targets and materials exists; OnRender draws nothing
    // otherwise.
    bool m_portraits = false;
    uint32_t m_portraitsDrawn = 0;
    bool m_released = false;
};

// Portraits are all or nothing: a single target that cannot be made or bound takes the whole set
// down, and the selector carries on with plain card backgrounds. The background material and the
// carousel are made in either case.
void CUiCharSelector::OnCreate(uintptr_t /*createParam*/) {
    if (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGET) {
        const GrDims dims{UI_CHAR_SELECTOR_PORTRAIT_SIZE, UI_CHAR_SELECTOR_PORTRAIT_SIZE};
        uint32_t made = 0;
        for (; made < UI_CHAR_SELECTOR_PORTRAITS; ++made) {
            HGrTexture target = GrTextureCreateRenderTarget(&dims, 1);
            if (!target)
                break;
            // Stored before it is tried out, so that the cleanup below also closes a target whose
            // flush fails.
            m_portraitTargets[made] = target;
            GrDeviceSetRenderTarget(nullptr, target, 1);
            if (!GrDeviceFlush(nullptr))
                break;
        }
        if (made == UI_CHAR_SELECTOR_PORTRAITS) {
            for (uint32_t i = 0; i < UI_CHAR_SELECTOR_PORTRAITS; ++i) {
                const uint32_t op = TEXOP_LOAD, stage = STAGE_FLAGS;
                m_portraitMaterials[i] = GrMaterialCreateLayered(1, &m_portraitTargets[i], &op, &stage, nullptr,
                                                                 nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
            }
            m_portraits = true;
        }
        // Reached after success and failure alike, so the device does not stay on a portrait
        // target. The flush that follows has to succeed too, or the finished set is thrown away.
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
        if (!GrDeviceFlush(nullptr) || !m_portraits) {
            for (uint32_t i = 0; i < UI_CHAR_SELECTOR_PORTRAITS; ++i) {
                HandleCloseSafe(m_portraitMaterials[i]);
                HandleCloseSafe(m_portraitTargets[i]);
                m_portraitMaterials[i] = nullptr;
                m_portraitTargets[i] = nullptr;
            }
            m_portraits = false;
        }
    }
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(UI_CHAR_SELECTOR_ART_CARD), CARD_TEXTURE_FLAGS);
    const uint32_t op = TEXOP_LOAD, stage = STAGE_FLAGS;
    m_background = GrMaterialCreateLayered(1, &texture, &op, &stage, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    // The texture handle is needed only to build the material. The material's handle is the one
    // kept, until Release.
    HandleCloseSafe(texture);
    FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, UI_CHAR_SELECTOR_CHILD_CARDS, CardSelectProc,
                reinterpret_cast<uintptr_t>(&CARDS), nullptr);
    // OnRender, and with it every portrait, depends on this message.
    FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER);
}

// Empties the slot but leaves its place in m_cards, so the other indices hold. A slot that is
// already empty is left as it is.
void CUiCharSelector::FreeCard(uint32_t index) {
    Card* card = m_cards[index];
    if (!card)
        return;
    HandleCloseSafe(card->quad);
    if (card->model)
        card->model->Release();
    delete card;
    m_cards[index] = nullptr;
}

// Called from OnDestroy and again from the destructor; the flag makes the second call do nothing.
// Clearing m_portraits also keeps OnRender away from the closed targets.
void CUiCharSelector::Release() {
    if (m_released)
        return;
    m_released = true;
    for (uint32_t i = 0; i < m_cards.size(); ++i)
        FreeCard(i);
    m_cards.clear();
    HandleCloseSafe(m_background);
    m_background = nullptr;
    for (uint32_t i = 0; i < UI_CHAR_SELECTOR_PORTRAITS; ++i) {
        HandleCloseSafe(m_portraitMaterials[i]);
        HandleCloseSafe(m_portraitTargets[i]);
        m_portraitMaterials[i] = nullptr;
        m_portraitTargets[i] = nullptr;
    }
    m_portraits = false;
}

void CUiCharSelector::Add(const UiCharSelectorAdd* add) {
    FrameId cards = Cards();
    // The carousel holds the slots: a slot it cannot show is not kept.
    CardSelectState state{};
    // Checked before anything is allocated or loaded. If m_cards took a slot the carousel refused,
    // the two lists would no longer agree on their length.
    if (!cards || !CardSelectGetState(cards, &state) || state.count >= CARD_SELECT_MAX_CARDS)
        return;
    Card* card = nullptr;
    // Without character info the card stays null, and that null is still pushed below, because an
    // empty slot takes up an index too.
    if (add && add->info) {
        card = new Card;
        card->info = *add->info;
        card->model = add->model;
        // Balanced by the Release in FreeCard; the caller keeps its own reference.
        if (card->model)
            card->model->AddRef();
        const uint32_t bytes = std::min<uint32_t>(card->info.summaryBytes, GC_CHARACTER_SUMMARY_BYTES);
        const uint32_t region = UiCharSelectorRegion(bytes, card->info.summary);
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(UiCharSelectorCardArt(region)), CARD_TEXTURE_FLAGS);
        const uint32_t op = TEXOP_LOAD, stage = STAGE_FLAGS;
        HGrMaterial material =
            GrMaterialCreateLayered(1, &texture, &op, &stage, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
        const GrRectF whole{-1.0f, -1.0f, 1.0f, 1.0f};
        // Drawn together with the model in DrawPortrait, which is how the region's art gets behind
        // the character.
        card->quad = GrModelCreateQuad(&whole, 0.0f, 1, material);
        HandleCloseSafe(material);
        HandleCloseSafe(texture);
    }
    m_cards.push_back(card);
    // Each card starts with the shared background. An empty slot keeps it, and OnRender replaces
    // it once a portrait has been drawn.
    CardSelectAddCard message{1, m_background, {0.0f, 0.0f, 1.0f, 1.0f}};
    FrameSendMsg(cards, CARD_SELECT_MSG_ADD_CARD, &message, nullptr);
}

// The carousel goes first, so it has no card left that refers to a freed record.
void CUiCharSelector::Clear() {
    if (FrameId cards = Cards())
        FrameSendMsg(cards, CARD_SELECT_MSG_CLEAR, nullptr, nullptr);
    for (uint32_t i = 0; i < m_cards.size(); ++i)
        FreeCard(i);
    m_cards.clear();
}

// Turns a name into a carousel index. With the cards Ayla, empty, Cato, the name Cato gives 2. A
// null name gives -1, which selects none, while an unknown name returns early and leaves the
// selection unchanged.
void CUiCharSelector::Select(const char16_t* name) {
    uint32_t index = uint32_t(-1);
    if (name) {
        uint32_t i = 0;
        while (i < m_cards.size() && !(m_cards[i] && SameName(m_cards[i]->info.name, name)))
            ++i;
        if (i == m_cards.size())
            return;
        index = i;
    }
    ASSERT_MSG(index == uint32_t(-1) || index < m_cards.size(), "index == (unsigned)-1 || index < m_cards.Count()");
    // The index itself travels in the message pointer; it is not an address to read from.
    if (FrameId cards = Cards())
        FrameSendMsg(cards, CARD_SELECT_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
}

int32_t CUiCharSelector::GetSelection() const {
    // Remains the answer when there is no carousel to ask.
    int32_t selected = -1;
    if (FrameId cards = Cards())
        FrameSendMsg(cards, CARD_SELECT_MSG_GET_SELECTION, nullptr, &selected);
    return selected;
}

// Turns the first card with this name into an empty slot. The slot count and the later indices
// stay the same: removing the second of three cards leaves the third at index 2.
void CUiCharSelector::Remove(const char16_t* name) {
    if (!name)
        return;
    for (uint32_t i = 0; i < m_cards.size(); ++i) {
        if (!m_cards[i] || !SameName(m_cards[i]->info.name, name))
            continue;
        FreeCard(i);
        // The card may still show a portrait material, whose target is reused for other cards, so
        // it has to go back to the plain background.
        CardSelectSetMaterial message{i, m_background};
        if (FrameId cards = Cards())
            FrameSendMsg(cards, CARD_SELECT_MSG_SET_MATERIAL, &message, nullptr);
        return;
    }
}

// Changes the record in place. The carousel needs no message, since it knows cards by index only,
// and the card keeps its position even if the new name would sort elsewhere.
void CUiCharSelector::Rename(const UiCharSelectorRename* rename) {
    if (!rename || !rename->oldName || !rename->newName)
        return;
    for (Card* card : m_cards) {
        if (!card || !SameName(card->info.name, rename->oldName))
            continue;
        // Cleared in full first, so a shorter name leaves no tail of the old one. A name of
        // NAME_CHARS or more is cut there and fills the field without a terminator.
        std::memset(card->info.name, 0, sizeof(card->info.name));
        for (uint32_t i = 0; i < NAME_CHARS && rename->newName[i]; ++i)
            card->info.name[i] = rename->newName[i];
        return;
    }
}

void CUiCharSelector::OnShow(uint32_t shown) {
    if (!shown)
        return;
    if (FrameId cards = Cards())
        FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_FADE, nullptr, nullptr);
}

void CUiCharSelector::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify || notify->childCode != UI_CHAR_SELECTOR_CHILD_CARDS ||
        notify->notifyId != CARD_SELECT_NOTIFY_CHOSEN)
        return;
    const auto* chosen = reinterpret_cast<const CardSelectChosen*>(notify->param);
    // Holds as long as both lists grow and shrink together.
    ASSERT_MSG(chosen && chosen->index < m_cards.size(), "index < m_cards.Count()");
    const Card* card = m_cards[chosen->index];
    // The record is a local and its name points into the card, so the parent must copy the name if
    // it needs it after the notification.
    UiCharSelectorChosen record{card ? card->info.name : nullptr, chosen->doubleClick, chosen->index};
    FrameNotifyParent(m_frameId, UI_CHAR_SELECTOR_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&record), nullptr);
}

// The bottom strip: two caps and a stretched middle, the caps shrinking on
// a narrow screen.
void CUiCharSelector::OnBuildContent(const FrameMsgPaintLayers* content) {
    // Only the layer of bit 0 has content here.
    if (!content || !(content->layers & 1u))
        return;
    const float w = content->width;
    float cap = STRIP_CAP, uCap = STRIP_U_CAP;
    // True for widths below 1004, twice the cap. The caps then split the width, and uCap shrinks
    // in proportion so the art is cropped, not squeezed: at 800 each cap is 400 wide and uCap is
    // about 0.781.
    if (w - STRIP_CAP < STRIP_CAP) {
        cap = w / 2;
        uCap = STRIP_U_FIRST + (STRIP_U_CAP - STRIP_U_FIRST) * (w / 2) / STRIP_CAP;
    }
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(UI_CHAR_SELECTOR_ART_STRIP), 0);
    const uint32_t op = TEXOP_BLEND, layerFlags = STRIP_STAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &op, &layerFlags, nullptr, nullptr, STRIP_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HandleCloseSafe(texture);
    struct Segment {
        float left, right, uLeft, uRight;
    };
    // The right cap runs its U range backwards, mirroring the left one. At a width of 1280 the
    // segments are 0 to 502, 502 to 778 and 778 to 1280.
    const Segment segments[3] = {
        {0, cap, STRIP_U_FIRST, uCap}, {cap, w - cap, STRIP_U_CAP, STRIP_U_LAST}, {w - cap, w, uCap, STRIP_U_FIRST}};
    for (const Segment& part : segments) {
        // Skips the middle when the caps meet, as they do at a width of 1004 or less.
        if (part.right <= part.left)
            continue;
        const FrameRect rect{part.left, 0, part.right, STRIP_HEIGHT};
        // Extent and offset are derived from the two ends of the range, so the mirrored cap simply
        // gets a negative U extent, about -0.979 at full size.
        FrameSetContentMaterial(m_frameId, &rect, material, {part.uRight - part.uLeft, STRIP_V_BOTTOM - STRIP_V_TOP},
                                {part.uLeft, STRIP_V_TOP}, 0, nullptr);
    }
    HandleCloseSafe(material);
}

// Redraws the portrait of each visible card that has a model, taking targets in turn across
// frames. With three such cards the first pass uses targets 1, 2 and 3, the next 4, 5 and 6, then
// 7, 0 and 1. Because a card's target changes from pass to pass, its material has to be set again
// after each draw.
void CUiCharSelector::OnRender(const FrameMsgRender* /*render*/) {
    FrameId cards = Cards();
    if (!m_portraits || !cards || !FrameIsVisible(m_frameId))
        return;
    for (uint32_t i = 0; i < m_cards.size(); ++i) {
        Card* card = m_cards[i];
        if (!card || !card->model)
            continue;
        // Stays 0 if the carousel gives no answer, and the card is then skipped.
        uint32_t wanted = 0;
        FrameSendMsg(cards, CARD_SELECT_MSG_IS_CARD_VISIBLE, reinterpret_cast<void*>(uintptr_t(i)), &wanted);
        if (!wanted)
            continue;
        m_lastTarget = (m_lastTarget + 1) % UI_CHAR_SELECTOR_PORTRAITS;
        DrawPortrait(card, m_lastTarget);
        CardSelectSetMaterial message{i, m_portraitMaterials[m_lastTarget]};
        FrameSendMsg(cards, CARD_SELECT_MSG_SET_MATERIAL, &message, nullptr);
    }
}

// Renders one card's model and region quad into the given target, with a camera placed relative to
// the model's portrait point. The transforms and the render target are shared with the rest of the
// drawing, so both are put back before returning.
void CUiCharSelector::DrawPortrait(Card* card, uint32_t target) {
    card->points.SetCount(0);
    card->model->GetActionPoints(UI_CHAR_SELECTOR_PORTRAIT_KEY, &card->points, nullptr);
    const GrVector3 p = card->points.Count() ? card->points[0] : PORTRAIT_DEFAULT;
    const GrVector3 eye{p.x + PORTRAIT_EYE.x, p.y + PORTRAIT_EYE.y, p.z + PORTRAIT_EYE.z};
    const GrVector3 up{0.0f, 0.0f, -1.0f};
    // Each push is matched by a pop at the end; an early return in between would leave the stacks
    // unbalanced.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &p, &up);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // Half the width of the view at PORTRAIT_DEPTH: 1000 * tan(0.105275) is about 105.7. The
    // frustum is square, like the targets.
    const float half = PORTRAIT_DEPTH * std::tan(PORTRAIT_FOV / 2);
    const GrRect4 frustum{-half, -half, half, half};
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &frustum, PORTRAIT_DEPTH);
    GrVector3 centre{};
    // Works from the view and projection just set, so it has to come after them.
    GrTransformScreenToWorld(&centre, 0.0f, 0.0f, 0);
    // Equals PORTRAIT_EYE negated, about 81.9 long, and is scaled to length 1 for ModelViewSet.
    GrVector3 ahead{p.x - eye.x, p.y - eye.y, p.z - eye.z};
    const float length = std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y + ahead.z * ahead.z);
    if (length > 0.0f)
        ahead = {ahead.x / length, ahead.y / length, ahead.z / length};
    ModelViewSet(&centre, &ahead);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Rebuilt for each portrait and emptied again at the end, so the card holds no old model
    // handles between draws.
    card->models.SetCount(0);
    card->model->AppendModels(&card->models);
    // The quad is drawn in the portrait's view too: a model without a view
    // cannot be culled, and the draw stopped on it.
    if (card->quad)
        card->models.Add(card->quad);
    GrModelListSetView(card->models.Count(), card->models.Ptr());
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, m_portraitTargets[target], 1);
    const uint32_t black = 0;
    GrDeviceClear(nullptr, CLEAR_TARGET, &black);
    GrDeviceRenderModels(nullptr, card->models.Count(), card->models.Ptr(), 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrDeviceFlush(nullptr);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    card->models.SetCount(0);
    ++m_portraitsDrawn;
}

// A private message behind the accessor functions at the end, numbered far away from the public
// ones at 70 to 75.
constexpr uint32_t MSG_QUERY = 0x7FFF0122;
// The sender fills in slot; the selector writes the other fields.
struct Query {
    uint32_t slot;
    uint32_t count;
    const char16_t* name;
    bool portraits;
    uint32_t drawn;
};

}  // namespace

// The checks run in order, each guarding the next: a summary must be present and decode before its
// map id is read, and the id must be below MISSIONS before the table is asked. A region the art
// table lacks also gives the default.
uint32_t UiCharSelectorRegion(uint32_t summaryBytes, const uint8_t* summary) {
    CCharSummary decoded;
    bool converted = false;
    if (!summary || !decoded.Decode(summaryBytes, summary, &converted) || decoded.m_mapId >= MISSIONS)
        return REGION_DEFAULT;
    const ConstMissionClientData* data = ConstMissionGetClientData(decoded.m_mapId);
    if (!data || data->region >= REGIONS)
        return REGION_DEFAULT;
    return data->region;
}

// Does its own range check, so any number may be passed: 27 is past the end and gives region 7's
// art, 164404.
uint32_t UiCharSelectorCardArt(uint32_t region) { return REGION_ART[region < REGIONS ? region : REGION_DEFAULT]; }

int32_t UiCharSelectorProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Inst = UiCtlInstance<CUiCharSelector>;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        return 0;
    case FRAME_MSG_PAINT_LAYERS:
        // A paint message without an instance is ignored.
        if (hdr->param && *hdr->param)
            Inst::Ptr(hdr)->OnBuildContent(static_cast<const FrameMsgPaintLayers*>(msg));
        return 0;
    case UI_CHAR_SELECTOR_MSG_ADD:
        Inst::Ptr(hdr)->Add(static_cast<const UiCharSelectorAdd*>(msg));
        return 0;
    case UI_CHAR_SELECTOR_MSG_CLEAR:
        Inst::Ptr(hdr)->Clear();
        return 0;
    case UI_CHAR_SELECTOR_MSG_SELECT:
        Inst::Ptr(hdr)->Select(static_cast<const char16_t*>(msg));
        return 0;
    case UI_CHAR_SELECTOR_MSG_GET_SELECTION:
        if (out)
            *static_cast<int32_t*>(out) = Inst::Ptr(hdr)->GetSelection();
        return 0;
    case UI_CHAR_SELECTOR_MSG_REMOVE:
        Inst::Ptr(hdr)->Remove(static_cast<const char16_t*>(msg));
        return 0;
    case UI_CHAR_SELECTOR_MSG_RENAME:
        Inst::Ptr(hdr)->Rename(static_cast<const UiCharSelectorRename*>(msg));
        return 0;
    case MSG_QUERY:
        if (hdr->param && *hdr->param) {
            const CUiCharSelector* selector = Inst::Ptr(hdr);
            auto* query = static_cast<Query*>(msg);
            query->count = uint32_t(selector->m_cards.size());
            // A slot past the end reads as null, the same answer as for an empty slot.
            const Card* card = query->slot < selector->m_cards.size() ? selector->m_cards[query->slot] : nullptr;
            query->name = card ? card->info.name : nullptr;
            query->portraits = selector->m_portraits;
            query->drawn = selector->m_portraitsDrawn;
        }
        return 0;
    default:
        break;
    }
    // Messages not handled above, the render message among them, go on to the shared control code.
    return Inst::Proc(hdr, msg, out);
}

namespace {
// The zeros set here are the result when the frame is not valid or has no instance to answer.
Query Ask(FrameId frameId, uint32_t slot) {
    Query query{slot, 0, nullptr, false, 0};
    if (FrameIsValid(frameId))
        FrameSendMsg(frameId, MSG_QUERY, &query, nullptr);
    return query;
}
}  // namespace

uint32_t UiCharSelectorSlotCount(FrameId frameId) { return Ask(frameId, 0).count; }
// The pointer leads into the card's own record: a rename changes the text behind it, and removing
// or clearing the card ends its life.
const char16_t* UiCharSelectorSlotName(FrameId frameId, uint32_t slot) { return Ask(frameId, slot).name; }
bool UiCharSelectorHasPortraits(FrameId frameId) { return Ask(frameId, 0).portraits; }
uint32_t UiCharSelectorPortraitsDrawn(FrameId frameId) { return Ask(frameId, 0).drawn; }
