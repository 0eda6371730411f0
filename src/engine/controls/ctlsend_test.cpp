// The shared senders against the raw message each one sends.
#include "engine/controls/ctlsend.h"

#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctledit.h"

#include <cstddef>
#include <cstring>

namespace ctltest {
namespace {

// A pair of a count and an array is the edit's marks record word for word.
using CtlSendMarksPair = CtlMsgPair<uint32_t, const uint32_t*>;
// The edit reads its marks through its own record type while the sender passes the pair, so both
// must agree on the offset of the second word and on the total size, padding included.
static_assert(offsetof(CtlSendMarksPair, b) == offsetof(CtlEditCharMarks, values));
static_assert(sizeof(CtlSendMarksPair) == sizeof(CtlEditCharMarks));

// What the recording class saw in the last message. The pointers are kept to be compared, not
// followed: with the senders that own their out, it is gone once they return. An outBefore of
// 0xDEAD means that no out was read.
struct CtlSendSeen {
    uint32_t msgId = 0;
    void* msg = nullptr;
    void* out = nullptr;
    uint32_t outBefore = 0xDEAD;
};

// Answers messages 70 to 85 with values derived from the message number, so a sender bound to the
// wrong number shows up in its result. The return value is ten times the number and the out value
// is 40 more than it: 72 gives 720 and 112.
class CtlSendTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The range also covers numbers without a sender here, such as 79 and 83, so a stray
        // message would be recorded as well.
        for (uint32_t id = 70; id <= 85; ++id)
            RecOn(1, id, [this](const FrameMsgHdr* hdr, void* msg, void* out) {
                m_seen = {hdr->msgId, msg, out, 0xDEAD};
                // A pair lives on the sender's stack: copied while it is there.
                if (m_copyPair)
                    std::memcpy(m_pair, msg, sizeof(m_pair));
                // The out is read before it is overwritten, which is how a test learns what the
                // sender had preset.
                if (out && m_writesOut) {
                    m_seen.outBefore = *static_cast<uint32_t*>(out);
                    *static_cast<uint32_t*>(out) = 40 + hdr->msgId;
                }
                return int32_t(hdr->msgId) * 10;
            });
        m_frame = MakeFrame(0, 1);
    }
    CtlSendSeen m_seen;
    // Switched off to play a control that leaves the out alone.
    bool m_writesOut = true;
    // Off unless a test sends pairs: elsewhere msg may be null or a bare number such as 1, and
    // copying from it would crash.
    bool m_copyPair = false;
    // Room for two pointer-sized words on a 64-bit build, aligned so that it can be read back as a
    // pair. The copy takes all 16 bytes, so the pairs sent must be that large.
    alignas(8) unsigned char m_pair[16] = {};
    FrameId m_frame = 0;
};

// The word as the class receives it in the place of a record pointer; it is compared and never
// dereferenced.
void* SendWord(uintptr_t value) { return reinterpret_cast<void*>(value); }

