// The playback on a fake clock (the elapsed seconds the camera passes):
// keyframes with easing and the yaw's shorter way, the field of view's
// bounds, look-at points from tokens, the hold keyframes of a group, every
// scheduled event's effect, the colour presets, and repeats bounded.
#include "game/cinematic/cinematic_fixture.h"

namespace {

using namespace cinetest;
using Lines = std::vector<std::string>;

// Each test writes a script with CineScriptWriter, hands it to the client and moves the clock with
// Update, whose argument is the time since the call before, so times add up within a test. Camera
// tests check the eye, look-at point, field of view and flags that Update returns. Event tests
// compare the lines from Heard, which records the calls the client makes on the modules around it.
// Where a test loops over cases, it disconnects after each one, so the next starts with its own
// playback.
constexpr float kPi = 3.14159265f;

// Both helpers work from the eye relative to the look-at point, so they recover a keyframe's
// distance and yaw without knowing where the camera looks.
class CinematicPlayTest : public CinematicFixture {
protected:
    // The camera's yaw from its eye and look-at point.
    static float Yaw(const Camera& c) { return std::atan2(c.eye[1] - c.lookAt[1], c.eye[0] - c.lookAt[0]); }
    static float Distance(const Camera& c) {
        const float d[3] = {c.eye[0] - c.lookAt[0], c.eye[1] - c.lookAt[1], c.eye[2] - c.lookAt[2]};
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
};

// Event 23 carries distance, yaw, pitch and mode word. The later keyframe's mode word shapes the
// way to it: the first keyframe has 1 in each case, and only the second one's word changes.
TEST_F(CinematicPlayTest, AngleKeyframesInterpolateWithTheirEasing) {
    struct Case {
        const char* what;
        uint32_t modeWord;
        float half;   // the distance halfway through
    };
    // From 100 to 500 over one second: linear, t cubed, t to the 0.333.
    for (const Case& c : {Case{"linear", 0x20, 300.0f}, Case{"cubed", 0x28, 100.0f + 400.0f * 0.125f},
                          Case{"root", 0x30, 100.0f + 400.0f * std::pow(0.5f, 0.333f)},
                          Case{"jump", 0, 100.0f}}) {
        SCOPED_TRACE(c.what);
        CineScriptWriter w;
        // Event 28 lies at three seconds, past the last update, so it has no part in the checked
        // values.
        w.Event(23, 1, 0, {100, 0, 0, 1}).Event(23, 1, 1000, {500, 0, 0, c.modeWord}).Event(28, 1, 3000);
        Play(w);
        EXPECT_NEAR(Distance(Update(0.5f)), c.half, 0.05f);
        // The clock now stands at 1.0 s, exactly the second keyframe's time, where each mode must
        // have arrived, the jump included.
        EXPECT_NEAR(Distance(Update(0.5f)), 500.0f, 0.05f);
        CinematicCliGameDisconnected();
    }
}

// Mode words 0x20 and 0x22 differ in one bit, which forces the yaw to fall rather than take the
// shorter way.
TEST_F(CinematicPlayTest, TheYawTakesTheShorterWayUnlessTheModeSaysOtherwise) {
    struct Case {
        const char* what;
        int32_t from, to;
        uint32_t modeWord;
        float half;   // degrees halfway
    };
    // From 170 to -170 the shorter way is +20 degrees, so halfway is 180; downward it is -340, so
    // halfway is 0. From 10 to 50 downward the way is 40 - 360 = -320, and halfway is 10 - 160 =
    // -150.
    for (const Case& c : {Case{"170 to -170 through 180", 170, -170, 0x20, 180.0f},
                          Case{"-170 to 170 through 180", -170, 170, 0x20, 180.0f},
                          Case{"10 to 50", 10, 50, 0x20, 30.0f},
                          Case{"170 to -170 downward", 170, -170, 0x22, 0.0f},
                          Case{"10 to 50 downward", 10, 50, 0x22, -150.0f}}) {
        SCOPED_TRACE(c.what);
        CineScriptWriter w;
        w.Event(23, 1, 0, {100, c.from, 0, 1}).Event(23, 1, 1000, {100, c.to, 0, c.modeWord}).Event(28, 1, 3000);
        Play(w);
        const float yaw = Yaw(Update(0.5f)) * 180.0f / kPi;
        // The remainder folds the difference into -180 to 180, so a yaw that atan2 gives as -180
        // still matches an expected 180.
        const float diff = std::remainder(yaw - c.half, 360.0f);
        EXPECT_NEAR(diff, 0.0f, 0.05f) << yaw;
        CinematicCliGameDisconnected();
    }
}

// The script holds the field of view in one signed byte of degrees, so 150 is read as -106 and
// falls out of range just as -30 does.
TEST_F(CinematicPlayTest, AFieldOfViewOutsideItsRangeShowsAsSeventyFiveDegrees) {
    for (const auto& [degrees, shown] : {std::pair{20, 75.0f}, std::pair{-30, 75.0f}, std::pair{60, 60.0f},
                                         std::pair{120, 120.0f}, std::pair{150, 75.0f}}) {
        SCOPED_TRACE(degrees);
        CineScriptWriter w;
        w.Event(25, 1, 0, {degrees, 0}).Event(28, 1, 3000);
        Play(w);
        // The camera reports radians, while the cases are in degrees.
        EXPECT_NEAR(Update(0.1f).fov * 180.0f / kPi, shown, 0.01f);
        CinematicCliGameDisconnected();
    }
}

// Events 29, 30 and 31 take a token first and then the mode; 29 looks up a bound character, 30 a
// position, and 31 a position with a character token whose height is subtracted.
TEST_F(CinematicPlayTest, LookAtKeyframesResolveTheirTokens) {
    CineScriptWriter w;
    w.Position(4, 10, 20, 30)
        .Event(30, 1, 0, {4, 0})
        .Event(29, 1, 1000, {1, 0})
        .Event(31, 1, 2000, {4, 0, 1})
        .Event(30, 1, 3000, {4, 0})
        .Event(30, 1, 4000, {9, 0x20})   // no such token: the point stays
        .Event(32, 1, 5000, {0})
        .Event(28, 1, 9000);
    Receive(w);
    // Token 1 becomes agent 120, whose view stands at 120, 240, 1000 with a height of 50; the
    // expected points rest on these numbers.
    Bind(1, 120, u"x");
    Start();
    Group(1);
    struct Step {
        float elapsed;
        float x, y, z;
    };
    // The first step ends at 0.1 s and the others add one second each, so every check falls 0.1 s
    // after a keyframe. The character is looked at three quarters up its height, 1000 - 37.5 =
    // 962.5, while event 31 subtracts the whole height, 30 - 50 = -20.
    const Step steps[] = {
        {0.1f, 10, 20, 30},
        {1.0f, 120, 240, 1000 - 0.75f * 50},
        {1.0f, 10, 20, 30 - 50},
        {1.0f, 10, 20, 30},
        {1.0f, 10, 20, 30},
        {1.0f, 0, 0, 0},   // the start look-at
    };
    for (const Step& s : steps) {
        const Camera c = Update(s.elapsed);
        EXPECT_NEAR(c.lookAt[0], s.x, 1e-3);
        EXPECT_NEAR(c.lookAt[1], s.y, 1e-3);
        EXPECT_NEAR(c.lookAt[2], s.z, 1e-3);
    }
}

TEST_F(CinematicPlayTest, AMovingLookAtIsReportedAndGroupZeroAddsNoHoldKeyframes) {
    CineScriptWriter w;
    w.Position(4, 1000, 0, 0).Event(30, 0, 1000, {4, 0x20}).Event(28, 0, 3000);
    Receive(w);
    Start();
    Group(0);
    // Without a hold keyframe the first keyframe is current: no movement
    // towards it before it comes.
    EXPECT_EQ(Update(0.5f).flags, 0u);
    // The clock is at 1.1 s, just past the keyframe, so the point has arrived.
    EXPECT_NEAR(Update(0.6f).lookAt[0], 1000.0f, 1e-3);

    CineScriptWriter v;
    // The same keyframe in group 1 gets a hold keyframe at the group's start, so there is a way to
    // travel: at 0.5 of 1.0 s the point is halfway from 0 to 1000.
    v.Position(4, 1000, 0, 0).Event(30, 1, 1000, {4, 0x20}).Event(28, 1, 3000);
    Play(v);
    const Camera c = Update(0.5f);
    EXPECT_EQ(c.flags, CINEMATIC_UPDATE_LOOK_AT_MOVING);
    EXPECT_NEAR(c.lookAt[0], 500.0f, 1e-3);
}

TEST_F(CinematicPlayTest, ScheduledEventsDoWhatTheirKindSays) {
    const std::u16string title = CodedId(12), text = CodedId(13);
    // The recorded lines must match exactly and in order; an empty list means the event makes no
    // recorded call, for instance because a value is refused or a token is not bound.
    struct Case {
        uint32_t kind;
        std::vector<CineArg> args;
        Lines lines;
    };
    // Times in milliseconds mostly reach the services as seconds (1500 becomes 1.5) and
    // percentages as fractions (50 becomes 0.5); the character fade of event 37 keeps its 300
    // milliseconds. A sound with a character token plays at that agent's position, or without a
    // position when the agent has no view, as with token 2.
    const Case cases[] = {
        {10, {1500}, {"ui fade in 1.5"}},
        {11, {250}, {"ui fade 0.25 ff000000 7"}},
        {12, {1000, 3}, {"ui fade 1 23288cff 4"}},
        {12, {1000, 10}, {"ui fade 1 ff000000 7"}},
        {13, {3, 100, 50}, {"scale 4 1 50"}},
        {13, {4, 100, 50}, {}},
        {13, {0, 101, 50}, {}},
        {14, {77, 100}, {"play 77 0x2001 here"}},
        {16, {77, 50}, {"play 77 0x2003 here", "sound volume 1 0.5"}},
        {18, {0, 50}, {}},
        {15, {1, 78, 100}, {"play 78 0x2001 at 120,240,1000"}},
        {17, {4, 79, 100}, {"play 79 0x2001 at 10,20,30"}},
        {19, {1, 80, 100}, {"play 80 0x12004 at 120,240,1000", "lip sync 120 sound 1"}},
        {19, {2, 80, 100}, {"play 80 0x12004 here", "lip sync 200 sound 1"}},
        {20, {3, 4, 2500}, {"env fade 3 4 2.5"}},
        {21, {50, 1500}, {"ui shake 16 1.5"}},
        {22, {7, 50, 250}, {"ui wave 7 0.5 0.25"}},
        {37, {1, 40, 300}, {"fade 120 0.4 300"}},
        {37, {9, 40, 300}, {}},
        {44, {1, 1}, {"act 120 1"}},
        {50, {1, 5}, {"special 120 5 0 0"}},
        {51, {1, 5}, {"special 120 5 1 0"}},
        {52, {1, 5, 2}, {"special 120 5 0 2"}},
        {53, {1, 5, 0}, {"special 120 5 1 0"}},
        {54, {1}, {"end special 120"}},
        {55, {1, 6}, {"seq 120 6 0"}},
        {58, {1, 6}, {"seq 120 6 1"}},
        {56, {1, 6}, {"stop seq 120 6"}},
        {57, {1, 6, 25}, {"seq weight 120 6 0.25"}},
        {76, {title.c_str(), text.c_str(), 4000}, {"ui title " + TextName(title.c_str()) + " " + TextName(text.c_str()) + " 4000"}},
        {76, {u"plain", text.c_str(), 4000}, {}},
        {82, {500}, {"post fade in 0.5"}},
        {83, {30}, {"blur 0.3"}},
        {84, {20, 80}, {"levels 0.2 0.8"}},
        {85, {250}, {"post fade out 0.25"}},
        {86, {50, 75, 5}, {"tint 0.5 ff5500 0.75"}},
        {86, {50, 75, 12}, {"tint 0.5 000000 0.75"}},
        {89, {1}, {"terrain updates 1"}},
        {89, {0}, {"terrain updates 0"}},
        {1, {5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CineScriptWriter w;
        w.Position(4, 10, 20, 30).Event(c.kind, 1, 100, c.args).Event(28, 1, 5000);
        Receive(w);
        Bind(1, 120, u"x");
        Bind(2, 199 + 1, u"gone");   // an agent without a view
        Start();
        Group(1);
        // Drops the lines that starting the script and the group recorded, so that only the
        // event's own calls are compared.
        Heard();
        // The expected lines name sound handle 1, so the handle count has to start again for each
        // case.
        s_nextSound = 1;
        // At 0.05 s the event at 0.1 s is not yet due; the next update reaches 0.15 s and must run
        // it.
        Update(0.05f);
        EXPECT_EQ(Heard(), Lines{});
        ZvExpectUnexpected anyFault;   // refused values log; nothing asserts
        Update(0.1f);
        EXPECT_EQ(Heard(), c.lines);
        CinematicCliGameDisconnected();
    }
}

TEST_F(CinematicPlayTest, TextsNameTheirStringsAndTheSpeaker) {
    const std::u16string line = CodedId(21), again = CodedId(22), name = CodedId(23);
    CineScriptWriter w;
    // Event 34 gives its duration in seconds, so 3 becomes 3000 milliseconds. Events 40 and 41
    // carry no duration and show for 10000.
    w.Event(34, 1, 0, {line.c_str(), 3}).Event(40, 1, 0, {1, line.c_str()}).Event(41, 1, 0, {1, line.c_str(), again.c_str()});
    Receive(w);
    Bind(1, 120, name);
    Start();
    Group(1);
    Heard();
    Update(0.01f);
    // The speaker's line is a coded text with two segments, the bound name first and the spoken
    // line second; the second string of event 41 is not expected to show.
    const std::string speaker = TextName(TextEncode(754, TEXT_PARAM_SEGMENT_FIRST, name.c_str(),
                                                    TEXT_PARAM_SEGMENT_FIRST + 1, line.c_str(), 0));
    EXPECT_EQ(Heard(), (Lines{"ui text " + TextName(line.c_str()) + " 3000", "ui text " + speaker + " 10000",
                              "ui text " + speaker + " 10000"}));
}

TEST_F(CinematicPlayTest, ARepeatEventRepeatsItsTaggedEventsAndTwoOfThemStayBounded) {
    CineScriptWriter w;
    // Event 90 with 3 repeats the events of its own tag, so the fade of tag 5 runs once and three
    // times more, 4 in all, while tag 6 runs once.
    w.Event(10, 1, 100, {1000}, 5).Event(90, 1, 200, {3}, 5).Event(10, 1, 150, {2000}, 6).Event(28, 1, 60000);
    Play(w);
    // One large step must still run each event and repeat that falls within it.
    Update(100.0f);
    const Lines lines = Heard();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ui fade in 1"), 4);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ui fade in 2"), 1);

    // Two repeats of one tag would double the events with every pass.
    CineScriptWriter v;
    v.Event(10, 1, 100, {1000}, 5).Event(90, 1, 200, {60}, 5).Event(90, 1, 200, {60}, 5).Event(28, 1, 60000);
    Play(v);
    for (int i = 0; i < 100; ++i)
        Update(1.0f);
    const Lines many = Heard();
    // Each of the two repeat events may run at most CINE_MAX_REPEATS times, and the first showing
    // adds one.
    EXPECT_LE(std::count(many.begin(), many.end(), "ui fade in 1"), int(CINE_MAX_REPEATS) * 2 + 1);
}

TEST_F(CinematicPlayTest, HeightOffsetsLowerTheEyeByTheCharactersHeight) {
    CineScriptWriter w;
    w.Event(27, 1, 100, {1}).Event(28, 1, 200).Event(27, 1, 300, {7}).Event(28, 1, 5000);
    Receive(w);
    Bind(1, 120, u"x");
    Start();
    Group(1);
    const float base = Update(0.05f).eye[2];
    // The offset is the character's height of 50 less 80, subtracted from the eye's z: base + 30.
    // Event 28 at 0.2 s takes it away again, so the next update is back at base.
    EXPECT_NEAR(Update(0.1f).eye[2], base - (50.0f - 80.0f), 1e-3);
    EXPECT_NEAR(Update(0.1f).eye[2], base, 1e-3);
    Update(0.1f);   // token 7 names nothing: logged, the offset stays
    // No time passes here, so this reads the pose that the update before left behind.
    EXPECT_NEAR(Update(0.0f).eye[2], base, 1e-3);
}

}  // namespace
