/*
 * Answers small questions for the rest of the UI and passes its requests on to the frames, the
 * sound player and the event loop. The functions keep no state of their own. URLs and the UI state
 * travel as frame broadcasts, so the frames that handle the messages do the actual work. The frame
 * rate is split in two: one function collects the device, parameter and preference values, and the
 * other computes the rate from those inputs alone.
 */
#include "ui/shell/uiapi.h"

#include "base/rtl/str/str.h"
#include "base/services/url.h"
#include "client/param/param.h"
#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "game/const/skill.h"
#include "net/cli/gcaccount.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t URL_CHARS = 256;
constexpr uint32_t MAX_FRAME_RATE = 400;
constexpr uint32_t MIN_FRAME_RATE = 15;
constexpr uint32_t DEFAULT_REFRESH = 60;
constexpr uint32_t PREF_ENUM_FPS_LIMIT = 7;
constexpr uint32_t FPS_LIMIT_30 = 1;
constexpr uint32_t FPS_LIMIT_60 = 2;
constexpr uint32_t FPS_LIMIT_REFRESH = 3;
constexpr uint32_t TEXT_NONE = 100298;

// The cast only fits the message's parameter type; handlers must not write to the text. Two of the
// three openers pass a local buffer that ends with the call, so a handler that needs the URL later
// must copy it.
void BroadcastUrl(const char* url) { FrameBroadcastMsg(UI_MSG_OPEN_URL, const_cast<char*>(url), nullptr); }

}  // namespace

uint32_t UiGetState() {
    // Stays at none when no frame answers the broadcast.
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastMsg(UI_MSG_GET_STATE, nullptr, &state);
    return state;
}

HSound UiPlaySound(const char16_t* fileName, const void* single) {
    // The pointer is only tested for null to choose the flags; what it points to is not read.
    return SndPlay(fileName, single ? UI_SOUND_FLAGS_SINGLE : UI_SOUND_FLAGS);
}

void UiOpenUrlById(uint32_t urlId) {
    ASSERT_MSG(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
    ASSERT_MSG(urlId < URL_IDS, "urlId < URL_IDS");
    char url[URL_CHARS];
    UrlGet(urlId, URL_CHARS, url);
    ASSERT_MSG(url[0], "url[0]");
    BroadcastUrl(url);
}

void UiOpenUrl(const char* url) {
    ASSERT_MSG(url, "url");
    ASSERT_MSG(url[0], "url[0]");
    BroadcastUrl(url);
}

void UiOpenUrlW(const char16_t* url) {
    ASSERT_MSG(url, "url");
    ASSERT_MSG(url[0], "url[0]");
    std::vector<char> narrow(StrUtf8Bytes(url));
    StrToUtf8(narrow.data(), url, uint32_t(narrow.size()));
    BroadcastUrl(narrow.data());
}

bool UiIsWikiUrl(const char* url) {
    ASSERT_MSG(url, "url");
    return std::strstr(url, "wiki.") != nullptr;
}

// A requested rate of 0 means no wish and starts from 400. A nonzero fpsSwitch wins over the
// fpsLimit preference, which is then not looked at. A result of 0 comes only from the vertical
// sync step at the end.
uint32_t UiComputeFrameRate(const UiFrameRateInputs& in) {
    uint32_t rate = in.rate ? in.rate : MAX_FRAME_RATE;
    const uint32_t refresh = in.hasDevice && in.displayRefresh ? in.displayRefresh : DEFAULT_REFRESH;
    bool clamp = true;
    if (in.fpsSwitch) {
        rate = std::min(rate, in.fpsSwitch);
    } else if (in.fpsLimit == int32_t(FPS_LIMIT_30) || in.fpsLimit == int32_t(FPS_LIMIT_60)) {
        const uint32_t limit = in.fpsLimit == int32_t(FPS_LIMIT_30) ? 30 : 60;
        // A limit only lowers the rate. With the limit at 30, a request for 100 gives 30 and one
        // for 20 stays 20, while 10 goes on to the clamp and becomes 15.
        if (rate >= limit) {
            rate = limit;
            clamp = false;
        }
    } else if (in.fpsLimit == int32_t(FPS_LIMIT_REFRESH)) {
        rate = std::min(rate, refresh);
    }
    if (clamp) {
        if (rate == 0 || rate > MAX_FRAME_RATE)
            rate = MAX_FRAME_RATE;
        else if (rate < MIN_FRAME_RATE)
            rate = MIN_FRAME_RATE;
    }
    // This has to follow the clamp, which would turn the 0 into 400. On a 60 Hz display with
    // vertical sync, 60 and above become 0 and 30 stays 30.
    if (in.hasDevice && rate >= refresh && in.verticalSync)
        rate = 0;
    return rate;
}

void UiSetFrameRate(uint32_t rate) {
    UiFrameRateInputs in{};
    in.rate = rate;
    in.hasDevice = GrDeviceIsCreated() != 0;
    // Without a device both metrics stay 0, and the computation falls back to a refresh of 60.
    if (in.hasDevice) {
        in.displayRefresh = GrDeviceGetMetric(nullptr, GR_METRIC_DISPLAY_REFRESH);
        in.verticalSync = GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC);
    }
    in.fpsSwitch = ParamGetValue(PARAM_VALUE_FPS);
    in.fpsLimit = PrefGetEnum(PREF_ENUM_FPS_LIMIT);
    EventSetFrameRate(UiComputeFrameRate(in));
}

