// The General page of the options dialog: languages, chat filter, clock,
// three sliders and the check boxes of the play preferences.
#include "ui/dialog/options/dlgoptions.h"

#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "net/cli/gcaccount.h"
#include "ui/controls/uictlskin.h"
#include "ui/dialog/options/dlgoptpage.h"
#include "ui/error/uierror.h"
#include "ui/game/gmapi.h"
#include "ui/language/uilanguage.h"

#include <algorithm>
#include <string>

namespace {

// Preferences of the page (flags and values of the preference tables).
constexpr uint32_t FLAG_AUDIO_FOLLOWS_TEXT = 19;
constexpr uint32_t VALUE_FLOATER_SCALE = 7;

constexpr uint32_t TEXT_HEADER = 38702;
constexpr uint32_t TEXT_FAILURE_RESTRICTED = 1382;
constexpr uint32_t TEXT_FAILURE_STORE = 40930;
constexpr uint32_t TEXT_AUDIO_FOLLOWS_TEXT = 56291;
constexpr uint32_t TEXT_RESTRICTED_NAME = 2573;
constexpr uint32_t TEXT_NAME_WITH_NATIVE = 71289;
constexpr uint32_t TEXT_STYLE_HEADER = 8;
constexpr uint32_t LABEL_STYLES = 0x20000;
constexpr uint32_t CHECK_STYLES = 0x8000;
constexpr int32_t CHILD_ERROR_BOX = 36;
constexpr uint32_t RELAYOUT_TIMER = 0;
constexpr float ROW_GAP = 3;
constexpr float LABEL_GAP = 10;
// This is both the size of m_decodedNativeLanguageNames and the number of languages OnCreate asks
// about. The two must stay equal, since the language number is used directly as the array index.
constexpr uint32_t NATIVE_NAMES = 11;
constexpr uint32_t HOME_REGION_KOREA = 1;

// Row 0 must stay the Korean ratings box: OnCreate builds CHECKS[0] by itself for one region and
// skips that code in its general loop. A row that ends in true is inverted, so its box is checked
// while the flag is 0. MakeCheck and OnNotify both apply that inversion and have to agree.
const UiOptGeneralCheck CHECKS[] = {
    {UI_OPT_GENERAL_CHECK_KOREAN_RATINGS, u"CheckShowKoreanRatings", 73953, 18, false},
    {7, u"CheckMouseDisableWalk", 1393, 23, true},
    {8, u"CheckMouseInvertVertical", 1394, 22, false},
    {23, u"CheckWalkDoubleTap", 1415, 66, false},
    {5, u"CheckCompassLock", 78871, 92, false},
    {6, u"CheckMouseDisableAction", 1392, 21, true},
    {19, u"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {20, u"CheckTargetEnableAutoForNonCombat", 73530, 58, false},
    {21, u"CheckTargetHighlight", 1405, 59, false},
    {24, u"CheckWindowDisableClose", 55111, 69, false},
    {14, u"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {10, u"CheckSkillDescriptionUseConciseText", 76863, 50, false},
    {11, u"CheckIgnoreNonFriendWhispers", 100269, 85, false},
    {12, u"CheckChatTimestamps", 100271, 86, false},
    {15, u"CheckInventoryCollapseBags", 100286, 87, false},
    {16, u"CheckInventoryShowRarity", 100287, 88, false},
    {17, u"CheckNameplatesShowOther", 1476, 89, false},
    {18, u"CheckNameplatesShowTargets", 1478, 90, false},
    {22, u"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {13, u"CheckSkillEffectDisableTip", 55297, 51, false},
    {25, u"CheckFloaterSkillShowText", 56289, 17, false},
};
// The boxes' order in the layout.
constexpr int32_t CHECK_LAYOUT_ORDER[] = {5, 7, 8, 23, 6, 21, 24, 14, 13, 25, 19, 20, 22, 10, 11, 12, 15, 16, 17, 18, 9};

// Ties a label and its slider to one preference. The bounds limit what is shown at creation as
// well as what OnNotify stores when the slider moves.
struct SliderRow {
    int32_t labelCode, sliderCode;
    const char16_t* labelName;
    const char16_t* sliderName;
    uint32_t stringId;
    int32_t min, max;
    uint32_t value;
};
// The bounds are in the units of the stored preference. OnNotify divides the rotation value by
// 100, so its range of 25 to 175 stands for factors of 0.25 to 1.75.
const SliderRow SLIDERS[] = {
    {UI_OPT_GENERAL_FLOATER_SCALE_LABEL, UI_OPT_GENERAL_FLOATER_SCALE_SLIDER, u"FloaterScaleLabel",
     u"FloaterScaleSlider", 31686, 0, 100, VALUE_FLOATER_SCALE},
    {UI_OPT_GENERAL_CAMERA_FOV_LABEL, UI_OPT_GENERAL_CAMERA_FOV_SLIDER, u"CameraFovLabel", u"CameraFovSlider", 100272,
     50, 100, PREF_VALUE_CAMERA_FOV},
    {UI_OPT_GENERAL_CAMERA_ROTATE_LABEL, UI_OPT_GENERAL_CAMERA_ROTATE_SLIDER, u"CameraRotateLabel",
     u"CameraRotateSlider", 100273, 25, 175, PREF_VALUE_CAMERA_ROTATION_SPEED},
};

// The label and control pairs of the upper rows.
constexpr int32_t PAIRS[][2] = {
    {UI_OPT_GENERAL_LANGUAGES_TEXT, UI_OPT_GENERAL_LANGUAGES_LIST},
    {UI_OPT_GENERAL_LANGUAGES_AUDIO_TEXT, UI_OPT_GENERAL_LANGUAGES_AUDIO_LIST},
    {UI_OPT_GENERAL_FILTER_TEXT, UI_OPT_GENERAL_FILTER_LIST},
    {UI_OPT_GENERAL_CLOCK_TEXT, UI_OPT_GENERAL_CLOCK_LIST},
    {UI_OPT_GENERAL_FLOATER_SCALE_LABEL, UI_OPT_GENERAL_FLOATER_SCALE_SLIDER},
    {UI_OPT_GENERAL_CAMERA_FOV_LABEL, UI_OPT_GENERAL_CAMERA_FOV_SLIDER},
    {UI_OPT_GENERAL_CAMERA_ROTATE_LABEL, UI_OPT_GENERAL_CAMERA_ROTATE_SLIDER},
};

// A null result is how OnNotify learns that a notice did not come from a check box and goes on to
// the sliders.
const UiOptGeneralCheck* FindCheck(int32_t code) {
    for (const UiOptGeneralCheck& check : CHECKS)
        if (check.code == code)
            return &check;
    return nullptr;
}

// Only the slider's own code matches. A notice from a row's label yields null.
const SliderRow* FindSlider(int32_t code) {
    for (const SliderRow& row : SLIDERS)
        if (row.sliderCode == code)
            return &row;
    return nullptr;
}

// The page has no apply step: a change in a control goes through OnNotify straight into the
// preferences. The language lists are the exception in two ways. They start disabled until the
// native names are decoded, and a language change can be refused, in which case the list has to be
// put back to what is in force.
class CGeneralPage : public CtlInstance {
public:
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;
    virtual void BuildLayout();

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId MakeText(int32_t code, uint32_t styles, uint32_t stringId, const char16_t* name);
    FrameId MakeList(int32_t code, const char16_t* name);
    void MakeCheck(const UiOptGeneralCheck& check);
    void MakeSlider(const SliderRow& row);
    void FillLanguageLists();
    std::u16string LanguageName(uint32_t language) const;
    void SelectByData(FrameId list, uint32_t data) const;
    void OnNotify(const FrameNotifyMsg* notify);
    void OnTextLanguageChosen(uint32_t index);
    void OnAudioLanguageChosen(uint32_t index);
    void ShowFailure(uint32_t reason, uint32_t language);
    void OnNativeName(const FrameMsgTextDecoded* decoded);

    Ui::CLayout m_layout;
    // Indexed by language number. An empty entry means that no usable answer has come yet, and one
    // such entry is enough to keep both language lists disabled.
    std::u16string m_decodedNativeLanguageNames[NATIVE_NAMES];
    // True from the first size notice until the timer has rebuilt the layout, so a burst of
    // notices arms a single timer.
    bool m_relayoutPending = false;
};

// The creation parameter is a local variable, so the pointer passed to FrameCreate is valid only
// until this function returns.
FrameId CGeneralPage::MakeText(int32_t code, uint32_t styles, uint32_t stringId, const char16_t* name) {
    const CtlTextCreateParam param{TextEncodeId(stringId)};
    return FrameCreate(m_frameId, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(&param), name);
}

FrameId CGeneralPage::MakeList(int32_t code, const char16_t* name) {
    return FrameCreate(m_frameId, 0, code, UiCtlDropListProc, 0, name);
}

// The box shows the flag, flipped for inverted rows. With flag 23 set, CheckMouseDisableWalk gives
// true != true and starts unchecked; with the flag clear it starts checked.
void CGeneralPage::MakeCheck(const UiOptGeneralCheck& check) {
    const CtlBtnCreateParam param{TextEncodeId(check.stringId)};
    const FrameId box =
        FrameCreate(m_frameId, CHECK_STYLES, check.code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), check.name);
    const bool set = PrefGetFlag(check.flag) != 0;
    CtlBtnSetChecked(box, set != check.inverted);
}

// A stored value outside the slider's range is shown at the nearer end; the
// preference keeps it until the player moves the slider.
void CGeneralPage::MakeSlider(const SliderRow& row) {
    MakeText(row.labelCode, 0, row.stringId, row.labelName);
    const CtlSliderRange range{row.min, row.max};
    const FrameId slider =
        FrameCreate(m_frameId, 0, row.sliderCode, UiCtlSliderProc, reinterpret_cast<uintptr_t>(&range), row.sliderName);
    // The value is widened to 64 bits before clamping, so that a large unsigned number is not
    // taken for a negative one. In the field of view row 3000000000 becomes 100, and 20 becomes
    // 50.
    const int64_t stored = PrefGetValue(row.value);
    CtlSliderSetValue(slider, int32_t(std::clamp<int64_t>(stored, row.min, row.max)));
}

// The children come first, because filling the lists and measuring the labels both look them up by
// code. The native names are only requested here; the answers arrive later as
// FRAME_MSG_TEXT_DECODED and end in OnNativeName.
void CGeneralPage::OnCreate(void* /*createMsg*/) {
    m_layout.SetFrame(m_frameId);
    const FrameId header = MakeText(UI_OPT_GENERAL_HEADER, 0, TEXT_HEADER, u"HeaderText");
    FrameSetTextStyle(header, TEXT_STYLE_HEADER);
    const uint32_t region = GcGetHomeRegion();
    if (region == HOME_REGION_KOREA)
        MakeCheck(CHECKS[0]);
    MakeText(UI_OPT_GENERAL_LANGUAGES_TEXT, LABEL_STYLES, 1377, u"LanguagesText");
    // Both language lists are created disabled. OnNativeName enables them once the last missing
    // name has arrived.
    FrameEnable(MakeList(UI_OPT_GENERAL_LANGUAGES_LIST, u"LanguagesDropList"), 0);
    MakeText(UI_OPT_GENERAL_LANGUAGES_AUDIO_TEXT, LABEL_STYLES, 56290, u"LanguagesAudioText");
    FrameEnable(MakeList(UI_OPT_GENERAL_LANGUAGES_AUDIO_LIST, u"LanguagesAudioDropList"), 0);
    MakeText(UI_OPT_GENERAL_FILTER_TEXT, LABEL_STYLES, 1378, u"FilterText");
    const FrameId filter = MakeList(UI_OPT_GENERAL_FILTER_LIST, u"FilterDropList");
    MakeText(UI_OPT_GENERAL_CLOCK_TEXT, LABEL_STYLES, 78873, u"ClockText");
    const FrameId clock = MakeList(UI_OPT_GENERAL_CLOCK_LIST, u"ClockDropList");
    // In these two regions the filter list still shows the current level, but it is disabled.
    if (region == 5 || region == 6)
        FrameEnable(filter, 0);
    for (const UiOptGeneralCheck& check : CHECKS)
        if (check.code != UI_OPT_GENERAL_CHECK_KOREAN_RATINGS)
            MakeCheck(check);
    for (const SliderRow& row : SLIDERS)
        MakeSlider(row);

    // Each language's name in its own language: the answers come back as
    // decoded texts with the language as cookie.
    const uint32_t textLanguage = TextGetLanguage();
    // The decrement sits in the condition, so the loop runs from 10 down to 0 and ends without the
    // unsigned counter being used after it wraps.
    for (uint32_t language = NATIVE_NAMES; language-- > 0;) {
        const TextStringId nameId = LangGetNameStringId(language);
        if (nameId == TEXT_STRING_NONE)
            continue;
        // The text language is switched for the request so that the name is decoded in the
        // language it belongs to. The language also travels as the cookie, which tells
        // OnNativeName where to store the answer.
        TextSetLanguage(language);
        FrameDecodeText(m_frameId, TextEncodeId(nameId), language);
    }
    // Without this the program would stay in the last language visited by the loop, and the texts
    // added below would follow it.
    TextSetLanguage(textLanguage);

    for (uint32_t id : {78874u, 78875u, 78876u})
        CtlDropListAddCodedItem(clock, TextEncodeId(id), 0);
    // The item's index is itself the stored value, which is why the items carry 0 as data. A
    // stored 7 is shown as the last item, index 2.
    CtlDropListSetSelection(clock, std::min<uint32_t>(PrefGetValue(PREF_VALUE_CLOCK_MODE), 2));
    for (uint32_t id : {1379u, 1380u, 1381u})
        CtlDropListAddCodedItem(filter, TextEncodeId(id), 0);
    CtlDropListSetSelection(filter, std::min<uint32_t>(PrefGetChatFilterLevel(), 2));

    FillLanguageLists();
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    BuildLayout();
}

// Rebuilds the whole arrangement from nothing, so it can be called again whenever a text changes
// its size. The widest label of the pairs, plus the gap, sets one common width for the label
// column.
void CGeneralPage::BuildLayout() {
    using L = Ui::CLayout;
    m_layout.Clear();
    float labelWidth = 0;
    for (const auto& pair : PAIRS) {
        // Starts at zero so that a label that does not exist adds nothing to the width.
        FrameSize size{};
        if (const FrameId label = Child(pair[0]))
            FrameMeasure(&size, label, {0, 0});
        labelWidth = std::max(labelWidth, size.width);
    }
    labelWidth += LABEL_GAP;
    m_layout.BeginColumn(0, 0, true);
    m_layout.AddFrame(UI_OPT_GENERAL_HEADER, 3, 0, true);
    for (const auto& pair : PAIRS) {
        m_layout.AddSpace(ROW_GAP, 0, 0);
        m_layout.BeginRow(3, 0, true);
        // The fixed width makes the controls of the rows start at the same position, whatever the
        // length of their labels.
        m_layout.AddFrame(pair[0], 0, 1, true)->SetDims({labelWidth, 0}, L::DIMS_FIXED);
        m_layout.AddFrame(pair[1], 3, 1, true);
        m_layout.End();
    }
    m_layout.AddSpace(ROW_GAP, 0, 0);
    // A box is added only if it was created; the Korean ratings box is missing in other regions.
    for (int32_t code : CHECK_LAYOUT_ORDER)
        if (Child(code))
            m_layout.AddFrame(code, 3, 0, true);
    m_layout.End();
}

// Builds a coded text by nesting: the plain name, then the wrapper for the restricted language,
// then the form that adds the native name. Before the native name is known the shorter form is
// returned, so lists filled early must be filled again.
std::u16string CGeneralPage::LanguageName(uint32_t language) const {
    std::u16string name = TextEncodeId(LangGetNameStringId(language));
    if (language == UI_LANGUAGE_RESTRICTED)
        name = TextEncode(TEXT_RESTRICTED_NAME, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), 0);
    // The current text language is left out, as its native name would only repeat the first one.
    // The bound is tested before the array is read, because languages from 11 upwards have no
    // entry.
    if (language != UiLanguageGet(UI_LANGUAGE_TEXT) && language < NATIVE_NAMES &&
        !m_decodedNativeLanguageNames[language].empty())
        name = TextEncode(TEXT_NAME_WITH_NATIVE, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), TEXT_PARAM_LITERAL_FIRST + 1,
                          m_decodedNativeLanguageNames[language].c_str(), 0);
    return name;
}

// If no item carries the data, the selection is left as it was.
void CGeneralPage::SelectByData(FrameId list, uint32_t data) const {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t index = 0; index < count; ++index)
        if (CtlDropListGetItemData(list, index) == data) {
            CtlDropListSetSelection(list, index);
            return;
        }
}

