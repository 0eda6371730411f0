// An error code and its record as coded text.
#include "ui/error/uierror.h"

#include "base/os/exe/exeaddr.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/text/text.h"
#include "game/mission/missionconn.h"
#include "net/cli/gcaccount.h"
#include "ui/shell/uiapi.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t ADDRESS_BYTES = 24;
// Addresses are copied as raw bytes between the record, SockAddr and the mission words, so all
// three must have the same size or the copies would run over.
static_assert(sizeof(SockAddr) == ADDRESS_BYTES);
static_assert(MISSION_ADDRESS_WORDS * 4 == ADDRESS_BYTES);

// A literal the server sent is cut here even where its field runs on: no
// message needs more, and the dialog stays readable.
constexpr uint32_t LITERAL_MAX_CHARS = 256;
// Room for one printed address with its port, the terminating 0 included.
constexpr uint32_t ADDRESS_CHARS = 64;
constexpr uint32_t DIAG_CHARS = 64;

constexpr uint32_t TEXT_APPENDED = 8;
constexpr uint32_t TEXT_REGION_SUFFIX = 17;
constexpr uint32_t TEXT_ONE_ADDRESS = 1241;   // (text, address)
constexpr uint32_t TEXT_TWO_ADDRESSES = 38864;
constexpr uint32_t TEXT_REGION = 1295;          // (territory, 17)
constexpr uint32_t TEXT_REGION_ADDRESS = 1296;  // (territory, address, 17)
constexpr uint32_t TEXT_BAN_NONE = 1271;

constexpr uint32_t CODE_REGION = 8;
constexpr uint32_t CODE_RECONNECT = 7;
constexpr uint32_t HOURS_PERMANENT = 8760;

// Null means the address comes from the mission connection. ReconnectAddress reads this at each
// call, so a change takes effect with the next message.
UiErrorAddressProc s_reconnectAddressProc = nullptr;

// ---- Reading the record ----------------------------------------------------------

struct Record {
    // Borrowed from the caller and not copied: a Record must not outlive the buffer. It may be
    // null, which every reader below checks.
    const uint8_t* bytes;
    uint32_t count;

    // Compares with what is left after offset, as offset + size could wrap. With count 10, offset
    // 8 and size 4, only 2 bytes are left, so the answer is false. The offset test must come
    // first, or the subtraction itself could wrap.
    bool Has(uint32_t offset, uint32_t size) const { return bytes && offset <= count && size <= count - offset; }
    // Little-endian, built byte by byte so that the offset needs no alignment. A record too short
    // gives 0, which callers can't tell from a stored 0.
    uint32_t U32(uint32_t offset) const {
        if (!Has(offset, 4))
            return 0;
        return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
               uint32_t(bytes[offset + 3]) << 24;
    }
    uint16_t U16(uint32_t offset) const {
        if (!Has(offset, 2))
            return 0;
        return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
    }
    // The address block, or all zero when the record stops short of it.
    SockAddr Address(uint32_t offset) const {
        SockAddr addr{};
        if (Has(offset, ADDRESS_BYTES))
            std::memcpy(&addr, bytes + offset, ADDRESS_BYTES);
        return addr;
    }
    // The literal text of a field of fieldBytes at offset: UTF-16 units up
    // to the first 0, the field's end or the record's end. Units below a
    // blank would end or break the coded text that carries it, and a lone
    // surrogate half is no character: they become blanks and U+FFFD.
    std::u16string Literal(uint32_t offset, uint32_t fieldBytes) const {
        std::u16string text;
        if (!bytes || offset >= count)
            return text;
        // The field size is clamped before the sum, so TO_END cannot wrap it: at offset 4 of a
        // 20-byte record, min(TO_END, 16) gives an end of 20.
        const uint32_t end = offset + std::min(fieldBytes, count - offset);
        // Takes whole units only; an odd byte left at the end is ignored.
        for (uint32_t at = offset; at + 2 <= end && text.size() < LITERAL_MAX_CHARS; at += 2) {
            const char16_t unit = char16_t(bytes[at] | bytes[at + 1] << 8);
            if (!unit)
                break;
            text.push_back(unit < 0x20 ? u' ' : unit);
        }
        // Done after the cut, since the cut may split a pair: a high half kept as unit 256 has
        // lost its partner and becomes U+FFFD here.
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i];
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF) {
                // Steps over the low half as well, which would otherwise be judged alone and
                // replaced.
                ++i;
                continue;
            }
            if (unit >= 0xD800 && unit <= 0xDFFF)
                text[i] = 0xFFFD;
        }
        return text;
    }
};

