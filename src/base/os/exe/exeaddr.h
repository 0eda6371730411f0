// Socket addresses: the record, its text forms and comparisons, and host
// names resolved asynchronously on the host-lookup thread "ExeLookup".
#pragma once

#include <cstdint>

// The socket address record, 24 bytes. Its first 16 bytes are the socket
// library's IPv4 address as connect takes it; the record is compared and
// copied whole by its users.
struct SockAddr {
    uint16_t family;    // always 2 (IPv4)
    uint16_t port;      // network byte order
    uint32_t addr;      // network byte order
    uint8_t zero[16];
};
static_assert(sizeof(SockAddr) == 24, "the socket address record has 24 bytes");

constexpr uint16_t ADDR_FAMILY_INET = 2;

// Parses a numeric IPv4 address with an optional ":port": up to four
// parts, most significant first, each decimal, 0x hexadecimal or 0-octal and
// at most 255, missing trailing parts 0 ("10.1" is 10.1.0.0); the port in
// any of those bases, else defaultPort. Leading blanks are skipped; a blank
// ends the text. 1 on success; 0 for anything else (0.0.0.0, port 0 or above
// 65535 included), the address then cleared.
int AddrFromString(SockAddr* addr, const char16_t* str, uint32_t defaultPort);

// Format 0 prints the dotted address, 1 the address and ":port". Returns
// the characters written (cut to chars - 1).
constexpr uint32_t ADDR_FORMAT_ADDRESS = 0;
constexpr uint32_t ADDR_FORMAT_ADDRESS_PORT = 1;
uint32_t AddrToString(const SockAddr* addr, char16_t* str, uint32_t chars, uint32_t format);

// -1 or 1 when the address words differ (as stored, compared as unsigned
// native integers), else the difference of the stored port words.
int AddrCompare(const SockAddr* a, const SockAddr* b);
// Whether the addresses are equal; ports are ignored.
bool AddrEqual(const SockAddr* a, const SockAddr* b);

uint32_t AddrGetPort(const SockAddr* addr);   // host byte order
void AddrSetPort(uint32_t port, SockAddr* addr);

// Called on the lookup thread, without any lock, once per lookup: with the
// addresses found (valid only during the call), or with count 0 and a null
// array when the lookup failed, was cancelled or the thread stopped. It
// must not block: later lookups wait behind it.
using AddrLookupProc = void (*)(uintptr_t argument, const char16_t* name, uint32_t count,
                                const SockAddr* addrs);

constexpr uint32_t ADDR_LOOKUP_NAME_CHARS = 128;

// Resolves name (at most 127 characters are kept; a ":port" suffix other
// than 0 replaces defaultPort) and calls lookupProc with the name as passed
// in. *cancelId receives the lookup's odd cancel id.
void AddrLookup(uint32_t* cancelId, AddrLookupProc lookupProc, const char16_t* name, uint32_t defaultPort,
                uintptr_t argument);
// Cancels every pending lookup of lookupProc with that cancel id (0: all of
// them); each one's callback then comes with count 0.
void AddrLookupCancel(AddrLookupProc lookupProc, uint32_t cancelId);
// Stops the lookup thread, waiting at most ms for it; pending lookups end
// with count 0. Runs at process exit; a later lookup starts the thread again.
void AddrLookupShutdown(uint32_t ms);
