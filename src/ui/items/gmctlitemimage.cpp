/*
 * Draws an item as a stack of textured quads (frame, icon, overlay, marks, key glyph, count
 * digits), binds its tooltip, and covers the icon with a thumbnail while the item's file is not in
 * the archive. GmCtlItemImageProc turns messages into calls on a CItemImage, whose setters store
 * state and invalidate the frame; the next content build runs Rebuild, which makes the models and
 * hands them over. Quads and art materials are shared by all controls and live from the first
 * class registration to the last unregistration, so they must be there before a control draws.
 * Models and the icon's material belong to each control.
 */
#include "ui/items/gmctlitemimage.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/gr/transform/grtransform.h"
#include "game/const/item.h"
#include "game/item/itemcli.h"
#include "game/item/itemui.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/icons/uicomposite.h"
#include "ui/icons/uiicon.h"
#include "ui/items/gmtipitem.h"
#include "ui/items/uiitemimage.h"
#include "ui/uimsg.h"

namespace {

// The two private messages are sent by GmCtlItemImageGetState and GmItemImageSetTooltip at the
// end, which reach the control's object only through its frame.
constexpr uint32_t MSG_QUERY = 0x7FFF0162;
constexpr uint32_t MSG_BIND_TOOLTIP = 0x7FFF0163;
constexpr uint32_t TINT_PREF_FLAG = 88;
// A paint request with this bit (value 32) starts Rebuild, which then fills layers 1, 2, 4, 5 and
// 6 in one go.
constexpr uint32_t LAYER5_MASK = 1u << 5;
constexpr uint32_t MODEL_LAYER_CLASS = 6;
constexpr uint32_t TEX_OP = 7;
// The cells are chosen by the quad's texture coordinates rather than by a
// texture transform, so the cell materials need no transform stage either.
constexpr uint32_t LAYER_FLAGS_CELLS = 410;
constexpr uint32_t LAYER_FLAGS_PLAIN = 410;
constexpr uint32_t ICON_LAYER_FLAGS = 410;
constexpr uint32_t ITEM_FLAG_TRANSLATE = 0x4;
// The description flags the image's tooltip asks for: every part.
constexpr uint32_t TIP_FLAGS = 255;
// Content layers of the parts.
constexpr uint32_t LAYER_FRAME = 1;
constexpr uint32_t LAYER_ICON = 2;
constexpr uint32_t LAYER_OVERLAY = 4;
constexpr uint32_t LAYER_MARKS = 5;
constexpr uint32_t LAYER_DIGITS = 6;
// The layout is drawn 10/9 of the control's height high.
constexpr float LAYOUT_SCALE = 10.0f / 9.0f;
// Quad corners are given in 64ths of the layout's height; MakeQuad turns them into fractions,
// which Rebuild scales to the control.
constexpr float UNIT = 1.0f / 64.0f;

// Mark 4 is a cell of the digits atlas, so its quad uses that atlas and its material the digits
// art.
constexpr UiItemAtlas ATLAS_MARK4 = UI_ITEM_ATLAS_DIGITS;

// ---- What the class shares: the ten geosets and the art's materials.

struct Quad {
    float x0, y0, x1, y1;
};
// Indexed by model, in the same order as uvs in RegisterClass. The last four are the digits: 20
// wide but only 12 apart, so neighbouring quads overlap by 8.
constexpr Quad QUADS[UI_ITEM_MODELS] = {
    {0, 0, 47, 64},  {22, -2, 54, 30}, {0, 0, 52, 64},  {0, 0, 47, 64},  {28, 4, 48, 24},
    {20, 0, 52, 32}, {0, 40, 20, 60},  {12, 40, 32, 60}, {24, 40, 44, 60}, {36, 40, 56, 60},
};

uint32_t s_registrations = 0;
HGrGeoset s_geosets[UI_ITEM_MODELS] = {};
// The models that show a cell of an atlas get a quad of that cell, made on
// first need and shared by every control.
constexpr uint32_t CELLS_MAX = 32;
HGrGeoset s_cellGeosets[UI_ITEM_MODELS][CELLS_MAX] = {};
// By model index; the digits share one, the icon has its own per control.
HGrMaterial s_materials[UI_ITEM_MODELS] = {};
HGrMaterial s_altIconMaterial = nullptr;

// The rect starts as the whole texture, so it holds usable coordinates before the atlas lookup
// runs.
UiItemTexRect CellZero(const UiItemAtlas& atlas) {
    UiItemTexRect rect{0, 0, 1, 1};
    UiItemAtlasCell(atlas, 0, &rect);
    return rect;
}

HGrGeoset MakeQuad(const Quad& quad, const UiItemTexRect& uv) {
    // y grows upward and v downward: the texture's top is at the quad's top.
    const GrVertexXyzUv vertices[4] = {{quad.x0 * UNIT, quad.y0 * UNIT, 0, uv.u0, uv.v1},
                                       {quad.x1 * UNIT, quad.y0 * UNIT, 0, uv.u1, uv.v1},
                                       {quad.x0 * UNIT, quad.y1 * UNIT, 0, uv.u0, uv.v0},
                                       {quad.x1 * UNIT, quad.y1 * UNIT, 0, uv.u1, uv.v0}};
    // Two triangles that share the edge between corners 1 and 2, both clockwise with y upward.
    // Reordering the vertices means changing these too, or the winding flips.
    static const uint16_t s_indices[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, GR_VERTEX_FORMAT_XYZ_UV, vertices, 6, s_indices, 0);
}

HGrMaterial MakeArtMaterial(uint32_t artId, uint32_t layerFlags) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(artId), 0);
    const uint32_t op = TEX_OP;
    HGrMaterial material = GrMaterialCreateLayered(1, &texture, &op, &layerFlags, nullptr, nullptr,
                                                   GR_MATERIAL_OVERLAY_FLAGS, GR_SORT_DEFAULT);
    // Only the local handle is given up; the material has to hold the texture for itself.
    HandleClose(texture);
    return material;
}

