// The colour-pick control: a grid of colour swatches, each a tinted square
// in a frame that grows when pointed at or chosen. The item colour page
// shows one per equipment slot.
#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/gr/gr.h"
#include "game/const/color.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/create/crpages.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Shows a row or grid of check buttons, each drawn as a tinted mask under a frame image, and keeps
// at most one of them as the choice. CColorPick creates the swatches, makes a tinted material per
// colour and sends it to the swatch with the same index. Each CSwatch holds its own duplicate of
// that material and, on every tick, reads its button state and eases its size towards the target.
// A click comes back to CColorPick as a child notification, which moves the choice and is then
// passed to the parent as the chosen index.
constexpr uint32_t ART_SWATCHES = 175123;   // 128 x 32: frame, -, highlighted frame, mask
// Cell numbers in the art strip; multiplied by 32 they give a cell's left edge in pixels, so the
// highlighted frame starts at 64.
constexpr uint32_t IMAGE_FRAME = 0, IMAGE_HIGHLIGHT = 2, IMAGE_MASK = 3;
constexpr float SCALE_REST = 0.85f, SCALE_UP = 1.0f;
// Time constant of the easing: after this much elapsed time about 37 percent of the distance to
// the target is left.
constexpr float SMOOTHING = 0.075f;
constexpr uint32_t TEXTURE_MODIFIABLE = 0x40;
constexpr uint32_t SWATCH_MSG_SET = 81;   // msg: const SwatchSet*
constexpr uint32_t MSG_QUERY = 0x7FFF0138;

// The payload of SWATCH_MSG_SET. The sender keeps its own handle; the swatch duplicates the one it
// finds here.
struct SwatchSet {
    HGrMaterial color;   // the tinted square; null shows no colour
};

// The caller owns the returned material. The texture handle stays the caller's as well and is
// closed by it afterwards.
HGrMaterial Layer(HGrTexture texture) {
    const uint32_t op = 0, stage = 0x180;
    return GrMaterialCreateLayered(1, &texture, &op, &stage, nullptr, nullptr, 0x100, GR_SORT_DEFAULT);
}

// ---- A swatch: a button drawn as its colour in a frame.

class CSwatch : public CUiFrame {
public:
    void OnCreate(uintptr_t) override { FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK); }
    void OnDestroy() override { HandleCloseSafe(m_color); }
    // Releases the old colour and takes a duplicate of the new one, so the sender may close its
    // handle later without affecting the swatch. A null set or a null colour leaves the swatch
    // with its frame alone.
    void Set(const SwatchSet* set) {
        HandleCloseSafe(m_color);
        m_color = set && set->color ? static_cast<HGrMaterial>(HandleDuplicate(set->color)) : nullptr;
        FrameInvalidate(m_frameId);
    }
    void Tick(float elapsed) {
        uint32_t checked = 0, pushed = 0;
        FrameSendMsg(m_frameId, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
        FrameSendMsg(m_frameId, CTL_BTN_MSG_IS_PUSHED, nullptr, &pushed);
        // Hover or focus is enough to raise a swatch, but only being checked or pushed counts as
        // chosen. A swatch under the mouse can therefore be up without being chosen.
        m_up = checked || pushed || (FrameGetState(m_frameId) & FRAME_STATE_HOVER) || FrameGetFocus() == m_frameId;
        m_chosen = checked || pushed;
        const float target = m_up ? SCALE_UP : SCALE_REST;
        // Exponential easing, which gives the same result however the time is split into ticks.
        // From 0.85 towards 1.0 with 0.075 elapsed: 1.0 - 0.15 * 0.368 = about 0.945. A negative
        // elapsed time counts as 0 and leaves the size where it is.
        const float scale = target + (m_scale - target) * std::exp(-std::max(elapsed, 0.0f) / SMOOTHING);
        if (scale != m_scale) {
            m_scale = scale;
            FrameInvalidate(m_frameId);
        }
        FrameSetPriority(m_frameId, m_up ? 1 : 0);
    }
    // Fills the content layers asked for: bit 1 is the colour, bit 2 the frame image. A request
    // for neither is ignored.
    void Build(const FrameMsgPaintLayers* content) {
        if (!content || !(content->layers & 3))
            return;
        // The square follows the shorter side and stays centred. At rest in a 32 by 32 frame its
        // side is 32 * 0.85 = 27.2, with a margin of 2.4 all round.
        const float side = std::min(content->width, content->height) * m_scale;
        const float x = (content->width - side) / 2, y = (content->height - side) / 2;
        const FrameRect rect{x, y, x + side, y + side};
        // The scale of 0.25 and offset of 0.75 pick the last quarter of the strip's width; the -1
        // with offset 1 turns the picture over vertically.
        if ((content->layers & 1) && m_color)
            FrameSetContentMaterial(m_frameId, &rect, m_color, {0.25f, -1}, {0.75f, 1}, 0, nullptr);   // the mask
        if (content->layers & 2) {
            const uint32_t image = m_up ? IMAGE_HIGHLIGHT : IMAGE_FRAME;
            FrameSetContentArt(m_frameId, &rect, UiArtName(ART_SWATCHES), {128, 32}, {image * 32, 0}, {32, 32}, 7, 0, 1,
                               nullptr);
        }
    }

    HGrMaterial m_color = nullptr;
    float m_scale = SCALE_REST;
    bool m_up = false;
    bool m_chosen = false;
};

