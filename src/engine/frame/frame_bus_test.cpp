// The UI message bus and its re-entrancy rules.
#include "engine/frame/frame_testing.h"

#include <algorithm>

namespace frametest {
namespace {

using FrameBusTest = FrameTest;

// Checks what a broadcast does when a handler changes the subscriber list while the broadcast
// runs. Served() reduces the recorder's log to the frames that got MSG, and the tests compare that
// with an expected order. The later tests cover duplicate subscriptions, the record shared by the
// subscribers, and the ids that callers may not broadcast themselves.
constexpr uint32_t MSG = 0x10000001;

// Keeps the order of the log and its repeats, so a frame served twice appears twice, as the nested
// broadcast cases need.
std::vector<FrameId> Served() {
    std::vector<FrameId> out;
    for (const Msg& m : RecLog())
        if (m.msgId == MSG)
            out.push_back(m.frame);
    return out;
}

// Frames A, B and C subscribed in that order; the handler of one of them
// does something during the first broadcast. Then a second broadcast.
TEST_F(FrameBusTest, ReentrantSubscribersAsATable) {
    enum Who { A, B, C, D };
    enum Act { UNSUBSCRIBE, SUBSCRIBE_D, DESTROY, BROADCAST_AGAIN, SUBSCRIBE_SELF_AGAIN };
    // The expected lists spell out the rules. A frame removed before its turn is skipped, and one
    // added during a broadcast waits for the next. A new subscription lands right behind the frame
    // being served, so D added by A gives A, D, B, C. A nested broadcast serves everyone and
    // leaves the outer one nothing to do: B's gives A, B, then A, B, C, with no further C.
    struct Case {
        const char* name;
        Who actor;
        Act act;
        Who target;
        std::vector<Who> first;    // served by the first broadcast
        std::vector<Who> second;   // by the next one
    } cases[] = {
        {"B unsubscribes itself", B, UNSUBSCRIBE, B, {A, B, C}, {A, C}},
        {"A unsubscribes C", A, UNSUBSCRIBE, C, {A, B}, {A, B}},
        {"C unsubscribes A", C, UNSUBSCRIBE, A, {A, B, C}, {B, C}},
        {"A subscribes D", A, SUBSCRIBE_D, D, {A, B, C}, {A, D, B, C}},
        {"B destroys C", B, DESTROY, C, {A, B}, {A, B}},
        {"B destroys itself", B, DESTROY, B, {A, B, C}, {A, C}},
        {"A destroys B", A, DESTROY, B, {A, C}, {A, C}},
        {"A broadcasts again", A, BROADCAST_AGAIN, A, {A, A, B, C}, {A, B, C}},
        {"B broadcasts again", B, BROADCAST_AGAIN, B, {A, B, A, B, C}, {A, B, C}},
        {"B subscribes again", B, SUBSCRIBE_SELF_AGAIN, B, {A, B, C}, {A, B, C}},   // behind A, before C
        {"C subscribes again", C, SUBSCRIBE_SELF_AGAIN, C, {A, B, C}, {A, B, C}},
        {"A moves behind C", C, SUBSCRIBE_SELF_AGAIN, A, {A, B, C}, {B, C, A}},
    };
    for (const Case& c : cases) {
        RecReset();
        FrameId frames[4];
        for (FrameId& id : frames)
            id = MakeFrame(0);
        // D exists from the start but is not subscribed, so only SUBSCRIBE_D can bring it in.
        for (int i = 0; i < 3; ++i)
            FrameSubscribeMsg(frames[i], MSG);
        bool done = false;
        RecOn(0, MSG, [&](const FrameMsgHdr* hdr, void*, void*) {
            if (done || hdr->frameId != frames[c.actor])
                return 0;
            // Set before the action, because BROADCAST_AGAIN comes back into this handler for the
            // same frame and would otherwise recurse without end.
            done = true;
            FrameId target = frames[c.target];
            switch (c.act) {
                case UNSUBSCRIBE: FrameUnsubscribeMsg(target, MSG); break;
                case SUBSCRIBE_D: FrameSubscribeMsg(target, MSG); break;
                case DESTROY: FrameDestroy(target); break;
                case BROADCAST_AGAIN: FrameBroadcastMsg(MSG, nullptr, nullptr); break;
                case SUBSCRIBE_SELF_AGAIN:
                    FrameUnsubscribeMsg(target, MSG);
                    FrameSubscribeMsg(target, MSG);
                    break;
            }
            return 0;
        });
        auto ids = [&](const std::vector<Who>& who) {
            std::vector<FrameId> out;
            for (Who w : who)
                out.push_back(frames[w]);
            return out;
        };
        FrameBroadcastMsg(MSG, nullptr, nullptr);
        EXPECT_EQ(Served(), ids(c.first)) << c.name;
        FrameCheckInvariants();
        RecClear();
        FrameBroadcastMsg(MSG, nullptr, nullptr);
        EXPECT_EQ(Served(), ids(c.second)) << c.name;
        // The DESTROY cases have already ended one of the four.
        for (FrameId id : frames)
            if (FrameIsValid(id))
                FrameDestroy(id);
        Step();
    }
}

TEST_F(FrameBusTest, SubscriptionsAreOnePerFrameAndIdAndShareTheRecord) {
    FrameBroadcastMsg(MSG + 5, nullptr, nullptr);   // nobody ever subscribed
    FrameId a = MakeFrame(0);
    FrameId b = MakeFrame(0);
    FrameSubscribeMsg(a, MSG);
    FrameSubscribeMsg(a, MSG);
    FrameSubscribeMsg(b, MSG);
    FrameSubscribeMsg(b, MSG + 1);
    RecOn(0, MSG, [](const FrameMsgHdr*, void* msg, void* out) {
        *static_cast<int*>(out) += *static_cast<int*>(msg);
        return 0;
    });
    int record = 5;
    // Two subscribers add 5 each, which gives 10; a second entry for a would make it 15.
    int total = 0;
    FrameBroadcastMsg(MSG, &record, &total);
    EXPECT_EQ(total, 10) << "each frame once, both writing through the same out";
    FrameUnsubscribeMsg(a, MSG);
    FrameUnsubscribeMsg(a, MSG);   // nothing left to remove
    RecClear();
    FrameBroadcastMsg(MSG, &record, &total);
    EXPECT_EQ(Served(), std::vector<FrameId>{b});
    // Destroying a frame must also end its subscriptions, with no unsubscribe call.
    FrameDestroy(b);
    RecClear();
    FrameBroadcastMsg(MSG, &record, &total);
    EXPECT_TRUE(Served().empty());
}

TEST_F(FrameBusTest, TheFrameSystemsOwnIdsAreItsAlone) {
    FrameId a = MakeFrame(0);
    FrameSubscribeMsg(a, FRAME_MSG_TICK);
    EXPECT_ASSERT(FrameBroadcastMsg(FRAME_MSG_MOUSE_FOCUS_CHANGED, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
    RecClear();
    Step();
    std::vector<uint32_t> ids = RecIds(a);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), FRAME_MSG_TICK), 1) << "the tick reaches its subscribers";
}

}  // namespace
}  // namespace frametest
