// The mission client's message handlers on arbitrary server input: any id
// and any bytes go through the game channel's decoder into the handlers,
// in the game context's turns, and nothing a server sends reaches an
// assertion. Between messages the windows' reads run on what the messages
// left (clock, bars, feats, tournaments, teams, scores, observe list), and
// now and then the download layer reports the manifest done.
//
// Input: one byte (bits 0-1 the map kind, bit 2 observing), then frames of
// a u16 message id, a u16 length and that many bytes of fields.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_testing.h"
#include "game/mission/missionclock.h"
#include "game/mission/missioncontext.h"
#include "game/mission/missionservices.h"
#include "game/mission/missionteam.h"
#include "game/mission/missiontourn.h"
#include "net/cli/gcmsgdefs.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgfeed_testing.h"
#include "sys/time/sysclock_testing.h"
#include "testing/fuzz_input.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// The event system gives RunInput no fuzz bytes, so the entry point leaves them here. The bytes
// are borrowed for one call only, and null means that no input is waiting.
const uint8_t* s_data = nullptr;
size_t s_size = 0;
// The download callback last registered and not yet run, or null. A later registration replaces an
// earlier one.
bool (*s_done)() = nullptr;

// Starts from the default table, so a service not replaced below keeps its default. The stubs
// return fixed answers, which keeps a run dependent on the input alone.
MissionCliServices MakeServices() {
    MissionCliServices s = MissionCliDefaultServices();
    s.requestPlay = [](uint32_t, uint32_t, uint32_t, int32_t, const char16_t*, const uint8_t*, const uint8_t*,
                       int32_t) {};
    s.requestCharacterCreation = [] {};
    s.connectGame = [](uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) {};
    s.closeGameLink = [] {};
    s.cancel = [](uint32_t) {};
    s.setGameRegion = [](int32_t) {};
    s.getAccessWordA = [] { return uint64_t(0); };
    s.getAccessWordB = [] { return uint64_t(0); };
    s.getHomeRegion = [] { return int32_t(0); };
    s.getCurrentRegion = [] { return int32_t(0); };
    s.getGuid = []() -> const uint8_t* {
        static const uint8_t guid[16] = {};
        return guid;
    };
    s.send = [](uint32_t, const void*) { return true; };
    s.getTextLanguage = [] { return uint32_t(0); };
    s.getAudioLanguage = [] { return uint32_t(0); };
    s.mapPathsMatch = [] { return false; };
    s.downloadRequest = [](uint32_t, const uint32_t*, uint32_t) {};
    // Only stores the callback and returns false; Reads runs it on a later frame, so messages can
    // arrive between registration and completion.
    s.downloadCallWhenDone = [](bool (*callback)(), bool) {
        s_done = callback;
        return false;
    };
    s.downloadCancelCallback = [](bool (*)()) { s_done = nullptr; };
    s.downloadCancelAll = [] {};
    s.isLoadingScreen = [] { return false; };
    return s;
}
const MissionCliServices s_services = MakeServices();

// What the windows read each frame.
void Reads(uint32_t frame) {
    uint32_t value = 0;
    MissionCliGetClockTime(&value);
    // Odd frames step by 0.016 and even frames by -3.0, so the bars also meet a negative step.
    MissionCliUpdateProgressBars(frame % 2 ? 0.016f : -3.0f);
    MissionCliProgressBar bar;
    for (uint32_t id = 0; id < 33; id += 8)
        MissionCliGetProgressBar(id, &bar);
    MissionCliGetFeat(frame & 0xFFFF, frame & 0xFF, frame % 9);
    uint32_t index = 0;
    // The call advances index itself, and a null record ends the walk. Rounds asked for run from 0
    // to 2.
    while (const MissionTournRecord* t = MissionCliNextTournament(&index)) {
        MissionCliGetRoundPartyCount(t->id, frame % 3);
        MissionCliGetRoundParty(t->id, frame % 3, 0);
        if (frame % 5 == 0)
            MissionCliRequestTournamentRound(t->id, frame % 3);
    }
    MissionCliGetScoreTime(frame & 0xFF);
    // The count is read again on each pass, so the bound follows the list as it stands.
    for (uint32_t k = 0; k < MissionCliGetObserveCount(); ++k)
        MissionCliGetObserveEntry(k);
    if (MissionCliGetMap() == MISSION_MAP_GAME) {
        std::vector<uint32_t> tokens;
        MissionCliGetTeamTokens(&tokens);
        for (uint32_t token : tokens) {
            const uint32_t party = MissionCliGetTeamParty(token, 0);
            MissionCliGetPartyName(party);
            MissionCliGetPartyAccountValue(party);
            MissionCliGetPartyGuildInfo(party);
        }
    }
    if (frame % 7 == 0) {
        MissionCliRequestFeats(frame & 0xFFFF, frame & 0xFF);
        MissionCliRefreshObserveList();
        MissionCliRefreshTournamentNotice();
    }
    // Frames count from 1, so the earliest report comes after the 11th message. The slot is
    // emptied before the call; clearing it afterwards would lose a callback that done() registers
    // anew.
    if (frame % 11 == 0 && s_done) {
        bool (*done)() = s_done;
        s_done = nullptr;
        done();
    }
    TextReleaseBuffers();
}

