// Error records from servers: any event id and record bytes through the
// error text formatter. The coded text it makes is always valid, and the
// decoder turns it into a display string without a fault, whatever the
// record's literals, addresses and numbers hold.
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "net/cli/gcaccount.h"
#include "ui/error/uierror.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The reconnect record's address: the first 24 bytes after the header, so
// that equal and different addresses are both reached.
uint8_t s_reconnect[24];
void Reconnect(uint8_t out[24]) { std::memcpy(out, s_reconnect, 24); }

int s_calls;
void OnText(void*, const char16_t* string) {
    Check(string != nullptr);
    ++s_calls;
}

// Event ids the formatter knows, so that most inputs reach a layout.
constexpr uint32_t EVENTS[] = {13, 14, 16, 18, 22, 29, 30, 31, 35, 37, 55, 59, 60, 203};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // Byte 0: the event (a known one, or the byte itself); byte 1: the home
    // region; then the record, copied to exactly its size.
    const uint32_t eventId = data[0] < 128 ? EVENTS[data[0] % std::size(EVENTS)] : data[0];
    GcSetHomeRegion(data[1] % 9);
    data += 2;
    size -= 2;
    std::memset(s_reconnect, 0, sizeof s_reconnect);
    if (size >= 24)
        std::memcpy(s_reconnect, data + size - 24, 24);
    UiErrorSetReconnectAddressProc(Reconnect);

    std::unique_ptr<uint8_t[]> record(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(record.get(), data, size);
    uint32_t code = 0;
    const char16_t* text = UiErrorFormatText(eventId, size ? record.get() : nullptr, uint32_t(size), &code);
    Check(text && TextValidateCoded(text));

    CTextSourceFake strings;
    strings.SetFallback(u"%str1%|%str2%|%str3%|%num1%");
    s_calls = 0;
    TextDecode(text, OnText, nullptr);
    Check(s_calls == 1);
    TextDecode(UiErrorGetText(code), OnText, nullptr);
    Check(s_calls == 2);
    TextReleaseBuffers();
    return 0;
}
