// Contexts, objects and the drawing they do, over plain memory.
#include "sys/gdi/gdi.h"

#include "core/error/error.h"
#include "sys/gdi/font_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

enum class Kind : uint8_t { Bitmap, Font, Brush };

}  // namespace

// One struct serves all three kinds, and kind tells which group of members means anything; the
// others keep their defaults. Objects are made as {Kind::Font, false}, so kind and stock must stay
// the first two members, in this order.
struct SysGdiObject {
    Kind kind;
    bool stock;
    // Changed under s_lock by SysSelectObject and SysDeleteDC, and only for objects that are not
    // stock, so it stays 0 for stock ones. SysDeleteObject refuses while it is above 0.
    uint32_t selections = 0;      // contexts it is selected into
    // Bitmap.
    int32_t width = 0, height = 0, stride = 0;
    // Owned by the object and freed by SysDeleteObject, except in the stock bitmap, where it
    // points into Stock::pixel.
    uint8_t* bits = nullptr;
    // Font.
    SysFontDesc desc{};
    // The back end that opened the font. Measuring, drawing and closing go through this pointer
    // and not through s_backend, because font means something only to the back end that made it.
    const SysFontBackend* backend = nullptr;
    void* font = nullptr;
    // Brush.
    SysColor color = 0;
};

// The three pointers are never null: SysCreateCompatibleDC starts them on stock objects, and
// SysSelectObject only swaps in another object of the same kind. The drawing code relies on this
// and follows them unchecked.
struct SysDc {
    SysGdiObject* bitmap;
    SysGdiObject* font;
    SysGdiObject* brush;
    int32_t bkMode = SYS_OPAQUE;
    SysColor bkColor = SysRgb(255, 255, 255);
    SysColor textColor = 0;
    uint32_t align = SYS_TA_LEFT | SYS_TA_TOP;
};

