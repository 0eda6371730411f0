// Frame records, ids, creation and destruction, classes and dispatch.
#include "core/error/error.h"
#include "engine/frame/frame_testing.h"

#include <map>

namespace frametest {
namespace {

using FrameCoreTest = FrameTest;

// The messages of the log as (frame, message) pairs, without the class
// registration messages (frame 0).
std::vector<std::pair<FrameId, uint32_t>> Seq() {
    std::vector<std::pair<FrameId, uint32_t>> out;
    for (const Msg& m : RecLog())
        if (m.frame)
            out.push_back({m.frame, m.msgId});
    return out;
}

TEST_F(FrameCoreTest, IdsComeBackOnlyAfterATickLastReleasedFirst) {
    FrameId a = MakeFrame(0);
    FrameId b = MakeFrame(0);
    FrameId c = MakeFrame(0);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(c, 4u);
    // a goes back before c, and the list of released ids works as a stack: after the tick c (4) is
    // handed out first, then a (2). With both used up, numbering goes on at 6, since 5 was taken
    // while they waited.
    FrameDestroy(a);
    FrameDestroy(c);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FALSE(FrameIsValid(c));
    EXPECT_EQ(MakeFrame(0), 5u) << "released ids wait for the tick";
    Step();
    EXPECT_EQ(MakeFrame(0), c) << "last released first";
    EXPECT_EQ(MakeFrame(0), a);
    EXPECT_EQ(MakeFrame(0), 6u);
    // Reading from an id that is not live is an assertion, while destroying one is ignored. Zero
    // is refused by both calls.
    EXPECT_ASSERT(FrameGetCode(a + 100), "Validate(id)");
    EXPECT_ASSERT(FrameGetCode(0), "frameId");
    EXPECT_ASSERT(FrameDestroy(0), "frameId");
    FrameDestroy(a + 100);   // an invalid id is ignored
}

TEST_F(FrameCoreTest, ATickWithoutElapsedTimeKeepsIdsOut) {
    FrameId a = MakeFrame(0);
    FrameDestroy(a);
    Step(0);   // the smoothed time is still positive: released
    FrameId b = MakeFrame(0);
    // One such step is enough: the new frame gets the old id and not the next unused number.
    EXPECT_EQ(b, a);
}

TEST_F(FrameCoreTest, CreationSendsClassInitThenCreateBaseFirstThenNotifiesAndCreated) {
    // Class 1 names class 0 as its base and passes it flags 0x10 and create parameter 77. Class
    // 1's own parameter, 55, comes from the MakeFrame call below.
    RecSetBase(1, RecClass(0), 0x10, 77);
    FrameId parent = MakeFrame(0, 2);
    RecClear();
    FrameId frame = MakeFrame(parent, 1, 0, 5, nullptr, 55);
    // CLASS_INIT goes to the derived class first, because only it can name its base. CREATE then
    // runs from the base up, so a derived class finds its base ready. Later messages run from the
    // top down, with stack index 1 for class 1 and 0 for class 0. The dispatchable flag is absent
    // during CREATE and present in everything after it.
    std::vector<Msg> expected = {
        {1, 0, FRAME_MSG_CLASS_INIT, 0, 0, 0},
        {0, 0, FRAME_MSG_CLASS_INIT, 0, 0, 0},
        {0, frame, FRAME_MSG_CREATE, 77, 0, 0x10},
        {1, frame, FRAME_MSG_CREATE, 55, 0, 0},
        {1, frame, FRAME_MSG_NOTIFY, 0, 1, CLASS_FLAG_DISPATCHABLE, frame, FRAME_NOTIFY_CREATED},
        {0, frame, FRAME_MSG_NOTIFY, 0, 0, 0x10 | CLASS_FLAG_DISPATCHABLE, frame, FRAME_NOTIFY_CREATED},
        {2, parent, FRAME_MSG_CHILD_NOTIFY, 0, 0, CLASS_FLAG_DISPATCHABLE, frame, FRAME_NOTIFY_CREATED},
        {1, frame, FRAME_MSG_CREATED, 0, 1, CLASS_FLAG_DISPATCHABLE},
        {0, frame, FRAME_MSG_CREATED, 0, 0, 0x10 | CLASS_FLAG_DISPATCHABLE},
    };
    // Notification records are pointers: compare without them.
    std::vector<Msg> log;
    // Registration depends on which classes were used earlier, not on this frame, so those
    // messages are left out before comparing.
    for (const Msg& m : RecLog())
        if (m.msgId != FRAME_MSG_CLASS_REGISTER)
            log.push_back(m);
    for (Msg& m : log)
        if (m.msgId == FRAME_MSG_NOTIFY || m.msgId == FRAME_MSG_CHILD_NOTIFY)
            m.word = 0;
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i], expected[i]) << "message " << i << " id " << log[i].msgId << " class " << log[i].cls;
    EXPECT_EQ(FrameGetCode(frame), 5);
    EXPECT_TRUE(FrameGetState(frame) & FRAME_STATE_CREATED);
}

