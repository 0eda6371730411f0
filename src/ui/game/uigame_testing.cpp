/*
 * Surrounds each window test with a scripted world, recorded sound and a hidden probe frame, and
 * takes them down again in a fixed order. Broadcasts reach the probe's static procedure, which
 * passes them through s_current to the running fixture, where they are sorted into addresses,
 * preference changes and probed records. Counters and resources registered during a test sit in
 * one shared list, read at teardown and emptied before and after each test.
 */
#include "ui/game/uigame_testing.h"

#include "engine/text/textdescribe_testing.h"

#include <cmath>
#include <cstdio>

namespace uigametest {

// ---- Coded text as "#id(args)" -----------------------------------------------

std::u16string UiGameTextOf(const char16_t* coded) { return TextDescribe(coded); }

// ---- Counters and class-wide resources ----------------------------------------

namespace {

// One of counter and held is set and the other is empty, depending on which function registered
// the entry.
struct Registered {
    std::string name;
    const uint32_t* counter;
    std::function<bool()> held;
};

std::vector<Registered>& Registry() {
    static std::vector<Registered> s_registry;
    return s_registry;
}

}  // namespace

void UiGameRegisterCounter(const char* name, const uint32_t* counter) {
    Registry().push_back({name, counter, nullptr});
}

void UiGameRegisterResource(const char* name, std::function<bool()> held) {
    Registry().push_back({name, nullptr, std::move(held)});
}

// A counter "X" standing at 3 gives "X is 3, not 0". Counters are read through the registered
// pointer, so they must still exist at teardown.
std::vector<std::string> UiGameCheckClean() {
    std::vector<std::string> problems;
    for (const Registered& r : Registry()) {
        if (r.counter && *r.counter)
            problems.push_back(r.name + " is " + std::to_string(*r.counter) + ", not 0");
        if (r.held && r.held())
            problems.push_back(r.name + " is still held");
    }
    return problems;
}

// ---- The test map's ground -------------------------------------------------------

// h = 200 sin(x / 1000) cos(y / 1500): hills 400 units from crest to trough.
float UiGameTerrainHeight(float x, float y) { return 200.0f * std::sin(x / 1000.0f) * std::cos(y / 1500.0f); }

// The partial derivatives of UiGameTerrainHeight, to be changed together with it: 200 / 1000 gives
// the 0.2. At the origin the slope is 0.2 along x and 0 along y.
void UiGameTerrainGradient(float x, float y, float* dx, float* dy) {
    *dx = 0.2f * std::cos(x / 1000.0f) * std::cos(y / 1500.0f);
    *dy = -200.0f / 1500.0f * std::sin(x / 1000.0f) * std::sin(y / 1500.0f);
}

// ---- The fixture ---------------------------------------------------------------------

namespace {

// The probe's procedure is static and has no fixture of its own, so it finds the running one here.
UiGameTest* s_current = nullptr;

const uint32_t s_prefMessages[] = {UI_MSG_PREF_ENUM_CHANGED, UI_MSG_PREF_FLAG_CHANGED, UI_MSG_PREF_VALUE_CHANGED,
                                   UI_MSG_PREF_WINDOW_CHANGED};

}  // namespace

void UiGameTest::SetUp() {
    FrameTest::SetUp();
    AvFakeReset();
    UiGameWorldInstall();
    Registry().clear();
    s_current = this;
    m_sounds = std::make_unique<CSndPartsRecorder>();
    SndTestResetState();
    SndSetDevicePref(SND_PREF_MUTE);
    SndInit(1);
    // Drops what starting the sound system recorded, so that Sounds() begins with the test's own.
    m_sounds->ClearCalls();
    // The context is fetched inside a turn, and Step then makes it current again for code in the
    // test body.
    InTurn([this] { m_gameProps = PropContextGet(); });
    Step();
    m_probe = FrameCreate(0, 0, 0, ProbeProc, 0, u"UiGameProbe");
    FrameSubscribeMsg(m_probe, UI_MSG_OPEN_URL);
    for (uint32_t id : s_prefMessages)
        FrameSubscribeMsg(m_probe, id);
}

void UiGameTest::TearDown() {
    // Runs before the base teardown, so a window the test leaves open is reported if its counter
    // is not yet 0.
    for (const std::string& problem : UiGameCheckClean())
        ADD_FAILURE() << "at teardown: " << problem;
    Registry().clear();
    if (m_probe && FrameIsValid(m_probe))
        FrameDestroy(m_probe);
    m_probe = 0;
    PropContextSet(nullptr);
    m_gameProps = nullptr;
    FrameTest::TearDown();
    s_current = nullptr;
    AvFakeReset();
    UiGameWorldRemove();
    SndTestResetState();
    m_sounds.reset();
}

void UiGameTest::Step(uint32_t ms) {
    FrameTest::Step(ms);
    if (m_gameProps)
        PropContextSet(m_gameProps);
}

UiGameCharacter& UiGameTest::AddCharacter(uint32_t agentId, float x, float y, uint32_t allegiance) {
    AvFakeAgent agent{agentId};
    agent.allegiance = allegiance;
    agent.pos[0] = x;
    agent.pos[1] = y;
    agent.pos[2] = UiGameTerrainHeight(x, y);
    AvFakeAddAgent(agent);
    return World().Character(agentId);
}

void UiGameTest::SetPlayer(uint32_t agentId, uint32_t playerId) {
    // An agent that already exists keeps its position and allegiance.
    if (!AvValidate(agentId))
        AddCharacter(agentId);
    AvFakeSetControlled(agentId);
    World().Character(agentId).playerId = playerId;
    World().controlled = agentId;
    m_place.playerId = playerId;
    MissionCliTestSetPlace(m_place);
}

void UiGameTest::SetPlace(const MissionCliTestPlace& place) {
    const uint32_t playerId = m_place.playerId;
    m_place = place;
    // A place without a player id keeps the earlier one: after SetPlayer(5, 3), a place with id 0
    // still reports player 3.
    if (!m_place.playerId)
        m_place.playerId = playerId;
    MissionCliTestSetPlace(m_place);
}

std::vector<UiGameSound> UiGameTest::Sounds() const {
    // "create <path> 0x<flags> -> #n"
    std::vector<UiGameSound> sounds;
    for (const std::string& line : m_sounds->CallsStartingWith("create ")) {
        // In "create a.mp3 0x12 -> #3" the last " 0x" is at 12, so the path is the 5 characters
        // from 7 on, and stoul reads 12 in base 16 and stops at the blank. A position below 7
        // would make the length wrap around.
        const size_t flags = line.rfind(" 0x");
        if (flags == std::string::npos || flags < 7)
            continue;
        sounds.push_back({line.substr(7, flags - 7), uint32_t(std::stoul(line.substr(flags + 3), nullptr, 16))});
    }
    return sounds;
}

// If an id is probed twice, the first entry decides how many bytes are copied, since OnBroadcast
// stops at its first match. recordBytes must not exceed the real record's size.
void UiGameTest::Probe(uint32_t msgId, uint32_t recordBytes) {
    m_probed.push_back({msgId, recordBytes});
    FrameSubscribeMsg(m_probe, msgId);
}

std::vector<UiGameBroadcast> UiGameTest::BroadcastsOf(uint32_t msgId) const {
    std::vector<UiGameBroadcast> out;
    for (const UiGameBroadcast& b : m_broadcasts)
        if (b.msgId == msgId)
            out.push_back(b);
    return out;
}

int32_t UiGameTest::ProbeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Ids below UI_MSG_FIRST are the frame's own messages and need the base handling.
    if (hdr->msgId < UI_MSG_FIRST)
        return FrameCallBaseProc(hdr, msg, out);
    if (s_current)
        s_current->OnBroadcast(hdr->msgId, msg);
    return 0;
}

