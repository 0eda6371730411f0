// Cursors: the built-in arrow, which cursor shows where, the show counter,
// overlays (read on the device cursor's pixels), the software cursor of a
// device without a hardware one, and the drag frame. At 1024 x 768 a UI
// unit is a pixel, so window pixel (x, y) is UI point (x, 767 - y).
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_testing.h"

#include <cmath>
#include <string>
#include <vector>

namespace frametest {
namespace {

constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t CLEAR = 0;
constexpr uint32_t RED = 0xFFFF0000u;
constexpr uint32_t GREEN = 0xFF00FF00u;

class FrameCursorTest : public FrameTest {
protected:
    FrameId Box(float x, float y, float w, float h, FrameId parent = 0) {
        FrameId id = MakeFrame(parent, 0);
        FrameSetRect(id, {x, y}, {w, h});
        return id;
    }
    void MoveTo(int32_t x, int32_t y) {
        Mouse(x, 767 - y);
        Step();
    }
    // A clear pixel reads as CLEAR whatever colour its block gave it.
    uint32_t Pixel(uint32_t x, uint32_t y) {
        const uint32_t argb = GrReadbackTextureObjectPixel(GrReadbackGetCursor().texture, x, y);
        return argb >> 24 ? argb : CLEAR;
    }
    // A 32 x 32 image, clear but for one pixel.
    HGrTexture Dot(uint32_t x, uint32_t y, uint32_t argb) {
        GrDims dims{32, 32};
        HGrTexture texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &dims, 0, 0x44);
        GrReadbackTextureSetPixel(texture, x, y, argb);
        return texture;
    }
    // A 32 x 32 cursor art file of one colour (clear by default) but for
    // its first pixel, so that it can be told apart; its path.
    std::string ArtFile(const char* name, uint32_t first, uint32_t fill = CLEAR) {
        const std::string path = ZvTestTempDir() + "/" + name;
        EXPECT_TRUE(GrReadbackWriteArtFile(path, {32, 32}, fill, first)) << path;
        return path;
    }
};

TEST_F(FrameCursorTest, EverySystemCursorStartsAsTheBuiltInArrow) {
    static const char* const rows[] = {
        "B",          "BB",          "BWB",          "BWWB",       "BWWWB",      "BWWWWB",     "BWWWWWB",
        "BWWWWWWB",   "BWWWWWWWB",   "BWWWWWWWWB",   "BWWWWWWWWWB", "BWWWWWWBBBBB", "BWWWBWWB", "BWWBBWWB",
        "BWB..BWWB",  "BB...BWWB",   "B.....BWWB",   "......BWWB", ".......BWWB", ".......BWWB", "........BB",
    };
    for (uint32_t cursor = 0; cursor < FRAME_CURSORS; ++cursor) {
        FrameSetSysCursor(cursor);
        FrameSetMouseFlags(FrameGetRoot()->msg.m_id, 0, ~0u);   // over no frame
        Step();
        ASSERT_TRUE(GrReadbackGetCursor().texture);
        EXPECT_EQ(GrReadbackGetCursor().hotSpot.x, 0);
        EXPECT_EQ(GrReadbackGetCursor().hotSpot.y, 0);
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                std::string row = y < 21 ? rows[y] : "";
                char c = x < row.size() ? row[x] : '.';
                uint32_t want = c == 'B' ? BLACK : c == 'W' ? WHITE : CLEAR;
                ASSERT_EQ(Pixel(x, y), want) << "cursor " << cursor << " at " << x << ", " << y;
            }
    }
}

TEST_F(FrameCursorTest, AFrameWithoutItsOwnCursorShowsCursorZeroAndNoFrameTheSystemIndex) {
    const std::string one = ArtFile("one.tga", RED);
    FrameSetSysCursorFile(1, one.c_str(), 8, 0);
    FrameSetSysCursor(1);
    FrameId a = Box(100, 100, 100, 100);
    FrameSetMouseFlags(FrameGetRoot()->msg.m_id, 0, ~0u);
    Step();
    MoveTo(500, 500);   // over nothing: system cursor 1
    EXPECT_EQ(GrReadbackGetCursor().hotSpot.x, 8);
    EXPECT_EQ(Pixel(0, 0), RED);
    MoveTo(150, 150);   // over a, which has no cursor: system cursor 0
    EXPECT_EQ(FrameGetMouseFocus(), a);
    EXPECT_EQ(GrReadbackGetCursor().hotSpot.x, 0);
    EXPECT_EQ(Pixel(0, 0), BLACK);
    FrameSetCursor(a, 1);   // a's own now; it shows at once as a is the cursor frame
    Step();
    EXPECT_EQ(GrReadbackGetCursor().hotSpot.x, 8);
    FrameClearCursor(a);
    Step();
    EXPECT_EQ(GrReadbackGetCursor().hotSpot.x, 0);
}

