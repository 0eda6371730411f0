// The keyboard: which frame each key reaches (focus, registrations, the
// remap table and modal frames), and focus moves.
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_testing.h"
#include "sys/user/user_backend.h"

#include <string>
#include <vector>

namespace frametest {
namespace {

// The VK codes go in through the simulated keyboard, the KEY ids come out in the messages. A has
// the same number in both, 0x41 being 65, but F5 goes in as 0x74 and comes out as 36.
constexpr uint32_t VK_A = 0x41;
constexpr uint32_t VK_F5 = 0x74;
constexpr uint32_t KEY_A = 65;
constexpr uint32_t KEY_F5 = 36;

// One key message as it arrived, kept so that tests can check the receiver, the order and the
// code.
struct Got {
    FrameId frame;
    uint32_t msgId;
    uint32_t key;
};

class FrameKeyTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Recorders for n from 0 to 3 put both key messages of frames made with that n into m_got.
        // Frames may share an n; the frame id in each entry tells them apart.
        for (uint32_t n = 0; n < 4; ++n)
            for (uint32_t id : {FRAME_MSG_KEY_DOWN, FRAME_MSG_KEY_UP})
                RecOn(n, id, [this](const FrameMsgHdr* hdr, void* msg, void*) {
                    m_got.push_back({hdr->frameId, hdr->msgId, static_cast<FrameMsgKey*>(msg)->key});
                    return 0;
                });
    }
    // The rect keeps the frame on the screen, as a focus frame that is clipped away loses the
    // focus.
    FrameId Box(FrameId parent, uint32_t n = 0, uint32_t styles = 0) {
        FrameId id = MakeFrame(parent, n, styles);
        FrameSetRect(id, {100, 100}, {100, 100});
        return id;
    }
    // A key as the OS keyboard reports it (with its key id from the table).
    void Press(uint32_t vk, bool down) {
        SysUserOsKey(vk, down);
        Step();
    }
    // A tap that reaches one frame leaves two entries in m_got, the down and the up.
    void Tap(uint32_t vk) {
        Press(vk, true);
        Press(vk, false);
    }
    std::vector<Got> m_got;
};

// One row registers a key with some flags on the hot key frame, taps it, and says whether that
// frame or the focus frame should get it.
struct BeatsCase {
    const char* name;
    uint32_t vk;
    uint32_t key;
    uint32_t flags;
    bool registeredWins;
};

// Puts one registration against the focus frame under each rule. The last row fails on modifiers:
// the tap comes with none, the registration needs exactly Ctrl, and the F5 falls to the focus
// frame.
TEST_F(FrameKeyTest, BeatsTable) {
    const BeatsCase cases[] = {
        {"a registered F5 beats the focus frame", VK_F5, KEY_F5, 0, true},
        {"a registered A loses to the focus frame", VK_A, KEY_A, 0, false},
        {"a priority A beats the focus frame", VK_A, KEY_A, FRAME_KEY_PRIORITY, true},
        {"a registration needing Ctrl is not eligible without it", VK_F5, KEY_F5, FRAME_KEY_CTRL, false},
    };
    FrameId focus = Box(0);
    FrameId hotkey = Box(0, 1);
    Step();
    FrameSetFocus(focus);
    for (const BeatsCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRegisterKey(hotkey, c.key, c.flags);
        m_got.clear();
        Tap(c.vk);
        FrameId expected = c.registeredWins ? hotkey : focus;
        // Exactly two messages: the frame that lost must not hear the key as well.
        ASSERT_EQ(m_got.size(), 2u);
        EXPECT_EQ(m_got[0].frame, expected);
        EXPECT_EQ(m_got[0].msgId, FRAME_MSG_KEY_DOWN);
        EXPECT_EQ(m_got[0].key, c.key);
        EXPECT_EQ(m_got[1].frame, expected);
        EXPECT_EQ(m_got[1].msgId, FRAME_MSG_KEY_UP);
        // The frames are shared by all rows, so a registration left behind would take part in the
        // next one.
        FrameUnregisterKeys(hotkey);
    }
}

