// The action queue on real character views with the trigger clock moved
// frame by frame: the attack and activation timings, the waits on the
// swing's triggers with the effects they hold back, the congestion limit,
// the global sequence with its deferred calls, and a flooding server.
#include "engine/agentview/action/avaction_fixture.h"

#include <bit>

namespace {

class AvActionTest : public AvActionFixture {
protected:
    struct PendingTrigger {
        uint32_t kind;
        float in;
        uint32_t word;
    };
    std::vector<PendingTrigger> Pending(CCharView* view) {
        std::vector<PendingTrigger> out;
        for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (ActionKind(t->GetType()))
                out.push_back({t->GetType(), float(t->FireTime() - TriggersClock()),
                               uint32_t(reinterpret_cast<uintptr_t>(t->m_object))});
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.in < b.in; });
        return out;
    }
    static float Word(const std::vector<uint32_t>& words, size_t i) { return std::bit_cast<float>(words[i]); }
};

TEST_F(AvActionTest, AttackTimingsFollowTheHitEventOfTheSwing) {
    const struct {
        const char* name;
        float hitEvent;
        bool quick;
        std::vector<std::string> calls;
        std::vector<std::pair<uint32_t, float>> triggers;
    } rows[] = {
        // The hit comes at half the interval; a hit event earlier than that
        // makes the swing wait in animation 35 and then play unscaled.
        {"hit event at 0.3 s", 0.3f, false, {"play 35"}, {{4, 0.2f}, {18, 0.4f}, {8, 0.45f}, {6, 0.5f}}},
        // A later one scales the sequence to reach its hit at 0.5 s.
        {"hit event at 0.6 s", 0.6f, false, {"set %g 0.8333"}, {{18, 0.4f}, {8, 0.45f}, {6, 0.5f}}},
        // A quick attack lasts 1.25 times as long and hits at 0.4 of it; it
        // ends 0.3 of the duration after the hit.
        {"quick attack",
         0.3f,
         true,
         {"play 35"},
         {{4, 0.2f}, {18, 0.4f}, {8, 0.45f}, {6, 0.5f}, {18, 1.025f}, {7, 1.075f}}},
    };
    CCharView* a = AddChar(1, 0, 0);
    CCharView* b = AddChar(2, 100, 0);
    ASSERT_TRUE(a && b);
    AvCharSetAttackSpeed(1, 1.0f, 1.0f);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The swing: 42 for a quick attack, else 44 in the attack stance
        // (which the first attack leaves), else 41.
        const uint32_t swing = row.quick ? 42 : (a->m_animFlags & ANIM_FLAG_ATTACK_STANCE) ? 44 : 41;
        m_act.byAnimation[swing] = {0x40 + swing, swing, 1.0f, row.hitEvent};
        m_act.calls.clear();
        if (row.quick)
            AvCharMarkNextAttack(1);
        AvCharAttack(1, 2, 0);
        Step(0.001f);
        EXPECT_EQ(m_act.calls, std::vector<std::string>{ActFormat(row.calls[0].c_str(), swing)});
        const auto pending = Triggers(a);
        ASSERT_EQ(pending.size(), row.triggers.size());
        for (size_t i = 0; i < pending.size(); ++i) {
            EXPECT_EQ(pending[i].first, row.triggers[i].first) << i;
            EXPECT_NEAR(pending[i].second, row.triggers[i].second, 1e-4) << i;
        }
        // The target's view is in combat now.
        EXPECT_TRUE(b->ViewFlags() & CHAR_VIEW_COMBAT);
        StepFor(0.25f);
        if (row.calls[0] == "play 35") {
            // The swing started when the wait was over.
            EXPECT_EQ(a->m_animation, swing);
        }
        StepFor(1.0f);
        EXPECT_EQ(ActionTriggers(a), 0u);
    }
}

