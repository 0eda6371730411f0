// What the mission client asks of the modules around it: the client core's
// requests and account state, the preferences' languages and the world map.
// One table, so that tests can script the client core and watch what the
// road sends; the product runs the real services (MissionCliDefaultServices).
//
// Game context only.
#pragma once

#include <cstdint>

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
};

// The real services.
const MissionCliServices& MissionCliDefaultServices();
// Null restores the real services. The table must outlive its use.
void MissionCliSetServices(const MissionCliServices* services);
const MissionCliServices& MissionCliGetServices();