// All zero is how this code says "no address", both for a record that stops short and for a
// reconnect address that is not set. The whole block is tested, not just the host part.
bool IsZero(const SockAddr& addr) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&addr);
    return std::all_of(p, p + ADDRESS_BYTES, [](uint8_t b) { return b == 0; });
}

// Returned by value: callers that pass c_str() on must keep the string until their TextEncode call
// has returned.
std::u16string AddressText(const SockAddr& addr) {
    char16_t text[ADDRESS_CHARS] = {};
    AddrToString(&addr, text, ADDRESS_CHARS, ADDR_FORMAT_ADDRESS_PORT);
    return text;
}

// Both sources go through a zeroed buffer, so a source that writes nothing yields the all-zero
// address that callers skip.
SockAddr ReconnectAddress() {
    uint8_t bytes[ADDRESS_BYTES] = {};
    if (s_reconnectAddressProc) {
        s_reconnectAddressProc(bytes);
    } else {
        uint32_t words[MISSION_ADDRESS_WORDS] = {};
        MissionCliGetReconnectAddress(words);
        std::memcpy(bytes, words, ADDRESS_BYTES);
    }
    SockAddr addr{};
    std::memcpy(&addr, bytes, ADDRESS_BYTES);
    return addr;
}

// Puts server text into the message as a literal, not as coded text. The text should come from
// Record::Literal, which has already replaced the units that would break the coding.
const char16_t* Literal(uint32_t textId, const std::u16string& literal) {
    return TextEncode(textId, TEXT_PARAM_LITERAL_FIRST, literal.c_str(), 0);
}

// Fills the outer text's first parameter with another text of the string table, which is coded
// itself and so goes in as a segment.
const char16_t* WithNested(uint32_t textId, uint32_t nestedId) {
    return TextEncode(textId, TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(nestedId), 0);
}

// ---- The standard messages ------------------------------------------------------------

struct CodeText {
    uint32_t code;
    uint32_t textId;
    // Goes into the first parameter of textId, as in 128, where 81862 is set into 81872.
    uint32_t nestedId;   // 0: none
};

constexpr uint32_t TEXT_GENERIC_FAILURE = 1262;

// Searched from the top, so a code should have one row. The rows with TEXT_GENERIC_FAILURE are not
// redundant: a code without a row gets UI_ERROR_TEXT_GENERIC, a separate constant.
constexpr CodeText CODE_TEXTS[] = {
    {3, TEXT_GENERIC_FAILURE, 0},   {4, TEXT_GENERIC_FAILURE, 0},   {5, 1258, 0},
    {6, 1255, 0},                   {7, 1257, 0},                   {9, 1283, 0},
    {10, TEXT_GENERIC_FAILURE, 0},  {11, 1265, 0},                  {12, 1256, 0},
    {13, TEXT_GENERIC_FAILURE, 0},  {15, TEXT_GENERIC_FAILURE, 0},  {16, TEXT_GENERIC_FAILURE, 0},
    {17, 1279, 0},                  {19, TEXT_GENERIC_FAILURE, 0},  {20, TEXT_GENERIC_FAILURE, 0},
    {24, TEXT_GENERIC_FAILURE, 0},  {26, 1264, 0},                  {34, 1302, 0},
    {35, 1282, 0},                  {40, TEXT_GENERIC_FAILURE, 0},  {41, 1266, 0},
    {42, TEXT_GENERIC_FAILURE, 0},  {43, 1267, 0},                  {44, 1268, 0},
    {45, 1271, 0},                  {46, TEXT_GENERIC_FAILURE, 0},  {47, 1281, 0},
    {48, TEXT_GENERIC_FAILURE, 0},  {49, 1263, 0},                  {50, TEXT_GENERIC_FAILURE, 0},
    {56, TEXT_GENERIC_FAILURE, 0},  {57, TEXT_GENERIC_FAILURE, 0},  {58, 1253, 0},
    {72, TEXT_GENERIC_FAILURE, 0},  {93, 1284, 0},                  {94, 1299, 0},
    {95, 1300, 0},                  {102, 1244, 0},                 {103, 1243, 0},
    {104, 1246, 0},                 {105, 1247, 0},                 {107, 1254, 0},
    {109, TEXT_GENERIC_FAILURE, 0}, {116, 1288, 0},                 {119, 1250, 0},
    {120, 1248, 0},                 {121, 1249, 0},                 {122, 1251, 0},
    {125, 1297, 0},                 {126, 1298, 0},                 {127, TEXT_GENERIC_FAILURE, 0},
    {128, 81872, 81862},            {133, 1245, 0},                 {140, 1306, 0},
    {141, 1305, 0},                 {164, 1259, 0},                 {165, 1260, 0},
    {167, 31413, 31412},            {180, 61773, 0},                {181, 41983, 0},
    {186, 47358, 0},                {207, 59815, 0},                {223, 81475, 0},
    {241, TEXT_GENERIC_FAILURE, 0}, {247, 99707, 0},
};

