// The placement control.
#include "ui/controls/uictlplace.h"

#include "client/pref/pref.h"
#include "core/error/error.h"
#include "ui/controls/uictlinstance.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t CLASS_STYLES = 0x20;
// Windows of this style are never centred on an axis.
constexpr uint32_t CLIENT_STYLE_NEVER_CENTRE = 0x800;

constexpr uint32_t COLOR_FOCUS = 0xFFFFFF00;
constexpr uint32_t COLOR_HOT = 0xFFFFFFFF;
constexpr uint32_t COLOR_IDLE = 0xFFC8C8C8;
constexpr uint32_t COLOR_OWN_RECT = 0x0F0F0F0F;
constexpr uint32_t COLOR_TITLE = 0xFFFFFF00;
constexpr uint32_t TITLE_FONT_FLAGS = 64;
// Layers are bit numbers: in a layer mask the rectangles are 1 << 0 = 1 and the title is 1 << 3 =
// 8.
constexpr uint32_t LAYER_RECTS = 0;
constexpr uint32_t LAYER_TITLE = 3;

// The keys that nudge: cursor down, left, right, up.
constexpr uint32_t KEY_DOWN = 28;
constexpr uint32_t KEY_LEFT = 29;
constexpr uint32_t KEY_RIGHT = 30;
constexpr uint32_t KEY_UP = 31;
constexpr uint32_t NUDGE_KEY_FLAGS = FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS | FRAME_KEY_REPEAT;

// Grip centres as fractions of the control's width and height (y upward),
// for the hit codes 4 to 11.
struct GripPoint {
    uint32_t code;
    float fx, fy;
};
// The order matters. The hit test returns the first grip that matches, so on a control small
// enough for the grip boxes to overlap, the corners win over the edges.
constexpr GripPoint GRIPS[] = {
    {FRAME_NC_TOP_LEFT, 0, 1},   {FRAME_NC_TOP_RIGHT, 1, 1},     {FRAME_NC_BOTTOM_RIGHT, 1, 0},
    {FRAME_NC_BOTTOM_LEFT, 0, 0}, {FRAME_NC_TOP, 0.5f, 1},       {FRAME_NC_RIGHT, 1, 0.5f},
    {FRAME_NC_BOTTOM, 0.5f, 0},   {FRAME_NC_LEFT, 0, 0.5f},
};

bool IsLeftGrip(uint32_t grip) {
    return grip == FRAME_NC_TOP_LEFT || grip == FRAME_NC_BOTTOM_LEFT || grip == FRAME_NC_LEFT;
}
bool IsTopGrip(uint32_t grip) {
    return grip == FRAME_NC_TOP_LEFT || grip == FRAME_NC_TOP_RIGHT || grip == FRAME_NC_TOP;
}

// Keeps a window of the given size inside its parent: a stored placement
// off screen, a resize past the edge or a nudge beyond it would otherwise
// put it where the player can no longer reach it.
FramePoint KeepInside(FramePoint pos, FrameSize size, FrameSize parent) {
    // The outer max decides for a window larger than its parent: with a parent of 800 and a width
    // of 1000, the min gives at most -200 and the max brings it back to 0. A width of 300 at x 600
    // is moved to 500. A parent without a size leaves that axis as it is.
    if (parent.width > 0)
        pos.x = std::max(0.0f, std::min(pos.x, parent.width - size.width));
    if (parent.height > 0)
        pos.y = std::max(0.0f, std::min(pos.y, parent.height - size.height));
    return pos;
}

// Half a unit of slack absorbs rounding in the coordinates. Resize relies on this to tell a
// placement that came from the client from one made by the player.
bool SameRect(FramePoint posA, FrameSize sizeA, FramePoint posB, FrameSize sizeB) {
    return std::fabs(posA.x - posB.x) < 0.5f && std::fabs(posA.y - posB.y) < 0.5f &&
           std::fabs(sizeA.width - sizeB.width) < 0.5f && std::fabs(sizeA.height - sizeB.height) < 0.5f;
}

