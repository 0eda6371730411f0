// What the files of the socket stand-in share; no other module includes this.
#pragma once

#include <cstdint>

namespace ISysWinsock {

// False, with SYS_WSANOTINITIALISED as the last error, before the first
// start and after the last clean-up.
bool CheckStarted();

// Sets the last error and returns SYS_SOCKET_ERROR.
int Fail(uint32_t error);

// Resolves through the installed resolver.
constexpr uint32_t MAX_HOST_ADDRESSES = 35;
uint32_t Resolve(const char* name, uint32_t* addresses, uint32_t* count);

// Writes a host entry for name and its addresses into buffer. Returns 0 or
// SYS_WSAENOBUFS; *needed gets the bytes it takes either way.
uint32_t BuildHostEnt(const char* name, const uint32_t* addresses, uint32_t count, char* buffer,
                      uint32_t bufferBytes, uint32_t* needed);

// The last clean-up: ends the asynchronous lookups.
void CancelAllLookups();

}  // namespace ISysWinsock
