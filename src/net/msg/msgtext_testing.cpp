/*
 * Converts between message records and readable text for tests, one way from a list of value
 * strings and the other into a JSON array. Both directions walk the definition from index 1 with a
 * cursor into the record, moving it by each field's maximum size, so the offsets are those the
 * record encoder reads. An array count and its data count as one value in the text. A struct ends
 * the walk, and its items are neither read nor printed.
 */
#include "net/msg/msgtext_testing.h"

#include "net/msg/msgdefs_testing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t Load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Store32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(v >> (8 * k));
}

bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
    // The prefix test must come first: it rejects texts shorter than four characters, for which
    // size() - 4 would wrap.
    if (text.rfind("hex:", 0) != 0 || (text.size() - 4) % 2)
        return false;
    out->clear();
    for (size_t k = 4; k < text.size(); k += 2) {
        char pair[3] = {text[k], text[k + 1], 0};
        char* end;
        long v = std::strtol(pair, &end, 16);
        // The pair ends in a zero, so anything else at end is a character that is no hex digit, as
        // in "hex:0g".
        if (*end)
            return false;
        out->push_back(uint8_t(v));
    }
    return true;
}

// The quotes are part of the result, making it a finished JSON string; no bytes give "hex:" in
// quotes.
std::string Hex(const uint8_t* p, size_t n) {
    std::string out = "\"hex:";
    for (size_t k = 0; k < n; ++k) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02x", p[k]);
        out += buf;
    }
    return out + "\"";
}

