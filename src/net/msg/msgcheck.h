// One answer to server data that fails a handler's checks.
//
// A server's message is outside input: an id that names nothing, a count
// beyond its record, a float that is not finite or a point outside the world
// never reaches a fatal assertion. The handler checks each field before it
// changes anything; a failed check logs the message id and the check at
// severity 2 and drops the message, and the handler returns 1 so that the
// connection goes on. Tests see the failure as an unexpected branch and fail
// (a test that feeds bad data on purpose says so with ZvExpectUnexpected).
//
//   int OnAgentSpeed(const void* record, void*) {
//       const AgentSpeedMsg& msg = *static_cast<const AgentSpeedMsg*>(record);
//       SERVER_CHECK(msg.id, AgentValidate(msg.agentId));
//       SERVER_CHECK(msg.id, std::isfinite(msg.speed) && msg.speed > 0);
//       ...
//       return 1;
//   }
#pragma once

#include <cstdint>

// Logs the failed check of message msgId and reports it; returns false, so
// that it can end an expression.
bool MsgServerDataFault(uint32_t msgId, const char* check, const char* file, int line);

// The message id of a decoded record (its first word).
uint32_t MsgRecordId(const void* record);

// In a receive handler: drops the message when cond fails. The handler
// returns 1 with nothing changed.
#define SERVER_CHECK(msgId, cond)                                              \
    do {                                                                       \
        if (!(cond)) {                                                         \
            MsgServerDataFault((msgId), #cond, __FILE__, __LINE__);            \
            return 1;                                                          \
        }                                                                      \
    } while (0)

// The same check as an expression, for a helper that validates before its
// handler changes anything: true when cond holds, else false after the fault
// is logged.
#define SERVER_VALID(msgId, cond) ((cond) || MsgServerDataFault((msgId), #cond, __FILE__, __LINE__))
