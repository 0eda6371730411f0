// The frame tree: relations, depth order, child codes and names, popups.
#include "core/error/error.h"
#include "base/rtl/str/str.h"
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_testing.h"

namespace frametest {
namespace {

using FrameTreeTest = FrameTest;

// Steps from the first relation to the next until an id of 0 ends the list. The first call passes
// 0 as the other frame; later calls pass the id just returned, so the children must not be
// destroyed or reordered during the walk. MarkersSurviveTheDestructionOfWhatTheyPassed covers
// walks that do that.
std::vector<FrameId> Walk(FrameId parent, uint32_t first, uint32_t next) {
    std::vector<FrameId> out;
    for (FrameId id = FrameGetRelative(parent, first, 0); id; id = FrameGetRelative(parent, next, id))
        out.push_back(id);
    return out;
}
std::vector<FrameId> Children(FrameId parent) { return Walk(parent, FRAME_REL_CHILD_FIRST, FRAME_REL_CHILD_NEXT); }
std::vector<FrameId> Depth(FrameId parent) { return Walk(parent, FRAME_REL_DEPTH_FIRST, FRAME_REL_DEPTH_NEXT); }

// Each parent keeps two independent orders over the same children. The depth list sorts by
// ascending signed priority, and a frame whose priority changes goes after those already at that
// value: a and then c are raised to 1, giving b, a, c. The child list starts in creation order and
// changes only through FrameSetOrder.
TEST_F(FrameTreeTest, PrioritiesOrderTheDepthListAndOrdersTheChildList) {
    FrameId parent = MakeFrame(0);
    FrameId a = MakeFrame(parent);
    FrameId b = MakeFrame(parent);
    FrameId c = MakeFrame(parent);
    FrameSetPriority(a, 1);
    FrameSetPriority(c, 1);
    EXPECT_EQ(Depth(parent), (std::vector<FrameId>{b, a, c}));
    EXPECT_EQ(Children(parent), (std::vector<FrameId>{a, b, c}));
    // Without a sibling, 0 moves the frame to the front of the child list and 1 moves it to the
    // end.
    FrameSetOrder(c, 0, 0);
    EXPECT_EQ(Children(parent), (std::vector<FrameId>{c, a, b}));
    FrameSetOrder(c, 1, 0);
    EXPECT_EQ(Children(parent), (std::vector<FrameId>{a, b, c}));
    // With a sibling, 0 places the frame right after it and 1 right before it. Passing 2 below
    // leaves c where it already is, before b.
    FrameSetOrder(a, 0, b);
    EXPECT_EQ(Children(parent), (std::vector<FrameId>{b, a, c}));
    FrameSetOrder(c, 1, b);
    EXPECT_EQ(Children(parent), (std::vector<FrameId>{c, b, a}));
    FrameSetOrder(c, 2, b);
    EXPECT_EQ(Children(parent), (std::vector<FrameId>{c, b, a}));
    EXPECT_EQ(Depth(parent), (std::vector<FrameId>{b, a, c})) << "the child order leaves the depth list";
    FrameId newcomer = MakeFrame(parent);   // priority 0: after b, before a
    EXPECT_EQ(Depth(parent), (std::vector<FrameId>{b, newcomer, a, c}));
    FrameSetPriority(a, -1);
    EXPECT_EQ(Depth(parent), (std::vector<FrameId>{a, b, newcomer, c}));
    FrameId other = MakeFrame(0);
    // The sibling must share the frame's parent; other sits directly under the root, not under
    // parent.
    EXPECT_ASSERT(FrameSetOrder(a, 0, other), "!sibling || sibling->relation.GetParent() == parent");
    // Frame 1 is the root and has no parent, so it has no child list to be reordered in.
    EXPECT_ASSERT(FrameSetOrder(1, 0, 0), "parent");
}

TEST_F(FrameTreeTest, RelationsAsATable) {
    FrameId parent = MakeFrame(0);
    FrameId a = MakeFrame(parent);
    FrameId b = MakeFrame(parent);
    FrameId c = MakeFrame(parent);
    // Priority 2 makes the two lists differ (children: a, b, c), so a relation that followed the
    // wrong list would give a wrong id in the table.
    FrameSetPriority(a, 2);   // depth: b, c, a
    struct Case {
        uint32_t relation;
        FrameId other;
        FrameId expected;
    } cases[] = {
        {FRAME_REL_DEPTH_FIRST, 0, b}, {FRAME_REL_CHILD_FIRST, 0, a}, {FRAME_REL_DEPTH_NEXT, b, c},
        {FRAME_REL_DEPTH_NEXT, a, 0},  {FRAME_REL_CHILD_LAST, 0, c},  {FRAME_REL_DEPTH_PREV, c, b},
        {FRAME_REL_DEPTH_PREV, b, 0},  {FRAME_REL_CHILD_NEXT, a, b},  {FRAME_REL_CHILD_NEXT, c, 0},
        {FRAME_REL_CHILD_PREV, b, a},  {FRAME_REL_CHILD_PREV, a, 0},  {FRAME_REL_DEPTH_LAST, 0, a},
        {FRAME_REL_DEPTH_LAST, 99, a},   // ignores the other frame
    };
    // The loop variable hides the frame c, whose id is already stored in the table.
    for (const Case& c : cases)
        EXPECT_EQ(FrameGetRelative(parent, c.relation, c.other), c.expected) << "relation " << c.relation;
    EXPECT_EQ(FrameGetRelative(a, FRAME_REL_CHILD_FIRST, 0), 0u);
    // The flag reports whether the step crossed into another priority: b to c stays at 0, while c
    // to a goes from 0 to 2.
    bool changed = false;
    Frame* parentRecord = FrameResolve(parent);
    EXPECT_EQ(FrameGetRelatedLayer(parentRecord, FRAME_REL_DEPTH_NEXT, FrameResolve(b), &changed), FrameResolve(c));
    EXPECT_FALSE(changed);
    EXPECT_EQ(FrameGetRelatedLayer(parentRecord, FRAME_REL_DEPTH_NEXT, FrameResolve(c), &changed), FrameResolve(a));
    EXPECT_TRUE(changed);
    EXPECT_ASSERT(FrameGetRelative(parent, 8, 0), "No valid case for switch variable 'relation'");
    // Unlike the first and last relations, next and previous need a frame to start from, so 0
    // asserts here instead of returning 0.
    EXPECT_ASSERT(FrameGetRelative(parent, FRAME_REL_CHILD_NEXT, 0), "node");
}

TEST_F(FrameTreeTest, ParentsCodesNamesAndContainment) {
    // The fourth argument is the child code and the fifth the name. A parent of 0 stands for the
    // root, frame 1, both here and in FrameGetChild.
    FrameId parent = MakeFrame(0, 0, 0, 7);
    FrameId first = MakeFrame(parent, 0, 0, 3, u"Ok");
    FrameId second = MakeFrame(parent, 0, 0, 3, u"ok");
    FrameId grandchild = MakeFrame(first);
    EXPECT_EQ(FrameGetParent(parent), 1u);
    EXPECT_EQ(FrameGetParent(1), 0u);
    EXPECT_EQ(FrameGetChild(0, 7), parent);
    EXPECT_EQ(FrameGetChild(parent, 3), first) << "the first created of a shared code";
    EXPECT_EQ(FrameGetChild(parent, 4), 0u);
    // The search covers the children of the given frame, not the frame itself: first has code 3,
    // but its only child does not.
    EXPECT_EQ(FrameGetChild(first, 3), 0u);
    // The top level is the ancestor directly under the root, which may be the frame itself; the
    // root has none.
    EXPECT_EQ(FrameGetTopLevel(grandchild), parent);
    EXPECT_EQ(FrameGetTopLevel(parent), parent);
    EXPECT_EQ(FrameGetTopLevel(1), 0u);
    // The argument works in reverse: 0 sets the no-draw state bit and 1 clears it.
    FrameSetStateFlag1000(first, 0);
    EXPECT_TRUE(FrameGetState(first) & FRAME_STATE_NO_DRAW_MSG);
    FrameSetStateFlag1000(first, 1);
    EXPECT_FALSE(FrameGetState(first) & FRAME_STATE_NO_DRAW_MSG);
    Frame* parentRecord = FrameResolve(parent);
    // The hash ignores case, so "Ok", "ok" and "OK" compete for one entry in the parent's name
    // table, and the first to arrive keeps it.
    uint32_t hash = StrHashI(u"OK");
    EXPECT_EQ(FrameFindChildByNameHash(parentRecord, hash), FrameResolve(first));
    // Takes grandchild down too, as the last check shows. The code lookup then moves on to second,
    // but the name entry is simply removed, which leaves the name free for third.
    FrameDestroy(first);
    EXPECT_EQ(FrameGetChild(parent, 3), second);
    EXPECT_EQ(FrameFindChildByNameHash(parentRecord, hash), nullptr) << "the second \"ok\" never entered the table";
    FrameId third = MakeFrame(parent, 0, 0, 3, u"OK");
    EXPECT_EQ(FrameFindChildByNameHash(parentRecord, hash), FrameResolve(third));
    // Containment includes the frame itself and reaches any depth; the id 0 is contained in
    // nothing.
    EXPECT_TRUE(FrameContains(parent, parent));
    EXPECT_TRUE(FrameContains(1, third));
    EXPECT_FALSE(FrameContains(third, parent));
    EXPECT_FALSE(FrameContains(parent, 0));
    EXPECT_FALSE(FrameIsValid(grandchild));
}

// The ACTIVATE messages (frame, 0 or 1) in order.
std::vector<std::pair<FrameId, uintptr_t>> Activations() {
    std::vector<std::pair<FrameId, uintptr_t>> out;
    for (const Msg& m : RecLog())
        if (m.msgId == FRAME_MSG_ACTIVATE)
            out.push_back({m.frame, m.word});
    return out;
}

// Lists the popups from bottom to top, so the last id is the one in front.
std::vector<FrameId> Popups() {
    TArray<Frame*> frames;
    FrameGetPopups(&frames);
    std::vector<FrameId> out;
    for (Frame* frame : frames)
        out.push_back(frame->msg.m_id);
    return out;
}

using Acts = std::vector<std::pair<FrameId, uintptr_t>>;

// Follows the activation messages as the top popup changes. RecClear before each step limits the
// log to that step's messages.
TEST_F(FrameTreeTest, PopupActivationOrder) {
    FrameId a = MakeFrame(0, 0, FRAME_STYLE_POPUP);
    FrameId b = MakeFrame(0, 0, FRAME_STYLE_POPUP);
    EXPECT_EQ(Activations(), Acts{}) << "a new popup settles the order silently";
    EXPECT_EQ(Popups(), (std::vector<FrameId>{a, b}));
    FrameId inA = MakeFrame(a);
    RecClear();
    // Activating a child raises the popup that holds it. The old top, b, hears 0 before a hears 1.
    FrameActivate(inA);
    EXPECT_EQ(Activations(), (Acts{{b, 0}, {a, 1}}));
    EXPECT_EQ(Popups(), (std::vector<FrameId>{b, a}));

    FrameId plain = MakeFrame(0);
    RecClear();
    FrameActivate(plain);
    EXPECT_EQ(Activations(), (Acts{{a, 0}})) << "outside any popup: only the top is deactivated";

    RecClear();
    // Destroying the top popup sends it 0 again, although activating plain already did, and then
    // activates the next one down.
    FrameDestroy(a);
    EXPECT_EQ(Activations(), (Acts{{a, 0}, {b, 1}}));
    EXPECT_EQ(Popups(), (std::vector<FrameId>{b}));
    RecClear();
    FrameDestroy(b);
    EXPECT_EQ(Activations(), (Acts{{b, 0}}));
    EXPECT_EQ(Popups(), std::vector<FrameId>{});
    // The threadsafe style runs the test program afresh for the child process. GoogleTest restores
    // its flags after each test, so the setting does not leak.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in that child process, so dropping the assert handler there leaves this
    // process's handler in place.
    EXPECT_EXIT(
        {
            ErrorSetAssertHandler(nullptr);
            MakeFrame(0, 0, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY);
        },
        ::testing::ExitedWithCode(1), "A frame cannot be both a popup and an overlay.");
}

TEST_F(FrameTreeTest, TheTooltipAndDragFramesStayOnTop) {
    FrameId a = MakeFrame(0, 0, FRAME_STYLE_POPUP);
    // Only the child code of -1 sets this popup apart from the others made here.
    FrameId tooltip = MakeFrame(0, 0, FRAME_STYLE_POPUP, -1);
    FrameId b = MakeFrame(0, 0, FRAME_STYLE_POPUP);
    EXPECT_EQ(Popups(), (std::vector<FrameId>{a, b, tooltip})) << "a new popup goes below the tooltip";
    FrameActivate(a);
    EXPECT_EQ(Popups(), (std::vector<FrameId>{b, a, tooltip}));
    FrameActivate(tooltip);
    EXPECT_EQ(Popups(), (std::vector<FrameId>{b, a, tooltip}));

    FrameId drag = MakeFrame(0, 0, FRAME_STYLE_POPUP);
    // The drag frame is known by this global alone; it was created as an ordinary popup. From here
    // on, other popups are raised only to just below it.
    g_frameDragFrame = drag;
    EXPECT_EQ(Popups(), (std::vector<FrameId>{b, a, drag, tooltip}));
    FrameActivate(b);
    EXPECT_EQ(Popups(), (std::vector<FrameId>{a, b, drag, tooltip})) << "above the highest other popup";
    FrameActivate(drag);
    EXPECT_EQ(Popups(), (std::vector<FrameId>{a, b, drag, tooltip})) << "right below the top already";
    FrameDestroy(tooltip);
    FrameActivate(drag);
    EXPECT_EQ(Popups(), (std::vector<FrameId>{a, drag, b})) << "the one right below the top goes above it";
    // The global outlives the fixture, so a stale id would affect the popup order in later tests.
    g_frameDragFrame = 0;
}

TEST_F(FrameTreeTest, OverlaysInCreationOrder) {
    FrameId a = MakeFrame(0, 0, FRAME_STYLE_OVERLAY);
    FrameId b = MakeFrame(0, 0, FRAME_STYLE_OVERLAY);
    TArray<Frame*> overlays;
    FrameGetOverlays(&overlays);
    // Stops the test on a wrong count, before the elements are indexed.
    ASSERT_EQ(overlays.Count(), 2u);
    EXPECT_EQ(overlays[0]->msg.m_id, a);
    EXPECT_EQ(overlays[1]->msg.m_id, b);
    FrameDestroy(a);
    // Emptied so that the count below comes from the second call alone.
    overlays.SetCount(0);
    FrameGetOverlays(&overlays);
    EXPECT_EQ(overlays.Count(), 1u);
}

// A marker holds a place in the child list, so a walk can go on after the current frame and the
// one after it are destroyed.
TEST_F(FrameTreeTest, MarkersSurviveTheDestructionOfWhatTheyPassed) {
    FrameId parent = MakeFrame(0);
    std::vector<FrameId> kids;
    for (int i = 0; i < 4; ++i)
        kids.push_back(MakeFrame(parent));
    Frame* parentRecord = FrameResolve(parent);
    FrameRelation marker;
    FrameMarkerInit(&marker);
    std::vector<FrameId> seen;
    for (Frame* frame = FrameMarkerStep(parentRecord, &marker, FRAME_REL_CHILD_FIRST); frame;
         frame = FrameMarkerStep(parentRecord, &marker, FRAME_REL_CHILD_NEXT)) {
        seen.push_back(frame->msg.m_id);
        if (frame->msg.m_id == kids[1]) {
            // The frame pointer is dead after this. The loop goes on because the next step uses
            // only the parent record and the marker, and it lands on kids[3].
            FrameDestroy(kids[1]);
            FrameDestroy(kids[2]);
        }
        // Relations pass over the marker.
        EXPECT_NE(FrameGetRelative(parent, FRAME_REL_CHILD_FIRST, 0), 0u);
    }
    // The marker is a local variable, so it must be released before it goes out of scope, and here
    // before the invariants are checked.
    FrameMarkerRelease(&marker);
    EXPECT_EQ(seen, (std::vector<FrameId>{kids[0], kids[1], kids[3]}));
    FrameCheckInvariants();
}

}  // namespace
}  // namespace frametest