TEST_F(FrameCoreTest, ASendFromTheBaseCreateReachesTheBaseNotTheDerivedClass) {
    RecSetBase(1, RecClass(0));
    std::vector<uint32_t> receivers;
    // At this point class 1 is on the frame but has not had its CREATE. A message delivered to it
    // now would find a class that is not set up.
    RecOn(0, FRAME_MSG_CREATE, [&](const FrameMsgHdr* hdr, void*, void*) {
        FrameSendMsg(hdr->frameId, FRAME_MSG_EX, nullptr, nullptr);
        return 0;
    });
    RecOn(0, FRAME_MSG_EX, [&](const FrameMsgHdr*, void*, void*) { receivers.push_back(0); return 0; });
    RecOn(1, FRAME_MSG_EX, [&](const FrameMsgHdr*, void*, void*) { receivers.push_back(1); return 0; });
    FrameId frame = MakeFrame(0, 1);
    // Only class 0 got the message. The same send after creation goes to class 1, whose handler
    // does not pass it on, so class 0 is not added a second time.
    EXPECT_EQ(receivers, std::vector<uint32_t>{0});
    FrameSendMsg(frame, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(receivers, (std::vector<uint32_t>{0, 1}));
}

TEST_F(FrameCoreTest, StylesHiddenAndDisabledHoldBeforeAnyCreate) {
    uint32_t stateAtCreate = 0;
    // Read inside the handler, because a check after MakeFrame could not tell whether the bits
    // were set before or after CREATE.
    RecOn(0, FRAME_MSG_CREATE, [&](const FrameMsgHdr* hdr, void*, void*) {
        stateAtCreate = FrameGetState(hdr->frameId);
        return 0;
    });
    FrameId frame = MakeFrame(0, 0, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
    EXPECT_EQ(stateAtCreate & (FRAME_STATE_HIDDEN | FRAME_STATE_DISABLED), FRAME_STATE_HIDDEN | FRAME_STATE_DISABLED);
    EXPECT_FALSE(FrameIsShown(frame));
    EXPECT_FALSE(FrameIsEnabled(frame));
    // A class may add styles during its set-up.
    RecSetStyles(1, FRAME_STYLE_HIDDEN);
    // No style is passed here. The bit that the class adds in its set-up has the same effect as
    // one given by the caller.
    FrameId added = MakeFrame(0, 1);
    EXPECT_FALSE(FrameIsShown(added));
    EXPECT_EQ(FrameTestStyles(added, FRAME_STYLE_HIDDEN), FRAME_STYLE_HIDDEN);
}

TEST_F(FrameCoreTest, ShowAndEnableSendOnlyOnAChangeAndReturnTheMessageResult) {
    // 42 and 43 cannot be mistaken for a state of 0 or 1, so the table can tell a handler's result
    // from the value returned when nothing changes.
    RecOn(0, FRAME_MSG_SHOW, [](const FrameMsgHdr*, void*, void*) { return 42; });
    RecOn(0, FRAME_MSG_ENABLE, [](const FrameMsgHdr*, void*, void*) { return 43; });
    FrameId frame = MakeFrame(0);
    RecClear();
    // The rows depend on their order: each starts in the state the one before it left. Without a
    // change no message goes out and the result is the present state as 0 or 1, so showing a shown
    // frame with 5 gives 1. With a change the message carries the value as it was passed, 7 for
    // example, and its result is returned.
    struct Case {
        const char* name;
        int32_t (*op)(FrameId, uint32_t);
        uint32_t value;
        int32_t result;
        size_t messages;
        uint32_t word;
    } cases[] = {
        {"show a shown frame", FrameShow, 5, 1, 0, 0},
        {"enable an enabled frame", FrameEnable, 1, 1, 0, 0},
        {"hide", FrameShow, 0, 42, 1, 0},
        {"hide again", FrameShow, 0, 0, 0, 0},
        {"show with 7", FrameShow, 7, 42, 1, 7},
        {"disable", FrameEnable, 0, 43, 1, 0},
        {"disable again", FrameEnable, 0, 0, 0, 0},
        {"enable", FrameEnable, 3, 43, 1, 3},
    };
    for (const Case& c : cases) {
        RecClear();
        EXPECT_EQ(c.op(frame, c.value), c.result) << c.name;
        ASSERT_EQ(RecLog().size(), c.messages) << c.name;
        // Without a message the log is empty and there is no entry to read the word from.
        if (c.messages) {
            EXPECT_EQ(RecLog()[0].word, c.word) << c.name;
        }
    }
    EXPECT_TRUE(FrameIsShown(frame));
    EXPECT_TRUE(FrameIsEnabled(frame));
}

TEST_F(FrameCoreTest, EnabledInTreeAndVisibleWalkToTheRoot) {
    FrameId window = MakeFrame(0);
    FrameId popup = MakeFrame(window, 0, FRAME_STYLE_POPUP);
    FrameId control = MakeFrame(window);
    FrameId inPopup = MakeFrame(popup);
    // The walk from control reaches the disabled window and gives false. The walk from inPopup
    // stops at the popup, which is enabled, and never sees the window.
    FrameEnable(window, 0);
    EXPECT_FALSE(FrameIsEnabledInTree(control));
    EXPECT_TRUE(FrameIsEnabledInTree(inPopup)) << "a popup ends the walk";
    FrameShow(window, 0);
    EXPECT_FALSE(FrameIsVisible(inPopup)) << "visibility does not stop at popups";
    // This asks for the frame's own bit only, which hiding the window leaves alone.
    EXPECT_TRUE(FrameIsShown(control));
    FrameShow(window, 1);
    EXPECT_TRUE(FrameIsVisible(inPopup));
}

TEST_F(FrameCoreTest, DestroyGoesChildrenLastFirstAndNotifiesBeforeTheClassesGo) {
    FrameId parent = MakeFrame(0, 1);
    FrameId a = MakeFrame(parent, 0);
    FrameId b = MakeFrame(parent, 0);
    RecClear();
    FrameDestroy(parent);
    // b was made after a and goes before it. Each child gets its own NOTIFY, then its parent is
    // told, then the child's class is destroyed. The parent is notified first but gets its DESTROY
    // last, so its class can still answer for both children.
    std::vector<std::pair<FrameId, uint32_t>> expected = {
        {parent, FRAME_MSG_NOTIFY},       // DESTROYING, the root has no class
        {b, FRAME_MSG_NOTIFY},
        {parent, FRAME_MSG_CHILD_NOTIFY},
        {b, FRAME_MSG_DESTROY},
        {a, FRAME_MSG_NOTIFY},
        {parent, FRAME_MSG_CHILD_NOTIFY},
        {a, FRAME_MSG_DESTROY},
        {parent, FRAME_MSG_DESTROY},
    };
    EXPECT_EQ(Seq(), expected);
    for (FrameId id : {parent, a, b})
        EXPECT_FALSE(FrameIsValid(id));
}

// A DESTROYING handler (the frame's own NOTIFY, or the parent's
// CHILD_NOTIFY) that destroys some frame: every frame that should go is
// gone, the rest stay, and each frame got its DESTROY once.
TEST_F(FrameCoreTest, DestroyingHandlersThatDestroyFrames) {
    // The values are indexes into the targets array below, so both must keep the same order.
    enum Target { SELF, PARENT, SIBLING, CHILD, GRANDPARENT };
    struct Case {
        const char* name;
        Target target;
        bool fromParent;   // the parent's CHILD_NOTIFY rather than the frame's NOTIFY
    } cases[] = {
        {"itself", SELF, false},          {"its parent", PARENT, false},   {"a sibling", SIBLING, false},
        {"its child", CHILD, false},      {"grandparent", GRANDPARENT, false},
        {"parent handler, the child", SELF, true}, {"parent handler, itself", PARENT, true},
        {"parent handler, a sibling", SIBLING, true},
    };
    for (const Case& c : cases) {
        // Clears the handlers and log of the row before; otherwise its handler, which refers to
        // variables of that pass, would still be set.
        RecReset();
        // The tree is grand over parent and other, parent over frame and sibling, and frame over
        // child. Classes 3, 2 and 1 are each used by one frame, so a handler on class 1 hears only
        // frame and one on class 2 only parent.
        FrameId grand = MakeFrame(0, 3);
        FrameId parent = MakeFrame(grand, 2);
        FrameId frame = MakeFrame(parent, 1);
        FrameId child = MakeFrame(frame, 0);
        FrameId sibling = MakeFrame(parent, 0);
        FrameId other = MakeFrame(grand, 0);
        FrameId targets[] = {frame, parent, sibling, child, grand};
        FrameId target = targets[c.target];
        bool fired = false;
        // target is copied into the handler and fired is shared with the loop, which checks it
        // after the destroy.
        Handler destroyTarget = [&, target](const FrameMsgHdr*, void* msg, void*) {
            const FrameNotifyMsg* notify = static_cast<const FrameNotifyMsg*>(msg);
            // The parent's class hears about sibling as well, so the child id must match. fired is
            // set before the nested destroy, so that if the same notification came again from
            // inside it, the handler would not recurse.
            if (notify->childId == frame && notify->notifyId == FRAME_NOTIFY_DESTROYING && !fired) {
                fired = true;
                FrameDestroy(target);
            }
            return 0;
        };
        RecOn(c.fromParent ? 2 : 1, c.fromParent ? FRAME_MSG_CHILD_NOTIFY : FRAME_MSG_NOTIFY, destroyTarget);
        FrameDestroy(frame);
        FrameCheckInvariants();
        EXPECT_TRUE(fired) << c.name;
        EXPECT_FALSE(FrameIsValid(frame)) << c.name;
        EXPECT_FALSE(FrameIsValid(child)) << c.name;
        // Destroying the grandparent takes the parent with it, and either of the two takes the
        // sibling. other hangs directly under grand and goes only with that one.
        bool parentGone = c.target == PARENT || c.target == GRANDPARENT;
        EXPECT_EQ(FrameIsValid(parent), parentGone ? 0u : 1u) << c.name;
        EXPECT_EQ(FrameIsValid(sibling), parentGone || c.target == SIBLING ? 0u : 1u) << c.name;
        EXPECT_EQ(FrameIsValid(other), c.target == GRANDPARENT ? 0u : 1u) << c.name;
        // Counting by id works because released ids are not handed out again before the tick:
        // within one row an id stands for one frame.
        std::map<FrameId, int> destroys;
        for (const Msg& m : RecLog())
            if (m.msgId == FRAME_MSG_DESTROY)
                ++destroys[m.frame];
        for (auto& [id, count] : destroys)
            EXPECT_EQ(count, 1) << c.name << ": frame " << id;
        // In the grandparent row it is already gone; in the other rows it takes what is left of
        // the tree with it.
        if (FrameIsValid(grand))
            FrameDestroy(grand);
        // The tick releases this row's ids for the next one.
        Step();
    }
}

TEST_F(FrameCoreTest, DestroyHandlersMayDestroyAncestorsAndMakeChildren) {
    FrameId grand = MakeFrame(0, 2);
    FrameId parent = MakeFrame(grand, 0);
    FrameId frame = MakeFrame(parent, 1);
    FrameId made = 0;
    RecOn(1, FRAME_MSG_DESTROY, [&](const FrameMsgHdr* hdr, void*, void*) {
        // The frame is already being destroyed, yet it can still take a child, which gets a valid
        // id and is dead once the destroy returns.
        made = MakeFrame(hdr->frameId, 0);   // goes with the frame
        FrameDestroy(grand);                 // waits until the frame is gone
        return 0;
    });
    // From here the handler runs, then the frame and the new child go, and only then the waiting
    // destroy of grand, which takes parent along.
    FrameDestroy(frame);
    FrameCheckInvariants();
    for (FrameId id : {grand, parent, frame, made})
        EXPECT_FALSE(FrameIsValid(id)) << id;
}

TEST_F(FrameCoreTest, DestroyBeforeCreationEndedIsFatal) {
    RecOn(0, FRAME_MSG_CREATE, [](const FrameMsgHdr* hdr, void*, void*) {
        // The check has to sit in the handler: once MakeFrame returns, the created state is set
        // and destroying is allowed.
        EXPECT_ASSERT(FrameDestroy(hdr->frameId), "frame->state.Test(FRAME_STATE_CREATED)");
        return 0;
    });
    MakeFrame(0);
}

// The frame system itself may destroy an ancestor of a frame whose create
// handler runs (the tooltip when the mouse moves on, say): the ancestors
// wait, and go with the frame once it is created.
TEST_F(FrameCoreTest, AnAncestorDestroyedWhileAFrameIsCreatedGoesAfterIt) {
    FrameId grand = MakeFrame(0, 2);
    FrameId parent = MakeFrame(grand, 0);
    FrameId sibling = MakeFrame(parent, 0);
    bool aliveAfter = false;
    RecOn(1, FRAME_MSG_CREATE, [&](const FrameMsgHdr* hdr, void*, void*) {
        FrameDestroy(grand);
        // Both must still be valid right after the call: the destroy has been noted but not
        // carried out.
        aliveAfter = FrameIsValid(hdr->frameId) && FrameIsValid(grand);
        return 0;
    });
    // The waiting destroy runs before this returns, so the id handed back no longer belongs to a
    // live frame.
    FrameId frame = MakeFrame(parent, 1);
    FrameCheckInvariants();
    EXPECT_TRUE(aliveAfter);
    for (FrameId id : {grand, parent, sibling, frame})
        EXPECT_FALSE(FrameIsValid(id)) << id;
}

TEST_F(FrameCoreTest, CloseAsksTheClassThenTheFrameAndItsParent) {
    struct Case {
        const char* name;
        // The numbers follow the order of asking. Any one of the three can keep the frame open by
        // writing a nonzero value.
        uint32_t vetoBy;   // 0 none, 1 the class's CLOSE_QUERY, 2 the frame's NOTIFY, 3 the parent
        bool closed;
    } cases[] = {{"nobody vetoes", 0, true}, {"class", 1, false}, {"frame", 2, false}, {"parent", 3, false}};
    for (const Case& c : cases) {
        RecReset();
        FrameId parent = MakeFrame(0, 1);
        FrameId frame = MakeFrame(parent, 0);
        // CLOSE_QUERY hands the veto pointer to the handler as its out argument. The two
        // notifications carry it inside their record instead, so those handlers pass notify->out.
        auto veto = [](void* out) { *static_cast<uint32_t*>(out) = 1; };
        if (c.vetoBy == 1)
            RecOn(0, FRAME_MSG_CLOSE_QUERY, [&](const FrameMsgHdr*, void*, void* out) { veto(out); return 0; });
        if (c.vetoBy == 2)
            RecOn(0, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, void* msg, void*) {
                auto* notify = static_cast<FrameNotifyMsg*>(msg);
                // The same message also reports other events, such as the destroy at the end of
                // the row, so the veto is written for CLOSE only.
                if (notify->notifyId == FRAME_NOTIFY_CLOSE)
                    veto(notify->out);
                return 0;
            });
        if (c.vetoBy == 3)
            RecOn(1, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr*, void* msg, void*) {
                auto* notify = static_cast<FrameNotifyMsg*>(msg);
                if (notify->notifyId == FRAME_NOTIFY_CLOSE)
                    veto(notify->out);
                return 0;
            });
        FrameClose(frame);
        EXPECT_EQ(!FrameIsValid(frame), c.closed) << c.name;
        // Where the close was refused the frame is still alive and goes here with its parent.
        FrameDestroy(parent);
    }
}