namespace {

const SysFontBackend* const s_backends[] = {&g_sysTestFontBackend, &g_sysFreetypeFontBackend};

// Guards the three variables below, the making of the stock objects and the selection counts. It
// is not recursive, so CheckHandle and AddHandle must be called while it is not held. Pixels and a
// context's colours and modes are used without it.
std::mutex s_lock;
std::unordered_set<const void*> s_handles;   // every valid handle, stock ones too
uint32_t s_liveCount = 0;                     // those that are not stock
const SysFontBackend* s_backend = &g_sysTestFontBackend;

// Allocated once by TheStock and never freed, so pointers to its members can be handed out as
// handles for the rest of the run.
struct Stock {
    SysGdiObject bitmap{Kind::Bitmap, true};
    SysGdiObject systemFont{Kind::Font, true};
    SysGdiObject guiFont{Kind::Font, true};
    SysGdiObject whiteBrush{Kind::Brush, true};
    SysGdiObject colorBrush[4] = {{Kind::Brush, true}, {Kind::Brush, true}, {Kind::Brush, true},
                                  {Kind::Brush, true}};
    uint8_t pixel[4] = {};
};

// Entry i belongs to Stock::colorBrush[i]: TheStock colours the brushes by it and
// SysGetSysColorBrush searches it, so both arrays keep the same length and order.
const uint32_t kSysColorIndex[4] = {SYS_COLOR_WINDOW, SYS_COLOR_WINDOWTEXT, SYS_COLOR_BTNFACE, SYS_COLOR_BTNTEXT};

// Copies at most SYS_FACE_CHARS - 1 units and writes no terminator; the caller passes a zeroed
// description, whose remaining units end the name.
void SetFace(SysFontDesc* desc, const char16_t* face) {
    for (int i = 0; i < SYS_FACE_CHARS - 1 && face[i]; ++i)
        desc->faceName[i] = face[i];
}

SysFontDesc StockFontDesc(int32_t height, const char16_t* face) {
    SysFontDesc desc{};
    desc.height = height;
    desc.weight = SYS_FW_NORMAL;
    desc.charSet = SYS_DEFAULT_CHARSET;
    desc.pitchAndFamily = SYS_VARIABLE_PITCH | SYS_FF_SWISS;
    SetFace(&desc, face);
    return desc;
}

// Made on first use, under s_lock.
Stock& TheStock() {
    static Stock* s_stock = nullptr;
    if (!s_stock) {
        Stock* stock = new Stock;
        stock->bitmap.width = stock->bitmap.height = 1;
        stock->bitmap.stride = 4;
        stock->bitmap.bits = stock->pixel;
        stock->systemFont.desc = StockFontDesc(16, u"System");
        stock->guiFont.desc = StockFontDesc(-11, u"MS Shell Dlg");
        // The stock fonts keep the back end that is current when the stock is first needed, by a
        // context, a stock font or a system colour brush. A later SysGdiUseFontBackend does not
        // change them.
        for (SysGdiObject* font : {&stock->systemFont, &stock->guiFont}) {
            font->backend = s_backend;
            font->font = s_backend->open(font->desc);
        }
        stock->whiteBrush.color = SysRgb(255, 255, 255);
        for (int i = 0; i < 4; ++i)
            stock->colorBrush[i].color = SysGetSysColor(kSysColorIndex[i]);
        // Inserted directly: AddHandle would lock s_lock a second time, and would count these in
        // s_liveCount, which leaves stock objects out.
        for (const void* handle : {(const void*)&stock->bitmap, (const void*)&stock->systemFont,
                                   (const void*)&stock->guiFont, (const void*)&stock->whiteBrush})
            s_handles.insert(handle);
        for (const SysGdiObject& brush : stock->colorBrush)
            s_handles.insert(&brush);
        s_stock = stock;
    }
    return *s_stock;
}

// Handles are the program's own: a stale or made-up one is a fault in it.
void CheckHandle(const void* handle) {
    std::lock_guard<std::mutex> guard(s_lock);
    // Only the address is looked up and nothing is read through it, so the test works for memory
    // that has already been freed.
    ASSERT(s_handles.count(handle) != 0);
}

// Called last, once the object is filled in. SysDeleteDC and SysDeleteObject undo it by erasing
// the handle and lowering the count themselves, as they already hold the lock.
void AddHandle(const void* handle) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_handles.insert(handle);
    ++s_liveCount;
}

// Rectangles that do not meet give an empty result, not one of negative size: columns 0..5 and
// 10..12 give left 10 and right 5, and right is then raised to 10.
SysRect Intersect(const SysRect& a, const SysRect& b) {
    SysRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

SysRect Bounds(const SysGdiObject* bitmap) { return {0, 0, bitmap->width, bitmap->height}; }

// Clipping to the bitmap first keeps every address below inside the pixel memory, so callers may
// pass any rectangle. An empty or inverted one ends up with no rows or no columns.
void Fill(SysGdiObject* bitmap, const SysRect& area, SysColor color) {
    SysRect r = Intersect(area, Bounds(bitmap));
    // A colour holds red in its low byte while a pixel starts with blue: SysRgb(1, 2, 3) is
    // 0x030201 and is stored as 3, 2, 1.
    const uint8_t bgr[3] = {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)};
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* pixel = bitmap->bits + int64_t(y) * bitmap->stride + int64_t(r.left) * 3;
        for (int32_t x = r.left; x < r.right; ++x, pixel += 3)
            std::memcpy(pixel, bgr, 3);
    }
}

// Advances of the text in the context's font; false for bad arguments.
bool Measure(SysDc* dc, const char16_t* text, int32_t count, std::vector<int32_t>* widths) {
    // Null text is accepted with a count of 0; the result is then an empty list, and the back end
    // is not asked.
    if (count < 0 || (count > 0 && !text))
        return false;
    widths->assign(size_t(count), 0);
    if (count)
        dc->font->backend->advances(dc->font->font, text, count, widths->data());
    return true;
}