// Refills both lists from scratch and selects what is in force. The language number is stored as
// item data, because skipped languages make the item index differ from the language index.
void CGeneralPage::FillLanguageLists() {
    const FrameId text = Child(UI_OPT_GENERAL_LANGUAGES_LIST);
    const FrameId audio = Child(UI_OPT_GENERAL_LANGUAGES_AUDIO_LIST);
    CtlDropListRemoveAll(text);
    CtlDropListRemoveAll(audio);
    // This entry has to be added first: the code below and OnAudioLanguageChosen select it by
    // index 0.
    CtlDropListAddCodedItem(audio, TextEncodeId(TEXT_AUDIO_FOLLOWS_TEXT), UI_OPT_AUDIO_FOLLOWS_TEXT);
    const uint32_t count = std::min<uint32_t>(LangGetCount(), LANG_LIST_COUNT);
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t language = LangGetByIndex(index);
        if (LangGetNameStringId(language) == TEXT_STRING_NONE)
            continue;
        uint32_t reason = 0;
        if (UiLanguageIsAllowed(language, UI_LANGUAGE_TEXT, &reason))
            CtlDropListAddCodedItem(text, LanguageName(language).c_str(), language);
        // Audio has one more condition than text, so a language can appear in the first list and
        // be missing from the second.
        if (LangIsSupported(language) && UiLanguageIsAllowed(language, UI_LANGUAGE_AUDIO, &reason))
            CtlDropListAddCodedItem(audio, LanguageName(language).c_str(), language);
    }
    SelectByData(text, UiLanguageGet(UI_LANGUAGE_TEXT));
    // The flag decides before the language does. While audio follows the text, the follow entry is
    // shown and not the language it currently leads to.
    if (PrefGetFlag(FLAG_AUDIO_FOLLOWS_TEXT))
        CtlDropListSetSelection(audio, 0);
    else
        SelectByData(audio, UiLanguageGet(UI_LANGUAGE_AUDIO));
}

