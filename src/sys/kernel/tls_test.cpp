/*
 * Checks that slot values are separate per thread, that new slots start null and that failures set
 * the last error.
 */
#include "sys/kernel/lasterror.h"
#include "sys/kernel/tls.h"

#include "testing/zv_test.h"

#include <thread>

namespace {

TEST(Tls, EachThreadSeesItsOwnValue) {
    uint32_t index = SysTlsAlloc();
    ASSERT_NE(index, SYS_TLS_OUT_OF_INDEXES);
    EXPECT_EQ(SysTlsGetValue(index), nullptr);
    int mine = 1, theirs = 2;
    ASSERT_TRUE(SysTlsSetValue(index, &mine));
    std::thread([&] {
        EXPECT_EQ(SysTlsGetValue(index), nullptr) << "a new thread starts with null";
        SysTlsSetValue(index, &theirs);
        EXPECT_EQ(SysTlsGetValue(index), &theirs);
    }).join();
    // Read after the other thread stored its own pointer in the same slot, so a shared value would
    // show here.
    EXPECT_EQ(SysTlsGetValue(index), &mine);
    EXPECT_TRUE(SysTlsFree(index));
}

TEST(Tls, ANewSlotStartsNullEvenWhereAFreedOneHadAValue) {
    uint32_t first = SysTlsAlloc();
    int value = 0;
    SysTlsSetValue(first, &value);
    SysTlsFree(first);
    // The system may hand out the same key again; the old pointer must not show through.
    uint32_t second = SysTlsAlloc();
    ASSERT_NE(second, SYS_TLS_OUT_OF_INDEXES);
    // A planted error proves that the read itself resets it to success.
    SysSetLastError(123);
    EXPECT_EQ(SysTlsGetValue(second), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_SUCCESS) << "a null value must read as success";
    SysTlsFree(second);
}

TEST(Tls, FreeingAnUnusedSlotFails) {
    uint32_t index = SysTlsAlloc();
    ASSERT_TRUE(SysTlsFree(index));
    EXPECT_FALSE(SysTlsFree(index));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
}

}  // namespace
