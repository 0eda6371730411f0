// The Graphics page and its Advanced panel.
#include "ui/dialog/options/dlgoptgr.h"

#include "base/rtl/str/str.h"
#include "client/param/param.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/alert/alert.h"
#include "game/const/textdata.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlplace.h"
#include "ui/controls/uictlskin.h"
#include "ui/dialog/options/dlgoptions.h"
#include "ui/dialog/options/dlgoptpage.h"
#include "ui/shell/uiapi.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Device modes and the metrics the page reads and writes.
constexpr uint32_t MODE_FULLSCREEN = 0;
constexpr uint32_t MODE_WINDOW = 2;
// The page reads this metric as a lock: while it is nonzero for full screen, ApplyDisplay does not
// write the full-screen multisample level and SelectCurrent disables the list in that mode.
constexpr uint32_t METRIC_NO_FULLSCREEN_MULTISAMPLE = GR_METRIC_LOCKABLE_BACK_BUFFER;
// In windowed mode the page stores the index of the window size here, 0 to 2, in the order of
// WINDOW_SIZE_TEXTS.
constexpr uint32_t METRIC_WINDOW_SIZE = GR_METRIC_FILL;

// Preferences of the page.
constexpr uint32_t ENUM_MULTISAMPLE = 1;
constexpr uint32_t ENUM_SHADER_QUALITY = 3;
constexpr uint32_t ENUM_UI_SCALE = 6;
constexpr uint32_t ENUM_FRAME_RATE = 7;
constexpr uint32_t VALUE_GAMMA = 8;
constexpr uint32_t VALUE_REFRESH = 13;
constexpr uint32_t VALUE_FILTERING = 23;
constexpr uint32_t VALUE_WINDOW_SIZE = 38;
constexpr uint32_t FLAG_WINDOWED = 46;
constexpr uint32_t FLAG_VSYNC = 65;
constexpr uint32_t FLAG_PLAYER_RESOLUTION = 82;
constexpr uint32_t FLAG_NO_LOD = 84;

constexpr uint32_t TEXT_STYLE_HEADER = 8;
constexpr uint32_t LABEL_STYLES = 0x20000;
constexpr uint32_t LABEL_ARGB = 0xFFFFEAB8;
constexpr uint32_t CHECK_STYLES = 0x8000;
constexpr uint32_t RELAYOUT_TIMER = 0;
constexpr float COLUMN_WIDTH = 300;

// The resolution list: the three window sizes, then the full-screen sizes.
constexpr uint32_t WINDOW_SIZE_TEXTS[] = {1351, 78864, 100267};
constexpr uint32_t TEXT_FULLSCREEN_SIZE = 1352;
constexpr uint32_t TEXT_REFRESH_RATE = 1354;
constexpr uint32_t TEXT_REFRESH_DEFAULT = 1355;
constexpr uint32_t TEXT_INVALID_MODE = 1356;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_CONFIRM = 1373;
constexpr uint32_t TEXT_REVERT = 30;
constexpr uint32_t TEXT_KEEP = 1374;
constexpr uint32_t INVALID_MODE_STYLES = 0x88020;
constexpr uint32_t COUNTDOWN_STYLES = 0x20;
constexpr uint32_t COUNTDOWN_TIMER = 15;
constexpr uint32_t TEXT_EMB_MODE_FAILED = 60;

// One item of the resolution list. A window entry uses windowSize and leaves width and height at
// 0; a full-screen entry does the opposite. Its refresh rates are the refreshCount elements of
// m_rates that begin at firstRefresh.
struct Resolution {
    uint32_t mode;
    uint32_t windowSize;
    uint32_t width, height;
    uint32_t firstRefresh, refreshCount;
};

// The level is the item data and also an index into m_multisampleMap, so it must stay below 5. A
// capability of 0 means that the level needs no device support.
struct MultisampleItem {
    uint32_t level;
    uint32_t capability;
    uint32_t text;
};
constexpr MultisampleItem MULTISAMPLE[] = {
    {0, 0, 1360}, {1, 1024, 1361}, {2, 2048, 1362}, {3, 4096, 1363}, {4, 8192, 100268},
};

// One row for each position of the quality slider, 0 to 3. SelectCurrent recognises the last row
// by reflections 3 together with shadows 4, so a change of those numbers has to be made there too.
constexpr UiOptGraphicsPreset PRESETS[] = {
    {1, 0, 0, 1, 1, 0, 0},
    {2, 1, 0, 2, 0, 0, 0},
    {3, 2, 0, 3, 0, 1, 0},
    {3, 3, 1, 4, 0, 1, 1},
};

// No mode the device takes is left: the player is told, and the program ends.
void DefaultModeFailure(const char16_t* message) {
    AlertShow(message, 0);
    EventRequestExit();
}
// Not null at any time, because UiOptGraphicsSetModeFailure replaces null with the default.
// ApplyDisplay can therefore call it without a test.
UiOptGraphicsAlertProc s_modeFailure = DefaultModeFailure;

HGrDevice Device() { return FrameGetDevice(); }

// The device's mode; a device that has none yet counts as windowed.
uint32_t CurrentMode() {
    // A number outside the known modes is turned into windowed here. Code that must tell a device
    // without a mode from a windowed one has to ask the device itself, as ApplyDisplay does.
    const uint32_t mode = GrDeviceGetMode(Device());
    return mode < GR_MODES ? mode : MODE_WINDOW;
}

// The preference numbers of the map and the agent views the page sets.
constexpr uint32_t OPT_MAP_REFLECTIONS = 1;
constexpr uint32_t OPT_MAP_TERRAIN = 2;
constexpr uint32_t OPT_MAP_HIGH_DETAIL = 3;
constexpr uint32_t OPT_AV_SHADOWS = 0;

// Without the program's modules the page keeps the values itself.
uint32_t s_ownMapPrefs[4] = {0, 0, 1, 0};
uint32_t s_ownAvPrefs[1] = {0};
uint32_t s_ownPostProcess = 0;
const UiOptGraphicsWorld s_ownWorld{
    [](uint32_t pref) { return pref < 4 ? s_ownMapPrefs[pref] : 0u; },
    [](uint32_t pref, uint32_t value) {
        // A number beyond the array is ignored on writing, just as the getter answers 0 for it.
        if (pref < 4)
            s_ownMapPrefs[pref] = value;
    },
    [] {},
    [](uint32_t pref) { return pref < 1 ? s_ownAvPrefs[pref] : 0u; },
    [](uint32_t pref, uint32_t value) {
        if (pref < 1)
            s_ownAvPrefs[pref] = value;
    },
    [] { s_ownPostProcess = 1; },
    [] { s_ownPostProcess = 0; },
    [] { return s_ownPostProcess; },
};
// Not null at any time: it points to the page's own table until another is installed, and again
// when null is passed to the setter.
const UiOptGraphicsWorld* s_world = &s_ownWorld;

const UiOptGraphicsWorld& World() { return *s_world; }

// The device keeps its metrics per mode. Writing both sets means that a later switch between
// window and full screen does not bring back an older value.
void SetBothModes(uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(Device(), MODE_WINDOW, metric, value);
    GrDeviceSetModeMetric(Device(), MODE_FULLSCREEN, metric, value);
}