// Only two refusal reasons have a message; for other values the function returns without opening a
// box.
void CGeneralPage::ShowFailure(uint32_t reason, uint32_t language) {
    uint32_t textId = 0;
    if (reason == UI_LANGUAGE_REFUSED_RESTRICTED)
        textId = TEXT_FAILURE_RESTRICTED;
    else if (reason == UI_LANGUAGE_REFUSED_STORE)
        textId = TEXT_FAILURE_STORE;
    else
        return;
    const std::u16string name = LanguageName(language);
    const std::u16string text = TextEncode(textId, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), 0);
    // The box uses a fixed child code, so one left from an earlier refusal is removed before the
    // new one is created.
    if (const FrameId old = Child(CHILD_ERROR_BOX))
        FrameDestroy(old);
    UiErrorBoxCreate(m_frameId, CHILD_ERROR_BOX, text.c_str(), 0, 0);
}

// The language in force is compared first, so choosing it again does nothing. If the change is
// refused, the list returns to the old language before the reason is shown.
void CGeneralPage::OnTextLanguageChosen(uint32_t index) {
    const FrameId list = Child(UI_OPT_GENERAL_LANGUAGES_LIST);
    const uint32_t language = CtlDropListGetItemData(list, index);
    const uint32_t current = UiLanguageGet(UI_LANGUAGE_TEXT);
    if (language == current)
        return;
    uint32_t reason = 0;
    if (UiLanguageSet(language, UI_LANGUAGE_TEXT, &reason)) {
        // Audio is taken along when it follows the text. A refusal of the audio part is not
        // reported.
        if (PrefGetFlag(FLAG_AUDIO_FOLLOWS_TEXT)) {
            uint32_t audioReason = 0;
            UiLanguageSet(language, UI_LANGUAGE_AUDIO, &audioReason);
        }
        return;
    }
    SelectByData(list, current);
    ShowFailure(reason, language);
}

