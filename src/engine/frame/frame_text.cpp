// Text styles, the text style part of a frame, the font settings and the
// decoding of coded text on behalf of frames.
#include "core/error/error.h"
#include "base/rtl/container/hash.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_text.h"
#include "engine/text/text.h"

namespace {

// Kept for the life of the program (the UI defines its styles once).
TArray<FrameTextStyle>& StyleData() {
    // Allocated on first use and never deleted, so no static destructor can take the table away
    // from code that still reads styles while the program exits.
    static auto* s_styleData = new TArray<FrameTextStyle>;
    return *s_styleData;
}

// A style of the built-in record: what an empty table answers.
constexpr FrameTextStyle STYLE_BUILT_IN{0, 0, 0xFFFFFFFF, nullptr};

// ---------------------------------------------------------------------------
// Decode requests, keyed by (frame, cookie)

struct DecodeKey {
    FrameId m_frameId;
    uint32_t m_cookie;
    // Hashes the same two fields that operator== compares. A field added to the key has to go into
    // both, or equal keys could land in different buckets.
    uint32_t GetHash() const {
        uint32_t words[2] = {m_frameId, m_cookie};
        return HashMixBytes(words, sizeof(words));
    }
    bool operator==(const DecodeKey& other) const {
        return m_frameId == other.m_frameId && m_cookie == other.m_cookie;
    }
};

// Owned by the request table from FrameDecodeText until OnDecoded or CancelRequest deletes it. Its
// address is also the callback parameter of the text decoder, so it must not move or be freed
// while a decode is outstanding.
struct DecodeRequest : DecodeKey {
    CHashLink m_link;
};

using RequestTable = THash<DecodeRequest, DecodeKey>;
RequestTable& Requests() {
    static RequestTable s_requests(&DecodeRequest::m_link);
    return s_requests;
}

void OnDecoded(void* param, const char16_t* string) {
    auto* request = static_cast<DecodeRequest*>(param);
    FrameId frameId = request->m_frameId;
    // The cookie is copied out before the delete. With the request already off the table when the
    // handler runs, the handler may ask for the same frame and cookie again without cancelling the
    // decode being delivered.
    FrameMsgTextDecoded msg{request->m_cookie, string};
    delete request;   // unlinks it
    if (Frame* frame = FrameIdLookup(frameId))
        FrameSendInternal(frame, FRAME_MSG_TEXT_DECODED, &msg, nullptr);
}

// The cancel must name the same callback and parameter that TextDecode was given, and must come
// before the delete, or a late answer would reach OnDecoded with a freed request.
void CancelRequest(DecodeRequest* request) {
    TextDecodeCancel(OnDecoded, request);
    delete request;
}

}  // namespace

// ---------------------------------------------------------------------------
// Styles

const FrameTextStyle* FrameTextStyleLookup(uint32_t style) {
    const TArray<FrameTextStyle>& s_styleData = StyleData();
    uint32_t count = s_styleData.Count();
    if (!count)
        return &STYLE_BUILT_IN;
    // With three records, style 9 becomes 2; if record 2 had no alpha, the walk below would go on
    // to 1 and then 0.
    if (style >= count)
        style = count - 1;
    while (style > 0 && !(s_styleData[style].argb >> 24))
        --style;
    ASSERT_MSG(s_styleData[style].argb >> 24, "s_styleData[style].color.a != 0");
    return &s_styleData[style];
}

uint32_t FrameTextStyleOf(const Frame* frame) { return frame->textStyle.style; }

// The style is copied once, at creation: a later FrameSetTextStyle on the parent does not change
// the index stored in its children. A frame without a parent starts with style 0.
void FrameTextStyleInit(Frame* frame, const Frame* parent) { frame->textStyle.style = parent ? parent->textStyle.style : 0; }
void FrameTextStyleOnState(Frame*, uint32_t, uint32_t) {}

void FrameTextStyleDestroy(Frame* frame) {
    FrameId frameId = frame->msg.m_id;
    DecodeRequest* next = nullptr;
    for (DecodeRequest* request = Requests().Head(); request; request = next) {
        // The successor is fetched first because CancelRequest deletes the current request, link
        // included.
        next = Requests().Next(request);
        if (request->m_frameId == frameId)
            CancelRequest(request);
    }
}

