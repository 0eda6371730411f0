/*
 * Checks the template codes by writing builds and parsing them back, by reading the written bits
 * field by field, and by feeding the readers hand-made streams that the writers would not produce.
 * Tables of rows state which inputs must be accepted, mostly with one thing changed from a valid
 * build. The skill round-trip, validation and malformed-code tests parse through a shared helper
 * that also checks the status word and the cleared output. Equipment tests start from one sample
 * build.
 */
#include "game/account/templatecode.h"

#include "game/account/account_test_util.h"

#include "base/compress/bitio.h"
#include "game/const/skill.h"
#include "game/const/table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Expects the terminating NUL and returns the text without it, so a refused build's code becomes
// an empty string.
std::u16string CodeText(const TArray<char16_t>& code) {
    EXPECT_GT(code.Count(), 0u);
    EXPECT_EQ(code[code.Count() - 1], u'\0');
    return std::u16string(code.Ptr(), code.Count() - 1);
}

using namespace accounttest;

// Every test reads our own skill and attribute rules.
class TemplateCodeTest : public ::testing::Test {
    Rules m_rules;
};

TemplateSkillData SkillData(uint32_t primary, uint32_t secondary) {
    // The braces zero the struct, so slots a test leaves alone are empty and whole structs can be
    // compared with memcmp.
    TemplateSkillData data{};
    data.profPrimary = primary;
    data.profSecondary = secondary;
    return data;
}

TemplateSkillData Parsed(const std::u16string& text, bool* ok) {
    TemplateSkillData out;
    // The fill pattern and the status 99, which is neither OK nor FAILED, reveal a parse that does
    // not write its outputs.
    std::memset(&out, 0xCD, sizeof out);
    uint32_t status = 99;
    *ok = TemplateCodeToSkills(text.c_str(), &out, &status);
    EXPECT_EQ(status, *ok ? TEMPLATE_STATUS_OK : TEMPLATE_STATUS_FAILED);
    if (!*ok) {
        TemplateSkillData zero{};
        EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0) << "a failed parse hands back nothing";
    }
    return out;
}

TEST_F(TemplateCodeTest, EmptySkillTemplateHasTheDocumentedLength) {
    // 14, 0, e=0, 1, 0, count 0, a=0, s=0, eight 8-bit zeros: 94 bits.
    TArray<char16_t> code;
    TemplateCode(SkillData(1, 0), &code);
    // With the lowest bits first, 14 makes the first character index 14, 'O'. The primary's single
    // set bit is bit 10 of the stream, the fifth bit of the second character, giving index 16,
    // 'Q'. The other fourteen are 'A'.
    const std::u16string text = CodeText(code);
    EXPECT_EQ(text.size(), 16u);

    TArray<uint8_t> bytes;
    TemplateCodeWideToBytes(&bytes, text.c_str());
    // The 94 bits are padded to 12 bytes, and 96 bits are exactly 16 characters, so this trip adds
    // no byte.
    ASSERT_EQ(bytes.Count(), 12u);
    CBitReader reader;
    reader.InitArray(bytes);
    EXPECT_EQ(reader.Read(4), TEMPLATE_CODE_SKILL);
    EXPECT_EQ(reader.Read(4), 0u);
    EXPECT_EQ(reader.Read(2), 0u);
    EXPECT_EQ(reader.Read(4), 1u);
    EXPECT_EQ(reader.Read(4), 0u);
    EXPECT_EQ(reader.Read(4), 0u);
    EXPECT_EQ(reader.Read(4), 0u);
    EXPECT_EQ(reader.Read(4), 0u);
}

TEST_F(TemplateCodeTest, TextIsLeastSignificantBitFirst) {
    // One byte 0b00000110 gives groups 000110 (6 = 'G') and 00 ('A'); RFC 4648
    // would give "Bg".
    TArray<uint8_t> bytes;
    bytes.Add(0x06);
    TArray<char> text;
    TemplateCodeBytesToText(&text, bytes);
    ASSERT_EQ(text.Count(), 2u);
    EXPECT_EQ(std::string(text.Ptr(), 2), "GA");

    TArray<uint8_t> back;
    TemplateCodeTextToBytes(&back, "GA");
    ASSERT_EQ(back.Count(), 2u);   // 12 bits round up to two bytes
    EXPECT_EQ(back[0], 0x06);
    EXPECT_EQ(back[1], 0x00);
}