TEST_F(FrameKeyTest, TheRemapDeliversTheLogicalKeyOnDownAndUp) {
    FrameId focus = Box(0);
    FrameId bound = Box(0, 1);
    Step();
    FrameSetFocus(focus);
    // Starts from the table in use and changes one entry, so the other keys keep their meaning.
    uint32_t table[FRAME_KEY_REMAP_COUNT];
    FrameGetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
    table[KEY_A] = 200;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
    // Priority is needed: 200 is no function key, so a plain registration of it would lose to the
    // focus frame.
    FrameRegisterKey(bound, 200, FRAME_KEY_PRIORITY);
    m_got.clear();
    Press(VK_A, true);
    FrameSetFocus(0);   // the up still goes where the down went
    Press(VK_A, false);
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[0].frame, bound);
    EXPECT_EQ(m_got[0].key, 200u);
    EXPECT_EQ(m_got[1].frame, bound);
    EXPECT_EQ(m_got[1].key, 200u);
    uint32_t index = 0, osKey = 0;
    EXPECT_EQ(FrameEnumKeys(200, &index, &osKey), 1u);
    EXPECT_EQ(osKey, KEY_A);
    // The first call left the index at 66, and no entry from there on holds 200.
    EXPECT_EQ(FrameEnumKeys(200, &index, &osKey), 0u);
    // The remap table outlives the frames, so the identity is put back for the tests that follow.
    table[KEY_A] = KEY_A;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
}

TEST_F(FrameKeyTest, AModalFrameTakesTheKeysAndGivesTheFocusBack) {
    FrameId editor = Box(0);
    FrameId hotkey = Box(0, 1);
    Step();
    FrameSetFocus(editor);
    FrameRegisterKey(hotkey, KEY_F5, 0);
    // Making the frame is enough: its style puts it on the modal stack, saves the editor as the
    // focus to return to and clears the focus.
    FrameId modal = Box(0, 2, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_FALSE(FrameHasFocus(editor));
    FrameId field = Box(modal, 2);
    FrameSetFocus(field);
    m_got.clear();
    // Without the modal frame this registration would win by the function key rule. Here its frame
    // is outside the top modal frame, so it is not eligible.
    Tap(VK_F5);   // the hot key outside the modal frame gets nothing
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[0].frame, field);
    // Ending the modal frame gives the focus back to the editor saved when it came; the field
    // inside it does not keep it.
    FrameDestroy(modal);
    EXPECT_EQ(FrameGetFocus(), editor);
    EXPECT_TRUE(FrameHasFocus(editor));
}

TEST_F(FrameKeyTest, ClearingTheFocusEndsWithNoneEvenWhenTheLoserTakesItBack) {
    FrameId a = Box(0);
    FrameId b = Box(0, 1);
    Step();
    // Frame a answers each loss of the focus by giving it to b. The message pointer is null on a
    // loss, which is what the test inside looks for.
    RecOn(0, FRAME_MSG_FOCUS, [b](const FrameMsgHdr*, void* msg, void*) {
        if (!msg)
            FrameSetFocus(b);
        return 0;
    });
    FrameSetFocus(a);
    // Clearing takes two passes: a loses the focus and hands it to b, then b loses it and does
    // nothing, so none is left.
    FrameSetFocus(0);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_FALSE(FrameHasFocus(a));
    EXPECT_FALSE(FrameHasFocus(b));
    FrameCheckInvariants();
    // Moving it instead: the loser's choice stands and is reported.
    FrameSetFocus(a);
    FrameId c = Box(0, 2);
    // On a move to c the handler's choice of b stands: the call sees a focus already set, returns
    // 1 and never gives it to c.
    EXPECT_NE(FrameSetFocus(c), 0u);
    EXPECT_EQ(FrameGetFocus(), b);
    FrameCheckInvariants();
}

TEST_F(FrameKeyTest, HidingOrDisablingReleasesTheFocusAndHeldKeys) {
    FrameId panel = Box(0);
    FrameId field = Box(panel);
    Step();
    FrameSetFocus(field);
    m_got.clear();
    Press(VK_A, true);
    // The frame is told the key is up at the moment it is disabled, without waiting for the
    // keyboard.
    FrameEnable(field, 0);   // a key-up with word and mask 0 at once
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[1].msgId, FRAME_MSG_KEY_UP);
    // The real release finds a held record with no frame left in it, so no second up is sent.
    Press(VK_A, false);
    EXPECT_EQ(m_got.size(), 2u);
    FrameEnable(field, 1);
    // It is the parent that is hidden; the field loses the focus because a parent's hiding counts
    // for it too.
    FrameShow(panel, 0);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_EQ(FrameSetFocus(field), 0u);   // a hidden frame takes no focus
}

