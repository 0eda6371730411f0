// The interface's forwarding rules as one table: what each call does for
// an agent without a view (quiet: nothing, a neutral answer and no log;
// logged: the server can name such an agent, so a line and nothing else;
// pending: the character's pending record) and with one; and the views'
// start, frame and end in their order.
#include "engine/agentview/avdevice_fixture.h"

#include "base/rtl/log/log_testing.h"
#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avselect.h"
#include "engine/agentview/avshadow.h"
#include "engine/agentview/avtrigger.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The rule decides how the first half of the test judges a row. The second half looks at it once
// more, because the pending rows alone have a fixed answer there.
enum IfRule { IF_QUIET, IF_LOGGED, IF_PENDING };

// Answers are widened to double so that one table can hold calls returning bool, integers and
// floats. The expected values are whole numbers such as 7, -1 or 0x2000, which a double holds
// exactly, so comparing them with EXPECT_EQ is sound.
struct IfRow {
    const char* name;
    IfRule rule;
    // Calls the interface for the agent; answers what the call answered
    // (0 for calls without an answer).
    std::function<double(AgentId)> call;
    // The answer without a view (quiet rows) and, for pending rows, the
    // answer with the view after the pending call.
    double answer;
};

// Adds a helper to the view fixture. The agent has to be in the agent model before its view is
// made, since a view of an unknown agent is refused; the result must therefore be checked by the
// test.
class AvInterfaceTest : public AvViewFixture {
protected:
    bool MakeChar(AgentId id) {
        MakeAgent(id, 100, 100);
        return AvCharCreate(id, 1);
    }
};