TEST_F(TemplateCodeTest, SkillWidthFollowsTheLargestSkill) {
    struct Row {
        uint32_t largest;
        // 255 is the last id that fits 8 bits and 256 the first that needs 9. Code 4 for the last
        // skill means a width of 12.
        uint32_t widthCode;
    } rows[] = {{0, 0}, {255, 0}, {256, 1}, {CONST_SKILLS - 1, 4}};
    for (const Row& row : rows) {
        TemplateSkillData data = SkillData(1, 0);
        data.skill[0] = row.largest;
        TArray<uint8_t> bytes;
        CBitWriter writer;
        writer.InitArray(&bytes);
        TemplateBitsWriteSkill(&writer, data);
        writer.Flush();
        CBitReader reader;
        reader.InitArray(bytes);
        // Passes over the 26 bits ahead of the skill width code. The sum holds because professions
        // 1 and 0 take 4 bits each and there are no attribute entries in between.
        reader.Read(8 + 2 + 4 + 4 + 4 + 4);
        EXPECT_EQ(reader.Read(4), row.widthCode) << row.largest;
        EXPECT_EQ(reader.Read(row.widthCode + 8), row.largest);
    }
}

TEST_F(TemplateCodeTest, SkillTemplatesRoundTripAcrossProfessions) {
    for (uint32_t primary = 1; primary < CHAR_PROFESSIONS; ++primary) {
        for (uint32_t secondary = 0; secondary < CHAR_PROFESSIONS; ++secondary) {
            if (secondary == primary)
                continue;
            TemplateSkillData data = SkillData(primary, secondary);
            // Every attribute of both professions, primary-only ones of the
            // primary alone, as many as a template holds.
            for (uint32_t a = 0; a < CONST_ATTRIBS && data.attribCount < TEMPLATE_ATTRIBS - 1; ++a) {
                // Takes only attributes the reader accepts for this pair. The loop stops at 11
                // entries because the writer asserts a count below 12.
                const uint32_t prof = ConstAttribGetProfession(a);
                if (prof == primary || (secondary && prof == secondary && !AttribIsPrimary(a))) {
                    data.attrib[data.attribCount] = a;
                    // Gives 0 to 12 points, all within the limit: attribute 1 gets 7 and attribute
                    // 2 gets 14 % 13 = 1. The varied values would show entries that changed
                    // places.
                    data.attribValue[data.attribCount++] = (a * 7) % 13;
                }
            }
            // Profession skills go in only where the pair allows them. The empty slots in between
            // check that skills keep their positions.
            data.skill[0] = primary == 1 ? SKILL_P1 : primary == 2 ? SKILL_P2 : 0;
            data.skill[3] = SKILL_COMMON;
            data.skill[6] = SKILL_LAST;
            data.skill[7] = secondary == 3 ? SKILL_P3 : 0;

            TArray<char16_t> code;
            TemplateCode(data, &code);
            bool ok = false;
            const TemplateSkillData back = Parsed(CodeText(code), &ok);
            ASSERT_TRUE(ok) << primary << "/" << secondary;
            // Comparing all 35 words also checks that the unused attribute entries come back as 0.
            EXPECT_EQ(std::memcmp(&back, &data, sizeof data), 0) << primary << "/" << secondary;
        }
    }
}

