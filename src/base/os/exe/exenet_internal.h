// What the socket and host-lookup files give the rest of the platform layer
// and their tests; no other module includes this.
#pragma once

#include <cstdint>

struct IoApi;

// Start-up: starts the socket library (version 1.1) and fills the socket
// slots of the table. From IoApiInit.
void ExeSocketInit(IoApi* api);
// Stops the socket thread, waiting without time-out. From IoDestroy.
void ExeSocketDestroy();
// The socket library's clean-up. From IoShutdown, after the lookup thread
// stopped.
void ExeSocketCleanup();

// For tests: the next connection id is connectionId + 1 (0 is skipped),
// the next lookup's cancel id cancelId + 2.
void ExeSocketSetLastConnectionId(uint32_t connectionId);
void ExeAddrSetNextCancelId(uint32_t cancelId);
// For tests: the send limit and the largest receive buffer (0: the
// defaults of exesock.h).
void ExeSocketSetLimits(uint32_t sendLimit, uint32_t receiveMax);