// Runs one whole input inside a tick of the event context. With no input waiting it returns before
// touching the mission context.
void RunInput(const EventInfo*, const void*) {
    if (!s_data)
        return;
    // A fresh mission context for every input.
    MissionContext* context = MissionCliGetContext();
    // Swapping contents keeps the live context at its old address, so pointers to it stay valid,
    // while the previous input's state moves into fresh and is destroyed with it.
    auto* fresh = static_cast<MissionContext*>(MissionCliContextCreate());
    std::swap(*context, *fresh);
    MissionCliContextDestroy(fresh);
    // A callback left by the previous input must not fire into the new state.
    s_done = nullptr;
    const uint8_t* data = s_data;
    const size_t size = s_size;
    // Taken once: a further tick without new input finds null and does nothing, even after the
    // early return below.
    s_data = nullptr;
    if (size < 1)
        return;
    MissionCliTestPlace place;
    // A first byte of 5, for example, gives map kind 1 with the observer flag set.
    place.mapKind = data[0] & 3;
    place.mission = 12;
    place.playerFlags = PLAYER_FLAG_CONNECTED | (data[0] & 4 ? PLAYER_FLAG_OBSERVER : 0);
    MissionCliTestSetPlace(place);
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(GC_GAME_CHANNEL, 0, &maxBytes);
    MsgTestFeed feed(channel, maxBytes);
    uint32_t frame = 0;
    // The offset of 1 skips the byte already used for the place. The reads follow each delivery,
    // so they see every intermediate state.
    FuzzForEachFrame(data, size, 1, [&](uint32_t id, const uint8_t* body, uint32_t length) {
        feed.Deliver(id, body, length);
        Reads(++frame);
    });
    MsgChannelRelease(channel);
    MissionCliResetContext(MissionCliGetContext());
    TextReleaseBuffers();
}

// One-time setup in the event context; the stub services are in place before any message handler
// is registered.
void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, RunInput, 1000);
    MissionCliSetServices(&s_services);
    MissionCliRegisterMessages();
}

// At namespace scope because the exit handler is a captureless lambda and cannot carry the path.
std::string s_archivePath;

// Process-wide state shared by all inputs. The clock and the manual event mode are members, so
// both exist before the constructor body creates the event context.
struct World {
    // Starts 0x1000 below 2^32, so a run of inputs carries the clock past the 32-bit limit.
    SysFakeClock clock{0xFFFFF000ull};
    EventManualMode mode;
    World() {
        IoApiInit();
        // The process id keeps parallel fuzzers from sharing one archive.
        s_archivePath = "/tmp/fuzz_mission_msgs." + std::to_string(getpid()) + ".dat";
        const std::string& path = s_archivePath;
        // The archive goes with the process.
        std::atexit([] { unlink(s_archivePath.c_str()); });
        // The archive is opened by a wide path with backslashes: "/tmp/a" becomes "\tmp\a".
        // Widening char by char suffices because the path is ASCII.
        std::u16string wide;
        for (char c : path)
            wide += c == '/' ? u'\\' : char16_t(c);
        HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive) {
            std::fprintf(stderr, "fuzz_mission_msgs: no archive at %s\n", path.c_str());
            std::abort();
        }
        ArchiveSetDefault(archive);
        EventContextCreate(OnStart, 0, nullptr);
        // No input has been stored yet, so RunInput returns at once if this turn ticks it.
        EventTestRunTurn();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    // Built on the first call, before s_data is set, and never deleted, so the event context
    // serves every later input.
    static World* s_world = new World;
    s_data = data;
    s_size = size;
    // Time moves before the turn, so each input's tick sees a clock 16 ms later than the last.
    s_world->clock.AdvanceMs(16);
    EventTestRunTurn();
    return 0;
}
