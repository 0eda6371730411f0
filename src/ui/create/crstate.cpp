// The state bar (every state): one button per creation state, showing where
// the player stands; clicking one jumps there. It also sets the pregame
// camera for each state: the whole figure for the first states, the body
// and the face for the appearance states, and the full view once those
// were reached.
#include "base/file/file.h"
#include "core/error/error.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "ui/art/uiartframes.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/create/crpages.h"
#include "ui/pregame/pgcamera.h"
#include "ui/pregame/pgscene.h"
#include "ui/shell/uiapi.h"
#include "ui/uimsg.h"

#include <iterator>

namespace {

// A row of child frames, one per creation state, in which a button's child code is also the number
// of its state. The bar reads the state from the creation context and sends it to each button, and
// the button compares it with its own state to choose its art, its caption and its width. A click
// goes the other way: it arrives as a child notification, sets the context's state, and the bar
// then reads the context again. Since the current button is wider than the rest, a change of state
// also means a new layout of the whole row.
constexpr uint32_t STATE_BUTTONS = CREATE_STATES;
constexpr uint32_t LAYOUT_TYPES = 3;
constexpr uint32_t BUTTON_LAYOUT = 1;
constexpr uint32_t BUTTON_STYLES = 0x100;
constexpr uint32_t BUTTON_TEXT_STYLE = 8;
constexpr uint32_t CAPTION_STYLES = 0x20300;
constexpr uint32_t CAPTION_TEXT_STYLE = 7;
constexpr int32_t CAPTION_CHILD = 1;
constexpr uint32_t BUTTON_MSG_STATE = 70;
constexpr float BUTTON_SIZE = 32.0f;
constexpr float CAPTION_DROP = 9.0f;
// Serves both as the fixed end width of the strip's art and as the room left on each side of the
// caption in OnMeasure, so the text stays between the caps.
constexpr float LABEL_CAP = 16.0f;
constexpr uint32_t ART_LABEL = 164424;
constexpr uint32_t IMAGE_FINISHED = 1;
constexpr uint32_t IMAGE_MARKER = 2;
// Indexed by creation state, so the order must follow the values of the CREATE_STATE constants.
constexpr TextStringId s_captions[CREATE_STATES] = {348, 349, 351, 346, 347, 350};

UiClassArt s_stateImageList{"s_stateImageList", 17, 7, 0, {32, 32}, {64, 64}, 144533, 4};

// Handed over by address from a local in the bar's loop, so the button copies what it needs in
// OnCreate and keeps no pointer to it.
struct StateButtonCreate {
    uint32_t index;
    uint32_t state;
    uint32_t layoutType;
};

// ---- One state's button.

class CStateButton : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* create = reinterpret_cast<const StateButtonCreate*>(createParam);
        ASSERT_MSG(create, "createParam");
        ASSERT_MSG(create->state < CREATE_STATES, "createParam.state < CREATE_STATES");
        ASSERT_MSG(create->layoutType < LAYOUT_TYPES, "createParam.layoutType < LAYOUT_TYPES");
        m_state = create->state;
        m_layoutType = create->layoutType;
        const CtlTextCreateParam caption{TextEncodeId(s_captions[m_state])};
        const FrameId label = FrameCreate(m_frameId, CAPTION_STYLES, CAPTION_CHILD, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(&caption), nullptr);
        FrameSetTextStyle(label, CAPTION_TEXT_STYLE);
        // The button takes the clicks, its caption none.
        FrameSetMouseFlags(label, 0, 0xFFFFFFFF);
        // Hidden until SetCurrent names this button's state, so before the first valid state no
        // button shows a caption.
        FrameShow(label, 0);
    }
    // Besides redrawing both layers this asks for a new measure, because OnMeasure gives a button
    // with its caption more width than one without.
    void SetCurrent(uint32_t current) {
        if (FrameId label = FrameGetChild(m_frameId, CAPTION_CHILD))
            FrameShow(label, current == m_state ? 1 : 0);
        m_current = current;
        FrameInvalidateLayers(m_frameId, 3);
        FrameInvalidateSize(m_frameId);
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!content)
            return;
        // Centres the 32 unit icon in whatever size the button was given: a height of 48 puts its
        // top at 8.
        const float x = (content->width - BUTTON_SIZE) * 0.5f, y = (content->height - BUTTON_SIZE) * 0.5f;
        const FrameRect icon{x, y, x + BUTTON_SIZE, y + BUTTON_SIZE};
        // A state already passed carries the finished mark over its marker.
        if ((content->layers & 2) && m_state != m_current && m_current < CREATE_STATES && m_state < m_current &&
            s_stateImageList.list)
            FrameSetContentImage(m_frameId, &icon, s_stateImageList.list, IMAGE_FINISHED, 1, nullptr);
        if (!(content->layers & 1))
            return;
        // The current button draws the strip in place of the marker, as the caption stands there.
        if (m_state == m_current) {
            // The label's strip: two caps and a stretched middle.
            const FrameRect rect{0, 0, content->width, content->height};
            const FrameRect caps{LABEL_CAP, 0, LABEL_CAP, 0};
            FrameSetContentArtTiled(m_frameId, &rect, &caps, UiArtName(ART_LABEL), {64, 64}, 7, 0, 0, nullptr);
            return;
        }
        if (s_stateImageList.list)
            FrameSetContentImage(m_frameId, &icon, s_stateImageList.list, IMAGE_MARKER, 0, nullptr);
    }
    void OnLayout(const FrameMsgSize* size) override {
        const FrameId label = FrameGetChild(m_frameId, CAPTION_CHILD);
        ASSERT_MSG(label, "labelFrame");
        FrameSize caption{};
        FrameMeasure(&caption, label, {0, size->height});
        // The caption is centred across the button; with a height of 32 its top is at 0 + 9. A
        // button measured for a caption 60 wide is 92 wide, which puts the text at 16, just inside
        // the left cap.
        const float x = (size->width - caption.width) * 0.5f;
        const float y = (size->height - BUTTON_SIZE) * 0.5f + CAPTION_DROP;
        FrameSetRect(label, {x, y}, caption);
        FrameInvalidateLayers(m_frameId, 3);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        FrameSize size{BUTTON_SIZE, BUTTON_SIZE};
        if (m_state == m_current)
            if (FrameId label = FrameGetChild(m_frameId, CAPTION_CHILD)) {
                FrameSize caption{};
                FrameMeasure(&caption, label, {0, measure->height});
                // The caption and its two caps replace the icon's width rather than add to it: a
                // caption 60 wide gives 32 + 60 + 32 - 32 = 92. The height stays 32.
                size.width += caption.width + 2 * LABEL_CAP - BUTTON_SIZE;
            }
        *measure->size = size;
    }

    uint32_t m_state = CREATE_STATES;
    // CREATE_STATES stands for no state received yet. OnBuildContent tests for it, since every
    // real state is below it and all buttons would otherwise carry the finished mark.
    uint32_t m_current = CREATE_STATES;
    uint32_t m_layoutType = 0;
};