TEST_F(TemplateCodeTest, SkillValidation) {
    const uint32_t p1Skill = SKILL_P1, p3Skill = SKILL_P3, commonSkill = SKILL_COMMON;
    const uint32_t p2Attrib = ATTRIB_P2, p2Primary = ATTRIB_P2_PRIMARY;

    struct Row {
        const char* what;
        // CONST_ATTRIBS stands for no attribute and skill 0 for an empty slot. No row sets both,
        // so a refusal points to one rule.
        uint32_t primary, secondary, attrib, skill;
        bool valid;
    } rows[] = {
        {"own skill", 1, 2, CONST_ATTRIBS, p1Skill, true},
        {"common skill with any professions", 1, 0, CONST_ATTRIBS, commonSkill, true},
        {"third profession's skill", 1, 2, CONST_ATTRIBS, p3Skill, false},
        {"secondary's shared attribute", 1, 2, p2Attrib, 0, true},
        {"secondary's primary-only attribute", 1, 2, p2Primary, 0, false},
        {"attribute of no listed profession", 1, 3, p2Attrib, 0, false},
        {"no primary", 0, 2, CONST_ATTRIBS, 0, false},
        {"primary's primary-only attribute", 1, 2, ATTRIB_P1_PRIMARY, 0, true},
        {"attribute of no profession", 1, 2, ATTRIB_NONE, 0, false},
        {"skill barred from templates", 1, 0, CONST_ATTRIBS, SKILL_BARRED, false},
        {"skill past the rows", 1, 0, CONST_ATTRIBS, 1234, false},
    };
    for (const Row& row : rows) {
        // Written by hand: the writer takes any in-range value.
        TemplateSkillData data = SkillData(row.primary, row.secondary);
        if (row.attrib < CONST_ATTRIBS) {
            data.attrib[0] = row.attrib;
            data.attribValue[0] = 5;
            data.attribCount = 1;
        }
        // The writer asserts ids below CONST_SKILLS, so even the skill past the rows has to be one
        // the code can carry.
        data.skill[2] = row.skill;
        TArray<char16_t> code;
        TemplateCode(data, &code);
        bool ok = false;
        Parsed(CodeText(code), &ok);
        EXPECT_EQ(ok, row.valid) << row.what;
    }
}

// Writes a skill body by hand so that counts and values past the writer's
// asserts can be tried.
std::u16string HandSkillCode(uint32_t attribCount, uint32_t points, bool header = true) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.InitArray(&bytes);
    if (header) {
        writer.Write(4, TEMPLATE_CODE_SKILL);
        writer.Write(4, 0);
    } else {
        writer.Write(4, 0);   // an older code's leading field, read and passed over
    }
    writer.Write(2, 0);
    writer.Write(4, 1);
    writer.Write(4, 0);
    // The count may go up to 15 here, and the loop below writes as many entries as it says.
    writer.Write(4, attribCount);
    writer.Write(4, 2);   // attribute width 6
    // Repeating one attribute is enough, since the reader does not look for duplicates.
    const uint32_t attrib = ATTRIB_P1;
    for (uint32_t i = 0; i < attribCount; ++i) {
        writer.Write(6, attrib);
        writer.Write(4, points);
    }
    writer.Write(4, 0);
    for (uint32_t i = 0; i < TEMPLATE_SKILLS; ++i)
        writer.Write(8, 0);
    writer.Flush();
    TArray<char> text;
    TemplateCodeBytesToText(&text, bytes);
    return std::u16string(text.begin(), text.end());
}

TEST_F(TemplateCodeTest, MalformedSkillCodes) {
    TArray<char16_t> code;
    TemplateCode(SkillData(1, 0), &code);
    const std::u16string good = CodeText(code);

    // Cutting three characters leaves 13, or 78 of the 94 bits, so the reader runs out. A space or
    // '=' only ends a code that is already complete. Empty text reads as a headerless code whose
    // primary is 0.
    struct Row {
        const char* what;
        std::u16string text;
        bool valid;
    } rows[] = {
        {"as written", good, true},
        {"cut short", good.substr(0, good.size() - 3), false},
        {"trailing space", good + u" xyz", true},
        {"trailing padding", good + u"==", true},
        {"empty", u"", false},
        {"attribute count 12", HandSkillCode(12, 1), false},
        {"attribute count 15", HandSkillCode(15, 1), false},
        {"points 13", HandSkillCode(1, 13), false},
        {"points 12", HandSkillCode(1, 12), true},
        {"headerless", HandSkillCode(1, 12, false), true},
        // U+0141 narrowed would read as 'A' and keep the code going.
        {"non-ASCII unit ends the code", good.substr(0, 8) + u"\u0141" + good.substr(9), false},
    };
    // Character 8 of the good code is itself an 'A', as its bits lie in the empty skill slots.
    // Narrowing U+0141 would restore the code exactly and it would pass; ending there leaves only
    // 48 bits.
    for (const Row& row : rows) {
        bool ok = false;
        Parsed(row.text, &ok);
        EXPECT_EQ(ok, row.valid) << row.what;
    }
}

