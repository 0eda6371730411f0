// Taking a shot: the settings it raises and puts back.
#include "ui/screenshot/uiscreenshot.h"

#include "base/os/ospath.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h"

namespace {

constexpr uint32_t MAP_PREF_DETAIL_A = 1;
constexpr uint32_t MAP_PREF_DETAIL_B = 2;
constexpr uint32_t MAP_PREF_BEST = 3;
// The display modes whose texture detail a shot raises.
constexpr uint32_t MODE_FULL_SCREEN = 0;
constexpr uint32_t MODE_WINDOWED = 2;

// True between UiScreenshotBegin and UiScreenshotTake, the span in which the saved values below
// are meaningful.
bool s_waitComplete = false;
// Remembers for UiScreenshotTake, which has no keepUi argument, whether input and agent views must
// be restored.
bool s_uiHidden = false;
uint32_t s_savedMapPref[2];
uint32_t s_savedLod[2];

uint32_t Lod(uint32_t mode) { return GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_LOD); }
void SetLod(uint32_t mode, uint32_t value) { GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_LOD, value); }

}  // namespace

bool UiScreenshotIsPending() { return s_waitComplete; }

void UiScreenshotBegin(uint32_t keepUi) {
    // A second call before the shot is taken would save the raised settings over the player's own,
    // and those could then not be put back.
    if (s_waitComplete)
        return;
    if (!keepUi) {
        s_uiHidden = true;
        FrameEnableInput(0);
        AvHideAll();
    }
    FrameShowCursor(0);
    // Everything is read before the first change below, so the saved values are the ones in force
    // before the shot.
    s_savedMapPref[0] = MapGetPref(MAP_PREF_DETAIL_A);
    s_savedMapPref[1] = MapGetPref(MAP_PREF_DETAIL_B);
    s_savedLod[0] = Lod(MODE_FULL_SCREEN);
    s_savedLod[1] = Lod(MODE_WINDOWED);
    MapSetPref(MAP_PREF_DETAIL_B, MAP_PREF_BEST);
    MapSetPref(MAP_PREF_DETAIL_A, MAP_PREF_BEST);
    SetLod(MODE_FULL_SCREEN, 0);
    SetLod(MODE_WINDOWED, 0);
    // Applied once, after both map preferences are set.
    MapApplyTerrainPrefs();
    s_waitComplete = true;
}

void UiScreenshotTake() {
    // Without a preceding UiScreenshotBegin the restore below would write values that were not
    // saved for this shot.
    ASSERT_MSG(s_waitComplete, "s_waitComplete");
    char16_t path[SYS_MAX_PATH];
    if (!UiScreenshotMakePath(SYS_MAX_PATH, path))
        CommCliDisplayText(UI_SCREENSHOT_CHAT_CHANNEL, TextEncodeId(UI_SCREENSHOT_TEXT_FAILED));
    else if (UiScreenshotWrite(SYS_MAX_PATH, path))
        CommCliDisplayText(UI_SCREENSHOT_CHAT_CHANNEL,
                           TextEncode(UI_SCREENSHOT_TEXT_SAVED, TEXT_PARAM_LITERAL_FIRST, path, 0));
    // Reached whatever became of the path or the file, so a failed shot still gives the settings
    // back.
    if (s_uiHidden) {
        s_uiHidden = false;
        FrameEnableInput(1);
        AvShowAll();
    }
    FrameShowCursor(1);
    MapSetPref(MAP_PREF_DETAIL_B, s_savedMapPref[1]);
    MapSetPref(MAP_PREF_DETAIL_A, s_savedMapPref[0]);
    SetLod(MODE_FULL_SCREEN, s_savedLod[0]);
    SetLod(MODE_WINDOWED, s_savedLod[1]);
    MapApplyTerrainPrefs();
    // Cleared last, which lets the next UiScreenshotBegin save the restored settings.
    s_waitComplete = false;
}
