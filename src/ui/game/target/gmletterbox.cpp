// The cinematic letterbox. It follows the cinematic client's messages
// only; since those follow the server, a start while a cinematic already
// runs is ignored and an end without a start only clears what is there.
#include "base/rtl/log/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionui.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/gmview.h"
#include "ui/game/target/gmtarget.h"
#include "ui/game/target/gmtargetworld.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t KEY_BARS = 66;   // B
constexpr uint32_t KEY_BARS_FLAGS = 41;
constexpr uint32_t KEY_BARS_MODIFIERS = 6;   // Ctrl and Shift
constexpr uint32_t TIMER_SUBTITLE = 0;
constexpr uint32_t TEXT_SKIP = 755;
constexpr uint32_t TEXT_SKIP_COUNT = 756;   // %num1% of %num2%
constexpr uint32_t TEXT_INTRO_TITLE = 47340;
constexpr uint32_t TEXT_INTRO_SUBTITLE = 47341;
constexpr uint32_t BLACK = 0xFF000000;
// Used for the plain black layer and in place of a mode that is out of range.
constexpr uint32_t MODE_COVER = 7;
constexpr uint32_t MODES = 16;   // the texture operations a layer may have
constexpr float PICTURE_ASPECT = 1.85f;

// The caption label's create record.
struct CaptionRecord {
    const char16_t* text;
    const char16_t* subText;
    uint32_t flag;
    float seconds;
    int32_t colors[2];
};

// Little is stored because the child frames are the state: a cinematic runs while the skip button
// exists, and the bars are on while the bottom bar exists. The start kind is kept for End.
struct Letterbox {
    FrameId frameId;
    uint32_t startKind;
};

Letterbox* Record(const FrameMsgHdr* hdr) {
    ASSERT_MSG(hdr->param, "ptr");
    auto* record = reinterpret_cast<Letterbox*>(*hdr->param);
    ASSERT_MSG(record, "ptr");
    return record;
}

FrameId Child(FrameId frame, int32_t code) { return FrameGetChild(frame, code); }

// Durations come from messages. NaN, infinity, 0 and negative values become 0, and long ones are
// cut to an hour: 7200 gives 3600.
float Seconds(float seconds) { return std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 3600.0f) : 0.0f; }

// The caller keeps its own handle to the material and closes it after this call.
void SetImage(FrameId image, HGrMaterial material) {
    if (!image || !material)
        return;
    CtlImgImage record{material, {1, 1}, {0, 0}, 0, 0};
    FrameSendMsg(image, CTL_IMG_MSG_SET_IMAGE, &record, nullptr);
}

// The bottom bar stands for the pair: both are made here and destroyed together in BarsOff.
// Calling this while they are on does nothing.
void BarsOn(FrameId frame) {
    if (Child(frame, LETTERBOX_CHILD_BAR_BOTTOM))
        return;
    const FrameId bottom = FrameCreate(frame, 256, LETTERBOX_CHILD_BAR_BOTTOM, CtlImgProc, 0, nullptr);
    ASSERT_MSG(!Child(frame, LETTERBOX_CHILD_BAR_TOP), "!FrameGetChild(m_frameId, CHILD_IMAGE_BAR_TOP)");
    const FrameId top = FrameCreate(frame, 256, LETTERBOX_CHILD_BAR_TOP, CtlImgProc, 0, nullptr);
    const uint32_t black = BLACK;
    HGrMaterial material = GrMaterialCreateSolid(&black, GR_MATERIAL_OVERLAY_FLAGS, 0);
    for (FrameId bar : {bottom, top}) {
        if (!bar)
            continue;
        // The layers are ordered by priority: fade -1, caption 0, bars 1, and button, vote count
        // and subtitle 2, which keeps those three over the bars they are placed on.
        FrameSetPriority(bar, 1);
        SetImage(bar, material);
    }
    if (material)
        HandleClose(material);
    FrameInvalidateLayout(frame);
}

void BarsOff(FrameId frame) {
    const FrameId bottom = Child(frame, LETTERBOX_CHILD_BAR_BOTTOM);
    if (!bottom)
        return;
    const FrameId top = Child(frame, LETTERBOX_CHILD_BAR_TOP);
    ASSERT_MSG(top, "barTopFrameId");
    FrameDestroy(bottom);
    FrameDestroy(top);
}

