// Template codes as players paste them: any UTF-16 text goes through both
// parsers and the kind test without a crash or an assertion, and whatever
// parses encodes to a code that parses to the same data.
#include "base/compress/bitio.h"
#include "game/account/templatecode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_template_code.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024)
        return 0;
    std::vector<char16_t> text(size / 2 + 1, u'\0');
    std::memcpy(text.data(), data, size / 2 * 2);

    TemplateSkillData skill;
    uint32_t status = 99;
    if (TemplateCodeToSkills(text.data(), &skill, &status)) {
        Check(status == TEMPLATE_STATUS_OK);
        TArray<char16_t> code;
        TemplateCode(skill, &code);
        TemplateSkillData again;
        Check(TemplateCodeToSkills(code.Ptr(), &again, &status));
        Check(std::memcmp(&skill, &again, sizeof skill) == 0);
    } else {
        Check(status == TEMPLATE_STATUS_FAILED);
        const TemplateSkillData zero{};
        Check(std::memcmp(&skill, &zero, sizeof skill) == 0);
    }

    TemplateEquipData equip;
    if (TemplateCodeToEquip(text.data(), &equip, &status)) {
        TArray<char16_t> code;
        TemplateCodeFromEquip(equip, &code);
        TemplateEquipData again;
        Check(TemplateCodeToEquip(code.Ptr(), &again, &status));
        Check(std::memcmp(&equip, &again, sizeof equip) == 0);
    } else {
        const TemplateEquipData zero{};
        Check(std::memcmp(&equip, &zero, sizeof equip) == 0);
    }

    TArray<uint8_t> bytes;
    TemplateCodeWideToBytes(&bytes, text.data());
    CBitReader reader;
    reader.InitArray(bytes);
    TemplateSkillData anySkill{};
    TemplateEquipData anyEquip{};
    Check(TemplateBitsReadAny(&reader, &anySkill, &anyEquip) <= TEMPLATE_READ_INVALID);

    // The raw bytes as a bit stream too, as the template files hand them over.
    reader.InitBuffer(data, uint32_t(size));
    TemplateBitsReadAny(&reader, &anySkill, &anyEquip);
    return 0;
}