// The first registration builds everything shared and later ones only count, so each needs its own
// UnregisterClass.
void RegisterClass() {
    if (s_registrations++)
        return;
    UiItemTexRect mark4{0, 0, 1, 1};
    UiItemAtlasCell(ATLAS_MARK4, UI_ITEM_MARK4_CELL, &mark4);
    // The icon's quad is 52 by 64, and 52/64 = 0.8125, so a square icon texture is cropped at the
    // right instead of being squeezed.
    const UiItemTexRect whole{0, 0, 1, 1}, icon{0, 0, 0.8125f, 1};
    const UiItemTexRect uvs[UI_ITEM_MODELS] = {
        CellZero(UI_ITEM_ATLAS_FRAME),  CellZero(UI_ITEM_ATLAS_KEY),    icon,
        CellZero(UI_ITEM_ATLAS_FRAME),  mark4,                          whole,
        CellZero(UI_ITEM_ATLAS_DIGITS), CellZero(UI_ITEM_ATLAS_DIGITS), CellZero(UI_ITEM_ATLAS_DIGITS),
        CellZero(UI_ITEM_ATLAS_DIGITS)};
    for (uint32_t i = 0; i < UI_ITEM_MODELS; ++i) {
        ASSERT_MSG(!s_geosets[i], "!sm_iconGeosets[i]");
        s_geosets[i] = MakeQuad(QUADS[i], uvs[i]);
    }
    s_materials[UI_ITEM_MODEL_FRAME] = MakeArtMaterial(UI_ITEM_ART_FRAME, LAYER_FLAGS_CELLS);
    s_materials[UI_ITEM_MODEL_KEY] = MakeArtMaterial(UI_ITEM_ART_KEY, LAYER_FLAGS_CELLS);
    s_materials[UI_ITEM_MODEL_OVERLAY] = MakeArtMaterial(UI_ITEM_ART_OVERLAY, LAYER_FLAGS_CELLS);
    s_materials[UI_ITEM_MODEL_MARK4] = MakeArtMaterial(UI_ITEM_ART_DIGITS, LAYER_FLAGS_PLAIN);
    s_materials[UI_ITEM_MODEL_MARK5] = MakeArtMaterial(UI_ITEM_ART_MARK5, LAYER_FLAGS_PLAIN);
    s_materials[UI_ITEM_MODEL_DIGIT0] = MakeArtMaterial(UI_ITEM_ART_DIGITS, LAYER_FLAGS_CELLS);
    // Each digit gets a handle of its own to the one material, so UnregisterClass can close the
    // entries one by one without treating digits apart. The icon's entry stays null, since Model
    // takes m_iconMaterial for it.
    for (uint32_t i = UI_ITEM_MODEL_DIGIT0 + 1; i < UI_ITEM_MODELS; ++i)
        s_materials[i] = HandleDuplicate(s_materials[UI_ITEM_MODEL_DIGIT0]);
    s_altIconMaterial = MakeArtMaterial(UI_ITEM_ART_ALT_ICON, LAYER_FLAGS_PLAIN);
}

