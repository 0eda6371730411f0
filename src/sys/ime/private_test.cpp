// The input method's private data: a block per context whose structures
// point into more memory of the input method. A reader of such data must
// check the block and every structure it reaches against what is really
// there; SysImmGetPrivateSize lets it.
#include "sys/ime/ime.h"

#include "sys/ime/ime_testing.h"
#include "sys/ime/ime_test_util.h"
#include "testing/zv_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr SysHkl TRADITIONAL = 0xE0080404;

// The layout of one input-method version: a pointer word at byte 4 of the
// block, the word at +24 of what it points to, and there the reading's
// length at +96, its error index at +100 and its UTF-16 text at +64.
constexpr uint32_t BLOCK_POINTER = 4;
constexpr uint32_t SECOND_POINTER = 24;
constexpr uint32_t LENGTH_AT = 96;
constexpr uint32_t ERROR_AT = 100;
constexpr uint32_t TEXT_AT = 64;

uintptr_t PointerAt(const uint8_t* p) {
    uintptr_t v = 0;
    for (size_t i = 0; i < sizeof v; ++i)
        v |= uintptr_t(p[i]) << (8 * i);
    return v;
}

uint32_t Word32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// Reads the reading the way a careful reader would: nothing is read that
// the block or the structure reached does not hold. False: no reading.
bool ReadPrivateReading(SysHimc context, std::u16string* reading, int32_t* error) {
    reading->clear();
    SysInputContext* input = SysImmLockImc(context);
    if (!input)
        return false;
    bool ok = false;
    uint32_t blockSize = SysImmGetImccSize(input->privateData);
    const uint8_t* block = static_cast<const uint8_t*>(SysImmLockImcc(input->privateData));
    if (block && blockSize > BLOCK_POINTER && blockSize >= BLOCK_POINTER + sizeof(uintptr_t)) {
        const uint8_t* first = reinterpret_cast<const uint8_t*>(PointerAt(block + BLOCK_POINTER));
        if (first && SysImmGetPrivateSize(first) >= SECOND_POINTER + sizeof(uintptr_t)) {
            const uint8_t* data = reinterpret_cast<const uint8_t*>(PointerAt(first + SECOND_POINTER));
            size_t have = data ? SysImmGetPrivateSize(data) : 0;
            if (have >= ERROR_AT + 4) {
                uint32_t length = Word32(data + LENGTH_AT);
                if (length <= (have - TEXT_AT) / 2) {
                    for (uint32_t i = 0; i < length; ++i)
                        *reading += char16_t(data[TEXT_AT + 2 * i] | data[TEXT_AT + 2 * i + 1] << 8);
                    *error = int32_t(Word32(data + ERROR_AT));
                    ok = true;
                }
            }
        }
    }
    if (block)
        SysImmUnlockImcc(input->privateData);
    SysImmUnlockImc(context);
    return ok;
}

void Put32(std::vector<uint8_t>* b, uint32_t at, uint32_t v) { EndianStore32(&b->at(at + 3) - 3, v); }

struct Case {
    const char* what;
    uint32_t blockSize;
    bool blockPointer;       // the block points at the first structure
    uint32_t firstSize;
    uint32_t dataSize;
    uint32_t dataOffset;     // where in its piece the second pointer points
    uint32_t length;         // the length field
    bool readable;
};

const Case CASES[] = {
    {"whole", 12, true, 32, 112, 0, 3, true},
    {"block without room for the pointer word", 10, true, 32, 112, 0, 3, false},
    {"null pointer in the block", 12, false, 32, 112, 0, 3, false},
    {"first structure too short for its pointer", 12, true, 28, 112, 0, 3, false},
    {"reading structure smaller than its fields", 12, true, 32, 80, 0, 3, false},
    {"pointer into the middle of the memory", 12, true, 32, 112, 40, 3, false},
    {"length beyond the structure", 12, true, 32, 112, 0, 200, false},
    {"length that just fits", 12, true, 32, 112, 0, 24, true},
};

class ImePrivateData : public ::testing::Test {
protected:
    void SetUp() override {
        SysFakeLayout l;
        l.layout = TRADITIONAL;
        l.fileName = "TINTLGNT.IME";
        l.version[0] = 5;
        l.version[1] = 1;
        ASSERT_TRUE(ime.InstallLayout(l));
        log.Focus(window);
        SysImeActivateKeyboardLayout(TRADITIONAL, 0);
        ime.SetOpen(true);
        context = SysImmGetContext(window);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        SysImmReleaseContext(window, context);
        EXPECT_EQ(ime.Ui().openContextLocks, 0);
    }