TemplateEquipData EquipData() {
    TemplateEquipData data{};
    data.itemCount = 3;
    data.item[0] = {0, 0, 0, {0, 0, 0}, 0};
    // Upper limits together: item 339 of 340, three upgrades, unlock 389 of 390 and dye 13.
    data.item[1] = {4, 339, 3, {0, 200, 389}, 13};
    // Slot 7 is the highest that three bits can name. Items with no, three and one upgrades differ
    // in length, so a reader out of step would show.
    data.item[2] = {7, 17, 1, {42, 0, 0}, 2};
    return data;
}

TEST_F(TemplateCodeTest, EquipmentRoundTripAndValidation) {
    struct Row {
        const char* what;
        // The row with seven items leaves the added ones all zero. That is valid: 0 is an item id
        // and means no dye, and the reader does not mind several items in slot 0.
        void (*change)(TemplateEquipData*);
        bool valid;
    } rows[] = {
        {"as made", [](TemplateEquipData*) {}, true},
        {"no items", [](TemplateEquipData* d) { d->itemCount = 0; }, true},
        {"seven items", [](TemplateEquipData* d) { d->itemCount = 7; }, true},
        {"dye 1", [](TemplateEquipData* d) { d->item[0].dye = 1; }, false},
        {"dye 14", [](TemplateEquipData* d) { d->item[0].dye = 14; }, false},
        {"item 340", [](TemplateEquipData* d) { d->item[1].pvpItem = 340; }, false},
        {"upgrade 390", [](TemplateEquipData* d) { d->item[2].upgrade[0] = 390; }, false},
    };
    for (const Row& row : rows) {
        TemplateEquipData data = EquipData();
        row.change(&data);
        TArray<char16_t> code;
        // The writer stores the bad values unchanged, as 340 and 390 fit 9 bits and dye 14 fits 4,
        // so the refusals come from the reader.
        TemplateCodeFromEquip(data, &code);
        TemplateEquipData back;
        uint32_t status = 99;
        const bool ok = TemplateCodeToEquip(code.Ptr(), &back, &status);
        EXPECT_EQ(ok, row.valid) << row.what;
        EXPECT_EQ(status, ok ? TEMPLATE_STATUS_OK : TEMPLATE_STATUS_FAILED);
        if (ok) {
            for (uint32_t i = 0; i < data.itemCount; ++i) {   // unused upgrades travel as nothing
                for (uint32_t u = data.item[i].upgradeCount; u < TEMPLATE_EQUIP_UPGRADES; ++u)
                    data.item[i].upgrade[u] = 0;
            }
            // Items past the count are not written either; without this the row with no items
            // would compare the sample's items with zeros.
            for (uint32_t i = data.itemCount; i < TEMPLATE_EQUIP_ITEMS; ++i)
                data.item[i] = {};
            EXPECT_EQ(std::memcmp(&back, &data, sizeof data), 0) << row.what;
        }
    }
}

// The last equipment slot has no code (the slot field is three bits): a
// build that uses it is refused whole, never written with another slot.
TEST_F(TemplateCodeTest, AnItemInTheSlotTheCodeCannotNameIsRefused) {
    // Cut to three bits, 8 would turn into slot 0 and 0xFFFFFFFF into slot 7, both legal, so the
    // reader could not notice. The writer has to refuse them.
    const struct {
        uint32_t slot;
        uint32_t item;   // the entry that takes the slot
        uint32_t itemCount;
        bool written;
    } rows[] = {
        {7, 2, 3, true},    // the highest slot the code names
        {8, 2, 3, false},
        {8, 0, 1, false},
        {0xFFFFFFFF, 1, 3, false},
        {8, 4, 3, true},    // an entry past the item count is not part of the build
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "slot " << row.slot << " at " << row.item);
        TemplateEquipData data = EquipData();
        data.itemCount = row.itemCount;
        data.item[row.item].slot = row.slot;
        EXPECT_EQ(TemplateEquipFitsCode(data), row.written);

        TArray<char16_t> code;
        EXPECT_EQ(TemplateCodeFromEquip(data, &code), row.written);
        TemplateEquipData back;
        uint32_t status = 99;
        // The empty code of a refused build must not parse as a build with no items.
        EXPECT_EQ(TemplateCodeToEquip(code.Ptr(), &back, &status), row.written);
        if (!row.written) {
            EXPECT_EQ(CodeText(code), u"") << "the refused build's code is empty";
        } else {
            // An entry past the count is not stored, so its slot comes back as 0 and not as 8.
            EXPECT_EQ(back.item[row.item].slot, row.item < row.itemCount ? row.slot : 0);
        }

        // The bit writer is also tried alone. It checks the slots before the header goes out, so
        // after a refusal Flush has no bits to store.
        TArray<uint8_t> bytes;
        CBitWriter writer;
        writer.InitArray(&bytes);
        EXPECT_EQ(TemplateBitsWriteEquipment(&writer, data), row.written);
        writer.Flush();
        if (!row.written) {
            EXPECT_EQ(bytes.Count(), 0u) << "nothing written";
        }
    }
}

