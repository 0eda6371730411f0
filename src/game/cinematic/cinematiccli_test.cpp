// The cinematic client: the server's order (chunks, an empty chunk, binds,
// start, groups, end) with the map, views, sounds and downloads switched
// into the cinematic mode and back; skip votes, skipping, a second script
// ending the first, a cinematic without a script, the reset on leaving a
// game, and server messages out of order dropped.
#include "game/cinematic/cinematic_fixture.h"

namespace {

using namespace cinetest;
using Lines = std::vector<std::string>;

class CinematicCliTest : public CinematicFixture {};

TEST_F(CinematicCliTest, AScriptStartsPlaysAndEndsOnTheServersMessages) {
    CineScriptWriter w;
    // Kind 10 runs at once with 500 ms, heard below as "ui fade in 0.5". Kind 28 at 2000 ms is
    // there only to keep the schedule busy.
    w.Event(10, 1, 0, {500}).Event(28, 1, 2000);
    for (const auto& chunk : w.Chunks(4))
        Chunk(chunk);
    EXPECT_FALSE(CinematicCliIsRunning());
    Chunk({});
    EXPECT_TRUE(CinematicCliIsRunning());
    // Heard() hands over what was noted since the last call and empties the list, so every
    // comparison below covers one step.
    EXPECT_EQ(Heard(), (Lines{"sound callback 2667874637", "sound value 808439821 1"}));
    Bind(1, 150, u"Someone");
    Start();
    EXPECT_EQ(Heard(), (Lines{"scale 0 1 0", "scale 1 1 0", "scale 2 1 0", "scale 3 1 0", "scale 4 1 0",
                              "map pause", "views begin", "ui start 1", "downloads suspended"}));
    Group(1);
    EXPECT_EQ(Update(0.1f).flags, 0u);
    EXPECT_EQ(Heard(), Lines{"ui fade in 0.5"});
    // The clock stands at 0.1 s here. The next update takes it to 1.1 s, short of the event at 2
    // s, and the one after to 2.1 s, which runs it and lets the end through.
    EndMsg();
    // The end waits for the scheduled events.
    EXPECT_EQ(Update(1.0f).flags, 0u);
    EXPECT_TRUE(CinematicCliIsRunning());
    EXPECT_EQ(Update(1.0f).flags, CINEMATIC_UPDATE_ENDED);
    EXPECT_FALSE(CinematicCliIsRunning());
    // The comparison pins the order of the teardown too. Agent 150 appears because token 1 was
    // bound to it above.
    EXPECT_EQ(Heard(), (Lines{"map resume", "views end", "sound value 808439821 0", "sound callback off 2667874637",
                              "fade 150 1 0", "post fade out 0", "scale 0 1 250", "scale 1 1 250", "scale 2 1 250",
                              "scale 3 1 250", "scale 4 1 250", "ui end", "downloads resumed"}));
}

TEST_F(CinematicCliTest, ChangedVolumesAreRestoredAtTheEnd) {
    CineScriptWriter w;
    // Category 1 at 40 percent over 300 ms, which comes out as scale 0.4 for sound type 1.
    w.Event(13, 1, 0, {1, 40, 300});
    Play(w);
    Update(0.0f);
    EXPECT_EQ(Heard(), Lines{"scale 1 0.4 300"});
    SkipMsg();
    // A skip empties the schedule, so even an update with no time passed reports the end.
    EXPECT_EQ(Update(0.0f).flags, CINEMATIC_UPDATE_ENDED);
    const Lines lines = Heard();
    ASSERT_GE(lines.size(), 5u);
    // Only the head of the list is compared: the stored volumes must come back before the rest of
    // the teardown is heard.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5),
              (Lines{"volume 0 0.5", "volume 1 0.6", "volume 2 0.7", "volume 3 0.8", "volume 4 0.9"}));
}