void UnregisterClass() {
    // Without this check the unsigned count would wrap from 0 to 0xFFFFFFFF, and the shared art
    // would never be closed or built again.
    if (!s_registrations) {
        LogMsg(2, "GmCtlItemImageProc: class unregistered more often than registered");
        return;
    }
    if (--s_registrations)
        return;
    for (uint32_t i = 0; i < UI_ITEM_MODELS; ++i) {
        HandleCloseSafe(s_geosets[i]);
        HandleCloseSafe(s_materials[i]);
        // Cleared because the next first registration asserts that the geosets are null, and
        // CellGeoset makes a quad only for a null slot.
        s_geosets[i] = nullptr;
        s_materials[i] = nullptr;
        for (HGrGeoset& geoset : s_cellGeosets[i]) {
            HandleCloseSafe(geoset);
            geoset = nullptr;
        }
    }
    HandleCloseSafe(s_altIconMaterial);
    s_altIconMaterial = nullptr;
}

// ---- An item's data by kind.

struct ItemFacts {
    bool known;
    uint32_t fileId;
    uint32_t flags;
};

// Looks the item up where its kind keeps it; for the two constant tables the row's id doubles as
// the file id. A known item may still have file id 0, so callers that need a file test both
// fields.
ItemFacts FactsOf(uint32_t itemId, uint32_t kind) {
    switch (kind) {
    case UI_ITEM_KIND_CLIENT: {
        ItemCliData data{};
        if (ItemCliGetData(itemId, &data))
            return {true, data.fileId, data.flags};
        break;
    }
    case UI_ITEM_KIND_PVP:
        if (const ConstItemPvpItem* row = ConstItemPvpGetItem(itemId))
            return {true, row->id, row->flags};
        break;
    case UI_ITEM_KIND_UNLOCK:
        if (const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(itemId))
            return {true, row->id, row->flags};
        break;
    default:
        break;
    }
    return {false, 0, 0};
}

// An item flagged for translation uses the file id the composite hook returns. Without the flag,
// or with no hook set, the id stands as it is.
uint32_t FileOf(const ItemFacts& facts) {
    if ((facts.flags & ITEM_FLAG_TRANSLATE) && UiGetCompositeCalls().translateFileId)
        return UiGetCompositeCalls().translateFileId(facts.fileId);
    return facts.fileId;
}

// The quad of model index showing cell of its atlas (null for a cell the
// atlas does not have).
HGrGeoset CellGeoset(uint32_t index, const UiItemAtlas& atlas, uint32_t cell) {
    if (cell >= CELLS_MAX)
        return nullptr;
    // The slot depends on model and cell but not on the atlas, so a model must be asked for with
    // the same atlas each time. A failed lookup leaves the slot null and is tried again on the
    // next call.
    HGrGeoset& geoset = s_cellGeosets[index][cell];
    UiItemTexRect rect{};
    if (!geoset && UiItemAtlasCell(atlas, cell, &rect))
        geoset = MakeQuad(QUADS[index], rect);
    return geoset;
}

// ---- The control.