// The timer goes with the subtitle. Left running, the timer of an old subtitle would take away the
// next one too early.
void RemoveSubtitle(FrameId frame) {
    if (FrameId subtitle = Child(frame, LETTERBOX_CHILD_SUBTITLE))
        FrameDestroy(subtitle);
    FrameKillTimer(frame, TIMER_SUBTITLE);
}

// The colour layer becomes argb (blended by mode) and fades in over seconds.
void FadeTo(FrameId frame, float seconds, uint32_t argb, uint32_t mode) {
    // The mode comes from a message and goes on to the material as a texture operation. 15 is the
    // last one accepted; 16 and above become MODE_COVER.
    if (mode >= MODES) {
        LogMsg(LOG_SEVERITY_WARNING, "Cinematic fade with blend mode %u: covering instead", mode);
        mode = MODE_COVER;
    }
    // An existing layer is reused and gets the new colour, so there is one layer at a time.
    FrameId layer = Child(frame, LETTERBOX_CHILD_FADE);
    if (!layer) {
        layer = FrameCreate(frame, 128, LETTERBOX_CHILD_FADE, CtlImgProc, 0, nullptr);
        if (!layer)
            return;
        // A new layer is clear at first, so it does not flash up before its fade begins.
        FrameSetOpacity(layer, 0);
        FrameSetPriority(layer, -1);
        FrameInvalidateLayout(frame);
    }
    HGrTexture texture = GrTextureCreateSolidEx(&argb, 0);
    const uint32_t texFlags = 18;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &mode, &texFlags, nullptr, nullptr, GR_MATERIAL_OVERLAY_FLAGS, 0);
    SetImage(layer, material);
    if (material)
        HandleClose(material);
    if (texture)
        HandleClose(texture);
    seconds = Seconds(seconds);
    // Without a duration the colour is there at once; the black start uses this.
    if (seconds > 0)
        FrameFadeOpacity(layer, 0, 1, seconds, FRAME_FADE_FROM_SOURCE);
    else
        FrameSetOpacity(layer, 1);
}

// Replaces a caption that is still there. The duration is handed to the label and no timer is set
// here.
void ShowCaption(FrameId frame, const char16_t* text, const char16_t* subText, float seconds) {
    if (FrameId old = Child(frame, LETTERBOX_CHILD_CAPTION))
        FrameDestroy(old);
    CaptionRecord record{text, subText, 0, seconds, {-1, -1}};
    const FrameId label = FrameCreate(frame, 0, LETTERBOX_CHILD_CAPTION, GmViewProcOrPlaceholder("GmLabelNoticeProc"),
                                      reinterpret_cast<uintptr_t>(&record), nullptr);
    if (label) {
        FrameSetPriority(label, 0);
        FrameInvalidateLayout(frame);
    }
}

// Unregisters first, so repeated flag messages do not register the key twice, and the key is
// dropped when the test flag is off.
void RegisterKeys(FrameId frame) {
    FrameUnregisterKeys(frame);
    if (MissionCliTestFlag2())
        FrameRegisterKey(frame, KEY_BARS, KEY_BARS_FLAGS);
}

// Builds the skip button, the hidden vote count and the bars. Start kind 0 also covers the picture
// in black and shows the intro title for 5 seconds.
void Start(Letterbox* box, uint32_t startKind) {
    const FrameId frame = box->frameId;
    if (Child(frame, LETTERBOX_CHILD_SKIP)) {
        // The cinematic client ends a cinematic before it starts another; a
        // second start keeps the one that runs.
        LogMsg(LOG_SEVERITY_WARNING, "Cinematic start while one runs: ignored");
        return;
    }
    CtlBtnCreateParam skip{TextEncodeId(TEXT_SKIP)};
    if (FrameId button = FrameCreate(frame, 0x222100, LETTERBOX_CHILD_SKIP, UiCtlBtnProc,
                                     reinterpret_cast<uintptr_t>(&skip), nullptr))
        FrameSetPriority(button, 2);
    ASSERT_MSG(!Child(frame, LETTERBOX_CHILD_SKIP_COUNT), "!FrameGetChild(m_frameId, CHILD_TEXT_SKIP_COUNT)");
    CtlTextCreateParam none{nullptr};
    if (FrameId count = FrameCreate(frame, 257, LETTERBOX_CHILD_SKIP_COUNT, CtlTextProc,
                                    reinterpret_cast<uintptr_t>(&none), nullptr)) {
        FrameSetPriority(count, 2);
        // Hidden until SkipCount receives a vote.
        FrameShow(count, 0);
    }
    BarsOn(frame);
    if (startKind == 0) {
        FadeTo(frame, 0, BLACK, MODE_COVER);
        ShowCaption(frame, TextEncodeId(TEXT_INTRO_TITLE), TextEncodeId(TEXT_INTRO_SUBTITLE), 5.0f);
    }
    // Set just by a start that took effect, so an ignored one cannot change what End removes.
    box->startKind = startKind;
    FrameInvalidateLayout(frame);
}