// Starts or stops the effect only when its state really differs, so repeated calls with the same
// value do not initialise it twice. The preference is written in either case.
void SetPostProcess(bool on) {
    if (on && !World().postProcIsInitialized())
        World().postProcInit();
    else if (!on && World().postProcIsInitialized())
        World().postProcShutdown();
    PrefSetFlag(PREF_FLAG_POST_PROCESS, on ? 1 : 0);
}

// Selects the first item whose data is value; a value no item has (a
// setting from the user's files outside the list) shows the first item.
void SelectByValue(FrameId list, uint32_t value) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t index = 0; index < count; ++index)
        if (CtlDropListGetItemData(list, index) == value) {
            CtlDropListSetSelection(list, index);
            return;
        }
    // An empty list has no first item to fall back on, so its selection is left alone.
    if (count)
        CtlDropListSetSelection(list, 0);
}

// Reads the data of the selected item and gives 0 when the selection is not a valid index. Callers
// cannot tell that from an item whose data is 0.
uint32_t SelectedData(FrameId list) {
    const uint32_t index = CtlDropListGetSelection(list);
    return index < CtlDropListGetCount(list) ? CtlDropListGetItemData(list, index) : 0;
}

// The parameter block is local, so its address is valid only during the FrameCreate call.
FrameId MakeText(FrameId parent, int32_t code, uint32_t styles, const char16_t* coded, const char16_t* name) {
    const CtlTextCreateParam param{coded};
    return FrameCreate(parent, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(&param), name);
}

FrameId MakeList(FrameId parent, int32_t code, const char16_t* name) {
    return FrameCreate(parent, 0, code, UiCtlDropListProc, 0, name);
}

FrameId MakeCheck(FrameId parent, int32_t code, uint32_t textId, const char16_t* name) {
    const CtlBtnCreateParam param{TextEncodeId(textId)};
    return FrameCreate(parent, CHECK_STYLES, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), name);
}

// ---- The Advanced panel ------------------------------------------------------------

constexpr uint32_t MASK_GAMMA = 0x1;
constexpr uint32_t MASK_SHADERS = 0x2;
constexpr uint32_t MASK_TEXTURES = 0x4;
constexpr uint32_t MASK_VSYNC = 0x8;
constexpr uint32_t MASK_ALL = 0xF;
// A slider position, not a gamma: 0.5 + 3 * 166 / 1000 is 0.998, the nearest position below 1.0.
// UiOptGammaSlider gives the same 166 for a device without a gamma value.
constexpr uint32_t AUTO_DETECT_GAMMA = 166;

struct ListItem {
    uint32_t text;
    uint32_t value;
};
// The array has room for five items, and only the first itemCount of them are real. The rest are
// zeroes and must not reach the list.
struct AdvancedList {
    int32_t labelCode, listCode;
    const char16_t* labelName;
    const char16_t* listName;
    uint32_t labelText;
    ListItem items[5];
    uint32_t itemCount;
};
// The item values go unchanged to the device, the world and the preferences, so they need not
// match the item's position: the texture list runs 2, 1, 0. The label codes must run on without a
// gap up to GAMMA_LABEL, because BuildLayout measures them by counting.
const AdvancedList ADVANCED_LISTS[] = {
    {1, UI_OPT_GRA_TERRAIN, u"TxtTerrainQlty", u"CboTerrainQlty", 1388, {{1389, 1}, {1390, 2}, {1391, 3}}, 3},
    {2, UI_OPT_GRA_REFLECTIONS, u"TxtReflectQlty", u"CboReflectQlty", 1383,
     {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}}, 4},
    {3, UI_OPT_GRA_TEXTURES, u"TxtTextureQlty", u"CboTextureQlty", 1406, {{1407, 2}, {1408, 1}, {1409, 0}}, 3},
    {4, UI_OPT_GRA_SHADOWS, u"TxtShadowQlty", u"CboShadowQlty", 1400,
     {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}}, 5},
    {5, UI_OPT_GRA_SHADERS, u"TxtShaderQlty", u"CboShaderQlty", 44168, {{44169, 1}, {44170, 2}, {44171, 3}}, 3},
    {6, UI_OPT_GRA_FPS, u"TxtFps", u"CboFpsLimit", 78865, {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}}, 4},
};
constexpr int32_t GAMMA_LABEL = 7;

struct AdvancedCheck {
    int32_t code;
    const char16_t* name;
    uint32_t text;
};
const AdvancedCheck ADVANCED_CHECKS[] = {
    {UI_OPT_GRA_FORCE_FILTERING, u"ChkForceFiltering", 73189}, {UI_OPT_GRA_POST_PROCESS, u"ChkPostProcess", 1365},
    {UI_OPT_GRA_VSYNC, u"ChkVsync", 1369},
    {UI_OPT_GRA_PLAYER_RESOLUTION, u"ChkPlayerResolution", 94122}, {UI_OPT_GRA_NO_LOD, u"ChkNoLod", 78869},
};

// The panel treats its controls as the state. A change in one of them marks a bit if needed and
// calls Apply, which reads the controls back, writes them out and notifies the page. ReadSettings
// goes the other way, from the settings to the controls, and writes nothing.
class CAdvancedPanel : public CtlInstance {
public:
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    bool Checked(int32_t code) const { return CtlBtnIsChecked(Child(code)) != 0; }
    void ReadSettings();
    void BuildLayout();
    void AutoDetect();
    void Apply();

    Ui::CLayout m_layout;
    // Collects MASK_ bits before Apply and is cleared at its end, so the marks do not carry over
    // to the next change.
    uint32_t m_mask = 0;
};

// The lists must have their items before ReadSettings runs, since it selects by item data. The
// layout comes last because it measures the finished labels.
void CAdvancedPanel::OnCreate(void* /*createMsg*/) {
    m_layout.SetFrame(m_frameId);
    FrameSetTitle(m_frameId, TextEncodeId(1349));
    FrameSetTextStyle(MakeText(m_frameId, 0, 0, TextEncodeId(1366), u"TxtHeader"), TEXT_STYLE_HEADER);
    for (const AdvancedList& row : ADVANCED_LISTS) {
        CtlTextSetColor(MakeText(m_frameId, row.labelCode, LABEL_STYLES, TextEncodeId(row.labelText), row.labelName),
                        LABEL_ARGB);
        const FrameId list = MakeList(m_frameId, row.listCode, row.listName);
        // Stops at itemCount, so the zeroed remainder of a shorter row adds no items.
        for (uint32_t i = 0; i < row.itemCount; ++i)
            CtlDropListAddCodedItem(list, TextEncodeId(row.items[i].text), row.items[i].value);
    }
    CtlTextSetColor(MakeText(m_frameId, GAMMA_LABEL, LABEL_STYLES, TextEncodeId(1368), u"TxtGamma"), LABEL_ARGB);
    const CtlSliderRange gamma{0, 1000};
    FrameCreate(m_frameId, 0, UI_OPT_GRA_GAMMA, UiCtlSliderProc, reinterpret_cast<uintptr_t>(&gamma), u"SliderGamma");
    for (const AdvancedCheck& check : ADVANCED_CHECKS)
        MakeCheck(m_frameId, check.code, check.text, check.name);
    const CtlBtnCreateParam detect{TextEncodeId(1367)};
    FrameCreate(m_frameId, 0x220000, UI_OPT_GRA_AUTO_DETECT, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&detect),
                u"BtnAutoDetect");
    // This text exists for one device interface only, so BuildLayout asks for the child before
    // placing it.
    if (Device() && GrDeviceGetInterface(Device()) == 1) {
        const char16_t* text = TextEncode(1370, TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(1372), 0);
        MakeText(m_frameId, UI_OPT_GRA_INTERFACE, 0, text, u"TxtInterface");
        FrameSetTextStyle(Child(UI_OPT_GRA_INTERFACE), 3);
    }
    // When the start parameter gives a frame rate, the list is still shown but disabled.
    if (ParamGetValue(PARAM_VALUE_FPS))
        FrameEnable(Child(UI_OPT_GRA_FPS), 0);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    ReadSettings();
    BuildLayout();
}

