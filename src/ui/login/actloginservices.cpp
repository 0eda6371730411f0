#include "ui/login/actlogin.h"

#include "base/os/install/install.h"
#include "base/os/oslocale.h"
#include "base/rtl/log/log.h"
#include "client/param/param.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/cli/gclogin.h"
#include "net/cli/gcloginflow.h"
#include "ui/controls/uictldlg.h"
#include "ui/shell/uiapi.h"

#include <cstdio>
#include <cstring>

namespace {

// The error box: text 1240 holds the error's text and its code in three
// digits.
constexpr uint32_t TEXT_ERROR_BOX = 1240;
constexpr uint32_t TEXT_LOGIN_FAILED = 1262;
constexpr uint32_t ERROR_BOX_STYLES = DLG_MSG_STYLE_BTN_A | DLG_MSG_STYLE_KEEP_OPEN;
constexpr uint32_t TEXT_OK = 23;

// The error box until the game's error dialogs take over: the game's
// message dialog with one button, which tells the parent it was closed.
int32_t ErrorBoxProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        FrameClassInitMsg* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = UiDlgMsgProc;
        init->baseCreateParam = init->createParam;
        *init->styles |= ERROR_BOX_STYLES;
        return 0;
    }
    case FRAME_MSG_CREATE:
        FrameAddClass(hdr->frameId, UiCtlDlgProc, 0);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

FrameId DefaultShowError(FrameId parent, int32_t childCode, uint32_t /*context*/, const uint8_t* record,
                         uint32_t textId, const char16_t* literal) {
    uint32_t code = 0;
    if (record)
        std::memcpy(&code, record, sizeof(code));
    char16_t digits[12] = {};
    char ascii[12];
    std::snprintf(ascii, sizeof(ascii), "%03u", code);
    for (uint32_t i = 0; ascii[i] && i + 1 < 12; ++i)
        digits[i] = char16_t(ascii[i]);
    // Text id 0 with a literal: a coded text the caller made (a notice of
    // several parts), shown as it stands.
    const char16_t* inner = record                         ? TextEncodeId(TEXT_LOGIN_FAILED)
                            : literal && !textId           ? literal
                            : literal                      ? TextEncode(textId, TEXT_PARAM_LITERAL_FIRST, literal, 0)
                                                           : TextEncodeId(textId);
    if (!record && literal && !textId && !TextValidateCoded(literal)) {
        LogMsg(LOG_SEVERITY_ERROR, "Login: an error box's text is not coded text; not shown");
        return 0;
    }
    const char16_t* text = record ? TextEncode(TEXT_ERROR_BOX, TEXT_PARAM_SEGMENT_FIRST, inner,
                                               TEXT_PARAM_LITERAL_FIRST + 1, digits, 0)
                                  : inner;
    // A modal pop-up: the dialog it reports to stays disabled while it is
    // open, and a disabled parent would keep the mouse and the keys from an
    // ordinary child, so the box could never be closed.
    const FrameId box = FrameCreate(parent, FRAME_STYLE_POPUP | FRAME_STYLE_MODAL, childCode, ErrorBoxProc,
                                    reinterpret_cast<uintptr_t>(text), nullptr);
    FrameSendMsg(box, DLG_MSG_MSG_SET_BTN2_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_OK)), nullptr);
    FrameSetFocus(box);
    return box;
}

void DefaultRunNetworkDiag(const char16_t* /*logPath*/) {
    // The diagnostic runs as the program's own "-diag" start; from inside a
    // running game there is nothing to start it with yet.
    LogMsg(LOG_SEVERITY_INFO, "Login: network diagnostic requested");
}

ActLoginPlayerNameProc s_playerName = nullptr;

void DefaultGetPlayerName(char16_t* name, uint32_t chars) {
    if (!chars)
        return;
    name[0] = 0;
    if (s_playerName)
        s_playerName(name, chars);
    name[chars - 1] = 0;
}

int32_t DefaultGetLocaleCountry() {
    // The start-up's locale word: 0 for the United States and Canada, 1 for
    // Korea, -1 elsewhere.
    return OsGetUserCountry();
}

const ActLoginServices s_defaults = {
    GcLogin,
    GcLogout,
    GcApiCancel,
    GcGetServerStatus,
    GcGetHomeRegion,
    GcSetPasswordLength,
    [] {},
    MissionCliResetAccessMasks,
    [](uint8_t version) { GcSendAgreement(version); },
    [](const void* answer) { GcSendAccessCode(static_cast<const char16_t*>(answer)); },
    GcChooseGameAccount,
    UiOpenUrlById,
    InstallGetUserDataPath,
    DefaultRunNetworkDiag,
    ParamGetString,
    DefaultGetLocaleCountry,
    OsGetUserLanguage,
    InstallGetTerritory,
    DefaultShowError,
    [](uint32_t fadeMs) { SndStopAll(fadeMs); },
    GcGetAccountNameText,
    DefaultGetPlayerName,
};

ActLoginServices s_services = s_defaults;

template <class T>
void Fill(T& member, T fallback) {
    if (!member)
        member = fallback;
}

}  // namespace

void ActLoginSetServices(const ActLoginServices* services) {
    s_services = services ? *services : s_defaults;
    Fill(s_services.login, s_defaults.login);
    Fill(s_services.logout, s_defaults.logout);
    Fill(s_services.apiCancel, s_defaults.apiCancel);
    Fill(s_services.getServerTerritory, s_defaults.getServerTerritory);
    Fill(s_services.getHomeRegion, s_defaults.getHomeRegion);
    Fill(s_services.setPasswordLength, s_defaults.setPasswordLength);
    Fill(s_services.resetFriends, s_defaults.resetFriends);
    Fill(s_services.resetAccessMasks, s_defaults.resetAccessMasks);
    Fill(s_services.sendEulaAccepted, s_defaults.sendEulaAccepted);
    Fill(s_services.sendMatrixCardAnswer, s_defaults.sendMatrixCardAnswer);
    Fill(s_services.chooseGameAccount, s_defaults.chooseGameAccount);
    Fill(s_services.openUrlById, s_defaults.openUrlById);
    Fill(s_services.getUserDataPath, s_defaults.getUserDataPath);
    Fill(s_services.runNetworkDiag, s_defaults.runNetworkDiag);
    Fill(s_services.getSwitch, s_defaults.getSwitch);
    Fill(s_services.getLocaleCountry, s_defaults.getLocaleCountry);
    Fill(s_services.getOsLanguage, s_defaults.getOsLanguage);
    Fill(s_services.getInstallTerritory, s_defaults.getInstallTerritory);
    Fill(s_services.showError, s_defaults.showError);
    Fill(s_services.stopSounds, s_defaults.stopSounds);
    Fill(s_services.getAccountEmail, s_defaults.getAccountEmail);
    Fill(s_services.getPlayerName, s_defaults.getPlayerName);
}

const ActLoginServices& ActLoginGetServices() { return s_services; }

void ActLoginDataWipe(ActLoginData* data) {
    volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < sizeof(*data); ++i)
        bytes[i] = 0;
}

void ActLoginSetPlayerNameSource(ActLoginPlayerNameProc proc) { s_playerName = proc; }
