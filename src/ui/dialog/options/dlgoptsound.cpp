// The Sound page of the options dialog: the master and five type volumes,
// the quality level, background playing, hardware 3-D sound, environment
// effects, the device switch, the device's vendor, the music plug-in's
// state and a reset to the sound engine's defaults. Each change goes to
// the sound engine and to its preference at once.
#include "ui/dialog/options/dlgoptions.h"

#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/dialog/options/dlgoptpage.h"
#include "ui/uitip.h"

#include <algorithm>
#include <cstring>

namespace {

// The sound preferences (flags and values of the preference tables).
constexpr uint32_t FLAG_SOUND_EAX = 54;
// Stored as the engine's global focus, so it is the opposite of the mute box: box checked stores
// 0, box cleared stores 1.
constexpr uint32_t FLAG_SOUND_BACKGROUND = 55;
constexpr uint32_t FLAG_SOUND_HARDWARE_3D = 56;
// Goes with the engine's optimize-stereo setting: SndGetOptimizeStereo and SndSetOptimizeStereo
// are the calls paired with it.
constexpr uint32_t FLAG_SOUND_DEVICE = 78;
constexpr uint32_t VALUE_SOUND_QUALITY = 19;
constexpr uint32_t VALUE_VOLUME_MASTER = 39;

constexpr uint32_t CONTROL_STYLES = 0x300;
constexpr uint32_t CHECK_STYLES = 0x8300;
constexpr uint32_t RESET_STYLES = 0x220300;
constexpr uint32_t TEXT_STYLE_HEADER = 8;
constexpr uint32_t TEXT_HEADER = 1410;
constexpr uint32_t TEXT_VENDOR = 83470;
constexpr uint32_t TEXT_VENDOR_OTHER = 83471;
constexpr uint32_t TEXT_VENDOR_FIRST = 83472;   // vendors 1 to 4
constexpr uint32_t TEXT_RESET = 22;
constexpr int32_t SLIDER_MAX = 100;
// The highest level, not the number of levels: the slider runs from 0 to 4, which makes five
// positions.
constexpr int32_t QUALITY_MAX = 4;
constexpr float ROW_INDENT = 20;

// The volume sliders: slider code, label code, label string, the sound
// type (SND_NUM_TYPES for the master volume) and its preference value.
struct VolumeRow {
    // In the initialisers the label's code comes first and the slider's second: in the first row 1
    // is the label.
    int32_t labelCode, sliderCode;
    uint32_t stringId;
    uint32_t type;
    uint32_t pref;
};
// One past the last sound type, so it must not reach SndGetVolume or SndSetVolume. Each loop over
// VOLUMES that calls them tests for it first.
constexpr uint32_t MASTER = SND_NUM_TYPES;
const VolumeRow VOLUMES[] = {
    {1, UI_OPT_SOUND_MASTER_SLIDER, 78870, MASTER, VALUE_VOLUME_MASTER},
    {3, UI_OPT_SOUND_MUSIC_SLIDER, 1413, SND_TYPE_MUSIC, 27},
    {5, UI_OPT_SOUND_BACKGROUND_SLIDER, 1411, SND_TYPE_BACKGROUND, 24},
    {7, UI_OPT_SOUND_EFFECTS_SLIDER, 1412, SND_TYPE_EFFECTS, 26},
    {9, UI_OPT_SOUND_DIALOG_SLIDER, 38705, SND_TYPE_DIALOG, 25},
    {11, UI_OPT_SOUND_UI_SLIDER, 38706, SND_TYPE_UI, 28},
};

// These share one number space with the label codes in VOLUMES and the UI_OPT_SOUND codes.
// Children are looked up and laid out by code, so a new one must not repeat a number already used
// on the page.
constexpr int32_t CHILD_TEXT_14 = 14;
constexpr int32_t CHILD_TEXT_15 = 15;
constexpr int32_t CHILD_QUALITY_LABEL = 16;

// The sound engine offers no vendor of its device: none of the four has
// strings of its own until one does.
uint32_t DeviceVendor() { return 0; }

// The clamp comes before the conversion because a negative float has no defined unsigned value.
// The fraction is cut off, not rounded: 0.255 gives 25, and 1.5 gives 100.
uint32_t Percent(float volume) { return uint32_t(std::clamp(volume, 0.0f, 1.0f) * 100.0f); }

// The page keeps no copy of the settings. Its controls are child frames found by code, filled from
// the engine and the preferences by ReadSettings, and a change comes back as a child notification
// that OnNotify writes to both.
class CSoundPage : public CtlInstance {
public:
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId MakeText(int32_t code, const char16_t* coded);
    FrameId MakeSlider(int32_t code, int32_t max);
    FrameId MakeCheck(int32_t code, uint32_t stringId);
    void ReadSettings();
    void BuildLayout();
    void OnNotify(const FrameNotifyMsg* notify);
    void ApplySlider(int32_t code, int32_t value);
    void Reset();