// Measures the line, turns the alignment into the left and top edge, fills the optional rectangle,
// then the background of the cells, and last draws the glyphs over both. Positions are 64-bit
// until the text is known to touch the clip, as x and y may be any int32_t.
bool DrawText(SysDc* dc, int32_t x, int32_t y, uint32_t options, const SysRect* rect, const char16_t* text,
              int32_t count) {
    if (!dc)
        return false;
    CheckHandle(dc);
    std::vector<int32_t> widths;
    if (!Measure(dc, text, count, &widths))
        return false;
    int64_t total = 0;
    for (int32_t w : widths)
        total += w;
    const SysFontBackend* backend = dc->font->backend;
    int32_t height = backend->height(dc->font->font);
    int64_t left = x;
    // SYS_TA_CENTER (6) contains the bit of SYS_TA_RIGHT (2), so all its bits are compared, and
    // before the test for right; otherwise centred text would be taken for right-aligned. With x 5
    // and a total of 8 the centred line starts at 1.
    if ((dc->align & SYS_TA_CENTER) == SYS_TA_CENTER)
        left = x - total / 2;
    else if (dc->align & SYS_TA_RIGHT)
        left = x - total;
    int64_t top = (dc->align & SYS_TA_BOTTOM) ? int64_t(y) - height : y;

    SysGdiObject* bitmap = dc->bitmap;
    SysRect clip = Bounds(bitmap);
    // Done before the early return below and whatever bkMode is, so the rectangle is filled even
    // when none of the text is visible.
    if (rect && (options & SYS_ETO_OPAQUE))
        Fill(bitmap, *rect, dc->bkColor);
    if (rect && (options & SYS_ETO_CLIPPED))
        clip = Intersect(clip, *rect);
    // Far outside the bitmap nothing is drawn; clamping keeps the
    // arithmetic below in range.
    if (left >= clip.right || top >= clip.bottom || left + total <= clip.left || top + height <= clip.top)
        return true;
    // A long line can begin far left of the bitmap and end far right of it, so both horizontal
    // edges are clamped before they are narrowed.
    SysRect box{int32_t(std::max<int64_t>(left, INT32_MIN)), int32_t(top), int32_t(std::min<int64_t>(left + total, INT32_MAX)),
                int32_t(top + height)};
    // Fill clips to the bitmap only; the narrower SYS_ETO_CLIPPED area has to be applied here.
    if (dc->bkMode == SYS_OPAQUE)
        Fill(bitmap, Intersect(box, clip), dc->bkColor);
    // Skip the units wholly left of the clip so that the pen starts near it.
    int32_t first = 0;
    // With left -2 and units 2 wide, the first ends at 0, is skipped, and the pen moves to 0. At
    // least one unit remains, because the line was found above to end right of clip.left. A unit
    // cut by the edge is kept, and the clip passed to draw deals with it.
    while (first < count && left + widths[size_t(first)] <= clip.left) {
        left += widths[size_t(first)];
        ++first;
    }
    SysGdiSurface surface{bitmap->bits, bitmap->width, bitmap->height, bitmap->stride};
    backend->draw(dc->font->font, surface, int32_t(left), int32_t(top), clip, text + first, count - first,
                  dc->textColor);
    return true;
}

SysGdiObject* NewFont(const SysFontDesc& desc) {
    const SysFontBackend* backend;
    {
        // The lock covers only the reading of s_backend. It must be free again by the time
        // AddHandle takes it, and the font is opened without it.
        std::lock_guard<std::mutex> guard(s_lock);
        backend = s_backend;
    }
    void* font = backend->open(desc);
    if (!font)
        return nullptr;
    SysGdiObject* object = new SysGdiObject{Kind::Font, false};
    object->desc = desc;
    // Ends the name even if the caller filled all SYS_FACE_CHARS units, so that what
    // SysGetFontDesc hands back can be read as a string.
    object->desc.faceName[SYS_FACE_CHARS - 1] = 0;
    object->backend = backend;
    object->font = font;
    AddHandle(object);
    return object;
}

}  // namespace

