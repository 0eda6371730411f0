// The body scale page (state 4): the character's height (-8..7) on a
// vertical slider that stands beside the creation model of the pregame
// scene and spans its height on screen. The page follows the model: when
// the model's extent on screen moves by more than a tenth the slider is
// placed again, and it fades out while the model is off the screen.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/gr/transform/grmatrix.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/text/text.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/create/crpages.h"
#include "ui/pregame/pgscene.h"
#include "ui/shell/uiapi.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cmath>

namespace {

// Puts a vertical slider beside the creation model and ties it to the context's height.
// BodyScalePageProc hands messages to the page instance. On each render the page asks the scene
// for the model's extent and either fades the slider out or has Place lay out slider, marker and
// label. A drag goes through OnChildNotify into the context, and the context's change messages
// come back through ShowHeight. The slider's paint also sends the page a handle to its thumb art,
// which the page owns and sways.
constexpr int32_t CHILD_LABEL = 0;
constexpr int32_t CHILD_SLIDER = 1;
constexpr int32_t CHILD_MARKER = 2;
constexpr uint32_t LABEL_STYLES = 0x24000;
constexpr TextStringId TEXT_LABEL = 418;
constexpr uint32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t LABEL_ARGB = 0xFFFFEAB8;
constexpr uint32_t LABEL_MSG_ALIGN = 75;
constexpr uint32_t LABEL_ALIGN = 16;
constexpr uint32_t SOUND_SCALE = 175332;
constexpr uint32_t MSG_THUMB_MODEL = 71;   // to the page: the slider's thumb model
constexpr uint32_t FADE_FROM_SOURCE = FRAME_FADE_FROM_SOURCE;
constexpr float FADE_SECONDS = 1.0f;
constexpr float MOVE_TOLERANCE = 0.1f;
constexpr float MIN_OPACITY = 0.2f;
constexpr float SWAY_RATE = 5.737337f;
constexpr float SWAY_SIZE = 0.011021f;
constexpr float TRACK_THICKNESS = 16, THUMB_HEIGHT = 32;
constexpr float THUMB_RIGHT_CAP = 87;
constexpr float STRIP_WIDTH = 16;
constexpr float MARKER_WIDTH = 32;
constexpr float LABEL_WIDTH = 144;
constexpr const char16_t* FORM = u"CharCreate-AppearanceBodyScale";
constexpr uint32_t ART_THUMB = 164459;
constexpr uint32_t ART_STRIP = 164461;
constexpr uint32_t ART_MARKER = 164463;

// Read afresh at each call, so the thumb's length and the rectangles made by Place follow a
// resized screen.
float HalfRootWidth() {
    FrameSize screen{};
    FrameGetScreenSize(&screen);
    return screen.width * 0.5f;
}

// ---- The slider: its thumb a bar across the page, pointing at the height.

int32_t BodyScaleSliderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        // The create parameter is passed on untouched: it is the height range given in OnCreate,
        // which the base slider needs.
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        *init->styles |= CTL_SLIDER_STYLE_VERTICAL;
        init->baseProc = CtlSliderProc;
        init->baseCreateParam = init->createParam;
        return 0;
    }
    // The last metric is the width Place gives the slider, so the thumb reaches across the whole
    // page.
    case CTL_SLIDER_MSG_GET_METRICS:
        *static_cast<CtlSliderMetrics*>(msg) = {TRACK_THICKNESS, THUMB_HEIGHT, HalfRootWidth()};
        return 0;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(msg);
        if (paint->first != CTL_SLIDER_PAINT_THUMB)
            return 0;   // the page draws the track's strip
        // Stretched but for its right end, which keeps its 87 units.
        const FrameRect caps{0, 0, THUMB_RIGHT_CAP, 0};
        HGrModel model = nullptr;
        FrameSetContentArtTiled(hdr->frameId, &paint->rect, &caps, UiArtName(ART_THUMB), {512, 64}, 7, 0x800,
                                paint->layer, &model);
        if (paint->model)
            *paint->model = model;
        // The page gets a duplicate because it closes its handle on its own schedule, while the
        // painted one goes to the paint message.
        if (model)
            FrameSendMsg(FrameGetParent(hdr->frameId), MSG_THUMB_MODEL, HandleDuplicate(model), nullptr);
        return 0;
    }
    default:
        return FrameCallBaseProc(hdr, msg, out);
    }
}