// A sibling laid over the window it places, the client. Sync copies the client's rectangle to the
// control, Resize carries the control's changes back to the client, and SavePlacement stores where
// the client ended up. m_waiting suspends the second path while the client's rectangle is still to
// be read.
class CUiCtlPlace : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERT_MSG(createParam, "createParam");
        const UiCtlPlaceCreate* create = reinterpret_cast<const UiCtlPlaceCreate*>(createParam);
        m_clientCode = create->clientCode;
        m_windowPref = create->windowPref;
        // Must be read before the control stores anything, since OnNonClient later restores the
        // window from this copy.
        PrefGetWindow(m_windowPref, &m_opened);
        // The grips are centred on the control's edges, so half of each lies outside its rectangle
        // and has to be hit there as well.
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_MASK_HIT_OUTSIDE, 0);
        Sync();
        for (uint32_t msgId : {UI_MSG_CUSTOMIZE_END, UI_MSG_CUSTOMIZE_MODE, UI_MSG_PREF_WINDOW_CHANGED})
            FrameSubscribeMsg(m_frameId, msgId);
    }

    // While it has the focus the arrow keys are the control's, before the
    // actions the key map gives them (walking, turning).
    void OnFocus(bool gained) {
        // Keys are released with the same flags they were registered with; the two calls must stay
        // in step.
        for (uint32_t key : {KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP}) {
            if (gained)
                FrameRegisterKey(m_frameId, key, NUDGE_KEY_FLAGS);
            else
                FrameUnregisterKey(m_frameId, key, NUDGE_KEY_FLAGS);
        }
        // Both the outline colour and the grips depend on the focus.
        FrameInvalidate(m_frameId);
    }

    // With no hit the result isn't written, so the value the sender put there stands.
    void OnHitTest(const FrameMsgHitTest* hit) {
        if (const uint32_t code = UiCtlPlaceHitTest(hit->x, hit->y, hit->width, hit->height))
            *hit->result = code;
    }

    void OnKeyDown(const FrameMsgKey* key, bool* handled) {
        float dx = 0, dy = 0;
        // One step is one screen pixel, expressed in frame units.
        const float step = FrameGetPixelScale();
        switch (key->key) {
        case KEY_DOWN:
            dy = -step;
            break;
        case KEY_LEFT:
            dx = -step;
            break;
        case KEY_RIGHT:
            dx = step;
            break;
        case KEY_UP:
            dy = step;
            break;
        default:
            return;
        }
        *handled = true;
        // The key already counts as handled at this point, so even without a client an arrow key
        // isn't passed on.
        const FrameId client = Client();
        if (!client)
            return;
        FramePoint pos{};
        FrameSize size{}, parent{};
        FrameGetRects(client, &pos, &size, &parent, nullptr);
        pos = KeepInside({pos.x + dx, pos.y + dy}, size, parent);
        const uint32_t anchors = Anchors(client, pos, size, parent);
        // The client is moved first. When the control follows, its rectangle already equals the
        // client's and Resize stops at its comparison. The other way round, Resize would treat the
        // nudge as a drag with whatever grip was used last.
        FrameSetRectAnchored(client, pos, size, anchors);
        FrameSetRectAnchored(m_frameId, pos, size, anchors);
        SavePlacement(client);
    }

    void OnNonClient(const FrameMsgNonClient* nonClient) {
        const FrameId client = Client();
        if (!client)
            return;
        const uint32_t code = nonClient->click;
        // A click on a grip or on the inside takes the focus, which brings up the grips and claims
        // the arrow keys.
        if (code)
            FrameSetFocus(m_frameId);
        if ((nonClient->value & 1) && code == UI_PLACE_HIT_MOVE) {
            // Back to where the window was when the page opened; whether it
            // shows is the visibility box's business.
            const bool visible = PrefIsWindowVisible(m_windowPref);
            PrefSetWindow(m_windowPref, &m_opened);
            PrefSetWindowVisible(m_windowPref, visible);
        }
        // Kept for Resize, which gets only a new rectangle and must know from here which edge is
        // being dragged.
        m_grip = code;
        FrameInvalidateLayers(m_frameId, 1u << LAYER_RECTS);
    }

    void OnRectChanged(const FrameMsgMoved* moved) override {
        // While waiting, the control's own rectangle is out of date or was never set, and passing
        // it on would force it onto the client.
        if (!m_waiting)
            Resize(moved);
    }

    // During a drag the control has the size the player asked for and the client the size it
    // measured. Sync snaps the control to the client before the result is stored.
    void OnDragEnd() {
        Sync();
        if (const FrameId client = Client())
            SavePlacement(client);
    }

    void OnTimeStep(const FrameMsgTick* /*tick*/) override {
        if (!m_waiting)
            return;
        Sync();
    }

    void OnPrefChanged(const PrefMsgWindow* changed) {
        // Changes to other windows are ignored. If the control is already waiting, the running
        // poll will pick up this change too.
        if (!changed || changed->pref != m_windowPref || m_waiting)
            return;
        // The rectangle is taken on a later time step and not at once, through the same polling
        // that a new control uses.
        Wait();
    }

    void OnBuildContent(const FrameMsgPaintLayers* paint) override;

    bool IsWaiting() const { return m_waiting; }

