/*
 * Turns script text into a chunk file that holds a names chunk and a code chunk. The assembler
 * reads the text twice: first for name statements only, then for labels, instructions and raw
 * bytes, which all append to one code vector. A jump to a label is written with a zero operand and
 * remembered, then filled in after the second pass, when the label offsets are known. Both passes
 * must strip notes and recognise name statements in the same way. A fault returns early with *why
 * set and *file untouched.
 */
#include "engine/sound/scriptasm/sndscriptasm.h"

#include "base/file/file.h"
#include "base/services/riff.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndutility.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// The position in the table is the opcode, so the order must match the SND_OP_ values. A missing
// entry at the end would be a null pointer, which the string comparison in SndScriptAssemble
// cannot take.
const char* const s_mnemonics[SND_OP_COUNT] = {
    "pushr",       "setr",         "push",      "pop",          "add",           "sub",
    "less",        "jz",           "jnz",       "jmp",          "halt",          "wait",
    "random",      "play",         "pan",       "volume",       "frequency",     "mode3d",
    "priority",    "lifetime",     "volkey",    "pankey",       "freqkey",       "attenuation",
    "category",    "musicvalue",   "playmusic", "waitplaying",  "eq",            "environment",
    "musicplaying", "stopmusic",   "setmusicvalues", "important", "musicstate", "musicstatebit",
    "meter",       "callback",     "fademusic", "randomother",  "ne",            "typescale",
    "envlevel",    "distance",     "setlocal",  "getlocal",     "setvalue",      "getvalue",
};

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Reads a sign and a magnitude of at most 32 bits, then checks the signed result against lo and
// hi. *value is already written when only that last check fails, so callers must go by the return
// value.
bool ParseInt(const std::string& text, int64_t lo, int64_t hi, int64_t* value) {
    if (text.empty())
        return false;
    const bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    // strtoull accepts a sign of its own, so a second one, as in "--5", has to be refused here.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+')
        return false;
    // The base is chosen by hand, which keeps a leading zero decimal: "010" is ten, not octal
    // eight.
    const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (errno || !end || *end || v > 0xFFFFFFFFull)
        return false;
    *value = negative ? -int64_t(v) : int64_t(v);
    return *value >= lo && *value <= hi;
}

// Decodes UTF-8 sequences of one to three bytes into one UTF-16 unit each: C3 A9 becomes 0x00E9.
// Any other byte becomes a question mark by itself, so a four-byte sequence gives four of them.
std::u16string Widen(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        if (c < 0x80) {
            out += char16_t(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            out += char16_t(((c & 0x1F) << 6) | (uint8_t(text[i + 1]) & 0x3F));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
            out += char16_t(((c & 0x0F) << 12) | ((uint8_t(text[i + 1]) & 0x3F) << 6) | (uint8_t(text[i + 2]) & 0x3F));
            i += 3;
        } else {
            out += u'?';
            ++i;
        }
    }
    return out;
}

}  // namespace

const char* SndScriptMnemonic(uint8_t op) { return op < SND_OP_COUNT ? s_mnemonics[op] : nullptr; }