class CItemImage : public CUiFrame {
public:
    ~CItemImage() override { Release(); }
    // The flags are stored before SetItem, which binds the tooltip and reads them. With no create
    // parameter the image starts empty.
    void OnCreate(uintptr_t createParam) override {
        if (const auto* create = reinterpret_cast<const GmCtlItemImageCreate*>(createParam)) {
            m_displayFlags = create->displayFlags;
            SetItem({create->iconVariant, create->itemId, create->kind});
        }
    }
    void OnDestroy() override { Release(); }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (content && (content->layers & LAYER5_MASK))
            Rebuild(content->height);
    }
    // The size reported is m_scale as it stands, 1 by 1 until SetScale; the size on offer is not
    // looked at.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->size)
            *measure->size = {m_scale[0], m_scale[1]};
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (notify && notify->notifyId == 6)
            FrameInvalidate(m_frameId);
    }

    uint32_t ItemId() const { return m_itemId; }
    // An override wins whatever the kind. Without one only a client item has a quantity to ask
    // for, and the rest count as 0.
    uint32_t Count() const {
        if (m_stackOverride != UI_ITEM_STACK_NONE)
            return m_stackOverride;
        return m_itemId && m_kind == UI_ITEM_KIND_CLIENT ? ItemCliGetQuantity(m_itemId) : 0;
    }
    void SetOverride(uint32_t count) {
        if (!UiItemStackOverrideValid(count)) {
            // Windows pass counts they took from server records.
            LogMsg(2, "GmCtlItemImageProc: stack count %u past the widest stack", count);
            count = UI_ITEM_STACK_SIZE_MAX;
        }
        m_stackOverride = count;
        FrameInvalidate(m_frameId);
        // For a client item the count is part of the tooltip's create record, so a new count needs
        // a new binding.
        BindTooltip();
    }
    void SetFlags(uint32_t flags) {
        const uint32_t tipBits = UI_ITEM_FLAG_NO_TIP | UI_ITEM_FLAG_FADED | UI_ITEM_FLAG_TIP_LEFT;
        // XOR leaves the bits that differ between old and new flags. Only a change among the three
        // tooltip bits binds again; other changes just repaint.
        const bool tipChanged = ((m_displayFlags ^ flags) & tipBits) != 0;
        m_displayFlags = flags;
        FrameInvalidate(m_frameId);
        if (tipChanged)
            BindTooltip();
    }
    void SetKey(uint32_t keyCode) {
        m_keyCode = keyCode;
        FrameInvalidate(m_frameId);
    }
    void SetItem(const GmCtlItemImageItem& item) {
        m_iconVariant = item.iconVariant;
        m_itemId = item.itemId;
        // UI_ITEM_KINDS stands for no kind. On return the item id is nonzero exactly when the kind
        // is a real one, and BindTooltip relies on that when it indexes its procs by m_kind.
        m_kind = item.kind < UI_ITEM_KINDS ? item.kind : UI_ITEM_KINDS;
        if (!m_itemId || m_kind == UI_ITEM_KINDS) {
            m_itemId = 0;
            m_kind = UI_ITEM_KINDS;
        } else if (m_kind == UI_ITEM_KIND_PVP) {
            // A PvP item with no row or no file id becomes an empty image. Client items and
            // unlocks are kept even if their data is not known.
            const ItemFacts facts = FactsOf(m_itemId, m_kind);
            if (!facts.known || !facts.fileId) {
                m_itemId = 0;
                m_kind = UI_ITEM_KINDS;
            }
        }
        FrameInvalidate(m_frameId);
        // An old thumbnail holds the former item's id and material. Rebuild makes one only when
        // the child is absent, so the old one must go first.
        if (const FrameId thumb = FrameGetChild(m_frameId, GM_CTL_ITEM_IMAGE_CHILD_THUMB))
            FrameDestroy(thumb);
        m_modelsStale = true;
        BindTooltip();
    }
    void BindTooltip() {
        if (!UiItemShowsTooltip(m_displayFlags)) {
            // The window shows a tooltip of its own or none: only one the
            // image bound itself goes.
            if (m_tipBound)
                FrameClearTooltip(m_frameId);
            m_tipBound = false;
            return;
        }
        m_tipBound = false;
        // An image that may show a tooltip but has no item clears whatever the frame carries, even
        // one it did not bind.
        if (!m_itemId) {
            FrameClearTooltip(m_frameId);
            return;
        }
        if (m_kind == UI_ITEM_KIND_CLIENT && m_stackOverride != UI_ITEM_STACK_NONE) {
            const GmTipItemQuantityCreate create{m_itemId, m_stackOverride, TIP_FLAGS};
            FrameSetTooltip(m_frameId, GM_TIP_ITEM_STYLE_HOLDER, GmTipItemQuantityProc, &create, sizeof create);
        } else {
            // The order follows the UI_ITEM_KIND values. The index is in range because an image
            // with an item has a real kind.
            const FrameProc procs[UI_ITEM_KINDS] = {GmTipItemProc, GmTipItemPvpProc, GmTipItemUnlockProc};
            const GmTipItemCreate create{m_itemId, TIP_FLAGS};
            FrameSetTooltip(m_frameId, GM_TIP_ITEM_STYLE_HOLDER, procs[m_kind], &create, sizeof create);
        }
        // The placement is set in both cases, so that clearing the left flag also undoes an
        // earlier left placement.
        if (m_displayFlags & UI_ITEM_FLAG_TIP_LEFT)
            FrameSetTooltipParams(m_frameId, FRAME_TIP_TOP | FRAME_TIP_LEFT, FRAME_TIP_BOTTOM | FRAME_TIP_RIGHT, {0, 0});
        else
            FrameSetTooltipParams(m_frameId, FRAME_TIP_ANCHOR_DEFAULT, FRAME_TIP_ALIGN_DEFAULT, {0, 0});
        m_tipBound = true;
    }
    // Reads two floats, width then height, and asks for a new layout so that OnMeasure is called
    // with them in place.
    void SetScale(const float* scale) {
        m_scale[0] = scale[0];
        m_scale[1] = scale[1];
        FrameInvalidateLayout(m_frameId);
    }
    // The item, flags and count are the current ones, but the models are those of the last
    // Rebuild. Between a setter and the next content build the two can disagree.
    void Query(GmCtlItemImageState* state) const {
        *state = {m_itemId, m_kind, m_displayFlags, m_keyCode, m_stackOverride, m_scale[0], m_scale[1], m_rebuilds, {}};
        for (uint32_t i = 0; i < UI_ITEM_MODELS; ++i)
            state->models[i] = m_drawn[i];
    }