// Brings the controls in line with the settings, which come from three places: the device, the
// world table and the preferences. Without a device the metrics fall back to fixed values, such as
// 1 for the shaders and 0 for the textures.
void CAdvancedPanel::ReadSettings() {
    const HGrDevice device = Device();
    // The list's values end at 3. The cast turns a negative preference into a large unsigned
    // number, which is then shown as 3 as well.
    SelectByValue(Child(UI_OPT_GRA_FPS), std::min<uint32_t>(uint32_t(PrefGetEnum(ENUM_FRAME_RATE)), 3));
    SelectByValue(Child(UI_OPT_GRA_SHADERS), device ? GrDeviceGetMetric(device, GR_METRIC_SHADER_QUALITY) : 1);
    SelectByValue(Child(UI_OPT_GRA_SHADOWS), World().avGetPref(OPT_AV_SHADOWS));
    SelectByValue(Child(UI_OPT_GRA_TERRAIN), World().mapGetPref(OPT_MAP_TERRAIN));
    SelectByValue(Child(UI_OPT_GRA_REFLECTIONS), World().mapGetPref(OPT_MAP_REFLECTIONS));
    SelectByValue(Child(UI_OPT_GRA_TEXTURES), device ? GrDeviceGetMetric(device, GR_METRIC_TEXTURE_LOD) : 0);
    CtlBtnSetChecked(Child(UI_OPT_GRA_FORCE_FILTERING), device && GrDeviceGetMetric(device, GR_METRIC_FILTERING));
    CtlBtnSetChecked(Child(UI_OPT_GRA_POST_PROCESS), World().postProcIsInitialized());
    CtlBtnSetChecked(Child(UI_OPT_GRA_PLAYER_RESOLUTION), PrefGetFlag(FLAG_PLAYER_RESOLUTION));
    CtlBtnSetChecked(Child(UI_OPT_GRA_VSYNC), device && GrDeviceGetMetric(device, GR_METRIC_VSYNC) != 0);
    CtlBtnSetChecked(Child(UI_OPT_GRA_NO_LOD), PrefGetFlag(FLAG_NO_LOD));
    CtlSliderSetValue(Child(UI_OPT_GRA_GAMMA),
                      int32_t(UiOptGammaSlider(device ? GrDeviceGetMetric(device, GR_METRIC_GAMMA) : 0)));
}

// The labels share one column, as wide as the widest of them plus 25 but at most 300. A widest
// label of 180 gives 205; one of 290 gives 300.
void CAdvancedPanel::BuildLayout() {
    using L = Ui::CLayout;
    m_layout.Clear();
    float labelWidth = 0;
    // Label codes are consecutive, 1 to 7, so counting reaches the six list labels and the gamma
    // label.
    for (int32_t code = 1; code <= GAMMA_LABEL; ++code) {
        FrameSize size{};
        FrameMeasure(&size, Child(code), {0, 0});
        labelWidth = std::max(labelWidth, size.width);
    }
    labelWidth = std::min(labelWidth + 25, COLUMN_WIDTH);
    m_layout.BeginColumn(0, 0, true);
    m_layout.AddFrame(0, 3, 0, true);
    const int32_t pairs[][2] = {{1, UI_OPT_GRA_TERRAIN}, {2, UI_OPT_GRA_REFLECTIONS}, {3, UI_OPT_GRA_TEXTURES},
                                {4, UI_OPT_GRA_SHADOWS}, {5, UI_OPT_GRA_SHADERS}, {6, UI_OPT_GRA_FPS},
                                {GAMMA_LABEL, UI_OPT_GRA_GAMMA}};
    for (const auto& pair : pairs) {
        m_layout.BeginRow(3, 0, true);
        m_layout.AddFrame(pair[0], 0, 1, true)->SetDims({labelWidth, 0}, L::DIMS_FIXED);
        m_layout.AddFrame(pair[1], 3, 1, true);
        m_layout.End();
    }
    for (int32_t code : {UI_OPT_GRA_VSYNC, UI_OPT_GRA_POST_PROCESS, UI_OPT_GRA_FORCE_FILTERING, UI_OPT_GRA_NO_LOD,
                         UI_OPT_GRA_PLAYER_RESOLUTION, UI_OPT_GRA_AUTO_DETECT}) {
        m_layout.AddFrame(code, code == UI_OPT_GRA_AUTO_DETECT ? 0 : 3, 0, true);
        m_layout.AddSpace(3, 0, 0);
    }
    if (Child(UI_OPT_GRA_INTERFACE))
        m_layout.AddFrame(UI_OPT_GRA_INTERFACE, 3, 0, true);
    m_layout.End();
}

// Puts the suggested values into the controls and lets Apply carry them out, as if the player had
// made the choices. The frame rate and shader lists are not changed, so their present selections
// are applied again.
void CAdvancedPanel::AutoDetect() {
    PrefGraphicsSuggestion suggestion{};
    PrefDetectGraphics(true, &suggestion);
    SelectByValue(Child(UI_OPT_GRA_SHADOWS), suggestion.shadowQuality);
    SelectByValue(Child(UI_OPT_GRA_TERRAIN), suggestion.terrainQuality);
    SelectByValue(Child(UI_OPT_GRA_REFLECTIONS), suggestion.reflections);
    SelectByValue(Child(UI_OPT_GRA_TEXTURES), suggestion.textureLod);
    CtlBtnSetChecked(Child(UI_OPT_GRA_FORCE_FILTERING), suggestion.highEnd);
    CtlBtnSetChecked(Child(UI_OPT_GRA_POST_PROCESS), suggestion.postProcess);
    CtlBtnSetChecked(Child(UI_OPT_GRA_VSYNC), 1);
    CtlBtnSetChecked(Child(UI_OPT_GRA_PLAYER_RESOLUTION), 0);
    CtlBtnSetChecked(Child(UI_OPT_GRA_NO_LOD), 0);
    CtlSliderSetValue(Child(UI_OPT_GRA_GAMMA), int32_t(AUTO_DETECT_GAMMA));
    // Setting the controls marks nothing here, so the bits are set by hand. Without them Apply
    // would skip the vertical sync, gamma and texture values just placed in the controls.
    m_mask = MASK_ALL;
    Apply();
}

