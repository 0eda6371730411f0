/*
 * Decides which language each use may take, remembers the choice and passes it on to the systems
 * that show or speak it. A request goes through the permission rules first; a primary choice then
 * lands in the shared words, in a preference and in the services, while an alternate changes only
 * the words and, for text, the text and frame systems. The rules read their inputs through a
 * replaceable service table, so an answer can change with the UI state or region. The setter for a
 * primary and the applying of the default bypass or soften those rules, so their callers matter.
 */
#include "ui/language/uilanguage.h"

#include "base/os/install/install.h"
#include "base/os/oslocale.h"
#include "base/services/url.h"
#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "core/error/error.h"
#include "download/download.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/const/textdata.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionconn.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gclogin.h"
#include "ui/uimsg.h"

namespace {

constexpr uint32_t LANGUAGE_COUNT = 18;
// Inclusive bound of those loops; the store also refuses every language above it.
constexpr uint32_t LANGUAGE_LAST_OFFERED = 10;   // the languages the default and start-up walk through
constexpr uint32_t LANGUAGE_STORE_REFUSED = 6;
constexpr uint32_t PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19;
constexpr uint32_t FRAME_LANGUAGE_PRIMARY = 0;
constexpr uint32_t FRAME_LANGUAGE_ALTERNATE = 2;
constexpr uint32_t FRAME_LANGUAGE_ALTERNATE_ENGLISH = 3;
constexpr uint32_t STRING_FILE_DOWNLOAD_FLAGS = 16;

// The string files' languages in the order they are registered.
constexpr uint32_t SHIPPED_LANGUAGES[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};

// Indexed by use. Zero is a real language, so a missing alternate is marked by UI_LANGUAGE_NONE
// instead.
struct LanguageWords {
    uint32_t primary[LANGUAGE_USES] = {0, 0};
    uint32_t alternate[LANGUAGE_USES] = {UI_LANGUAGE_NONE, UI_LANGUAGE_NONE};
};
LanguageWords s_words;

// A null member stands for the real function, which Services() fills in.
UiLanguageServices s_services{};

// The Game frame answers the state; without one there is none.
uint32_t RealUiState() {
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastMsg(UI_MSG_GET_STATE, nullptr, &state);
    return state;
}
uint32_t RealTerritory() { return uint32_t(InstallGetTerritory()); }
uint32_t RealHomeRegion() { return GcGetHomeRegion(); }
bool RealIsGameMaster() { return MissionCliIsGameMaster(); }
uint32_t RealUserLanguage() { return OsGetUserLanguage(); }
void RealSetText(uint32_t language) { TextSetLanguage(language); }
void RealSetFrame(uint32_t language, uint32_t flags) { FrameSetLanguage(language, flags); }
void RealSetLogin(uint32_t language) { GcSetLanguage(language); }
void RealSetUrl(uint32_t language) { UrlSetLanguage(int(language)); }
void RealSetMissionText(uint32_t language) { MissionCliSetLanguageText(language); }
void RealSetMissionAudio(uint32_t language) { MissionCliSetLanguageAudio(language); }

// Merged again on each call, so a table installed later takes effect at once. The reference is to
// one static object that the next call overwrites with the current merge.
const UiLanguageServices& Services() {
    static UiLanguageServices merged;
    merged = UiLanguageServices{
        s_services.uiState ? s_services.uiState : RealUiState,
        s_services.installTerritory ? s_services.installTerritory : RealTerritory,
        s_services.homeRegion ? s_services.homeRegion : RealHomeRegion,
        s_services.isGameMaster ? s_services.isGameMaster : RealIsGameMaster,
        s_services.userLanguage ? s_services.userLanguage : RealUserLanguage,
        s_services.setTextLanguage ? s_services.setTextLanguage : RealSetText,
        s_services.setFrameLanguage ? s_services.setFrameLanguage : RealSetFrame,
        s_services.setLoginLanguage ? s_services.setLoginLanguage : RealSetLogin,
        s_services.setUrlLanguage ? s_services.setUrlLanguage : RealSetUrl,
        s_services.setMissionText ? s_services.setMissionText : RealSetMissionText,
        s_services.setMissionAudio ? s_services.setMissionAudio : RealSetMissionAudio,
    };
    return merged;
}

bool ValidateLanguage(uint32_t language) { return language < LANGUAGE_COUNT; }

void CheckUse(uint32_t use) { ASSERT_MSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES"); }

// The text system has strings for every language slot but the restricted one.
bool LanguageIsAvailable(uint32_t language) {
    return ValidateLanguage(language) && language != UI_LANGUAGE_RESTRICTED;
}

bool IsRestrictedRegion(uint32_t region) { return region == 5 || region == 6; }

// The text language everywhere it is used, primary or alternate.
void ApplyText(uint32_t language, uint32_t frameFlags) {
    const UiLanguageServices& s = Services();
    s.setTextLanguage(language);
    s.setFrameLanguage(language, frameFlags);
}

// Unlike ApplyText, this also stores the preference and tells login, URL and mission client, so
// only a primary language outlives the session or reaches them.
void ApplyPrimaryText(uint32_t language) {
    const UiLanguageServices& s = Services();
    PrefSetValue(PREF_VALUE_LANGUAGE, language);
    s.setTextLanguage(language);
    s.setLoginLanguage(language);
    s.setUrlLanguage(language);
    s.setMissionText(language);
    s.setFrameLanguage(language, FRAME_LANGUAGE_PRIMARY);
}

void ApplyPrimaryAudio(uint32_t language) {
    Services().setMissionAudio(language);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, language);
}

uint32_t AlternateFlags(uint32_t language) {
    return language == 0 ? FRAME_LANGUAGE_ALTERNATE_ENGLISH : FRAME_LANGUAGE_ALTERNATE;
}

void RequestStringFile(uint32_t fileId) { DownloadRequest(1, &fileId, STRING_FILE_DOWNLOAD_FLAGS); }

}  // namespace

