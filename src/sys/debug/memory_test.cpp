// Reading memory that may not be there, through the kernel and through the
// pipe fallback, and keeping registered secrets out of every copy.
#include "sys/debug/debug.h"
#include "sys/debug/debug_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace {

// Two pages: the first readable and filled, the second not readable.
class Cliff {
public:
    Cliff() {
        base_ = static_cast<uint8_t*>(mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // Seven is odd, so any 256 consecutive bytes all differ, and a copy shifted by a few bytes
        // cannot compare equal.
        for (size_t i = 0; i < kPage; ++i)
            base_[i] = uint8_t(i * 7 + 1);
        // mprotect takes only a page-aligned address, so kPage has to match the machine's page
        // size for the edge to fall exactly here.
        mprotect(base_ + kPage, kPage, PROT_NONE);
    }
    ~Cliff() { munmap(base_, 2 * kPage); }
    uint8_t* Edge() const { return base_ + kPage; }   // first unreadable byte
    static constexpr size_t kPage = 4096;

private:
    uint8_t* base_;
};

// The parameter picks the way memory is read: false goes through process_vm_readv, true through
// the pipe.
class SysDebugMemory : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { SysDebugUsePipeReads(GetParam()); }
    // The switch is global to the process, so it is put back for the tests that run afterwards.
    void TearDown() override { SysDebugUsePipeReads(false); }
};

TEST_P(SysDebugMemory, ReadabilityFollowsTheMapping) {
    Cliff cliff;
    int local = 5;
    struct Case {
        const char* name;
        const void* address;
        size_t bytes;
        bool readable;
    };
    // An empty range is readable even at null, because the check's loop never runs. The wrapping
    // case starts 3 below the top address, so the copy is cut to 3 bytes, which is not the 16
    // asked for.
    const Case cases[] = {
        {"a local", &local, sizeof(local), true},
        {"empty range anywhere", nullptr, 0, true},
        {"null", nullptr, 1, false},
        {"first page", reinterpret_cast<const void*>(4096), 8, false},
        {"up to the edge", cliff.Edge() - 64, 64, true},
        {"one byte over the edge", cliff.Edge() - 64, 65, false},
        {"past the edge", cliff.Edge(), 1, false},
        {"non-canonical", reinterpret_cast<const void*>(uintptr_t(1) << 63), 8, false},
        {"wraps the address space", reinterpret_cast<const void*>(~uintptr_t(0) - 3), 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SysDebugIsReadable(c.address, c.bytes), c.readable);
    }
}

TEST_P(SysDebugMemory, SafeCopyStopsAtTheFirstUnreadableByte) {
    Cliff cliff;
    // The 0xEE filler shows whether anything was written past the 1000 bytes that lie before the
    // edge.
    std::vector<uint8_t> out(3000, 0xEE);
    size_t copied = SysDebugSafeCopy(out.data(), cliff.Edge() - 1000, out.size());
    EXPECT_EQ(copied, 1000u);
    EXPECT_EQ(std::memcmp(out.data(), cliff.Edge() - 1000, 1000), 0);
    EXPECT_EQ(out[1000], 0xEE);   // nothing written past what was read
    EXPECT_EQ(SysDebugSafeCopy(out.data(), cliff.Edge(), 16), 0u);
    EXPECT_EQ(SysDebugSafeCopy(out.data(), nullptr, 16), 0u);
    // Across more than one page, all readable.
    std::vector<uint8_t> big(3 * 4096 + 17);
    // 12305 bytes span at least four pages, so the pipe needs several rounds, each ending at a
    // page boundary.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i);
    std::vector<uint8_t> copy(big.size());
    EXPECT_EQ(SysDebugSafeCopy(copy.data(), big.data(), big.size()), big.size());
    EXPECT_EQ(copy, big);
}