TEST_F(CinematicCliTest, SkipVotesReachTheWindowsOnlyOnceStarted) {
    CinematicRecvSkipVotes votes{};
    votes.voted = 2;
    votes.total = 5;
    // The same votes are delivered three times: without a script, with one that has not started,
    // and after the start. Only the last may reach the windows.
    Deliver(votes, CINEMATIC_SMSG_SKIP_VOTES);
    Receive(CineScriptWriter().Event(28, 1, 0));
    Deliver(votes, CINEMATIC_SMSG_SKIP_VOTES);
    Start();
    // Drops the lines of the start, so that the vote line stands alone below.
    Heard();
    Deliver(votes, CINEMATIC_SMSG_SKIP_VOTES);
    EXPECT_EQ(Heard(), Lines{"ui votes 2 5"});
}

TEST_F(CinematicCliTest, SkippingPutsTheCameraAtItsStartAndEndsAtTheNextUpdate) {
    CineScriptWriter w;
    // Both events lie after the skip at 0.5 s. The camera key must not move the view, and the 1 ms
    // fade must not be heard as "ui fade in 0.001".
    w.Event(23, 1, 1000, {500, 90, 0, 0x20}).Event(10, 1, 5000, {1});
    Play(w);
    Update(0.5f);
    SkipMsg();
    const Camera c = Update(0.0f);
    EXPECT_EQ(c.flags, CINEMATIC_UPDATE_ENDED);
    // The start camera: 100 east of and 100 above the look-at point.
    EXPECT_NEAR(c.eye[0], 100.0f, 1e-3);
    EXPECT_NEAR(c.eye[1], 0.0f, 1e-3);
    EXPECT_NEAR(c.eye[2], -100.0f, 1e-3);
    EXPECT_EQ(std::count(s_lines.begin(), s_lines.end(), "ui fade in 0.001"), 0);
    EXPECT_FALSE(CinematicCliIsRunning());
}

TEST_F(CinematicCliTest, ASecondScriptEndsTheFirstWithTheWindowsTold) {
    Play(CineScriptWriter().Event(28, 1, 0));
    // One chunk is enough to end the running script. The new one counts as running only after the
    // empty chunk below.
    Chunk(CineScriptWriter().Event(28, 1, 0).Bytes());
    const Lines lines = Heard();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ui end"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "downloads resumed"), lines.end());
    EXPECT_FALSE(CinematicCliIsRunning());
    Chunk({});
    EXPECT_TRUE(CinematicCliIsRunning());
}

TEST_F(CinematicCliTest, ACinematicWithoutAScriptStartsWithZeroAndMayForbidSkipping) {
    for (uint32_t noSkip : {0u, 1u}) {
        SCOPED_TRACE(noSkip);
        Chunk({1, 28});   // received bytes that the begin drops
        CinematicRecvBegin begin{};
        begin.noSkip = noSkip;
        Deliver(begin, CINEMATIC_SMSG_BEGIN);
        Lines lines = Heard();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "ui start 0"), lines.end());
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "ui no skip") != lines.end(), noSkip == 1);
        EXPECT_TRUE(CinematicCliIsRunning());
        // Nothing was scheduled, so the end comes with the very next update, which also leaves a
        // clean state for the second pass.
        EndMsg();
        EXPECT_EQ(Update(0.1f).flags, CINEMATIC_UPDATE_ENDED);
    }
}

TEST_F(CinematicCliTest, LeavingTheGameEndsQuietlyAndForgetsTheBytes) {
    Play(CineScriptWriter().Event(28, 1, 0));
    CinematicCliOnGameLeft();
    EXPECT_FALSE(CinematicCliIsRunning());
    const Lines lines = Heard();
    // Leaving the game restores the views but does not tell the windows, unlike a normal end.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "ui end"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "views end"), lines.end());
    // An unfinished script, left pending so that the disconnect has bytes to forget.
    Chunk({1, 28, 1});
    CinematicCliGameDisconnected();
    Chunk({});
    // The bytes went with the game: the new script is empty and invalid.
    Start();
    Group(1);
    EXPECT_EQ(Update(0).flags, 0u);
}