private:
    // Looked up afresh on each use and never stored, because the client can be destroyed while the
    // control lives. A result of 0 means there is no client, and callers must test for it.
    FrameId Client() const {
        const FrameId parent = FrameGetParent(m_frameId);
        return parent ? FrameGetChild(parent, m_clientCode) : 0;
    }

    static uint32_t Anchors(FrameId client, FramePoint pos, FrameSize size, FrameSize parent) {
        return UiCtlPlaceAnchors(pos, size, parent, FrameTestStyles(client, CLIENT_STYLE_NEVER_CENTRE) != 0);
    }

    // The flag and the tick subscription change together, here and in StopWaiting. Callers test
    // m_waiting first, so that the subscription is neither doubled nor dropped twice.
    void Wait() {
        m_waiting = true;
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
    void StopWaiting() {
        m_waiting = false;
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }

    // Takes the client's rectangle once the client has one; until then
    // polls the time step. A client that is not there (never made, or
    // destroyed while the control waited) ends the polling: there is
    // nothing to wait for.
    void Sync() {
        const FrameId client = Client();
        if (!client) {
            if (m_waiting)
                StopWaiting();
            return;
        }
        FramePoint pos{};
        FrameSize size{}, parent{};
        FrameGetRects(client, &pos, &size, &parent, nullptr);
        // Only a client with both sizes at 0 counts as not laid out yet; one with a single zero
        // side is taken as it is.
        if (size.width == 0 && size.height == 0) {
            if (!m_waiting)
                Wait();
            return;
        }
        // Placed before the waiting ends, so a change of rectangle reported during the call is
        // ignored by OnRectChanged. One reported later finds the two rectangles equal.
        FrameSetRectAnchored(m_frameId, pos, size, Anchors(client, pos, size, parent));
        if (m_waiting)
            StopWaiting();
    }

    // Reads the client's placement and not the control's, as the two can differ until a drag has
    // ended.
    void SavePlacement(FrameId client) {
        FramePlacement placement{};
        FrameGetPlacement(client, &placement);
        PrefWindow window{};
        PrefWindowFromPlacement(m_windowPref, &placement, &window);
        PrefSetWindow(m_windowPref, &window);
    }

    // The player moved or sized the control: the client follows, at its
    // own measured size for the new one, held at the edge the grip leaves
    // alone, and inside the parent.
    void Resize(const FrameMsgMoved* moved) {
        const FrameId client = Client();
        if (!client)
            return;
        FramePoint clientPos{};
        FrameSize clientSize{};
        FrameGetRects(client, &clientPos, &clientSize, nullptr, nullptr);
        const FramePoint pos{moved->x, moved->y};
        const FrameSize size{moved->width, moved->height};
        // The control's own placement from Sync: the client is there already.
        if (SameRect(pos, size, clientPos, clientSize))
            return;
        FrameSize measured{};
        FrameMeasure(&measured, client, size);
        // A client that measures to nothing on an axis takes the control's size there.
        if (measured.width <= 0)
            measured.width = size.width;
        if (measured.height <= 0)
            measured.height = size.height;
        // A left grip keeps the right edge: x 100 and width 200 with a measured width of 180 give
        // 300 - 180 = 120. A top grip keeps the bottom edge. Otherwise the left and top edges
        // stay: y 50 and height 100 with a measured height of 80 give 150 - 80 = 70, so the top
        // remains at 150.
        FramePoint placed{IsLeftGrip(m_grip) ? size.width + pos.x - measured.width : pos.x,
                          IsTopGrip(m_grip) ? pos.y : size.height + pos.y - measured.height};
        const FrameSize parent{moved->parentWidth, moved->parentHeight};
        placed = KeepInside(placed, measured, parent);
        // The anchors are worked out from the corrected position, since moving the window inside
        // the parent can change which edge is nearer.
        FrameSetRectAnchored(client, placed, measured, Anchors(client, placed, measured, parent));
        FrameInvalidateLayers(m_frameId, 1u << LAYER_RECTS);
    }

    int32_t m_clientCode = 0;
    uint32_t m_windowPref = 0;
    // The hit code of the last non-client message, 0 until the first one. Values that are neither
    // left nor top grips make Resize keep the left and top edges.
    uint32_t m_grip = 0;
    bool m_waiting = false;
    PrefWindow m_opened{};
};