    Ui::CLayout m_layout;
    // Sliders the mouse holds: they apply where they are let go.
    uint32_t m_dragging = 0;
};

FrameId CSoundPage::MakeText(int32_t code, const char16_t* coded) {
    // The parameter lives on this stack frame and only its address is passed, so the control has
    // to take what it needs during FrameCreate. The same holds in MakeSlider, MakeCheck and for
    // the reset button.
    const CtlTextCreateParam param{coded};
    return FrameCreate(m_frameId, CONTROL_STYLES, code, CtlTextProc, reinterpret_cast<uintptr_t>(&param), nullptr);
}

FrameId CSoundPage::MakeSlider(int32_t code, int32_t max) {
    const CtlSliderRange range{0, max};
    return FrameCreate(m_frameId, CONTROL_STYLES, code, UiCtlSliderProc, reinterpret_cast<uintptr_t>(&range), nullptr);
}

FrameId CSoundPage::MakeCheck(int32_t code, uint32_t stringId) {
    const CtlBtnCreateParam param{TextEncodeId(stringId)};
    return FrameCreate(m_frameId, CHECK_STYLES, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), nullptr);
}

// All children are made first, because ReadSettings looks them up by code to fill them and
// BuildLayout names them by the same codes.
void CSoundPage::OnCreate(void* /*createMsg*/) {
    m_layout.SetFrame(m_frameId);
    const FrameId header = MakeText(UI_OPT_SOUND_HEADER, TextEncodeId(TEXT_HEADER));
    for (const VolumeRow& row : VOLUMES) {
        MakeText(row.labelCode, TextEncodeId(row.stringId));
        MakeSlider(row.sliderCode, SLIDER_MAX);
    }
    MakeCheck(UI_OPT_SOUND_BACKGROUND_MUTE, 50543);
    MakeText(CHILD_TEXT_14, TextEncodeId(1414));
    MakeText(CHILD_TEXT_15, TextEncodeId(50541));
    MakeText(CHILD_QUALITY_LABEL, TextEncodeId(50542));
    MakeSlider(UI_OPT_SOUND_QUALITY_SLIDER, QUALITY_MAX);
    MakeCheck(UI_OPT_SOUND_HARDWARE_3D, 38707);
    MakeCheck(UI_OPT_SOUND_EAX, 38708);
    MakeCheck(UI_OPT_SOUND_DEVICE_FLAG, 83476);
    const uint32_t vendor = DeviceVendor();
    // Vendors 1 to 4 have consecutive strings: 1 gives 83472 and 4 gives 83475. Any other number,
    // 0 included, takes the general string 83471, which is then set into the vendor line as its
    // parameter.
    const uint32_t vendorText = vendor >= 1 && vendor <= 4 ? TEXT_VENDOR_FIRST + vendor - 1 : TEXT_VENDOR_OTHER;
    MakeText(UI_OPT_SOUND_VENDOR, TextEncode(TEXT_VENDOR, TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(vendorText), 0));
    const CtlBtnCreateParam reset{TextEncodeId(TEXT_RESET)};
    FrameCreate(m_frameId, RESET_STYLES, UI_OPT_SOUND_RESET, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&reset),
                nullptr);
    const FrameId status =
        FrameCreate(m_frameId, CONTROL_STYLES, UI_OPT_SOUND_MUSIC_STATUS, UiMusicStatusProc, 0, u"MusicPluginStatus");
    FrameSetPriority(status, 1);
    FrameSetTextStyle(header, TEXT_STYLE_HEADER);
    ReadSettings();
    BuildLayout();
}