uint32_t UiLanguageGet(uint32_t use) {
    CheckUse(use);
    return s_words.primary[use];
}

uint32_t UiLanguageGetEffective(uint32_t use) {
    CheckUse(use);
    return s_words.alternate[use] != UI_LANGUAGE_NONE ? s_words.alternate[use] : s_words.primary[use];
}

bool UiLanguageIsRestricted(uint32_t language) { return language == UI_LANGUAGE_RESTRICTED; }

// The order of the tests decides both the answer and the reason: offered by the use, then
// territory before login, then game master, store and home region.
bool UiLanguageIsAllowed(uint32_t language, uint32_t use, uint32_t* reason) {
    uint32_t ignored = 0;
    uint32_t& why = reason ? *reason : ignored;
    // Set before the first test so that the caller's variable is written on every path.
    why = UI_LANGUAGE_ALLOWED;
    // A use other than text or audio counts as not offered and is refused here rather than
    // asserted.
    const bool offered = use == UI_LANGUAGE_TEXT    ? LanguageIsAvailable(language)
                         : use == UI_LANGUAGE_AUDIO ? LangIsSupported(language)
                                                    : false;
    if (!offered) {
        why = UI_LANGUAGE_REFUSED_UNAVAILABLE;
        return false;
    }
    const UiLanguageServices& s = Services();
    const uint32_t state = s.uiState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_NONE) {
        if (!IsRestrictedRegion(s.installTerritory()))
            return true;
        // The reason stays UI_LANGUAGE_ALLOWED even when this yields false, so callers must go by
        // the return value. Text in language 7 was already refused above, so in territories 5 and
        // 6 no text language passes here, while audio 7 and 0 do.
        return language == UI_LANGUAGE_RESTRICTED || (use == UI_LANGUAGE_AUDIO && language == 0);
    }
    // Game masters skip the store and region rules only; text in language 7 is refused before this
    // for them too.
    if (s.isGameMaster())
        return true;
    // In the store 10 passes, 11 and 6 do not. This holds for audio as well as text.
    if (state == UI_STATE_STORE && (language > LANGUAGE_LAST_OFFERED || language == LANGUAGE_STORE_REFUSED)) {
        why = UI_LANGUAGE_REFUSED_STORE;
        return false;
    }
    if (IsRestrictedRegion(s.homeRegion())) {
        if (language == UI_LANGUAGE_RESTRICTED || (use == UI_LANGUAGE_AUDIO && language == 0))
            return true;
        why = UI_LANGUAGE_REFUSED_REGION;
        return false;
    }
    if (language == UI_LANGUAGE_RESTRICTED) {
        why = UI_LANGUAGE_REFUSED_RESTRICTED;
        return false;
    }
    return true;
}

