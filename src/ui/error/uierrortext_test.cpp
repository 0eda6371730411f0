// Error records as coded text: event id x code x record fields -> the text
// ids, their arguments and the addresses, with records cut short, server
// literals that hold markup or control units, and the store's sub-codes.
#include "base/os/exe/exeaddr.h"
#include "engine/frame/frame_testing.h"
#include "engine/text/text.h"
#include "engine/text/textdescribe_testing.h"
#include "net/cli/gcaccount.h"
#include "testing/zv_test.h"
#include "ui/error/uierror.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A record of n zero bytes, filled field by field.
struct Rec {
    // The size set here is the record length that Format passes on, so n decides which fields a
    // case has at all.
    std::vector<uint8_t> bytes;
    // The code goes in at offset 0 through U32, so a record shorter than four bytes still builds:
    // Rec(2, 43) holds just 2B 00, and its case expects code 0.
    explicit Rec(uint32_t n, uint32_t code = 0) : bytes(n) { U32(0, code); }
    Rec& U32(uint32_t at, uint32_t v) {
        // Low byte first. Bytes past the end are dropped, which lets a case cut a value short.
        // U16, Text and Addr have no such check, so their fields must lie inside the record.
        for (uint32_t i = 0; i < 4 && at + i < bytes.size(); ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
        return *this;
    }
    Rec& U16(uint32_t at, uint16_t v) {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
        return *this;
    }
    // No terminator is written; the zero-filled record supplies one unless the text runs up to the
    // next field or the end. 104 units from offset 4 end at 212, exactly where the login address
    // starts.
    Rec& Text(uint32_t at, const std::u16string& text) {
        for (size_t i = 0; i < text.size(); ++i)
            U16(at + uint32_t(2 * i), uint16_t(text[i]));
        return *this;
    }
    // 10.0.0.<last>:<port> as the client core stores it.
    Rec& Addr(uint32_t at, uint8_t last, uint16_t port = 6112) {
        // Zeroed first because the whole struct is copied into the record, including fields not
        // set here. The record needs at least sizeof a bytes from at.
        SockAddr a{};
        a.family = ADDR_FAMILY_INET;
        AddrSetPort(port, &a);
        // Copied as bytes, not as an integer, so 10 comes first in memory whatever the host's byte
        // order.
        const uint8_t ip[4] = {10, 0, 0, last};
        std::memcpy(&a.addr, ip, 4);
        std::memcpy(bytes.data() + at, &a, sizeof a);
        return *this;
    }
};

// File-level state because the hook is a plain function with no context argument. A test sets it
// before formatting; 0 stands for no reconnect address.
uint8_t s_reconnectLast = 0;
void ReconnectAt(uint8_t out[24]) {
    // All 24 bytes are cleared first, so the early return hands back an all-zero record.
    std::memset(out, 0, 24);
    if (!s_reconnectLast)
        return;
    Rec r(24);
    r.Addr(0, s_reconnectLast);
    std::memcpy(out, r.bytes.data(), 24);
}

class UiErrorTextTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The hook and the home region are global, so both are set afresh here and no test sees
        // what an earlier one left.
        s_reconnectLast = 0;
        UiErrorSetReconnectAddressProc(ReconnectAt);
        GcSetHomeRegion(0);
    }
    void TearDown() override {
        // The hook is removed before the base fixture is torn down, so nothing later calls into
        // this file's function.
        UiErrorSetReconnectAddressProc(nullptr);
        TextReleaseBuffers();
        FrameTest::TearDown();
    }
    // Formats one record, checks that the result is well-formed coded text, and returns its
    // readable description. The caller gets the displayed code only if it passes a pointer.
    std::u16string Format(uint32_t eventId, const Rec& r, uint32_t* code = nullptr) {
        // A start value that no case expects, so a formatter that never writes the code fails the
        // comparison.
        uint32_t shown = 0xDEAD;
        const char16_t* text = UiErrorFormatText(eventId, r.bytes.data(), uint32_t(r.bytes.size()), &shown);
        if (code)
            *code = shown;
        EXPECT_TRUE(TextValidateCoded(text)) << "event " << eventId;
        return TextDescribe(text);
    }
};

// One row of the table: the inputs of a single call and both of its results.
struct Case {
    const char* name;
    uint32_t eventId;
    Rec record;
    uint32_t reconnect;   // last byte of the reconnect record's address, 0: none
    std::u16string text;
    // The code as displayed, which can differ from the one in the record: store code 175 with
    // sub-code 1001 shows as 175 * 10000 + 1001 = 1751001.
    uint32_t code;
};