void FrameSetTextStyle(FrameId frameId, uint32_t style) {
    ASSERT_MSG(frameId, "frameId");
    Frame* frame = FrameResolve(frameId);
    frame->textStyle.style = style;
    FrameSendInternal(frame, FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

void FrameSetTextStyleData(uint32_t style, uint32_t fontIndex, uint32_t fontFlags, uint32_t argb,
                           const char16_t* name) {
    ASSERT_MSG(argb >> 24, "color.a != 0");
    TArray<FrameTextStyle>& s_styleData = StyleData();
    // Grows until the index exists: on an empty table, style 2 adds records 0, 1 and 2, and the
    // first two stay opaque white and nameless until they are set.
    while (s_styleData.Count() <= style)
        s_styleData.Add(STYLE_BUILT_IN);
    FrameTextStyle& record = s_styleData[style];
    MemFree(const_cast<char16_t*>(record.name));
    // The name is duplicated, so the caller keeps its own string; the table's copy is freed when
    // the record is set again or the table is cleared.
    record = {fontIndex, fontFlags, argb, name ? StrDup(name) : nullptr};
}

int32_t FrameFindTextStyle(const char16_t* name) {
    ASSERT_MSG(name, "textMlFontTag");
    const TArray<FrameTextStyle>& s_styleData = StyleData();
    // Nameless records are skipped, and where two styles share a name the lower index wins.
    for (uint32_t i = 0; i < s_styleData.Count(); ++i)
        if (s_styleData[i].name && !StrCmpI(s_styleData[i].name, name))
            return int32_t(i);
    return -1;
}

float FrameTextStyleHeight(uint32_t style) {
    ASSERT_MSG(style != FRAME_TEXT_STYLE_DEFAULT, "style != FRAME_TEXT_STYLE_DEFAULT");
    float height = 0;
    // Only the height is asked for; with no font handle taken, there is none to close.
    FrameGetFont(FrameTextStyleLookup(style)->fontIndex, nullptr, &height, nullptr);
    ASSERT_MSG(height != 0, "fontHeight");
    return height;
}

float FrameGetTextStyleHeight(FrameId frameId) {
    ASSERT_MSG(frameId, "frameId");
    return FrameTextStyleHeight(FrameResolve(frameId)->textStyle.style);
}

// ---------------------------------------------------------------------------
// Font settings

void FrameTextSetLanguage(int32_t language) { FrameFontSetLanguage(language); }
void FrameTextSetUiScale(int32_t scale) { FrameFontSetScale(scale); }

// ---------------------------------------------------------------------------
// Decoding

void FrameDecodeText(FrameId frameId, const char16_t* codedText, uint32_t cookie) {
    ASSERT_MSG(codedText, "string");
    ASSERT_MSG(frameId, "frameId");
    FrameResolve(frameId);
    DecodeKey key{frameId, cookie};
    // A new request replaces a pending one with the same frame and cookie, so only the latest text
    // is delivered; other cookies of the frame are untouched. The loop ends because cancelling
    // takes the found request off the table.
    while (DecodeRequest* pending = Requests().Find(key))
        CancelRequest(pending);
    auto* request = new DecodeRequest;
    request->m_frameId = frameId;
    request->m_cookie = cookie;
    Requests().Add(request, key.GetHash());
    // The result may come before TextDecode returns: the request is on the
    // table by then, and gone afterwards.
    TextDecode(codedText, OnDecoded, request);
}

uint32_t FrameTextPendingDecodes() {
    uint32_t count = 0;
    for (DecodeRequest* request = Requests().Head(); request; request = Requests().Next(request))
        ++count;
    return count;
}

void FrameTextStylesClear() {
    // The names go first, since dropping the records would lose the only pointers to them. Lookups
    // then answer with the built-in record.
    for (FrameTextStyle& record : StyleData())
        MemFree(const_cast<char16_t*>(record.name));
    StyleData().SetCount(0);
}