TEST_F(FrameCoreTest, ABaseWalkGoesDownTheStackAndEndsWithZero) {
    // Class 2 is built on 1 and 1 on 0, which gives stack indexes equal to the class numbers.
    RecSetBase(2, RecClass(1));
    RecSetBase(1, RecClass(0));
    std::vector<std::pair<uint32_t, uint32_t>> seen;   // class, index
    for (uint32_t n = 0; n < 3; ++n)
        RecOn(n, FRAME_MSG_EX, [&, n](const FrameMsgHdr* hdr, void* msg, void* out) {
            seen.push_back({n, hdr->reserved});
            // Each handler adds one to what its base returned. Below class 0 there is nothing, so
            // the call gives 0 and the results build up as 1, 2 and 3.
            return FrameCallBaseProc(hdr, msg, out) + 1;
        });
    FrameId frame = MakeFrame(0, 2);
    EXPECT_EQ(FrameSendMsg(frame, FRAME_MSG_EX, nullptr, nullptr), 3);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}, {1, 1}, {0, 0}}));
    // With the create or destroy message nothing is called.
    FrameMsgHdr create{frame, FRAME_MSG_CREATE, nullptr, 0, 0, 2};
    RecClear();
    EXPECT_EQ(FrameCallBaseProc(&create, nullptr, nullptr), 0);
    EXPECT_TRUE(RecLog().empty());
    // A stale id calls nothing.
    FrameMsgHdr stale{frame + 50, FRAME_MSG_EX, nullptr, 0, 0, 2};
    EXPECT_EQ(FrameCallBaseProc(&stale, nullptr, nullptr), 0);
    // With three classes the highest index is 2, so 3 is out of range.
    FrameMsgHdr badIndex{frame, FRAME_MSG_EX, nullptr, 0, 0, 3};
    EXPECT_ASSERT(FrameCallBaseProc(&badIndex, nullptr, nullptr), "hdr.reserved < frame->msg.m_classes.Count()");
    // Sending is open to ids from FRAME_MSG_EX upward; those below belong to the frame system.
    EXPECT_ASSERT(FrameSendMsg(frame, FRAME_MSG_EX - 1, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
}

// A failed assertion in the middle of a creation leaves the tables as they
// were at that point, so these run as real death tests.
TEST_F(FrameCoreTest, ClassesThatNameThemselvesOrADispatchableBaseAreFatal) {
    // In this style each death test starts the program again and runs just this test up to the
    // statement, so the child process has its own tables and the assertion leaves nothing half
    // made here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RecSetBase(0, RecClass(0));
    EXPECT_EXIT(
        {
            ErrorSetAssertHandler(nullptr);
            MakeFrame(0, 0);
        },
        ::testing::ExitedWithCode(1), "baseProc != proc");
    // The frame system sets this bit itself once a class may receive messages. A class that passes
    // it for its base would make that base reachable too early.
    RecSetBase(0, RecClass(1), CLASS_FLAG_DISPATCHABLE);
    EXPECT_EXIT(
        {
            ErrorSetAssertHandler(nullptr);
            MakeFrame(0, 0);
        },
        ::testing::ExitedWithCode(1), "baseFlags & CLASS_FLAG_DISPATCHABLE");
    RecSetBase(0, nullptr);
}

TEST_F(FrameCoreTest, AFrameWithoutClassesDropsItsMessages) {
    FrameId frame = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    // There is no class to answer, so the result is 0 and not an assertion; hiding the frame below
    // likewise returns 0.
    EXPECT_EQ(FrameSendMsg(frame, FRAME_MSG_EX, nullptr, nullptr), 0);
    EXPECT_EQ(FrameShow(frame, 0), 0);
}

TEST_F(FrameCoreTest, AHandledNotificationStaysFromTheParent) {
    FrameId parent = MakeFrame(0, 1);
    FrameId frame = MakeFrame(parent, 0);
    RecOn(1, FRAME_MSG_CHILD_NOTIFY, [](const FrameMsgHdr*, void*, void*) { return 9; });
    // The frame's class leaves the notification unhandled, so it goes on to the parent and the
    // parent's 9 is the result.
    EXPECT_EQ(FrameNotifyParent(frame, FRAME_NOTIFY_EX, 123, nullptr), 9);
    // The nonzero value in out marks the notification as handled. The parent then hears nothing
    // and the result is the 0 returned here, not 9.
    RecOn(0, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<uint32_t*>(out) = 1;
        return 0;
    });
    RecClear();
    EXPECT_EQ(FrameNotifyParent(frame, FRAME_NOTIFY_EX, 123, nullptr), 0);
    EXPECT_EQ(RecIds(parent), std::vector<uint32_t>{});
    // Only notification ids from FRAME_NOTIFY_EX upward may be sent this way; the size
    // notification is below that.
    EXPECT_ASSERT(FrameNotifyParent(frame, FRAME_NOTIFY_SIZE, 0, nullptr), "notifyId >= FRAME_NOTIFY_EX");
}