TEST_F(AvActionTest, ActivationTimesChooseTheAnimationAndTheTriggers) {
    const struct {
        float seconds;
        bool atOther;
        uint32_t animation;   // 0: none
        uint32_t waiting;
    } rows[] = {
        {0.05f, false, 0, 0},   // too short for an animation: trigger 6 after 0.05 s
        {0.667f, false, 52, 36}, {0.667f, true, 52, 37}, {1.5f, false, 50, 36},
        {1.5f, true, 51, 37},     {1.51f, false, 48, 36}, {1.51f, true, 49, 37},
    };
    CCharView* a = AddChar(1, 0, 0);
    ASSERT_TRUE(AddChar(2, 100, 0));
    for (uint32_t animation : {48u, 49u, 50u, 51u, 52u})
        m_act.byAnimation[animation] = {0x100 + animation, animation, 1.0f, 0.2f};
    uint32_t skill = 10;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.seconds << (row.atOther ? " at another" : " at itself"));
        m_act.skills[++skill] = {};
        m_act.skills[skill].activation = row.seconds;
        m_act.calls.clear();
        m_act.msgs.clear();
        AvCharSkillUse(1, row.atOther ? 2 : 1, skill);
        Step(0.001f);
        const auto pending = Pending(a);
        const auto msgs = Msgs(UI_MSG_AGENT_SKILL_ACTIVATE);
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0][0], 1u);
        EXPECT_EQ(msgs[0][1], skill);
        EXPECT_FLOAT_EQ(Word(msgs[0], 2), row.seconds);
        EXPECT_FLOAT_EQ(Word(msgs[0], 3), row.seconds);
        if (!row.animation) {
            EXPECT_TRUE(m_act.calls.empty());
            ASSERT_EQ(pending.size(), 1u);
            EXPECT_EQ(pending[0].kind, 6u);
            EXPECT_NEAR(pending[0].in, row.seconds, 1e-4);
        } else {
            EXPECT_EQ(m_act.calls, std::vector<std::string>{ActFormat("play %g", row.waiting)});
            ASSERT_EQ(pending.size(), 2u);
            EXPECT_EQ(pending[0].kind, 5u);
            EXPECT_NEAR(pending[0].in, row.seconds - 0.2f, 1e-4);
            EXPECT_EQ(pending[0].word >> 16 & 0xFF, row.animation);
            EXPECT_EQ(pending[1].kind, 6u);
            EXPECT_NEAR(pending[1].in, row.seconds, 1e-4);
        }
        StepFor(2.0f);
        EXPECT_EQ(ActionTriggers(a), 0u);
    }
}

TEST_F(AvActionTest, EffectsAfterAWaitingActionShowOnlyOnceItsTriggersFire) {
    CCharView* a = AddChar(1, 0, 0);
    CCharView* b = AddChar(2, 100, 0);
    ASSERT_TRUE(a && b);
    AvCharSetAttackSpeed(1, 1.0f, 1.0f);
    m_act.byAnimation[41] = {0x41, 5, 1.0f, 0.6f};
    AvCharAttack(1, 2, 0);
    AvCharAction0(1);
    AvCharDamage(2, 1, -0.3f, 0, 0);
    // The table has the newest value at once.
    EXPECT_FLOAT_EQ(CharStatShown(CharDataGet(2, false)->health), 0.7f);
    Step(0.001f);
    EXPECT_EQ(ActionSequenceCount(), 1u);   // the wait, aside but in the sequence
    EXPECT_TRUE(a->m_animFlags & ANIM_FLAG_BLOCKED);
    StepFor(0.44f);
    EXPECT_FLOAT_EQ(CharStatShown(b->DataVisible().health), 1.0f);
    EXPECT_EQ(m_act.flinches, 0u);
    StepFor(0.02f);
    // Trigger 8: the target flinches and the attacker's sound plays, the
    // number still waits for the hit.
    EXPECT_EQ(m_act.flinches, 1u);
    EXPECT_EQ(m_act.impacts, 1u);
    EXPECT_FLOAT_EQ(CharStatShown(b->DataVisible().health), 1.0f);
    StepFor(0.05f);
    EXPECT_FLOAT_EQ(CharStatShown(b->DataVisible().health), 0.7f);
    EXPECT_FALSE(a->m_animFlags & ANIM_FLAG_BLOCKED);
    EXPECT_EQ(ActionSequenceCount(), 0u);
    EXPECT_TRUE(b->m_effectQueue.Head() == nullptr);
    // The reaction ran at the hit: the release does not repeat it.
    EXPECT_EQ(m_act.flinches, 1u);
}