private:
    // Runs from OnDestroy and again from the destructor; clearing each handle keeps the second run
    // from closing it twice.
    void Release() {
        for (HGrModel& model : m_models) {
            HandleCloseSafe(model);
            model = nullptr;
        }
        HandleCloseSafe(m_iconMaterial);
        m_iconMaterial = nullptr;
    }
    // Returns the cached model, or makes it anew when it was built for another cell: a digit going
    // from cell 3 to cell 7 is closed and rebuilt. Cell -1 means the model's default quad.
    HGrModel& Model(uint32_t index, HGrGeoset geoset = nullptr, int32_t cell = -1) {
        if (m_models[index] && m_modelCells[index] != cell) {
            HandleClose(m_models[index]);
            m_models[index] = nullptr;
        }
        if (!m_models[index]) {
            HGrMaterial material = s_materials[index];
            if (index == UI_ITEM_MODEL_ICON)
                material = m_iconMaterial;
            HGrGeoset quad = geoset ? geoset : s_geosets[index];
            m_models[index] = GrModelCreate(1, &quad, &material, nullptr, nullptr);
            GrModelSetLayer(m_models[index], MODEL_LAYER_CLASS);
            m_modelCells[index] = cell;
        }
        return m_models[index];
    }
    // Model index made to show cell of the atlas.
    void Cell(uint32_t index, const UiItemAtlas& atlas, uint32_t cell) {
        if (HGrGeoset geoset = CellGeoset(index, atlas, cell))
            Model(index, geoset, int32_t(cell));
    }
    void MakeIconMaterial() {
        HandleCloseSafe(m_iconMaterial);
        m_iconMaterial = nullptr;
        // A duplicate is taken so that m_iconMaterial is this control's own handle in either case
        // and can be closed without touching the shared one.
        if (m_displayFlags & UI_ITEM_FLAG_ALT_ICON) {
            m_iconMaterial = HandleDuplicate(s_altIconMaterial);
            return;
        }
        HGrTexture texture = nullptr;
        switch (m_kind) {
        case UI_ITEM_KIND_CLIENT:
            texture = UiIconGetItem(m_itemId);
            break;
        case UI_ITEM_KIND_PVP:
            texture = UiIconGetPvpItem(m_itemId, m_iconVariant);
            break;
        default:
            texture = UiIconGetUnlock(m_itemId);
            break;
        }
        const uint32_t op = TEX_OP, flags = ICON_LAYER_FLAGS;
        m_iconMaterial =
            GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, GR_MATERIAL_OVERLAY_FLAGS, GR_SORT_DEFAULT);
        HandleCloseSafe(texture);
    }
    void Show(uint32_t index, uint32_t layer, int32_t cell, uint32_t argb = 0xFFFFFFFFu, uint32_t alpha = 255) {
        // An existing model is used as it is. Calling Model(index) for it would ask for cell -1,
        // and a digit that Cell had just made for cell 7 would be replaced by the default quad.
        HGrModel model = m_models[index] ? m_models[index] : Model(index);
        GrModelSetTransform(model, 0);
        // Colour and alpha are set at each build because models are reused, and a tint from an
        // earlier build would otherwise stay.
        GrModelSetColor(model, &argb);
        GrModelSetAlpha(model, alpha);
        FrameSetContentModels(m_frameId, 1, &model, layer);
        m_drawn[index] = {true, layer, cell, argb, alpha};
    }
    void Rebuild(float height);

    uint32_t m_displayFlags = 0;
    uint32_t m_keyCode = 0;
    HGrMaterial m_iconMaterial = nullptr;
    HGrModel m_models[UI_ITEM_MODELS] = {};
    int32_t m_modelCells[UI_ITEM_MODELS] = {};
    uint32_t m_itemId = 0;
    float m_scale[2] = {1.0f, 1.0f};
    uint32_t m_iconVariant = 0;
    uint32_t m_stackOverride = UI_ITEM_STACK_NONE;
    uint32_t m_kind = UI_ITEM_KINDS;
    bool m_modelsStale = true;
    bool m_tipBound = false;
    uint32_t m_rebuilds = 0;
    GmCtlItemImageModel m_drawn[UI_ITEM_MODELS] = {};
};