uint32_t UiGetTerritoryTextId(int32_t territory) {
    switch (territory) {
    case 0: return 2576;
    case 1: return 2580;
    case 2: return 2578;
    case 3: return 2581;
    case 4: return 2579;
    case 5:
    case 6: return 2577;
    case -2: return 2575;
    default: return TEXT_NONE;
    }
}

namespace {

// One axis: the near edge (left, top) unless the far one is strictly
// closer; none for a centred window when centring is allowed.
uint32_t AxisAnchor(float nearDistance, float farDistance, float centreDistance, uint32_t noCentre,
                    uint32_t nearBit, uint32_t farBit) {
    // In a container 800 wide, a window 200 wide at x 300 is 300 from both sides and 0 from the
    // centre, so it gets no anchor, or the near edge when noCentre is set. At x 500 the distances
    // are 500, 100 and 200, and the far edge wins.
    if (!noCentre && centreDistance < nearDistance && centreDistance < farDistance)
        return 0;
    return farDistance < nearDistance ? farBit : nearBit;
}

}  // namespace

uint32_t UiPlacementGetAnchor(UiPoint position, UiPoint size, UiPoint containerSize, uint32_t noCentre) {
    // UI coordinates grow upwards: the window's y is its bottom edge.
    const float left = position.x;
    const float right = containerSize.x - (position.x + size.x);
    const float bottom = position.y;
    const float top = containerSize.y - (position.y + size.y);
    const float centreX = std::fabs(position.x + size.x / 2 - containerSize.x / 2);
    const float centreY = std::fabs(position.y + size.y / 2 - containerSize.y / 2);
    // Top is passed as the near edge although y grows upwards, so a vertical tie goes to the top.
    return AxisAnchor(left, right, centreX, noCentre, UI_ANCHOR_LEFT, UI_ANCHOR_RIGHT) |
           AxisAnchor(top, bottom, centreY, noCentre, UI_ANCHOR_TOP, UI_ANCHOR_BOTTOM);
}

uint32_t UiSkillGetIconFileId(uint32_t skill) {
    const ConstSkillData* data = ConstSkillGetData(skill);
    if (!data)
        return 0;
    const uint32_t region = GcGetHomeRegion();
    // A skill without a second file falls through to the common icon in these regions too.
    if ((region == 5 || region == 6) && data->file2)
        return data->file2;
    return data->icon;
}
