// The chat filter on what a player or the login server can give it: the
// word-list profile (section "ChatFilter" of an INI text) and the chat
// texts run through the lists. Nothing reaches an assertion, a list comes
// out unterminated or with a word beyond its bound, and filtering never
// lengthens a text or changes it other than by hyphens or by blanking it,
// and the lists' index finds just what walking them finds.
//
// Input: a mode byte. Mode even: the rest is the profile file's bytes (a
// UTF-16 text after its mark, or whatever the fuzzer makes of it), whose
// lists then filter a few fixed texts and the file's own text. Mode odd: a
// u8 entry count, each entry a mode byte, a u8 length and that many UTF-16
// units, then the text.
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/shared/handle.h"
#include "base/services/profile.h"
#include "base/file/file.h"
#include "core/error/error.h"
#include "game/chat/chatfilter.h"
#include "game/chat/chatfilter_internal.h"
#include "testing/fuzz_input.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const std::string& ProfilePath() {
    static const std::string s_path = [] {
        IoApiInit();
        FileInstallStrFileOps();
        return "/tmp/fuzz_chat_filter." + std::to_string(getpid()) + ".ini";
    }();
    return s_path;
}

void CheckList(const TArray<char16_t>& list) {
    if (!list.Count() || list[list.Count() - 1])
        FuzzFail("fuzz_chat_filter", "a list without its final 0", list.Count(), 0);
    for (uint32_t at = 0; list[at];) {
        if (list[at] != u'w' && list[at] != u'a')
            FuzzFail("fuzz_chat_filter", "an entry's mode", list[at], at);
        uint32_t length = 0;
        while (list[at + 1 + length])
            ++length;
        if (!length || length >= CHAT_FILTER_WORD_UNITS)
            FuzzFail("fuzz_chat_filter", "an entry's word length", length, at);
        at += length + 2;
        if (at >= list.Count())
            FuzzFail("fuzz_chat_filter", "an entry past the list", at, list.Count());
    }
}

void Filter(const ChatFilterLists& lists, const std::u16string& text) {
    std::u16string walked = text, indexed = text;
    walked.push_back(0);
    indexed.push_back(0);
    const bool blanked = ChatFilterRunList(walked.data(), lists.suppress, true);
    if (!blanked)
        ChatFilterRunList(walked.data(), lists.censor, false);
    if (ChatFilterRunLists(indexed.data(), lists) != blanked || walked != indexed)
        FuzzFail("fuzz_chat_filter", "the index found otherwise than the walk", uint32_t(text.size()), 0);
    if (blanked)
        return;
    for (size_t k = 0; k < text.size(); ++k)
        if (walked[k] != text[k] && walked[k] != u'-')
            FuzzFail("fuzz_chat_filter", "a text changed other than by hyphens", uint32_t(k), walked[k]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    const std::string& path = ProfilePath();
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    FuzzReader in{data, size};
    const uint8_t mode = in.Byte();
    ChatFilterLists lists;
    std::u16string text;
    if (!(mode & 1)) {
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data + 1, 1, size - 1, file);
            std::fclose(file);
        }
        HProfile profile = ProfileCreate();
        const std::u16string wide(path.begin(), path.end());
        ChatFilterReadProfile(ProfileAddFile(profile, wide.c_str()) ? profile : nullptr, &lists);
        HandleClose(profile);
        for (size_t k = 1; k + 1 < size; k += 2)
            text.push_back(char16_t(data[k] | data[k + 1] << 8));
    } else {
        const uint8_t entries = in.Byte();
        for (uint8_t e = 0; e < entries && in.More(); ++e) {
            TArray<char16_t>& list = in.Byte() & 1 ? lists.suppress : lists.censor;
            list.Add(in.Byte() & 1 ? u'w' : u'a');
            const uint8_t length = in.Byte() % (CHAT_FILTER_WORD_UNITS - 1) + 1;
            for (uint8_t k = 0; k < length; ++k) {
                const char16_t c = in.Word16();
                list.Add(c ? c : u'x');
            }
            list.Add(0);
        }
        lists.suppress.Add(0);
        lists.censor.Add(0);
        ChatFilterIndexLists(&lists);
        while (in.More()) {
            const char16_t c = in.Word16();
            if (c)
                text.push_back(c);
        }
    }
    CheckList(lists.suppress);
    CheckList(lists.censor);
    for (const std::u16string& fixed : {std::u16string(u"what the heck, heck"), std::u16string(u"a"),
                                        std::u16string(u""), std::u16string(u"\"cat\" <dog> - bird.")})
        Filter(lists, fixed);
    std::u16string clean;
    for (char16_t c : text)
        if (c)
            clean.push_back(c);
    Filter(lists, clean);
    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