// The given context is only checked; none of its settings or selections carry over to the new one.
SysDc* SysCreateCompatibleDC(SysDc* dc) {
    if (dc)
        CheckHandle(dc);
    Stock* stock;
    {
        // TheStock needs the lock held, AddHandle needs it free, hence the inner block.
        std::lock_guard<std::mutex> guard(s_lock);
        stock = &TheStock();
    }
    SysDc* created = new SysDc{&stock->bitmap, &stock->systemFont, &stock->whiteBrush};
    AddHandle(created);
    return created;
}

bool SysDeleteDC(SysDc* dc) {
    if (!dc)
        return false;
    CheckHandle(dc);
    std::lock_guard<std::mutex> guard(s_lock);
    // Without this the objects would count as selected for good and SysDeleteObject would keep
    // refusing them.
    for (SysGdiObject* object : {dc->bitmap, dc->font, dc->brush})
        if (!object->stock)
            --object->selections;
    s_handles.erase(dc);
    --s_liveCount;
    delete dc;
    return true;
}

SysGdiObject* SysSelectObject(SysDc* dc, SysGdiObject* object) {
    if (!dc || !object)
        return nullptr;
    CheckHandle(dc);
    CheckHandle(object);
    std::lock_guard<std::mutex> guard(s_lock);
    SysGdiObject** slot = object->kind == Kind::Bitmap ? &dc->bitmap
                          : object->kind == Kind::Font ? &dc->font
                                                       : &dc->brush;
    SysGdiObject* previous = *slot;
    // Must come before the bitmap test: a bitmap already selected here has a count of 1 and would
    // be refused as if another context held it.
    if (previous == object)
        return previous;
    // A bitmap is drawn on through one context at a time.
    if (object->kind == Kind::Bitmap && !object->stock && object->selections > 0)
        return nullptr;
    if (!previous->stock)
        --previous->selections;
    if (!object->stock)
        ++object->selections;
    *slot = object;
    return previous;
}

bool SysDeleteObject(SysGdiObject* object) {
    if (!object)
        return false;
    CheckHandle(object);
    std::lock_guard<std::mutex> guard(s_lock);
    if (object->stock)
        return true;
    // A context still points at the object and would go on drawing with it.
    if (object->selections > 0)
        return false;
    // The pixels or the back end's font go first, while the object still names them; a brush owns
    // nothing more. close runs with s_lock held, so it must not call anything that takes that
    // lock.
    if (object->kind == Kind::Bitmap)
        std::free(object->bits);
    else if (object->kind == Kind::Font)
        object->backend->close(object->font);
    s_handles.erase(object);
    --s_liveCount;
    delete object;
    return true;
}

SysGdiObject* SysCreateDibSection(int32_t width, int32_t height, uint8_t** bits) {
    // Cleared before any check, so each failure leaves null behind.
    if (bits)
        *bits = nullptr;
    if (!bits || width <= 0 || height <= 0 || width > 0x7FFFFFFF / 3)
        return nullptr;
    int64_t stride = SysDibStride(width);
    // The product is formed in 64 bits: 40000 x 40000 has a stride of 120000 and needs
    // 4,800,000,000 bytes, which is refused.
    if (stride * height > 0x7FFFFFFF)
        return nullptr;
    // Zeroed memory makes a new section black, row padding included. The caller gets the same
    // pointer through *bits, but it stays the object's and ends with SysDeleteObject.
    uint8_t* pixels = static_cast<uint8_t*>(std::calloc(size_t(stride * height), 1));
    if (!pixels)
        return nullptr;
    SysGdiObject* object = new SysGdiObject{Kind::Bitmap, false};
    object->width = width;
    object->height = height;
    object->stride = int32_t(stride);
    object->bits = pixels;
    AddHandle(object);
    *bits = pixels;
    return object;
}

