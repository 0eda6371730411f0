// The actions' test fixture: real character views on the agent views'
// fixture, the trigger clock moved by hand through the views' frame, and
// the animation control and the other calls of the actions recorded with
// the sequences (their hit, release and end events) given by the test.
#pragma once

#include "base/rtl/log/log_testing.h"
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avfallback.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avtrigger.h"
#include "engine/agentview/avdevice_fixture.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

// Stands in for the animation control and skill data behind the actions, so a test can script
// sequences and read back what the actions did. A test fills m_act with sequences and skills; the
// static functions of ActTestCalls answer from it and log into it through g_actWorld, which SetUp
// points at m_act. Step moves the trigger clock, and Triggers, ActionTriggers and Msgs then show
// what is pending or was sent. SetUp must run before an action makes one of these calls, since
// they use g_actWorld without a null check.
struct ActTestSeq {
    uint32_t seqId;
    uint32_t index;
    float length;
    // Infinity means the sequence has no such event. Tests fill the struct by position, so {0x41,
    // 5, 1.0f, 0.6f} sets the hit alone, and giving an end time means writing infinity for the
    // release first.
    float hit = std::numeric_limits<float>::infinity();       // event 1
    float release = std::numeric_limits<float>::infinity();   // event 19
    float end = std::numeric_limits<float>::infinity();       // event 21
};

struct ActTestWorld {
    std::map<uint32_t, ActTestSeq> byAnimation;
    // Serves both FindSkill and PickVariant, so one entry here answers either lookup.
    std::map<uint32_t, uint32_t> variants;   // sequence id -> index
    std::map<uint32_t, AvSkillRow> skills;
    std::vector<std::string> calls;
    std::vector<uint32_t> ghosts;
    uint32_t flinches = 0;
    uint32_t impacts = 0;
    // The actions' and effects' messages to the windows: id and words.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> msgs;

    // EventTime and Length get only a sequence index, while the map is keyed by animation, hence
    // the search. If two entries share an index, the one with the lowest animation wins.
    const ActTestSeq* ByIndex(uint32_t index) const {
        for (const auto& [animation, seq] : byAnimation)
            if (seq.index == index)
                return &seq;
        return nullptr;
    }
};

inline ActTestWorld* g_actWorld = nullptr;