// ---- The marker beside the model: nine-part art over its rectangle.

int32_t BodyScaleMarkerProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const auto* content = static_cast<const FrameMsgPaintLayers*>(msg);
        // Art is set for the lowest layer bit alone; a request for other layers is answered
        // without drawing.
        if (content && (content->layers & 1)) {
            const FrameRect rect{0, 0, content->width, content->height};
            const FrameRect borders{1, 3, 1, 3};
            FrameSetContentArtTiled(hdr->frameId, &rect, &borders, UiArtName(ART_MARKER), {32, 32}, 1, 0, 0,
                                    nullptr);
        }
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---- The page.

class CBodyScalePage : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override { HandleCloseSafe(m_thumb); }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnShow(uint32_t shown) override {
        if (shown)
            FrameFadeOpacity(m_frameId, 0.0f, 1.0f, FADE_SECONDS, FADE_FROM_SOURCE);
    }
    void OnLayout(const FrameMsgSize* size) override;
    void OnRender(const FrameMsgRender* render) override;
    void OnBuildContent(const FrameMsgPaintLayers* content) override;

    void ShowHeight();
    // Takes ownership of the handle, so the sender must not close it. Each new one replaces and
    // closes the last, and OnDestroy closes the one left at the end.
    void TakeThumb(HGrModel model) {
        HandleCloseSafe(m_thumb);
        m_thumb = model;
    }
    void Place(bool seen);

    // Given as the create parameter and not owned. It may be null, in which case heights are
    // neither shown nor set and OnRender returns at once.
    CCharCreateContext* m_context = nullptr;
    float m_bottom = 1, m_top = 1;   // the model's extent last placed by, normalised
    HGrModel m_thumb = nullptr;
    float m_clock = 0;
};

void CBodyScalePage::OnCreate(uintptr_t createParam) {
    m_context = reinterpret_cast<CCharCreateContext*>(createParam);
    const CtlTextCreateParam label{TextEncodeId(TEXT_LABEL)};
    const FrameId text =
        FrameCreate(m_frameId, LABEL_STYLES, CHILD_LABEL, CtlTextProc, reinterpret_cast<uintptr_t>(&label), u"Label");
    FrameSetTextStyle(text, LABEL_TEXT_STYLE);
    CtlTextSetColor(text, LABEL_ARGB);
    FrameSendMsg(text, LABEL_MSG_ALIGN, UiMsgWord(LABEL_ALIGN), nullptr);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    const CtlSliderRange range{CHAR_APPEARANCE_HEIGHT_MIN, CHAR_APPEARANCE_HEIGHT_MAX};
    FrameCreate(m_frameId, 0, CHILD_SLIDER, BodyScaleSliderProc, reinterpret_cast<uintptr_t>(&range), u"ScaleSlider");
    const FrameId marker = FrameCreate(m_frameId, 0, CHILD_MARKER, BodyScaleMarkerProc, 0, u"SliderMarker");
    FrameSetMouseFlags(marker, 0, 0xFFFFFFFF);
    // Comes after the slider is created, since ShowHeight looks it up by its child code and does
    // nothing when it is missing.
    ShowHeight();
    FrameApplyForm(m_frameId, FORM);
    // The render message drives the following of the model; the other three lead to ShowHeight, so
    // a height changed elsewhere, or by another sex or profession, reaches the slider.
    FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER);
    FrameSubscribeMsg(m_frameId, CHAR_CREATE_MSG_APPEARANCE);
    FrameSubscribeMsg(m_frameId, CHAR_CREATE_MSG_SEX);
    FrameSubscribeMsg(m_frameId, CHAR_CREATE_MSG_PROFESSION);
}