// Reads the controls and writes each value twice: to the running device or world, and to the
// preferences for later. Settings with a mask bit are skipped unless marked, so a click on another
// box leaves the device's shader, texture, vertical sync and gamma values untouched.
void CAdvancedPanel::Apply() {
    const uint32_t fps = SelectedData(Child(UI_OPT_GRA_FPS));
    PrefSetEnum(ENUM_FRAME_RATE, int32_t(fps));
    UiSetFrameRate(0);
    if (m_mask & MASK_SHADERS) {
        const uint32_t shaders = SelectedData(Child(UI_OPT_GRA_SHADERS));
        SetBothModes(GR_METRIC_SHADER_QUALITY, shaders);
        PrefSetEnum(ENUM_SHADER_QUALITY, int32_t(shaders));
    }
    const uint32_t shadows = SelectedData(Child(UI_OPT_GRA_SHADOWS));
    World().avSetPref(OPT_AV_SHADOWS, shadows);
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, int32_t(shadows));
    const uint32_t terrain = SelectedData(Child(UI_OPT_GRA_TERRAIN));
    World().mapSetPref(OPT_MAP_TERRAIN, terrain);
    PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, int32_t(terrain));
    const uint32_t reflections = SelectedData(Child(UI_OPT_GRA_REFLECTIONS));
    World().mapSetPref(OPT_MAP_REFLECTIONS, reflections);
    PrefSetEnum(PREF_ENUM_REFLECTIONS, int32_t(reflections));
    const bool noLod = Checked(UI_OPT_GRA_NO_LOD);
    World().mapSetPref(OPT_MAP_HIGH_DETAIL, noLod ? 1 : 0);
    PrefSetFlag(FLAG_NO_LOD, noLod ? 1 : 0);
    if (m_mask & MASK_TEXTURES) {
        const uint32_t lod = SelectedData(Child(UI_OPT_GRA_TEXTURES));
        SetBothModes(GR_METRIC_TEXTURE_LOD, lod);
        PrefSetValue(PREF_VALUE_TEXTURE_LOD, lod);
    }
    const uint32_t filtering = Checked(UI_OPT_GRA_FORCE_FILTERING) ? 1 : 0;
    SetBothModes(GR_METRIC_FILTERING, filtering);
    PrefSetValue(VALUE_FILTERING, filtering);
    SetPostProcess(Checked(UI_OPT_GRA_POST_PROCESS));
    // Called once, after terrain, reflections and detail have been set above, so that it works
    // with the complete set of new values.
    World().mapApplyTerrainPrefs();
    if (m_mask & MASK_VSYNC) {
        const uint32_t vsync = Checked(UI_OPT_GRA_VSYNC) ? 1 : 0;
        SetBothModes(GR_METRIC_VSYNC, vsync);
        PrefSetFlag(FLAG_VSYNC, vsync);
    }
    // The slider is coarser than the metric, so writing its reading back could shift the gamma. A
    // metric of 65404 is shown as 165, and 165 would be written as 65208. The bit limits this to
    // changes of the gamma itself.
    if (m_mask & MASK_GAMMA) {
        const uint32_t gamma = UiOptGammaMetric(uint32_t(std::clamp(CtlSliderGetValue(Child(UI_OPT_GRA_GAMMA)), 0, 1000)));
        SetBothModes(GR_METRIC_GAMMA, gamma);
        PrefSetValue(VALUE_GAMMA, gamma);
    }
    PrefSetFlag(FLAG_PLAYER_RESOLUTION, Checked(UI_OPT_GRA_PLAYER_RESOLUTION) ? 1 : 0);
    // The page receives this under UI_OPT_GR_ADVANCED and runs SelectCurrent, which moves the
    // quality slider to the position nearest to the new settings.
    FrameNotifyParent(m_frameId, CTL_DROP_LIST_NOTIFY_SELECTION, 0, nullptr);
    m_mask = 0;
}

int32_t CAdvancedPanel::OnMsg(const FrameMsgHdr* hdr, void* msg, void* /*out*/, bool* passOn) {
    if (UiOptPageLayoutMsg(m_layout, hdr->msgId, msg, passOn))
        return 0;
    switch (hdr->msgId) {
    // Sent by the page after a preset has been applied. Only the controls are updated; Apply is
    // not called, so the preset is not written a second time from here.
    case UI_OPT_GRAPHICS_ADVANCED_MSG_REFRESH:
        ReadSettings();
        *passOn = false;
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (!notify)
            break;
        const int32_t code = notify->childCode;
        const uint32_t id = notify->notifyId;
        // Both range tests depend on the numbering of the codes: the boxes and the lists must each
        // form a block between the two codes named.
        if (code >= UI_OPT_GRA_FORCE_FILTERING && code <= UI_OPT_GRA_NO_LOD &&
            (id == CTL_BTN_NOTIFY_CHECKED || id == CTL_BTN_NOTIFY_UNCHECKED)) {
            // Vertical sync is the only box with a mask bit. The other boxes need no mark, as
            // Apply writes them regardless.
            if (code == UI_OPT_GRA_VSYNC)
                m_mask |= MASK_VSYNC;
            Apply();
        } else if (code >= UI_OPT_GRA_TERRAIN && code <= UI_OPT_GRA_FPS && id == CTL_DROP_LIST_NOTIFY_SELECTION) {
            if (code == UI_OPT_GRA_TEXTURES)
                m_mask |= MASK_TEXTURES;
            else if (code == UI_OPT_GRA_SHADERS)
                m_mask |= MASK_SHADERS;
            Apply();
        } else if (code == UI_OPT_GRA_GAMMA && id == CTL_SLIDER_NOTIFY_CHANGED) {
            // Gamma is applied on the change notices of the slider, not on its release.
            m_mask |= MASK_GAMMA;
            Apply();
        } else if (code == UI_OPT_GRA_AUTO_DETECT && id == CTL_BTN_NOTIFY_CLICKED) {
            AutoDetect();
        }
        break;
    }
    // New texts have new widths, so the label column is measured again.
    case FRAME_MSG_LANGUAGE_CHANGED:
        BuildLayout();
        FrameInvalidateLayout(m_frameId);
        break;
    default:
        break;
    }
    return 0;
}

// ---- The page ----------------------------------------------------------------------

class CGraphicsPage : public CtlInstance {
public:
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void BuildResolutions();
    void FillRefreshList(uint32_t entry);
    void SelectCurrent();
    void KeepSelections();
    // Returns bits: 1 when the device rejected the settings, 2 when a full-screen change was made
    // that the player has to confirm.
    uint32_t ApplyDisplay(bool reverting);
    void Revert();
    void ApplyPreset(uint32_t slider);
    void BuildLayout();

    Ui::CLayout m_layout;
    // In the same order as the items of the resolution list, so the list's selection is an index
    // into this vector. The items themselves carry no data.
    std::vector<Resolution> m_resolutions;
    // The refresh rates of the entries, stored one after another. Resolution::firstRefresh and
    // refreshCount mark the part that belongs to an entry.
    std::vector<uint32_t> m_rates;
    // Turns a multisample level into its item index. A level the device cannot do keeps the
    // initial 0 and so leads to the first item.
    uint32_t m_multisampleMap[5] = {};
    bool m_relayoutPending = false;
};