// What the engine holds now, shown in the controls' ranges.
void CSoundPage::ReadSettings() {
    // The master position comes from the preference, the other volumes from the engine. The limit
    // is applied while the value is still unsigned, so a stored 500 shows as 100 and a huge value
    // cannot turn negative. The preference itself is left as it was.
    CtlSliderSetValue(Child(UI_OPT_SOUND_MASTER_SLIDER),
                      int32_t(std::min<uint32_t>(PrefGetValue(VALUE_VOLUME_MASTER), SLIDER_MAX)));
    for (const VolumeRow& row : VOLUMES)
        if (row.type != MASTER)
            CtlSliderSetValue(Child(row.sliderCode), int32_t(Percent(SndGetVolume(row.type))));
    // The box says mute and the engine's setting says play in the background, hence the swap of 0
    // and 1.
    CtlBtnSetChecked(Child(UI_OPT_SOUND_BACKGROUND_MUTE), SndGetGlobalFocus() ? 0 : 1);
    CtlSliderSetValue(Child(UI_OPT_SOUND_QUALITY_SLIDER),
                      int32_t(std::min<uint32_t>(SndGetQualityLevel(), QUALITY_MAX)));
    const bool channels3d = SndHasHardware3d() != 0;
    const bool hardware3d = SndGetHardware3d() != 0;
    // The box needs the device's ability as well as the setting: with the setting on but no
    // hardware 3-D available, it is shown disabled and cleared.
    FrameEnable(Child(UI_OPT_SOUND_HARDWARE_3D), channels3d ? 1 : 0);
    CtlBtnSetChecked(Child(UI_OPT_SOUND_HARDWARE_3D), hardware3d && channels3d ? 1 : 0);
    // Environment effects depend on hardware 3-D being switched on, not merely available, so this
    // box stays disabled until then.
    FrameEnable(Child(UI_OPT_SOUND_EAX), hardware3d && SndHasEax() ? 1 : 0);
    CtlBtnSetChecked(Child(UI_OPT_SOUND_EAX), hardware3d && SndGetEax() ? 1 : 0);
    FrameEnable(Child(UI_OPT_SOUND_DEVICE_FLAG), 1);
    CtlBtnSetChecked(Child(UI_OPT_SOUND_DEVICE_FLAG), SndGetOptimizeStereo() ? 1 : 0);
}

// The order of the calls is the order on the page from top to bottom. A control created in
// OnCreate but not added here gets no place from the layout, and each BeginColumn or BeginRow
// needs its own End.
void CSoundPage::BuildLayout() {
    // Half a text line, read once here as the page is created; the groups of controls are set
    // apart by it.
    const float gap = FrameGetTextStyleHeight(m_frameId) / 2;
    m_layout.Clear();
    m_layout.BeginColumn(0, 0, true);
    m_layout.AddFrame(UI_OPT_SOUND_HEADER, 3, 0, true);
    for (const VolumeRow& row : VOLUMES) {
        m_layout.AddSpace(gap, 0, 0);
        m_layout.AddFrame(row.labelCode, 3, 0, true);
        m_layout.AddFrame(row.sliderCode, 3, 0, true);
    }
    m_layout.AddSpace(gap, 0, 0);
    m_layout.AddFrame(UI_OPT_SOUND_BACKGROUND_MUTE, 3, 0, true);
    m_layout.AddSpace(gap, 0, 0);
    // The cast gives all four entries the one type that a braced list in a range-for needs.
    for (int32_t code : {CHILD_TEXT_14, CHILD_TEXT_15, CHILD_QUALITY_LABEL, int32_t(UI_OPT_SOUND_QUALITY_SLIDER)})
        m_layout.AddFrame(code, 3, 0, true);
    m_layout.AddSpace(gap, 0, 0);
    m_layout.AddFrame(UI_OPT_SOUND_HARDWARE_3D, 3, 0, true);
    // A row of its own, so that the space of 20 moves the box to the right, under the hardware 3-D
    // box it depends on.
    m_layout.BeginRow(3, 0, true);
    m_layout.AddSpace(ROW_INDENT, 0, 0);
    m_layout.AddFrame(UI_OPT_SOUND_EAX, 3, 0, true);
    m_layout.End();
    m_layout.AddFrame(UI_OPT_SOUND_DEVICE_FLAG, 3, 0, true);
    m_layout.AddSpace(gap, 0, 0);
    m_layout.AddFrame(UI_OPT_SOUND_VENDOR, 3, 0, true);
    m_layout.AddFrame(UI_OPT_SOUND_RESET, 0, 0, true);
    m_layout.AddFrame(UI_OPT_SOUND_MUSIC_STATUS, 0, 0, true);
    m_layout.End();
}

