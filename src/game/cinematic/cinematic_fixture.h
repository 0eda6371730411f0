// The cinematic client's test fixture: a property context of its own, the
// services recorded as lines, the windows' messages recorded the same way,
// a game camera that answers the camera query (or not), characters bound
// to agents whose views stand at known points, and helpers that send the
// server's messages through the client's handlers.
#pragma once

#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop_testing.h"
#include "engine/text/text.h"
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinematicmsg.h"
#include "game/cinematic/cinematicmsgs.h"
#include "game/cinematic/cinematic_internal.h"
#include "game/cinematic/cinematicservices.h"
#include "game/cinematic/cinescript_testing.h"
#include "game/comm/commcli.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace cinetest {

// Lets a test drive the cinematic client without a game around it. The service table and the
// broadcast watch turn calls into text lines in s_lines, and Send keeps the ids of sent messages
// in s_sent. CinematicFixture installs these hooks in SetUp, passes records straight to the
// handlers CinematicMsgHandler returns, and steps the playback with Update; Heard then hands over
// the lines and empties the list. A script has to be received before Bind, Start or Group, because
// their handlers check for one. The recorders are process-wide, so SetUp resets them for every
// test.
inline std::vector<std::string> s_lines;
inline bool s_answerCamera = true;
inline float s_cameraEye[3] = {0, 0, 0};
inline float s_cameraLook[3] = {0, 0, 0};
// The handle the next recorded play returns. Counting from 1 keeps handles nonzero and distinct,
// so a later stop or volume line tells which sound it means.
inline uintptr_t s_nextSound = 1;

// Rounding to three decimals first keeps small float errors out of expected strings. %g then
// leaves six significant digits, so 1234.567 prints as 1234.57, and a tiny negative such as
// -0.0001 prints as -0.
inline std::string F(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(std::round(v * 1000.0f) / 1000.0f));
    return text;
}
inline std::string U(uint32_t v) { return std::to_string(v); }
inline void Line(const std::string& line) { s_lines.push_back(line); }

// Agents 100 to 199 have views at (agent, 2 * agent, 1000), 50 high.
inline bool ViewPosition(uint32_t agent, float out[3]) {
    // Outside the range the output is left untouched. Agent 120 gives (120, 240, 1000); agents 99
    // and 200 have no view.
    if (agent < 100 || agent >= 200)
        return false;
    out[0] = float(agent);
    out[1] = float(2 * agent);
    out[2] = 1000.0f;
    return true;
}

// Entries match the members of CinematicCliServices by position, so a service added or moved there
// needs the same change here. Queries answer fixed values a test can predict: the volume of sound
// type 2 is 0.5 + 0.1 * 2 = 0.7. The height entry must keep the agent range of ViewPosition.
inline const CinematicCliServices kRecording = {
    [] { Line("map pause"); },
    [] { Line("map resume"); },
    [] { return 33u; },
    [](float, float) { return 7.0f; },
    [](uint32_t a, uint32_t b, float s) { Line("env fade " + U(a) + " " + U(b) + " " + F(s)); },
    [](uint32_t f) { Line("terrain updates " + U(f)); },
    [] { Line("views begin"); },
    [] { Line("views end"); },
    ViewPosition,
    [](uint32_t agent) { return agent >= 100 && agent < 200 ? 50.0f : 0.0f; },
    [](uint32_t a, float o, uint32_t ms) { Line("fade " + U(a) + " " + F(o) + " " + U(ms)); },
    [](uint32_t a, uintptr_t s) { Line("lip sync " + U(a) + " sound " + U(uint32_t(s))); },
    [](uint32_t a) { Line("lip sync stop " + U(a)); },
    [](uint32_t a, uint32_t h) { Line("act " + U(a) + " " + U(h)); },
    [](uint32_t a, uint32_t s, uint32_t l, uint32_t v) {
        Line("special " + U(a) + " " + U(s) + " " + U(l) + " " + U(v));
    },
    [](uint32_t a) { Line("end special " + U(a)); },
    [](uint32_t a, uint32_t s, uint32_t o) { Line("seq " + U(a) + " " + U(s) + " " + U(o)); },
    [](uint32_t a, uint32_t s) { Line("stop seq " + U(a) + " " + U(s)); },
    [](uint32_t a, uint32_t s, float w) { Line("seq weight " + U(a) + " " + U(s) + " " + F(w)); },
    [](uint32_t type) { return 0.5f + 0.1f * float(type); },
    [](uint32_t t, float v) { Line("volume " + U(t) + " " + F(v)); },
    [](uint32_t t, float s, uint32_t ms) { Line("scale " + U(t) + " " + F(s) + " " + U(ms)); },
    [](uint32_t file, uint32_t flags, const float* p) {
        char hex[16];
        // %#x puts 0x before nonzero values only: flags 0 print as 0, flags 16 as 0x10.
        std::snprintf(hex, sizeof hex, "%#x", flags);
        Line("play " + U(file) + " " + hex +
             (p ? " at " + F(p[0]) + "," + F(p[1]) + "," + F(p[2]) : std::string(" here")));
        return s_nextSound++;
    },
    [](uintptr_t s, float v) { Line("sound volume " + U(uint32_t(s)) + " " + F(v)); },
    [](uintptr_t s, uint32_t ms) { Line("stop " + U(uint32_t(s)) + " " + U(ms)); },
    [](uint32_t key, uint32_t v) { Line("sound value " + U(key) + " " + U(v)); },
    [](void (*)(uintptr_t), uint32_t key) { Line("sound callback " + U(key)); },
    [](uint32_t key) { Line("sound callback off " + U(key)); },
    [](float s) { Line("post fade in " + F(s)); },
    [](float s) { Line("post fade out " + F(s)); },
    [](float a) { Line("blur " + F(a)); },
    [](float a, float b) { Line("levels " + F(a) + " " + F(b)); },
    [](float a, uint32_t c, float s) {
        char hex[16];
        // Six digits are a minimum: 0xff prints as 0000ff, but a value with its top byte set
        // prints longer.
        std::snprintf(hex, sizeof hex, "%06x", c);
        Line("tint " + F(a) + " " + hex + " " + F(s));
    },
    [](bool on) { Line(std::string("downloads ") + (on ? "suspended" : "resumed")); },
    [](uint32_t, AgentClassFactoryFunc) {},
};