TEST_F(AvActionTest, ABlockedQueueGivesUpAfterSixSecondsWithOneLine) {
    CCharView* a = AddChar(1, 0, 0);
    ASSERT_TRUE(a);
    AvCharSetAttackSpeed(1, 20.0f, 1.0f);   // the hit is 10 s away
    m_act.byAnimation[41] = {0x41, 5, 20.0f, 10.0f};
    m_act.variants[0x77] = 3;
    AvCharAttack(1, 0, 0);
    AvCharAction0(1);
    AvCharEmote(1, 0x77, 0, 0);
    LogCapture log;
    Step(0.001f);
    EXPECT_TRUE(a->m_actionQueue.Head() != nullptr);
    StepFor(5.9f, 0.05f);
    EXPECT_FALSE(log.Saw(u"ActionChar queue congestion"));
    ASSERT_TRUE(a->m_actionQueue.Head());
    EXPECT_EQ(a->m_actionQueue.Head()->code, ACTION_EMOTE);
    StepFor(0.3f, 0.05f);
    uint32_t lines = 0;
    for (const std::u16string& text : log.Texts())
        lines += text.find(u"ActionChar queue congestion") != std::u16string::npos;
    EXPECT_EQ(lines, 1u);
    // The queue went on: the emote played and the late swing caught up.
    EXPECT_TRUE(a->m_actionQueue.Head() == nullptr);
    StepFor(1.0f, 0.05f);
    EXPECT_TRUE(a->m_actionSidelineQueue.Head() == nullptr);
}

void CountCall(void* context) { ++*static_cast<int*>(context); }

TEST_F(AvActionTest, DeferredCallsWaitForEverythingQueuedBeforeThem) {
    ASSERT_TRUE(AddChar(1, 0, 0));
    int calls = 0;
    AvCharRunDeferred(CountCall, &calls);
    EXPECT_EQ(calls, 1);   // nothing pending: at once
    AvCharSetAttackSpeed(1, 1.0f, 1.0f);
    // The end event at 0.9 s, scaled with the swing to 0.75 s.
    m_act.byAnimation[41] = {0x41, 5, 1.0f, 0.6f, std::numeric_limits<float>::infinity(), 0.9f};
    AvCharAttack(1, 0, 0);
    AvCharAction1(1);   // waits for the swing's end
    AvCharRunDeferred(CountCall, &calls);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ActionSequenceCount(), 3u);
    Step(0.001f);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ActionsStalled());
    StepFor(0.7f);
    EXPECT_EQ(calls, 1);
    StepFor(0.1f);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ActionSequenceCount(), 0u);
}

TEST_F(AvActionTest, AFloodOfActionsKeepsTheQueueBoundedAndTheProgramRunning) {
    CCharView* a = AddChar(1, 0, 0);
    ASSERT_TRUE(AddChar(2, 100, 0));
    AvCharSetAttackSpeed(1, 1.0f, 1.0f);
    m_act.byAnimation[41] = {0x41, 5, 1.0f, 0.3f};
    LogCapture log;
    for (uint32_t i = 0; i < 10000; ++i) {
        switch (i % 4) {
        case 0: AvCharAttack(1, 2, 0); break;
        case 1: AvCharAction0(1); break;
        case 2: AvCharDamage(2, 1, -0.0001f, 0, 0); break;
        default: AvCharEmote(1, 0x77, 0, 0); break;
        }
        uint32_t queued = 0;
        for (ActionChar* x = a->m_actionQueue.Head(); x; x = a->m_actionQueue.Next(x))
            ++queued;
        ASSERT_LE(queued, ACTION_QUEUE_LIMIT) << i;
        if (i % 1000 == 999)
            Step(0.02f);
    }
    uint32_t lines = 0;
    for (const std::u16string& text : log.Texts())
        lines += text.find(u"actions queued") != std::u16string::npos;
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 10u);
    StepFor(10.0f, 0.05f);
    EXPECT_TRUE(a->m_actionQueue.Head() == nullptr);
    EXPECT_TRUE(a->m_actionSidelineQueue.Head() == nullptr);
    EXPECT_EQ(ActionSequenceCount(), 0u);
}

TEST_F(AvActionTest, FlushingAViewFinishesEveryActionAndTrigger) {
    CCharView* a = AddChar(1, 0, 0);
    CCharView* b = AddChar(2, 100, 0);
    ASSERT_TRUE(a && b);
    AvCharSetAttackSpeed(1, 1.0f, 1.0f);
    m_act.byAnimation[41] = {0x41, 5, 1.0f, 0.3f};
    AvCharAttack(1, 2, 0);
    AvCharAction0(1);
    AvCharDamage(2, 1, -0.25f, 0, 0);
    AvCharAction1(1);
    Step(0.001f);
    a->FlushActions();
    EXPECT_TRUE(a->m_actionQueue.Head() == nullptr);
    EXPECT_TRUE(a->m_actionSidelineQueue.Head() == nullptr);
    EXPECT_EQ(ActionTriggers(a), 0u);
    EXPECT_EQ(ActionSequenceCount(), 0u);
    Step(0.01f);
    EXPECT_FLOAT_EQ(CharStatShown(b->DataVisible().health), 0.75f);
}