// The order of the last steps matters: the lists are filled, then set to the device's state, and
// only then stored as the selections Revert returns to.
void CGraphicsPage::OnCreate(void* /*createMsg*/) {
    m_layout.SetFrame(m_frameId);
    FrameSetTextStyle(MakeText(m_frameId, UI_OPT_GR_HEADER, 0, TextEncodeId(1349), u"TxtHeader"), TEXT_STYLE_HEADER);
    MakeText(m_frameId, UI_OPT_GR_TEXT_RESOLUTION, 0, TextEncodeId(1350), u"TxtResolution");
    MakeList(m_frameId, UI_OPT_GR_RESOLUTION, u"DropResolution");
    MakeText(m_frameId, UI_OPT_GR_TEXT_REFRESH, 0, TextEncodeId(1353), u"TxtRefresh");
    MakeList(m_frameId, UI_OPT_GR_REFRESH, u"DropRefresh");
    MakeText(m_frameId, UI_OPT_GR_TEXT_MULTISAMPLE, 0, TextEncodeId(1364), u"TxtMultiSample");
    const FrameId multisample = MakeList(m_frameId, UI_OPT_GR_MULTISAMPLE, u"DropMultiSample");
    MakeText(m_frameId, UI_OPT_GR_TEXT_SCALE, 0, TextEncodeId(1395), u"TxtScale");
    const FrameId scale = MakeList(m_frameId, UI_OPT_GR_SCALE, u"DropScale");
    MakeText(m_frameId, UI_OPT_GR_TEXT_QUALITY, 0, TextEncodeId(1357), u"TxtQualityLabel");
    MakeText(m_frameId, UI_OPT_GR_TEXT_QUALITY_LOW, 0, TextEncodeId(1358), u"TxtQualityLow");
    MakeText(m_frameId, UI_OPT_GR_TEXT_QUALITY_HIGH, 0x8000, TextEncodeId(1359), u"TxtQualityHigh");
    // The four positions match the rows of PRESETS.
    const CtlSliderRange quality{0, 3};
    FrameCreate(m_frameId, 0, UI_OPT_GR_QUALITY, UiCtlSliderProc, reinterpret_cast<uintptr_t>(&quality),
                u"SliderQuality");
    FrameCreate(m_frameId, 0, UI_OPT_GR_ADVANCED, UiOptGraphicsAdvancedProc, 0, u"Advanced");
    for (uint32_t msgId : {uint32_t(FRAME_MSG_LANGUAGE_CHANGED), uint32_t(FRAME_MSG_SCREEN_CHANGED),
                           uint32_t(FRAME_MSG_DEVICE_CHANGED)})
        FrameSubscribeMsg(m_frameId, msgId);

    // Multisampling: the levels the device can do; others show the first.
    const uint32_t caps = Device() ? GrDeviceGetMetric(Device(), GR_METRIC_CAPS) : 0;
    uint32_t index = 0;
    for (const MultisampleItem& item : MULTISAMPLE) {
        // Level 0 has no capability bit and passes even when caps is 0, so the list holds at least
        // one item without a device too.
        if (item.capability && !(caps & item.capability))
            continue;
        CtlDropListAddCodedItem(multisample, TextEncodeId(item.text), item.level);
        // The index advances only for levels that were added. With capability bits 1024 and 4096,
        // levels 0, 1 and 3 become items 0, 1 and 2, and the entries for levels 2 and 4 stay 0.
        m_multisampleMap[item.level] = index++;
    }
    // The interface scale.
    constexpr ListItem SCALES[] = {{1397, uint32_t(-1)}, {1396, 0}, {1398, 1}, {1399, 2}};
    for (const ListItem& item : SCALES)
        CtlDropListAddCodedItem(scale, TextEncodeId(item.text), item.value);
    // The scale can be -1, and the cast gives it the same unsigned form as the item data in
    // SCALES.
    SelectByValue(scale, uint32_t(FrameGetUiScale()));
    FrameSize screen{};
    FrameGetScreenSize(&screen);
    // The screen must be larger than 800 by 600 in both directions, so exactly 800 by 600 disables
    // the list. Automatic scaling disables it as well.
    FrameEnable(scale, screen.width > 800 && screen.height > 600 && !FrameIsUiScaleAuto() ? 1 : 0);

    BuildResolutions();
    SelectCurrent();
    KeepSelections();
    BuildLayout();
}

// Builds the entries and the list items together, window sizes first. ApplyDisplay relies on the
// window entries having the indices 0 to 2.
void CGraphicsPage::BuildResolutions() {
    m_resolutions.clear();
    m_rates.clear();
    const FrameId list = Child(UI_OPT_GR_RESOLUTION);
    CtlDropListRemoveAll(list);
    for (uint32_t i = 0; i < std::size(WINDOW_SIZE_TEXTS); ++i) {
        // A window entry gets a single rate of 0, which the refresh list shows as the default
        // text.
        m_resolutions.push_back({MODE_WINDOW, i, 0, 0, uint32_t(m_rates.size()), 1});
        m_rates.push_back(0);
    }
    struct Size {
        uint32_t width, height;
        std::vector<uint32_t> rates;
    };
    // Gathers the device's modes by size first, since one size is reported once for each rate and
    // colour depth.
    std::vector<Size> sizes;
    if (const HGrDevice device = Device()) {
        const uint32_t interfaceId = GrDeviceGetInterface(device);
        uint32_t width, height, bits, rate;
        for (uint32_t index = 0; GrDeviceEnumMode(interfaceId, 0, index, &width, &height, &bits, &rate); ++index) {
            // Only modes with at least 24 bits and at least 800 by 600 are offered.
            if (bits <= 23 || width < 800 || height < 600)
                continue;
            auto it = std::find_if(sizes.begin(), sizes.end(),
                                   [&](const Size& s) { return s.width == width && s.height == height; });
            if (it == sizes.end()) {
                sizes.push_back({width, height, {}});
                // The push may have moved the vector's elements, which makes the old iterator
                // invalid, so it is taken anew.
                it = sizes.end() - 1;
            }
            // The same rate can come up again at another colour depth and is listed once.
            if (std::find(it->rates.begin(), it->rates.end(), rate) == it->rates.end())
                it->rates.push_back(rate);
        }
    }
    // Ordered by width and then by height: 1024 x 768, 1280 x 720, 1280 x 1024.
    std::sort(sizes.begin(), sizes.end(),
              [](const Size& a, const Size& b) { return a.width != b.width ? a.width < b.width : a.height < b.height; });
    for (Size& size : sizes) {
        std::sort(size.rates.begin(), size.rates.end());
        // The start index is read before the rates are appended below. After the three window
        // rates, a first size with two rates gets start 3 and count 2, and the next size starts at
        // 5.
        m_resolutions.push_back({MODE_FULLSCREEN, 0, size.width, size.height, uint32_t(m_rates.size()),
                                 uint32_t(size.rates.size())});
        m_rates.insert(m_rates.end(), size.rates.begin(), size.rates.end());
    }
    for (const Resolution& entry : m_resolutions) {
        if (entry.mode == MODE_WINDOW) {
            CtlDropListAddCodedItem(list, TextEncodeId(WINDOW_SIZE_TEXTS[entry.windowSize]), 0);
            continue;
        }
        // Two numbers of ten digits and the three characters between them take 23 places, so 32
        // leave room for the terminator.
        char16_t literal[32];
        StrPrintf(literal, unsigned(std::size(literal)), u"%u x %u", entry.width, entry.height);
        CtlDropListAddCodedItem(list, TextEncode(TEXT_FULLSCREEN_SIZE, TEXT_PARAM_LITERAL_FIRST, literal, 0), 0);
    }
}

