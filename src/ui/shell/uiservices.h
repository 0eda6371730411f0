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
    // The characters' views: one of their preferences (the shadow quality
    // the player chose, at the start), and all of them hidden (a start
    // without UI). The views join with the program's start-up, which
    // installs these before the UI starts; without them, nothing happens.
    void (*setAgentViewPref)(uint32_t pref, uint32_t value);
    void (*hideAgentViews)();
};

void UiSetShellServices(const UiShellServices* services);
const UiShellServices& UiGetShellServices();

// The chat log, the chat line's name set, the communication client's kept
// lines and the friend list, as the Root and Game frames drive them through
// a world's life. These clients live above the shell's own modules; the
// start-up installs the real ones. Null members, and the calls of a table
// never installed, do nothing.
struct UiShellSocial {
    // The log starts (from then on the Root frame feeds it the chat lines)
    // and ends (every kept line goes).
    void (*chatBegin)();
    void (*chatEnd)();
    void (*chatAppend)(const char16_t* codedText, uint32_t channel);
    // Whispers that came while no world was shown are delivered once one
    // shows; leaving the world holds them again.
    void (*chatReleaseWhispers)();
    void (*chatHoldWhispers)();
    // The guild or party changed: the names offered for completion follow.
    void (*chatRefreshNames)();
    // Forgets the lines the player sent.
    void (*clearSentLines)();
    void (*friendStart)();
    void (*friendStop)();
    void (*friendSetStatus)(uint32_t status);
    // A player's name as coded text (null: unknown).
    const char16_t* (*playerCodedName)(uint32_t playerId);
    // Whether the player only watches the match.
    bool (*isObserver)();
};

void UiSetShellSocial(const UiShellSocial* social);
const UiShellSocial& UiGetShellSocial();