// The chosen data is either a language or the follow marker, and the marker is resolved to the
// current text language before anything is set.
void CGeneralPage::OnAudioLanguageChosen(uint32_t index) {
    const FrameId list = Child(UI_OPT_GENERAL_LANGUAGES_AUDIO_LIST);
    const uint32_t data = CtlDropListGetItemData(list, index);
    const bool same = data == UI_OPT_AUDIO_FOLLOWS_TEXT;
    const bool followedBefore = PrefGetFlag(FLAG_AUDIO_FOLLOWS_TEXT) != 0;
    if (followedBefore && same)
        return;
    // The flag changes before the language is tried. If following was on and language 4 is chosen
    // but refused, the branch below sets the flag back to 1 and selects item 0 again.
    PrefSetFlag(FLAG_AUDIO_FOLLOWS_TEXT, same ? 1 : 0);
    const uint32_t wanted = same ? UiLanguageGet(UI_LANGUAGE_TEXT) : data;
    // The sound is already in the wanted language, so the new flag was the only change needed.
    if (wanted == UiLanguageGet(UI_LANGUAGE_AUDIO))
        return;
    uint32_t reason = 0;
    if (UiLanguageSet(wanted, UI_LANGUAGE_AUDIO, &reason))
        return;
    if (followedBefore) {
        PrefSetFlag(FLAG_AUDIO_FOLLOWS_TEXT, 1);
        CtlDropListSetSelection(list, 0);
    } else {
        SelectByData(list, UiLanguageGet(UI_LANGUAGE_AUDIO));
    }
    ShowFailure(reason, wanted);
}