bool UiLanguageSet(uint32_t language, uint32_t use, uint32_t* reason) {
    if (!UiLanguageIsAllowed(language, use, reason))
        return false;
    UiLanguageSetPrimary(language, use);
    return true;
}

// Makes no permission check; UiLanguageSet is the checked way in. Naming the current primary
// returns early, which avoids repeated calls to the services and leaves an alternate in place.
void UiLanguageSetPrimary(uint32_t language, uint32_t use) {
    ASSERT_MSG(ValidateLanguage(language), "ValidateLanguage(language)");
    CheckUse(use);
    if (s_words.primary[use] == language)
        return;
    s_words.primary[use] = language;
    s_words.alternate[use] = UI_LANGUAGE_NONE;
    if (use == UI_LANGUAGE_AUDIO)
        ApplyPrimaryAudio(language);
    else
        ApplyPrimaryText(language);
}

// The result is not necessarily allowed. User language 6 in the store gives 0, the first that
// passes; user language 3 in home region 5 finds none and comes back as 3.
uint32_t UiLanguageGetDefault() {
    const uint32_t user = Services().userLanguage();
    if (UiLanguageIsAllowed(user, UI_LANGUAGE_TEXT, nullptr))
        return user;
    for (uint32_t language = 0; language <= LANGUAGE_LAST_OFFERED; ++language)
        if (UiLanguageIsAllowed(language, UI_LANGUAGE_TEXT, nullptr))
            return language;
    return user;
}

void UiLanguageApplyDefault() {
    const uint32_t language = UiLanguageGetDefault();
    ASSERT_MSG(ValidateLanguage(language), "ValidateLanguage(language)");
    if (language != s_words.primary[UI_LANGUAGE_TEXT]) {
        s_words.primary[UI_LANGUAGE_TEXT] = language;
        s_words.alternate[UI_LANGUAGE_TEXT] = UI_LANGUAGE_NONE;
        ApplyPrimaryText(language);
    }
    const uint32_t text = s_words.primary[UI_LANGUAGE_TEXT];
    // Audio follows the text language where it is supported, otherwise it takes what LangValidate
    // makes of it. It is not put through UiLanguageIsAllowed.
    const uint32_t audio = LangIsSupported(text) ? text : LangValidate(text);
    if (audio != s_words.primary[UI_LANGUAGE_AUDIO]) {
        s_words.primary[UI_LANGUAGE_AUDIO] = audio;
        s_words.alternate[UI_LANGUAGE_AUDIO] = UI_LANGUAGE_NONE;
        ApplyPrimaryAudio(audio);
    }
}

void UiLanguageSetAlternate(uint32_t primary, uint32_t alternate, uint32_t use) {
    ASSERT_MSG(ValidateLanguage(primary), "ValidateLanguage(primaryLanguage)");
    ASSERT_MSG(ValidateLanguage(alternate), "ValidateLanguage(alternateLanguage)");
    CheckUse(use);
    const uint32_t effective = UiLanguageGetEffective(use);
    // Two calls with the same pair swap between them: with 4 showing, (4, 2) selects 2; with 2
    // showing, it selects 4.
    const uint32_t target = primary != effective ? primary : alternate;
    if (target == effective || !UiLanguageIsAllowed(target, use, nullptr))
        return;
    s_words.alternate[use] = target;
    // An audio alternate is only recorded; no service is told of it.
    if (use == UI_LANGUAGE_TEXT)
        ApplyText(target, AlternateFlags(target));
}