TEST_F(AvActionTest, InterruptsCancelTheSwingAndTellTheWindows) {
    CCharView* a = AddChar(1, 0, 0);
    ASSERT_TRUE(a);
    AvCharSetAttackSpeed(1, 1.0f, 1.0f);
    m_act.byAnimation[41] = {0x41, 5, 1.0f, 0.6f};
    m_act.skills[7] = {};
    m_act.skills[7].activation = 2.0f;
    m_act.byAnimation[48] = {0x48, 48, 2.0f, 0.5f};
    AvCharAttack(1, 0, 0);
    Step(0.001f);
    EXPECT_FALSE(Triggers(a).empty());
    AvCharAction2(1);
    Step(0.001f);
    EXPECT_TRUE(Triggers(a).empty());
    EXPECT_EQ(m_act.calls.back(), "idle");

    AvCharSkillUse(1, 1, 7);
    Step(0.001f);
    EXPECT_EQ(Triggers(a).size(), 2u);
    AvCharAction23(1);
    Step(0.001f);
    const auto stopped = Msgs(UI_MSG_AGENT_SKILL_STOPPED);
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0], (std::vector<uint32_t>{1, 7}));
    EXPECT_EQ(m_act.ghosts.back(), 22223u);
    // The activation's start (kind 5) only goes while its animation flag
    // says it is pending; the hit is gone.
    for (const auto& [kind, in] : Triggers(a))
        EXPECT_NE(kind, 6u);
    EXPECT_EQ(CharActStateOf(a).skill, 0u);
}

TEST_F(AvActionTest, ServerValuesTheActionsCannotMeanAreLoggedAndDropped) {
    CCharView* a = AddChar(1, 0, 0);
    ASSERT_TRUE(a);
    LogCapture log;
    // No attack interval yet: the attack is dropped.
    AvCharAttack(1, 0, 0);
    Step(0.001f);
    EXPECT_TRUE(log.Saw(u"attack without an attack interval"));
    EXPECT_TRUE(a->m_actionQueue.Head() == nullptr);
    EXPECT_TRUE(Triggers(a).empty());
    // Zeros and non-numbers are refused.
    AvCharSetAttackSpeed(1, 0.0f, 1.0f);
    AvCharSetAttackSpeed(1, 1.0f, 0.0f);
    AvCharSetAttackSpeed(1, std::numeric_limits<float>::quiet_NaN(), 1.0f);
    EXPECT_EQ(a->m_attackInterval, 0.0f);
    // An unknown code.
    AddAction(a, 26);
    Step(0.001f);
    EXPECT_TRUE(log.Saw(u"no valid case for action code 26"));
    // An agent without a view.
    AvCharAttack(99, 1, 0);
    EXPECT_TRUE(log.Saw(u"agent 99 has no character view"));
}

TEST_F(AvActionTest, CodeTwelveOnTheDefaultViewHoldsItsEffectsUntilItsProjectileCompletes) {
    CCharView* b = AddChar(2, 100, 0);
    ASSERT_TRUE(b);
    // A projectile of a gadget: no character view launched it.
    AvCharAction12(0, 77, 4);
    AvCharDamage(2, 0, -0.5f, 0, 0);
    ASSERT_TRUE(b->m_effectQueue.Head() != nullptr);
    EXPECT_TRUE(b->m_effectQueue.Head()->owner != nullptr);
    CompleteDefaultViewAction(78);   // another projectile
    EXPECT_TRUE(b->m_effectQueue.Head() != nullptr);
    CompleteDefaultViewAction(77);
    Step(0.01f);
    EXPECT_FLOAT_EQ(CharStatShown(b->DataVisible().health), 0.5f);
    EXPECT_TRUE(CharViewDefault()->m_actionQueue.Head() == nullptr);
}

}  // namespace

