// Character messages sent as a server would, for tests that drive the
// character client's handlers through the real encoder and decoder.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>
#include <vector>

// Acquires the client's channel of the character messages, sizing record
// for its decoded records, and a server channel under serverKey whose send
// rows are the client's receive rows (the agent messages' first when
// withAgentRows). Each key's rows are registered once a process; a key
// keeps the rows it was first opened with. Either channel is null when it
// could not be had.
void CharMsgTestingOpen(uint32_t serverKey, bool withAgentRows, MsgChannel** client, MsgChannel** server,
                        std::vector<uint8_t>* record);