// The arguments arrive as doubles, so the format needs floating conversions: %g prints 41 as "41",
// while %u would be undefined. Arguments beyond the format's conversions are ignored, and text
// over 127 characters is cut.
inline std::string ActFormat(const char* format, double a = 0, double b = 0, double c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

struct ActTestCalls {
    static bool Choose(CCharView*, uint32_t animation, uint32_t* seqId, uint32_t* index) {
        auto it = g_actWorld->byAnimation.find(animation);
        if (it == g_actWorld->byAnimation.end())
            return false;
        *seqId = it->second.seqId;
        *index = it->second.index;
        return true;
    }
    static bool FindSkill(CCharView*, uint32_t code, uint32_t* index) {
        auto it = g_actWorld->variants.find(code);
        if (it == g_actWorld->variants.end())
            return false;
        *index = it->second;
        return true;
    }
    static uint32_t PickVariant(CCharView*, uint32_t seqId, uint32_t) {
        auto it = g_actWorld->variants.find(seqId);
        return it == g_actWorld->variants.end() ? SEQ_NONE : it->second;
    }
    // An unlisted index or any kind other than 1, 19 and 21 gives infinity, the same answer as a
    // sequence without that event.
    static float EventTime(CCharView*, uint32_t index, uint32_t kind) {
        const ActTestSeq* seq = g_actWorld->ByIndex(index);
        const float inf = std::numeric_limits<float>::infinity();
        if (!seq)
            return inf;
        return kind == 1 ? seq->hit : kind == 19 ? seq->release : kind == 21 ? seq->end : inf;
    }
    static float Length(CCharView*, uint32_t index) {
        const ActTestSeq* seq = g_actWorld->ByIndex(index);
        return seq ? seq->length : 1.0f;
    }
    static void Play(CCharView* view, uint32_t animation) {
        view->m_animation = animation;
        g_actWorld->calls.push_back(ActFormat("play %g", animation));
    }
    // Four decimals hide float rounding: a length of 0.5 / 0.6 for animation 41 logs "set 41
    // 0.8333". A length that is not finite gets fixed text, as printf may spell infinity in more
    // than one way.
    static void Set(CCharView* view, uint32_t animation, uint32_t, uint32_t, float length) {
        view->m_animation = animation;
        g_actWorld->calls.push_back(std::isfinite(length) ? ActFormat("set %g %.4f", animation, length)
                                                          : ActFormat("set %g inf", animation));
    }
    // Unlike Play and Set, this leaves m_animation as it was.
    static void Sequence(CCharView*, uint32_t seqId, uint32_t, float) {
        g_actWorld->calls.push_back(ActFormat("sequence %g", seqId));
    }
    static void MoveOrIdle(CCharView* view) {
        view->m_animation = 2;
        g_actWorld->calls.push_back("idle");
    }
    static void Flinch(CCharView*, bool) { ++g_actWorld->flinches; }
    static void Impact(CCharView*, CCharView*, uint32_t, bool, bool) { ++g_actWorld->impacts; }
    static void Ghost(CCharView*, uint32_t file, uint32_t, uint32_t, AgentId) { g_actWorld->ghosts.push_back(file); }
    static bool Skill(uint32_t skill, AvSkillRow* out) {
        auto it = g_actWorld->skills.find(skill);
        if (it == g_actWorld->skills.end())
            return false;
        *out = it->second;
        return true;
    }
    // Effect 1587 becomes file 101587, so a ghost asked for by effect is distinct from one given a
    // direct file number such as 22223.
    static uint32_t EffectFile(uint32_t effect) { return 100000 + effect; }
};

class AvActionFixture : public AvViewFixture {
protected:
    static void RecordAct(uint32_t id, void* msg, void* out) {
        // The size of each recorded message in 32-bit words. RecordAct copies that many from msg,
        // so a count larger than the real message would read past its end.
        static const std::map<uint32_t, uint32_t> WORDS = {
            {UI_MSG_AGENT_SKILL_FINISHED, 2}, {UI_MSG_AGENT_SKILL_STOPPED, 2}, {UI_MSG_AGENT_SKILL_ACTIVATE, 4},
            {UI_MSG_AGENT_CONDITION_CHANGED, 3}, {UI_MSG_AGENT_STATUS_DOT, 2}, {UI_MSG_AGENT_DAMAGE_MONITOR, 2},
            {UI_MSG_AGENT_LEVEL_CHANGED, 2}};
        auto it = WORDS.find(id);
        if (g_actWorld && it != WORDS.end() && msg) {
            std::vector<uint32_t> words(it->second);
            // The words are raw bits; a float among them has to be read back with a bit cast.
            std::memcpy(words.data(), msg, it->second * 4);
            g_actWorld->msgs.push_back({id, words});
        }
        // Messages not listed in WORDS still reach the base fixture's record, which Sent reads.
        Record(id, msg, out);
    }
    std::vector<std::vector<uint32_t>> Msgs(uint32_t id) const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& [msgId, words] : m_act.msgs)
            if (msgId == id)
                out.push_back(words);
        return out;
    }

    void SetUp() override {
        AvViewFixture::SetUp();
        m_gr = AvTestDeviceOpen();
        // A failure here leaves SetUp at once and skips the test body, but TearDown still runs,
        // with m_gr null.
        ASSERT_TRUE(m_gr);
        // The views start again with the device there.
        AvShutdown();
        AvInit();
        AvActionInit();
        AvSetCamera({0, -1000, -500}, {0, 0, 0});
        // Set before the calls are installed, because they dereference it unchecked.
        g_actWorld = &m_act;
        AvSetBroadcast(RecordAct);
        AvCharActCalls calls{};
        calls.choose = ActTestCalls::Choose;
        calls.findSkillSequence = ActTestCalls::FindSkill;
        calls.pickVariant = ActTestCalls::PickVariant;
        calls.eventTime = ActTestCalls::EventTime;
        calls.seqLength = ActTestCalls::Length;
        calls.playAnimation = ActTestCalls::Play;
        calls.setAnimation = ActTestCalls::Set;
        calls.playSequence = ActTestCalls::Sequence;
        calls.playMoveOrIdle = ActTestCalls::MoveOrIdle;
        calls.flinch = ActTestCalls::Flinch;
        calls.impactSound = ActTestCalls::Impact;
        calls.queueGhost = ActTestCalls::Ghost;
        calls.skillData = ActTestCalls::Skill;
        calls.effectFile = ActTestCalls::EffectFile;
        AvSetCharActCalls(&calls);
    }
    // The views shut down while the calls and m_act are still in place, and the calls are removed
    // before g_actWorld is cleared. The null check in RecordAct covers a broadcast after that. The
    // device closes only once views and models are down.
    void TearDown() override {
        AvActionShutdown();
        AvShutdown();
        AvSetCharActCalls(nullptr);
        g_actWorld = nullptr;
        ModelShutdown();
        AvTestDeviceClose(&m_gr);
        AvViewFixture::TearDown();
    }

    // A failed creation is recorded without stopping the test and can return null, so callers
    // assert on the result.
    CCharView* AddChar(AgentId id, float x, float y) {
        MakeAgent(id, x, y);
        EXPECT_TRUE(AvCharCreate(id, 1));
        auto* view = static_cast<CCharView*>(AvCharFind(id));
        if (view)
            view->SetFlag(AV_FLAG_ANIMATED, true);
        return view;
    }
    // One frame of the views: the trigger clock moves on, then every view
    // takes its step.
    void Step(float seconds) { AvFrameUpdate(seconds); }
    // Runs whole frames, so it can overshoot: 0.25 s in frames of 0.1 s takes three steps, 0.3 s
    // in all. The small tolerance keeps a rounding shortfall in t from adding one more frame.
    void StepFor(float seconds, float frame = 0.01f) {
        for (float t = 0; t < seconds - 1e-6f; t += frame)
            Step(frame);
    }
    // The kinds of trigger the actions make (the animation control makes
    // its own beside them: idles, ends of animations, combat).
    static bool ActionKind(uint32_t kind) {
        // A kind missing from this list is invisible to Triggers and ActionTriggers, so a test
        // expecting no triggers left would pass with one still pending.
        switch (kind) {
        case TRIGGER_RELEASE_MODEL:
        case TRIGGER_SWING_START:
        case TRIGGER_ACTIVATION_START:
        case TRIGGER_HIT:
        case TRIGGER_ATTACK_END:
        case TRIGGER_HIT_RELEASE:
        case TRIGGER_HIT_FLASH_END:
        case TRIGGER_PROJECTILE_ARRIVED:
        case TRIGGER_PICK_UP:
        case TRIGGER_SWING_SOUND: return true;
        default: return false;
        }
    }
    static uint32_t ActionTriggers(CCharView* view) {
        uint32_t count = 0;
        for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            count += ActionKind(t->GetType());
        return count;
    }
    // The view's pending triggers of the actions: kind and seconds from now.
    std::vector<std::pair<uint32_t, float>> Triggers(CCharView* view) {
        std::vector<std::pair<uint32_t, float>> out;
        for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (ActionKind(t->GetType()))
                out.push_back({t->GetType(), float(t->FireTime() - TriggersClock())});
        // Sorted by time because tests compare by position; the stable sort keeps triggers due at
        // the same moment in list order.
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return out;
    }
    std::vector<AvSentMsg> Sent(uint32_t id) const {
        std::vector<AvSentMsg> out;
        for (const AvSentMsg& m : m_sent)
            if (m.id == id)
                out.push_back(m);
        return out;
    }

    HGrDevice m_gr = nullptr;
    // The test framework builds a new fixture object for each test, so scripts and records start
    // empty.
    ActTestWorld m_act;
};
