// Entering a world: the request a character's entry leads to, and the
// district the player prefers.
#include "ui/play/uiplay.h"

#include "base/rtl/log/log.h"
#include "client/param/param.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "game/const/mission.h"
#include "game/const/table.h"
#include "game/friend/friendcli.h"
#include "game/mission/missioncli.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcterritory.h"
#include "ui/shell/uigame.h"
#include "ui/uimsg.h"

namespace {

// The preferences the district choice reads.
constexpr uint32_t PREF_VALUE_DISTRICT_LANGUAGE = 3;
// Stored values are read as uint32_t and cast to int32_t before they are compared with the limits
// below.
constexpr uint32_t PREF_VALUE_DISTRICT_TERRITORY = 4;
constexpr uint32_t PARAM_VALUE_START_MAP = 54;
// Both limits are inclusive: language 10 and territory 6 still pass, 11 and 7 do not.
constexpr int32_t LANGUAGE_LAST = 10;
constexpr int32_t TERRITORY_LAST = 6;
// Map types: instances that cannot be entered from outside, and the maps
// every territory shares.
constexpr uint32_t MAP_TYPE_NOT_ENTERABLE = 21;
constexpr uint32_t MAP_TYPE_INTERNATIONAL = 19;

// Callers must test mission < MISSIONS first; both uses in this code do so on the left of the same
// condition.
uint32_t MapType(uint32_t mission) { return ConstMissionGetClientData(mission)->mapType; }

// A language fits when the territory's own mapping gives it back unchanged. The range test comes
// first, so -1 or 11 is rejected without being cast and looked up.
bool LanguageFits(int32_t territory, int32_t language) {
    return language >= 0 && language <= LANGUAGE_LAST &&
           int32_t(GcTerritoryLanguageFor(territory, uint32_t(language))) == language;
}

// The first source that names a place wins: the caller's mission, the caller's identifier, the
// reset flag, the start map parameter, then the summary. MISSIONS and an all-zero identifier mean
// that the caller named nothing.
UiPlayRequest ChooseRequest(uint32_t mission, const uint32_t identifier[4], bool validSummary) {
    const CCharSummary& summary = UiPlayGetSummary();
    const uint32_t startMap = ParamGetValue(PARAM_VALUE_START_MAP);
    if (mission != MISSIONS)
        return UiPlayRequestInitMission(mission);
    if (!UiGameIdIsZero(identifier))
        return UiPlayRequestInitById(identifier);
    if (ParamGetFlag(PARAM_FLAG_RESETMAP))
        return UiPlayRequestInitMission(0);
    // Both 0 and MISSIONS count as no start map, so map 0 cannot be asked for this way; the later
    // fallbacks may still lead to it.
    if (startMap != 0 && startMap != MISSIONS)
        return UiPlayRequestInitMission(startMap);
    if (!validSummary)
        return UiPlayRequestInitMission(0);
    if (summary.HasLocationKey())
        return UiPlayRequestInitById(summary.m_locationKey);
    // A map the tables do not hold goes to the default map below.
    if (summary.m_mapId >= MISSIONS)
        return UiPlayRequestInitMission(summary.m_mapId);
    // From here m_mapId is below MISSIONS, which the assertion in UiGetPreferredDistrict relies
    // on.
    int32_t territory = 0, language = 0;
    UiGetPreferredDistrict(summary.m_mapId, &territory, &language);
    if (GcTerritoryIsUsable(int32_t(GcGetHomeRegion()), territory))
        return UiPlayRequestInitDistrict(summary.m_mapId, UI_PLAY_DISTRICT_ANY, language, territory);
    // With an unusable territory the map is still kept, but region, district and language stay at
    // the request defaults.
    return UiPlayRequestInitMission(summary.m_mapId);
}

}  // namespace

// One summary is shared by the whole client and handed out for writing: UiGameEnterWorld decodes
// into it, and UiGameUploadSummary updates and encodes the same object.
CCharSummary& UiPlayGetSummary() {
    static CCharSummary s_summary;
    return s_summary;
}

void UiGetPreferredDistrict(uint32_t mission, int32_t* territory, int32_t* language) {
    ASSERT_MSG(mission != MISSIONS, "MISSIONS != mission");
    ASSERT_MSG(territory, "preferredTerritory");
    ASSERT_MSG(language, "preferredLanguage");
    int32_t place = int32_t(PrefGetValue(PREF_VALUE_DISTRICT_TERRITORY));
    int32_t speech = int32_t(PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE));
    // A stored territory of 7 gives way to the current region, and to the home region if that is
    // above 6 too.
    if (place > TERRITORY_LAST) {
        place = int32_t(GcGetCurrentRegion());
        if (place > TERRITORY_LAST)
            place = int32_t(GcGetHomeRegion());
    }
    // The language is settled after the territory because the test depends on it. If neither the
    // preference nor the mission client's language fits, the territory's mapping decides.
    if (!LanguageFits(place, speech)) {
        speech = int32_t(MissionCliGetLanguage());
        if (!LanguageFits(place, speech))
            speech = int32_t(GcTerritoryLanguageFor(place, uint32_t(speech)));
    }
    // This override runs last, so it replaces even a valid preference and maps the language again
    // for the new territory.
    if (mission < MISSIONS && MapType(mission) == MAP_TYPE_INTERNATIONAL &&
        GcTerritoryIsUsable(int32_t(GcGetHomeRegion()), GC_TERRITORY_INTERNATIONAL)) {
        place = GC_TERRITORY_INTERNATIONAL;
        speech = int32_t(GcTerritoryLanguageFor(place, uint32_t(speech)));
    }
    *territory = place;
    *language = speech;
}

void UiGameEnterWorld(FrameId game, uint32_t mission, const uint32_t identifier[4], uint32_t friendStatus,
                      uint32_t summaryBytes, const void* summary) {
    UiMsgGameEnter enter{1, 0};
    FrameBroadcastMsg(UI_MSG_GAME_ENTER, &enter, nullptr);
    FriendCliSetPlayerStatus(friendStatus == UI_PLAY_FRIEND_STATUS_NEW ? 1 : friendStatus);
    bool converted = false;
    // No summary fails to decode too: the last character's looks go.
    const bool valid = UiPlayGetSummary().Decode(summaryBytes, summary, &converted) && !converted;
    // Choosing comes after decoding because ChooseRequest reads the shared summary. A summary that
    // had to be converted counts as invalid, so its map is not used.
    UiPlayRequest request = ChooseRequest(mission, identifier, valid);
    // District requests are of this kind too. If their map is refused, the new request for mission
    // 0 also drops their district, language and territory.
    if (request.kind == UI_PLAY_BY_MISSION &&
        (request.mission >= MISSIONS || MapType(request.mission) == MAP_TYPE_NOT_ENTERABLE))
        request = UiPlayRequestInitMission(0);
    UiGameSendPlayRequest(game, request, 0);
}
