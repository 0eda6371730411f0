// Window records and requests come from other processes' files and
// datagrams: any bytes must parse or be refused, and what parses must
// encode back to the same bytes.
#include "sys/user/window_record.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ISysUser::WindowRecord record;
    if (ISysUser::ParseWindowRecord(data, size, &record)) {
        std::string again = ISysUser::EncodeWindowRecord(record);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
            std::abort();
    }
    ISysUser::WindowRequest request;
    if (ISysUser::ParseWindowRequest(data, size, &request)) {
        uint8_t again[ISysUser::kRequestSize];
        ISysUser::EncodeWindowRequest(request, again);
        if (std::memcmp(again, data, sizeof(again)) != 0)
            std::abort();
    }
    return 0;
}
