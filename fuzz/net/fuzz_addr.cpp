// Socket address text on arbitrary input: the parser agrees with a plain
// model of its rules built on strtoul, a failure leaves the record cleared,
// a success is a valid IPv4 address and port, and printing it parses back
// to the same record.
//
// Input: two bytes of default port (little-endian; a third byte with bit 0
// set adds 65536, so ports out of range come up too), then the text. Bytes
// below 0x80 are those characters (0 ends the text); the others become
// units from U+0100.
#include "base/os/exe/exeaddr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_addr.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

bool Blank(int c) { return c == ' ' || (c >= 9 && c <= 13); }
bool Digit(int c) { return c >= '0' && c <= '9'; }

// The rules as written, on narrow text, with strtoul doing the numbers.
// Returns 0 or 1 and the address and port in host order.
int Model(const std::string& text, uint32_t defaultPort, uint32_t* address, uint32_t* port) {
    const char* p = text.c_str();
    while (Blank(*p))
        ++p;
    uint32_t parts[4] = {};
    int count = 0;
    for (;;) {
        if (!Digit(*p))
            return 0;
        char* end;
        unsigned long v = std::strtoul(p, &end, 0);
        if (v > 255)
            return 0;
        parts[count++] = uint32_t(v);
        p = end;
        if (!*p || *p == ':' || Blank(*p))
            break;
        if (*p != '.' || count == 4)
            return 0;
        ++p;
    }
    *address = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    if (!*address)
        return 0;
    *port = defaultPort;
    if (*p == ':') {
        ++p;
        if (!Digit(*p))
            return 0;
        char* end;
        unsigned long v = std::strtoul(p, &end, 0);
        if (v > 65535)
            return 0;
        *port = uint32_t(v);
        if (*end && !Blank(*end))
            return 0;
    }
    return *port && *port <= 65535 ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint32_t defaultPort = uint32_t(data[0] | data[1] << 8) + (data[2] & 1 ? 65536 : 0);
    std::u16string wide;
    std::string narrow;   // the same text for the model; non-ASCII units fail there as here
    for (size_t i = 3; i < size && wide.size() < 300; ++i) {
        if (!data[i])
            break;
        wide += data[i] < 0x80 ? char16_t(data[i]) : char16_t(0x100 + data[i]);
        narrow += data[i] < 0x80 ? char(data[i]) : '\x7f';
    }

    SockAddr addr;
    std::memset(&addr, 0xCD, sizeof addr);
    const int result = AddrFromString(&addr, wide.c_str(), defaultPort);
    uint32_t modelAddress = 0, modelPort = 0;
    const int model = Model(narrow, defaultPort, &modelAddress, &modelPort);
    Check(result == model);

    if (!result) {
        const uint8_t zero[sizeof addr] = {};
        Check(std::memcmp(&addr, zero, sizeof addr) == 0);
        return 0;
    }
    Check(addr.family == ADDR_FAMILY_INET);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&addr.addr);
    Check((uint32_t(a[0]) << 24 | a[1] << 16 | a[2] << 8 | a[3]) == modelAddress);
    Check(AddrGetPort(&addr) == modelPort);
    for (uint8_t z : addr.zero)
        Check(z == 0);

    char16_t printed[32];
    const uint32_t chars = AddrToString(&addr, printed, 32, ADDR_FORMAT_ADDRESS_PORT);
    Check(chars > 0 && chars < 32 && !printed[chars]);
    SockAddr back;
    Check(AddrFromString(&back, printed, 1) == 1);
    Check(AddrCompare(&addr, &back) == 0 && AddrEqual(&addr, &back));
    Check(std::memcmp(&addr, &back, sizeof addr) == 0);
    return 0;
}