void CBodyScalePage::ShowHeight() {
    if (FrameId slider = FrameGetChild(m_frameId, CHILD_SLIDER); slider && m_context)
        CtlSliderSetValue(slider, m_context->GetHeight());
}

void CBodyScalePage::OnChildNotify(const FrameNotifyMsg* notify) {
    // A press alone sets nothing: only a changed or released value goes on to the context.
    if (!notify || notify->childCode != CHILD_SLIDER ||
        (notify->notifyId != CTL_SLIDER_NOTIFY_CHANGED && notify->notifyId != CTL_SLIDER_NOTIFY_RELEASED) ||
        !m_context)
        return;
    // The slider's range is the field's: a value outside it is no height.
    const int32_t height = int32_t(intptr_t(notify->param));
    if (height < CHAR_APPEARANCE_HEIGHT_MIN || height > CHAR_APPEARANCE_HEIGHT_MAX)
        return;
    // The signed height travels as its unsigned bits, so -8 is passed as 0xFFFFFFF8. The sound
    // follows each accepted notice, the release included.
    m_context->SetAppearanceValue(CHAR_APPEARANCE_HEIGHT, uint32_t(height));
    char16_t sound[3];
    FormatArchiveFileId(SOUND_SCALE, sound);
    UiPlaySound(sound, nullptr);
}

void CBodyScalePage::OnLayout(const FrameMsgSize*) {
    // Forgets the last placing, so that the next render lays the children out for the new screen:
    // a top of 0.5 against 1 is a move of -0.5, well past the tolerance.
    m_bottom = m_top = 1;
    FrameSize screen{};
    FrameGetScreenSize(&screen);
    FrameSetRect(m_frameId, {screen.width * 0.5f, 0}, {screen.width * 0.5f, screen.height});
}

// With seen false only the slider fades and nothing is moved. With seen true m_bottom and m_top
// must already hold the new extent, as OnRender sets them first.
void CBodyScalePage::Place(bool seen) {
    const FrameId slider = FrameGetChild(m_frameId, CHILD_SLIDER);
    if (!slider)
        return;
    if (!seen) {
        FrameFadeOpacity(slider, 1.0f, 0.0f, FADE_SECONDS, 0);
        return;
    }
    if (FrameGetOpacity(slider) != 1.0f)
        FrameFadeOpacity(slider, 0.0f, 1.0f, FADE_SECONDS, 0);
    // The extent from the screen's normalised heights to the page's own.
    FramePoint bottom{}, top{};
    // Normalised heights run from -1 to 1. On a screen 600 high, -0.5 and 0.5 become 150 and 450.
    FrameMapNormalizedPoint(&bottom, 0, {0, m_bottom});
    FrameMapNormalizedPoint(&top, 0, {0, m_top});
    FrameMapPoint(&bottom, 0, bottom, m_frameId);
    FrameMapPoint(&top, 0, top, m_frameId);
    const float y0 = bottom.y, y1 = top.y, e = HalfRootWidth();
    // Half a thumb is added at both ends so that the thumb's centre can reach the model's feet and
    // head: 150 to 450 gives a slider from 134 to 466.
    FrameSetRect(slider, {0, y0 - THUMB_HEIGHT / 2}, {e, y1 - y0 + THUMB_HEIGHT});
    // The marker spans the bare extent without the thumb's margin, and an inverted extent gives it
    // no height instead of a negative one.
    if (FrameId marker = FrameGetChild(m_frameId, CHILD_MARKER))
        FrameSetRect(marker, {e - MARKER_WIDTH, y0}, {MARKER_WIDTH, std::max(0.0f, y1 - y0)});
    if (FrameId label = FrameGetChild(m_frameId, CHILD_LABEL))
        FrameSetRect(label, {e - LABEL_WIDTH, y1 + THUMB_HEIGHT / 2}, {LABEL_WIDTH, THUMB_HEIGHT});
}