void CItemImage::Rebuild(float height) {
    ++m_rebuilds;
    // Parts not shown in this build then report as not drawn, with no cell.
    for (GmCtlItemImageModel& drawn : m_drawn)
        drawn = {false, 0, -1, 0, 0};
    // The icon is made again from the caches each time: its texture may have
    // changed (a dye, a download) since the last build.
    HandleCloseSafe(m_models[UI_ITEM_MODEL_ICON]);
    m_models[UI_ITEM_MODEL_ICON] = nullptr;
    if (m_itemId)
        MakeIconMaterial();
    m_modelsStale = false;

    // For a control 72 high, s is 80: a corner at y 64 lands at 80 and one at x 47 at 58.75. Both
    // axes follow the height; the width plays no part.
    const float s = height * LAYOUT_SCALE;
    const GrVector3 scale{s, s, 1.0f}, offset{0, 0, 0};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleTranslate(GR_TRANSFORM_WORLD, &scale, &offset);

    if (UiItemShowsFrame(m_displayFlags)) {
        const uint32_t cell = UiItemFrameCell(m_displayFlags);
        // An empty image still gets its frame, untinted, and its overlay; the icon, marks and
        // digits need an item.
        const ItemFacts facts = m_itemId ? FactsOf(m_itemId, m_kind) : ItemFacts{};
        const uint32_t tint =
            m_itemId ? UiItemFrameTint(m_displayFlags, m_kind, facts.flags, PrefGetFlag(TINT_PREF_FLAG) != 0)
                     : 0xFFFFFFFFu;
        Cell(UI_ITEM_MODEL_FRAME, UI_ITEM_ATLAS_FRAME, cell);
        Show(UI_ITEM_MODEL_FRAME, LAYER_FRAME, int32_t(cell), tint);
    }
    const uint32_t overlay = UiItemOverlayCell(m_displayFlags);
    // The overlay's quad takes its coordinates from the frame atlas while its material is the
    // overlay art, so both textures must share one cell layout.
    Cell(UI_ITEM_MODEL_OVERLAY, UI_ITEM_ATLAS_FRAME, overlay);
    Show(UI_ITEM_MODEL_OVERLAY, LAYER_OVERLAY, int32_t(overlay));

    if (m_itemId) {
        Show(UI_ITEM_MODEL_ICON, LAYER_ICON, -1, 0xFFFFFFFFu, UiItemIconAlpha(m_displayFlags));
        const uint32_t mark = UiItemExtraMark(m_displayFlags);
        // The mark is itself a model index; a value past the last model means none.
        if (mark < UI_ITEM_MODELS)
            Show(mark, LAYER_MARKS, -1);
        const int32_t glyph = UiItemKeyGlyph(m_keyCode);
        if (glyph >= 0) {
            Cell(UI_ITEM_MODEL_KEY, UI_ITEM_ATLAS_KEY, uint32_t(glyph));
            Show(UI_ITEM_MODEL_KEY, LAYER_MARKS, glyph);
        }
        if (m_displayFlags & UI_ITEM_FLAG_COUNT) {
            uint32_t digits[UI_ITEM_DIGITS];
            const uint32_t used = UiItemCountDigits(Count(), digits);
            for (uint32_t i = 0; i < used; ++i) {
                // The digit's value is also its cell in the atlas, and its place in the array
                // picks the quad.
                Cell(UI_ITEM_MODEL_DIGIT0 + i, UI_ITEM_ATLAS_DIGITS, digits[i]);
                Show(UI_ITEM_MODEL_DIGIT0 + i, LAYER_DIGITS, int32_t(digits[i]));
            }
        }
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    // Until the item's file arrives a thumbnail covers the icon.
    if (m_itemId && !GmCtlItemFileExists(m_itemId, m_kind) &&
        !FrameGetChild(m_frameId, GM_CTL_ITEM_IMAGE_CHILD_THUMB)) {
        // Made after the icon's material, which the thumbnail duplicates while it is being
        // created. This image can therefore remake its own on later builds.
        const GmCtlItemThumbCreate create{m_itemId, m_iconMaterial, m_kind};
        const FrameId thumb = FrameCreate(m_frameId, GM_CTL_ITEM_THUMB_STYLES, GM_CTL_ITEM_IMAGE_CHILD_THUMB,
                                          GmCtlItemThumbProc, reinterpret_cast<uintptr_t>(&create), nullptr);
        if (thumb) {
            FrameSetPriority(thumb, 1);
            FrameSetMouseFlags(thumb, 0, 0xFFFFFFFFu);
        }
    }
}

// ---- The thumbnail.

class CItemThumb : public CUiFrame {
public:
    ~CItemThumb() override { HandleCloseSafe(m_material); }
    void OnCreate(uintptr_t createParam) override {
        const auto* create = reinterpret_cast<const GmCtlItemThumbCreate*>(createParam);
        ASSERT_MSG(create, "msg.createParam");
        ASSERT_MSG(create->itemId, "m_itemId");
        ASSERT_MSG(create->kind < UI_ITEM_KINDS, "m_type < GM_CTL_ITEM_TYPES");
        ASSERT_MSG(create->material, "m_material");
        m_itemId = create->itemId;
        m_kind = create->kind;
        m_material = HandleDuplicate(create->material);
        FrameSetOpacity(m_frameId, GM_CTL_ITEM_THUMB_START_OPACITY);
        // From here on either this message or a content build can find the file and start the
        // fade.
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_FILES_READY);
    }
    void OnDestroy() override {
        HandleCloseSafe(m_material);
        m_material = nullptr;
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!content || !(content->layers & 1) || !m_material)
            return;
        const FrameRect rect{0, 0, content->width, content->height};
        FrameSetContentMaterial(m_frameId, &rect, m_material, {1, 1}, {0, 0}, 0, nullptr);
        CheckFile();
    }
    void CheckFile() {
        // The fade starts once. Without m_fading each later message or build would throw the
        // thumbnail back to its starting opacity. It is not removed after the fade but stays until
        // SetItem or the image's end.
        if (m_fading || !GmCtlItemFileExists(m_itemId, m_kind))
            return;
        m_fading = true;
        FrameFadeOpacity(m_frameId, GM_CTL_ITEM_THUMB_START_OPACITY, 1.0f, GM_CTL_ITEM_THUMB_FADE_SECONDS, 0);
    }

    uint32_t m_itemId = 0;
    uint32_t m_kind = UI_ITEM_KINDS;
    HGrMaterial m_material = nullptr;
    bool m_fading = false;
};

}  // namespace