// Each row is independent and sets its own reconnect byte; the home region is shared by all rows.
// The expected strings are descriptions: #id is a text id, parentheses hold its arguments and
// quotes hold literals.
TEST_F(UiErrorTextTest, EventCodeAndRecordFieldsGiveTheCodedText) {
    const std::u16string markup = u"<c=#ff0000>Bob</c>";
    // In the login rows the address sits at 212, the region at 236, four signed 16-bit diagnostics
    // from 240 (0xFFFF prints as -1), ban minutes at 320 and the ban type at 324. Ban minutes
    // round up to hours: 1 gives 1, 61 gives 2. For event 22 the 24-byte address at 4 needs 28
    // bytes, so a 27-byte record shows no address although the IP bytes are all there.
    const std::vector<Case> cases = {
        {"an unknown code takes the generic text", 14, Rec(344, 999), 0, u"#1272", 999},
        {"a code of the table", 14, Rec(344, 43), 0, u"#1267", 43},
        {"the shared failure text", 18, Rec(8, 3), 0, u"#1262", 3},
        {"a nested argument text", 99, Rec(4, 167), 0, u"#31413(#31412)", 167},
        {"an unknown event", 1234, Rec(4, 58), 0, u"#1253", 58},
        {"a record too short for its code", 14, Rec(2, 43), 0, u"#1272", 0},
        {"login: the server address", 14, Rec(344, 43).Addr(212, 7), 0, u"#1241(#1267,\"10.0.0.7:6112\")", 43},
        {"login: a record cut before the address", 14, Rec(230, 43).Addr(200, 7), 0, u"#1267", 43},
        {"login: diagnostics", 14, Rec(344, 43).U16(240, 7).U16(242, 1).U16(244, 2).U16(246, 0xFFFF), 0,
         u"#1267+#8(\"\n\n[7:1:2:-1]\")", 43},
        {"login: no diagnostics when the first is 0", 14, Rec(344, 43).U16(242, 1).U16(244, 2), 0, u"#1267", 43},
        {"login: a server literal stays literal", 14, Rec(344, 21).Text(4, markup), 0,
         u"#1277(\"<c=#ff0000>Bob</c>\")", 21},
        {"login: brackets in a literal are escaped and read back", 14, Rec(344, 21).Text(4, u"[x]\\"), 0,
         u"#1277(\"[x]\\\")", 21},
        {"login: control units in a literal become blanks", 14, Rec(344, 244).Text(4, u"a\x01\x02" u"b"), 0,
         u"#99708(\"a  b\")", 244},
        {"login: a literal ends at its field", 14, Rec(344, 21).Text(4, std::u16string(104, u'x')).Addr(212, 7), 0,
         u"#1241(#1277(\"" + std::u16string(104, u'x') + u"\"),\"10.0.0.7:6112\")", 21},
        {"login: a literal ends at the record", 14, Rec(12, 21).Text(4, u"abcd"), 0, u"#1277(\"abcd\")", 21},
        {"login: region with address", 14, Rec(344, 8).U32(236, 1).Addr(212, 9), 0,
         u"#1296(#2580,\"10.0.0.9:6112\",#17)", 8},
        {"login: region without address", 14, Rec(344, 8).U32(236, 5), 0, u"#1295(#2577,#17)", 8},
        {"login: an unknown region", 14, Rec(344, 8).U32(236, 77), 0, u"#1272", 8},
        {"login: the international region", 14, Rec(344, 8).U32(236, uint32_t(-2)), 0, u"#1295(#2575,#17)", 8},
        {"login: code 18", 14, Rec(344, 18), 0, u"#1280", 18},
        {"login: code 128", 14, Rec(344, 128), 0, u"#81872(#81862)", 128},
        {"login: code 225", 14, Rec(344, 225), 0, u"#81873(#81864)", 225},
        {"login: code 227", 14, Rec(344, 227), 0, u"#89055", 227},
        {"login: code 249", 14, Rec(344, 249), 0, u"#1272", 249},
        {"ban of 0 minutes", 14, Rec(344, 45).U32(324, 5), 0, u"#1271", 45},
        {"ban of 1 minute is an hour", 14, Rec(344, 45).U32(320, 1).U32(324, 5), 0, u"#1318(1)", 45},
        {"ban of 61 minutes is two hours", 14, Rec(344, 45).U32(320, 61).U32(324, 99), 0, u"#1323(2)", 45},
        {"ban of type 25", 14, Rec(344, 45).U32(320, 120).U32(324, 25), 0, u"#79423(#81877,2)", 45},
        {"permanent ban by type", 14, Rec(344, 45).U32(320, 525600).U32(324, 7), 0, u"#1307", 45},
        {"permanent ban of another type", 14, Rec(344, 45).U32(320, 525600).U32(324, 3), 0, u"#1310", 45},
        {"the longest ban does not wrap", 14, Rec(344, 45).U32(320, 0xFFFFFFFF).U32(324, 20), 0, u"#81870", 45},
        {"code 7: two different addresses", 29, Rec(84, 7).Addr(56, 3), 4,
         u"#38864(#1257,\"10.0.0.3:6112\",\"10.0.0.4:6112\")", 7},
        {"code 7: equal addresses once", 29, Rec(84, 7).Addr(56, 3), 3, u"#1241(#1257,\"10.0.0.3:6112\")", 7},
        {"code 7: only the reconnect address", 31, Rec(4, 7), 5, u"#1241(#1257,\"10.0.0.5:6112\")", 7},
        {"the reconnect address only for code 7", 29, Rec(84, 43), 5, u"#1267", 43},
        {"connection: code 19", 29, Rec(84, 19), 0, u"#1289", 19},
        {"connection: code 19 with the extra word", 29, Rec(84, 19).U32(12, 1), 0, u"#1290", 19},
        {"connection: code 33", 29, Rec(84, 33), 0, u"#1291", 33},
        {"event 30: address at 12", 30, Rec(40, 43).Addr(12, 2), 0, u"#1241(#1267,\"10.0.0.2:6112\")", 43},
        {"event 22: the literal is an address", 22, Rec(28, 43).Addr(4, 6), 0, u"#1241(#1267,\"10.0.0.6:6112\")", 43},
        {"event 22: cut before the address's end", 22, Rec(27, 43).U32(4, 0x01000002).U32(8, 0x0600000A), 0, u"#1267",
         43},
        {"play: the home region", 35, Rec(84, 8), 0, u"#1295(#2581,#17)", 8},
        {"account creation: the name", 13, Rec(160, 22).Text(24, markup), 0, u"#1270(\"<c=#ff0000>Bob</c>\")", 22},
        {"account creation: address", 13, Rec(176, 43).Addr(152, 1), 0, u"#1241(#1267,\"10.0.0.1:6112\")", 43},
        {"e-mail: the address text", 16, Rec(150, 22).Text(132, u"a@b"), 0, u"#1270(\"a@b\")", 22},
        {"e-mail: code 70", 16, Rec(4, 70), 0, u"#1252", 70},
        {"event 18: code 67", 18, Rec(20, 67).Text(4, u"n"), 0, u"#1278(\"n\")", 67},
        {"event 18: code 68", 18, Rec(20, 68), 0, u"#1269", 68},
        {"rename: code 29", 37, Rec(40, 29).Text(4, u"Name"), 0, u"#1274(\"Name\")", 29},
        {"rename: 232 is the paid rename's", 37, Rec(40, 232), 0, u"#1272", 232},
        {"paid rename: code 235", 203, Rec(40, 235).Text(4, u"N"), 0, u"#87738(\"N\")", 235},
        {"store: 173", 55, Rec(8, 173), 0, u"#40825", 173},
        {"store: 175 with a sub-code", 59, Rec(8, 175).U32(4, 1001), 0, u"#39379", 1751001},
        {"store: a sub-code in a range", 60, Rec(8, 179).U32(4, 1010), 0, u"#39389", 1791010},
        {"store: a sub-code without a row", 55, Rec(8, 175).U32(4, 1033), 0, u"#1272", 1751033},
        {"store: the last range", 55, Rec(8, 175).U32(4, 1346), 0, u"#81472", 1751346},
        {"store: no sub-code in the record", 55, Rec(4, 175), 0, u"#1272", 175},
        {"store: a huge sub-code keeps the code", 55, Rec(8, 175).U32(4, 0xFFFFFFF0), 0, u"#1272", 175},
        {"store: other codes", 60, Rec(8, 43).U32(4, 1001), 0, u"#1267", 43},
    };
    // The play row carries no region of its own and must take this one, giving #2581. Login rows
    // name theirs in the record, so this value must not show in them.
    GcSetHomeRegion(3);
    for (const Case& c : cases) {
        // Set before Format, because the formatter asks for the reconnect address during the call.
        s_reconnectLast = uint8_t(c.reconnect);
        uint32_t code = 0;
        // Format fills code while this line runs, so the check of code has to follow it.
        EXPECT_EQ(Format(c.eventId, c.record, &code), c.text) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        // Format has already returned its own string, so the coded buffers can go after each row
        // and do not pile up over the table.
        TextReleaseBuffers();
    }
}