TEST_F(FrameCoreTest, ClassesRegisterOnceAndUnregisterWhenTheLastFrameGoes) {
    FrameId a = MakeFrame(0, 0);
    FrameId b = MakeFrame(0, 0);
    MakeFrame(0, 1);
    auto count = [](uint32_t n, uint32_t msgId) {
        uint32_t total = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Msg& m : RecLogOf(n))
            total += m.msgId == msgId;
        return total;
    };
    EXPECT_EQ(count(0, FRAME_MSG_CLASS_REGISTER), 1u);
    EXPECT_EQ(count(1, FRAME_MSG_CLASS_REGISTER), 1u);
    FrameDestroy(a);
    FrameDestroy(b);
    // Both frames of class 0 are gone, but the frame of class 1 is not. Unregistering waits for
    // the last frame of the whole system, not the last one of a class.
    EXPECT_EQ(count(0, FRAME_MSG_CLASS_UNREGISTER), 0u) << "frames still live";
    // Replacing the class of a live frame registers the new procedure.
    FrameSetClass(MakeFrame(0, 2), 0, RecClass(3), 0);
    EXPECT_EQ(count(3, FRAME_MSG_CLASS_REGISTER), 1u);
    // Called here, ahead of the usual tear-down, so that the messages it causes are still in the
    // log for the checks below.
    Shutdown();
    // Class 2 counts as well: its only frame was switched to class 3, but it stayed registered and
    // is unregistered once like the others.
    for (uint32_t n : {0u, 1u, 2u, 3u})
        EXPECT_EQ(count(n, FRAME_MSG_CLASS_UNREGISTER), 1u) << n;
}