// Runs each row twice on one agent, first without a view and then with one, and compares the
// answer and the log line with the row's rule. Ids outside the agent range are tried at the end.
TEST_F(AvInterfaceTest, EachCallKeepsItsRuleBeforeAndAfterTheViewExists) {
    // Two quiet rows have a neutral answer other than 0: the allegiance is 7 without a view and
    // AvCharPlaySpecial answers -1. Calls that return nothing are wrapped to answer 0.
    const std::vector<IfRow> rows = {
        {"AvValidate", IF_QUIET, [](AgentId a) { return double(AvValidate(a)); }, 0},
        {"AvGetType", IF_QUIET, [](AgentId a) { return double(AvGetType(a)); }, 0},
        {"AvMatchFlags", IF_QUIET, [](AgentId a) { return double(AvMatchFlags(a, 0xFFFFFFFF)); }, 0},
        {"AvCharGetAllegiance", IF_QUIET, [](AgentId a) { return double(AvCharGetAllegiance(a)); }, 7},
        {"AvCharGetPlayerId", IF_QUIET, [](AgentId a) { return double(AvCharGetPlayerId(a)); }, 0},
        {"AvCharIsPlayer", IF_QUIET, [](AgentId a) { return double(AvCharIsPlayer(a)); }, 0},
        {"AvCharExists", IF_QUIET, [](AgentId a) { return double(AvCharExists(a)); }, 0},
        {"AvCharPlaySpecial", IF_QUIET, [](AgentId a) { return double(AvCharPlaySpecial(a, 0x1234, 1, 0)); }, -1},
        {"AvCharEndSpecial", IF_QUIET, [](AgentId a) { AvCharEndSpecial(a); return 0.0; }, 0},
        {"AvCharPlaySeq", IF_QUIET, [](AgentId a) { AvCharPlaySeq(a, 0x1234, 1); return 0.0; }, 0},
        {"AvCharStopSeq", IF_QUIET, [](AgentId a) { AvCharStopSeq(a, 0x1234); return 0.0; }, 0},
        {"AvCharSetSeqWeight", IF_QUIET, [](AgentId a) { AvCharSetSeqWeight(a, 0x1234, 0.5f); return 0.0; }, 0},
        {"AvCharSetWeapons", IF_QUIET, [](AgentId a) { AvCharSetWeapons(a, 0, 0); return 0.0; }, 0},
        {"AvCharFadeTo", IF_QUIET, [](AgentId a) { AvCharFadeTo(a, 0.5f, 100); return 0.0; }, 0},
        {"AvCharTransform", IF_QUIET, [](AgentId a) { AvCharTransform(a, 7); return 0.0; }, 0},
        {"AvCharEndTransform", IF_QUIET, [](AgentId a) { AvCharEndTransform(a); return 0.0; }, 0},
        {"AvCharPartyRefresh", IF_QUIET, [](AgentId a) { AvCharPartyRefresh(a); return 0.0; }, 0},
        {"AvCharClassFlag", IF_QUIET, [](AgentId a) { return double(AvCharClassFlag(a)); }, 0},
        {"AvGetPosition", IF_LOGGED,
         [](AgentId a) {
             // Left without a value on purpose of the check: the 0 expected without a view has to
             // be written by the call itself. The direction and velocity rows work the same way.
             float p[3];
             AvGetPosition(p, a);
             return double(p[0]);
         },
         0},
        {"AvGetDirection", IF_LOGGED,
         [](AgentId a) {
             float d[2];
             AvGetDirection(d, a);
             return double(d[0]);
         },
         0},
        {"AvGetHeight", IF_LOGGED, [](AgentId a) { return double(AvGetHeight(a)); }, 0},
        {"AvGetVelocity", IF_LOGGED,
         [](AgentId a) {
             float v[3];
             AvGetVelocity(v, a);
             return double(v[0]);
         },
         0},
        {"AvSetAlphaTarget", IF_LOGGED, [](AgentId a) { AvSetAlphaTarget(a, 128); return 0.0; }, 0},
        {"AvCharSetAllegiance", IF_LOGGED, [](AgentId a) { AvCharSetAllegiance(a, 3); return 0.0; }, 0},
        {"AvCharSetAttackSpeed", IF_LOGGED, [](AgentId a) { AvCharSetAttackSpeed(a, 1.5f, 1); return 0.0; }, 0},
        {"AvCharSetLevel", IF_PENDING,
         [](AgentId a) {
             // Setting and reading back in one row covers both places the value can live: the
             // pending record in the first half, the view in the second.
             AvCharSetLevel(a, 17);
             return double(AvCharGetLevel(a));
         },
         17},
        {"AvCharSetProfessions", IF_PENDING,
         [](AgentId a) {
             // Both professions are folded into one number, 3 * 10 + 5 = 35. Had the two been
             // swapped on the way, the row would answer 53.
             AvCharSetProfessions(a, 3, 5);
             uint8_t p = 0, s = 0;
             AvCharGetProfessions(a, &p, &s);
             return double(p * 10 + s);
         },
         35},
        {"AvCharSetStatus", IF_PENDING,
         [](AgentId a) {
             AvCharSetStatus(a, 0x2000);
             return double(AvCharGetFlags(a));
         },
         0x2000},
        {"AvCharGetHealth", IF_PENDING,
         [](AgentId a) {
             // Nothing sets the health here, so the row reads the defaults: a full bar of 1, both
             // from the record and from a view just made.
             AvCharStatInfo info{};
             AvCharGetHealth(a, &info);
             return double(info.bar);
         },
         1},
    };
    // Goes up by one after each row, so no row meets a pending record or a view that an earlier
    // one left behind.
    AgentId agent = 40;
    for (const IfRow& row : rows) {
        SCOPED_TRACE(row.name);
        MakeAgent(agent, 100, 100);
        // Without a view.
        {
            // Each half has a capture in its own scope. A line logged here by a row of the logged
            // rule must not be found again by the second half, which expects none.
            LogCapture log;
            const double answer = row.call(agent);
            const bool logged = log.Saw(u"has no view");
            switch (row.rule) {
            case IF_QUIET:
                EXPECT_EQ(answer, row.answer);
                EXPECT_FALSE(logged);
                break;
            case IF_LOGGED:
                // Compared with 0 and not with the row's answer: a logged call has no neutral
                // answer other than 0.
                EXPECT_EQ(answer, 0);
                EXPECT_TRUE(logged);
                break;
            case IF_PENDING:
                EXPECT_EQ(answer, row.answer) << "read back from the pending record";
                EXPECT_FALSE(logged);
                // The name decides which pending rows write. AvCharGetHealth only reads, so it is
                // left out of the check that a record now marks the agent as a character.
                if (std::string(row.name).starts_with("AvCharSet")) {
                    EXPECT_TRUE(AvIsCharacter(agent)) << "pending data makes a character";
                }
                break;
            }
        }
        // The view takes the pending record over; every call reaches it.
        ASSERT_TRUE(AvCharCreate(agent, 1));
        {
            // For quiet and logged rows just the missing log line is checked, as their answers now
            // come from the view. Pending rows must give the same answer as before the view was
            // made.
            LogCapture log;
            const double answer = row.call(agent);
            EXPECT_FALSE(log.Saw(u"has no view"));
            if (row.rule == IF_PENDING) {
                EXPECT_EQ(answer, row.answer);
            }
        }
        AvCharDestroy(agent);
        ++agent;
    }
    // Ids no agent can have are refused by the pending setters, so that
    // messages cannot grow the table.
    LogCapture log;
    // The two ends of the range: 0 stands for no agent, and AGENT_ID_LIMIT is the first id past
    // the valid ones.
    AvCharSetLevel(0, 3);
    AvCharSetLevel(AGENT_ID_LIMIT, 3);
    EXPECT_TRUE(log.Saw(u"refused"));
    EXPECT_FALSE(AvIsCharacter(AGENT_ID_LIMIT));
    EXPECT_EQ(AvGetType(AGENT_ID_LIMIT + 5), 0u);
}

// The hooks are plain function pointers, so the lambdas put in them cannot capture the test's list
// and reach it through this pointer. It must be set whenever such a hook can run.
std::vector<std::string>* s_ifOrder = nullptr;