void UiLanguageSetAlternateDefault() {
    const uint32_t language = UiLanguageGetDefault();
    // Passing the same language twice makes the call do nothing when the default is already
    // showing.
    UiLanguageSetAlternate(language, language, UI_LANGUAGE_TEXT);
}

void UiLanguageHoldKeyDown() {
    const uint32_t effective = UiLanguageGetEffective(UI_LANGUAGE_TEXT);
    // Language 0 is the counterpart of every other: showing 4 the key gives 0, showing 0 it gives
    // the default.
    const uint32_t target = effective != 0 ? 0 : UiLanguageGetDefault();
    if (target == effective || !UiLanguageIsAllowed(target, UI_LANGUAGE_TEXT, nullptr))
        return;
    s_words.alternate[UI_LANGUAGE_TEXT] = target;
    ApplyText(target, AlternateFlags(target));
}

void UiLanguageHoldKeyUp() {
    const uint32_t text = s_words.primary[UI_LANGUAGE_TEXT];
    // The alternate stays in force if the primary is not allowed at the moment of release.
    if (s_words.alternate[UI_LANGUAGE_TEXT] != UI_LANGUAGE_NONE &&
        UiLanguageIsAllowed(text, UI_LANGUAGE_TEXT, nullptr)) {
        s_words.alternate[UI_LANGUAGE_TEXT] = UI_LANGUAGE_NONE;
        // The frame gets the alternate flag 2 here even for language 0, where AlternateFlags would
        // give 3. Login, URL and mission client need no call, since the alternate never reached
        // them.
        ApplyText(text, FRAME_LANGUAGE_ALTERNATE);
    }
    if (s_words.alternate[UI_LANGUAGE_AUDIO] != UI_LANGUAGE_NONE &&
        UiLanguageIsAllowed(s_words.primary[UI_LANGUAGE_AUDIO], UI_LANGUAGE_AUDIO, nullptr))
        s_words.alternate[UI_LANGUAGE_AUDIO] = UI_LANGUAGE_NONE;
}

void UiLanguageStartup() {
    // If no candidate passes, the primary keeps its earlier value.
    auto choose = [](uint32_t stored, uint32_t use) {
        if (UiLanguageSet(stored, use, nullptr))
            return;
        for (uint32_t language = 0; language <= LANGUAGE_LAST_OFFERED; ++language)
            if (UiLanguageSet(language, use, nullptr))
                return;
    };
    // Read once before choosing, because a successful choice may overwrite this preference.
    // Matching audio starts from this stored value, not from the text language that was accepted:
    // a stored 8 gives text 8, but audio 0, as 8 has no voices.
    const uint32_t text = PrefGetValue(PREF_VALUE_LANGUAGE);
    choose(text, UI_LANGUAGE_TEXT);
    choose(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT) ? text : PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO),
           UI_LANGUAGE_AUDIO);
}

void UiLanguageRegisterFiles() {
    TextSetDownloadFunc(RequestStringFile, TEXT_STRINGS_PER_FILE);
    for (uint32_t language : SHIPPED_LANGUAGES) {
        // A language's files run from the first; one it lacks ends its list.
        const char16_t* const* files = ConstTextGetFileIds(language);
        uint32_t count = 0;
        // Stops at a missing table, the table's end or the first null entry, so ids after a gap
        // are not registered.
        while (files && count < CONST_TEXT_FILES && files[count])
            ++count;
        if (count)
            TextRegisterLanguageFiles(language, count, files);
    }
}

void UiLanguageSetServices(const UiLanguageServices* services) {
    // The table is copied, so the caller's need not outlive the call; null brings back all the
    // real functions.
    s_services = services ? *services : UiLanguageServices{};
}

// Clears the words only: preferences, installed services and the languages already applied
// elsewhere stay as they are.
void UiLanguageReset() { s_words = LanguageWords{}; }