// Writes each code unit as its decimal value and a dot, so units 65 and 256 give "65.256."; null
// and empty text both give an empty string.
inline std::string TextName(const char16_t* coded) {
    std::string out;
    for (; coded && *coded; ++coded)
        out += U(uint32_t(*coded)) + ".";
    return out;
}

inline void OnBroadcast(uint32_t msgId, void* record) {
    // The same record seen as integers and as floats; the message id decides which view is right.
    // The end and no-skip messages carry a null record, so their cases must not read through
    // either pointer.
    const auto* w = static_cast<const uint32_t*>(record);
    const auto* f = static_cast<const float*>(record);
    switch (msgId) {
    case UI_MSG_CAMERA_QUERY:
        // With the answer switched off the record stays as the sender filled it, which stands for
        // a game without a camera.
        if (s_answerCamera) {
            auto* q = static_cast<UiMsgCameraQuery*>(record);
            std::copy(s_cameraEye, s_cameraEye + 3, q->eye);
            std::copy(s_cameraLook, s_cameraLook + 3, q->lookAt);
            *q->fov = 1.0f;
        }
        break;
    case UI_MSG_CINEMATIC_START: Line("ui start " + U(w[0])); break;
    case UI_MSG_CINEMATIC_END: Line("ui end"); break;
    case UI_MSG_CINEMATIC_SKIP_VOTES: Line("ui votes " + U(w[0]) + " " + U(w[1])); break;
    case UI_MSG_CINEMATIC_NO_SKIP: Line("ui no skip"); break;
    case UI_MSG_CINEMATIC_FADE_IN: Line("ui fade in " + F(f[0])); break;
    case UI_MSG_CINEMATIC_FADE: {
        const auto* fade = static_cast<const UiMsgCinematicFade*>(record);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", fade->argb);
        Line("ui fade " + F(fade->seconds) + " " + hex + " " + U(fade->mode));
        break;
    }
    case UI_MSG_CINEMATIC_TEXT: {
        const auto* text = static_cast<const UiMsgCinematicText*>(record);
        Line("ui text " + TextName(text->codedText) + " " + U(text->milliseconds));
        break;
    }
    case UI_MSG_CINEMATIC_TITLE: {
        const auto* title = static_cast<const UiMsgCinematicTitle*>(record);
        Line("ui title " + TextName(title->codedText) + " " + TextName(title->codedSubText) + " " +
             U(title->milliseconds));
        break;
    }
    case UI_MSG_CAMERA_SHAKE: Line("ui shake " + F(f[0]) + " " + F(f[1])); break;
    case UI_MSG_CAMERA_SHAKE_WAVE: Line("ui wave " + F(f[0]) + " " + F(f[1]) + " " + F(f[2])); break;
    default: break;
    }
}

inline std::vector<uint8_t> s_sent;
// Keeps only the low byte of the record's leading id. That is enough for the skip request, 105,
// but an id of 256 would be stored as 0.
inline void Send(MsgConn*, uint32_t, const void* record) { s_sent.push_back(uint8_t(*static_cast<const uint32_t*>(record))); }

struct Camera {
    float eye[3];
    float lookAt[3];
    float fov;
    uint32_t flags;
};