void CBodyScalePage::OnRender(const FrameMsgRender* render) {
    if (!m_context)
        return;
    // Stays at zero when there is no scene frame, which the test below takes as off the screen.
    float extent[2] = {0, 0};
    if (FrameId scene = m_context->GetSceneFrame())
        FrameSendMsg(scene, PG_MSG_CREATION_EXTENT, nullptr, extent);
    const float bottom = extent[0], top = extent[1];
    // A model partly beyond the screen counts as off it too: a top of 1.1 is enough. Values that
    // aren't finite are stopped here, before they can reach the rectangles.
    const bool offScreen = (bottom == 0 && top == 0) || top > 1 || bottom < -1 || !std::isfinite(bottom) ||
                           !std::isfinite(top);
    const FrameId slider = FrameGetChild(m_frameId, CHILD_SLIDER);
    if (offScreen) {
        ShowHeight();
        if (slider && FrameGetOpacity(slider) > 0)
            Place(false);
    } else {
        const FrameId marker = FrameGetChild(m_frameId, CHILD_MARKER);
        // Measured on the top alone, relative to the one last placed by: from 0.5, a top of 0.54
        // is 0.08 and stays, 0.6 is 0.2 and is placed again. A last top of zero can't be divided
        // by and counts as a full move.
        const float moved = m_top != 0 ? (top - m_top) / m_top : 1.0f;
        // The slider's zero opacity is tested because a model may return to the very extent it
        // left, where the move is zero and nothing else would bring the slider back.
        if ((marker && FrameGetOpacity(marker) < MIN_OPACITY) || moved < -MOVE_TOLERANCE || moved > MOVE_TOLERANCE ||
            (slider && FrameGetOpacity(slider) == 0)) {
            m_bottom = bottom;
            m_top = top;
            Place(true);
        }
    }
    // Runs on even without a thumb or a model in view, so the sway keeps its phase when the
    // thumb's handle is replaced.
    m_clock += render ? render->elapsed : 0;
    if (m_thumb) {
        // The thumb's art sways a little.
        const float a[3] = {1, 0, std::sin(m_clock * SWAY_RATE) * SWAY_SIZE}, b[3] = {0, 1, 0};
        GrMatrix texture;
        GrMatrixFromRows2d(&texture, a, b);
        // Pushed and popped around the call so that the sway doesn't stay on the texture stack for
        // whatever is drawn next.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoad(GR_TRANSFORM_TEXTURE, &texture);
        GrModelSetTexTransform(m_thumb, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
}

void CBodyScalePage::OnBuildContent(const FrameMsgPaintLayers* content) {
    if (!content || !(content->layers & 1))
        return;
    // The track's strip along the page's right edge.
    const FrameRect strip{content->width - STRIP_WIDTH, 0, content->width, content->height};
    FrameSetContentArt(m_frameId, &strip, UiArtName(ART_STRIP), {16, 64}, {0, 0}, {16, 64}, 7, 0, 0, nullptr);
}

}  // namespace

// Messages the page answers itself are taken here, each guarded by the instance pointer in the
// header, which may not be set; the rest go to the shared instance procedure.
int32_t BodyScalePageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case MSG_THUMB_MODEL:
        // The handle arrives already duplicated for the page, so without an instance to keep it,
        // it has to be closed here or it would leak.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CBodyScalePage>::Ptr(hdr)->TakeThumb(static_cast<HGrModel>(msg));
        else if (HGrModel model = static_cast<HGrModel>(msg))
            HandleCloseSafe(model);
        return 0;
    case CHAR_CREATE_MSG_APPEARANCE:
    case CHAR_CREATE_MSG_SEX:
    case CHAR_CREATE_MSG_PROFESSION:
        if (hdr->param && *hdr->param)
            UiCtlInstance<CBodyScalePage>::Ptr(hdr)->ShowHeight();
        return 0;
    case FRAME_MSG_PAINT_LAYERS:
        if (hdr->param && *hdr->param)
            UiCtlInstance<CBodyScalePage>::Ptr(hdr)->OnBuildContent(static_cast<const FrameMsgPaintLayers*>(msg));
        return 0;
    default:
        return UiCtlInstance<CBodyScalePage>::Proc(hdr, msg, out);
    }
}
