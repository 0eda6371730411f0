// The UI's languages: the text language (use 0) and the audio language
// (use 1), each a primary language kept in a preference and an alternate
// one that overrides it for a while (the language key held, the store
// open). Which languages may be chosen depends on the UI state, the
// install's territory, the account's home region and game-master rights;
// a choice reaches the text and frame systems, the URL builder, the login
// connection and the mission client.
//
// Game context only.
#pragma once

#include <cstdint>

constexpr uint32_t UI_LANGUAGE_TEXT = 0;
constexpr uint32_t UI_LANGUAGE_AUDIO = 1;
constexpr uint32_t LANGUAGE_USES = 2;
constexpr uint32_t UI_LANGUAGE_NONE = uint32_t(-1);
constexpr uint32_t UI_LANGUAGE_RESTRICTED = 7;

// Why a language was refused.
enum UiLanguageRefusal : uint32_t {
    UI_LANGUAGE_ALLOWED = 0,
    UI_LANGUAGE_REFUSED_RESTRICTED = 1,   // language 7 outside home regions 5 and 6
    UI_LANGUAGE_REFUSED_UNAVAILABLE = 2,  // the use does not offer it
    UI_LANGUAGE_REFUSED_STORE = 3,        // the store is open
    UI_LANGUAGE_REFUSED_REGION = 4,       // home region 5 or 6 allows only its own
};

uint32_t UiLanguageGet(uint32_t use);
uint32_t UiLanguageGetEffective(uint32_t use);
bool UiLanguageIsRestricted(uint32_t language);
bool UiLanguageIsAllowed(uint32_t language, uint32_t use, uint32_t* reason);
bool UiLanguageSet(uint32_t language, uint32_t use, uint32_t* reason);
void UiLanguageSetPrimary(uint32_t language, uint32_t use);
void UiLanguageApplyDefault();
void UiLanguageSetAlternate(uint32_t primary, uint32_t alternate, uint32_t use);
void UiLanguageSetAlternateDefault();
void UiLanguageHoldKeyDown();
void UiLanguageHoldKeyUp();
uint32_t UiLanguageGetDefault();
// The start-up choice: the first of the stored language, 0, 1, ..., 10
// that is allowed, for text and for audio (from the text language when
// the audio is to match it).
void UiLanguageStartup();
// The string files of the shipped languages, fetched from the file server
// when a string is asked for.
void UiLanguageRegisterFiles();

// What the rules read and where a choice goes: the real modules unless a
// test installs a table (null members take the real ones).
struct UiLanguageServices {
    uint32_t (*uiState)();
    uint32_t (*installTerritory)();
    uint32_t (*homeRegion)();
    bool (*isGameMaster)();
    uint32_t (*userLanguage)();
    void (*setTextLanguage)(uint32_t language);
    void (*setFrameLanguage)(uint32_t language, uint32_t flags);
    void (*setLoginLanguage)(uint32_t language);
    void (*setUrlLanguage)(uint32_t language);
    void (*setMissionText)(uint32_t language);
    void (*setMissionAudio)(uint32_t language);
};
void UiLanguageSetServices(const UiLanguageServices* services);
// Back to the initial words: primary 0, no alternate (tests).
void UiLanguageReset();