// Takes each part down only if it is there, so it also works after a start that never came or bars
// that were switched off before.
void End(Letterbox* box) {
    const FrameId frame = box->frameId;
    const FrameId skip = Child(frame, LETTERBOX_CHILD_SKIP);
    const FrameId count = Child(frame, LETTERBOX_CHILD_SKIP_COUNT);
    if (!skip || !count)
        LogMsg(LOG_SEVERITY_WARNING, "Cinematic end without a start: clearing");
    if (skip)
        FrameDestroy(skip);
    if (count)
        FrameDestroy(count);
    BarsOff(frame);
    RemoveSubtitle(frame);
    // The layer fades for half a second and is then destroyed by the fade itself.
    if (FrameId layer = Child(frame, LETTERBOX_CHILD_FADE))
        FrameFadeOpacity(layer, 1, 0, 0.5f, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
    // The button is gone by now; its old id just tells that a cinematic was running. The caption
    // is removed for start kind 0, while a caption of another kind is left in place.
    if (skip && box->startKind == 0) {
        if (FrameId caption = Child(frame, LETTERBOX_CHILD_CAPTION))
            FrameDestroy(caption);
    }
}

void Subtitle(FrameId frame, const UiMsgCinematicText* text) {
    // Done before the text is checked, so an unusable text still clears the previous subtitle.
    RemoveSubtitle(frame);
    if (!text || !text->codedText || !TextValidateCoded(text->codedText)) {
        LogMsg(LOG_SEVERITY_WARNING, "Cinematic subtitle that is no coded text: not shown");
        return;
    }
    // Created without text, so that the single-line flag is set before the text arrives.
    CtlTextMlCreateParam param{nullptr};
    const FrameId subtitle =
        FrameCreate(frame, 256, LETTERBOX_CHILD_SUBTITLE, CtlTextMlProc, reinterpret_cast<uintptr_t>(&param), nullptr);
    if (!subtitle)
        return;
    FrameSetPriority(subtitle, 2);
    FrameSetTextStyle(subtitle, 11);
    FrameSendMsg(subtitle, CTL_TEXTML_MSG_SET_TEXT_FLAGS, UiMsgWord(FRAME_TEXT_SINGLE_LINE), nullptr);
    // The server's text is shown as it is written, never as markup.
    FrameSendMsg(subtitle, CTL_TEXTML_MSG_SET_CODED_TEXT, const_cast<char16_t*>(text->codedText), nullptr);
    // Set after the subtitle exists, in seconds: 2500 ms gives 2.5.
    FrameSetTimer(frame, TIMER_SUBTITLE, float(text->milliseconds) / 1000.0f);
    FrameInvalidateLayout(frame);
}

// Without the count label, which exists from Start to End, the votes are dropped. Zero votes hide
// the label; with 2 of 5 it is filled with both numbers and shown.
void SkipCount(FrameId frame, const UiMsgCinematicSkipVotes* votes) {
    const FrameId count = Child(frame, LETTERBOX_CHILD_SKIP_COUNT);
    if (!count || !votes)
        return;
    if (!votes->voted) {
        FrameShow(count, 0);
        return;
    }
    FrameSendMsg(count, CTLTEXT_MSG_SET_CODED_TEXT,
                 const_cast<char16_t*>(TextEncode(TEXT_SKIP_COUNT, TEXT_PARAM_NUMBER_FIRST, votes->voted,
                                                  TEXT_PARAM_NUMBER_FIRST + 1, votes->total, 0)),
                 nullptr);
    FrameShow(count, 1);
    FrameInvalidateLayout(frame);
}

void Place(FrameId child, float x, float y, FrameSize size) {
    if (child)
        FrameSetRect(child, {x, y}, size);
}

FrameSize Measured(FrameId child, float width, float height) {
    FrameSize size{};
    FrameMeasure(&size, child, {width, height});
    return size;
}

// The y axis runs upward, so the bottom bar sits at 0 and the top one at h - barH. Runs again
// after each change that invalidates the layout, and children that do not exist are skipped.
void Layout(FrameId frame, const FrameMsgSize* layout) {
    const float w = layout->width;
    const float h = layout->height;
    float rootW = 0;
    float rootH = 0;
    // The bar height comes from the whole UI's size, not this frame's, so it agrees with
    // GmCinematicGetBarMargins.
    FrameGetUiSize(&rootW, &rootH);
    const float barH = GmCinematicBarHeight(rootW, rootH);
    Place(Child(frame, LETTERBOX_CHILD_BAR_BOTTOM), 0, 0, {w, barH});
    Place(Child(frame, LETTERBOX_CHILD_BAR_TOP), 0, h - barH, {w, barH});
    Place(Child(frame, LETTERBOX_CHILD_FADE), 0, 0, {w, h});
    Place(Child(frame, LETTERBOX_CHILD_CAPTION), 0, 0, {w, h});
    if (FrameId skip = Child(frame, LETTERBOX_CHILD_SKIP)) {
        const FrameSize size = Measured(skip, w, barH);
        // At the right edge of the bottom bar.
        Place(skip, w - size.width, 0, size);
    }
    if (FrameId count = Child(frame, LETTERBOX_CHILD_SKIP_COUNT)) {
        const FrameSize size = Measured(count, w, barH);
        // Centred in the top bar. With h 768 and bars of 107.2 the middle lies at 714.4.
        Place(count, (w - size.width) / 2, h - barH / 2 - size.height / 2, size);
    }
    if (FrameId subtitle = Child(frame, LETTERBOX_CHILD_SUBTITLE)) {
        // Limited to 80 percent of the width and centred in the bottom bar.
        const FrameSize size = Measured(subtitle, 0.8f * w, barH);
        Place(subtitle, (w - size.width) / 2, barH / 2 - size.height / 2, size);
    }
}

void Create(const FrameMsgHdr* hdr) {
    // The slot must still be empty; a record already there would be lost.
    ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
    auto* box = new Letterbox{hdr->frameId, 0};
    *hdr->param = reinterpret_cast<uintptr_t>(box);
    const FrameId frame = hdr->frameId;
    FrameSetMouseFlags(frame, 0, ~0u);
    if (MissionCliTestFlag2())
        FrameRegisterKey(frame, KEY_BARS, KEY_BARS_FLAGS);
    // Covers the screen from the first frame on, before a cinematic message has arrived.
    if (hdr->styles & LETTERBOX_STYLE_START_BLACK)
        FadeTo(frame, 0, BLACK, MODE_COVER);
    for (uint32_t msgId : {UI_MSG_CINEMATIC_SKIP_VOTES, UI_MSG_CINEMATIC_START, UI_MSG_CINEMATIC_TEXT,
                           UI_MSG_CINEMATIC_TITLE, UI_MSG_CINEMATIC_BARS, UI_MSG_CINEMATIC_NO_SKIP,
                           UI_MSG_CINEMATIC_END, UI_MSG_CINEMATIC_FADE_IN, UI_MSG_CINEMATIC_FADE,
                           UI_MSG_MISSION_PLAYER_FLAGS})
        FrameSubscribeMsg(frame, msgId);
}

}  // namespace

