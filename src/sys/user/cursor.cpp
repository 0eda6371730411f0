// Cursor shapes: the built-in arrow and the cursors the program makes, kept
// as colour pixels for a back end to show.
#include "sys/user/user_internal.h"

#include "core/error/error.h"
#include "sys/kernel/lasterror.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace ISysUser;

namespace {

// Bounds both sides, so a cursor holds at most 256 * 256 pixels, or 256 KiB, and the size
// arithmetic stays far from overflow.
constexpr int32_t kMaxSide = 256;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// One cursor's size, hot spot and image. The pixels are stored row by row without padding, width *
// height of them, with the opacity in the top byte, so 0 is fully transparent.
struct Cursor {
    int32_t width, height, hotX, hotY;
    std::vector<uint32_t> pixels;
};

// Made cursors by handle; handles start above the built-in ids.
std::map<SysHcursor, std::unique_ptr<Cursor>>& Cursors() {
    // Used only with S().lock held. The map is never freed, so it stays usable while the process
    // shuts down.
    static auto* s_cursors = new std::map<SysHcursor, std::unique_ptr<Cursor>>;
    return *s_cursors;
}
// Read and raised under the lock. It only counts up, so a new cursor does not take over the handle
// of one just destroyed.
SysHcursor s_nextHandle = 0x20000;

// The arrow: a white wedge with a black outline and a tail, hot spot at
// its tip. 'X' black, '.' white.
const Cursor& Arrow() {
    // Built once, on first use, and never freed or changed, so its pixels can be handed out
    // without a lock.
    static const Cursor* s_arrow = [] {
        static const char* const kRows[] = {
            "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ",
            "X....X      ", "X.....X     ", "X......X    ", "X.......X   ", "X........X  ",
            "X.........X ", "X......XXXXX", "X...X..X    ", "X..XX..X    ", "X.X  X..X   ",
            "XX   X..X   ", "X     X..X  ", "      X..X  ", "       XX   ",
        };
        // The size must match kRows, which has 19 strings of 12 characters.
        auto* arrow = new Cursor{12, 19, 0, 0, std::vector<uint32_t>(12 * 19, 0)};
        for (int32_t y = 0; y < arrow->height; ++y)
            for (int32_t x = 0; x < arrow->width; ++x) {
                const char c = kRows[y][x];
                arrow->pixels[size_t(y) * 12 + size_t(x)] = c == 'X' ? kBlack : c == '.' ? kWhite : 0;
            }
        return arrow;
    }();
    return *s_arrow;
}

bool SidesOk(int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

SysHcursor AddCursor(std::unique_ptr<Cursor> cursor) {
    Lock hold(S().lock);
    const SysHcursor handle = s_nextHandle++;
    Cursors()[handle] = std::move(cursor);
    return handle;
}

// Both callers release S().lock first, so the back end's hook does not run under it and can ask
// for the new cursor state.
void NotifyCursor() {
    if (Backend().cursorChanged)
        Backend().cursorChanged();
}

}  // namespace

namespace ISysUser {

// Changes only the shape, with the lock held by the caller. The back end is not told here.
void ResetCursorsLocked() {
    ASSERT(S().lock.IsHeld());
    S().cursorShape = SYS_IDC_ARROW;
}

}  // namespace ISysUser

// Builds a colour cursor from two planes of one bit per pixel. The planes are read during the call
// and not kept.
SysHcursor SysCreateCursor(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const void* andPlane,
                           const void* xorPlane) {
    if (!SidesOk(width, height) || !andPlane || !xorPlane) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cursor = std::make_unique<Cursor>(Cursor{width, height, hotX, hotY, {}});
    cursor->pixels.resize(size_t(width) * size_t(height));
    // Rows are padded to whole 16-bit words: a width of 12 takes 2 bytes and a width of 17 takes
    // 4.
    const size_t stride = size_t((width + 15) / 16 * 2);
    const auto* andBits = static_cast<const uint8_t*>(andPlane);
    const auto* xorBits = static_cast<const uint8_t*>(xorPlane);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const size_t byte = size_t(y) * stride + size_t(x) / 8;
            // The leftmost pixel is the top bit of its byte. For x = 10 that is byte 1 of the row
            // and bit 0x20.
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            // AND 1 with XOR 0 leaves the screen as it is, so the pixel is transparent. AND 0
            // draws black for XOR 0 and white for XOR 1. Both bits 1 would invert the screen.
            const bool a = (andBits[byte] & bit) != 0;
            const bool b = (xorBits[byte] & bit) != 0;
            // Inverting the screen has no colour of its own: black shows it.
            cursor->pixels[size_t(y) * size_t(width) + size_t(x)] = a ? (b ? kBlack : 0) : (b ? kWhite : kBlack);
        }
    return AddCursor(std::move(cursor));
}

