// A minutes-and-seconds countdown's value: seconds as a float, advanced by
// the elapsed time, that tells when its whole second changed and formats
// itself as "mm:ss" coded text. The reconnect dialog counts with it.
#pragma once

#include <cstdint>

class UiClockSeconds {
public:
    void Set(int32_t seconds) { m_seconds = float(seconds); }
    // The largest whole second not above the value.
    int32_t GetWhole() const;
    // Adds delta (negative to count down); *changed = 1 when the whole
    // second is another than before, else 0.
    void Advance(float delta, uint32_t* changed);
    // Text 1130 with the minutes and seconds of |whole| as two literals,
    // each at least two digits. In the calling thread's rotating buffer.
    const char16_t* FormatText() const;
    // The two literals FormatText passes (tests read them).
    void FormatParts(char16_t minutes[12], char16_t seconds[12]) const;

    float m_seconds = 0;
};

constexpr uint32_t UI_CLOCK_SECONDS_TEXT = 1130;