// The bars share the height that a picture of 1.85 to 1 leaves free, held between an eighth and
// half of the screen. 1024 by 768 leaves 214.5, so 107.2 each. 1920 by 1080 leaves just 42.2, so
// the eighth of 135 applies and each gets 67.5. 600 by 1000 would leave 675.7 and is cut to 500,
// 250 each.
float GmCinematicBarHeight(float width, float height) {
    return std::max(height / 8, std::min(height - width / PICTURE_ASPECT, height / 2)) / 2;
}

void GmCinematicGetBarMargins(FrameRect* margins) {
    float w = 0;
    float h = 0;
    FrameGetUiSize(&w, &h);
    const float barH = GmCinematicBarHeight(w, h);
    *margins = {0, barH, 0, barH};
}

// Start and End work on the record, the other messages on the child frames alone. Messages handled
// here return at once; create, destroy and unclaimed keys and notices go on to the base proc.
int32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr);
        break;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            delete Record(hdr);
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_KEY_DOWN: {
        const auto* key = static_cast<const FrameMsgKey*>(msg);
        // The flag is asked again at the key press, besides the check at registration. A handled
        // key returns 1; others go to the base proc.
        if (key && key->key == KEY_BARS && key->modifiers == KEY_BARS_MODIFIERS && MissionCliTestFlag2()) {
            if (Child(frame, LETTERBOX_CHILD_BAR_BOTTOM))
                BarsOff(frame);
            else
                BarsOn(frame);
            return 1;
        }
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode == LETTERBOX_CHILD_SKIP && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Disabled after the first click, so one button sends one request. The next start
            // makes a new, enabled button.
            FrameEnable(notify->childId, 0);
            GmTargetSendCinematicSkip();
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE:
        Layout(frame, static_cast<const FrameMsgSize*>(msg));
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        *measure->size = {measure->width, measure->height};
        return 0;
    }
    case FRAME_MSG_TIMER:
        // RemoveSubtitle also kills the timer that just fired.
        if (static_cast<const FrameMsgTimer*>(msg)->code == TIMER_SUBTITLE)
            RemoveSubtitle(frame);
        return 0;
    case UI_MSG_CINEMATIC_SKIP_VOTES:
        SkipCount(frame, static_cast<const UiMsgCinematicSkipVotes*>(msg));
        return 0;
    case UI_MSG_CINEMATIC_START:
        Start(Record(hdr), UiMsgValue(msg));
        return 0;
    case UI_MSG_CINEMATIC_TEXT:
        Subtitle(frame, static_cast<const UiMsgCinematicText*>(msg));
        return 0;
    case UI_MSG_CINEMATIC_TITLE: {
        const auto* title = static_cast<const UiMsgCinematicTitle*>(msg);
        // Either text may be absent, but one that is present must be valid coded text; otherwise
        // the whole title is dropped and the old caption stays.
        if (title && (!title->codedText || TextValidateCoded(title->codedText)) &&
            (!title->codedSubText || TextValidateCoded(title->codedSubText)))
            ShowCaption(frame, title->codedText, title->codedSubText, float(title->milliseconds) / 1000.0f);
        return 0;
    }
    case UI_MSG_CINEMATIC_BARS:
        if (UiMsgValue(msg))
            BarsOn(frame);
        else
            BarsOff(frame);
        return 0;
    case UI_MSG_CINEMATIC_END:
        End(Record(hdr));
        return 0;
    case UI_MSG_CINEMATIC_NO_SKIP:
        // The button stays visible but takes no more clicks. It must not be destroyed here, since
        // its presence marks the running cinematic.
        if (FrameId skip = Child(frame, LETTERBOX_CHILD_SKIP))
            FrameEnable(skip, 0);
        return 0;
    case UI_MSG_CINEMATIC_FADE_IN: {
        const auto* fade = static_cast<const UiMsgCinematicFadeIn*>(msg);
        // Uncovers the picture: the layer goes from full to clear and is then destroyed. Without a
        // layer there is nothing to uncover.
        if (FrameId layer = Child(frame, LETTERBOX_CHILD_FADE); layer && fade)
            FrameFadeOpacity(layer, 1, 0, Seconds(fade->seconds), FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
        return 0;
    }
    case UI_MSG_CINEMATIC_FADE: {
        const auto* fade = static_cast<const UiMsgCinematicFade*>(msg);
        if (fade)
            FadeTo(frame, fade->seconds, fade->argb, fade->mode);
        return 0;
    }
    case UI_MSG_MISSION_PLAYER_FLAGS:
        // The player flags may have changed the test flag, so the key is registered or dropped
        // anew.
        RegisterKeys(frame);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