int32_t ColorSwatchProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // The slot can be empty, so the pointer may be null and the cases below test it before use.
    CSwatch* swatch = hdr->param && *hdr->param ? UiCtlInstance<CSwatch>::Ptr(hdr) : nullptr;
    switch (hdr->msgId) {
    // The swatch sits on the standard button and adds the check and push-like styles; the button
    // beneath answers the checked and pushed queries sent in Tick.
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        *init->styles |= CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_PUSHLIKE;
        init->baseProc = CtlBtnProc;
        init->baseCreateParam = 0;
        return 0;
    }
    case MSG_QUERY:
        // Returning 1 tells ColorPickGetSwatch that the state was filled in; 0 means that out was
        // not written.
        if (swatch && out) {
            *static_cast<ColorPickSwatchState*>(out) = {swatch->m_scale, swatch->m_up, swatch->m_chosen,
                                                        swatch->m_color != nullptr};
            return 1;
        }
        return 0;
    case SWATCH_MSG_SET:
        if (swatch)
            swatch->Set(static_cast<const SwatchSet*>(msg));
        return 0;
    case FRAME_MSG_TICK:
        if (swatch && msg)
            swatch->Tick(static_cast<const FrameMsgTick*>(msg)->real);
        return 0;
    case FRAME_MSG_PAINT:
        return 0;   // no button face of its own
    case FRAME_MSG_PAINT_LAYERS:
        if (swatch)
            swatch->Build(static_cast<const FrameMsgPaintLayers*>(msg));
        return 0;
    default:
        return UiCtlInstance<CSwatch>::Proc(hdr, msg, out);
    }
}

// ---- The control.

