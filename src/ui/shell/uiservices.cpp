/*
 * Routes the shell's calls to other modules through two tables of function pointers, one for the
 * game and client modules, one for chat and friends. Each has a constant default table and a live
 * copy that starts out equal to it. A setter rebuilds the live copy from the defaults and lays the
 * caller's non-null members over it, so installs replace one another and never add up. The getters
 * return a reference to the live copy, so a reference already held sees a later install.
 */
#include "ui/shell/uiservices.h"

#include "base/rtl/log/log.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionconn.h"
#include "game/mission/missionui.h"
#include "net/cli/gcapi.h"
#include "sys/user/show.h"
#include "sys/user/user.h"

namespace {

// Until the world map's loader joins the UI, a map cannot be taken.
bool NoMapLoader(const UiMsgMissionLoadMap* load) {
    LogMsg(LOG_SEVERITY_WARNING, "Ui: no map loader in this build: mission %u not loaded", load->mission);
    return false;
}

const uint8_t* CharacterKey() { return MissionCliGetCharacterKey(); }

// Mode 0 is the one uistart.cpp calls MODE_FULLSCREEN. Before the device exists the answer is
// false.
bool IsFullScreen() { return GrDeviceIsCreated() && GrDeviceGetMode(nullptr) == 0; }

void MinimiseGameWindow() {
    if (!GrDeviceIsCreated())
        return;
    if (SysHwnd window = GrDeviceGetWindow(nullptr))
        SysShowWindow(window, SYS_SW_MINIMIZE);
}

void NoAgentViewPref(uint32_t, uint32_t) {}
void NoAgentViews() {}

// Filled by position, so the order must follow the struct's declaration. Swapping two neighbours
// of the same signature, such as the start and stop handlers, would still compile.
const UiShellServices s_defaults = {
    MissionCliStartGameHandler,
    MissionCliStopGameHandler,
    MissionCliSetAccountName,
    MissionCliSetCharacter,
    MissionCliSetCharacterName,
    CharacterKey,
    MissionCliGetAccountName,
    MissionCliRequestCharacterCreation,
    MissionCliRetryRequest,
    MissionCliCancelRequests,
    MissionCliCloseGameLink,
    MissionCliReconnect,
    MissionCliReconnectRecordMatches,
    MissionCliDeleteReconnectRecord,
    MissionCliIsMapChangePending,
    MissionCliResetAccessMasks,
    GcLogout,
    NoMapLoader,
    EventRequestExit,
    IsFullScreen,
    MinimiseGameWindow,
    NoAgentViewPref,
    NoAgentViews,
};

UiShellServices s_services = s_defaults;

// A table of calls made of the given table's calls, each one it leaves null
// taken from the defaults; no table at all: the defaults.
template <typename Table, typename... Call>
void TakeCalls(Table* current, const Table* given, const Table& defaults, Call Table::*... calls) {
    *current = defaults;
    // The table given must not be the live one, which has just been overwritten with the defaults.
    if (given)
        ((current->*calls = given->*calls ? given->*calls : defaults.*calls), ...);
}

}  // namespace

void UiSetShellServices(const UiShellServices* services) {
    using S = UiShellServices;
    // A member missing from this list keeps its default even when the caller sets it, so a new
    // member of the struct must be added here too.
    TakeCalls(&s_services, services, s_defaults, &S::startGameHandler, &S::stopGameHandler, &S::setAccountName,
              &S::setCharacter, &S::setCharacterName, &S::getCharacterKey, &S::getAccountName,
              &S::requestCharacterCreation, &S::retryRequest, &S::cancelRequests, &S::closeGameLink, &S::reconnect,
              &S::reconnectRecordMatches, &S::deleteReconnectRecord, &S::isMapChangePending, &S::resetAccessMasks,
              &S::logout, &S::loadMap, &S::requestExit, &S::isFullScreen, &S::minimiseGameWindow,
              &S::setAgentViewPref, &S::hideAgentViews);
}

const UiShellServices& UiGetShellServices() { return s_services; }

namespace {

void Nothing() {}
void NoAppend(const char16_t*, uint32_t) {}
void NoStatus(uint32_t) {}
const char16_t* NoName(uint32_t) { return nullptr; }
bool NotObserver() { return false; }

const UiShellSocial s_noSocial = {Nothing, Nothing,  NoAppend, Nothing, Nothing,  Nothing,
                                  Nothing, Nothing,  Nothing,  NoStatus, NoName, NotObserver};
UiShellSocial s_social = s_noSocial;

}  // namespace

void UiSetShellSocial(const UiShellSocial* social) {
    using S = UiShellSocial;
    TakeCalls(&s_social, social, s_noSocial, &S::chatBegin, &S::chatEnd, &S::chatAppend, &S::chatReleaseWhispers,
              &S::chatHoldWhispers, &S::chatRefreshNames, &S::clearSentLines, &S::friendStart, &S::friendStop,
              &S::friendSetStatus, &S::playerCodedName, &S::isObserver);
}

const UiShellSocial& UiGetShellSocial() { return s_social; }