void AddOutline(FrameId frameId, const FrameRect& rect, uint32_t argb, uint32_t layer) {
    FrameOutlineParams outline{frameId, rect, argb, 0xFFFFFFFF, layer, nullptr};
    FrameSetContentOutline(&outline);
}

void CUiCtlPlace::OnBuildContent(const FrameMsgPaintLayers* paint) {
    const FrameId client = Client();
    if (!client)
        return;
    const bool focus = FrameHasFocus(m_frameId) != 0;
    // Only the layers asked for are rebuilt. A drag invalidates just the rectangles, so the title
    // is left alone.
    if (paint->layers & (1u << LAYER_RECTS)) {
        // The focus colour wins over the hover colour, which wins over the idle one.
        const uint32_t color = focus ? COLOR_FOCUS : paint->trackElement ? COLOR_HOT : COLOR_IDLE;
        FramePoint clientPos{}, ownPos{};
        FrameSize clientSize{}, ownSize{};
        FrameGetRects(client, &clientPos, &clientSize, nullptr, nullptr);
        FrameGetRects(m_frameId, &ownPos, &ownSize, nullptr, nullptr);
        // The client's rectangle in the control's own coordinates.
        const float left = clientPos.x - ownPos.x, bottom = clientPos.y - ownPos.y;
        AddOutline(m_frameId, {left, bottom, left + clientSize.width, bottom + clientSize.height}, color, LAYER_RECTS);
        const float dw = clientSize.width - ownSize.width, dh = clientSize.height - ownSize.height;
        // Compares the squared length of the size difference with 8 * 8, which saves a square
        // root. Differences of 6 and 6 give 72 and show the control's own faint outline; 8 and 0
        // give exactly 64 and don't.
        if (dw * dw + dh * dh > 64)
            AddOutline(m_frameId, {0, 0, ownSize.width, ownSize.height}, COLOR_OWN_RECT, LAYER_RECTS);
        if (focus) {
            // The same box size and centres as in UiCtlPlaceHitTest, so what is drawn is what can
            // be grabbed.
            const float half = UI_PLACE_GRIP_SIZE / 2.0f;
            for (const GripPoint& grip : GRIPS) {
                const float x = grip.fx * ownSize.width, y = grip.fy * ownSize.height;
                AddOutline(m_frameId, {x - half, y - half, x + half, y + half}, color, LAYER_RECTS);
            }
        }
    }
    if (paint->layers & (1u << LAYER_TITLE)) {
        const char16_t* title = FrameGetTitle(client);
        if (title && title[0]) {
            const FrameRect rect{paint->outer.left + 1, paint->outer.bottom + 1, paint->outer.right - 1,
                                 paint->outer.top - 1};
            // The text call takes a length, counted here without the closing zero.
            uint32_t count = 0;
            while (title[count])
                ++count;
            FrameAddTextContent(m_frameId, title, count, &rect, 0, TITLE_FONT_FLAGS, COLOR_TITLE, nullptr, nullptr,
                                LAYER_TITLE);
        }
    }
}

}  // namespace