TEST_F(CinematicCliTest, MessagesThatNeedAScriptAreDroppedWithoutOne) {
    ZvExpectUnexpected faults;
    Group(1);
    Bind(1, 2, u"x");
    Start();
    EndMsg();
    // One fault for each of the four messages, and nothing passed on to the windows, map or
    // sounds.
    EXPECT_EQ(faults.Count(), 4);
    EXPECT_EQ(Heard(), Lines{});
    Camera c = Update(0.1f);
    // Without a script an update reports the end, so a caller that waits for it does not hang.
    EXPECT_EQ(c.flags, CINEMATIC_UPDATE_ENDED);
}

TEST_F(CinematicCliTest, TheSkipRequestGoesOutOnlyWhileAScriptExists) {
    CinematicCliRequestSkip();
    EXPECT_TRUE(s_sent.empty());
    Receive(CineScriptWriter().Event(28, 1, 0));
    // Having received the script is enough; the request does not wait for the start.
    CinematicCliRequestSkip();
    EXPECT_EQ(s_sent, std::vector<uint8_t>{105});
}

TEST_F(CinematicCliTest, ScriptBytesPastTheBoundAreRefusedAndTheRestIsRead) {
    CineScriptWriter w(false);
    w.Event(28, 1, 0);
    std::vector<uint8_t> chunk(1024, 28);   // kind 28 statements without their time: read until they break off
    Chunk(w.Bytes());
    {
        ZvExpectUnexpected faults;
        // With N as the bound divided by 1024, the small chunk above already takes some room, so
        // chunk N no longer fits. It and the two after it give the three faults.
        for (uint32_t i = 0; i < CINE_SCRIPT_MAX_BYTES / 1024 + 2; ++i)
            Chunk(chunk);
        // The chunk that would pass the bound and every one after it.
        EXPECT_EQ(faults.Count(), 3);
    }
    Chunk({});
    // Refused chunks do not spoil the bytes taken before them: the script still begins.
    EXPECT_TRUE(CinematicCliIsRunning());
}

TEST_F(CinematicCliTest, BoundCharactersAreBoundedAndReplacedByToken) {
    Receive(CineScriptWriter().Event(28, 1, 0));
    for (uint32_t token = 0; token < CINE_MAX_CHARACTERS; ++token)
        Bind(token, 100 + token % 100, u"n");
    // The table is full now, yet token 5 may be bound again because its entry is replaced and none
    // is added.
    Bind(5, 199, u"again");
    {
        ZvExpectUnexpected faults;
        Bind(CINE_MAX_CHARACTERS, 100, u"one more");
        EXPECT_EQ(faults.Count(), 1);
    }
}

TEST_F(CinematicCliTest, AnUnansweredCameraQueryOrAStraightDownCameraStartsFromTheDefaultView) {
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        s_answerCamera = c == 1;
        // Eye and look-at point share x and y, so no yaw can be worked out from them in the second
        // pass.
        SetCamera({5, 6, -100}, {5, 6, 0});
        Play(CineScriptWriter().Event(28, 1, 0).Event(28, 1, 1000));
        const Camera cam = Update(0.1f);
        // 1000 units from the look-at point at yaw 0 and pitch -0.5.
        const float dx = cam.eye[0] - cam.lookAt[0], dz = cam.eye[2] - cam.lookAt[2];
        // Differences are compared because the look-at point is the origin in the first pass and
        // (5, 6, 0) in the second. Expected are about 877.6 and 479.4.
        EXPECT_NEAR(dx, 1000.0f * std::cos(-0.5f), 1e-2);
        EXPECT_NEAR(dz, 1000.0f * std::sin(0.5f), 1e-2);
        CinematicCliGameDisconnected();
    }
}

}  // namespace
