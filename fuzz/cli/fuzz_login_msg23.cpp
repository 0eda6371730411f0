// The login data file of login message 23 with any bytes: joining the
// pieces never keeps more than a valid file holds, and unpacking never
// crashes, asserts or reads outside the joined bytes; whatever unpacks
// carries the CRC it claims.
//
// Input: one byte giving the piece size (times 64, plus 1), then the bytes
// the server sends.
#include "net/cli/gclogindata.h"

#include "base/rtl/math/crc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_login_msg23.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    const size_t piece = size_t(data[0]) * 64 + 1;
    GcLoginDataBuffer buffer;
    bool refused = false;
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = piece < size - at ? piece : size - at;
        // An exact copy, so that a read past the piece shows.
        std::vector<uint8_t> chunk(data + at, data + at + n);
        refused |= !GcLoginDataAppend(&buffer, chunk.data(), uint32_t(n));
    }
    Check(buffer.bytes.Count() <= GC_LOGIN_DATA_MAX_BYTES);
    Check(refused == (size - 1 > GC_LOGIN_DATA_MAX_BYTES));
    std::vector<uint8_t> joined(buffer.bytes.Ptr(), buffer.bytes.Ptr() + buffer.bytes.Count());
    TArray<uint8_t> unpacked;
    uint32_t crc = 0;
    if (GcLoginDataUnpack(joined.data(), uint32_t(joined.size()), &unpacked, &crc)) {
        Check(unpacked.Count() <= GC_LOGIN_DATA_MAX_UNPACKED);
        Check(CrcCompute(0, unpacked.Ptr(), unpacked.Count()) == crc);
    }
    return 0;
}