// ---- Login reply: region and ban texts -------------------------------------------------

struct TypeText {
    uint32_t type;
    uint32_t textId;
};

// For bans of HOURS_PERMANENT or longer. These texts are encoded without a number, so they must
// not expect the hours.
constexpr TypeText PERMANENT_BANS[] = {
    {4, 1315},  {5, 1309},  {6, 1308},  {7, 1307},  {16, 1311}, {17, 1312},  {18, 1313},
    {19, 1314}, {20, 81870}, {26, 81875}, {27, 81874}, {29, 88053}, {30, 88053},
};
constexpr uint32_t TEXT_BAN_PERMANENT_OTHER = 1310;

// For shorter bans; each of these texts is given the hours as its first number. A type may be in
// one table and not the other: 1 is timed only, 20 permanent only.
constexpr TypeText TIMED_BANS[] = {
    {1, 1319},  {2, 1321},  {4, 1322},  {5, 1318},  {6, 1317},  {7, 1316},  {10, 1320},
    {12, 1324}, {13, 1325}, {14, 1326}, {15, 1327}, {16, 1328}, {17, 1329}, {18, 1330},
    {19, 1331}, {21, 1333}, {22, 1334}, {28, 85985}, {29, 88053}, {30, 88053},
};
constexpr uint32_t TEXT_BAN_TIMED_OTHER = 1323;
constexpr uint32_t BAN_TYPE_NESTED = 25;
constexpr uint32_t TEXT_BAN_NESTED = 79423;   // (81877, hours)
constexpr uint32_t TEXT_BAN_NESTED_INNER = 81877;

// N is deduced from the array, so both ban tables share the search. A type without a row gets the
// fallback of the table it was sought in.
template <size_t N>
uint32_t FindType(const TypeText (&table)[N], uint32_t type, uint32_t fallback) {
    for (const TypeText& row : table)
        if (row.type == type)
            return row.textId;
    return fallback;
}

// The length picks the table first and the type picks the row after that. A record too short for
// the ban fields reads as 0 minutes and gets TEXT_BAN_NONE.
const char16_t* BanText(uint32_t minutes, uint32_t type) {
    if (!minutes)
        return TextEncodeId(TEXT_BAN_NONE);
    // Whole hours, rounded up, without the sum wrapping.
    const uint32_t hours = std::max<uint32_t>(1, uint32_t((uint64_t(minutes) + 59) / 60));
    // 8760 hours are 365 days. As the hours are rounded up, 525541 minutes already give 8760 and
    // count as permanent, while 525540 give 8759.
    if (hours >= HOURS_PERMANENT)
        return TextEncodeId(FindType(PERMANENT_BANS, type, TEXT_BAN_PERMANENT_OTHER));
    // Comes after the permanent test, so a permanent ban of type 25 gets the permanent fallback
    // text, not this one.
    if (type == BAN_TYPE_NESTED)
        return TextEncode(TEXT_BAN_NESTED, TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(TEXT_BAN_NESTED_INNER),
                          TEXT_PARAM_NUMBER_FIRST, hours, 0);
    return TextEncode(FindType(TIMED_BANS, type, TEXT_BAN_TIMED_OTHER), TEXT_PARAM_NUMBER_FIRST, hours, 0);
}

// ---- Formatting by event ---------------------------------------------------------------

