// What the mission client asks of the modules around it: the client core's
// requests and account state, the preferences' languages and the world map.
// One table, so that tests can script the client core and watch what the
// road sends; the product runs the real services (MissionCliDefaultServices).
//
// Game context only.
#pragma once

#include <cstdint>
#include <vector>

struct MissionCliServices {
    // The play request to the login server; its result is client event 29.
    void (*requestPlay)(uint32_t gameType, uint32_t mission, uint32_t district, int32_t region,
                        const char16_t* characterName, const uint8_t characterKey[16],
                        const uint8_t identifier[16], int32_t language);
    // The play request for the character creation map (game type 11).
    void (*requestCharacterCreation)();
    // The game server connect; its result is client event 30, a later loss of
    // the connection client event 31.
    void (*connectGame)(uint32_t server, uint32_t mission, const uint8_t address[24], uint32_t value,
                        uint32_t guildValue, uint32_t creationFlag);
    void (*closeGameLink)();
    // Cancels the pending requests of a kind (15 play requests, 16 connects).
    void (*cancel)(uint32_t kind);
    void (*setGameRegion)(int32_t region);
    uint64_t (*getAccessWordA)();
    uint64_t (*getAccessWordB)();
    int32_t (*getHomeRegion)();
    int32_t (*getCurrentRegion)();
    // The login's 16-byte identifier.
    const uint8_t* (*getGuid)();
    // Sends a mission message on the game connection; false when there is none.
    bool (*send)(uint32_t bytes, const void* record);
    // The languages of the preferences (values 10 and 11), and whether one is
    // offered for text or for speech.
    uint32_t (*getTextLanguage)();
    uint32_t (*getAudioLanguage)();
    bool (*isTextLanguageAvailable)(uint32_t language);
    bool (*isAudioLanguageSupported)(uint32_t language);
    // A world map is loaded.
    bool (*mapExists)();

    // The world map's path data is the server's; when it is not, the agent
    // simulation is told that the paths differ.
    bool (*mapPathsMatch)();
    void (*setPathsDiffer)();
    // The map environment: a fade between two settings, and an override by
    // six content files (null files: the override goes).
    void (*fadeEnvironment)(uint32_t a, uint32_t b, float seconds);
    void (*overrideEnvironment)(const uint32_t* files, uint32_t mode);
    // The agent views' music selection (themes 0 to 22).
    void (*setMusicTheme)(uint32_t theme);

    // The download layer: a request of file ids with flags (DOWNLOAD_FLAG_*),
    // the completion callback (DownloadCallWhenDone), its removal, the end
    // of every cancelable download, and whether the loading screen shows.
    void (*downloadRequest)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    bool (*downloadCallWhenDone)(bool (*callback)(), bool whenWritten);
    void (*downloadCancelCallback)(bool (*callback)());
    void (*downloadCancelAll)();
    bool (*isLoadingScreen)();
    // The composite models' files: those of the models in use that are
    // missing, and those that the listed composites need; appended to ids.
    void (*compositeFilesInUse)(std::vector<uint32_t>* ids);
    void (*compositeManifest)(const uint32_t* composites, uint32_t count, std::vector<uint32_t>* ids);
};

// The real services.
const MissionCliServices& MissionCliDefaultServices();
// Null restores the real services. The table must outlive its use.
void MissionCliSetServices(const MissionCliServices* services);
const MissionCliServices& MissionCliGetServices();
