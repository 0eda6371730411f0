// The Game frame's play messages: travel asked by the game windows, the
// start-up's character and the game server's summary request.
#include "ui/play/uiplay.h"

#include "client/main/main.h"
#include "game/const/table.h"
#include "game/mission/missioncli.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uigame.h"
#include "ui/uimsg.h"

#include <cstring>

namespace {

// Turns the Game frame's play messages into play requests, or into an upload of the character
// summary. UiPlayInstall registers the handlers with the Game frame; from then on each travel
// message builds a request and passes it to UiGameSendPlayRequest, which picks the server. Travel
// goes out with VIA_PARTY, except the player's own mission and a resend, which pass 0. Messages
// that need data are ignored when their pointer is null.
constexpr uint32_t VIA_PARTY = 1;

void EnterWorld(FrameId game, uint32_t mission, uint32_t friendStatus, uint32_t summaryBytes, const void* summary) {
    // An all-zero identifier tells ChooseRequest that none was given, so it moves on to its next
    // source.
    const uint32_t none[4] = {};
    UiGameEnterWorld(game, mission, none, friendStatus, summaryBytes, summary);
}

// The request passed here is the very record the sender stores into; that self-assignment leaves
// it unchanged.
void Resend(FrameId game) { UiGameSendPlayRequest(game, UiPlayGetLastRequest(), 0); }

// The start-up named the account and character to play.
void StartCharacter(FrameId game) {
    // Without a login record the names already held by the mission client stay in force.
    if (const GcLoginRecord* record = UiGetLoginRecord()) {
        MissionCliSetAccountName(record->email);
        MissionCliSetCharacterName(record->securityCharacterName);
    }
    // With no mission, identifier or summary, only the reset flag or the start map parameter can
    // decide; otherwise mission 0 is entered.
    EnterWorld(game, MISSIONS, UI_PLAY_FRIEND_STATUS_NEW, 0, nullptr);
}

}  // namespace

void UiPlayOnMessage(FrameId game, uint32_t msgId, void* msg) {
    switch (msgId) {
    case UI_MSG_PLAY_START_CHARACTER:
        StartCharacter(game);
        return;
    case UI_MSG_PLAY_TRAVEL_HALL:
        UiGameSendPlayRequest(game, UiPlayRequestInitMission(UI_PLAY_HALL_MISSION), VIA_PARTY);
        return;
    case UI_MSG_PLAY_TRAVEL_PLACE:
        if (msg) {
            uint32_t identifier[4];
            // The message must hold four 32-bit words, 16 bytes in all; they are copied because
            // the pointer is untyped.
            std::memcpy(identifier, msg, sizeof identifier);
            UiGameSendPlayRequest(game, UiPlayRequestInitById(identifier), VIA_PARTY);
        }
        return;
    case UI_MSG_PLAY_TRAVEL_OWN: {
        const uint32_t own = MissionCliGetOwnMission();
        // MISSIONS means there is no own mission, and then nothing is sent.
        if (own != MISSIONS)
            UiGameSendPlayRequest(game, UiPlayRequestInitMission(own), 0);
        return;
    }
    case UI_MSG_PLAY_TRAVEL_DEFAULT: {
        // No builder makes this kind, so it is set by hand on a default record.
        UiPlayRequest request = UiPlayRequestInitNone();
        request.kind = UI_PLAY_DEFAULT;
        UiGameSendPlayRequest(game, request, VIA_PARTY);
        return;
    }
    case UI_MSG_PLAY_TRAVEL_DISTRICT:
        if (const auto* travel = static_cast<const UiMsgPlayTravelDistrict*>(msg))
            UiGameSendPlayRequest(
                game, UiPlayRequestInitDistrict(travel->mission, travel->district, travel->language, travel->region),
                VIA_PARTY);
        return;
    case UI_MSG_MISSION_SUMMARY_REQUEST:
        if (const auto* request = static_cast<const UiMsgMissionSummaryRequest*>(msg))
            UiGameUploadSummary(request->mission, request->unused, request->locationDetail);
        return;
    default:
        return;
    }
}

namespace {

// MISSIONS makes the upload look up the current mission and location itself, so the two zeros are
// not used as a place.
void UploadOnLeave() { UiGameUploadSummary(MISSIONS, 0, 0); }

}  // namespace

void UiPlayInstall() {
    const UiGamePlay play{EnterWorld, Resend, UiPlayOnMessage, UploadOnLeave};
    UiGameSetPlay(&play);
}
