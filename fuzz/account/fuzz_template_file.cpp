// Template names and files from the user's folder: any name sanitises to
// one that stays inside the template folder, and any file body goes through
// the store's lazy read without a crash; what reads is a valid template.
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "game/account/accounttemplate.h"
#include "sys/shell/shell.h"
#include "testing/fuzz_input.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_template_file.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

// Path of the one template file that each input rewrites. It stays empty until SetUpOnce has
// created the folder, so it doubles as the flag that setup is done.
std::string s_file;

void SetUpOnce() {
    if (!s_file.empty())
        return;
    // A writable array, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/fuzz_template_file.XXXXXX";
    Check(mkdtemp(dir) != nullptr);
    SysShellSetRoot(dir);
    IoApiInit();
    // This context lasts only for the folder lookup; each input makes its own later.
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    char16_t folder[SYS_MAX_PATH];
    AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, folder, SYS_MAX_PATH);
    // Copies each UTF-16 unit into one char, which keeps the path intact only while it is plain
    // ASCII.
    std::string path(folder, folder + std::char_traits<char16_t>::length(folder));
    // On POSIX a backslash is an ordinary file name character, so without this no nested folders
    // would be made.
    for (char& c : path)
        c = c == '\\' ? '/' : c;
    std::filesystem::create_directories(path);
    s_file = path + "/Fuzz.txt";
    PropContextDestroy(context);
    PropContextSet(nullptr);
}

void CheckName(const uint8_t* data, size_t size) {
    // The extra zero unit terminates the text, and an odd last byte is dropped: 5 bytes give 2
    // units and the terminator.
    std::vector<char16_t> name(size / 2 + 1, u'\0');
    std::memcpy(name.data(), data, size / 2 * 2);
    char16_t out[ACCOUNT_TEMPLATE_NAME_CHARS];
    if (!AccountTemplateSanitizeName(name.data(), out, ACCOUNT_TEMPLATE_NAME_CHARS))
        return;
    const std::u16string clean = out;
    Check(!clean.empty() && clean.size() < ACCOUNT_TEMPLATE_NAME_CHARS);
    // Single backslashes inside the name are allowed as subfolder separators. Dots are rejected
    // below, so no ".." step can climb out of the folder.
    Check(clean.front() != u'\\' && clean.back() != u'\\');
    Check(clean.find(u"\\\\") == std::u16string::npos);
    for (char16_t c : clean)
        Check(c >= 0x20 && std::u16string_view(u".*:/<>|\"?").find(c) == std::u16string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192)
        return 0;
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    SetUpOnce();
    CheckName(data, size);

    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the load below.
    std::ofstream(s_file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // A context of its own for each input: the store starts empty.
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseRealClock();
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    uint32_t id = 0;
    // The entry must be listed whatever the body holds; bad contents may only surface in
    // AccountCliTemplateGetSkills.
    Check(AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id));
    TemplateSkillData skill;
    uint32_t error = 99;
    if (AccountCliTemplateGetSkills(id, &skill, &error)) {
        Check(error == ACCOUNT_TEMPLATE_ERROR_NONE);
        Check(skill.profPrimary >= 1 && skill.profPrimary <= 10 && skill.attribCount < 12);
        TArray<char16_t> code;
        TemplateCode(skill, &code);   // a valid template encodes without an assertion
    } else {
        Check(error == ACCOUNT_TEMPLATE_ERROR_DATA);
    }
    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