// A word as written: an integer (decimal, 0x, or negative), else a float
// (1.5, -2e3, inf, nan) as its bits, for the word fields that hold floats.
uint32_t Word(const char* text, const char** end) {
    char* stop;
    // It is an integer when the digits after an optional minus run up to a comma, a space or the
    // end: "12,3" qualifies, "1.5,2" does not. Empty text also counts as an integer and gives 0.
    const bool integer = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ||
                         std::strspn(text + (text[0] == '-'), "0123456789") ==
                             std::strcspn(text + (text[0] == '-'), ", ");
    if (integer) {
        // The unsigned parse keeps values above 2147483647 where long has 32 bits; -1 becomes
        // 0xFFFFFFFF.
        const uint32_t value = text[0] == '-' ? uint32_t(std::strtol(text, &stop, 0)) : uint32_t(std::strtoul(text, &stop, 0));
        *end = stop;
        return value;
    }
    const float f = std::strtof(text, &stop);
    *end = stop;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

// Values are taken in field order. Fields without a value stay zero and surplus values are
// ignored. On false, error names the field and record is left partly filled.
bool MsgTestingRecordFromText(const MsgSendRow& row, const std::vector<std::string>& values,
                              std::vector<uint8_t>* record, std::string* error) {
    record->assign(MsgTestingSendRecordBytes(row), 0);
    uint8_t* at = record->data();
    // The id word, then the fields.
    Store32(at, row.def[0]);
    at += sizeof(uint32_t);
    // Counted apart from i, because an array count uses up no value: with {9, T, S(20), BYTES(64),
    // VAR} the data at i = 4 takes values[2].
    size_t next = 0;
    uint32_t arrayShift = 0;
    uint8_t* arrayCount = nullptr;
    for (uint32_t i = 1; i < row.count; ++i) {
        const uint32_t type = MSG_FIELD_TYPE_GET(row.def[i]);
        const uint32_t count = MSG_FIELD_COUNT_GET(row.def[i]);
        const bool given = next < values.size();
        const std::string value = given ? values[next] : "";
        switch (type) {
            case MSG_FIELD_U32: case MSG_FIELD_INT: case MSG_FIELD_INT_X:
                if (given)
                    Store32(at, uint32_t(std::strtoul(value.c_str(), nullptr, 0)));
                at += 4;
                break;
            case MSG_FIELD_WORDS1:
            case MSG_FIELD_WORDS2:
            case MSG_FIELD_WORDS3: {
                uint32_t words = type == MSG_FIELD_WORDS1 ? 1 : type == MSG_FIELD_WORDS2 ? 2 : 3;
                const char* p = value.c_str();
                // A float needs its point or exponent: "1.0,2.0" stores float bits, "1,2" the
                // integers 1 and 2. When the text runs out, p rests on the terminator and the
                // remaining words become 0.
                for (uint32_t w = 0; w < words && given; ++w) {
                    const char* end;
                    Store32(at + 4 * w, Word(p, &end));
                    p = *end == ',' ? end + 1 : end;
                }
                at += 4 * words;
                break;
            }
            case MSG_FIELD_BLOB: case MSG_FIELD_BLOB_X: {
                std::vector<uint8_t> bytes;
                // A shorter blob is accepted and its tail stays zero; a longer one would run into
                // the next field.
                if (given && (!ParseHex(value, &bytes) || bytes.size() > count)) {
                    *error = "field " + std::to_string(i) + ": " + value;
                    return false;
                }
                if (!bytes.empty())
                    std::memcpy(at, bytes.data(), bytes.size());
                at += count;
                break;
            }
            case MSG_FIELD_STRING: {
                std::string text = value;
                if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                    text = text.substr(1, text.size() - 2);
                // \uXXXX writes one unit, so that coded texts (string ids
                // are units above 255) can be written too.
                std::u16string units;
                for (size_t k = 0; k < text.size(); ++k) {
                    // The escape occupies k to k + 5, so the last of these must still lie in the
                    // text.
                    if (text[k] == '\\' && k + 5 < text.size() && text[k + 1] == 'u') {
                        char* end = nullptr;
                        const std::string digits = text.substr(k + 2, 4);
                        const long unit = std::strtol(digits.c_str(), &end, 16);
                        if (*end || digits.size() != 4) {
                            *error = "field " + std::to_string(i) + ": " + value;
                            return false;
                        }
                        units += char16_t(unit);
                        // With the loop's own increment this passes all six characters.
                        k += 5;
                        continue;
                    }
                    // Going through uint8_t keeps a byte such as 0xE9 at 0x00E9 where char is
                    // signed. Bytes are not decoded as UTF-8.
                    units += char16_t(uint8_t(text[k]));
                }
                // Equal is already too long, as one unit must remain for the terminator: S(20)
                // takes 19.
                if (units.size() >= count) {
                    *error = "field " + std::to_string(i) + " too long: " + value;
                    return false;
                }
                for (size_t k = 0; k < units.size(); ++k) {
                    at[2 * k] = uint8_t(units[k] & 0xFF);
                    at[2 * k + 1] = uint8_t(units[k] >> 8);
                }
                at += 2 * count;
                break;
            }
            case MSG_FIELD_ARRAY_COUNT:
                arrayShift = MSG_FIELD_INDEX_GET(row.def[i]);
                arrayCount = at;
                at += 4;
                continue;   // the data field takes this value
            case MSG_FIELD_VARBLOB: case MSG_FIELD_VARBLOB_X: {
                const uint32_t max = MSG_FIELD_COUNT_GET(row.def[i - 1]) << arrayShift;
                std::vector<uint8_t> bytes;
                // The data must be whole elements: for WORDS, 6 bytes are refused and 8 are stored
                // with a count of 2.
                if (given && (!ParseHex(value, &bytes) || bytes.size() > max || bytes.size() % (1u << arrayShift))) {
                    *error = "field " + std::to_string(i) + ": " + value;
                    return false;
                }
                Store32(arrayCount, uint32_t(bytes.size() >> arrayShift));
                if (!bytes.empty())
                    std::memcpy(at, bytes.data(), bytes.size());
                at += max;
                break;
            }
            case MSG_FIELD_STRUCT:
                // Zero items: the record ends with the count.
                at += 4;
                return true;
            default:
                break;
        }
        ++next;
    }
    return true;
}

// Only ever grows the record, to its size under the receive limits; the present bytes are kept and
// the added ones are zero.
void MsgTestingRecordForHandler(const MsgSendRow& row, std::vector<uint8_t>* record) {
    const uint32_t bytes = MsgDefCalcRecordBytes(row.def, row.count, MSG_FIELD_LIMIT_RECV);
    if (record->size() < bytes)
        record->resize(bytes, 0);
}

std::string MsgTestingRecordJson(const MsgDef* def, uint32_t wordCount, const uint8_t* record) {
    std::string out = "[";
    const uint8_t* at = record + sizeof(uint32_t);   // past the id word
    uint32_t arrayCount = 0, arrayShift = 0;
    for (uint32_t i = 1; i < wordCount; ++i) {
        const uint32_t type = MSG_FIELD_TYPE_GET(def[i]);
        const uint32_t count = MSG_FIELD_COUNT_GET(def[i]);
        std::string field;
        switch (type) {
            case MSG_FIELD_U32: case MSG_FIELD_WORDS1: case MSG_FIELD_INT: case MSG_FIELD_INT_X:
                field = std::to_string(Load32(at));
                at += 4;
                break;
            case MSG_FIELD_WORDS2:
            case MSG_FIELD_WORDS3: {
                uint32_t words = type == MSG_FIELD_WORDS2 ? 2 : 3;
                field = "[";
                // Floats appear as their bits, 1.5 as 1069547520, which Word reads back to the
                // same bits.
                for (uint32_t w = 0; w < words; ++w)
                    field += (w ? "," : "") + std::to_string(Load32(at + 4 * w));
                field += "]";
                at += 4 * words;
                break;
            }
            case MSG_FIELD_BLOB: case MSG_FIELD_BLOB_X:
                field = Hex(at, count);
                at += count;
                break;
            case MSG_FIELD_STRING: {
                std::u16string text;
                for (uint32_t k = 0; k < count; ++k) {
                    char16_t c = char16_t(at[2 * k] | at[2 * k + 1] << 8);
                    if (!c)
                        break;
                    text += c;
                }
                field = "\"" + MsgTestingJsonText(text) + "\"";
                at += 2 * count;
                break;
            }
            case MSG_FIELD_ARRAY_COUNT:
                arrayCount = Load32(at);
                arrayShift = MSG_FIELD_INDEX_GET(def[i]);
                at += 4;
                continue;
            case MSG_FIELD_VARBLOB: case MSG_FIELD_VARBLOB_X: {
                const uint32_t max = MSG_FIELD_COUNT_GET(def[i - 1]) << arrayShift;
                const uint32_t bytes = arrayCount << arrayShift;
                // The count comes from the record and may exceed the definition, so the print is
                // held to the field's own room.
                field = Hex(at, bytes <= max ? bytes : max);
                at += max;
                break;
            }
            case MSG_FIELD_STRUCT:
                field = "{\"items\":" + std::to_string(Load32(at)) + "}";
                // Only the opening bracket is there before the first field, so a longer text means
                // a comma is due.
                out += (out.size() > 1 ? "," : "") + field;
                return out + "]";
            default:
                break;
        }
        out += (out.size() > 1 ? "," : "") + field;
    }
    return out + "]";
}

std::string MsgTestingJsonText(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            // Each unit is escaped on its own, so a surrogate pair becomes two escapes, as JSON
            // expects. Six characters and the terminator fit the buffer.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        }
    }
    return out;
}