TEST_F(FrameCoreTest, ClassesAddedSetAndRemovedOnALiveFrame) {
    FrameId frame = MakeFrame(0, 0);
    RecClear();
    // The new class goes on top of the one already there, so it gets index 1.
    uint32_t index = FrameAddClass(frame, RecClass(1), 0x5);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(RecLog().size(), 2u);
    EXPECT_EQ(RecLog()[0].msgId, FRAME_MSG_CLASS_REGISTER);
    EXPECT_EQ(RecLog()[1].msgId, FRAME_MSG_CREATE);
    EXPECT_EQ(RecLog()[1].word, 0u) << "a null create parameter";
    // Unlike in the creation of a frame, the dispatchable flag is already set when this CREATE
    // arrives.
    EXPECT_EQ(RecLog()[1].flags, 0x5 | CLASS_FLAG_DISPATCHABLE);
    EXPECT_TRUE(FrameHasClass(frame, RecClass(1)));
    RecClear();
    FrameSendMsg(frame, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(RecLog().front().cls, 1u) << "the added class is on top";

    // Replacing with null: the old class is destroyed, messages go below.
    RecClear();
    // This empties slot 1 but leaves it on the stack, so messages pass through to class 0. The
    // slot itself goes with the FrameRemoveClass call below.
    FrameSetClass(frame, 1, nullptr, 0);
    EXPECT_EQ(RecLog().front().msgId, FRAME_MSG_DESTROY);
    RecClear();
    FrameSendMsg(frame, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(RecLog().front().cls, 0u);
    FrameRemoveClass(frame, 1);
    EXPECT_FALSE(FrameHasClass(frame, RecClass(1)));
    // Only the last slot can be removed, which keeps the indexes of the classes below it valid.
    EXPECT_ASSERT(FrameRemoveClass(frame, 5), "index == m_classes.Count() - 1");

    // A class that did not empty its slot cannot be replaced.
    RecOn(0, FRAME_MSG_EX, [](const FrameMsgHdr* hdr, void*, void*) {
        *hdr->param = 1;
        return 0;
    });
    // Sending runs the handler, which writes 1 into the class's own parameter slot. While it is
    // nonzero the slot counts as in use, and replacing the class would lose what it holds.
    FrameSendMsg(frame, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_ASSERT(FrameSetClass(frame, 0, RecClass(2), 0), "!m_classes[index].param");
    RecOn(0, FRAME_MSG_EX, [](const FrameMsgHdr* hdr, void*, void*) {
        *hdr->param = 0;
        return 0;
    });
    // Runs the second handler, which puts the slot back to 0 before the frame is torn down.
    FrameSendMsg(frame, FRAME_MSG_EX, nullptr, nullptr);

    // 0x10 is in both masks. Clearing comes first and setting second, so the result is 0x30; the
    // other way round would leave 0x20.
    FrameSetClassFlags(frame, RecClass(0), 0x30, 0x10);
    RecClear();
    FrameSendMsg(frame, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(RecLog().front().flags, 0x30 | CLASS_FLAG_DISPATCHABLE);
    // The dispatchable bit is kept by the frame system and can be neither set nor cleared from
    // outside.
    EXPECT_ASSERT(FrameSetClassFlags(frame, RecClass(0), CLASS_FLAG_DISPATCHABLE, 0),
                  "!(set & CLASS_FLAG_DISPATCHABLE)");
    EXPECT_ASSERT(FrameSetClassFlags(frame, RecClass(0), 0, CLASS_FLAG_DISPATCHABLE),
                  "!(clear & CLASS_FLAG_DISPATCHABLE)");
}

TEST_F(FrameCoreTest, StateSettersAndUserData) {
    FrameId frame = MakeFrame(0);
    EXPECT_TRUE(FrameGetState(frame) & FRAME_STATE_INPUT_BLOCKABLE);
    // A new frame starts with the blockable bit, and passing 0 takes it away.
    FrameSetAlwaysInput(frame, 0);
    EXPECT_FALSE(FrameGetState(frame) & FRAME_STATE_INPUT_BLOCKABLE);
    FrameSetOwnOpacity(frame, 1);
    EXPECT_TRUE(FrameGetState(frame) & FRAME_STATE_OWN_OPACITY);
    // The state bit is the opposite of the argument: 0 sets it and 1 clears it.
    FrameEnableDrawMsg(frame, 0);
    EXPECT_TRUE(FrameGetState(frame) & FRAME_STATE_NO_DRAW_MSG);
    FrameEnableDrawMsg(frame, 1);
    EXPECT_FALSE(FrameGetState(frame) & FRAME_STATE_NO_DRAW_MSG);
    EXPECT_EQ(FrameGetUserData(frame), 0u);
    FrameSetUserData(frame, 0xdeadbeef);
    EXPECT_EQ(FrameGetUserData(frame), 0xdeadbeefu);
}

TEST_F(FrameCoreTest, DefaultClassPaintsWithoutLeakingItsMaterial) {
    // The default class paints a quad into the layer it is asked for, during
    // the frame's paint; the quad's model holds the only material reference.
    RecSetBase(0, FrameDefProc);
    FrameRect rect{0, 0, 10, 10};
    HGrModel model = nullptr;
    RecOn(0, FRAME_MSG_PAINT_LAYERS, [&](const FrameMsgHdr* hdr, void*, void*) {
        // Called during the paint, while layer 3 is open for content. The handle of the new quad
        // comes back in model.
        FrameSendPaint(hdr->frameId, 0, 0, &rect, 3, &model);
        return 0;
    });
    FrameId frame = MakeFrame(0);
    FrameSetRect(frame, {0, 0}, {10, 10});
    Step();
    EXPECT_NE(model, nullptr);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_MODEL), 2u);   // layer 0's background and layer 3's quad
    // One material for each of the two models. A reference left over from making the quad would
    // not raise this count, but it would keep the material alive after its model.
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_MATERIAL), 2u);
    // The layer is used as an index into a table of colours, so it is checked against the table's
    // size.
    EXPECT_ASSERT(FrameSendPaint(frame, 0, 0, &rect, 10, nullptr), "add.layer < arrsize(s_layerColor)");
    // The default class answers a message it does not know with 0.
    EXPECT_EQ(FrameSendMsg(frame, FRAME_MSG_EX, nullptr, nullptr), 0);
}

