// Whatever the server's notices and snapshots say, in any order and with
// values at their limits, the status and story windows never reach a fatal
// assertion (the harness turns one into a failure).
#include "ui/game/target/gmtarget_fixture.h"

#include "game/mission/missionui.h"
#include "ui/game/uirandom_testing.h"

#include <cmath>
#include <limits>
#include <array>
#include <random>

namespace gmtargettest {
namespace {

// Ties the handler installed with RecOn to the holder frame made below; both must name the same
// recorder.
constexpr uint32_t REC_SCRIPTED_QUEUE = 7;

// Adds nothing to the fixture; the separate name only groups the random run apart from the other
// tests.
class GmTargetRandomTest : public GmTargetTest {};

// About half of the calls return one of eight edge values, the rest a number in [-0.5, 1.5), so
// values just outside the 0 to 1 range come up as well. NaN matters most: it fails every ordered
// comparison, so a clamp built from comparisons can let it through.
float RandomFraction(std::mt19937& random) {
    const float edges[] = {0.0f, 1.0f, -1.0f, 2.5f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    if (random() % 2)
        return edges[random() % std::size(edges)];
    return std::uniform_real_distribution<float>(-0.5f, 1.5f)(random);
}

// The windows are made once and live through all twelve seeds of 200 rounds each, 2400 rounds in
// all. State left by seed 1 is still there under seed 5, so a failure reported for a later seed
// may need the earlier ones to show again.
TEST_F(GmTargetRandomTest, RandomNoticesAndSnapshotsNeverAssert) {
    using N = UiRandomNotices;
    SetPlayer(PLAYER, 3);
    AddCharacter(FOE, 0, 0, AV_ALLEGIANCE_FOE);
    AddCharacter(ALLY);
    // The holder stands in for the game view: a child notice that carries an out pointer gets the
    // answer 1, so the asking window never reads an unset word.
    frametest::RecOn(REC_SCRIPTED_QUEUE, FRAME_MSG_CHILD_NOTIFY, [](const FrameMsgHdr*, void* msg, void*) {
        const auto* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->out)
            *static_cast<uint32_t*>(note->out) = 1;
        return 0;
    });
    const FrameId holder = frametest::MakeFrame(0, REC_SCRIPTED_QUEUE);
    FrameSetRect(holder, {0, 0}, {1024, 768});
    const uint32_t statusStyles[] = {
        AGENT_STATUS_STYLE_BARS_ONLY | AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_THIN,
        AGENT_STATUS_STYLE_BARS_ONLY | AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_THIN,
        AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_HOVER_SELECT |
            AGENT_STATUS_STYLE_TRACK_VIEW | AGENT_STATUS_STYLE_CORE_ACTIONS,
        AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_VIEW_COLOR | AGENT_STATUS_STYLE_FULL_IF_NONE,
    };
    // Sibling frames need different child codes: the status windows take 1 to 4, the target window
    // 5, the letterbox 6, the bundle 7 and the blurbs 8.
    int32_t code = 1;
    for (uint32_t styles : statusStyles)
        FrameSetRect(FrameCreate(holder, styles, code++, GmAgentStatusProc, FOE, nullptr), {10, 10}, {300, 30});
    FrameSetRect(FrameCreate(holder, 0, code++, GmAgentSelectionProc, 0, nullptr), {10, 600}, {300, 60});
    FrameSetRect(FrameCreate(holder, 128, code++, GmCinematicEffectsProc, 0, nullptr), {0, 0}, {1024, 768});
    FrameCreate(holder, 0, code++, GmBundleProc, 0, nullptr);
    FrameCreate(holder, 0, code++, GmBlurbProc, 0, nullptr);
    Step();

    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        UiRandomNotices notices(seed);
        notices.SetKnownAgents({PLAYER, FOE, ALLY});
        notices.SetKnownPlayers({3});
        notices.Add(UI_MSG_CINEMATIC_SKIP_VOTES, {N::WORD, N::WORD});
        notices.AddValue(UI_MSG_CINEMATIC_START, N::WORD);
        notices.Add(UI_MSG_CINEMATIC_TEXT, {N::TEXT, N::WORD});
        notices.Add(UI_MSG_CINEMATIC_TITLE, {N::TEXT, N::TEXT, N::WORD});
        notices.AddValue(UI_MSG_CINEMATIC_BARS, N::BOOL_WORD);
        notices.AddValue(UI_MSG_CINEMATIC_END, N::WORD);
        notices.AddValue(UI_MSG_CINEMATIC_NO_SKIP, N::WORD);
        notices.Add(UI_MSG_CINEMATIC_FADE_IN, {N::FLOAT});
        notices.Add(UI_MSG_CINEMATIC_FADE, {N::FLOAT, N::WORD, N::WORD});
        notices.Add(UI_MSG_AGENT_CONDITION_CHANGED, {N::AGENT, N::WORD, N::WORD});
        notices.AddValue(UI_MSG_AGENT_VIEW_CREATED, N::AGENT);
        notices.AddValue(UI_MSG_AGENT_VIEW_DESTROYED, N::AGENT);
        notices.Add(UI_MSG_PARTY_PLAYER_FLAGS, {N::WORD, N::PLAYER});
        notices.Add(UI_MSG_BUNDLE_PICKED_UP, {N::AGENT, N::WORD});
        notices.Add(UI_MSG_BUNDLE_DROPPED, {N::AGENT});
        notices.Add(UI_MSG_BLURB_ADD, {N::TEXT, N::WORD});
        notices.AddValue(UI_MSG_BLURB_CLEAR, N::WORD);
        notices.AddValue(UI_MSG_MISSION_PLAYER_FLAGS, N::WORD);
        // A second engine with the same seed feeds the snapshots, targets and steps, apart from
        // the notices' own draws.
        std::mt19937 random(seed);
        for (int i = 0; i < 200; ++i) {
            const uint32_t agent = std::array<uint32_t, 3>{PLAYER, FOE, ALLY}[random() % 3];
            // Elements of a braced list are evaluated left to right, so the draws keep a fixed
            // order and a seed replays. The health maximum may be any 32-bit value, while the
            // energy maximum below stays under 2000.
            Scripted().health[agent] = {RandomFraction(random), uint32_t(random()), RandomFraction(random),
                                        RandomFraction(random), uint32_t(random())};
            Scripted().energy[agent] = {RandomFraction(random), uint32_t(random() % 2000), RandomFraction(random),
                                        RandomFraction(random), uint32_t(random())};
            // Gives 0 to 299, which covers the no-view kind 7 and numbers far above it.
            Scripted().colorKind[agent] = random() % 300;
            notices.SendOne();
            if (random() % 5 == 0)
                AvSelectSetTarget(random() % 2 ? agent : 0);
            // Time moves in about one round of four, by 0 to 699, so several notices can pile up
            // between two steps.
            if (random() % 4 == 0)
                Step(uint32_t(random() % 700));
            // Checked after each round, so that Describe still speaks of the notices that led to
            // the first failure.
            if (HasFailure()) {
                ADD_FAILURE() << "after " << notices.Describe();
                FrameDestroy(holder);
                return;
            }
        }
    }
    FrameDestroy(holder);
}

}  // namespace
}  // namespace gmtargettest