// Shows the rates of one entry and selects none; callers choose an item afterwards. An index out
// of range leaves the list empty.
void CGraphicsPage::FillRefreshList(uint32_t entryIndex) {
    const FrameId list = Child(UI_OPT_GR_REFRESH);
    CtlDropListRemoveAll(list);
    if (entryIndex >= m_resolutions.size())
        return;
    const Resolution& entry = m_resolutions[entryIndex];
    for (uint32_t i = 0; i < entry.refreshCount; ++i) {
        const uint32_t rate = m_rates[entry.firstRefresh + i];
        CtlDropListAddCodedItem(list,
                                rate ? TextEncode(TEXT_REFRESH_RATE, TEXT_PARAM_NUMBER_FIRST, rate, 0)
                                     : TextEncodeId(TEXT_REFRESH_DEFAULT),
                                rate);
    }
    // A refresh rate can be chosen for full-screen entries only.
    FrameEnable(list, entry.mode == MODE_FULLSCREEN ? 1 : 0);
}

// Sets the page's lists and the quality slider from the device and the world, without applying
// anything. With no device it leaves them as they are.
void CGraphicsPage::SelectCurrent() {
    const HGrDevice device = Device();
    if (!device)
        return;
    const uint32_t mode = CurrentMode();
    // Stays 0, the first window size, if no entry matches, for example when the device runs a size
    // the list does not offer.
    uint32_t selected = 0;
    for (uint32_t i = 0; i < m_resolutions.size(); ++i) {
        const Resolution& entry = m_resolutions[i];
        if (entry.mode != mode)
            continue;
        if (mode == MODE_WINDOW && entry.windowSize == GrDeviceGetModeMetric(device, MODE_WINDOW, METRIC_WINDOW_SIZE)) {
            selected = i;
            break;
        }
        if (mode == MODE_FULLSCREEN &&
            entry.width == GrDeviceGetModeMetric(device, MODE_FULLSCREEN, GR_METRIC_BACK_BUFFER_X) &&
            entry.height == GrDeviceGetModeMetric(device, MODE_FULLSCREEN, GR_METRIC_BACK_BUFFER_Y)) {
            selected = i;
            break;
        }
    }
    CtlDropListSetSelection(Child(UI_OPT_GR_RESOLUTION), selected);
    // The refresh list depends on the selected entry, so it is refilled before a rate is looked
    // for. For a window entry the search ends at its only item.
    FillRefreshList(selected);
    SelectByValue(Child(UI_OPT_GR_REFRESH), GrDeviceGetModeMetric(device, MODE_FULLSCREEN, GR_METRIC_REFRESH));

    // Limited to 4 because m_multisampleMap has five entries.
    const uint32_t level = std::min<uint32_t>(GrDeviceGetModeMetric(device, mode, GR_METRIC_ANTIALIAS), 4);
    const FrameId multisample = Child(UI_OPT_GR_MULTISAMPLE);
    if (CtlDropListGetCount(multisample))
        CtlDropListSetSelection(multisample, m_multisampleMap[level]);
    const bool lockedOut =
        mode == MODE_FULLSCREEN && GrDeviceGetModeMetric(device, MODE_FULLSCREEN, METRIC_NO_FULLSCREEN_MULTISAMPLE);
    FrameEnable(multisample, lockedOut ? 0 : 1);

    // The terrain level from the user's files may be any number: the
    // nearest level of the slider stands for it.
    const uint32_t texPref = World().mapGetPref(OPT_MAP_TERRAIN);
    uint32_t t = texPref <= 1 ? 0 : texPref == 2 ? 1 : 2;
    // Active post-processing lifts the slider to position 2 at least: terrain 1 alone shows 0, and
    // with post-processing it shows 2.
    if (t < 2 && World().postProcIsInitialized())
        t = 2;
    // Position 3 needs both values at their highest and then overrides the result from the
    // terrain.
    const bool top = World().mapGetPref(OPT_MAP_REFLECTIONS) == 3 && World().avGetPref(OPT_AV_SHADOWS) == 4;
    CtlSliderSetValue(Child(UI_OPT_GR_QUALITY), int32_t(top ? 3 : t));
}

// Remembers the two selections as user data of the list frames themselves. This is the state
// Revert goes back to, so it may only be called for a state that counts as accepted.
void CGraphicsPage::KeepSelections() {
    for (int32_t code : {UI_OPT_GR_RESOLUTION, UI_OPT_GR_REFRESH})
        FrameSetUserData(Child(code), CtlDropListGetSelection(Child(code)));
}

