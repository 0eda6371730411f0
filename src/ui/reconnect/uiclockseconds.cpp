/*
 * Keeps a float count of seconds, floors it to detect a change of whole second, and encodes the
 * magnitude of that whole second as two decimal literals.
 */
#include "ui/reconnect/uiclockseconds.h"

#include "base/rtl/math/math.h"
#include "engine/text/text.h"

#include <cstdio>
#include <cstdlib>

namespace {

void Format2(char16_t out[12], int64_t value) {
    char narrow[12];
    std::snprintf(narrow, sizeof narrow, "%02lld", static_cast<long long>(value));
    // Copies up to and including the terminator. The largest minutes value, 2147483648 / 60 =
    // 35791394, has eight digits and fits.
    for (int k = 0; k < 12; ++k) {
        out[k] = char16_t(narrow[k]);
        if (!narrow[k])
            break;
    }
}

}  // namespace

int32_t UiClockSeconds::GetWhole() const { return MathFloorToInt(m_seconds); }

void UiClockSeconds::Advance(float delta, uint32_t* changed) {
    // Compares floors: -2.2 + 0.4 = -1.8 moves the whole second from -3 to -2.
    const int32_t before = GetWhole();
    m_seconds += delta;
    if (changed)
        *changed = GetWhole() != before ? 1 : 0;
}

void UiClockSeconds::FormatParts(char16_t minutes[12], char16_t seconds[12]) const {
    // In 64 bits: the absolute value of the lowest whole second fits.
    const int64_t whole = std::llabs(int64_t(GetWhole()));
    Format2(minutes, whole / 60);
    Format2(seconds, whole % 60);
}

const char16_t* UiClockSeconds::FormatText() const {
    char16_t minutes[12], seconds[12];
    FormatParts(minutes, seconds);
    return TextEncode(UI_CLOCK_SECONDS_TEXT, TEXT_PARAM_LITERAL_FIRST, minutes, TEXT_PARAM_LITERAL_FIRST + 1, seconds,
                      0);
}