TEST_F(FrameCursorTest, ACursorFileShowsAtOnceButASystemCopyWaitsForTheMouse) {
    const std::string hand = ArtFile("hand.tga", GREEN);
    FrameId a = Box(100, 100, 100, 100);
    FrameId b = Box(300, 100, 100, 100);
    Step();
    MoveTo(150, 150);
    uint32_t calls = GrReadbackGetCursor().calls;
    FrameSetCursor(b, 0);
    Step();
    EXPECT_EQ(GrReadbackGetCursor().calls, calls) << "b is not under the mouse";
    FrameSetCursorFile(b, hand.c_str(), 4, 5);
    Step();
    EXPECT_EQ(GrReadbackGetCursor().hotSpot.x, 4);
    EXPECT_EQ(GrReadbackGetCursor().hotSpot.y, 5);
    EXPECT_EQ(Pixel(0, 0), GREEN);
    MoveTo(500, 500);   // the root: cursor 0 again
    EXPECT_EQ(Pixel(0, 0), BLACK);
    MoveTo(350, 150);   // over b: its own
    EXPECT_EQ(Pixel(0, 0), GREEN);
    EXPECT_EQ(FrameGetMouseFocus(), b);
    (void)a;
}

TEST_F(FrameCursorTest, TwoHidesAndOneShowLeaveItHidden) {
    Step();
    ASSERT_TRUE(GrReadbackGetCursor().texture);
    FrameShowCursor(0);
    EXPECT_FALSE(GrReadbackGetCursor().texture);
    uint32_t calls = GrReadbackGetCursor().calls;
    FrameShowCursor(0);
    FrameShowCursor(1);
    Step();
    EXPECT_FALSE(GrReadbackGetCursor().texture);
    EXPECT_EQ(GrReadbackGetCursor().calls, calls) << "a change that keeps it hidden reaches no device";
    FrameShowCursor(1);
    EXPECT_FALSE(GrReadbackGetCursor().texture) << "set again at the next tick";
    Step();
    EXPECT_TRUE(GrReadbackGetCursor().texture);
}

TEST_F(FrameCursorTest, OverlaysAddUpUntilTheCursorIsSetAgain) {
    FrameId a = Box(100, 100, 100, 100);
    Step();
    MoveTo(150, 150);
    // The arrow's art is DXT1: each dot lies in a 4 x 4 block the arrow
    // leaves clear, where the block keeps its colour exactly.
    HGrTexture red = Dot(5, 21, RED);
    HGrTexture green = Dot(3, 22, GREEN);
    FrameSetCursorOverlay(a, red);
    FrameSetCursorOverlay(a, green);
    Step();
    EXPECT_EQ(Pixel(5, 21), RED);
    EXPECT_EQ(Pixel(3, 22), GREEN);
    EXPECT_EQ(Pixel(0, 0), BLACK) << "the arrow stays under the overlays";
    FrameSetCursor(a, 0);
    Step();
    EXPECT_EQ(Pixel(5, 21), CLEAR);
    EXPECT_EQ(Pixel(3, 22), CLEAR);
    // The system cursor itself never took the overlays.
    FrameSetCursorOverlay(a, red);
    MoveTo(500, 500);
    EXPECT_EQ(Pixel(5, 21), CLEAR);
    HandleClose(red);
    HandleClose(green);
}

TEST_F(FrameCursorTest, TheEndOfADragTakesTheOverlayOff) {
    FrameId a = Box(100, 100, 100, 100);
    Step();
    MoveTo(150, 150);
    Press(0);
    Step();
    FrameDragBegin(a, 0, 0, 1, nullptr, 0);
    // All red: a blend onto the arrow's DXT1 blocks keeps one colour exactly.
    const std::string item = ArtFile("item.tga", RED, RED);
    FrameSetCursorOverlayFile(a, item.c_str());
    Step();
    EXPECT_EQ(Pixel(0, 0), RED);
    Release(0);
    Step();
    Step();
    EXPECT_EQ(Pixel(0, 0), BLACK);
}