struct Formatting {
    const char16_t* text = nullptr;
    SockAddr address{};
    // Set once text names the address itself, so that WithAddresses does not add it a second time.
    bool addressUsed = false;
};

// f->address must be filled in before the call, because it decides between the text with an
// address and the one without.
const char16_t* RegionText(uint32_t code, uint32_t region, Formatting* f) {
    // A region the client does not know has no name to show: the code's
    // standard message says as much as can be said.
    const uint32_t territoryId = UiGetTerritoryTextId(int32_t(region));
    if (territoryId >= TEXT_STRING_COUNT)
        return UiErrorGetText(code);
    const char16_t* territory = TextEncodeId(territoryId);
    if (!IsZero(f->address)) {
        f->addressUsed = true;
        // The offsets count places across both kinds of parameter: territory first, address
        // literal second, suffix segment third. The temporary address string lives until the call
        // is complete.
        return TextEncode(TEXT_REGION_ADDRESS, TEXT_PARAM_SEGMENT_FIRST, territory, TEXT_PARAM_LITERAL_FIRST + 1,
                          AddressText(f->address).c_str(), TEXT_PARAM_SEGMENT_FIRST + 2,
                          TextEncodeId(TEXT_REGION_SUFFIX), 0);
    }
    return TextEncode(TEXT_REGION, TEXT_PARAM_SEGMENT_FIRST, territory, TEXT_PARAM_SEGMENT_FIRST + 1,
                      TextEncodeId(TEXT_REGION_SUFFIX), 0);
}

// Field layouts: the literal at byte 4 runs to the next field (or the
// record's end where none follows).
constexpr uint32_t LITERAL_AT = 4;
// Not a real size: Record::Literal cuts it down to what the record holds.
constexpr uint32_t TO_END = UINT32_MAX;

// After the code, the literal fills bytes 4 to 211, the address 212 to 235 and the region starts
// at 236. The diagnostic numbers start at 240, the ban minutes at 320 and the ban type at 324.
const char16_t* LoginText(const Record& r, uint32_t code, Formatting* f) {
    constexpr uint32_t ADDRESS_AT = 212;
    // Read for every code, as RegionText needs it below and WithAddresses may append it later.
    f->address = r.Address(ADDRESS_AT);
    switch (code) {
    case 8: return RegionText(code, r.U32(236), f);
    case 18: return TextEncodeId(1280);
    // The limit of 208 bytes, 104 units, keeps an unterminated literal from running into the
    // address.
    case 21: return Literal(1277, r.Literal(LITERAL_AT, ADDRESS_AT - LITERAL_AT));
    case 32: return TextEncodeId(1261);
    case 45: return BanText(r.U32(320), r.U32(324));
    case 128: return WithNested(81872, 81862);
    case 224: return TextEncodeId(81871);
    case 225: return WithNested(81873, 81864);
    case 226: return TextEncodeId(82873);
    case 227: return TextEncodeId(89055);
    case 244: return Literal(99708, r.Literal(LITERAL_AT, ADDRESS_AT - LITERAL_AT));
    case 249: return TextEncodeId(UI_ERROR_TEXT_GENERIC);
    default: return UiErrorGetText(code);
    }
}

// "\n\n[%d:%u:%u:%d]" of the four diagnostic numbers, when the first is set.
const char16_t* AppendDiagnostics(const Record& r, const char16_t* text) {
    constexpr uint32_t DIAG_AT = 240;
    // The signed reading matters for the output: bytes FF FF print as -1. A record that ends
    // before this field gives 0 and leaves the text as it is.
    const int16_t first = int16_t(r.U16(DIAG_AT));
    if (!first)
        return text;
    // The longest result, with -32768 and 65535 in their places, has 29 characters and fits the
    // buffer.
    char16_t diag[DIAG_CHARS] = {};
    StrPrintf(diag, DIAG_CHARS, u"\n\n[%d:%u:%u:%d]", int(first), unsigned(r.U16(DIAG_AT + 2)),
              unsigned(r.U16(DIAG_AT + 4)), int(int16_t(r.U16(DIAG_AT + 6))));
    return TextAppend(text, TEXT_APPENDED, TEXT_PARAM_LITERAL_FIRST, diag, 0);
}

