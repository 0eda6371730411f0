// The receive side of the login channel: every message the login server
// sends, by id, with the handlers that act on transactions and client
// events. The handlers that need a connection's own record come from the
// connection's module.
#pragma once

#include "net/msg/msgdef.h"

// Registers both tables of the login channel (owner key 0).
void GcLoginRecvRegister(MsgHandler onHello, MsgHandler onAccountData, MsgHandler onDataFile);