TEST_F(FrameKeyTest, KeyDownsCarryAConsumedWordAndACaptureTakesEveryKey) {
    FrameId field = Box(0, 0);
    FrameId hotkey = Box(0, 1);
    FrameId list = Box(0, 2);
    Step();
    FrameSetFocus(field);
    FrameRegisterKey(hotkey, KEY_F5, 0);
    std::vector<uintptr_t> outs;
    // Takes the place of the fixture's recorder for key downs with n 0, so it fills m_got itself.
    // The ups still come through the fixture's.
    RecOn(0, FRAME_MSG_KEY_DOWN, [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        EXPECT_TRUE(out);
        if (out) {
            // The out word must be 0 at the start of each key down, whatever a handler wrote at
            // the last one.
            EXPECT_EQ(*static_cast<uint32_t*>(out), 0u);
            *static_cast<uint32_t*>(out) = 1;
        }
        m_got.push_back({hdr->frameId, hdr->msgId, static_cast<FrameMsgKey*>(msg)->key});
        return 0;
    });
    Tap(VK_A);
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[0].frame, field);

    // The list has neither the focus nor a registration, so whatever it receives comes from the
    // capture alone.
    FrameCaptureAllKeys(list, FRAME_KEY_REPEAT);
    m_got.clear();
    Tap(VK_A);
    Tap(VK_F5);
    std::vector<FrameId> receivers;
    for (const Got& g : m_got)
        receivers.push_back(g.frame);
    // Two taps make four messages, and the F5 registration gets none of them.
    EXPECT_EQ(receivers, (std::vector<FrameId>{list, list, list, list}));

    // The up of a key held across the release still reaches the capture.
    m_got.clear();
    Press(VK_A, true);
    // The capture ends while A is down. The held record made at the press still names the list, so
    // the up goes there.
    FrameReleaseAllKeys(list);
    Press(VK_A, false);
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[1].frame, list);
    m_got.clear();
    Tap(VK_F5);
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[0].frame, hotkey);

    // A destroyed capture ends.
    FrameCaptureAllKeys(list, 0);
    // Destroying the frame drops its capture, and A goes to the focus frame again.
    FrameDestroy(list);
    m_got.clear();
    Tap(VK_A);
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[0].frame, field);
}