// Looks codes up without an event or record. Code 128 still brings its nested argument, while 0,
// 14 and 0xFFFFFFFF have no text of their own and fall back to #1272.
TEST_F(UiErrorTextTest, TheStandardTextsOfCodes) {
    const std::vector<std::pair<uint32_t, std::u16string>> cases = {
        {3, u"#1262"},    {5, u"#1258"},   {43, u"#1267"}, {58, u"#1253"},  {104, u"#1246"},
        {128, u"#81872(#81862)"}, {247, u"#99707"}, {0, u"#1272"}, {14, u"#1272"}, {0xFFFFFFFF, u"#1272"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(TextDescribe(UiErrorGetText(code)), text) << code;
}

TEST_F(UiErrorTextTest, NoRecordOrNoOutIsHandled) {
    // Starts non-zero so the check below proves that the formatter overwrites it with 0.
    uint32_t code = 7;
    // A null record must count as empty even though the size claims 344 bytes.
    EXPECT_EQ(TextDescribe(UiErrorFormatText(14, nullptr, 344, &code)), u"#1272");
    EXPECT_EQ(code, 0u);
    // The out pointer is required: leaving it null asserts, even when there is no record to read.
    EXPECT_ASSERT(UiErrorFormatText(14, nullptr, 0, nullptr), "errorCode");
}

}  // namespace