bool SysBitBlt(SysDc* dst, int32_t x, int32_t y, int32_t width, int32_t height, SysDc* src, int32_t srcX,
               int32_t srcY, uint32_t rop) {
    if (!dst || !src || rop != SYS_SRCCOPY)
        return false;
    CheckHandle(dst);
    CheckHandle(src);
    if (width <= 0 || height <= 0)
        return true;
    const SysGdiObject* from = src->bitmap;
    SysGdiObject* to = dst->bitmap;
    // Clip in 64 bits, then move the source origin with the destination's.
    int64_t x0 = std::max<int64_t>({x, 0, int64_t(x) - srcX});
    // y - srcY is the destination row on which source row 0 lands, so the start is the largest of
    // the requested edge, the bitmap's edge and that row. The ends below take the smallest in the
    // same way.
    int64_t y0 = std::max<int64_t>({y, 0, int64_t(y) - srcY});
    int64_t x1 = std::min<int64_t>({int64_t(x) + width, to->width, int64_t(x) - srcX + from->width});
    int64_t y1 = std::min<int64_t>({int64_t(y) + height, to->height, int64_t(y) - srcY + from->height});
    // A 10 x 10 copy to (3, -1) from (0, 0), out of a 4 x 4 bitmap into a 6 x 6 one, gives columns
    // 3..5 and rows 0..2; row 0 reads source row 1.
    for (int64_t row = y0; row < y1; ++row) {
        const uint8_t* in = from->bits + (row - y + srcY) * from->stride + (x0 - x + srcX) * 3;
        uint8_t* out = to->bits + row * to->stride + x0 * 3;
        // Without a common column x1 can be less than x0, and the size would wrap to a huge
        // number. memmove is used because both contexts may be the same, and a row can then
        // overlap itself.
        if (x1 > x0)
            std::memmove(out, in, size_t((x1 - x0) * 3));
    }
    return true;
}

SysColor SysGetSysColor(uint32_t index) {
    switch (index) {
    case SYS_COLOR_WINDOW: return SysRgb(255, 255, 255);
    case SYS_COLOR_BTNFACE: return SysRgb(240, 240, 240);
    // Window text and button text get their black here too.
    default: return SysRgb(0, 0, 0);
    }
}

SysGdiObject* SysGetSysColorBrush(uint32_t index) {
    std::lock_guard<std::mutex> guard(s_lock);
    Stock& stock = TheStock();
    for (int i = 0; i < 4; ++i)
        if (kSysColorIndex[i] == index)
            return &stock.colorBrush[i];
    return nullptr;
}

SysGdiObject* SysCreateSolidBrush(SysColor color) {
    SysGdiObject* object = new SysGdiObject{Kind::Brush, false};
    object->color = color & 0x00FFFFFF;
    AddHandle(object);
    return object;
}

bool SysFillRect(SysDc* dc, const SysRect* rect, SysGdiObject* brush) {
    if (!dc || !rect || !brush)
        return false;
    CheckHandle(dc);
    CheckHandle(brush);
    // CheckHandle accepts handles of every kind, so the kind is tested separately. The brush is
    // used as passed and need not be selected.
    if (brush->kind != Kind::Brush)
        return false;
    Fill(dc->bitmap, *rect, brush->color);
    return true;
}

SysGdiObject* SysCreateFont(const SysFontDesc* desc) {
    if (!desc)
        return nullptr;
    return NewFont(*desc);
}

bool SysGetFontDesc(SysGdiObject* font, SysFontDesc* desc) {
    if (!font || !desc)
        return false;
    CheckHandle(font);
    if (font->kind != Kind::Font)
        return false;
    *desc = font->desc;
    return true;
}

SysGdiObject* SysGetStockObject(uint32_t index) {
    std::lock_guard<std::mutex> guard(s_lock);
    Stock& stock = TheStock();
    if (index == SYS_SYSTEM_FONT)
        return &stock.systemFont;
    if (index == SYS_DEFAULT_GUI_FONT)
        return &stock.guiFont;
    return nullptr;
}

int32_t SysSetBkMode(SysDc* dc, int32_t mode) {
    // 0 is neither of the two modes, so the caller can tell a failure from a previous mode.
    if (!dc || (mode != SYS_TRANSPARENT && mode != SYS_OPAQUE))
        return 0;
    CheckHandle(dc);
    return std::exchange(dc->bkMode, mode);
}