TEST_F(FrameKeyTest, InputMethodEventsReachTheFocusFrame) {
    FrameId field = Box(0, 0);
    Step();
    FrameSetFocus(field);
    struct Seen {
        uint32_t msgId;
        std::vector<uint32_t> words;
        std::u16string text;
    };
    std::vector<Seen> seen;
    // Covers the whole run of input-method messages, so one that arrives unexpectedly is recorded
    // too and breaks the comparison of ids.
    for (uint32_t id = FRAME_MSG_IME_CANDIDATES; id <= FRAME_MSG_IME_COMPOSITION; ++id)
        RecOn(0, id, [&seen](const FrameMsgHdr* hdr, void* msg, void*) {
            Seen s{hdr->msgId, {}, {}};
            switch (hdr->msgId) {
            case FRAME_MSG_IME_CANDIDATES:
            case FRAME_MSG_IME_CANDIDATES_CHANGE: {
                auto* m = static_cast<FrameMsgImeCandidates*>(msg);
                s.words.assign(m->record, m->record + 8);
                s.text = static_cast<const char16_t*>(m->strings);
                break;
            }
            case FRAME_MSG_IME_READING: {
                auto* m = static_cast<FrameMsgImeReading*>(msg);
                s.words.assign(m->record, m->record + 4);
                s.text = static_cast<const char16_t*>(m->characters);
                break;
            }
            case FRAME_MSG_IME_SELECTION: {
                auto* m = static_cast<FrameMsgImeSelection*>(msg);
                s.words = {m->caret, m->start, m->end};
                break;
            }
            case FRAME_MSG_IME_COMPOSITION: {
                auto* m = static_cast<FrameMsgImeComposition*>(msg);
                s.words = {m->start, m->end, m->cursor, m->composing, m->interim, m->textLength, m->clauseCount};
                // A clause is three words; the pointer is null when there are none.
                if (m->clauses)
                    s.words.insert(s.words.end(), m->clauses, m->clauses + 3 * m->clauseCount);
                s.text = m->text;
                break;
            }
            default:
                // The remaining messages are the two closes, which carry no record.
                EXPECT_FALSE(msg);
            }
            seen.push_back(s);
            return 0;
        });
    // Laid out like the event: eight words, then the strings directly behind them at byte 32.
    struct Candidates {
        uint32_t record[8];
        char16_t strings[4];
    } candidates{{1, 2, 3, 4, 5, 6, 7, 8}, u"ab"};
    struct Reading {
        uint32_t record[4];
        // Both have the same shape, but noReading has 0 as its second word and should arrive as a
        // close.
        char16_t characters[2];
    } reading{{1, 1, ~0u, 4}, u"k"}, noReading{{1, 0, ~0u, 0}, u""};
    uint32_t selection[3] = {4, 2, 6};
    // The head is 36 bytes, the text 8 and the clause 12, which is why head[6] is 8, head[7] is 12
    // and head[5], the clause count, is 1.
    struct Composition {
        uint32_t head[9];
        char16_t text[4];
        uint32_t clauses[3];
    } composition{{0, 3, 2, 1, 0, 1, 8, 12, 20}, u"xyz", {0, 3, 1}};
    PostEvent(EVENT_IME_CANDIDATES_OPEN, &candidates, sizeof(candidates));
    PostEvent(EVENT_IME_CANDIDATES_CHANGE, &candidates, sizeof(candidates));
    PostEvent(EVENT_IME_CANDIDATES_CLOSE, nullptr, 0);
    PostEvent(EVENT_IME_READING, &reading, sizeof(reading));
    PostEvent(EVENT_IME_READING, &noReading, sizeof(noReading));
    PostEvent(EVENT_IME_READING_CLOSE, nullptr, 0);
    PostEvent(EVENT_IME_SELECTION, selection, sizeof(selection));
    PostEvent(EVENT_IME_COMPOSITION, &composition, sizeof(composition));
    // A composition whose sizes do not add up is dropped.
    Composition bad = composition;
    // The text alone would now run past the end: 36 + 4000 + 12 is 4048, and the event has 56
    // bytes.
    bad.head[6] = 4000;
    PostEvent(EVENT_IME_COMPOSITION, &bad, sizeof(bad));
    // Four bytes cannot hold the three words of a selection, so this one is dropped as well.
    PostEvent(EVENT_IME_SELECTION, selection, 4);
    Step();
    std::vector<uint32_t> ids;
    for (const Seen& s : seen)
        ids.push_back(s.msgId);
    // Ten events were posted and eight arrive, in the order posted. FRAME_MSG_IME_READING_CLOSE
    // comes twice, once for the empty reading and once for the real close.
    EXPECT_EQ(ids, (std::vector<uint32_t>{FRAME_MSG_IME_CANDIDATES, FRAME_MSG_IME_CANDIDATES_CHANGE,
                                          FRAME_MSG_IME_CANDIDATES_CLOSE, FRAME_MSG_IME_READING,
                                          FRAME_MSG_IME_READING_CLOSE, FRAME_MSG_IME_READING_CLOSE,
                                          FRAME_MSG_IME_SELECTION, FRAME_MSG_IME_COMPOSITION}));
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0].words, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(seen[0].text, u"ab");
    EXPECT_EQ(seen[3].text, u"k");
    EXPECT_EQ(seen[6].words, (std::vector<uint32_t>{4, 2, 6}));
    // The event's nine words come out as seven, then the clause's three. The text length is 4,
    // from 8 bytes at 2 each, and takes in the terminating zero.
    EXPECT_EQ(seen[7].words, (std::vector<uint32_t>{0, 3, 2, 1, 0, 4, 1, 0, 3, 1}));
    EXPECT_EQ(seen[7].text, u"xyz");

    // Without a focus frame nobody hears them.
    FrameSetFocus(0);
    seen.clear();
    PostEvent(EVENT_IME_SELECTION, selection, sizeof(selection));
    Step();
    EXPECT_TRUE(seen.empty());
}