// Tests call the helpers in the order the server would send: Receive, Bind where needed, Start,
// Group, then Update for each frame. Play joins Receive, Start and Group.
class CinematicFixture : public PropContextTest {
protected:
    void SetUp() override {
        static std::once_flag s_once;
        // Registration is process-wide, so it runs once, and before the base SetUp because only
        // contexts made later get the cinematic slot.
        std::call_once(s_once, [] {
            IoApiInit();
            CinematicCliRegister();
        });
        PropContextTest::SetUp();
        TimeUseRealClock();
        s_lines.clear();
        s_sent.clear();
        s_answerCamera = true;
        // The game camera 100 units east of and 100 above the point it
        // looks at (up is -z).
        SetCamera({100, 0, -100}, {0, 0, 0});
        s_nextSound = 1;
        CinematicCliSetServices(&kRecording);
        CommCliSetBroadcastWatch(OnBroadcast);
        // The connection is never used as one: Send ignores it, and it only has to be non-null for
        // CinematicCliRequestSkip to send.
        CinematicCliSetMsgConn(reinterpret_cast<MsgConn*>(this), Send);
    }
    void TearDown() override {
        // The script has to end first, while the context and the recording services are still in
        // place, since ending it calls those services. Lines written here are dropped by the next
        // SetUp.
        CinematicCliGameDisconnected();
        CinematicCliSetMsgConn(nullptr, nullptr);
        CommCliSetBroadcastWatch(nullptr);
        CinematicCliSetServices(nullptr);
        PropContextTest::TearDown();
    }

    // Give three values in each list: more would write past the arrays, fewer would leave old
    // coordinates behind.
    static void SetCamera(std::initializer_list<float> eye, std::initializer_list<float> look) {
        std::copy(eye.begin(), eye.end(), s_cameraEye);
        std::copy(look.begin(), look.end(), s_cameraLook);
    }

    // Takes the record by value so it can stamp the id, which handlers pass to their checks. The
    // second handler argument may be null because the handlers ignore it.
    template <class TRecord>
    void Deliver(TRecord msg, uint32_t id) {
        msg.id = id;
        const MsgHandler handler = CinematicMsgHandler(id);
        ASSERT_NE(handler, nullptr) << id;
        EXPECT_EQ(handler(&msg, nullptr), 1);
    }
    // The bytes must fit the record's array. An empty vector gives a count of 0, which OnChunk
    // takes as the end of the script.
    void Chunk(const std::vector<uint8_t>& bytes) {
        CinematicRecvChunk msg{};
        msg.bytesCount = uint32_t(bytes.size());
        std::copy(bytes.begin(), bytes.end(), msg.bytes);
        Deliver(msg, CINEMATIC_SMSG_CHUNK);
    }
    void Receive(const CineScriptWriter& writer) {
        for (const auto& chunk : writer.Chunks())
            Chunk(chunk);
        // The closing empty chunk is what makes the client parse the collected bytes; without it
        // no script exists.
        Chunk({});
    }
    void Bind(uint32_t token, uint32_t agent, const std::u16string& name) {
        // Zeroing the record also terminates the name, as long as the name is shorter than the
        // array.
        CinematicRecvBind msg{};
        msg.token = token;
        msg.agent = agent;
        std::copy(name.begin(), name.end(), msg.name);
        Deliver(msg, CINEMATIC_SMSG_BIND);
    }
    void Start() { Deliver(CinematicRecvStart{}, CINEMATIC_SMSG_START); }
    void Group(uint32_t group) {
        CinematicRecvPlayGroup msg{};
        msg.group = group;
        Deliver(msg, CINEMATIC_SMSG_PLAY_GROUP);
    }
    void EndMsg() { Deliver(CinematicRecvEnd{}, CINEMATIC_SMSG_END); }
    void SkipMsg() { Deliver(CinematicRecvSkip{}, CINEMATIC_SMSG_SKIP); }
    // Received, started and its group 1 playing; the lines so far dropped.
    void Play(const CineScriptWriter& writer, uint32_t group = 1) {
        Receive(writer);
        Start();
        Group(group);
        // Drops the lines of building and starting, so Heard reports only what the updates cause;
        // s_sent is kept.
        s_lines.clear();
    }
    Camera Update(float elapsed) {
        // Zeroed first because an update without a script writes only the flags; the other fields
        // then read as 0.
        Camera c{};
        CinematicCliUpdate(elapsed, c.eye, c.lookAt, &c.fov, &c.flags);
        return c;
    }
    static std::vector<std::string> Heard() {
        std::vector<std::string> out;
        // Swapping empties the shared list, so each call returns just the lines recorded since the
        // previous one.
        out.swap(s_lines);
        return out;
    }
};

// A coded text of one string id, as scripts carry them.
inline std::u16string CodedId(uint32_t id) { return TextEncodeId(id); }

}  // namespace cinetest