TEST_F(FrameCursorTest, TheDragFrameFollowsTheMouseAndIsNeverHit) {
    FrameId a = Box(100, 100, 300, 300);
    Step();
    MoveTo(200, 200);
    FrameId drag = FrameDragFrameCreate(0, RecClass(1), 0, {40, 30}, {10, 5});
    ASSERT_TRUE(drag);
    Step();
    FrameRect outer;
    FrameGetOuterRect(&outer, drag);
    EXPECT_FLOAT_EQ(outer.left, 190);
    EXPECT_FLOAT_EQ(outer.bottom, 195);
    EXPECT_FLOAT_EQ(outer.right, 230);
    EXPECT_FLOAT_EQ(outer.top, 225);
    MoveTo(300, 250);
    Step();
    FrameGetOuterRect(&outer, drag);
    EXPECT_FLOAT_EQ(outer.left, 290);
    EXPECT_FLOAT_EQ(outer.bottom, 245);
    EXPECT_EQ(FrameGetMouseFocus(), a) << "the drag frame under the mouse is not hit";
    EXPECT_ASSERT(FrameDragFrameCreate(0, RecClass(1), 0, {40, 30}, {0, 0}), "frameProc && !s_dragFrame");

    // A veto keeps the frame but forgets it.
    RecOn(1, FRAME_MSG_CLOSE_QUERY, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<uint32_t*>(out) = 1;
        return 0;
    });
    EXPECT_EQ(FrameDragFrameEnd(), 0u);
    EXPECT_TRUE(FrameIsValid(drag));
    EXPECT_EQ(FrameDragFrameEnd(), 0u);
    FrameDestroy(drag);

    // Destroyed by other code, it is forgotten too.
    drag = FrameDragFrameCreate(0, RecClass(2), 0, {40, 30}, {0, 0});
    FrameDestroy(drag);
    EXPECT_EQ(FrameDragFrameEnd(), 0u);
    drag = FrameDragFrameCreate(0, RecClass(2), 0, {40, 30}, {0, 0});
    EXPECT_EQ(FrameDragFrameEnd(), 1u);
    EXPECT_FALSE(FrameIsValid(drag));
}

TEST_F(FrameCursorTest, AMouseCaptureHidesTheCursorUntilItEnds) {
    FrameId a = Box(100, 100, 100, 100);
    RecOn(0, FRAME_MSG_MOUSE_DOWN, [](const FrameMsgHdr*, void*, void*) {
        FrameCaptureMouse(0);
        return 0;
    });
    Step();
    MoveTo(150, 150);
    ASSERT_TRUE(GrReadbackGetCursor().texture);
    Press(0);
    Step();
    Step();
    EXPECT_FALSE(GrReadbackGetCursor().texture);
    Release(0);
    Step();
    Step();
    EXPECT_TRUE(GrReadbackGetCursor().texture);
    (void)a;
}

// A device without a hardware cursor: the frame system draws it last.
class FrameSoftwareCursorTest : public FrameCursorTest {
protected:
    FrameSoftwareCursorTest() { m_caps = 0; }
    // The model drawn after every frame model: the software cursor.
    const GrReadbackDrawn* Cursor() {
        const GrReadbackFrame& frame = GrReadbackFrames().back();
        return frame.drawn.empty() ? nullptr : &frame.drawn.back();
    }
    static bool Near(const GrReadbackRect& a, const GrReadbackRect& b) {
        return std::fabs(a.left - b.left) < 1e-3f && std::fabs(a.bottom - b.bottom) < 1e-3f &&
               std::fabs(a.right - b.right) < 1e-3f && std::fabs(a.top - b.top) < 1e-3f;
    }
    bool DrawnAt(const GrReadbackRect& rect) {
        for (const GrReadbackDrawn& drawn : GrReadbackFrames().back().drawn)
            if (Near(drawn.rect, rect))
                return true;
        return false;
    }
};

TEST_F(FrameSoftwareCursorTest, ItIsASquareAtTheMouseShiftedByTheHotSpot) {
    MoveTo(100, 200);
    EXPECT_EQ(GrReadbackGetCursor().calls, 0u);
    const GrReadbackDrawn* cursor = Cursor();
    ASSERT_TRUE(cursor);
    EXPECT_TRUE(Near(cursor->rect, {99.5f, 168.5f, 131.5f, 200.5f}));
    EXPECT_EQ(cursor->color, BLACK) << "the arrow's top-left pixel";
    FrameShowCursor(0);
    Step();
    EXPECT_FALSE(DrawnAt({99.5f, 168.5f, 131.5f, 200.5f})) << "hidden: not drawn";
    FrameShowCursor(1);
    const std::string cross = ArtFile("cross.tga", RED);
    FrameSetSysCursorFile(0, cross.c_str(), 16, 16);
    MoveTo(300, 300);
    ASSERT_TRUE(Cursor());
    EXPECT_TRUE(Near(Cursor()->rect, {283.5f, 284.5f, 315.5f, 316.5f}));
}

}  // namespace
}  // namespace frametest