TEST_P(SysDebugMemory, SecretsComeOutAsZeros) {
    char buffer[64];
    for (size_t i = 0; i < sizeof(buffer); ++i)
        buffer[i] = char('a' + i % 26);
    char password[] = "hunter2-session-key";
    ASSERT_TRUE(SysDebugRegisterSecret(buffer + 10, 8));
    // sizeof counts the terminating zero, so 20 bytes are covered.
    ASSERT_TRUE(SysDebugRegisterSecret(password, sizeof(password)));

    char out[64];
    ASSERT_EQ(SysDebugSafeCopy(out, buffer, sizeof(out)), sizeof(out));
    // The secret covers buffer[10] to buffer[17], and its neighbours on both sides must survive.
    for (size_t i = 0; i < sizeof(out); ++i)
        EXPECT_EQ(out[i], i >= 10 && i < 18 ? 0 : buffer[i]) << i;
    // A copy that starts inside a secret, and one that ends inside it.
    ASSERT_EQ(SysDebugSafeCopy(out, buffer + 14, 8), 8u);
    // This copy covers buffer[14] to buffer[21], so only its first four bytes overlap the secret.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], i < 4 ? 0 : buffer[14 + i]) << i;
    // Now buffer[4] to buffer[11] is copied, and the overlap is the last two bytes, out[6] and
    // out[7].
    ASSERT_EQ(SysDebugSafeCopy(out, buffer + 4, 8), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], i < 6 ? buffer[4 + i] : 0) << i;
    char pw[sizeof(password)];
    ASSERT_EQ(SysDebugSafeCopy(pw, password, sizeof(pw)), sizeof(pw));
    EXPECT_EQ(std::memcmp(pw, std::string(sizeof(pw), '\0').data(), sizeof(pw)), 0);
    // The memory itself is untouched.
    EXPECT_STREQ(password, "hunter2-session-key");

    // Ranges are released by start address alone. Both arrays live on the stack, so a slot left
    // behind would blank whatever used those addresses next.
    SysDebugUnregisterSecret(buffer + 10);
    SysDebugUnregisterSecret(password);
    ASSERT_EQ(SysDebugSafeCopy(out, buffer, sizeof(out)), sizeof(out));
    EXPECT_EQ(std::memcmp(out, buffer, sizeof(out)), 0);
}

INSTANTIATE_TEST_SUITE_P(ThroughKernelAndPipe, SysDebugMemory, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The suffix tells the two runs of each test apart in the results.
                             return info.param ? std::string("Pipe") : std::string("Kernel");
                         });

TEST(SysDebugSecrets, RegistryIsBoundedAndRefusesEmptyRanges) {
    // One area more than there are slots, so the last registration has to be refused. The count
    // below holds only if earlier tests released all their slots.
    static char areas[SYS_DEBUG_MAX_SECRETS + 1][4];
    EXPECT_FALSE(SysDebugRegisterSecret(nullptr, 4));
    EXPECT_FALSE(SysDebugRegisterSecret(areas[0], 0));
    uint32_t registered = 0;
    for (auto& area : areas)
        registered += SysDebugRegisterSecret(area, sizeof(area)) ? 1 : 0;
    EXPECT_EQ(registered, SYS_DEBUG_MAX_SECRETS);
    // A freed slot takes the next range.
    SysDebugUnregisterSecret(areas[3]);
    // This is the area that was refused above; it fits now in the slot areas[3] gave up.
    EXPECT_TRUE(SysDebugRegisterSecret(areas[SYS_DEBUG_MAX_SECRETS], 4));
    // areas[3] is already gone, so its turn matches no slot and does nothing.
    for (auto& area : areas)
        SysDebugUnregisterSecret(area);
    // Unregistering what was never registered changes nothing.
    SysDebugUnregisterSecret(areas[0]);
    EXPECT_TRUE(SysDebugRegisterSecret(areas[0], 4));
    SysDebugUnregisterSecret(areas[0]);
}

}  // namespace
