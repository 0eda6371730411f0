// Line breaking and form loading against well-known libraries.
//
// break_latin, break_cjk: FrameMeasureText breaks a paragraph into lines of
// a 400-unit rect (measuring each line with the font) against ICU's line
// BreakIterator finding every break opportunity of the same text. Both are
// counted per character of the paragraph.
//
// form_load: FrameLoadFormFile reads a form file of 60 forms with 12
// controls each (the profile's parse, the lookups and the form table)
// against inih parsing the same INI text with a handler that reads each
// control's numbers and anchor letters into a table. Both are counted per
// byte of the UTF-8 text.
#include "base/rtl/str/strfile_testing.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_record.h"

#include <benchmark/benchmark.h>
#include <ini.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Prepares pairs of cases in which both sides get identical input, since the paragraph and form
// texts come from fixed seeds or plain counters. Each paragraph builder is passed as a function
// pointer to the FrameMeasureText case and the ICU case alike, and runs before the timed loop. The
// cases on our side share one frame, created on first use, and getting it also starts the frame
// system. The last lambda registers everything during static initialization, so the cases
// themselves run later.
void BenchStartFrames();

namespace {

// Whole words are added until the length reaches 4000, so the text ends in a space and may run a
// few characters over. The word index uses the high bits of the seed because the low bits of such
// a generator repeat quickly. The first step gives 16838, and 16838 % 20 = 18 picks "opened!".
std::u16string LatinParagraph() {
    static const char* const words[] = {"the",    "quick", "brown", "fox",      "jumps",  "over",  "a",
                                        "lazy",   "dog,",  "while", "merchants", "(who",  "sell)", "swords",
                                        "armor.", "Then",  "guild", "halls",    "opened!", "Again?"};
    std::u16string text;
    uint32_t seed = 1;
    while (text.size() < 4000) {
        seed = seed * 1103515245 + 12345;
        const char* word = words[(seed >> 16) % (sizeof(words) / sizeof(words[0]))];
        text.append(word, word + std::strlen(word));
        text.push_back(u' ');
    }
    return text;
}

// The tests run in order, so a value divisible by both 13 and 11, such as 143, becomes U+3002.
// Other values map into 0x4E00 to 0x9DFF, one UTF-16 unit each: the first r, 52332, gives U+7A6C.
// With no spaces, breaks must come from the characters themselves.
std::u16string CjkParagraph() {
    std::u16string text;
    uint32_t seed = 7;
    while (text.size() < 4000) {
        seed = seed * 1103515245 + 12345;
        uint32_t r = (seed >> 16) & 0xFFFF;
        if (r % 13 == 0)
            text.push_back(u'\u3002');
        else if (r % 11 == 0)
            text.push_back(u'\u3001');
        else if (r % 17 == 0)
            text.push_back(u'\u300c');
        else
            text.push_back(char16_t(0x4E00 + r % 0x5000));
    }
    return text;
}

FrameId BenchFrame() {
    static FrameId s_frame = [] {
        BenchStartFrames();
        return FrameCreate(0, 0, 0, [](const FrameMsgHdr*, void*, void*) -> int32_t { return 0; }, 0, nullptr);
    }();
    return s_frame;
}

void BreakOurs(benchmark::State& state, std::u16string (*paragraph)()) {
    FrameId frame = BenchFrame();
    std::u16string text = paragraph();
    // The height is far more than the paragraph needs, so that only the width limits the lines.
    FrameRect rect{0, 0, 400, 100000};
    uint32_t consumed = 0;
    FrameTextParams params{FRAME_TEXT_PARAM_CONSUMED, nullptr, &consumed, nullptr, nullptr};
    for (auto _ : state) {
        FrameSize size;
        FrameMeasureText(&size, frame, text.c_str(), uint32_t(text.size()), &rect, 0, 0, 0, &params);
        benchmark::DoNotOptimize(size);
    }
    // A partly consumed paragraph would make the per-character rate below count text that was
    // never broken.
    if (consumed != text.size())
        state.SkipWithError("the paragraph did not fit");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BreakIcu(benchmark::State& state, std::u16string (*paragraph)(), const icu::Locale* locale) {
    std::u16string text = paragraph();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createLineInstance(*locale, status));
    if (U_FAILURE(status)) {
        state.SkipWithError("no line break iterator");
        return;
    }
    // The iterator works on this string, so it has to outlive the loop.
    icu::UnicodeString string(text.data(), int32_t(text.size()));
    for (auto _ : state) {
        breaks->setText(string);
        int32_t count = 0;
        // The count includes the start of the text, as first() returns 0: "a b" yields 0, 2 and 3.
        for (int32_t at = breaks->first(); at != icu::BreakIterator::DONE; at = breaks->next())
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// ---------------------------------------------------------------------------
// Form files

std::string FormText() {
    static const char* const anchors[] = {"LT", "LR", "R", "B", "LTB", "", "T", "RB"};
    std::string text;
    for (int form = 0; form < 60; ++form) {
        text += "[Form" + std::to_string(form) + "]\nDefSize = " + std::to_string(300 + form) + ", 200\n";
        for (int control = 0; control < 12; ++control) {
            // Form 0 begins with "Control0 = 0, 0, 100, 24, LT, 64, 16". Its Control5 has an empty
            // anchor field, so parsers must accept two commas with only a space between them.
            text += "Control" + std::to_string(control) + " = " + std::to_string(control * 10) + ", " +
                    std::to_string(form) + ", 100, 24, " + anchors[(form + control) % 8] + ", 64, 16\n";
        }
    }
    return text;
}

// Writes a little-endian byte order mark, then each character with a zero high byte, which is
// correct only for ASCII text.
std::string Utf16File(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes.push_back(c);
        bytes.push_back(0);
    }
    return bytes;
}

void FormOurs(benchmark::State& state) {
    // Called only for its side effect of starting the frame system.
    BenchFrame();
    std::string text = FormText();
    StrFileFakeInstall();
    StrFileFakeSet(u"forms.ini", Utf16File(text));
    for (auto _ : state) {
        FrameLoadFormFile(u"forms.ini");
        // Emptying the table makes each pass load from scratch; its cost is part of the timing.
        FrameFormsClear();
    }
    StrFileFakeUninstall();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

struct IniControl {
    uint32_t section;
    uint32_t key;
    long values[7];
};
struct IniForms {
    std::vector<IniControl> controls;
    std::vector<std::pair<long, long>> sizes;
};

// FNV-1a over the characters with bit 0x20 set, so letters hash alike in either case, while digits
// already have that bit.
uint32_t Hash(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; ++s)
        h = (h ^ uint8_t(*s | 0x20)) * 16777619u;
    return h;
}

int IniHandler(void* user, const char* section, const char* name, const char* value) {
    auto* forms = static_cast<IniForms*>(user);
    char* end = nullptr;
    if (!strcasecmp(name, "DefSize")) {
        long width = std::strtol(value, &end, 0);
        // For "300, 200" the first strtol stops at the comma, and the second skips the space after
        // it. Without a comma the height is 0.
        long height = *end == ',' ? std::strtol(end + 1, &end, 0) : 0;
        forms->sizes.emplace_back(width, height);
        return 1;
    }
    // The empty braces zero all seven values, so fields absent from a short line stay 0.
    IniControl control{Hash(section), Hash(name), {}};
    const char* at = value;
    for (int i = 0; i < 7 && *at; ++i) {
        while (*at == ' ')
            ++at;
        // Field 4 holds letters, not a number: "LT" becomes 2 | 8 = 10, and an empty field gives
        // 0.
        if (i == 4) {
            uint32_t anchors = 0;
            for (; *at && *at != ','; ++at)
                anchors |= (*at | 0x20) == 'l' ? 2 : (*at | 0x20) == 'r' ? 4 : (*at | 0x20) == 't' ? 8 : 0;
            control.values[i] = long(anchors);
        } else {
            control.values[i] = std::strtol(at, &end, 0);
            at = end;
        }
        // Skipping to the comma moves on even when strtol found no digits and left the position
        // unchanged.
        while (*at && *at != ',')
            ++at;
        if (*at == ',')
            ++at;
    }
    forms->controls.push_back(control);
    return 1;
}

void FormInih(benchmark::State& state) {
    std::string text = FormText();
    for (auto _ : state) {
        IniForms forms;
        ini_parse_string(text.c_str(), IniHandler, &forms);
        benchmark::DoNotOptimize(forms.controls.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

const bool s_registered = [] {
    // Registration keeps only the pointers to these locales, so they are static to outlive the
    // lambda.
    static const icu::Locale english = icu::Locale::getUS();
    static const icu::Locale chinese = icu::Locale::getSimplifiedChinese();
    benchmark::RegisterBenchmark("break_latin/ours", BreakOurs, LatinParagraph);
    benchmark::RegisterBenchmark("break_latin/peer", BreakIcu, LatinParagraph, &english);
    benchmark::RegisterBenchmark("break_cjk/ours", BreakOurs, CjkParagraph);
    benchmark::RegisterBenchmark("break_cjk/peer", BreakIcu, CjkParagraph, &chinese);
    benchmark::RegisterBenchmark("form_load/ours", FormOurs);
    benchmark::RegisterBenchmark("form_load/peer", FormInih);
    return true;
}();

}  // namespace
