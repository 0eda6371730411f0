// The login channel's message definitions, both directions: what the
// client sends the login server and what the server sends back. The client
// registers them with its handlers; the test peer and the tests register the
// same rows mirrored (what the client sends is what the server receives).
#pragma once

#include "net/msg/msgdef.h"
#include "net/msg/msgloginmsgs.h"

#include <cstdint>

constexpr uint32_t MSG_LOGIN_CHANNEL = 3;