SysHcursor SysCreateColorCursor(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const uint32_t* pixels,
                                int32_t pitch) {
    // The pitch is in bytes and may be larger than a row of pixels, but not smaller.
    if (!SidesOk(width, height) || !pixels || pitch < width * 4) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cursor = std::make_unique<Cursor>(Cursor{width, height, hotX, hotY, {}});
    cursor->pixels.resize(size_t(width) * size_t(height));
    const auto* rows = reinterpret_cast<const uint8_t*>(pixels);
    // Copies row by row, because the source may have padding after each row and the stored image
    // has none.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&cursor->pixels[size_t(y) * size_t(width)], rows + size_t(y) * size_t(pitch), size_t(width) * 4);
    return AddCursor(std::move(cursor));
}

bool SysDestroyCursor(SysHcursor cursor) {
    bool shown;
    {
        Lock hold(S().lock);
        if (cursor == SYS_IDC_ARROW)
            return true;   // shared, never destroyed
        auto it = Cursors().find(cursor);
        ASSERT(it != Cursors().end());
        if (it == Cursors().end())
            return false;
        Cursors().erase(it);
        // If the destroyed cursor is the one shown, the shape becomes 0, so the state does not
        // keep a handle that no longer leads to an image.
        shown = S().cursorShape == cursor;
        if (shown)
            S().cursorShape = 0;
    }
    if (shown)
        NotifyCursor();
    return true;
}

SysHcursor SysSetCursor(SysHcursor cursor) {
    SysHcursor previous;
    {
        Lock hold(S().lock);
        ASSERT(!cursor || cursor == SYS_IDC_ARROW || Cursors().count(cursor));
        previous = S().cursorShape;
        // Setting the same shape again returns here, so the back end is told only about real
        // changes.
        if (previous == cursor)
            return previous;
        S().cursorShape = cursor;
    }
    NotifyCursor();
    return previous;
}

SysHcursor SysGetCursor() {
    Lock hold(S().lock);
    return S().cursorShape;
}

// Fills in the image with the address of the stored pixels. The arrow's last for the life of the
// process, a made cursor's only until SysDestroyCursor erases it. Returns false for 0 or any other
// handle that is not in the map.
bool SysUserGetCursorImage(SysHcursor cursor, SysUserCursorImage* image) {
    if (!image)
        return false;
    if (cursor == SYS_IDC_ARROW) {
        const Cursor& arrow = Arrow();
        *image = {arrow.width, arrow.height, arrow.hotX, arrow.hotY, arrow.pixels.data()};
        return true;
    }
    Lock hold(S().lock);
    auto it = Cursors().find(cursor);
    if (it == Cursors().end())
        return false;
    const Cursor& c = *it->second;
    *image = {c.width, c.height, c.hotX, c.hotY, c.pixels.data()};
    return true;
}

void SysUserGetCursorState(SysUserCursorState* state) {
    if (!state)
        return;
    // All fields are read under one lock, so they belong to the same moment. The cursor counts as
    // visible from a show count of 0 upwards and as hidden at -1.
    Lock hold(S().lock);
    *state = {S().showCount >= 0, S().cursorShape, S().cursor, S().clipped, S().clip};
}