// Building the table sends each message once and keeps its return value. The words seen are
// overwritten by the next message, so a second round sends one of each shape again and checks it
// straight away.
TEST_F(CtlSendTest, EachShapeSendsItsNumberWithItsWords) {
    static const char16_t prompt[] = u"#1";
    // Its address is what gets compared; the 5 is overwritten by the first answer.
    uint32_t out = 5;
    struct Case {
        int32_t result;
        int32_t expected;
        uint32_t msgId;
        void* msg;
        void* out;
    };
    const Case cases[] = {
        {CtlSendMsg70(m_frame), 700, 70, nullptr, nullptr},
        {CtlSendMsg70Out(m_frame, &out), 700, 70, nullptr, &out},
        {CtlSendMsg71Value(m_frame, 1), 710, 71, SendWord(1), nullptr},
        {CtlSendMsg72(m_frame), 720, 72, nullptr, nullptr},
        {CtlSendMsg72Out(m_frame, &out), 720, 72, nullptr, &out},
        {CtlSendMsg72Value(m_frame, 0xFFFFFFFF), 720, 72, SendWord(0xFFFFFFFF), nullptr},
        {CtlSendMsg73Out(m_frame, &out), 730, 73, nullptr, &out},
        {CtlSendMsg73Value(m_frame, 3), 730, 73, SendWord(3), nullptr},
        {CtlSendMsg73LParam(m_frame, &out), 730, 73, &out, nullptr},
        {CtlSendMsg74Out(m_frame, &out), 740, 74, nullptr, &out},
        {CtlSendMsg74Value(m_frame, 0xFF102030), 740, 74, SendWord(0xFF102030), nullptr},
        {CtlSendMsg74WOut(m_frame, 9, &out), 740, 74, SendWord(9), &out},
        {CtlSendMsg75Value(m_frame, 0), 750, 75, nullptr, nullptr},
        {CtlSendMsg76Value(m_frame, uintptr_t(prompt)), 760, 76, const_cast<char16_t*>(prompt), nullptr},
        {CtlSendMsg76WOut(m_frame, 2, &out), 760, 76, SendWord(2), &out},
        {CtlSendMsg77Out(m_frame, &out), 770, 77, nullptr, &out},
        {CtlSendMsg77Value(m_frame, 4), 770, 77, SendWord(4), nullptr},
        {CtlSendMsg78Value(m_frame, 6), 780, 78, SendWord(6), nullptr},
        {CtlSendMsg80Value(m_frame, 8), 800, 80, SendWord(8), nullptr},
        {CtlSendMsg81Value(m_frame, 12), 810, 81, SendWord(12), nullptr},
        {CtlSendMsg82Value(m_frame, 13), 820, 82, SendWord(13), nullptr},
        {CtlSendMsg84Value(m_frame, 14), 840, 84, SendWord(14), nullptr},
    };
    // The senders ran in order while the table was built; the last one is
    // what the class saw last.
    EXPECT_EQ(m_seen.msgId, 84u);
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.msgId;

    // Each again, one at a time, for the words the class saw.
    auto check = [&](int32_t result, const Case& c) {
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(m_seen.msgId, c.msgId);
        EXPECT_EQ(m_seen.msg, c.msg) << c.msgId;
        EXPECT_EQ(m_seen.out, c.out) << c.msgId;
    };
    // The sender runs as an argument, before the body of check, so m_seen already holds its
    // message. The indices follow the order of the table: a row inserted above shifts them.
    check(CtlSendMsg70(m_frame), cases[0]);
    check(CtlSendMsg70Out(m_frame, &out), cases[1]);
    check(CtlSendMsg71Value(m_frame, 1), cases[2]);
    check(CtlSendMsg72Value(m_frame, 0xFFFFFFFF), cases[5]);
    check(CtlSendMsg73LParam(m_frame, &out), cases[8]);
    check(CtlSendMsg74WOut(m_frame, 9, &out), cases[11]);
    check(CtlSendMsg76Value(m_frame, uintptr_t(prompt)), cases[13]);
    check(CtlSendMsg84Value(m_frame, 14), cases[21]);
}

// These senders return the out value and not the control's answer: 112 for message 72, where the
// return value would be 720.
TEST_F(CtlSendTest, OutSendersPresetZeroAndReturnTheAnswer) {
    EXPECT_EQ(CtlSendMsg72Out0(m_frame), 40u + 72);
    EXPECT_EQ(m_seen.outBefore, 0u);
    EXPECT_EQ(m_seen.msg, nullptr);
    EXPECT_EQ(CtlSendMsg73Out0(m_frame), 40u + 73);
    EXPECT_EQ(CtlSendMsg74Out0(m_frame), 40u + 74);
    EXPECT_EQ(CtlSendMsg74ValueOut(m_frame, 7), 40u + 74);
    EXPECT_EQ(m_seen.msg, SendWord(7));
    EXPECT_EQ(m_seen.outBefore, 0u);
    EXPECT_EQ(CtlSendMsg76ValueOut(m_frame, 8), 40u + 76);
    EXPECT_EQ(CtlSendMsg78ValueOut(m_frame, 9), 40u + 78);
    // A control that does not answer leaves the 0.
    m_writesOut = false;
    EXPECT_EQ(CtlSendMsg72Out0(m_frame), 0u);
    EXPECT_EQ(CtlSendMsg76ValueOut(m_frame, 1), 0u);
}

TEST_F(CtlSendTest, PairsCarryBothWordsAtFullWidth) {
    m_copyPair = true;
    const uint32_t marks[3] = {1, 0, 1};
    // The explicit uint32_t fixes the type of the pair's first word, and the array decays to a
    // pointer, which gives the layout asserted at the top.
    CtlSendMsg73Pair(m_frame, uint32_t(3), marks);
    ASSERT_EQ(m_seen.msgId, 73u);
    const auto* pair = reinterpret_cast<const CtlMsgPair<uint32_t, const uint32_t*>*>(m_pair);
    EXPECT_EQ(pair->a, 3u);
    EXPECT_EQ(pair->b, marks);
    // The same record the edit reads its marks from.
    const auto* asMarks = reinterpret_cast<const CtlEditCharMarks*>(m_pair);
    EXPECT_EQ(asMarks->count, 3u);
    EXPECT_EQ(asMarks->values, marks);

    int local = 0;
    // The number needs more than 32 bits, so a pair that narrowed its first word would lose the
    // upper part and fail here.
    CtlSendMsg85Pair(m_frame, uintptr_t(0x123456789ABCull), &local);
    ASSERT_EQ(m_seen.msgId, 85u);
    const auto* wide = reinterpret_cast<const CtlMsgPair<uintptr_t, int*>*>(m_pair);
    EXPECT_EQ(wide->a, uintptr_t(0x123456789ABCull));
    EXPECT_EQ(wide->b, &local);
}

}  // namespace
}  // namespace ctltest
