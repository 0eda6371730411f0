// The command line with response files: a command text and up to four
// response files (r0 to r3, any bytes: UTF-16 with either mark, odd lengths,
// 8-bit text) that may name each other and themselves. The parse ends,
// never faults, and leaves no file open.
#include "base/rtl/program/cmd.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "base/rtl/str/strfile_testing.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const CmdDefinition s_defs[] = {
    {CMD_TYPE_UNSIGNED, u"port", 1},
    {CMD_TYPE_STRING, u"portal", 2},
    {CMD_TYPE_BOOL, u"windowed", 3},
    {CMD_TYPE_BOOL, u"sndasio", 4},
    {CMD_TYPE_BOOL, u"sndfastbuf", 5},
    {CMD_TYPE_BOOL | CMD_FLAG_INVERTED, u"sound", 6},
    {CMD_TYPE_FLOAT, u"scale", 7},
    {CMD_TYPE_INT | CMD_FLAG_CASE_SENSITIVE, u"Offset", 8},
    {CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, 9},
    {1 | CMD_TYPE_UNSIGNED, nullptr, 10},
};

int s_errors;
void OnError(const char16_t* message, int code, const char16_t*, const char16_t*, void*) {
    if (code < 0 || code > 4 || !message[0])
        std::abort();
    ++s_errors;
}
int OnUnknown(const char16_t* token, void*) { return token[0] == u'x'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = [] {
        StrFileFakeInstall();
        return true;
    }();
    (void)installed;
    // Pieces separated by the byte 0x01: the command text, then r0 to r3.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01 && pieces.size() < 5)
            pieces.emplace_back();
        else
            pieces.back() += char(data[i]);
    }
    for (int i = 0; i < 4; ++i) {
        std::u16string name = u"r" + std::u16string(1, char16_t(u'0' + i));
        if (i + 1 < int(pieces.size()))
            StrFileFakeSet(name, pieces[i + 1]);
        else
            StrFileFakeRemove(name);
    }
    std::vector<char16_t> text(pieces[0].size() + 1);
    StrFromUtf8(text.data(), pieces[0].c_str(), unsigned(text.size()));

    HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
    s_errors = 0;
    int result = CmdParserParse(parser, OnUnknown, OnError, text.data(), nullptr);
    if (!result && !s_errors)
        std::abort();  // a failure always says why
    for (const CmdDefinition& def : s_defs) {
        uintptr_t value = CmdParserGetValue(parser, def.id);
        if ((def.flags & CMD_TYPE_MASK) == CMD_TYPE_STRING)
            StrLen(reinterpret_cast<const char16_t*>(value));
    }
    HandleClose(parser);
    if (StrFileFakeOpenCount())
        std::abort();
    return 0;
}
