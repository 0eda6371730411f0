// Any bytes (the 344 of a login reply, fewer or more) as UI event 14 through
// the login front frame: a login is started with a typed account and the
// pregame's password, the client core's answer is the input, and the home
// region the core reports comes from the input's last byte (regions outside
// the tables included). Whatever the reply says, the screen must end in a state it
// can leave: nothing asserts, the frame system's invariants hold, and after
// any error box is closed and the screen destroyed nothing is left.
#include "base/file/exefile.h"
#include "base/file/file.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctledit.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/text/text_testing.h"
#include "testing/fuzz_input.h"
#include "ui/login/actlogin.h"

#include "frame_fuzz_session.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

uint32_t s_homeRegion = 0xFFFFFFFF;
uint32_t s_logins = 0;

ActLoginServices Scripted() {
    ActLoginServices services{};
    services.login = [](const char16_t*, const char16_t*, const char16_t*, const char16_t*) { ++s_logins; };
    services.logout = [] {};
    services.apiCancel = [](uint32_t) {};
    services.getServerTerritory = [](int32_t* territory) -> int32_t {
        *territory = -1;
        return -1;
    };
    services.getHomeRegion = [] { return s_homeRegion; };
    services.setPasswordLength = [](uint32_t) {};
    services.resetFriends = [] {};
    services.resetAccessMasks = [] {};
    services.openUrlById = [](uint32_t) {};
    services.getUserDataPath = [](char16_t* path, uint32_t) { path[0] = 0; };
    services.runNetworkDiag = [](const char16_t*) {};
    services.getSwitch = [](uint32_t) -> const char16_t* { return u""; };
    services.getLocaleCountry = []() -> int32_t { return -1; };
    services.getOsLanguage = []() -> uint32_t { return 0; };
    services.getInstallTerritory = []() -> int32_t { return -1; };
    services.showError = [](FrameId parent, int32_t childCode, uint32_t, const uint8_t*, uint32_t,
                            const char16_t*) -> FrameId {
        return FrameCreate(parent, FRAME_STYLE_MODAL, childCode, FrameDefProc, 0, nullptr);
    };
    services.stopSounds = [](uint32_t) {};
    return services;
}

// The screen's art is looked for in an archive: an empty one of the run's
// own, made once (the session has started the file layer) and removed at
// the end.
std::string s_archivePath;
void RemoveArchive() { std::remove(s_archivePath.c_str()); }
void OpenArchiveOnce() {
    if (!s_archivePath.empty())
        return;
    s_archivePath = "/tmp/fuzz_login_reply_" + std::to_string(getpid()) + ".dat";
    std::u16string path;
    for (char c : s_archivePath)
        path += c == '/' ? u'\\' : char16_t(c);
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive)
        FuzzFail("fuzz_login_reply", "no archive", 0, 0);
    ArchiveSetDefault(archive);
    std::atexit(RemoveArchive);
}

void CloseBoxes(FrameId frame) {
    for (int32_t code : {ACT_DLG_LOGIN_CHILD_ERROR, ACT_DLG_LOGIN_CHILD_NOTICE})
        if (const FrameId box = FrameGetChild(frame, code))
            FrameNotifyParent(box, ACT_ERROR_NOTIFY_CLOSED, 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t MAX_BYTES = 4 * ACT_REPLY_BYTES;
    if (size > MAX_BYTES)
        size = MAX_BYTES;
    s_logins = 0;
    const uint8_t last = size ? data[size - 1] : 0;
    s_homeRegion = last % 10 == 9 ? 0xFFFFFFFF : uint32_t(last % 10);
    CTextSourceFake strings;
    strings.SetFallback(u"Text");
    ParamTestingParse(u"zv -prefresetlocal");
    PrefTestingReset();
    PrefLoad();
    const ActLoginServices services = Scripted();
    ActLoginSetServices(&services);
    {
        CFrameFuzzSession session("fuzz_login_reply");
        OpenArchiveOnce();
        const FrameId front = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, ActFrLoginProc, 0, nullptr);
        session.Turn();
        const FrameId dialog = ActFrLoginGetDialog(front, ACT_DLG_LOGIN);
        const FrameId control = ActLoginHostGetControl(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_HOST));
        CtlEditSetText(FrameGetChild(control, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT), u"player@example.com");
        // The pregame's request: the typed account with this password.
        ActFrLoginRequest(front, nullptr, u"secret", nullptr);
        session.Turn();
        if (s_logins != 1)
            FuzzFail("fuzz_login_reply", "the login did not start", s_logins, 0);

        std::vector<uint8_t> posted(sizeof(EventMessageHead) + size);
        const EventMessageHead head{ACT_EVENT_LOGIN, 0, uint32_t(size)};
        std::memcpy(posted.data(), &head, sizeof(head));
        if (size)
            std::memcpy(posted.data() + sizeof(head), data, size);
        session.Post(EVENT_MESSAGE, posted.data(), uint32_t(posted.size()));
        session.Turn();
        FrameCheckInvariants();
        if (FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_WAIT))
            FuzzFail("fuzz_login_reply", "the wait box outlived the reply", 0, 0);
        CloseBoxes(dialog);
        session.Turn();
        FrameCheckInvariants();
        FrameDestroy(front);
        session.Turn();
        session.Finish();
    }
    ActLoginSetServices(nullptr);
    return 0;
}