std::vector<uint8_t> SndScriptWriteFile(const std::vector<std::u16string>& names, const std::vector<uint8_t>& code) {
    HRiff riff = RiffCreate(SND_SCRIPT_FILE_TYPE);
    TArray<uint8_t>* chunk = RiffChunkLockWrite(riff, SND_SCRIPT_CHUNK_NAMES);
    for (const std::u16string& name : names)
        for (size_t i = 0; i <= name.size(); ++i) {
            // The loop runs one past the end to write a closing zero unit. "ab" becomes 61 00 62
            // 00 00 00, and an empty name still takes two bytes, which keeps the indexes of later
            // names right.
            const char16_t c = i < name.size() ? name[i] : 0;
            chunk->Add(uint8_t(c));
            chunk->Add(uint8_t(c >> 8));
        }
    RiffChunkUnlockWrite(riff, SND_SCRIPT_CHUNK_NAMES);
    chunk = RiffChunkLockWrite(riff, SND_SCRIPT_CHUNK_CODE);
    for (uint8_t b : code)
        chunk->Add(b);
    RiffChunkUnlockWrite(riff, SND_SCRIPT_CHUNK_CODE);
    TArray<uint8_t> out;
    RiffWrite(riff, &out);
    HandleClose(riff);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

bool SndScriptAssemble(const std::string& text, std::vector<uint8_t>* file, std::string* why, uint32_t* line) {
    struct Fixup {
        // Offset of the low operand byte, not of the opcode before it.
        size_t at;
        std::string label;
        uint32_t line;
    };
    std::vector<std::string> names;
    std::vector<std::u16string> wideNames;
    std::map<std::string, uint32_t> labels;
    std::vector<Fixup> fixups;
    std::vector<uint8_t> code;
    std::istringstream in(text);
    std::string raw;
    *line = 0;
    // Names are declared before use or after: a first pass takes them all.
    while (std::getline(in, raw)) {
        const std::string statement = Trim(raw.substr(0, raw.find('#')));
        // The statement is trimmed, so "name" without text does not match and later fails as an
        // unknown instruction.
        if (statement.rfind("name ", 0) == 0 || statement.rfind("name\t", 0) == 0) {
            names.push_back(Trim(statement.substr(5)));
            int64_t id = 0;
            // names keeps the text as typed, so @id:5 still finds its entry, while wideNames gets
            // the formatted id. Both lists grow together, so an index means the same in each. An
            // id that is not a number from 1 to 0x7FFFFFFF stays plain text.
            if (names.back().rfind("id:", 0) == 0 && ParseInt(names.back().substr(3), 1, 0x7FFFFFFF, &id)) {
                char16_t chars[3];
                FormatArchiveFileId(uint32_t(id), chars);
                wideNames.push_back(chars);
            } else {
                wideNames.push_back(Widen(names.back()));
            }
        }
    }
    // The first pass ended with the stream in a failed state; without clear() the second loop
    // would read nothing.
    in.clear();
    in.str(text);
    while (std::getline(in, raw)) {
        ++*line;
        const std::string statement = Trim(raw.substr(0, raw.find('#')));
        if (statement.empty() || statement.rfind("name ", 0) == 0 || statement.rfind("name\t", 0) == 0)
            continue;
        if (statement.back() == ':') {
            const std::string label = Trim(statement.substr(0, statement.size() - 1));
            if (label.empty() || label.find_first_of(" \t") != std::string::npos) {
                *why = "a label is one word";
                return false;
            }
            // The offset is that of the next byte to be written, so a label at the end of the text
            // equals the code size. emplace keeps the first label and reports the duplicate.
            if (!labels.emplace(label, uint32_t(code.size())).second) {
                *why = "label '" + label + "' comes twice";
                return false;
            }
            continue;
        }
        std::istringstream words(statement);
        std::string mnemonic, operand, extra;
        words >> mnemonic;
        // byte has no opcode, so it is handled before the table lookup.
        if (mnemonic == "byte") {
            bool any = false;
            while (words >> operand) {
                int64_t v = 0;
                if (!ParseInt(operand, 0, 255, &v)) {
                    *why = "a byte is 0 to 255: " + operand;
                    return false;
                }
                code.push_back(uint8_t(v));
                any = true;
            }
            if (!any) {
                *why = "byte takes one or more values";
                return false;
            }
            continue;
        }
        int op = -1;
        for (int i = 0; i < SND_OP_COUNT; ++i)
            if (mnemonic == s_mnemonics[i])
                op = i;
        if (op < 0) {
            *why = "unknown instruction '" + mnemonic + "'";
            return false;
        }
        words >> operand;
        if (words >> extra) {
            *why = "'" + mnemonic + "' has too many operands";
            return false;
        }
        const uint32_t length = SndScriptOpLength(uint8_t(op));
        // The length counts the opcode byte, so more than 1 means an operand follows. operand
        // stays empty when the statement has no second word.
        if ((length > 1) != !operand.empty()) {
            *why = "'" + mnemonic + (length > 1 ? "' takes an operand" : "' takes no operand");
            return false;
        }
        code.push_back(uint8_t(op));
        int64_t v = 0;
        switch (op) {
        case SND_OP_PUSH_REG:
        case SND_OP_SET_REG:
            if (!ParseInt(operand, 0, 255, &v)) {
                *why = "a register is 0 to 255: " + operand;
                return false;
            }
            code.push_back(uint8_t(v));
            break;
        case SND_OP_PUSH: {
            if (operand[0] == '@') {
                const std::string name = operand.substr(1);
                v = -1;
                // The scan does not stop at a match, so of two equal names the later index is
                // used. An operand is one word, so a name with a blank inside cannot be found this
                // way.
                for (size_t i = 0; i < names.size(); ++i)
                    if (names[i] == name)
                        v = int64_t(i);
                if (v < 0) {
                    *why = "no name '" + name + "'";
                    return false;
                }
            } else if (operand[0] == '$') {
                v = SndPackName(operand.c_str() + 1);
            } else if (!ParseInt(operand, INT32_MIN, UINT32_MAX, &v)) {
                *why = "not a 32-bit number: " + operand;
                return false;
            }
            // The accepted range spans signed and unsigned values, so -1 and 4294967295 both give
            // FF FF FF FF. The low byte goes first.
            const uint32_t u = uint32_t(v);
            for (int i = 0; i < 4; ++i)
                code.push_back(uint8_t(u >> (8 * i)));
            break;
        }
        case SND_OP_JUMP_ZERO:
        case SND_OP_JUMP_NONZERO:
        case SND_OP_JUMP:
            // A number is tried first, so a label spelled like one from 0 to 65535 is not looked
            // up. Anything else, even 70000, is treated as a label.
            if (ParseInt(operand, 0, 65535, &v)) {
                code.push_back(uint8_t(v));
                code.push_back(uint8_t(v >> 8));
            } else {
                // The offset must be taken before the two placeholder bytes are added.
                fixups.push_back(Fixup{code.size(), operand, *line});
                code.push_back(0);
                code.push_back(0);
            }
            break;
        default:
            break;
        }
    }
    for (const Fixup& f : fixups) {
        auto it = labels.find(f.label);
        // *line stands at the last line by now, so it is set back to that of the jump.
        if (it == labels.end()) {
            *line = f.line;
            *why = "no label '" + f.label + "'";
            return false;
        }
        if (it->second > 65535) {
            *line = f.line;
            *why = "label '" + f.label + "' lies past 65535";
            return false;
        }
        // Low byte first, as for numeric targets: a label at 300 (0x012C) is stored as 2C 01.
        code[f.at] = uint8_t(it->second);
        code[f.at + 1] = uint8_t(it->second >> 8);
    }
    *file = SndScriptWriteFile(wideNames, code);
    return true;
}