// Takes a chosen value to the engine and then to the preference. A volume of 40 goes to the engine
// as 0.4 and is stored as 40. A code that belongs to no slider changes nothing.
void CSoundPage::ApplySlider(int32_t code, int32_t value) {
    if (code == UI_OPT_SOUND_QUALITY_SLIDER) {
        const uint32_t level = uint32_t(std::clamp(value, 0, QUALITY_MAX));
        SndSetQualityLevel(level);
        PrefSetValue(VALUE_SOUND_QUALITY, level);
        return;
    }
    for (const VolumeRow& row : VOLUMES) {
        if (row.sliderCode != code)
            continue;
        // Clamped while still signed: -5 becomes 0 instead of a very large unsigned number.
        const uint32_t percent = uint32_t(std::clamp(value, 0, SLIDER_MAX));
        if (row.type == MASTER)
            SndSetMasterVolume(float(percent) / 100.0f);
        else
            SndSetVolume(row.type, float(percent) / 100.0f);
        PrefSetValue(row.pref, percent);
        return;
    }
}

// The engine is reset first, since the values stored below are read back from it.
void CSoundPage::Reset() {
    SndResetSettings();
    PrefSetFlag(FLAG_SOUND_DEVICE, SndGetOptimizeStereo());
    PrefSetFlag(FLAG_SOUND_HARDWARE_3D, SndGetHardware3d());
    PrefSetFlag(FLAG_SOUND_EAX, SndGetEax());
    PrefSetFlag(FLAG_SOUND_BACKGROUND, SndGetGlobalFocus());
    PrefSetValue(VALUE_VOLUME_MASTER, 100);
    for (const VolumeRow& row : VOLUMES)
        if (row.type != MASTER)
            PrefSetValue(row.pref, Percent(SndGetVolume(row.type)));
    PrefSetValue(VALUE_SOUND_QUALITY, SndGetQualityLevel());
    // Has to come last: the master slider takes its position from the preference written above, so
    // it moves to 100.
    ReadSettings();
}

// Sliders are sorted out first and return early; what reaches the switch comes from a box, the
// reset button or a child that needs no answer.
void CSoundPage::OnNotify(const FrameNotifyMsg* notify) {
    const int32_t code = notify->childCode;
    const uint32_t id = notify->notifyId;
    const bool isSlider = code == UI_OPT_SOUND_QUALITY_SLIDER ||
                          std::any_of(std::begin(VOLUMES), std::end(VOLUMES),
                                      [code](const VolumeRow& row) { return row.sliderCode == code; });
    if (isSlider) {
        // A value counts once it is chosen: where the mouse lets the thumb
        // go, or each step of the arrow keys; the moves in between do not.
        const uint32_t bit = 1u << code;
        // Pressed, changed to 10, changed to 20, released at 40 applies only 40. A change to 41 by
        // an arrow key after that applies at once, because the release has cleared the bit.
        if (id == CTL_SLIDER_NOTIFY_PRESSED) {
            m_dragging |= bit;
        } else if (id == CTL_SLIDER_NOTIFY_RELEASED) {
            m_dragging &= ~bit;
            ApplySlider(code, int32_t(intptr_t(notify->param)));
        } else if (id == CTL_SLIDER_NOTIFY_CHANGED && !(m_dragging & bit)) {
            ApplySlider(code, int32_t(intptr_t(notify->param)));
        }
        return;
    }
    const bool checked = id == CTL_BTN_NOTIFY_CHECKED;
    // Boxes react only to these two notifications; anything else they send leaves engine and
    // preference alone.
    const bool check = checked || id == CTL_BTN_NOTIFY_UNCHECKED;
    switch (code) {
    case UI_OPT_SOUND_BACKGROUND_MUTE:
        if (!check)
            break;
        SndSetGlobalFocus(checked ? 0 : 1);
        PrefSetFlag(FLAG_SOUND_BACKGROUND, checked ? 0 : 1);
        break;
    case UI_OPT_SOUND_HARDWARE_3D:
        if (!check)
            break;
        if (checked) {
            if (SndHasEax())
                FrameEnable(Child(UI_OPT_SOUND_EAX), 1);
        } else {
            // Only the box is cleared. Neither the engine's environment effects setting nor flag
            // 54 is written here, so the stored choice survives switching hardware 3-D off.
            FrameEnable(Child(UI_OPT_SOUND_EAX), 0);
            CtlBtnSetChecked(Child(UI_OPT_SOUND_EAX), 0);
        }
        SndSetHardware3d(checked ? 1 : 0);
        PrefSetFlag(FLAG_SOUND_HARDWARE_3D, checked ? 1 : 0);
        break;
    case UI_OPT_SOUND_EAX:
        if (!check)
            break;
        SndSetEax(checked ? 1 : 0);
        PrefSetFlag(FLAG_SOUND_EAX, checked ? 1 : 0);
        break;
    case UI_OPT_SOUND_DEVICE_FLAG:
        if (!check)
            break;
        SndSetOptimizeStereo(checked ? 1 : 0);
        PrefSetFlag(FLAG_SOUND_DEVICE, checked ? 1 : 0);
        break;
    case UI_OPT_SOUND_RESET:
        if (id == CTL_BTN_NOTIFY_CLICKED)
            Reset();
        break;
    default:
        break;
    }
}