// Replaces six of the frame's hooks with ones that note their name, then compares the notes with
// the fixed order. The second part fills the views and checks that AvShutdown empties them.
TEST_F(AvInterfaceTest, TheFrameRunsInItsOrderAndTheEndLeavesNothing) {
    std::vector<std::string> order;
    s_ifOrder = &order;
    g_avHooks.pendingGhostsUpdate = [] { s_ifOrder->push_back("ghosts"); };
    g_avHooks.musicUpdate = [](float) { s_ifOrder->push_back("music"); };
    // Calls the real TriggersAdvance after noting the name, so the triggers still move on while
    // the hook is replaced. The selection hook below does likewise with SelectUpdate.
    g_avHooks.triggersAdvance = [](float s) {
        s_ifOrder->push_back("triggers");
        TriggersAdvance(s);
    };
    g_avHooks.advanceCharData = [](float) { s_ifOrder->push_back("views"); };
    g_avHooks.selectUpdate = [](float s) {
        s_ifOrder->push_back("select");
        SelectUpdate(s);
    };
    g_avHooks.shadowCompleteTransitions = [] { s_ifOrder->push_back("shadows"); };
    AvFrameUpdate(0);
    EXPECT_TRUE(order.empty()) << "nothing for no time";
    AvFrameUpdate(0.25f);
    EXPECT_EQ(order, (std::vector<std::string>{"ghosts", "music", "triggers", "views", "select", "shadows"}));
    s_ifOrder = nullptr;
    // Cleared together with the list pointer: a recording hook called after this point would write
    // through null.
    g_avHooks = {};

    // The end: the selection, the views, their triggers and animation data.
    AvShutdown();
    AvInit();
    ASSERT_TRUE(MakeChar(10));
    // Selects the agent so that the shutdown has a target to drop; otherwise the check for target
    // 0 below would hold without proving anything.
    AvSelectSet(10, 0);
    AvShutdown();
    EXPECT_FALSE(ManagerIsInitialized());
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(TriggersPending(), 0u);
    EXPECT_EQ(AnimDataCount(), 0u);
    // Leaves the views started, as they were when the test began.
    AvInit();
}

// With a device: the shadow setting's changes need one.
class AvInterfaceDeviceTest : public AvInterfaceTest {
protected:
    // The base set-up has already started the views without this device. They are ended and
    // started again once it is open, so that they start with it present.
    void SetUp() override {
        AvInterfaceTest::SetUp();
        m_gr = AvTestDeviceOpen();
        ASSERT_TRUE(m_gr);
        AvShutdown();
        AvInit();
    }
    // Undoes the set-up backwards. The views end first, and the shadow setting goes back to 0
    // while the device is still open, because changing it needs one.
    void TearDown() override {
        AvShutdown();
        ShadowSetQuality(0);
        AvTestDeviceClose(&m_gr);
        AvInterfaceTest::TearDown();
    }
    HGrDevice m_gr = nullptr;
};

// Begins and ends one cinematic and compares the hiding, the opacity, the shadow setting and the
// running sequence before, during and after it.
TEST_F(AvInterfaceDeviceTest, ACinematicHidesTheViewsAtFullOpacityWithPlainShadowsUntilItEnds) {
    ASSERT_TRUE(MakeChar(10));
    AvSetPref(AV_PREF_SHADOWS, 3);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOWS), 3u);
    auto* view = dynamic_cast<CCharView*>(AvCharFind(10));
    ASSERT_TRUE(view);
    view->PlaySequenceDirect(0x1234, true, 0);
    // Checked before the cinematic starts, so that the later test for a different animation shows
    // a real change.
    EXPECT_EQ(view->m_animation, 60u);
    AvCinematicBegin();
    EXPECT_TRUE(AvIsFullOpacity());
    EXPECT_TRUE(AvAreAllHidden());
    // The setting reads 1 during the cinematic and 3 again afterwards, so the value chosen before
    // it has to be remembered across the change.
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOWS), 1u);
    AvCinematicEnd();
    EXPECT_FALSE(AvIsFullOpacity());
    EXPECT_FALSE(AvAreAllHidden());
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOWS), 3u);
    EXPECT_NE(view->m_animation, 60u) << "the script's sequence ends with the cinematic";
    // The label filters and the floating-number flag reach the manager.
    AvSetLabelFilterA(AV_TYPE_CHARACTER);
    // The view existed before the filter was set, so this also shows that a new mask is applied to
    // views already in the table.
    EXPECT_TRUE(view->Flags() & AV_FLAG_NAME_FILTER_A);
    AvSetFloatNumberFlag(true);
    EXPECT_EQ(ManagerGetFloatNumberFlag(), 1u);
    LogCapture log;
    AvLogSaved();
    EXPECT_TRUE(log.Saw(u"AgentView log saved to disk"));
}

}  // namespace