class CColorPick : public CUiFrame {
public:
    // The mode and the flag are stored first because Build reads them, and the swatches are
    // created before Build because it sends each one its material. Without a create record the
    // control stays empty.
    void OnCreate(uintptr_t createParam) override {
        const auto* create = reinterpret_cast<const ColorPickCreate*>(createParam);
        if (!create)
            return;
        m_mode = create->mode;
        m_flag = create->flag != 0;
        // At least one row, since the layout and the measuring divide by this number.
        m_rows = std::max(create->rows, 1u);
        const uint32_t count = create->colors ? std::min(create->count, COLOR_PICK_MAX_COLORS) : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const CtlBtnCreateParam none{nullptr};
            FrameCreate(m_frameId, 0, int32_t(i), ColorSwatchProc, reinterpret_cast<uintptr_t>(&none), nullptr);
        }
        Build(create->colors, count, create->selected);
    }
    void OnDestroy() override { ReleaseColors(); }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        // Checking, unchecking and clicking are handled alike. If the chosen swatch is clicked and
        // unchecks itself, Select checks it again, so a click does not leave the control without a
        // choice.
        if (!notify || (notify->notifyId != CTL_BTN_NOTIFY_CLICKED && notify->notifyId != CTL_BTN_NOTIFY_CHECKED &&
                        notify->notifyId != CTL_BTN_NOTIFY_UNCHECKED))
            return;
        if (notify->childCode < 0 || uint32_t(notify->childCode) >= m_colors.size())
            return;
        // The choice moves before the parent is told, so a parent that asks for the selected index
        // in its handler gets the new one.
        Select(notify->childCode);
        FrameNotifyParent(m_frameId, COLOR_PICK_NOTIFY_CHOSEN, uintptr_t(notify->childCode), nullptr);
    }
    void OnLayout(const FrameMsgSize* size) override {
        if (!size || m_colors.empty())
            return;
        const uint32_t count = uint32_t(m_colors.size());
        // Rounds up so that the colours left over still get a column: 10 colours in 3 rows give
        // (10 + 2) / 3 = 4 columns.
        const uint32_t columns = (count + m_rows - 1) / m_rows;
        // Every row has to fit the height: a side of the whole height would
        // put the upper rows above the control, over what stands there.
        const float side = std::min(size->width / float(columns), size->height / float(m_rows));
        // Indices run along a row first. With 10 colours in 3 rows on a 160 by 96 control there
        // are 4 columns and the side is min(40, 32) = 32; swatch 5 is in column 1 and row 1, so it
        // goes to x = 32, y = 96 - 64 = 32.
        for (uint32_t j = 0; j < count; ++j)
            if (FrameId swatch = FrameGetChild(m_frameId, int32_t(j)))
                FrameSetRect(swatch, {side * float(j % columns), size->height - side * float(j / columns + 1)},
                             {side, side});
    }
    // Asks for 32 by 32 per cell, the size of a cell in the art. 10 colours in 3 rows ask for 128
    // by 96.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->size || m_colors.empty())
            return;
        const uint32_t count = uint32_t(m_colors.size());
        const uint32_t columns = (count + m_rows - 1) / m_rows;
        *measure->size = {32.0f * float(columns), 32.0f * float(m_rows)};
    }

    void Build(const uint32_t* colors, uint32_t count, int32_t selected);
    // Unchecks the former swatch, unless it is the same one, and checks the new one. It checks no
    // upper bound, which is left to the callers, and it does not notify the parent itself.
    void Select(int32_t index) {
        if (m_selected >= 0)
            if (FrameId old = FrameGetChild(m_frameId, m_selected); old && m_selected != index)
                FrameSendMsg(old, CTL_BTN_MSG_SET_CHECKED, UiWordOf(0), nullptr);
        m_selected = index;
        if (index >= 0)
            if (FrameId swatch = FrameGetChild(m_frameId, index))
                FrameSendMsg(swatch, CTL_BTN_MSG_SET_CHECKED, UiWordOf(1), nullptr);
    }
    // Closes the control's own handles only; the swatches hold duplicates and release those
    // themselves.
    void ReleaseColors() {
        for (HGrMaterial& material : m_materials)
            HandleCloseSafe(material);
        m_materials.clear();
    }
    static void* UiWordOf(uintptr_t value) { return reinterpret_cast<void*>(value); }

    std::vector<uint32_t> m_colors;
    std::vector<HGrMaterial> m_materials;
    int32_t m_selected = -1;
    uint32_t m_mode = 0;
    uint32_t m_rows = 1;
    bool m_flag = false;
};