// False also for an unknown item or one without a file id, so Rebuild covers those with a
// thumbnail too. The archive is asked for the translated id.
bool GmCtlItemFileExists(uint32_t itemId, uint32_t kind) {
    if (!itemId || kind >= UI_ITEM_KINDS)
        return false;
    const ItemFacts facts = FactsOf(itemId, kind);
    if (!facts.known || !facts.fileId)
        return false;
    return ArchiveFileExists(nullptr, FileOf(facts), 0);
}

int32_t GmCtlItemImageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Null while the frame has no object, as for class messages. The first switch holds the
    // messages that can be answered without one, where GET_ITEM gives 0, the same as for an empty
    // image.
    CItemImage* image = hdr->param && *hdr->param ? UiCtlInstance<CItemImage>::Ptr(hdr) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        RegisterClass();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UnregisterClass();
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_GET_ITEM:
        return image ? int32_t(image->ItemId()) : 0;
    default:
        break;
    }
    if (!image)
        return UiCtlInstance<CItemImage>::Proc(hdr, msg, out);
    switch (hdr->msgId) {
    case GM_CTL_ITEM_IMAGE_MSG_GET_COUNT:
        return int32_t(image->Count());
    case GM_CTL_ITEM_IMAGE_MSG_SET_COUNT:
        image->SetOverride(UiMsgValue(msg));
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS:
        image->SetFlags(UiMsgValue(msg));
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_SET_KEY:
        image->SetKey(UiMsgValue(msg));
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_SET_ITEM:
        ASSERT_MSG(msg, "data");
        image->SetItem(*static_cast<const GmCtlItemImageItem*>(msg));
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_SET_SCALE:
        if (msg)
            image->SetScale(static_cast<const float*>(msg));
        return 0;
    case MSG_BIND_TOOLTIP:
        image->BindTooltip();
        return 0;
    case MSG_QUERY:
        // 1 is returned only after the state has been filled, and GmCtlItemImageGetState tests for
        // exactly that.
        if (!out)
            return 0;
        image->Query(static_cast<GmCtlItemImageState*>(out));
        return 1;
    default:
        return UiCtlInstance<CItemImage>::Proc(hdr, msg, out);
    }
}

int32_t GmCtlItemThumbProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // With no object yet the message goes to the shared handler, since there is no thumbnail to
    // check.
    if (hdr->msgId == UI_MSG_ITEM_FILES_READY && hdr->param && *hdr->param) {
        UiCtlInstance<CItemThumb>::Ptr(hdr)->CheckFile();
        return 0;
    }
    return UiCtlInstance<CItemThumb>::Proc(hdr, msg, out);
}

// Binds the tooltip again from the image's current item, count and flags; a frame that is not
// valid is ignored.
void GmItemImageSetTooltip(FrameId itemImage) {
    if (!FrameIsValid(itemImage))
        return;
    FrameSendMsg(itemImage, MSG_BIND_TOOLTIP, nullptr, nullptr);
}

// False means that the state was not filled: a null pointer, an invalid frame, or an answer other
// than 1.
bool GmCtlItemImageGetState(FrameId frameId, GmCtlItemImageState* state) {
    if (!state || !FrameIsValid(frameId))
        return false;
    return FrameSendMsg(frameId, MSG_QUERY, nullptr, state) == 1;
}