    SysFakeInputMethod ime;
    ImeMessageLog log;
    SysHwnd window = log.Window();
    SysHimc context = nullptr;
};

TEST_F(ImePrivateData, AReaderCanCheckTheBlockAndEveryStructure) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data(c.dataSize, 0);
        const char16_t text[] = u"ㄓㄨㄥ";
        for (uint32_t i = 0; i < 3; ++i) {
            data[TEXT_AT + 2 * i] = uint8_t(text[i]);
            data[TEXT_AT + 2 * i + 1] = uint8_t(text[i] >> 8);
        }
        if (c.dataSize >= ERROR_AT + 4) {
            Put32(&data, LENGTH_AT, c.length);
            Put32(&data, ERROR_AT, 1);
        }
        SysFakePointer toFirst = {BLOCK_POINTER, 1, 0};
        SysFakePointer toData = {SECOND_POINTER, 2, c.dataOffset};
        SysFakePrivatePiece pieces[3];
        pieces[0].size = c.blockSize;
        pieces[0].pointers = c.blockPointer && c.blockSize >= BLOCK_POINTER + sizeof(uintptr_t) ? &toFirst : nullptr;
        pieces[0].pointerCount = pieces[0].pointers ? 1 : 0;
        pieces[1].size = c.firstSize;
        pieces[1].pointers = c.firstSize >= SECOND_POINTER + sizeof(uintptr_t) ? &toData : nullptr;
        pieces[1].pointerCount = pieces[1].pointers ? 1 : 0;
        pieces[2].bytes = data.data();
        pieces[2].size = c.dataSize;
        ASSERT_TRUE(ime.SetPrivateData(pieces, 3));

        std::u16string reading;
        int32_t error = -1;
        EXPECT_EQ(ReadPrivateReading(context, &reading, &error), c.readable);
        if (c.readable) {
            EXPECT_EQ(reading.substr(0, 3), u"ㄓㄨㄥ");
            EXPECT_EQ(reading.size(), c.length);
            EXPECT_EQ(error, 1);
        }
    }
}

TEST_F(ImePrivateData, SizesOfWhatAnAddressReaches) {
    SysFakePointer pointer = {0, 1, 8};
    SysFakePrivatePiece pieces[2];
    pieces[0].size = 16;
    pieces[0].pointers = &pointer;
    pieces[0].pointerCount = 1;
    pieces[1].size = 40;
    ASSERT_TRUE(ime.SetPrivateData(pieces, 2));

    SysInputContext* input = SysImmLockImc(context);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(SysImmGetImccSize(input->privateData), 16u);
    const uint8_t* block = static_cast<const uint8_t*>(SysImmLockImcc(input->privateData));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(SysImmGetPrivateSize(block), 16u);
    EXPECT_EQ(SysImmGetPrivateSize(block + 15), 1u);
    EXPECT_EQ(SysImmGetPrivateSize(block + 16), 0u);   // just past the block
    const uint8_t* target = reinterpret_cast<const uint8_t*>(PointerAt(block));
    EXPECT_EQ(SysImmGetPrivateSize(target), 32u);       // 8 bytes into a piece of 40
    EXPECT_EQ(SysImmGetPrivateSize(target - 9), 0u);
    int local = 0;
    EXPECT_EQ(SysImmGetPrivateSize(&local), 0u);
    EXPECT_FALSE(ime.SetPrivateData(pieces, 2));        // not while it is locked
    SysImmUnlockImcc(input->privateData);
    SysImmUnlockImc(context);

    // A pointer that would not fit its piece is refused.
    SysFakePointer outside = {12, 1, 0};
    pieces[0].pointers = &outside;
    EXPECT_FALSE(ime.SetPrivateData(pieces, 2));
    SysFakePointer noPiece = {0, 5, 0};
    pieces[0].pointers = &noPiece;
    EXPECT_FALSE(ime.SetPrivateData(pieces, 2));
}

TEST_F(ImePrivateData, AContextWithoutDataHasAnEmptyBlock) {
    SysInputContext* input = SysImmLockImc(context);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(SysImmGetImccSize(input->privateData), 0u);
    EXPECT_EQ(SysImmLockImcc(input->privateData), nullptr);
    SysImmUnlockImc(context);
    std::u16string reading;
    int32_t error = 0;
    EXPECT_FALSE(ReadPrivateReading(context, &reading, &error));
}

TEST_F(ImePrivateData, ThePrivateNotificationCarriesItsValue) {
    log.Take();
    ASSERT_TRUE(ime.NotifyPrivate(16));
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_IME_NOTIFY, SYS_IMN_PRIVATE, 16)}));
}

}  // namespace