namespace {

// Whatever order and values the server's reports come in, nothing is lost
// or left behind: a flush of every view empties every queue, every trigger
// and the global sequence, and the shown values settle on the table's.
TEST_F(AvActionTest, RandomReportsNeverLeaveActionsEffectsOrTriggersBehind) {
    CCharView* views[3] = {AddChar(1, 0, 0), AddChar(2, 100, 0), AddChar(3, 0, 100)};
    for (CCharView* view : views)
        ASSERT_TRUE(view);
    m_act.byAnimation[41] = {0x41, 5, 1.0f, 0.3f, 0.8f, 0.9f};
    m_act.byAnimation[42] = {0x42, 6, 1.0f, 0.7f};
    m_act.byAnimation[50] = {0x50, 50, 1.0f, 0.2f};
    m_act.byAnimation[52] = {0x52, 52, 1.0f, 0.5f};
    m_act.skills[1] = {};
    m_act.skills[1].activation = 0.6f;
    m_act.skills[2] = {};
    m_act.skills[2].activation = 1.2f;
    m_act.skills[2].type = 14;
    uint32_t seed = 0x2545F491;
    auto next = [&](uint32_t n) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed % n;
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        for (int op = 0; op < 150; ++op) {
            const AgentId agent = next(4);   // 0: no view
            const AgentId other = 1 + next(3);
            switch (next(16)) {
            case 0: AvCharSetAttackSpeed(agent, 0.5f + 0.5f * float(next(4)), 1.0f); break;
            case 1: AvCharAttack(agent, other, next(2)); break;
            case 2: AvCharAction0(agent); break;
            case 3: AvCharAction1(agent); break;
            case 4: AvCharAction2(agent); break;
            case 5: AvCharDamage(other, agent, -0.05f * float(next(5)), next(3), next(2)); break;
            case 6: AvCharSkillUse(agent, other, 1 + next(3)); break;
            case 7: AvCharAction17(agent); break;
            case 8: AvCharAction22(agent); break;
            case 9: AvCharAction23(agent); break;
            case 10: AvCharSkillFinish(agent, other, 1 + next(2)); break;
            case 11: AvCharAction12(agent, next(3), 0); break;
            case 12: {
                const float point[2] = {50, 50};
                AvCharSkillEffect(agent, point, 0, 0.1f * float(next(5)), 1, next(3));
                break;
            }
            case 13: AvCharSetStatus(other, next(4) == 0 ? CHAR_STATUS_DEAD : 0); break;
            case 14: AvCharStatEffect11(other, agent, next(2), 0.1f - 0.05f * float(next(5)), 0, next(2)); break;
            default: Step(0.01f * float(1 + next(30))); break;
            }
        }
        for (CCharView* view : views)
            view->FlushActions();
        FlushDefaultView();
        for (CCharView* view : views) {
            EXPECT_TRUE(view->m_actionQueue.Head() == nullptr);
            EXPECT_TRUE(view->m_actionSidelineQueue.Head() == nullptr);
            EXPECT_EQ(ActionTriggers(view), 0u);
            EXPECT_TRUE(view->m_effectQueue.Head() == nullptr);
        }
        EXPECT_EQ(ActionSequenceCount(), 0u);
        Step(0.01f);
        for (CCharView* view : views) {
            const CCharData* data = view->Data();
            ASSERT_TRUE(data);
            if (!(view->DataVisible().status & CHAR_STATUS_DEAD)) {
                EXPECT_FLOAT_EQ(view->DataVisible().health.fractionB, CharStatShown(data->health));
            }
        }
    }
}

}  // namespace

namespace {

bool SummonerClass(uint32_t, AvCharClass* out) {
    *out = {};
    out->flags = 0x10;
    return true;
}

TEST_F(AvActionTest, ASkillOfTypeTwentySevenShowsItsGhostOnPlayersAndMarkedClasses) {
    ASSERT_TRUE(AddChar(1, 0, 0));
    m_act.skills[30] = {};
    m_act.skills[30].type = 27;
    m_act.skills[30].activation = 1.0f;
    m_act.skills[31] = m_act.skills[30];
    m_act.skills[31].activation = 2.0f;
    // A monster of a plain class: none.
    AvCharSkillUse(1, 1, 30);
    Step(0.01f);
    EXPECT_TRUE(m_act.ghosts.empty());
    AvCharClient client{};
    client.classData = SummonerClass;
    AvSetCharClient(&client);
    AvCharSkillUse(1, 1, 30);
    AvCharSkillUse(1, 1, 31);
    StepFor(3.5f);
    AvSetCharClient(nullptr);
    EXPECT_EQ(m_act.ghosts, (std::vector<uint32_t>{ActTestCalls::EffectFile(1587), ActTestCalls::EffectFile(1588)}));
}

}  // namespace