// Carries the list selections to the device: first the metrics of the target mode, then the mode,
// then multisampling, and last the device's check of the whole. The outcome is a return to the
// kept selections, a countdown for the player, or immediate acceptance. With reverting set, no box
// is opened.
uint32_t CGraphicsPage::ApplyDisplay(bool reverting) {
    const HGrDevice device = Device();
    if (!device)
        return 0;
    const uint32_t resIndex = CtlDropListGetSelection(Child(UI_OPT_GR_RESOLUTION));
    // The selection must be valid here, as it is used as an index right away.
    ASSERT_MSG(resIndex < m_resolutions.size(), "resIndex != CTL_DROPLIST_INDEX_NULL");
    const Resolution& entry = m_resolutions[resIndex];
    uint32_t flags = 0;
    if (entry.mode == MODE_WINDOW) {
        // The window entries come first in the vector, so the list index is also the window size.
        const uint32_t size = resIndex < 3 ? resIndex : 0;
        if (size != GrDeviceGetModeMetric(device, MODE_WINDOW, METRIC_WINDOW_SIZE)) {
            GrDeviceSetModeMetric(device, MODE_WINDOW, METRIC_WINDOW_SIZE, size);
            PrefSetValue(VALUE_WINDOW_SIZE, size);
        }
    } else {
        if (entry.width != GrDeviceGetModeMetric(device, MODE_FULLSCREEN, GR_METRIC_BACK_BUFFER_X) ||
            entry.height != GrDeviceGetModeMetric(device, MODE_FULLSCREEN, GR_METRIC_BACK_BUFFER_Y)) {
            GrDeviceSetModeMetric(device, MODE_FULLSCREEN, GR_METRIC_BACK_BUFFER_X, entry.width);
            GrDeviceSetModeMetric(device, MODE_FULLSCREEN, GR_METRIC_BACK_BUFFER_Y, entry.height);
            flags |= 2;
        }
        const uint32_t refreshIndex = CtlDropListGetSelection(Child(UI_OPT_GR_REFRESH));
        // Callers have to fill the refresh list and select an item before calling, otherwise this
        // check fails.
        ASSERT_MSG(refreshIndex < entry.refreshCount, "refreshIndex != CTL_DROPLIST_INDEX_NULL");
        const uint32_t rate = m_rates[entry.firstRefresh + refreshIndex];
        if (rate != GrDeviceGetModeMetric(device, MODE_FULLSCREEN, GR_METRIC_REFRESH)) {
            GrDeviceSetModeMetric(device, MODE_FULLSCREEN, GR_METRIC_REFRESH, rate);
            PrefSetValue(VALUE_REFRESH, rate);
            flags |= 2;
        }
    }
    // The second test is needed because CurrentMode reports windowed for a device that has no mode
    // yet. Without it, a window entry would look as if it were already active and the mode would
    // not be set.
    if (CurrentMode() != entry.mode || GrDeviceGetMode(device) >= GR_MODES) {
        GrDeviceSetMode(device, entry.mode);
        if (entry.mode == MODE_WINDOW)
            PrefSetFlag(FLAG_WINDOWED, 1);
        else
            flags |= 2;
    }
    const FrameId multisample = Child(UI_OPT_GR_MULTISAMPLE);
    const uint32_t multisampleIndex = CtlDropListGetSelection(multisample);
    ASSERT_MSG(multisampleIndex < CtlDropListGetCount(multisample), "multiSampleIndex != CTL_DROPLIST_INDEX_NULL");
    const uint32_t level = CtlDropListGetItemData(multisample, multisampleIndex);
    // Compared with the level of the mode just chosen. The windowed level is written in either
    // case, the full-screen one only when that mode is not locked out.
    if (level != GrDeviceGetModeMetric(device, entry.mode, GR_METRIC_ANTIALIAS)) {
        GrDeviceSetModeMetric(device, MODE_WINDOW, GR_METRIC_ANTIALIAS, level);
        if (!GrDeviceGetModeMetric(device, MODE_FULLSCREEN, METRIC_NO_FULLSCREEN_MULTISAMPLE))
            GrDeviceSetModeMetric(device, MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, level);
        PrefSetEnum(ENUM_MULTISAMPLE, int32_t(level));
    }
    // Checked after the changes above, because the device judges the combination of mode, size,
    // rate and level.
    if (!GrDeviceValidate(device))
        flags |= 1;
    // A rejected revert has nothing left to go back to, so the failure handler is called.
    // Returning here also keeps Revert and this function from calling each other without end.
    if (reverting) {
        if (flags & 1)
            s_modeFailure(ConstTextEmbGet(TEXT_EMB_MODE_FAILED));
        return flags;
    }
    if (flags & 1) {
        // The working state is restored before the message is created, so the player reads it in a
        // mode that is back to the kept selections.
        Revert();
        if (const FrameId old = Child(UI_OPT_GR_INVALID_MODE))
            FrameDestroy(old);
        const FrameId box = FrameCreate(m_frameId, INVALID_MODE_STYLES, UI_OPT_GR_INVALID_MODE, UiDlgMsgProc, 0,
                                        nullptr);
        FrameAddClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_INVALID_MODE)), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN2_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_OK)), nullptr);
    } else if (flags & 2) {
        if (const FrameId old = Child(UI_OPT_GR_COUNTDOWN))
            FrameDestroy(old);
        const FrameId countdown = FrameCreate(m_frameId, COUNTDOWN_STYLES, UI_OPT_GR_COUNTDOWN, UiDlgTimeoutProc,
                                              reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_CONFIRM)), nullptr);
        FrameAddClass(countdown, UiCtlDlgProc, 0);
        FrameSendMsg(countdown, DLG_MSG_MSG_SET_BTN4_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_REVERT)), nullptr);
        FrameSendMsg(countdown, DLG_MSG_MSG_SET_BTN6_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_KEEP)), nullptr);
        FrameSetTimer(countdown, COUNTDOWN_TIMER, 0);
    } else {
        // Changes of the window size, a switch to a window, and multisampling alone set no flag,
        // so they are accepted without a question.
        KeepSelections();
    }
    return flags;
}

// Back to the selections kept at the last accepted change; multisampling
// is never kept, so it goes to its first item.
void CGraphicsPage::Revert() {
    const FrameId resolution = Child(UI_OPT_GR_RESOLUTION);
    const uint32_t keptResolution = FrameGetUserData(resolution);
    // The list may have been rebuilt since the index was kept, so an index beyond its end falls
    // back to the first item.
    CtlDropListSetSelection(resolution, keptResolution < CtlDropListGetCount(resolution) ? keptResolution : 0);
    // The refresh list must hold the rates of the restored resolution before the kept rate index
    // means anything.
    FillRefreshList(CtlDropListGetSelection(resolution));
    const FrameId refresh = Child(UI_OPT_GR_REFRESH);
    const uint32_t keptRefresh = FrameGetUserData(refresh);
    if (CtlDropListGetCount(refresh))
        CtlDropListSetSelection(refresh, keptRefresh < CtlDropListGetCount(refresh) ? keptRefresh : 0);
    if (CtlDropListGetCount(Child(UI_OPT_GR_MULTISAMPLE)))
        CtlDropListSetSelection(Child(UI_OPT_GR_MULTISAMPLE), 0);
    ApplyDisplay(true);
}

// Writes the preset to the running settings and to the preferences. The shader quality has no
// field of its own and takes the terrain number. Frame rate, vertical sync and gamma are left
// alone. The caller still has to apply the terrain settings and refresh the Advanced panel.
void CGraphicsPage::ApplyPreset(uint32_t slider) {
    const UiOptGraphicsPreset& preset = UiOptGraphicsGetPreset(slider);
    World().mapSetPref(OPT_MAP_TERRAIN, preset.terrain);
    PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, int32_t(preset.terrain));
    SetBothModes(GR_METRIC_SHADER_QUALITY, preset.terrain);
    PrefSetEnum(ENUM_SHADER_QUALITY, int32_t(preset.terrain));
    World().mapSetPref(OPT_MAP_REFLECTIONS, preset.reflections);
    PrefSetEnum(PREF_ENUM_REFLECTIONS, int32_t(preset.reflections));
    SetBothModes(GR_METRIC_FILTERING, preset.filtering);
    PrefSetValue(VALUE_FILTERING, preset.filtering);
    World().avSetPref(OPT_AV_SHADOWS, preset.shadows);
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, int32_t(preset.shadows));
    SetBothModes(GR_METRIC_TEXTURE_LOD, preset.textureLod);
    PrefSetValue(PREF_VALUE_TEXTURE_LOD, preset.textureLod);
    SetPostProcess(preset.postProcess != 0);
    PrefSetFlag(FLAG_PLAYER_RESOLUTION, preset.playerResolution);
}

void CGraphicsPage::BuildLayout() {
    using L = Ui::CLayout;
    m_layout.Clear();
    m_layout.BeginColumn(0, 0, true);
    m_layout.AddFrame(UI_OPT_GR_HEADER, 3, 0, true);
    // Texts and controls alternate row by row, so each text stands above its control in the same
    // column.
    const int32_t rows[][2] = {{UI_OPT_GR_TEXT_RESOLUTION, UI_OPT_GR_TEXT_REFRESH},
                               {UI_OPT_GR_RESOLUTION, UI_OPT_GR_REFRESH},
                               {UI_OPT_GR_TEXT_SCALE, UI_OPT_GR_TEXT_MULTISAMPLE},
                               {UI_OPT_GR_SCALE, UI_OPT_GR_MULTISAMPLE}};
    for (const auto& row : rows) {
        m_layout.BeginRow(3, 0, true);
        // The fixed width of the left column makes the right-hand controls line up in the four
        // rows.
        m_layout.AddFrame(row[0], 0, 1, true)->SetDims({COLUMN_WIDTH, 0}, L::DIMS_FIXED);
        m_layout.AddFrame(row[1], 3, 1, true);
        m_layout.End();
    }
    m_layout.AddSpace(3, 0, 0);
    m_layout.AddFrame(UI_OPT_GR_TEXT_QUALITY, 3, 0, true);
    m_layout.AddSpace(1, 0, 0);
    m_layout.BeginRow(3, 0, true);
    m_layout.AddFrame(UI_OPT_GR_TEXT_QUALITY_LOW, 0, 1, true);
    m_layout.AddFrame(UI_OPT_GR_TEXT_QUALITY_HIGH, 2, 1, true);
    m_layout.End();
    m_layout.AddFrame(UI_OPT_GR_QUALITY, 3, 0, true);
    m_layout.AddFrame(UI_OPT_GR_ADVANCED, 3, 0, true);
    m_layout.End();
}

