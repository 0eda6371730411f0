// The calls the Root and Game frames make into the game modules and the
// client core, as one table: the real modules by default; tests install a
// recorder. Null members of an installed table take the defaults.
#pragma once

#include <cstdint>

struct UiMsgMissionLoadMap;

struct UiShellServices {
    // Mission client.
    void (*startGameHandler)();
    void (*stopGameHandler)();
    void (*setAccountName)(const char16_t* name);
    void (*setCharacter)(const void* key);
    void (*setCharacterName)(const char16_t* name);
    const uint8_t* (*getCharacterKey)();
    const char16_t* (*getAccountName)();
    void (*requestCharacterCreation)(const void* record);
    uint32_t (*retryRequest)();
    void (*cancelRequests)();
    void (*closeGameLink)();
    bool (*reconnect)();
    bool (*reconnectRecordMatches)(const uint8_t key[16]);
    void (*deleteReconnectRecord)();
    bool (*isMapChangePending)();
    void (*resetAccessMasks)();
    // Client core.
    void (*logout)();
    // The world map: loads the map of the message; false when it could not.
    bool (*loadMap)(const UiMsgMissionLoadMap* load);
    // The program's exit.
    void (*requestExit)();
    // The game window: whether it runs full screen, and minimising it.
    bool (*isFullScreen)();
    void (*minimiseGameWindow)();
};

void UiSetShellServices(const UiShellServices* services);
const UiShellServices& UiGetShellServices();
