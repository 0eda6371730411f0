// The formatter against the C library's snprintf, the string hash against
// the standard library's, and the UTF-8 conversions against ICU.
#include "base/rtl/str/str.h"

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Picks the implementation a case times. It is tested inside the timed loops, so both sides pay
// for the same branch and differ only in the call they make.
enum Side { OURS, PEER };

// Formats of the kind the log and the file layers write.
void FormatIntegers(benchmark::State& state, Side side) {
    char buffer[256];
    unsigned i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        // The multiplication wraps modulo 2^32, which scatters the hex digits: i = 1 prints
        // 0x9e3779b1. The mask holds the last number to 4095, four digits at most, so %5u has
        // padding to do on every pass.
        int n = side == OURS ? StrPrintf(buffer, sizeof(buffer), "%u:%d 0x%08x %5u", i, -int(i), i * 2654435761u, i & 0xFFF)
                             : std::snprintf(buffer, sizeof(buffer), "%u:%d 0x%08x %5u", i, -int(i), i * 2654435761u, i & 0xFFF);
        // Makes the compiler treat the text as used, so the formatting can't be dropped as dead
        // work.
        benchmark::DoNotOptimize(buffer);
        bytes += n;
        ++i;
    }
    state.SetBytesProcessed(bytes);
}

void FormatStrings(benchmark::State& state, Side side) {
    char buffer[256];
    const char* name = "Morwick.log";
    const char* section = "Prefs";
    size_t bytes = 0;
    for (auto _ : state) {
        // Both sides must get the same format and arguments for the byte rates to compare. The
        // text is 47 characters on every pass, with "integer" padded on the right by three spaces
        // to fill %-10s.
        int n = side == OURS ? StrPrintf(buffer, sizeof(buffer), "[%s]:%s:'%s' is %-10s|", section, name, "value text", "integer")
                             : std::snprintf(buffer, sizeof(buffer), "[%s]:%s:'%s' is %-10s|", section, name, "value text", "integer");
        benchmark::DoNotOptimize(buffer);
        bytes += n;
    }
    state.SetBytesProcessed(bytes);
}

void FormatFloats(benchmark::State& state, Side side) {
    char buffer[256];
    double v = 1.0;
    size_t bytes = 0;
    for (auto _ : state) {
        int n = side == OURS ? StrPrintf(buffer, sizeof(buffer), "%.2f %g %0.6f", v, v * 3.7, v / 7)
                             : std::snprintf(buffer, sizeof(buffer), "%.2f %g %0.6f", v, v * 3.7, v / 7);
        benchmark::DoNotOptimize(buffer);
        bytes += n;
        // Moves on to fresh digits each pass, so one value's conversion isn't all that is timed.
        // The first pass, with v = 1, gives "1.00 3.7 0.142857".
        v += 0.37;
    }
    state.SetBytesProcessed(bytes);
}

// The wide formatter against swprintf (32-bit wchar_t here, so the peer
// does the same work in a wider unit).
void FormatWide(benchmark::State& state, Side side) {
    char16_t ours[256];
    wchar_t peer[256];
    unsigned i = 0;
    size_t chars = 0;
    for (auto _ : state) {
        int n;
        if (side == OURS) {
            // The narrow host name goes into wide text as %S here but as %s in swprintf, whose own
            // wide strings need %ls. Both give "File0.example.net: 0 items" first, 26 characters.
            n = StrPrintf(ours, 256, u"%s%u.%S: %d items", u"File", i, "example.net", int(i % 100));
            benchmark::DoNotOptimize(ours);
        } else {
            n = std::swprintf(peer, 256, L"%ls%u.%s: %d items", L"File", i, "example.net", int(i % 100));
            benchmark::DoNotOptimize(peer);
        }
        chars += n;
        ++i;
    }
    // Counted in characters, since a byte rate would credit the peer twice for its wider unit.
    state.SetItemsProcessed(chars);
}

// Builds 64 distinct keys from ten words by adding i / 10 + 1 letters x: i = 0 gives "CinNamex", i
// = 10 "CinNamexx" and i = 63 "Prefsxxxxxxx". Lengths run from 6 to 21 units.
std::vector<std::u16string> HashKeys() {
    std::vector<std::u16string> keys;
    const char16_t* words[] = {u"CinName", u"ItemCommon", u"LangEnglish", u"Prefs", u"WindowPlacement",
                               u"ChatFilter", u"sndfastbuf", u"Label", u"textFlow=", u"hoverColor="};
    for (int i = 0; i < 64; ++i)
        keys.push_back(std::u16string(words[i % 10]) + std::u16string(i / 10 + 1, u'x'));
    return keys;
}

void Hash(benchmark::State& state, Side side) {
    std::vector<std::u16string> keys = HashKeys();
    size_t bytes = 0;
    std::hash<std::u16string_view> peer;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const std::u16string& key : keys) {
            // StrHash gets only a pointer and has to find the end of the key itself, while the
            // standard hash is handed the length. Summing the results keeps every call needed.
            sum += side == OURS ? StrHash(key.c_str()) : peer(std::u16string_view(key));
            bytes += key.size() * 2;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(bytes);
}

