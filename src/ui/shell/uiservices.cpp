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

bool IsFullScreen() { return GrDeviceIsCreated() && GrDeviceGetMode(nullptr) == 0; }

void MinimiseGameWindow() {
    if (!GrDeviceIsCreated())
        return;
    if (SysHwnd window = GrDeviceGetWindow(nullptr))
        SysShowWindow(window, SYS_SW_MINIMIZE);
}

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
};

UiShellServices s_services = s_defaults;

template <typename T>
void Take(T* dst, T src, T fallback) {
    *dst = src ? src : fallback;
}

}  // namespace

void UiSetShellServices(const UiShellServices* services) {
    const UiShellServices& d = s_defaults;
    if (!services) {
        s_services = d;
        return;
    }
    const UiShellServices& s = *services;
    Take(&s_services.startGameHandler, s.startGameHandler, d.startGameHandler);
    Take(&s_services.stopGameHandler, s.stopGameHandler, d.stopGameHandler);
    Take(&s_services.setAccountName, s.setAccountName, d.setAccountName);
    Take(&s_services.setCharacter, s.setCharacter, d.setCharacter);
    Take(&s_services.setCharacterName, s.setCharacterName, d.setCharacterName);
    Take(&s_services.getCharacterKey, s.getCharacterKey, d.getCharacterKey);
    Take(&s_services.getAccountName, s.getAccountName, d.getAccountName);
    Take(&s_services.requestCharacterCreation, s.requestCharacterCreation, d.requestCharacterCreation);
    Take(&s_services.retryRequest, s.retryRequest, d.retryRequest);
    Take(&s_services.cancelRequests, s.cancelRequests, d.cancelRequests);
    Take(&s_services.closeGameLink, s.closeGameLink, d.closeGameLink);
    Take(&s_services.reconnect, s.reconnect, d.reconnect);
    Take(&s_services.reconnectRecordMatches, s.reconnectRecordMatches, d.reconnectRecordMatches);
    Take(&s_services.deleteReconnectRecord, s.deleteReconnectRecord, d.deleteReconnectRecord);
    Take(&s_services.isMapChangePending, s.isMapChangePending, d.isMapChangePending);
    Take(&s_services.resetAccessMasks, s.resetAccessMasks, d.resetAccessMasks);
    Take(&s_services.logout, s.logout, d.logout);
    Take(&s_services.loadMap, s.loadMap, d.loadMap);
    Take(&s_services.requestExit, s.requestExit, d.requestExit);
    Take(&s_services.isFullScreen, s.isFullScreen, d.isFullScreen);
    Take(&s_services.minimiseGameWindow, s.minimiseGameWindow, d.minimiseGameWindow);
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
    const UiShellSocial& d = s_noSocial;
    if (!social) {
        s_social = d;
        return;
    }
    const UiShellSocial& s = *social;
    Take(&s_social.chatBegin, s.chatBegin, d.chatBegin);
    Take(&s_social.chatEnd, s.chatEnd, d.chatEnd);
    Take(&s_social.chatAppend, s.chatAppend, d.chatAppend);
    Take(&s_social.chatReleaseWhispers, s.chatReleaseWhispers, d.chatReleaseWhispers);
    Take(&s_social.chatHoldWhispers, s.chatHoldWhispers, d.chatHoldWhispers);
    Take(&s_social.chatRefreshNames, s.chatRefreshNames, d.chatRefreshNames);
    Take(&s_social.clearSentLines, s.clearSentLines, d.clearSentLines);
    Take(&s_social.friendStart, s.friendStart, d.friendStart);
    Take(&s_social.friendStop, s.friendStop, d.friendStop);
    Take(&s_social.friendSetStatus, s.friendSetStatus, d.friendSetStatus);
    Take(&s_social.playerCodedName, s.playerCodedName, d.playerCodedName);
    Take(&s_social.isObserver, s.isObserver, d.isObserver);
}

const UiShellSocial& UiGetShellSocial() { return s_social; }
