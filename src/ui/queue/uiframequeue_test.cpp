// Frame queues: who shows, in what order, and what the children and the
// listeners are told; then a seeded run of random operations against a
// scheduler written here from the rules.
#include "ui/queue/uiframequeue.h"

#include "engine/frame/frame_testing.h"
#include "ui/queue/uiframequeue_internal.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

using frametest::FrameTest;
using frametest::RecOn;

// Checks the queues through real frames, first in small scenarios and then against a model. The
// fixture makes a host for the queues and a listener that logs each change broadcast, while
// recorded item frames show which messages the children got. The random test applies every
// operation to both the frames and RefScheduler, then compares turn holder, child order, queue
// state, numbers and visibility. Teardown expects an empty registry and no turn holder, because
// that state is shared by the whole program and would leak into the next test.
constexpr uint32_t ITEM_CLASS = 1;
constexpr uint32_t LISTENER_CLASS = 2;

class UiFrameQueueTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        frametest::RecReset();
        // Parent of the queues the tests make; destroying it in TearDown takes them and their
        // items along.
        m_host = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 1, FrameDefProc, 0, nullptr);
        m_listener = frametest::MakeFrame(0, LISTENER_CLASS, 0, 2);
        FrameSubscribeMsg(m_listener, UI_MSG_FRAME_QUEUE_CHANGED);
        RecOn(LISTENER_CLASS, UI_MSG_FRAME_QUEUE_CHANGED, [this](const FrameMsgHdr*, void* msg, void*) {
            m_changes.push_back(static_cast<const UiMsgFrameQueueChanged*>(msg)->shown);
            return 0;
        });
        // Answers the removal message as a child would: clearing the flag asks to stay visible.
        // Tests switch the answer through m_keepShownOnRemove.
        RecOn(ITEM_CLASS, UI_FRAME_QUEUE_ITEM_REMOVED, [this](const FrameMsgHdr*, void* msg, void*) {
            if (m_keepShownOnRemove)
                *static_cast<uint32_t*>(msg) = 0;
            return 0;
        });
    }
    void TearDown() override {
        // The host goes before the checks below, since its queues leave the registry when they are
        // destroyed.
        if (!m_shutdown && m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        EXPECT_TRUE(UiFrameQueueRegistry().empty());
        EXPECT_EQ(UiFrameQueueGetActive(), 0u);
        // The recorded handlers capture this fixture, so they are dropped before it ends.
        frametest::RecReset();
        FrameTest::TearDown();
    }

    FrameId Queue(int32_t priority, uint32_t styles = 0) {
        // Passing the address of a parameter is enough, because the queue reads its priority while
        // it is created. Codes count up from 101, so queues under the host do not share one.
        return FrameCreate(m_host, styles, int32_t(++m_codes), UiFrameQueueProc, reinterpret_cast<uintptr_t>(&priority),
                           nullptr);
    }
    FrameId Item(FrameId queue, int32_t code) {
        return UiFrameQueueEnqueue(queue, 0, code, frametest::RecClass(ITEM_CLASS), 0);
    }
    // The item-class messages a child received, in order.
    std::vector<uint32_t> ItemMsgs(FrameId child) {
        std::vector<uint32_t> ids;
        // Keeps messages from FRAME_MSG_EX upward, which leaves out the frame system's own, such
        // as create and destroy.
        for (const frametest::Msg& m : frametest::RecLogOf(ITEM_CLASS))
            if (m.frame == child && m.msgId >= FRAME_MSG_EX)
                ids.push_back(m.msgId);
        return ids;
    }
    uint32_t Notify(FrameId child, uint32_t notifyId) {
        // Starts as neither 0 nor 1, so a question that nobody answers cannot pass for a yes or a
        // no.
        uint32_t out = 0xBAD;
        FrameNotifyParent(child, notifyId, 0, &out);
        return out;
    }
    bool Queued(FrameId child) { return FrameGetUserData(child) != UI_FRAME_QUEUE_NOT_QUEUED; }

    FrameId m_host = 0;
    FrameId m_listener = 0;
    uint32_t m_codes = 100;
    bool m_keepShownOnRemove = false;
    std::vector<uint32_t> m_changes;
};