int32_t StateButtonProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    UiClassArt* const arts[] = {&s_stateImageList};
    if (UiClassArtHandle(hdr->msgId, arts, 1))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT_LAYERS:
        if (hdr->param && *hdr->param)
            UiCtlInstance<CStateButton>::Ptr(hdr)->OnBuildContent(static_cast<const FrameMsgPaintLayers*>(msg));
        return 0;
    case BUTTON_MSG_STATE:
        if (hdr->param && *hdr->param)
            UiCtlInstance<CStateButton>::Ptr(hdr)->SetCurrent(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        // The state travels in the message pointer's own value, so msg must not be dereferenced
        // here.
        return 0;
    default:
        return UiCtlInstance<CStateButton>::Proc(hdr, msg, out);
    }
}

// ---- The bar.

class CStateBar : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        m_context = reinterpret_cast<CCharCreateContext*>(createParam);
        for (uint32_t i = 0; i < STATE_BUTTONS; ++i) {
            const StateButtonCreate create{i, i, BUTTON_LAYOUT};
            const FrameId button = FrameCreate(m_frameId, BUTTON_STYLES, int32_t(i), StateButtonProc,
                                               reinterpret_cast<uintptr_t>(&create), nullptr);
            FrameSetTextStyle(button, BUTTON_TEXT_STYLE);
        }
        // Has to follow the loop, because Update asserts that every button exists.
        Update();
        FrameSubscribeMsg(m_frameId, CHAR_CREATE_MSG_STATE);
        FrameSubscribeMsg(m_frameId, CHAR_CREATE_MSG_PROFESSION);
        FrameSetPriority(m_frameId, 1);
    }
    // Brings the buttons, the layout and the camera in line with the context. It runs after a
    // click and on both subscribed messages, and a repeat with the same state gives the same
    // result.
    void Update() {
        if (!m_context)
            return;
        const uint32_t state = m_context->GetState();
        if (state >= STATE_BUTTONS)
            return;   // before the first state
        for (uint32_t i = 0; i < STATE_BUTTONS; ++i) {
            const FrameId button = FrameGetChild(m_frameId, int32_t(i));
            ASSERT_MSG(button, "stateFrame");
            FrameSendMsg(button, BUTTON_MSG_STATE, UiMsgWord(state), nullptr);
        }
        FrameInvalidateLayout(m_frameId);
        uint32_t mode = PG_CAMERA_MODE_IDLE;
        switch (state) {
        case CREATE_STATE_NAME:
            m_reached = true;
            mode = PG_CAMERA_MODE_FULL;
            break;
        case CREATE_STATE_APPEARANCE:
            m_reached = true;
            mode = PG_CAMERA_MODE_FACE;
            break;
        case CREATE_STATE_BODY:
            m_reached = true;
            mode = PG_CAMERA_MODE_BODY;
            break;
        default:
            // The outcome depends on the path taken: a state handled here gives the idle camera at
            // first, but the full view once the name, appearance or body state has been current.
            mode = m_reached ? PG_CAMERA_MODE_FULL : PG_CAMERA_MODE_IDLE;
            break;
        }
        m_cameraMode = mode;
        if (FrameId scene = m_context->GetSceneFrame())
            FrameSendMsg(scene, PG_MSG_CAMERA_MODE, UiMsgWord(mode), nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        // The sign is tested before the upper bound and the later cast to unsigned, so a negative
        // child code can't turn into a large state number.
        if (!notify || notify->notifyId != FRAME_NOTIFY_MOUSE_DOWN || notify->childCode < 0 ||
            notify->childCode >= int32_t(STATE_BUTTONS) || !m_context)
            return;
        const auto* mouse = reinterpret_cast<const FrameMsgMouse*>(notify->param);
        if (!mouse || mouse->button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        m_context->SetState(uint32_t(notify->childCode));
        // Reads the state back from the context instead of using the clicked number, so the bar
        // shows what the context holds after SetState.
        Update();
        char16_t sound[3];
        FormatArchiveFileId(CHAR_CREATE_SOUND_CLICK, sound);
        UiPlaySound(sound, nullptr);
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (content && (content->layers & 1))
            UiArtDrawBanner(m_frameId, {content->width, content->height}, 0);
    }
    void OnLayout(const FrameMsgSize* size) override {
        FrameSize sizes[STATE_BUTTONS] = {};
        float total = 0;
        for (uint32_t i = 0; i < STATE_BUTTONS; ++i) {
            const FrameId button = FrameGetChild(m_frameId, int32_t(i));
            ASSERT_MSG(button, "stateFrames[state]");
            FrameMeasure(&sizes[i], button, {0, size->height});
            total += sizes[i].width;
        }
        // The first position needs the sum of all widths, hence the two passes. Widths adding up
        // to 252 in a bar 1024 wide start at 386; a sum larger than the bar spills over equally at
        // both ends. Buttons rest on the bar's bottom edge.
        float x = (size->width - total) * 0.5f;
        for (uint32_t i = 0; i < STATE_BUTTONS; ++i) {
            FrameSetRect(FrameGetChild(m_frameId, int32_t(i)), {x, size->height - sizes[i].height}, sizes[i]);
            x += sizes[i].width;
        }
    }

    CCharCreateContext* m_context = nullptr;
    // Set by the name, appearance and body states and not cleared by Update, so going back to an
    // earlier state keeps the full view.
    bool m_reached = false;
    uint32_t m_cameraMode = PG_CAMERA_MODE_IDLE;
};

}  // namespace

int32_t StateBarProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    // Neither message's content is read; Update takes everything from the context.
    case CHAR_CREATE_MSG_STATE:
    case CHAR_CREATE_MSG_PROFESSION:
        if (hdr->param && *hdr->param)
            UiCtlInstance<CStateBar>::Ptr(hdr)->Update();
        return 0;
    case FRAME_MSG_PAINT_LAYERS:
        if (hdr->param && *hdr->param)
            UiCtlInstance<CStateBar>::Ptr(hdr)->OnBuildContent(static_cast<const FrameMsgPaintLayers*>(msg));
        return 0;
    default:
        return UiCtlInstance<CStateBar>::Proc(hdr, msg, out);
    }
}