TEST_F(FrameKeyTest, AnInputMethodStatusWithANewLanguageIsBroadcast) {
    FrameId field = Box(0, 0);
    FrameId listener = Box(0, 1);
    Step();
    FrameSetFocus(field);
    std::vector<FrameMsgImeStatus> statuses;
    std::vector<FrameMsgImeLanguageChanged> changes;
    RecOn(0, FRAME_MSG_IME_STATUS, [&](const FrameMsgHdr*, void* msg, void*) {
        statuses.push_back(*static_cast<FrameMsgImeStatus*>(msg));
        return 0;
    });
    // The broadcast reaches subscribers, whether or not they have the focus; the status itself
    // goes to the focus frame.
    FrameSubscribeMsg(listener, FRAME_MSG_IME_LANGUAGE_CHANGED);
    RecOn(1, FRAME_MSG_IME_LANGUAGE_CHANGED, [&](const FrameMsgHdr*, void* msg, void*) {
        changes.push_back(*static_cast<FrameMsgImeLanguageChanged*>(msg));
        return 0;
    });
    // Both metrics start at values other than the 1 and 0 expected at the end, so a change that is
    // not made shows up.
    GrDeviceSetModeMetric(nullptr, 0, 2, 0);
    GrDeviceSetModeMetric(nullptr, 0, 5, 7);
    // The words are the source, the status and the language.
    uint32_t japanese[3] = {0, 9, 2};
    uint32_t chinese[3] = {0, 1, 3};
    PostEvent(EVENT_IME_STATUS, japanese, sizeof(japanese));
    PostEvent(EVENT_IME_STATUS, japanese, sizeof(japanese));
    Step();
    // Language 2 leaves the device as it was; only 3 from source 0 changes it.
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 0, 2), 0u);
    PostEvent(EVENT_IME_STATUS, chinese, sizeof(chinese));
    Step();
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0].status, 9u);
    EXPECT_EQ(statuses[2].language, 3u);
    // Three statuses make two broadcasts: from 0 to 2 and from 2 to 3. The repeated one brings no
    // new language and is not broadcast.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].previous, 0u);
    EXPECT_EQ(changes[0].language, 2u);
    EXPECT_EQ(changes[1].previous, 2u);
    EXPECT_EQ(changes[1].language, 3u);
    // Simplified Chinese from the input method manager: the device adapts.
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 0, 2), 1u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 0, 5), 0u);
}

// The layout clips the focus frame off the screen; losing the focus, it
// destroys itself.
TEST_F(FrameKeyTest, AFocusFrameThatEndsItselfWhenClippedAway) {
    FrameId panel = Box(0, 1);
    FrameId field = MakeFrame(panel, 2);
    FrameSetRect(field, {10, 10}, {20, 20});
    Step();
    FrameSetFocus(field);
    RecOn(2, FRAME_MSG_FOCUS, [](const FrameMsgHdr* hdr, void* msg, void*) {
        // Destroys the frame from inside its own message, while the code that sent it is still
        // running. By then the focus is already 0, so the frame's end does not send the loss
        // again.
        if (!msg)
            FrameDestroy(hdr->frameId);
        return 0;
    });
    FrameSetRect(field, {3000, 3000}, {20, 20});   // off the screen
    Step();
    EXPECT_FALSE(FrameIsValid(field));
    EXPECT_EQ(FrameGetFocus(), 0u);
}

// Hiding or disabling a frame tells it of its lost focus or released key at
// once; a frame that ends itself there is gone whole, and the call says so.
TEST_F(FrameKeyTest, AFrameThatEndsItselfWhenHiddenOrDisabled) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "disabled");
        FrameId field = Box(0, 2);
        Step();
        FrameSetFocus(field);
        // The two ways of ending differ in what the frame hears: hiding takes its focus, disabling
        // releases the key it holds. The handler goes on the message that fits.
        RecOn(2, hide ? FRAME_MSG_FOCUS : FRAME_MSG_KEY_UP, [](const FrameMsgHdr* hdr, void* msg, void*) {
            if (hdr->msgId == FRAME_MSG_KEY_UP || !msg)
                FrameDestroy(hdr->frameId);
            return 0;
        });
        // A is held in both rounds; in the disabled one its early release is what triggers the
        // handler.
        Press(VK_A, true);
        EXPECT_EQ(hide ? FrameShow(field, 0) : FrameEnable(field, 0), 0);
        EXPECT_FALSE(FrameIsValid(field));
        EXPECT_EQ(FrameGetFocus(), 0u);
        // The frame is gone, but the key is still on record as held. Without this up, the press in
        // the second round would be ignored as one without a release.
        Press(VK_A, false);
        // Taken off again, or the key-up handler of the first round would also act in the second.
        RecOn(2, hide ? FRAME_MSG_FOCUS : FRAME_MSG_KEY_UP, nullptr);
    }
}

}  // namespace
}  // namespace frametest