int32_t CGraphicsPage::OnMsg(const FrameMsgHdr* hdr, void* msg, void* /*out*/, bool* passOn) {
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (!notify)
            break;
        const int32_t code = notify->childCode;
        const uint32_t id = notify->notifyId;
        if (id == FRAME_NOTIFY_SIZE) {
            // Only children with codes below the countdown's count, so the size of that box does
            // not cause a new layout. The pending mark joins several notices into one timer.
            if (code < UI_OPT_GR_COUNTDOWN && !m_relayoutPending) {
                m_relayoutPending = true;
                FrameSetTimer(m_frameId, RELAYOUT_TIMER, 0);
            }
            break;
        }
        switch (code) {
        // The panel sends this at the end of its Apply; the page only needs to show the result.
        case UI_OPT_GR_ADVANCED:
            if (id == CTL_DROP_LIST_NOTIFY_SELECTION)
                SelectCurrent();
            break;
        case UI_OPT_GR_RESOLUTION:
            if (id == CTL_DROP_LIST_NOTIFY_SELECTION) {
                // The new resolution has other rates, so the list is refilled and its first item
                // selected before ApplyDisplay, which requires a valid refresh selection.
                FillRefreshList(CtlDropListGetSelection(Child(UI_OPT_GR_RESOLUTION)));
                if (CtlDropListGetCount(Child(UI_OPT_GR_REFRESH)))
                    CtlDropListSetSelection(Child(UI_OPT_GR_REFRESH), 0);
                ApplyDisplay(false);
            }
            break;
        case UI_OPT_GR_REFRESH:
        case UI_OPT_GR_MULTISAMPLE:
            if (id == CTL_DROP_LIST_NOTIFY_SELECTION)
                ApplyDisplay(false);
            break;
        case UI_OPT_GR_QUALITY:
            if (id == CTL_SLIDER_NOTIFY_CHANGED) {
                // Clamped while still signed, so a negative number becomes position 0 and not a
                // huge unsigned one.
                ApplyPreset(uint32_t(std::clamp(int32_t(intptr_t(notify->param)), 0, 3)));
                World().mapApplyTerrainPrefs();
                // The panel shows the same settings, and its lists and boxes would otherwise keep
                // the values from before the preset.
                FrameSendMsg(Child(UI_OPT_GR_ADVANCED), UI_OPT_GRAPHICS_ADVANCED_MSG_REFRESH, nullptr, nullptr);
            }
            break;
        case UI_OPT_GR_SCALE:
            if (id == CTL_DROP_LIST_NOTIFY_SELECTION) {
                // The cast back to a signed number restores the -1 that the list holds as unsigned
                // data.
                const int32_t scale = int32_t(SelectedData(Child(UI_OPT_GR_SCALE)));
                FrameSetUiScale(scale);
                PrefSetEnum(ENUM_UI_SCALE, scale);
            }
            break;
        case UI_OPT_GR_COUNTDOWN:
            // Keeping makes the present selections the ones to return to; reverting applies the
            // older ones again.
            if (id == UI_DLG_TIMEOUT_NOTIFY_KEEP)
                KeepSelections();
            else if (id == UI_DLG_TIMEOUT_NOTIFY_REVERT)
                Revert();
            break;
        default:
            break;
        }
        break;
    }
    case FRAME_MSG_SIZE:
        SelectCurrent();
        // While a countdown is open the current mode is still on trial. Storing it now would make
        // Revert return to the very mode the player wants to leave.
        if (!Child(UI_OPT_GR_COUNTDOWN))
            KeepSelections();
        UiOptPageLayoutMsg(m_layout, hdr->msgId, msg, passOn);
        break;
    case FRAME_MSG_MEASURE:
        UiOptPageLayoutMsg(m_layout, hdr->msgId, msg, passOn);
        break;
    case FRAME_MSG_DEVICE_CHANGED:
        // The display went to another mode elsewhere (Alt+Enter, a lost
        // full screen): the lists show it, and it is the mode kept unless a
        // change of the page's own waits for the player's word.
        SelectCurrent();
        if (!Child(UI_OPT_GR_COUNTDOWN))
            KeepSelections();
        FrameInvalidateLayout(m_frameId);
        break;
    // The three messages need the same rebuild, but only the timer belongs to this page alone and
    // is not passed on. The pending mark is cleared at the end, so notices during the rebuild arm
    // no new timer.
    case FRAME_MSG_TIMER:
    case FRAME_MSG_LANGUAGE_CHANGED:
    case FRAME_MSG_SCREEN_CHANGED:
        BuildLayout();
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
        m_relayoutPending = false;
        if (hdr->msgId == FRAME_MSG_TIMER)
            *passOn = false;
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

int32_t UiOptGraphicsProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CGraphicsPage, CtlDefProc>(hdr, msg, out);
}

int32_t UiOptGraphicsAdvancedProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CAdvancedPanel, CtlDefProc>(hdr, msg, out);
}

// Maps the slider's 0 to 1000 onto a gamma of 0.5 to 3.5 and stores it as a fixed-point number
// with 65536 for 1.0. Position 0 gives 32768, 500 gives 131072 and 1000 gives 229376. The input is
// not clamped here, so callers must keep to the range.
uint32_t UiOptGammaMetric(uint32_t slider) {
    const float gamma = 0.5f + 3.0f * float(slider) / 1000.0f;
    return uint32_t(std::floor(gamma * 65536.0f));
}

// The way back from the metric to the slider. A metric of 0 counts as gamma 1.0 and gives 166.
// Values outside the slider's range end at 0 or 1000. Both directions round down, so a position
// can come back one lower.
uint32_t UiOptGammaSlider(uint32_t metric) {
    const float g = metric ? float(metric) / 65536.0f : 1.0f;
    const float v = std::floor((g - 0.5f) / 3.0f * 1000.0f);
    return uint32_t(std::clamp(v, 0.0f, 1000.0f));
}

// A position above 3 gives the last preset, so the array is not read past its end.
const UiOptGraphicsPreset& UiOptGraphicsGetPreset(uint32_t slider) { return PRESETS[std::min<uint32_t>(slider, 3)]; }

// Null restores the default handler.
void UiOptGraphicsSetModeFailure(UiOptGraphicsAlertProc proc) { s_modeFailure = proc ? proc : DefaultModeFailure; }

// Only the pointer is kept, so the table must live for as long as the page may use it. Null
// returns to the page's own values.
void UiOptGraphicsSetWorld(const UiOptGraphicsWorld* world) { s_world = world ? world : &s_ownWorld; }

const UiOptGraphicsWorld& UiOptGraphicsGetWorld() { return *s_world; }
