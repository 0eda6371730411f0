/*
 * Keeps the table of replaceable calls for accounts, mail, web pages, sound, server status and
 * random bytes, and registers the post-login dialog procedures with the login frame. The live
 * table starts as a copy of the defaults; ActPostLoginSetServices replaces it and fills the gaps,
 * and ActPostLoginGetServices hands out a reference to it, so whoever holds that reference sees a
 * later replacement too. ActPostLoginInstall does not touch the table.
 */
#include "ui/postlogin/actpostlogin.h"

#include "base/crypt/crypt.h"
#include "base/file/file.h"
#include "base/services/url.h"
#include "engine/sound/sndmain.h"
#include "game/const/gametable.h"
#include "game/mission/missioncli.h"
#include "net/cli/gcapi.h"
#include "net/cli/gclogin.h"
#include "net/cli/gcloginflow.h"
#include "net/gamelib/gamelib.h"
#include "sys/portal/portal.h"
#include "ui/login/actlogin.h"
#include "ui/shell/uiapi.h"

#include <cstdio>

namespace {

constexpr uint32_t URL_CHARS = 256;
constexpr uint32_t EMAIL_CHARS = 64;

// The clear comes first, so a portal without a list leaves names empty instead of stale. A null
// entry becomes an empty string rather than being skipped, which keeps an index in names equal to
// the index in the portal's list.
void DefaultGetGameAccounts(std::vector<std::u16string>* names) {
    names->clear();
    PortalGameAccountList list{};
    GcGetPortalGameAccounts(&list);
    if (!list.names)
        return;
    for (uint32_t i = 0; i < list.count && i < ACT_GAME_ACCOUNTS_MAX; ++i)
        names->emplace_back(list.names[i] ? list.names[i] : u"");
}

void DefaultSecondaryAuth(const char16_t* code, uint32_t remember) {
    // The portal copies the code before it returns.
    GcPortalSecondaryAuth(const_cast<char16_t*>(code), remember);
}

// The local copy is scratch space; just the result reaches the caller.
uint32_t DefaultValidateEmail(const char16_t* address) {
    char16_t copy[EMAIL_CHARS] = {};
    return uint32_t(EmailValidate(copy, address, EMAIL_CHARS, 0));
}

// The result points into one static buffer: the next call overwrites it, so a caller that needs
// two addresses must copy the first.
const char16_t* DefaultGetUrl(uint32_t urlId) {
    static char16_t wide[URL_CHARS];
    char url[URL_CHARS] = {};
    UrlGet(urlId, URL_CHARS, url);
    uint32_t i = 0;
    // Stops after 255 characters to leave room for the terminator. Going through uint8_t prevents
    // sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; url[i] && i + 1 < URL_CHARS; ++i)
        wide[i] = char16_t(uint8_t(url[i]));
    wide[i] = 0;
    return wide;
}

void DefaultPlaySound(uint32_t fileId) {
    char16_t name[3];
    FormatArchiveFileId(fileId, name);
    UiPlaySound(name, nullptr);
}

// Filled by position, so the order here must follow the member order of ActPostLoginServices.
const ActPostLoginServices s_defaults = {
    DefaultGetGameAccounts,
    MissionCliGetCharacterName,
    DefaultSecondaryAuth,
    GcResendValidationEmail,
    GcChangeEmail,
    GcGetAccountNameText,
    DefaultValidateEmail,
    DefaultGetUrl,
    UiOpenUrlW,
    DefaultPlaySound,
    GcGetServerStatus,
    ConstWeeklyRotationA,
    ConstWeeklyRotationB,
    [](void* data, uint32_t bytes) { CryptRandomFill(data, bytes); },
};

ActPostLoginServices s_services = s_defaults;

template <class T>
void Fill(T& member, T fallback) {
    if (!member)
        member = fallback;
}

}  // namespace

void ActPostLoginSetServices(const ActPostLoginServices* services) {
    // Null brings the defaults back. The struct is copied, so the caller may drop its own; a table
    // with just playSound set keeps that and takes the other 13 from the defaults.
    s_services = services ? *services : s_defaults;
    Fill(s_services.getGameAccounts, s_defaults.getGameAccounts);
    Fill(s_services.getCharacterName, s_defaults.getCharacterName);
    Fill(s_services.portalSecondaryAuth, s_defaults.portalSecondaryAuth);
    Fill(s_services.resendValidationMail, s_defaults.resendValidationMail);
    Fill(s_services.changeEmail, s_defaults.changeEmail);
    Fill(s_services.getAccountEmail, s_defaults.getAccountEmail);
    Fill(s_services.validateEmail, s_defaults.validateEmail);
    Fill(s_services.getUrl, s_defaults.getUrl);
    Fill(s_services.openUrl, s_defaults.openUrl);
    Fill(s_services.playSound, s_defaults.playSound);
    Fill(s_services.getServerTerritory, s_defaults.getServerTerritory);
    Fill(s_services.rotationA, s_defaults.rotationA);
    Fill(s_services.rotationB, s_defaults.rotationB);
    Fill(s_services.randomFill, s_defaults.randomFill);
}

const ActPostLoginServices& ActPostLoginGetServices() { return s_services; }

void ActPostLoginInstall() {
    ActFrLoginDialogClasses classes{};
    classes.eula = ActDlgEulaProc;
    classes.matrixCard = ActDlgMatrixCardProc;
    classes.changeEmail = ActCtlChangeEmailProc;
    classes.validationError = ActDlgValidationErrorProc;
    classes.chooseAccount = ActDlgChooseAccountProc;
    classes.accessCode = ActDlgAccessCodeProc;
    classes.motd = ActMotdProc;
    ActFrLoginSetDialogClasses(&classes);
}