TEST_F(TemplateCodeTest, KindsAreTellApart) {
    TArray<char16_t> skillCode, equipCode;
    TemplateCode(SkillData(1, 0), &skillCode);
    TemplateCodeFromEquip(EquipData(), &equipCode);

    TemplateSkillData skill;
    TemplateEquipData equip;
    uint32_t status;
    // Each parser gives up on the other kind's marker in the first four bits.
    EXPECT_FALSE(TemplateCodeToSkills(equipCode.Ptr(), &skill, &status));
    EXPECT_FALSE(TemplateCodeToEquip(skillCode.Ptr(), &equip, &status));

    struct Row {
        const char* what;
        const char16_t* code;
        uint32_t kind;
    } rows[] = {
        {"skill", skillCode.Ptr(), TEMPLATE_READ_SKILL},
        {"equipment", equipCode.Ptr(), TEMPLATE_READ_EQUIPMENT},
        {"nothing", u"", TEMPLATE_READ_INVALID},
    };
    for (const Row& row : rows) {
        TArray<uint8_t> bytes;
        TemplateCodeWideToBytes(&bytes, row.code);
        CBitReader reader;
        reader.InitArray(bytes);
        EXPECT_EQ(TemplateBitsReadAny(&reader, &skill, &equip), row.kind) << row.what;
    }

    // A stream starting with the 4-bit value 1 is headerless equipment to the
    // any-reader, and a headerless skill template to the skill reader.
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.InitArray(&bytes);
    // Type 1, item and unlock widths of 9 and a count of 0: 15 bits that form a whole equipment
    // build without a header.
    writer.Write(4, 1);
    writer.Write(4, 9);
    writer.Write(4, 9);
    writer.Write(3, 0);
    writer.Flush();
    CBitReader reader;
    reader.InitArray(bytes);
    EXPECT_EQ(TemplateBitsReadAny(&reader, &skill, &equip), TEMPLATE_READ_EQUIPMENT);

    // A version other than 0 is refused.
    TArray<uint8_t> versioned;
    writer.InitArray(&versioned);
    writer.Write(4, TEMPLATE_CODE_SKILL);
    // Version 1 ends the read after eight bits, before the body.
    writer.Write(4, 1);
    writer.Write(32, 0);
    writer.Write(32, 0);
    writer.Write(32, 0);
    writer.Flush();
    reader.InitArray(versioned);
    EXPECT_EQ(TemplateBitsReadAny(&reader, &skill, &equip), TEMPLATE_READ_INVALID);
}

TEST_F(TemplateCodeTest, SecondaryProfessionInUse) {
    const uint32_t p2Skill = SKILL_P2;
    const uint32_t p2Attrib = ATTRIB_P2;
    struct Row {
        const char* what;
        uint32_t attrib, skill;
        bool uses;
    } rows[] = {
        {"nothing of it", CONST_ATTRIBS, 0, false},
        {"its attribute", p2Attrib, 0, true},
        {"its skill", CONST_ATTRIBS, p2Skill, true},
    };
    for (const Row& row : rows) {
        TemplateSkillData data = SkillData(1, 2);
        if (row.attrib < CONST_ATTRIBS) {
            data.attrib[0] = row.attrib;
            // The points stay 0, and the attribute must still count as use of its profession.
            data.attribCount = 1;
        }
        // Slot 5 makes the search go past empty slots before it finds the skill.
        data.skill[5] = row.skill;
        EXPECT_EQ(TemplateSkillsUsesSecondary(data), row.uses) << row.what;
        TemplateSkillsDropUnusedSecondary(&data);
        EXPECT_EQ(data.profSecondary, row.uses ? 2u : 0u) << row.what;
    }
}

}  // namespace