// Both rename events share the layout with the refused name at byte 4. Codes 232 and 235 name it
// only for a paid rename; otherwise they fall through to the standard message.
const char16_t* RenameText(const Record& r, uint32_t code, bool paid) {
    switch (code) {
    case 25: return Literal(1273, r.Literal(LITERAL_AT, TO_END));
    case 29: return Literal(1274, r.Literal(LITERAL_AT, TO_END));
    case 31: return Literal(1275, r.Literal(LITERAL_AT, TO_END));
    case 232:
        if (paid)
            return Literal(88054, r.Literal(LITERAL_AT, TO_END));
        break;
    case 235:
        if (paid)
            return Literal(87738, r.Literal(LITERAL_AT, TO_END));
        break;
    default: break;
    }
    return UiErrorGetText(code);
}

struct SubCodeRange {
    // Both ends are included. textId belongs to first, and the following sub-codes use the
    // following text ids, so a range must be split wherever the ids jump.
    uint32_t first, last, textId;
};

// Sub-codes in the gaps, such as 1034 or 1050, match no row and get the main code's message.
constexpr SubCodeRange STORE_SUB_CODES[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401}, {1036, 1049, 39411},
    {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446}, {1079, 1079, 38534}, {1080, 1080, 38535},
    {1081, 1082, 39452}, {1083, 1087, 39372}, {1088, 1089, 39454}, {1090, 1090, 39377}, {1091, 1092, 39456},
    {1093, 1093, 39378}, {1094, 1110, 39458}, {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833},
    {1129, 1129, 78168}, {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887},
    {1187, 1187, 68153}, {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326}, {1204, 1204, 81088},
    {1205, 1238, 81340}, {1239, 1240, 81089}, {1241, 1252, 81374}, {1253, 1253, 81091}, {1254, 1255, 81386},
    {1256, 1257, 81092}, {1258, 1288, 81388}, {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095},
    {1298, 1322, 81426}, {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};

// code is read and may be replaced: the caller shows the combined number while the text is still
// chosen by the main code and sub-code.
const char16_t* StoreText(const Record& r, uint32_t* code) {
    const uint32_t main = *code;
    if (main == 173)
        return TextEncodeId(40825);
    if (main == 174)
        return TextEncodeId(41252);
    // A record without the sub-code keeps the main code, so a missing sub-code is not shown as a 0
    // joined to it.
    if ((main == 175 || main == 179) && r.Has(4, 4)) {
        const uint32_t sub = r.U32(4);
        // The combined code as the store's support reads it; a sub-code so
        // large that it would wrap keeps the main code alone.
        if (sub <= UINT32_MAX - main * 10000)
            *code = sub + main * 10000;
        // Example: main 175 with sub-code 1010 sets the code to 1751010, and the row from 1009
        // gives text 39388 + 1 = 39389. The text is looked up even when the code was not combined.
        for (const SubCodeRange& row : STORE_SUB_CODES)
            if (sub >= row.first && sub <= row.last)
                return TextEncodeId(row.textId + (sub - row.first));
    }
    // Uses the saved main code, since *code may already hold the combined number, which the table
    // does not know.
    return UiErrorGetText(main);
}

// Wraps the text with the addresses not yet named.
const char16_t* WithAddresses(uint32_t code, const Formatting& f) {
    // first is filled before second in each path, so a lone reconnect address takes first and the
    // one-address text.
    std::u16string first, second;
    if (!f.addressUsed && !IsZero(f.address))
        first = AddressText(f.address);
    if (code == CODE_RECONNECT) {
        const SockAddr reconnect = ReconnectAddress();
        // The reconnect address is added only when it is set and says something new; a nonzero
        // AddrCompare means the two differ.
        if (!IsZero(reconnect) && (IsZero(f.address) || AddrCompare(&reconnect, &f.address))) {
            (first.empty() ? first : second) = AddressText(reconnect);
        }
    }
    if (!second.empty())
        return TextEncode(TEXT_TWO_ADDRESSES, TEXT_PARAM_SEGMENT_FIRST, f.text, TEXT_PARAM_LITERAL_FIRST + 1,
                          first.c_str(), TEXT_PARAM_LITERAL_FIRST + 2, second.c_str(), 0);
    if (!first.empty())
        return TextEncode(TEXT_ONE_ADDRESS, TEXT_PARAM_SEGMENT_FIRST, f.text, TEXT_PARAM_LITERAL_FIRST + 1,
                          first.c_str(), 0);
    return f.text;
}

}  // namespace