TEST_F(UiFrameQueueTest, TheFirstItemShowsAtOnceAndTheOthersWait) {
    const FrameId queue = Queue(0);
    const FrameId a = Item(queue, 1);
    EXPECT_EQ(UiFrameQueueGetActive(), a);
    EXPECT_TRUE(FrameIsShown(a));
    EXPECT_EQ(m_changes, (std::vector<uint32_t>{1}));
    EXPECT_EQ(ItemMsgs(a), (std::vector<uint32_t>{UI_FRAME_QUEUE_ITEM_ACTIVATED}));
    const FrameId b = Item(queue, 2);
    EXPECT_FALSE(FrameIsShown(b));
    EXPECT_TRUE(Queued(b));
    // The shown item hears that a sibling waits behind it.
    EXPECT_EQ(ItemMsgs(a), (std::vector<uint32_t>{UI_FRAME_QUEUE_ITEM_ACTIVATED, UI_FRAME_QUEUE_ITEM_SIBLING_QUEUED}));
    EXPECT_EQ(Notify(a, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE), 1u);
    EXPECT_EQ(Notify(b, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE), 0u);
    EXPECT_EQ(Notify(a, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED), 1u);
    // The question looks forward only: b is the last child, so nothing waits behind it.
    EXPECT_EQ(Notify(b, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED), 0u);
    Notify(a, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_FALSE(FrameIsShown(a));
    EXPECT_FALSE(Queued(a));
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    // a shown, a hidden, b shown.
    EXPECT_EQ(m_changes, (std::vector<uint32_t>{1, 0, 1}));
    EXPECT_EQ(UiFrameQueueGetChild(queue, 2), b);
    Step();
}

TEST_F(UiFrameQueueTest, HigherPriorityFirstThenTheOrderOfQueuing) {
    const FrameId low = Queue(0);
    const FrameId high = Queue(3);
    const FrameId shown = Item(low, 1);
    const FrameId lowWaiting = Item(low, 2);
    const FrameId highWaiting = Item(high, 3);
    // A higher priority does not interrupt the shown item.
    EXPECT_EQ(UiFrameQueueGetActive(), shown);
    // One sibling message, not two: lowWaiting shares the queue of the shown item, highWaiting
    // does not.
    EXPECT_EQ(ItemMsgs(shown), (std::vector<uint32_t>{UI_FRAME_QUEUE_ITEM_ACTIVATED, UI_FRAME_QUEUE_ITEM_SIBLING_QUEUED}));
    Notify(shown, UI_FRAME_QUEUE_NOTIFY_DONE);
    // highWaiting has number 3 and lowWaiting number 2, so priority decides before the order of
    // queuing does.
    EXPECT_EQ(UiFrameQueueGetActive(), highWaiting);
    Notify(highWaiting, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(UiFrameQueueGetActive(), lowWaiting);
}

TEST_F(UiFrameQueueTest, EqualPrioritiesServeTheChildQueuedFirst) {
    const FrameId older = Queue(2);
    const FrameId newer = Queue(2);
    // Among equal priorities the queue made last is asked first; a negative
    // priority comes last.
    const FrameId negative = Queue(-1);
    const FrameId top = Queue(7);
    // The keys are -8 for priority 7, -3 for both queues of priority 2, and 0 for priority -1.
    EXPECT_EQ(UiFrameQueueRegistry(), (std::vector<FrameId>{top, newer, older, negative}));
    const FrameId shown = Item(newer, 1);
    const FrameId first = Item(older, 2);
    const FrameId second = Item(newer, 3);
    Notify(shown, UI_FRAME_QUEUE_NOTIFY_DONE);
    // The newer queue is asked first and offers number 3, but the older one has the same key and
    // offers 2, so the lower number wins.
    EXPECT_EQ(UiFrameQueueGetActive(), first);
    Notify(first, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(UiFrameQueueGetActive(), second);
}

TEST_F(UiFrameQueueTest, SequenceNumbersSkipAllOnes) {
    const FrameId queue = Queue(0);
    // The registry was empty before this queue was made, which restarts the count.
    EXPECT_EQ(UiFrameQueueGetSequence(), 0u);
    UiFrameQueueSetSequence(0xFFFFFFFD);
    const FrameId a = Item(queue, 1);
    EXPECT_EQ(FrameGetUserData(a), 0xFFFFFFFEu);
    const FrameId b = Item(queue, 2);
    // 0xFFFFFFFE plus one would be the not-queued mark, so b gets 0 and still counts as queued.
    EXPECT_EQ(FrameGetUserData(b), 0u);
    EXPECT_TRUE(Queued(b));
}

TEST_F(UiFrameQueueTest, DoneVisibleHideAndQueueAgain) {
    const FrameId queue = Queue(0);
    const FrameId a = Item(queue, 1);
    const FrameId b = Item(queue, 2);
    Notify(a, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE);
    EXPECT_TRUE(FrameIsShown(a));   // no longer counts, still shown
    EXPECT_FALSE(Queued(a));
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    // No 0 between the two: a left its turn without being hidden, so listeners hear only that a
    // and then b were shown.
    EXPECT_EQ(m_changes, (std::vector<uint32_t>{1, 1}));
    // Queued again, it waits at the end of its queue.
    Notify(a, UI_FRAME_QUEUE_NOTIFY_REQUEUE);
    EXPECT_TRUE(Queued(a));
    EXPECT_EQ(FrameGetRelative(queue, FRAME_REL_CHILD_LAST, 0), a);
    // The shown item is not queued again.
    const uint32_t sequence = FrameGetUserData(b);
    Notify(b, UI_FRAME_QUEUE_NOTIFY_REQUEUE);
    // An unchanged number shows that the request was ignored; queuing b again would have given it
    // a new one.
    EXPECT_EQ(FrameGetUserData(b), sequence);
    // Hiding keeps the queue state and the turn.
    Notify(b, UI_FRAME_QUEUE_NOTIFY_HIDE);
    EXPECT_FALSE(FrameIsShown(b));
    EXPECT_TRUE(Queued(b));
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    EXPECT_EQ(m_changes.back(), 0u);
}

TEST_F(UiFrameQueueTest, RemovingHiddenShownAndTakenOutChildren) {
    const FrameId queue = Queue(0);
    const FrameId a = Item(queue, 1);
    const FrameId b = Item(queue, 2);
    // A waiting (hidden) child goes at once.
    UiFrameQueueRemove(queue, 2);
    EXPECT_FALSE(FrameIsValid(b));
    EXPECT_EQ(UiFrameQueueGetActive(), a);
    UiFrameQueueRemove(queue, 99);   // no such child: nothing
    // A shown child that may stay visible keeps showing but leaves the queue.
    const FrameId c = Item(queue, 3);
    m_keepShownOnRemove = true;
    UiFrameQueueRemove(queue, 1);
    EXPECT_TRUE(FrameIsValid(a));
    EXPECT_TRUE(FrameIsShown(a));
    EXPECT_FALSE(Queued(a));
    EXPECT_EQ(UiFrameQueueGetActive(), c);
    // Shown and not queued: left alone.
    UiFrameQueueRemove(queue, 1);
    EXPECT_TRUE(FrameIsValid(a));
    m_keepShownOnRemove = false;
    UiFrameQueueRemove(queue, 3);
    // Removing a shown child takes it out and hides it, but its frame lives on; only the hidden b
    // was destroyed.
    EXPECT_TRUE(FrameIsValid(c));
    EXPECT_FALSE(FrameIsShown(c));
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_DESTROY_ALL, nullptr, nullptr);
    // a and c were still children of the queue, although neither was queued any longer.
    EXPECT_EQ(FrameGetRelative(queue, FRAME_REL_CHILD_FIRST, 0), 0u);
}

TEST_F(UiFrameQueueTest, AShownChildDestroyedHandsTheTurnOn) {
    const FrameId first = Queue(1);
    const FrameId second = Queue(0);
    const FrameId a = Item(first, 1);
    const FrameId b = Item(second, 2);
    FrameDestroy(a);
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    // A queue that goes with its shown child hands on to another queue.
    const FrameId c = Item(first, 3);
    Notify(b, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(UiFrameQueueGetActive(), c);
    const FrameId d = Item(second, 4);
    // The only other queued child is d, in the second queue. Nothing of the first queue may be
    // picked while that queue is going.
    FrameDestroy(first);
    EXPECT_EQ(UiFrameQueueGetActive(), d);
    EXPECT_EQ(UiFrameQueueRegistry(), (std::vector<FrameId>{second}));
}

TEST_F(UiFrameQueueTest, AutoDestroyQueuesGoWithTheirLastChild) {
    const FrameId keeps = Queue(0);
    const FrameId goes = Queue(0, UI_FRAME_QUEUE_STYLE_AUTO_DESTROY);
    const FrameId a = Item(goes, 1);
    const FrameId b = Item(goes, 2);
    const FrameId c = Item(keeps, 3);
    FrameDestroy(a);
    EXPECT_TRUE(FrameIsValid(goes));
    // Both queues have priority 0, so the numbers decide: b has 2 and c has 3.
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    FrameDestroy(b);
    EXPECT_FALSE(FrameIsValid(goes));
    // The turn had to leave the queue along with its last child for c to be shown.
    EXPECT_EQ(UiFrameQueueGetActive(), c);
    FrameDestroy(c);
    // Without the auto-destroy style an empty queue stays.
    EXPECT_TRUE(FrameIsValid(keeps));
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
}

// ---- The reference scheduler ------------------------------------------------

struct RefChild {
    FrameId id;
    bool queued;
    uint32_t sequence;
    bool shown;
};
struct RefQueue {
    FrameId id;
    int32_t priority;
    uint32_t made;                 // order of creation
    bool autoDestroy;
    std::vector<RefChild> children;   // in child order
};

// Holds the expected state as plain lists of ids and never touches a frame. The caller must apply
// each operation here as well as to the real queues. Instead of a sorted registry it works out the
// serving order afresh at every search, so both sides reach the same answer by different routes.
class RefScheduler {
public:
    std::vector<RefQueue> queues;
    FrameId active = 0;
    uint32_t sequence = 0;
    uint32_t made = 0;

    void AddQueue(FrameId id, int32_t priority, bool autoDestroy) {
        // The count restarts with the first queue after none, as in the real registry.
        if (queues.empty())
            sequence = 0;
        queues.push_back({id, priority, made++, autoDestroy, {}});
    }
    // The pointer and index hold only until a queue is added or dropped or children are reordered;
    // callers look them up again after such a step.
    RefQueue* QueueOf(FrameId child, size_t* index = nullptr) {
        for (RefQueue& q : queues)
            for (size_t i = 0; i < q.children.size(); ++i)
                if (q.children[i].id == child) {
                    if (index)
                        *index = i;
                    return &q;
                }
        return nullptr;
    }
    // The child must be known to the model; there is no fallback for an unknown id.
    RefChild& Child(FrameId child) {
        size_t i = 0;
        return QueueOf(child, &i)->children[i];
    }
    void Activate(FrameId child) {
        active = child;
        Child(child).shown = true;
    }
    void Next() {
        // Highest priority first; among equals the newest queue; the first
        // queued child of each; the lowest sequence among the best group.
        std::vector<RefQueue*> order;
        for (RefQueue& q : queues)
            order.push_back(&q);
        std::stable_sort(order.begin(), order.end(), [](const RefQueue* x, const RefQueue* y) {
            // Creation numbers differ, so two queues never tie. Priorities 0, 1, 0 made in that
            // order are served as the second, the third, then the first.
            return x->priority != y->priority ? x->priority > y->priority : x->made > y->made;
        });
        const RefChild* best = nullptr;
        int32_t bestPriority = 0;
        for (RefQueue* q : order) {
            // A candidate closes the search to lower priorities, while queues of its own priority
            // may still offer a lower number.
            if (best && q->priority != bestPriority)
                break;
            for (const RefChild& c : q->children)
                if (c.queued) {
                    if (!best || c.sequence < best->sequence) {
                        best = &c;
                        bestPriority = q->priority;
                    }
                    // Ends the walk after the first queued child whether or not it won, so each
                    // queue offers just one.
                    break;
                }
        }
        if (best)
            Activate(best->id);
    }
    void Enqueue(FrameId queue, FrameId child) {
        for (RefQueue& q : queues)
            if (q.id == queue)
                q.children.push_back({child, true, Seq(), false});
        // Nobody has the turn, so the new child takes it without a search.
        if (!active)
            Activate(child);
    }
    uint32_t Seq() {
        sequence = sequence + 1 == 0xFFFFFFFF ? 0 : sequence + 1;
        return sequence;
    }
    void ToEnd(FrameId child) {
        size_t i = 0;
        RefQueue* q = QueueOf(child, &i);
        // Copied before the erase, which shifts the later children down over its slot.
        RefChild moved = q->children[i];
        q->children.erase(q->children.begin() + long(i));
        q->children.push_back(moved);
    }
    void TakeOut(FrameId child, bool hide) {
        Child(child).queued = false;
        ToEnd(child);
        // Looked up again, because the move to the end left the earlier reference on another slot.
        if (hide)
            Child(child).shown = false;
        // The child is already marked as not queued here, so the search cannot return it.
        if (child == active) {
            active = 0;
            Next();
        }
    }
    void Requeue(FrameId child) {
        RefChild& c = Child(child);
        if (child == active || c.queued)
            return;
        c.queued = true;
        // A new number and a move to the end go together, which keeps child order and number order
        // the same within a queue.
        c.sequence = Seq();
        ToEnd(child);
        if (!active)
            Next();
    }
    // Returns the queue destroyed with its last child, or 0.
    FrameId Destroy(FrameId child) {
        // The turn passes on while the child is still listed, then the child is erased; it has to
        // be found again because it was moved to the end.
        TakeOut(child, true);
        size_t i = 0;
        RefQueue* q = QueueOf(child, &i);
        q->children.erase(q->children.begin() + long(i));
        if (q->autoDestroy && q->children.empty()) {
            // Saved first, as dropping the queue makes q invalid.
            const FrameId gone = q->id;
            DropQueue(gone);
            return gone;
        }
        return 0;
    }
    void DropQueue(FrameId queue) {
        bool hadActive = false;
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i].id == queue) {
                // Noted before the erase; the search then runs without this queue. When Destroy
                // drops an emptied queue there is no child left to match, since the turn has
                // already moved.
                for (const RefChild& c : queues[i].children)
                    hadActive |= c.id == active;
                queues.erase(queues.begin() + long(i));
                break;
            }
        if (hadActive) {
            active = 0;
            Next();
        }
    }
    void Remove(FrameId child, bool keepShown) {
        RefChild& c = Child(child);
        if (!c.shown) {
            Destroy(child);
            return;
        }
        // Shown but no longer queued: the child had left the queue while staying visible, and
        // removal leaves it alone.
        if (!c.queued)
            return;
        TakeOut(child, !keepShown);
    }
};

TEST_F(UiFrameQueueTest, MatchesTheReferenceSchedulerOverRandomRuns) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Seeded from the loop counter, so a failing seed named in the trace can be run again with
        // the same library.
        std::mt19937 rng(seed);
        // Gives 0 to n - 1. n must not be 0, because n - 1 would wrap around; the branches below
        // make sure that queues or children exist before picking one.
        auto pick = [&rng](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
        RefScheduler ref;
        std::map<FrameId, int32_t> codes;
        int32_t nextCode = 1;
        for (uint32_t step = 0; step < 120; ++step) {
            std::vector<FrameId> children;
            for (const RefQueue& q : ref.queues)
                for (const RefChild& c : q.children)
                    children.push_back(c.id);
            const size_t op = pick(10);
            // At most five queues at a time. With five present, operation 0 falls through to the
            // next branch and adds an item instead.
            if (ref.queues.empty() || (op == 0 && ref.queues.size() < 5)) {
                // Gives -1, 0 or 1: few enough values that equal priorities are common, with a
                // negative one among them.
                const int32_t priority = int32_t(pick(3)) - 1;
                const bool autoDestroy = pick(3) == 0;
                const FrameId q = Queue(priority, autoDestroy ? UI_FRAME_QUEUE_STYLE_AUTO_DESTROY : 0);
                ref.AddQueue(q, priority, autoDestroy);
            } else if (op <= 3 || children.empty()) {
                const FrameId q = ref.queues[pick(ref.queues.size())].id;
                // Codes are not used twice within a run, so removal by code reaches exactly the
                // child that was picked.
                const int32_t code = nextCode++;
                const FrameId child = Item(q, code);
                codes[child] = code;
                ref.Enqueue(q, child);
            } else {
                const FrameId child = children[pick(children.size())];
                // Read before the operation, which may destroy the child.
                const FrameId queue = FrameGetParent(child);
                switch (op) {
                case 4:
                    Notify(child, UI_FRAME_QUEUE_NOTIFY_DONE);
                    ref.TakeOut(child, true);
                    break;
                case 5:
                    Notify(child, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE);
                    ref.TakeOut(child, false);
                    break;
                case 6:
                    Notify(child, UI_FRAME_QUEUE_NOTIFY_REQUEUE);
                    ref.Requeue(child);
                    break;
                case 7:
                    // Set before the call, as the item handler reads it during the removal; the
                    // model is given the same answer.
                    m_keepShownOnRemove = pick(2) == 0;
                    UiFrameQueueRemove(queue, codes[child]);
                    ref.Remove(child, m_keepShownOnRemove);
                    break;
                case 8:
                    FrameDestroy(child);
                    ref.Destroy(child);
                    break;
                default:
                    // Operation 9 drops a whole queue one time in four and otherwise finishes a
                    // child, so that runs are not emptied too quickly.
                    if (pick(4) == 0) {
                        FrameDestroy(queue);
                        ref.DropQueue(queue);
                    } else {
                        Notify(child, UI_FRAME_QUEUE_NOTIFY_DONE);
                        ref.TakeOut(child, true);
                    }
                    break;
                }
            }
            // Compared after each step, and an ASSERT ends the test there, so the first difference
            // is reported rather than its consequences.
            ASSERT_EQ(UiFrameQueueGetActive(), ref.active) << "step " << step << " op " << op;
            std::vector<FrameId> queues;
            for (const RefQueue& q : ref.queues) {
                ASSERT_TRUE(FrameIsValid(q.id));
                std::vector<FrameId> order;
                for (FrameId c = FrameGetRelative(q.id, FRAME_REL_CHILD_FIRST, 0); c;
                     c = FrameGetRelative(q.id, FRAME_REL_CHILD_NEXT, c))
                    order.push_back(c);
                ASSERT_EQ(order.size(), q.children.size()) << "step " << step;
                for (size_t i = 0; i < order.size(); ++i) {
                    const RefChild& c = q.children[i];
                    ASSERT_EQ(order[i], c.id) << "step " << step;
                    ASSERT_EQ(Queued(c.id), c.queued) << "step " << step;
                    // Compared for queued children only: a frame taken out holds the not-queued
                    // mark, while the model keeps the old number.
                    if (c.queued) {
                        ASSERT_EQ(FrameGetUserData(c.id), c.sequence);
                    }
                    ASSERT_EQ(bool(FrameIsShown(c.id)), c.shown) << "step " << step;
                }
            }
            if (step % 16 == 0)
                Step();
        }
        // Start every seed from an empty program.
        for (const RefQueue& q : ref.queues)
            FrameDestroy(q.id);
        ASSERT_EQ(UiFrameQueueGetActive(), 0u);
        // With no queue left, the first queue of the next seed restarts the count at 0, matching a
        // new RefScheduler.
        ASSERT_TRUE(UiFrameQueueRegistry().empty());
    }
}

}  // namespace
