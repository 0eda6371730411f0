// The harness itself: input injected as OS input reaches the event layer,
// and the leak check at shutdown notices what a test left behind.
#include "engine/event/evtos.h"
#include "engine/frame/frame_testing.h"

#include <gtest/gtest-spi.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace frametest {
namespace {

using FrameHarnessTest = FrameTest;

// One handler call. Only the payload that matches id is filled in; the other two stay zeroed.
struct Seen {
    uint32_t id;
    EventMousePayload mouse;
    EventKeyPayload key;
    EventCharPayload character;
};
std::vector<Seen> s_seen;

// Picks the payload's type from the event id and copies it by value, so the test can still read it
// after the handler has returned.
void Record(const EventInfo* info, const void* payload) {
    Seen seen{info->id, {}, {}, {}};
    if (info->id == EVENT_MOUSE_DOWN || info->id == EVENT_MOUSE_MOVE || info->id == EVENT_MOUSE_UP)
        std::memcpy(&seen.mouse, payload, sizeof(seen.mouse));
    if (info->id == EVENT_KEY_DOWN || info->id == EVENT_KEY_UP)
        std::memcpy(&seen.key, payload, sizeof(seen.key));
    if (info->id == EVENT_CHAR)
        std::memcpy(&seen.character, payload, sizeof(seen.character));
    s_seen.push_back(seen);
}

// The list is shared by the whole file, so it is emptied before the handlers go in.
TEST_F(FrameHarnessTest, InjectedInputArrivesAsEvents) {
    s_seen.clear();
    InTurn([] {
        for (uint32_t id : {EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_MOUSE_UP, EVENT_KEY_DOWN, EVENT_KEY_UP, EVENT_CHAR})
            EventAddHandler(id, Record, 0);
    });
    Step();
    Mouse(256, 192);
    Press(0);
    Step();
    EXPECT_TRUE(EventIsButtonDown(0));
    Release(0);
    Key('A', 0x1E, true);   // the window's queue makes its character
    Key('A', 0x1E, false);
    Char(u'b');
    Step();
    std::vector<uint32_t> ids;
    std::u16string chars;
    // Characters are split from the other events, so the check on ids doesn't depend on where they
    // fall among the key events.
    for (const Seen& seen : s_seen) {
        if (seen.id == EVENT_CHAR)
            chars += char16_t(seen.character.character);
        else
            ids.push_back(seen.id);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_MOUSE_UP, EVENT_KEY_DOWN,
                                          EVENT_KEY_UP}));
    // Sorted because either character may arrive first: 'a' from the key press, 'b' from Char.
    std::sort(chars.begin(), chars.end());
    EXPECT_EQ(chars, u"ab");
    // The check on ids doesn't stop the test when it fails, so this one guards the reads of
    // s_seen[1], the button press.
    ASSERT_GE(s_seen.size(), 2u);
    // 256 of 1024 across is 0.25; 192 of 768 down is 0.25, so 0.75 upward.
    EXPECT_NEAR(s_seen[1].mouse.x, 0.25f, 0.01f);
    EXPECT_NEAR(s_seen[1].mouse.y, 0.75f, 0.01f) << "y upward";
    EXPECT_EQ(s_seen[1].mouse.button, 0u);
    for (const Seen& seen : s_seen) {
        if (seen.id == EVENT_KEY_DOWN) {
            // 65 is 'A', the key code and not the scan code 0x1E.
            EXPECT_EQ(seen.key.key, 65u);
        }
    }
    InTurn([] {
        for (uint32_t id : {EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_MOUSE_UP, EVENT_KEY_DOWN, EVENT_KEY_UP, EVENT_CHAR})
            EventRemoveHandler(id, Record);
    });
    Step();
}

TEST_F(FrameHarnessTest, TheLeakCheckSeesGraphicsObjectsLeftBehind) {
    uint32_t color = 0xffffffff;
    HGrMaterial material = GrMaterialCreateSolid(&color, 0, 0);
    // The solid colour's own texture goes with it.
    EXPECT_NONFATAL_FAILURE(Shutdown(), "graphics objects left: 1 textures 1 materials ");
    // Closed only after the check, since the material must still be held when Shutdown counts.
    HandleClose(material);
}

TEST_F(FrameHarnessTest, TheInvariantCheckRunsAfterEveryStep) {
    FrameId a = MakeFrame(0);
    FrameSetPriority(a, 3);
    Step();
    // The root and a.
    EXPECT_EQ(FrameGetLiveCount(), 2u);
    FrameCheckInvariants();
}

}  // namespace
}  // namespace frametest