// The kind of notice is tested before the sender: size changes first, then check boxes, sliders
// and finally lists. Each earlier group returns, so the switch at the end sees only list
// selections.
void CGeneralPage::OnNotify(const FrameNotifyMsg* notify) {
    const int32_t code = notify->childCode;
    if (notify->notifyId == FRAME_NOTIFY_SIZE) {
        // This comparison relies on the numeric order of the child codes. A new control with a
        // higher code would not trigger a new layout.
        if (code <= UI_OPT_GENERAL_CAMERA_ROTATE_LABEL && !m_relayoutPending) {
            m_relayoutPending = true;
            FrameSetTimer(m_frameId, RELAYOUT_TIMER, 0);
        }
        return;
    }
    if (const UiOptGeneralCheck* check = FindCheck(code)) {
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED || notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            const bool checked = notify->notifyId == CTL_BTN_NOTIFY_CHECKED;
            // The reverse of MakeCheck: checking an inverted box stores 0, unchecking it stores 1.
            PrefSetFlag(check->flag, checked != check->inverted ? 1 : 0);
        }
        return;
    }
    if (const SliderRow* row = FindSlider(code)) {
        // The sliders act while they move and once more where they stop.
        if (notify->notifyId != CTL_SLIDER_NOTIFY_CHANGED && notify->notifyId != CTL_SLIDER_NOTIFY_RELEASED)
            return;
        // The notice carries the number itself in its pointer-sized parameter. It is clamped to
        // the row's range before being stored.
        const int32_t value = std::clamp(int32_t(intptr_t(notify->param)), row->min, row->max);
        PrefSetValue(row->value, uint32_t(value));
        // The two camera values also take effect at once; the floater scale is only stored.
        if (row->value == PREF_VALUE_CAMERA_FOV)
            GmCameraSetFov(float(value));
        else if (row->value == PREF_VALUE_CAMERA_ROTATION_SPEED)
            GmCameraSetSensitivity(float(value) / 100.0f);
        return;
    }
    if (notify->notifyId != CTL_DROP_LIST_NOTIFY_SELECTION)
        return;
    const uint32_t index = uint32_t(notify->param);
    switch (code) {
    case UI_OPT_GENERAL_CLOCK_LIST:
        PrefSetValue(PREF_VALUE_CLOCK_MODE, index);
        break;
    case UI_OPT_GENERAL_FILTER_LIST:
        PrefSetChatFilterLevel(index);
        // The new level travels as the pointer value itself, so receivers must not dereference it.
        FrameBroadcastMsg(UI_MSG_CHAT_FILTER_CHANGED, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
        break;
    case UI_OPT_GENERAL_LANGUAGES_LIST:
        OnTextLanguageChosen(index);
        break;
    case UI_OPT_GENERAL_LANGUAGES_AUDIO_LIST:
        OnAudioLanguageChosen(index);
        break;
    default:
        break;
    }
}