int32_t CSoundPage::OnMsg(const FrameMsgHdr* hdr, void* msg, void* /*out*/, bool* passOn) {
    // Size and measure messages end here. A measure the layout answered also clears passOn, which
    // keeps the base from answering it again; notifications leave passOn as it was.
    if (UiOptPageLayoutMsg(m_layout, hdr->msgId, msg, passOn))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg)
            OnNotify(static_cast<const FrameNotifyMsg*>(msg));
        break;
    default:
        break;
    }
    return 0;
}

// ---- The music plug-in's state -------------------------------------------------------

UiClassArt s_statusImages{"s_musicStatusImageList", 0, 7, 18, {64, 64}, {128, 128}, 153578, 4};
// UiClassArtHandle takes an array with its length, and UiMusicStatusProc passes that length as a
// plain 1, so a second entry here needs that number raised too.
UiClassArt* const s_statusArts[] = {&s_statusImages};
constexpr int32_t STATUS_CHILD_IMAGE = 0;
constexpr uint32_t STATUS_IMAGE_STYLES = 0x280;

struct StatusRow {
    uint32_t state;
    int32_t image;
    uint32_t tipId;
};
// Plug-in state, image index, tooltip string: state 2 shows image 3 with string 482. A state
// without a row, such as 0, gets no icon at all.
constexpr StatusRow STATUS_ROWS[] = {{1, 1, 481}, {2, 3, 482}, {3, 0, 483}};

// Shows the state as one icon child. The state is read once, at creation, so a later change shows
// only when the frame is made anew.
class CMusicStatus : public CUiFrame {
public:
    void OnCreate(uintptr_t /*createParam*/) override {
        const uint32_t state = SndGetMusicPluginState();
        // The loop does not stop at a match, so each state may appear in the table only once; a
        // repeat would create a second child with the same code.
        for (const StatusRow& row : STATUS_ROWS) {
            if (row.state != state)
                continue;
            const CtlImageListImage image{s_statusImages.list, row.image};
            const FrameId icon = FrameCreate(m_frameId, STATUS_IMAGE_STYLES, STATUS_CHILD_IMAGE, CtlImageListProc,
                                             reinterpret_cast<uintptr_t>(&image), nullptr);
            FrameSetMouseFlags(icon, FRAME_MOUSE_MASK_HOVER, 0);
            const char16_t* tip = TextEncodeId(row.tipId);
            // The tooltip data is passed with its size in bytes, terminating zero included: a
            // coded text of 5 units gives (5 + 1) * 2 = 12.
            size_t units = 0;
            while (tip[units])
                ++units;
            FrameSetTooltip(icon, 0, UiTipTextProc, tip, uint32_t((units + 1) * sizeof(char16_t)));
        }
    }
    void OnLayout(const FrameMsgSize* size) override {
        if (const FrameId icon = FrameGetChild(m_frameId, STATUS_CHILD_IMAGE))
            FrameSetRect(icon, {0, 0}, {size->width, size->height});
    }
    // Not an override: UiMusicStatusProc calls it directly, and the icon's own measure is written
    // straight into the caller's size.
    void Measure(const FrameMsgMeasure* measure) {
        if (const FrameId icon = FrameGetChild(m_frameId, STATUS_CHILD_IMAGE))
            FrameMeasure(measure->size, icon, {measure->width, measure->height});
    }
};

}  // namespace

int32_t UiOptSoundProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CSoundPage, CtlDefProc>(hdr, msg, out);
}

int32_t UiMusicStatusProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (UiClassArtHandle(hdr->msgId, s_statusArts, 1))
        return 0;
    // The instance pointer is tested before Ptr uses it, as a measure could otherwise be handled
    // without an object. With no icon to measure, the message goes on to the ordinary handling
    // below.
    if (hdr->msgId == FRAME_MSG_MEASURE && *hdr->param && msg &&
        FrameGetChild(hdr->frameId, STATUS_CHILD_IMAGE)) {
        UiCtlInstance<CMusicStatus>::Ptr(hdr)->Measure(static_cast<const FrameMsgMeasure*>(msg));
        return 0;
    }
    return UiCtlInstance<CMusicStatus>::Proc(hdr, msg, out);
}
