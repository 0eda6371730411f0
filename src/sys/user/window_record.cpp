/*
 * Turns window records and request datagrams into little-endian bytes and back. The encoders
 * append fields with Put in the order in which the parsers pick them up with Get at fixed offsets,
 * so a change to a field's width or place must be made on both sides. Parsers return false on
 * input that breaks the layout, and a caller uses the result only after true.
 */
#include "sys/user/window_record.h"

#include <cstring>

namespace ISysUser {

namespace {

constexpr char kRecordMagic[4] = {'Z', 'V', 'W', '1'};
constexpr char kRequestMagic[4] = {'Z', 'V', 'R', 'Q'};
constexpr uint32_t kFlagVisible = 1;
constexpr uint32_t kFlagTopmost = 2;

void Put(std::string* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out->push_back(char(uint8_t(value >> (8 * i))));
}

// Does no bounds check, so the parsers compare the size before the first call.
uint64_t Get(const uint8_t* data, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(data[i]) << (8 * i);
    return value;
}

// The longest start of text within limit bytes that ends on a character.
size_t CutUtf8(const std::string& text, size_t limit) {
    if (text.size() <= limit)
        return text.size();
    // text[end] is the first byte to be dropped. If it continues a character, the cut moves back
    // to that character's lead byte: with limit 256 and a two-byte character at 255 and 256, the
    // result is 255.
    size_t end = limit;
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

}  // namespace

std::string EncodeWindowRecord(const WindowRecord& record) {
    size_t classLength = CutUtf8(record.className, kRecordMaxClass);
    size_t titleLength = CutUtf8(record.title, kRecordMaxTitle);
    std::string out(kRecordMagic, sizeof(kRecordMagic));
    Put(&out, record.pid, 4);
    Put(&out, record.tid, 4);
    Put(&out, record.id, 8);
    Put(&out, record.startTime, 8);
    Put(&out, record.popup, 8);
    Put(&out, (record.visible ? kFlagVisible : 0) | (record.topmost ? kFlagTopmost : 0), 4);
    Put(&out, classLength, 2);
    Put(&out, titleLength, 2);
    out.append(record.className, 0, classLength);
    out.append(record.title, 0, titleLength);
    return out;
}

bool ParseWindowRecord(const uint8_t* data, size_t size, WindowRecord* record) {
    if (!data || size < kRecordHeader || size > kRecordMaxSize || std::memcmp(data, kRecordMagic, 4) != 0)
        return false;
    size_t classLength = size_t(Get(data + 40, 2));
    size_t titleLength = size_t(Get(data + 42, 2));
    // The sum must match exactly, so trailing bytes are refused too: lengths 5 and 7 need a size
    // of 44 + 5 + 7 = 56.
    if (classLength > kRecordMaxClass || titleLength > kRecordMaxTitle ||
        kRecordHeader + classLength + titleLength != size)
        return false;
    uint32_t flags = uint32_t(Get(data + 36, 4));
    if (flags & ~(kFlagVisible | kFlagTopmost))
        return false;
    const char* texts = reinterpret_cast<const char*>(data + kRecordHeader);
    // A name with a terminator inside would compare differently here and there.
    if (std::memchr(texts, 0, classLength + titleLength))
        return false;
    record->pid = uint32_t(Get(data + 4, 4));
    record->tid = uint32_t(Get(data + 8, 4));
    record->id = Get(data + 12, 8);
    record->startTime = Get(data + 20, 8);
    record->popup = Get(data + 28, 8);
    if (record->pid == 0)
        return false;
    record->visible = (flags & kFlagVisible) != 0;
    record->topmost = (flags & kFlagTopmost) != 0;
    record->className.assign(texts, classLength);
    record->title.assign(texts + classLength, titleLength);
    return true;
}

void EncodeWindowRequest(const WindowRequest& request, uint8_t out[kRequestSize]) {
    std::string bytes(kRequestMagic, sizeof(kRequestMagic));
    Put(&bytes, request.op, 4);
    Put(&bytes, request.id, 8);
    Put(&bytes, uint32_t(request.command), 4);
    // Zero padding fills the request to 4 + 4 + 8 + 4 + 4 = 24 bytes, and the parser insists on
    // it.
    Put(&bytes, 0, 4);
    std::memcpy(out, bytes.data(), kRequestSize);
}

bool ParseWindowRequest(const uint8_t* data, size_t size, WindowRequest* request) {
    if (!data || size != kRequestSize || std::memcmp(data, kRequestMagic, 4) != 0 || Get(data + 20, 4) != 0)
        return false;
    request->op = uint32_t(Get(data + 4, 4));
    if (request->op != kRequestForeground && request->op != kRequestShow)
        return false;
    request->id = Get(data + 8, 8);
    // The bits pass through uint32_t, so a command of -1 travels as 0xFFFFFFFF and comes back as
    // -1.
    request->command = int32_t(uint32_t(Get(data + 16, 4)));
    return true;
}

}  // namespace ISysUser