// Stores one answer and stops unless the array is now complete. A null string is stored as empty
// and therefore still counts as missing.
void CGeneralPage::OnNativeName(const FrameMsgTextDecoded* decoded) {
    ASSERT_MSG(decoded->cookie < NATIVE_NAMES, "language < arrsize(m_decodedNativeLanguageNames)");
    m_decodedNativeLanguageNames[decoded->cookie] = decoded->string ? decoded->string : u"";
    for (const std::u16string& name : m_decodedNativeLanguageNames)
        if (name.empty())
            return;
    // Reached only with no empty entry left. The lists are filled again because the items added by
    // OnCreate may still lack native names.
    FrameEnable(Child(UI_OPT_GENERAL_LANGUAGES_LIST), 1);
    FrameEnable(Child(UI_OPT_GENERAL_LANGUAGES_AUDIO_LIST), 1);
    FillLanguageLists();
}

// The shared page helper gets the first look, and a message it handles goes no further.
int32_t CGeneralPage::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    if (UiOptPageLayoutMsg(m_layout, hdr->msgId, msg, passOn))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg)
            OnNotify(static_cast<const FrameNotifyMsg*>(msg));
        break;
    case FRAME_MSG_TEXT_DECODED:
        if (msg)
            OnNativeName(static_cast<const FrameMsgTextDecoded*>(msg));
        *passOn = false;
        break;
    // The pending mark is cleared last, so size notices that arrive during the rebuild do not arm
    // another timer.
    case FRAME_MSG_TIMER:
        BuildLayout();
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
        m_relayoutPending = false;
        *passOn = false;
        break;
    // The language without a native name beside it changes with the text language, and so do the
    // label widths. Both the lists and the layout are therefore renewed.
    case FRAME_MSG_LANGUAGE_CHANGED:
        FillLanguageLists();
        BuildLayout();
        break;
    default:
        break;
    }
    (void)out;
    return 0;
}

}  // namespace

int32_t UiOptGeneralProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CGeneralPage, CtlDefProc>(hdr, msg, out);
}

// Hands out the static table itself, not a copy, so the pointer stays valid while the program
// runs. The count pointer must not be null.
const UiOptGeneralCheck* UiOptGeneralChecks(uint32_t* count) {
    *count = uint32_t(std::size(CHECKS));
    return CHECKS;
}