TEST_F(FrameCoreTest, TextMessagesCarryTheirArguments) {
    FrameRect seen{};
    std::u16string text;
    RecOn(0, FRAME_MSG_EX + 1, [&](const FrameMsgHdr*, void* msg, void*) {
        auto* record = static_cast<FrameTextMsg*>(msg);
        // The text is copied by its count, so no terminator is needed: 2 characters of abc give
        // ab.
        text.assign(record->text, record->count);
        seen = record->rect;
        return int32_t(record->value1 + record->value2 + record->value3);
    });
    FrameId frame = MakeFrame(0);
    FrameRect rect{1, 2, 3, 4};
    // The handler's sum, 1 + 2 + 3, comes back as the result of the send.
    EXPECT_EQ(FrameSendTextMsg(frame, FRAME_MSG_EX + 1, u"abc", 2, &rect, 1, 2, 3, nullptr, nullptr), 6);
    EXPECT_EQ(text, u"ab");
    // A rect is given as left, bottom, right, top, so the fourth number is the top.
    EXPECT_EQ(seen.top, 4);
    // Null text is refused even with a count of 0.
    EXPECT_ASSERT(FrameSendTextMsg(frame, FRAME_MSG_EX + 1, nullptr, 0, &rect, 0, 0, 0, nullptr, nullptr), "text");
}

}  // namespace
}  // namespace frametest