// Coordinates are relative to the control, with y upward, and may lie outside it. Grips are tested
// before the inside because they overlap it. Their boxes include all four borders, while the
// inside excludes its right and top ones, so x equal to w hits only a grip.
uint32_t UiCtlPlaceHitTest(float x, float y, float w, float h) {
    const float half = UI_PLACE_GRIP_SIZE / 2.0f;
    for (const GripPoint& grip : GRIPS) {
        const float gx = grip.fx * w, gy = grip.fy * h;
        if (x >= gx - half && x <= gx + half && y >= gy - half && y <= gy + half)
            return grip.code;
    }
    if (x >= 0 && x < w && y >= 0 && y < h)
        return UI_PLACE_HIT_MOVE;
    return 0;
}

// An axis left without an anchor bit is centred. In a parent 800 wide, a window 200 wide at x 100
// has gaps of 100 and 500 and its centre is 200 off: 200 >= 100, so it is anchored left. At x 290
// the gaps are 290 and 310 and the centre is 10 off, so it stays centred. Equal gaps with
// neverCentre set give left and bottom.
uint32_t UiCtlPlaceAnchors(FramePoint pos, FrameSize size, FrameSize parentSize, bool neverCentre) {
    const float left = pos.x, right = parentSize.width - (pos.x + size.width);
    const float bottom = pos.y, top = parentSize.height - (pos.y + size.height);
    const float centreX = std::fabs(pos.x + size.width / 2 - parentSize.width / 2);
    const float centreY = std::fabs(pos.y + size.height / 2 - parentSize.height / 2);
    uint32_t anchors = 0;
    if (neverCentre || centreX >= std::min(left, right))
        anchors |= right < left ? FRAME_ANCHOR_RIGHT : FRAME_ANCHOR_LEFT;
    if (neverCentre || centreY >= std::min(top, bottom))
        anchors |= top < bottom ? FRAME_ANCHOR_TOP : FRAME_ANCHOR_BOTTOM;
    return anchors;
}

int32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Place = UiCtlInstance<CUiCtlPlace>;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        *static_cast<FrameClassInitMsg*>(msg)->styles |= CLASS_STYLES;
        return 0;
    case FRAME_MSG_NC_HIT_TEST:
        // The slot holds the control's object and is empty while there is none. The cases that
        // need the object test it first, and otherwise let the message go on to the shared
        // handling below.
        if (*hdr->param && msg) {
            Place::Ptr(hdr)->OnHitTest(static_cast<const FrameMsgHitTest*>(msg));
            return 0;
        }
        break;
    case FRAME_MSG_FOCUS:
        // The message pointer is itself the flag, non-zero when the focus was gained. Unlike the
        // hit test, this message also goes on to Place::Proc.
        if (*hdr->param)
            Place::Ptr(hdr)->OnFocus(reinterpret_cast<uintptr_t>(msg) != 0);
        break;
    case FRAME_MSG_KEY_DOWN:
        if (*hdr->param && msg) {
            bool handled = false;
            Place::Ptr(hdr)->OnKeyDown(static_cast<const FrameMsgKey*>(msg), &handled);
            if (handled) {
                // The 1 tells the sender that the key was used. Keys other than the arrows leave
                // handled false and continue to the shared handling.
                if (out)
                    *static_cast<uint32_t*>(out) = 1;
                return 0;
            }
        }
        break;
    case FRAME_MSG_NONCLIENT:
        if (*hdr->param && msg)
            Place::Ptr(hdr)->OnNonClient(static_cast<const FrameMsgNonClient*>(msg));
        break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_END:
        if (*hdr->param)
            Place::Ptr(hdr)->OnDragEnd();
        break;
    case UI_MSG_PREF_WINDOW_CHANGED:
        if (*hdr->param)
            Place::Ptr(hdr)->OnPrefChanged(static_cast<const PrefMsgWindow*>(msg));
        return 0;
    case UI_MSG_CUSTOMIZE_END:
        // The frame is destroyed here, so the handler must return straight away and not pass the
        // message on for it.
        FrameDestroy(hdr->frameId);
        return 0;
    case UI_MSG_CUSTOMIZE_MODE:
        // The message pointer is a number and not an address: zero hides the control, anything
        // else in its low 32 bits shows it.
        FrameShow(hdr->frameId, uint32_t(reinterpret_cast<uintptr_t>(msg)) != 0);
        return 0;
    default:
        break;
    }
    return Place::Proc(hdr, msg, out);
}