// Never returns null for an unknown code: the generic text is the last resort of the formatters
// above as well.
const char16_t* UiErrorGetText(uint32_t code) {
    for (const CodeText& row : CODE_TEXTS)
        if (row.code == code)
            return row.nestedId ? WithNested(row.textId, row.nestedId) : TextEncodeId(row.textId);
    return TextEncodeId(UI_ERROR_TEXT_GENERIC);
}

// The event decides how the bytes after the code are laid out, so the wrong event reads the wrong
// fields, though never past recordBytes. The caller gets the code back for display next to the
// text.
const char16_t* UiErrorFormatText(uint32_t eventId, const void* record, uint32_t recordBytes, uint32_t* code) {
    ASSERT_MSG(code, "errorCode");
    // A null record is treated as empty whatever size came with it: the code is then 0 and the
    // literals and addresses are empty.
    const Record r{static_cast<const uint8_t*>(record), record ? recordBytes : 0};
    *code = r.U32(0);
    Formatting f;
    switch (eventId) {
    case UI_ERROR_EVENT_ACCOUNT_CREATE: {
        constexpr uint32_t ADDRESS_AT = 152, NAME_AT = 24;
        f.address = r.Address(ADDRESS_AT);
        // The name field runs from byte 24 to 151, 128 bytes or 64 units, right up to the address.
        f.text = *code == 22 ? Literal(1270, r.Literal(NAME_AT, ADDRESS_AT - NAME_AT)) : UiErrorGetText(*code);
        break;
    }
    case UI_ERROR_EVENT_LOGIN:
        // LoginText also fills f, including the address, before WithAddresses reads it at the end.
        f.text = AppendDiagnostics(r, LoginText(r, *code, &f));
        break;
    case UI_ERROR_EVENT_EMAIL:
        f.text = *code == 22   ? Literal(1270, r.Literal(132, TO_END))
                 : *code == 70 ? TextEncodeId(1252)
                               : UiErrorGetText(*code);
        break;
    case UI_ERROR_EVENT_ACCOUNT:
        f.text = *code == 21   ? Literal(1277, r.Literal(LITERAL_AT, TO_END))
                 : *code == 67 ? Literal(1278, r.Literal(LITERAL_AT, TO_END))
                 : *code == 68 ? TextEncodeId(1269)
                               : UiErrorGetText(*code);
        break;
    case UI_ERROR_EVENT_ADDRESS:
        // This record has no literal: the address itself starts right after the code, at the same
        // byte 4.
        f.address = r.Address(LITERAL_AT);
        f.text = UiErrorGetText(*code);
        break;
    case UI_ERROR_EVENT_CONNECT:
        f.address = r.Address(56);
        // For code 19 the number at byte 12 only chooses between two texts; a record too short for
        // it gets 1289.
        f.text = *code == 19   ? TextEncodeId(r.U32(12) ? 1290 : 1289)
                 : *code == 33 ? TextEncodeId(1291)
                               : UiErrorGetText(*code);
        break;
    case UI_ERROR_EVENT_GAME_SERVER:
        f.address = r.Address(12);
        f.text = UiErrorGetText(*code);
        break;
    case UI_ERROR_EVENT_PLAY:
        f.address = r.Address(60);
        // This record brings no region of its own, unlike the login reply, so the account's home
        // region names the territory.
        f.text = *code == CODE_REGION ? RegionText(*code, GcGetHomeRegion(), &f) : UiErrorGetText(*code);
        break;
    case UI_ERROR_EVENT_RENAME:
        f.text = RenameText(r, *code, false);
        break;
    case UI_ERROR_EVENT_PAID_RENAME:
        f.text = RenameText(r, *code, true);
        break;
    case UI_ERROR_EVENT_STORE_A:
    case UI_ERROR_EVENT_STORE_B:
    case UI_ERROR_EVENT_STORE_C:
        // Returns at once: store records carry no address, and *code may now be a combined number.
        return StoreText(r, code);
    default:
        f.text = UiErrorGetText(*code);
        break;
    }
    // Reached by all events except the store's, so code 7 adds the reconnect address whichever of
    // them brought it.
    return WithAddresses(*code, f);
}

// Null brings back the lookup through the mission connection.
void UiErrorSetReconnectAddressProc(UiErrorAddressProc proc) { s_reconnectAddressProc = proc; }
