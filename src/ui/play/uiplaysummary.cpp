// The character summary upload: the login server's copy of the character's
// looks and place, brought up to date when the world is left or the game
// server asks.
#include "ui/play/uiplay.h"

#include "base/rtl/log/log.h"
#include "game/const/table.h"
#include "game/mission/missioncli.h"
#include "net/cli/gcapi.h"

namespace {

constexpr uint32_t PROFESSION_LAST = CHAR_PROFESSIONS - 1;
constexpr uint32_t MAP_TYPE_GUILD_HALL = 4;
constexpr uint32_t SUMMARY_FIELD_BYTES = 64;   // the login server's field
constexpr uint32_t SUMMARY_BUFFER_BYTES = 256;

// Until the composite models join the client there are no looks to send;
// what the character client cannot tell yet stays as the summary holds it.
bool NoLooks(UiPlayLooks*) { return false; }
void SummaryProgress(uint32_t* secondaryProfession, uint32_t* level) {
    *secondaryProfession = UiPlayGetSummary().m_secondaryProfession;
    *level = UiPlayGetSummary().m_level;
}
uint32_t SummaryShowWeapons() { return UiPlayGetSummary().m_showWeapons; }
uint32_t SummaryChapter() { return UiPlayGetSummary().m_chapter; }
uint32_t SummaryPvp() { return UiPlayGetSummary().m_pvp; }
bool NoGuildKey(uint32_t*) { return false; }

const UiPlaySummaryServices s_defaults = {NoLooks,    SummaryProgress, SummaryShowWeapons, SummaryChapter,
                                          SummaryPvp, NoGuildKey,      GcCreateCharacter};
UiPlaySummaryServices s_services = s_defaults;

template <typename T>
void Take(T* dst, T src, T fallback) {
    *dst = src ? src : fallback;
}

}  // namespace

void UiPlaySetSummaryServices(const UiPlaySummaryServices* services) {
    const UiPlaySummaryServices& d = s_defaults;
    const UiPlaySummaryServices& s = services ? *services : s_defaults;
    Take(&s_services.getLooks, s.getLooks, d.getLooks);
    Take(&s_services.getProgress, s.getProgress, d.getProgress);
    Take(&s_services.getShowWeapons, s.getShowWeapons, d.getShowWeapons);
    Take(&s_services.getChapter, s.getChapter, d.getChapter);
    Take(&s_services.getPvp, s.getPvp, d.getPvp);
    Take(&s_services.getGuildKey, s.getGuildKey, d.getGuildKey);
    Take(&s_services.send, s.send, d.send);
}

void UiGameUploadSummary(uint32_t mission, uint32_t, uint32_t locationDetail) {
    UiPlayLooks looks{};
    if (!s_services.getLooks(&looks))
        return;
    // The looks come from the game server's data: what the summary cannot
    // hold is reported and nothing goes up.
    CCharSummary probe;
    probe.m_appearance = looks.appearance;
    if (probe.GetPrimaryProfession() > PROFESSION_LAST) {
        LogMsg(LOG_SEVERITY_ERROR, "Character summary profession invalid (%u)", probe.GetPrimaryProfession());
        return;
    }
    if (looks.partCount > SUMMARY_PARTS) {
        LogMsg(LOG_SEVERITY_ERROR, "Character summary item invalid: %u parts", looks.partCount);
        return;
    }

    uint32_t key[4] = {};
    bool updateLocation = true;
    if (mission == MISSIONS) {
        mission = MissionCliGetMission();
        locationDetail = MissionCliGetSummaryLocation();
        if (mission == MISSIONS)
            return;
        const uint32_t mapType = MissionCliGetMissionType();
        updateLocation = MissionCliGetMap() != MISSION_MAP_GAME && mapType != 0;
        if (mapType == MAP_TYPE_GUILD_HALL && !s_services.getGuildKey(key))
            key[0] = key[1] = key[2] = key[3] = 0;
    }

    uint32_t secondary = 0, level = 0;
    s_services.getProgress(&secondary, &level);
    CCharSummary& summary = UiPlayGetSummary();
    if (!summary.Update(s_services.getPvp(), updateLocation, mission, locationDetail, key, looks.appearance,
                        s_services.getChapter(), looks.partCount, looks.partIds, looks.partColors, looks.partFlags,
                        secondary, level, s_services.getShowWeapons()))
        return;

    TArray<uint8_t> bytes{SUMMARY_BUFFER_BYTES};
    summary.Encode(&bytes);
    if (bytes.Count() > SUMMARY_FIELD_BYTES) {
        LogMsg(LOG_SEVERITY_ERROR, "Character summary of %u bytes does not fit the login server's %u; not sent",
               bytes.Count(), SUMMARY_FIELD_BYTES);
        return;
    }
    s_services.send(MissionCliGetCharacterName(), MissionCliGetCharacterKey(), bytes.Count(), bytes.Ptr());
}