SysColor SysSetBkColor(SysDc* dc, SysColor color) {
    // Stored colours have their top byte cleared, so this value cannot be a previous colour.
    if (!dc)
        return 0xFFFFFFFF;
    CheckHandle(dc);
    return std::exchange(dc->bkColor, color & 0x00FFFFFF);
}

SysColor SysSetTextColor(SysDc* dc, SysColor color) {
    if (!dc)
        return 0xFFFFFFFF;
    CheckHandle(dc);
    return std::exchange(dc->textColor, color & 0x00FFFFFF);
}

uint32_t SysSetTextAlign(SysDc* dc, uint32_t align) {
    if (!dc)
        return 0xFFFFFFFF;
    CheckHandle(dc);
    // The mask is 6 | 8 = 14, which also lets SYS_TA_RIGHT (2) through; other bits are dropped, so
    // the failure value cannot be a stored alignment.
    return std::exchange(dc->align, align & (SYS_TA_CENTER | SYS_TA_BOTTOM));
}

bool SysTextOut(SysDc* dc, int32_t x, int32_t y, const char16_t* text, int32_t count) {
    return DrawText(dc, x, y, 0, nullptr, text, count);
}

bool SysExtTextOut(SysDc* dc, int32_t x, int32_t y, uint32_t options, const SysRect* rect,
                   const char16_t* text, int32_t count) {
    return DrawText(dc, x, y, options, rect, text, count);
}

bool SysGetTextExtentPoint32(SysDc* dc, const char16_t* text, int32_t count, SysSize* size) {
    // The maximum of 0 has no effect: with fit and dx null only the size is reported.
    return SysGetTextExtentExPoint(dc, text, count, 0, nullptr, nullptr, size);
}

bool SysGetTextExtentExPoint(SysDc* dc, const char16_t* text, int32_t count, int32_t maxExtent, int32_t* fit,
                             int32_t* dx, SysSize* size) {
    if (!dc || !size)
        return false;
    CheckHandle(dc);
    std::vector<int32_t> widths;
    if (!Measure(dc, text, count, &widths))
        return false;
    int64_t extent = 0;
    int32_t fits = 0;
    for (int32_t i = 0; i < count; ++i) {
        extent += widths[size_t(i)];
        // fits == i holds only while all earlier units fit, so counting stops at the first that
        // does not. With units of 8 and a maximum of 15, the extents 8 and 16 give one unit.
        if (extent <= maxExtent && fits == i)
            fits = i + 1;
        // With fit given, entries past the last unit that fits are left untouched; without it all
        // count entries are written.
        if (dx && (fit ? fits == i + 1 : true))
            dx[i] = int32_t(std::min<int64_t>(extent, INT32_MAX));
    }
    if (fit)
        *fit = fits;
    // The size covers the whole text whatever fits, and the height comes from the font alone, so
    // empty text still has one.
    size->cx = int32_t(std::min<int64_t>(extent, INT32_MAX));
    size->cy = dc->font->backend->height(dc->font->font);
    return true;
}

bool SysGdiUseFontBackend(const char* name, const char** why) {
    // Set in advance for the unknown name; usable gets the same pointer to give its own reason.
    // The text means something only when the call returns false.
    if (why)
        *why = "no font back end has that name";
    if (!name)
        return false;
    for (const SysFontBackend* backend : s_backends) {
        if (std::strcmp(backend->name, name) == 0) {
            // A back end without a usable function is taken as usable. A refusal returns before
            // s_backend changes, so the earlier choice stays.
            if (backend->usable && !backend->usable(why))
                return false;
            std::lock_guard<std::mutex> guard(s_lock);
            s_backend = backend;
            return true;
        }
    }
    return false;
}

uint32_t SysGdiLiveHandleCount() {
    std::lock_guard<std::mutex> guard(s_lock);
    return s_liveCount;
}