// Runs at creation and again for COLOR_PICK_MSG_SET_COLORS. The old materials and the old choice
// are cleared first, and the swatches are then reused by index. With a count of 0 the colours may
// be null.
void CColorPick::Build(const uint32_t* colors, uint32_t count, int32_t selected) {
    ReleaseColors();
    if (m_selected >= 0)
        if (FrameId old = FrameGetChild(m_frameId, m_selected))
            FrameSendMsg(old, CTL_BTN_MSG_SET_CHECKED, UiWordOf(0), nullptr);
    m_selected = -1;
    m_colors.assign(colors, colors + count);
    // Each swatch tints a texture of its own over the art's shared pixels.
    HGrTexture mask = GrTextureCreateFromFile(UiArtName(ART_SWATCHES), TEXTURE_MODIFIABLE);
    for (uint32_t i = 0; i < count; ++i) {
        ConstColorRecord record = CONST_COLOR_IDENTITY;
        // The mode decides how a colour number is read: in mode 0 it is unpacked as an item's dye,
        // otherwise it looks up a team colour. Both end as the same record of five values for the
        // texture adjustment.
        if (m_mode == 0) {
            ConstItemColorUnpack(m_colors[i], ITEM_FLAG_DYED, 0, &record);
        } else {
            const ConstColorRecord& packed = ConstColorGetTeamColor(m_colors[i]);
            record = packed;
        }
        HGrTexture tinted = GrTextureCreateShared(mask);
        GrTextureAdjust(tinted, record.c[0], record.c[1], record.c[2], record.c[3], record.c[4]);
        m_materials.push_back(Layer(tinted));
        HandleCloseSafe(tinted);
        // With the flag set, the first swatch shows no colour. Its material is still made and
        // stored, so colours, materials and swatches keep the same indices.
        const SwatchSet set{i == 0 && m_flag ? nullptr : m_materials.back()};
        if (FrameId swatch = FrameGetChild(m_frameId, int32_t(i)))
            FrameSendMsg(swatch, SWATCH_MSG_SET, const_cast<SwatchSet*>(&set), nullptr);
    }
    HandleCloseSafe(mask);
    // A selected index outside the colours, such as -1, leaves nothing chosen. The parent gets no
    // chosen notification from here, as only OnChildNotify sends it.
    if (selected >= 0 && uint32_t(selected) < count)
        Select(selected);
    // The wanted size depends on the number of colours, which may just have changed.
    FrameInvalidateSize(m_frameId);
}

}  // namespace

int32_t ColorPickProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    CColorPick* pick = hdr->param && *hdr->param ? UiCtlInstance<CColorPick>::Ptr(hdr) : nullptr;
    switch (hdr->msgId) {
    case COLOR_PICK_MSG_GET_SELECTED:
        // Writes -1 when nothing is chosen. Without an instance, out is left as it was.
        if (pick && out)
            *static_cast<int32_t*>(out) = pick->m_selected;
        return 0;
    case COLOR_PICK_MSG_SELECT:
        if (pick) {
            // An index beyond the colours chooses nothing.
            const int32_t index = int32_t(reinterpret_cast<intptr_t>(msg));
            if (index >= 0 && uint32_t(index) < pick->m_colors.size())
                pick->Select(index);
        }
        return 0;
    case COLOR_PICK_MSG_SET_COLORS:
        if (pick && msg) {
            const auto* set = static_cast<const ColorPickColors*>(msg);
            // The count is capped at the number of colours held now, because this path creates no
            // swatches: 12 colours sent to a control holding 10 use the first 10. A null list
            // counts as 0.
            pick->Build(set->colors, set->colors ? std::min<uint32_t>(set->count, uint32_t(pick->m_colors.size())) : 0,
                        set->selected);
        }
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return UiCtlInstance<CColorPick>::Proc(hdr, msg, out);
    }
}

// Returns false for an invalid control, an index without a swatch or a null state. Otherwise the
// swatch fills in the state and its answer of 1 is the success.
bool ColorPickGetSwatch(FrameId pick, uint32_t index, ColorPickSwatchState* state) {
    const FrameId swatch = FrameIsValid(pick) ? FrameGetChild(pick, int32_t(index)) : 0;
    if (!swatch || !state)
        return false;
    return FrameSendMsg(swatch, MSG_QUERY, nullptr, state) == 1;
}