// Repeats one sentence until the text has at least 4096 units, ending on a whole sentence: the
// 56-unit ASCII one is added 74 times, giving 4144. Kind 0 takes one UTF-8 byte per unit, kind 1
// mixes one and two, and the default takes three for all but its spaces. None contains surrogate
// pairs.
std::u16string Text(int kind) {
    std::u16string unit;
    switch (kind) {
    case 0: unit = u"The quick brown fox jumps over the lazy dog. 0123456789 "; break;
    case 1: unit = u"Ce n'\u00E9tait pas l'\u00E9t\u00E9: fa\u00E7ade, na\u00EFve, \u00FCber Stra\u00DFe. "; break;
    default: unit = u"\u4E2D\u6587\u6587\u672C\uAC00\uB098\uB2E4\u3042\u3044\u3046 \uFF21\uFF22 "; break;
    }
    std::u16string text;
    while (text.size() < 4096)
        text += unit;
    return text;
}

void ToUtf8(benchmark::State& state, Side side, int kind) {
    std::u16string text = Text(kind);
    // A UTF-16 unit needs at most three bytes in UTF-8 (a surrogate pair takes four for its two
    // units), and one more holds the closing null.
    std::vector<char> out(text.size() * 3 + 1);
    for (auto _ : state) {
        if (side == OURS) {
            benchmark::DoNotOptimize(StrToUtf8(out.data(), text.c_str(), out.size()));
        } else {
            // Set afresh on every pass, because ICU functions return without working when handed a
            // code that already reports a failure.
            UErrorCode error = U_ZERO_ERROR;
            int32_t length;
            u_strToUTF8(out.data(), int32_t(out.size()), &length, text.c_str(), int32_t(text.size()), &error);
            benchmark::DoNotOptimize(length);
        }
    }
    // The rate counts the UTF-16 input at two bytes a unit, whereas FromUtf8 counts its UTF-8
    // input, so the two rates don't compare directly.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void FromUtf8(benchmark::State& state, Side side, int kind) {
    std::u16string text = Text(kind);
    // Prepares the input outside the timed loop. The size counts the closing null, which pop_back
    // then removes, leaving utf8.size() as the text alone for ICU's length and for the byte rate.
    std::string utf8(StrUtf8Bytes(text.c_str()), '\0');
    StrToUtf8(utf8.data(), text.c_str(), utf8.size());
    utf8.pop_back();
    // Converting back yields as many units as the original text had, plus the null.
    std::vector<char16_t> out(text.size() + 1);
    for (auto _ : state) {
        if (side == OURS) {
            benchmark::DoNotOptimize(StrFromUtf8(out.data(), utf8.c_str(), out.size()));
        } else {
            UErrorCode error = U_ZERO_ERROR;
            int32_t length;
            u_strFromUTF8(out.data(), int32_t(out.size()), &length, utf8.c_str(), int32_t(utf8.size()), &error);
            benchmark::DoNotOptimize(length);
        }
    }
    state.SetBytesProcessed(state.iterations() * utf8.size());
}

}  // namespace

BENCHMARK_CAPTURE(FormatIntegers, ours, OURS);
BENCHMARK_CAPTURE(FormatIntegers, peer, PEER);
BENCHMARK_CAPTURE(FormatStrings, ours, OURS);
BENCHMARK_CAPTURE(FormatStrings, peer, PEER);
BENCHMARK_CAPTURE(FormatFloats, ours, OURS);
BENCHMARK_CAPTURE(FormatFloats, peer, PEER);
BENCHMARK_CAPTURE(FormatWide, ours, OURS);
BENCHMARK_CAPTURE(FormatWide, peer, PEER);
BENCHMARK_CAPTURE(Hash, ours, OURS);
BENCHMARK_CAPTURE(Hash, peer, PEER);
// The last argument is the kind given to Text and must agree with the name after the slash: 0
// ascii, 1 latin, 2 cjk.
BENCHMARK_CAPTURE(ToUtf8, ours/ascii, OURS, 0);
BENCHMARK_CAPTURE(ToUtf8, peer/ascii, PEER, 0);
BENCHMARK_CAPTURE(ToUtf8, ours/latin, OURS, 1);
BENCHMARK_CAPTURE(ToUtf8, peer/latin, PEER, 1);
BENCHMARK_CAPTURE(ToUtf8, ours/cjk, OURS, 2);
BENCHMARK_CAPTURE(ToUtf8, peer/cjk, PEER, 2);
BENCHMARK_CAPTURE(FromUtf8, ours/ascii, OURS, 0);
BENCHMARK_CAPTURE(FromUtf8, peer/ascii, PEER, 0);
BENCHMARK_CAPTURE(FromUtf8, ours/latin, OURS, 1);
BENCHMARK_CAPTURE(FromUtf8, peer/latin, PEER, 1);
BENCHMARK_CAPTURE(FromUtf8, ours/cjk, OURS, 2);
BENCHMARK_CAPTURE(FromUtf8, peer/cjk, PEER, 2);
