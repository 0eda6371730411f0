// A decode of a cached string with its placeholders filled in (a number and
// two literals, through the grammar pass) against ICU's MessageFormat
// formatting the same pattern with the same arguments.
#include "base/rtl/context/prop.h"
#include "engine/text/cache.h"
#include "engine/text/textstrfile_testing.h"
#include "engine/text/text.h"

#include <benchmark/benchmark.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <string>
#include <vector>

namespace {

enum Side { OURS, PEER };

class CMemoryReader : public CTextFileReader {
public:
    std::vector<uint8_t> bytes;
    void* Open(const char16_t*) override { return &bytes; }
    bool IsReady(void*) override { return true; }
    const uint8_t* Lock(void*, uint32_t* size) override {
        *size = uint32_t(bytes.size());
        return bytes.data();
    }
    void Unlock(void*, const uint8_t*) override {}
    void Close(void*) override {}
};

size_t s_units;
void OnText(void*, const char16_t* string) {
    size_t n = 0;
    while (string[n])
        ++n;
    s_units += n;
}
void OnDownload(uint32_t) {}

void decode_fill(benchmark::State& state, Side side) {
    uint32_t value = 1234;
    if (side == OURS) {
        PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        {
            CMemoryReader reader;
            reader.bytes = TextStringFileWrite({{u"You found %num1% %str1% in %str2%."}, {u""}, {u""}, {u""}});
            const char16_t* paths[] = {u"strings.dat"};
            TextSetDownloadFunc(OnDownload, 4);
            TextRegisterLanguageFiles(LANG_ENGLISH, 1, paths);
            CTextStringCache cache(&reader);
            std::u16string coded = TextEncode(0, 1, value, 7, u"gold coins", 8, u"the old chest", 0);
            TextReleaseBuffers();
            TextDecode(coded.c_str(), OnText, nullptr);   // loads the file
            for (auto _ : state)
                TextDecode(coded.c_str(), OnText, nullptr);
        }
        PropContextDestroy(context);
        PropContextSet(nullptr);
    } else {
        UErrorCode status = U_ZERO_ERROR;
        icu::MessageFormat format(icu::UnicodeString(u"You found {0,number,integer} {1} in {2}."), icu::Locale::getUS(),
                                  status);
        // The arguments are made once, as our side encodes its coded text
        // once, and the result string is reused, as our side reuses its
        // decode buffers: the loop times the formatting alone.
        const icu::Formattable arguments[] = {icu::Formattable(int32_t(value)), icu::Formattable(u"gold coins"),
                                              icu::Formattable(u"the old chest")};
        icu::UnicodeString result;
        for (auto _ : state) {
            result.remove();
            icu::FieldPosition position;
            format.format(arguments, 3, result, position, status);
            s_units += size_t(result.length());
        }
        if (U_FAILURE(status))
            state.SkipWithError("MessageFormat failed");
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(decode_fill, ours, OURS);
BENCHMARK_CAPTURE(decode_fill, peer, PEER);
