// Any bytes as a string file: the load refuses bad records without a fault,
// and a decode of every id of the file (with and without a key) finishes,
// however the records are formed.
#include "base/rtl/context/prop.h"
#include "engine/text/cache.h"
#include "engine/text/text.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t PER_FILE = 16;

class CBytesReader : public CTextFileReader {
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

uint32_t s_calls;
void OnText(void*, const char16_t* string) {
    if (!string)
        std::abort();
    ++s_calls;
}
void OnDownload(uint32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    {
        CBytesReader reader;
        reader.bytes.assign(data, data + size);
        const char16_t* paths[] = {u"strings.dat"};
        TextSetDownloadFunc(OnDownload, PER_FILE);
        TextRegisterLanguageFiles(LANG_ENGLISH, 1, paths);
        CTextStringCache cache(&reader);
        s_calls = 0;
        uint32_t started = 0;
        for (TextStringId id = 0; id < PER_FILE; ++id) {
            TextDecode(TextEncode(id, 7, u"x", 0), OnText, nullptr);
            // A keyed coded text: the id, then a two-digit key.
            std::u16string keyed = {char16_t(WORD_VALUE_BASE + id), char16_t((WORD_VALUE_BASE + 1) | WORD_BIT_MORE),
                                    char16_t(WORD_VALUE_BASE + id + 7), 0};
            TextDecode(keyed.c_str(), OnText, nullptr);
            started += 2;
        }
        TextUpdate(1000);
        if (s_calls != started)
            std::abort();
    }
    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