void UiGameTest::OnBroadcast(uint32_t msgId, void* msg) {
    if (msgId == UI_MSG_OPEN_URL && msg)
        m_urls.push_back(static_cast<const char*>(msg));
    // The window change has a different record from the other preference messages, so it is taken
    // before the loop that reads a PrefMsgValue.
    if (msgId == UI_MSG_PREF_WINDOW_CHANGED && msg) {
        const auto* window = static_cast<const PrefMsgWindow*>(msg);
        m_prefs.push_back({msgId, window->pref, window->window ? window->window->flags : 0});
    } else if (msg) {
        for (uint32_t id : s_prefMessages)
            if (id == msgId) {
                const auto* value = static_cast<const PrefMsgValue*>(msg);
                m_prefs.push_back({msgId, value->pref, value->value});
            }
    }
    for (const auto& [id, bytes] : m_probed) {
        if (id != msgId)
            continue;
        // The address is kept as a plain number for comparison; the record itself must be copied
        // now, as it may be gone after the call.
        UiGameBroadcast b{msgId, reinterpret_cast<uintptr_t>(msg), {}};
        if (bytes && msg)
            b.record.assign(static_cast<const uint8_t*>(msg), static_cast<const uint8_t*>(msg) + bytes);
        m_broadcasts.push_back(std::move(b));
        break;
    }
}

}  // namespace uigametest
