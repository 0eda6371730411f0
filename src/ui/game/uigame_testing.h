// The fixture of every game-window test. Linked as ui_game_testing; never
// in the product.
//
// UiGameTest is the frame harness (frametest::FrameTest: manual turns, fake
// clock, recording graphics) with a scripted game world around it:
// - the agent views are their module's scripted stand-in (AvFake*), reset
//   for every test; AddCharacter and SetPlayer script them and the
//   character client together;
// - the character, item, party, trade, friend, guild and communication
//   clients and the chat edit line's state answer from World()
//   (uigame_world.h), empty for every test;
// - the mission client is the real one: SetPlace puts the player on a map
//   (the game context stays current between turns, so that windows driven
//   from the test body may call it);
// - the calls the windows make of the clients are recorded with their
//   arguments (Requests()), the sounds played by path and flags (Sounds());
// - a probe frame keeps the broadcasts of the ids a test probes, with a copy
//   of each record (Broadcasts()), and always those that open web addresses
//   and change preferences (OpenedUrls(), PrefChanges());
// - coded texts are compared as "#id(args)" (UiGameTextOf);
// - instance counters and class-wide resources that a window registers
//   (UiGameRegisterCounter, UiGameRegisterResource) must be back to zero at
//   teardown; UiGameCheckClean says which are not;
// - UiGameTerrainHeight is the analytic ground of the test map.
#pragma once

#include "base/rtl/context/prop.h"
#include "engine/agentview/agentview_testing.h"
#include "engine/frame/frame_testing.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndparts_testing.h"
#include "game/mission/missioncli_testing.h"
#include "ui/game/uigame_world.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uigametest {

// A coded text as "#id(arg,arg)": numbers in decimal, literals in double
// quotes, nested texts as their own "#id(...)", joined texts with "+";
// "(null)" for none and "(bad)" where the text breaks the grammar.
std::u16string UiGameTextOf(const char16_t* coded);

// One broadcast the probe saw: the message word (a value, or the record's
// address during the call) and a copy of the record's bytes.
struct UiGameBroadcast {
    uint32_t msgId;
    uintptr_t word;
    std::vector<uint8_t> record;

    template <class TRecord>
    TRecord As() const {
        TRecord out{};
        std::memcpy(&out, record.data(), std::min(sizeof(out), record.size()));
        return out;
    }
};

struct UiGamePrefChange {
    uint32_t msgId;   // UI_MSG_PREF_*_CHANGED
    uint32_t pref;
    uint32_t value;   // the window record's flags for a window
    bool operator==(const UiGamePrefChange& other) const = default;
};

// A counter a window keeps (single-instance dialogs' s_instance) or a
// class-wide handle (image lists, materials) that must be 0 once its last
// frame is gone. Registered for the current test only.
void UiGameRegisterCounter(const char* name, const uint32_t* counter);
// held answers whether the resource is still there.
void UiGameRegisterResource(const char* name, std::function<bool()> held);
// A handle variable (image list, material, texture): held while not null.
template <class THandle>
void UiGameRegisterResource(const char* name, THandle* const* handle) {
    UiGameRegisterResource(name, [handle] { return *handle != nullptr; });
}
// What is not back to zero, one line each; empty when all is clean.
std::vector<std::string> UiGameCheckClean();

// The test map's ground: gentle hills whose height and slope are known at
// every point, for camera and placement tests.
float UiGameTerrainHeight(float x, float y);
void UiGameTerrainGradient(float x, float y, float* dx, float* dy);

// A sound a window played: its file's path and the play flags.
struct UiGameSound {
    std::string path;
    uint32_t flags;
    bool operator==(const UiGameSound& other) const = default;
};

class UiGameTest : public frametest::FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // One turn, as the harness's; the game context stays current after it.
    void Step(uint32_t ms = 16);

    // A character agent of the agent views, standing on the test map's
    // ground, and known to the character client (whose record it answers).
    UiGameCharacter& AddCharacter(uint32_t agentId, float x = 0, float y = 0, uint32_t allegiance = 1);
    // The player's own character (added as a character first when needed),
    // the character of playerId, which the mission client reports too.
    void SetPlayer(uint32_t agentId, uint32_t playerId = 1);
    // Where the player is (the mission client's answers).
    void SetPlace(const MissionCliTestPlace& place);
    UiGameWorld& World() { return UiGameGetWorld(); }
    std::vector<UiGameSound> Sounds() const;

    // Keeps every broadcast of msgId with recordBytes of its record (0: the
    // message passes a value).
    void Probe(uint32_t msgId, uint32_t recordBytes = 0);
    std::vector<UiGameBroadcast>& Broadcasts() { return m_broadcasts; }
    std::vector<UiGameBroadcast> BroadcastsOf(uint32_t msgId) const;
    std::vector<std::string>& OpenedUrls() { return m_urls; }
    std::vector<UiGamePrefChange>& PrefChanges() { return m_prefs; }
    std::vector<AvFakeCall>& Requests() { return AvFakeCalls(); }

    FrameId ProbeFrame() const { return m_probe; }

private:
    static int32_t ProbeProc(const FrameMsgHdr* hdr, void* msg, void* out);
    void OnBroadcast(uint32_t msgId, void* msg);

    PropContext* m_gameProps = nullptr;
    MissionCliTestPlace m_place;
    std::unique_ptr<CSndPartsRecorder> m_sounds;
    FrameId m_probe = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_probed;   // {id, record bytes}
    std::vector<UiGameBroadcast> m_broadcasts;
    std::vector<std::string> m_urls;
    std::vector<UiGamePrefChange> m_prefs;
};

}  // namespace uigametest
