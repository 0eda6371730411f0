// Template bit layouts and their text form. Every field of a body is read
// even after the body went invalid, so that a caller reading further from
// the same stream stays in step.
#include "game/account/templatecode.h"

#include "base/compress/bitio.h"
#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "game/const/item.h"
#include "game/const/skill.h"
#include "game/const/table.h"

#include <cstring>

namespace {

const char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet's index of c, or -1 for a character outside it.
int AlphabetIndex(uint32_t c) {
    // The offsets follow the order of s_alphabet: small letters start at 26 and digits at 52, so
    // 'b' gives 27. The two must change together.
    if (c >= 'A' && c <= 'Z')
        return int(c - 'A');
    if (c >= 'a' && c <= 'z')
        return int(c - 'a') + 26;
    if (c >= '0' && c <= '9')
        return int(c - '0') + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

const TemplateRules s_tableRules = {ConstSkillGetData, ConstAttribGetProfession, ConstAttribIsPrimary};
// TemplateSetRules stores the caller's pointer and copies nothing, so a replacement must stay
// alive until the rules are set again.
const TemplateRules* s_rules = &s_tableRules;

// The range check comes before the call, so a rule set's skill function is not asked for an id of
// CONST_SKILLS or more.
const ConstSkillData* SkillRow(uint32_t skill) { return skill < CONST_SKILLS ? s_rules->skill(skill) : nullptr; }

// The number of bits of m (at least 1 is assumed by the callers).
uint32_t BitsOf(uint32_t m) { return MathHighBitPos(m ? m : 1) + 1; }

// The byte that marks a skill as allowed in build templates.
bool SkillAllowedInTemplate(const ConstSkillData* skill) { return skill->codes[3] == 1; }

void WriteHeader(CBitWriter* writer, uint32_t type) {
    writer->Write(4, type);
    writer->Write(4, TEMPLATE_CODE_VERSION);
}

// Each group of ids is preceded by a width code chosen from its largest value, so small ids give a
// shorter code. Only ranges are asserted here; whether skills and attributes suit the professions
// is checked by ReadSkillBody.
void WriteSkillBody(CBitWriter* writer, const TemplateSkillData& data) {
    ASSERT(data.profPrimary < CHAR_PROFESSIONS);
    ASSERT(data.profSecondary < CHAR_PROFESSIONS);
    ASSERT(data.attribCount < TEMPLATE_ATTRIBS);

    uint32_t bits = BitsOf(data.profPrimary > data.profSecondary ? data.profPrimary : data.profSecondary);
    // Profession widths are 4, 6, 8 or 10 bits. A largest id of 10 takes 4 bits and gives code 0;
    // a 5-bit id would give (5 - 3) / 2 = 1 and a width of 6.
    const uint32_t profCode = bits < 5 ? 0 : (bits - 3) / 2;
    ASSERT(profCode < 4);
    const uint32_t profWidth = 2 * profCode + 4;
    writer->Write(2, profCode);
    writer->Write(profWidth, data.profPrimary);
    writer->Write(profWidth, data.profSecondary);

    writer->Write(4, data.attribCount);
    // Starting at 1 covers a build without attributes: BitsOf(1) is 1, which gives code 0 and the
    // minimum width of 4.
    uint32_t largest = 1;
    for (uint32_t i = 0; i < data.attribCount; ++i) {
        ASSERT(data.attrib[i] < CONST_ATTRIBS);
        ASSERT(data.attribValue[i] <= TEMPLATE_ATTRIB_POINTS_MAX);
        if (data.attrib[i] > largest)
            largest = data.attrib[i];
    }
    bits = BitsOf(largest);
    // An id of 15 still fits 4 bits; 16 needs 5 and gives code 1, which widens the other entries
    // too.
    const uint32_t attribCode = bits < 5 ? 0 : bits - 4;
    ASSERT(attribCode < 16);
    writer->Write(4, attribCode);
    for (uint32_t i = 0; i < data.attribCount; ++i) {
        writer->Write(attribCode + 4, data.attrib[i]);
        writer->Write(4, data.attribValue[i]);
    }

    largest = 1;
    for (uint32_t i = 0; i < TEMPLATE_SKILLS; ++i) {
        ASSERT(data.skill[i] < CONST_SKILLS);
        if (data.skill[i] > largest)
            largest = data.skill[i];
    }
    bits = BitsOf(largest);
    // 255 gives code 0 and 256, with 9 bits, gives code 1. Empty slots are written as 0, so no
    // skill count is stored.
    const uint32_t skillCode = bits < 9 ? 0 : bits - 8;
    ASSERT(skillCode < 16);
    writer->Write(4, skillCode);
    for (uint32_t i = 0; i < TEMPLATE_SKILLS; ++i)
        writer->Write(skillCode + 8, data.skill[i]);
}

void WriteEquipBody(CBitWriter* writer, const TemplateEquipData& data) {
    // These widths come from the table sizes and not from the build: 341 and 391 both need 9 bits.
    // They are stored all the same, and the reader goes by the stored widths.
    const uint32_t itemWidth = MathHighBitPos(TEMPLATE_PVP_ITEMS + 1) + 1;
    const uint32_t unlockWidth = MathHighBitPos(ITEM_PVP_UNLOCK_COUNT + 1) + 1;
    static_assert(ITEM_PVP_UNLOCK_COUNT == 390);
    ASSERT(itemWidth < 16);
    ASSERT(unlockWidth < 16);
    ASSERT(data.itemCount <= TEMPLATE_EQUIP_ITEMS);
    writer->Write(4, itemWidth);
    writer->Write(4, unlockWidth);
    writer->Write(3, data.itemCount);
    for (uint32_t i = 0; i < data.itemCount; ++i) {
        const TemplateEquipItem& item = data.item[i];
        ASSERT(item.upgradeCount <= TEMPLATE_EQUIP_UPGRADES);
        writer->Write(3, item.slot);
        writer->Write(itemWidth, item.pvpItem);
        writer->Write(2, item.upgradeCount);
        writer->Write(4, item.dye);
        for (uint32_t u = 0; u < item.upgradeCount; ++u)
            writer->Write(unlockWidth, item.upgrade[u]);
    }
}

bool ReadSkillBody(TemplateSkillData* data, CBitReader* reader) {
    bool valid = true;
    const uint32_t profWidth = 2 * reader->Read(2) + 4;
    data->profPrimary = reader->Read(profWidth);
    data->profSecondary = reader->Read(profWidth);
    if (!data->profPrimary || data->profPrimary >= CHAR_PROFESSIONS || data->profSecondary >= CHAR_PROFESSIONS)
        valid = false;

    const uint32_t attribCount = reader->Read(4);
    data->attribCount = attribCount;
    // The four-bit count can reach 15, while the writer asserts at most 11, so 12 is refused
    // although the arrays would hold it.
    if (attribCount >= TEMPLATE_ATTRIBS)
        valid = false;
    const uint32_t attribWidth = reader->Read(4) + 4;
    // Keeps the loop inside the arrays whatever count the stream gave.
    const uint32_t entries = attribCount < TEMPLATE_ATTRIBS ? attribCount : TEMPLATE_ATTRIBS;
    for (uint32_t i = 0; i < entries; ++i) {
        data->attrib[i] = reader->Read(attribWidth);
        data->attribValue[i] = reader->Read(4);
        if (!valid)
            continue;
        // This check has to come before the lookups, so that the rule functions are given only ids
        // below CONST_ATTRIBS.
        if (data->attribValue[i] > TEMPLATE_ATTRIB_POINTS_MAX || data->attrib[i] >= CONST_ATTRIBS) {
            valid = false;
            continue;
        }
        const uint32_t prof = s_rules->attribProfession(data->attrib[i]);
        // The attribute must belong to one of the two professions, and a primary-only one to the
        // primary. Such an attribute of profession 2 is refused in a 1/2 build and accepted in a
        // 2/1 build.
        if (prof == CHAR_PROFESSIONS || (prof != data->profPrimary && prof != data->profSecondary))
            valid = false;
        else if (s_rules->attribIsPrimary(data->attrib[i]) && prof != data->profPrimary)
            valid = false;
    }

    const uint32_t skillWidth = reader->Read(4) + 8;
    for (uint32_t i = 0; i < TEMPLATE_SKILLS; ++i) {
        const uint32_t skill = reader->Read(skillWidth);
        data->skill[i] = skill;
        if (!skill)
            continue;
        // A row whose profession is 0 passes with any pair of professions; other rows must match
        // the primary or the secondary.
        const ConstSkillData* row = SkillRow(skill);
        if (!row || !SkillAllowedInTemplate(row))
            valid = false;
        else if (row->profession && row->profession != data->profPrimary && row->profession != data->profSecondary)
            valid = false;
    }
    // A cut code can yield plausible values, since missing bits read as 0, so the stream's error
    // state is part of the answer.
    return valid && !reader->Error();
}

bool ReadEquipBody(TemplateEquipData* data, CBitReader* reader) {
    bool valid = true;
    const uint32_t itemWidth = reader->Read(4);
    const uint32_t unlockWidth = reader->Read(4);
    // Three bits give at most 7 and the two-bit upgrade count at most 3, exactly the array sizes,
    // so neither loop needs a cap.
    data->itemCount = reader->Read(3);
    for (uint32_t i = 0; i < data->itemCount; ++i) {
        TemplateEquipItem& item = data->item[i];
        item.slot = reader->Read(3);
        item.pvpItem = reader->Read(itemWidth);
        item.upgradeCount = reader->Read(2);
        item.dye = reader->Read(4);
        if (item.pvpItem >= TEMPLATE_PVP_ITEMS || item.slot >= TEMPLATE_EQUIP_SLOTS ||
            item.upgradeCount > TEMPLATE_EQUIP_UPGRADES || item.dye >= TEMPLATE_DYES || item.dye == 1)
            valid = false;
        for (uint32_t u = 0; u < item.upgradeCount; ++u) {
            item.upgrade[u] = reader->Read(unlockWidth);
            if (item.upgrade[u] >= ITEM_PVP_UNLOCK_COUNT)
                valid = false;
        }
    }
    // For an empty stream Error() is what refuses the build: the count reads as 0, so no item is
    // there to fail a check.
    return valid && !reader->Error();
}

void StoreWide(const TArray<char>& text, TArray<char16_t>* code) {
    code->SetCountAlloc(text.Count() + 1, 0);
    // The cast through uint8_t prevents sign extension where char is signed. The NUL added below
    // is an element too, so an empty code has a count of 1.
    for (char c : text)
        code->Add(char16_t(uint8_t(c)));
    code->Add(u'\0');
}

// The clearing is a plain memset, so TData must stay trivially copyable, as both template structs
// are.
template <class TData>
void ClearOnFailure(TData* data, bool ok) {
    if (!ok)
        std::memset(data, 0, sizeof *data);
}

// A template's text code: the bits that write puts out, header first, as
// wide text; the empty code where write refused the template.
template <class TWrite>
bool WriteCode(TWrite write, TArray<char16_t>* code) {
    ASSERT(code);
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.InitArray(&bytes);
    const bool written = write(&writer);
    writer.Flush();
    TArray<char> text;
    // After a refusal text stays empty and StoreWide still runs, so the caller gets a terminated
    // empty code.
    if (written)
        TemplateCodeBytesToText(&text, bytes);
    StoreWide(text, code);
    return written;
}

// Reads a template of one type from its text code; anything else clears
// the data and sets the failed status.
template <class TData>
bool ParseCode(const char16_t* code, TData* data, uint32_t* status, bool (*read)(TData*, CBitReader*)) {
    ASSERT(code);
    ASSERT(data);
    ASSERT(status);
    *status = TEMPLATE_STATUS_OK;
    // Zeroing first matters on success too: the readers do not write entries past the stored
    // counts, and these come back as 0.
    std::memset(data, 0, sizeof *data);
    TArray<uint8_t> bytes;
    TemplateCodeWideToBytes(&bytes, code);
    CBitReader reader;
    reader.InitArray(bytes);
    const bool ok = read(data, &reader);
    // The readers store fields as they go, so a failure can leave half a build behind; it is wiped
    // here and not in them.
    ClearOnFailure(data, ok);
    if (!ok)
        *status = TEMPLATE_STATUS_FAILED;
    return ok;
}

}  // namespace

void TemplateCodeTextToBytes(TArray<uint8_t>* bytes, const char* text) {
    CBitWriter writer;
    writer.InitArray(bytes);
    for (; *text; ++text) {
        const int index = AlphabetIndex(uint8_t(*text));
        if (index < 0)
            break;
        writer.Write(6, uint32_t(index));
    }
    writer.Flush();
}

void TemplateCodeWideToBytes(TArray<uint8_t>* bytes, const char16_t* text) {
    // Narrowing would turn a unit outside ASCII into an alphabet character
    // (U+0141 into 'A'); such a unit ends the code like any other stranger.
    CBitWriter writer;
    writer.InitArray(bytes);
    for (; *text; ++text) {
        const int index = *text < 0x80 ? AlphabetIndex(*text) : -1;
        if (index < 0)
            break;
        writer.Write(6, uint32_t(index));
    }
    writer.Flush();
}

void TemplateCodeBytesToText(TArray<char>* text, const TArray<uint8_t>& bytes) {
    // Rounds up to whole characters: 12 bytes give 16, and 1 byte gives (8 + 5) / 6 = 2. Reading
    // those two back yields 12 bits and so a second, padding byte.
    const uint32_t groups = (bytes.Count() * 8 + 5) / 6;
    CBitReader reader;
    reader.InitArray(bytes);
    for (uint32_t i = 0; i < groups; ++i)
        text->Add(s_alphabet[reader.Read(6)]);   // the last group's missing bits read as 0
}

void TemplateBitsWriteSkill(CBitWriter* writer, const TemplateSkillData& data) {
    WriteHeader(writer, TEMPLATE_CODE_SKILL);
    WriteSkillBody(writer, data);
}

bool TemplateEquipFitsCode(const TemplateEquipData& data) {
    // Bounds an unchecked count by the array size. Entries past the count are ignored, whatever
    // their slot.
    const uint32_t items = data.itemCount < TEMPLATE_EQUIP_ITEMS ? data.itemCount : TEMPLATE_EQUIP_ITEMS;
    for (uint32_t i = 0; i < items; ++i)
        if (data.item[i].slot >= TEMPLATE_EQUIP_CODE_SLOTS)
            return false;
    return true;
}

bool TemplateBitsWriteEquipment(CBitWriter* writer, const TemplateEquipData& data) {
    // The last slot is one the code's three bits cannot name: a build that
    // uses it is refused whole rather than written with another slot.
    if (!TemplateEquipFitsCode(data))
        return false;
    WriteHeader(writer, TEMPLATE_CODE_EQUIPMENT);
    WriteEquipBody(writer, data);
    return true;
}

bool TemplateBitsReadSkill(TemplateSkillData* data, CBitReader* reader) {
    const uint32_t type = reader->Read(4);
    // Only the other kind's marker is refused outright. A value other than 14 or 15 is passed over
    // as the first field of a headerless code, and the body follows directly.
    if (type == TEMPLATE_CODE_EQUIPMENT)
        return false;
    if (type == TEMPLATE_CODE_SKILL && reader->Read(4) != TEMPLATE_CODE_VERSION)
        return false;
    return ReadSkillBody(data, reader);
}

bool TemplateBitsReadEquipment(TemplateEquipData* data, CBitReader* reader) {
    const uint32_t type = reader->Read(4);
    if (type == TEMPLATE_CODE_SKILL)
        return false;
    // The version is read only behind a header marker; reading it from a headerless code would
    // shift all later fields by four bits.
    if (type == TEMPLATE_CODE_EQUIPMENT && reader->Read(4) != TEMPLATE_CODE_VERSION)
        return false;
    return ReadEquipBody(data, reader);
}

// Fills only the struct of the kind it settles on. A leading 1 means equipment here, while
// TemplateBitsReadSkill takes it as a headerless skill build.
uint32_t TemplateBitsReadAny(CBitReader* reader, TemplateSkillData* skillData, TemplateEquipData* equipData) {
    const uint32_t type = reader->Read(4);
    bool skill;
    if (type == TEMPLATE_CODE_SKILL || type == TEMPLATE_CODE_EQUIPMENT) {
        if (reader->Read(4) != TEMPLATE_CODE_VERSION)
            return TEMPLATE_READ_INVALID;
        skill = type == TEMPLATE_CODE_SKILL;
    } else {
        skill = type != 1;   // an older headerless equipment template starts with 1
    }
    if (skill)
        return ReadSkillBody(skillData, reader) ? TEMPLATE_READ_SKILL : TEMPLATE_READ_INVALID;
    return ReadEquipBody(equipData, reader) ? TEMPLATE_READ_EQUIPMENT : TEMPLATE_READ_INVALID;
}

void TemplateCode(const TemplateSkillData& data, TArray<char16_t>* code) {
    WriteCode(
        [&data](CBitWriter* writer) {
            TemplateBitsWriteSkill(writer, data);
            return true;
        },
        code);
}

bool TemplateCodeFromEquip(const TemplateEquipData& data, TArray<char16_t>* code) {
    return WriteCode([&data](CBitWriter* writer) { return TemplateBitsWriteEquipment(writer, data); }, code);
}

bool TemplateCodeToSkills(const char16_t* code, TemplateSkillData* data, uint32_t* status) {
    return ParseCode(code, data, status, TemplateBitsReadSkill);
}

bool TemplateCodeToEquip(const char16_t* code, TemplateEquipData* data, uint32_t* status) {
    return ParseCode(code, data, status, TemplateBitsReadEquipment);
}

bool TemplateSkillsUsesSecondary(const TemplateSkillData& data) {
    // Leaving early is needed because common skills have profession 0 and would otherwise match an
    // absent secondary.
    if (!data.profSecondary)
        return false;
    const uint32_t entries = data.attribCount < TEMPLATE_ATTRIBS ? data.attribCount : TEMPLATE_ATTRIBS;
    for (uint32_t i = 0; i < entries; ++i) {
        // The ids may not have passed a reader, so they are bounded again. A listed attribute
        // counts as use even with 0 points.
        if (data.attrib[i] < CONST_ATTRIBS && s_rules->attribProfession(data.attrib[i]) == data.profSecondary)
            return true;
    }
    for (uint32_t skill : data.skill) {
        const ConstSkillData* row = SkillRow(skill);
        if (row && row->profession == data.profSecondary)
            return true;
    }
    return false;
}

void TemplateSetRules(const TemplateRules* rules) { s_rules = rules ? rules : &s_tableRules; }

bool TemplateSkillAllowed(uint32_t skill) {
    // 0 is an empty slot and is answered without looking at a row.
    const ConstSkillData* row = skill ? SkillRow(skill) : nullptr;
    return row && SkillAllowedInTemplate(row);
}

void TemplateSkillsDropUnusedSecondary(TemplateSkillData* data) {
    ASSERT(data);
    // Nothing listed belongs to the secondary at this point, so clearing it does not make a valid
    // build invalid.
    if (data->profSecondary && !TemplateSkillsUsesSecondary(*data))
        data->profSecondary = 0;
}
