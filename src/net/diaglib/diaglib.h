// The network diagnostic tool ("-diag"): six network and system tests run one
// after the other on a thread of their own, everything they print gathered
// into the text report "NetworkDiag.log", which the player may then open.
//
// It runs before the archive, the preferences and the event contexts exist:
// it needs only the platform layer (threads, host lookups, sockets, child
// programs and the file layer).
#pragma once

#include <cstdint>

struct HandleRecord;
using HProfile = HandleRecord*;

constexpr char16_t DIAG_LOG_NAME[] = u"NetworkDiag.log";

// Reads section [Diag] of the deployment settings: the targets of the tests.
//   EchoHost      the web service that echoes the caller's public address
//                 (HTTP, port 80 unless the value ends in ":port")
//   ServerHostN   N = 1 to 4: the servers whose ports 6112 and 80 are tried
//   RouteHost     the host whose route is traced
// A value that is no host name (letters, digits, '-', '.' and an optional
// ":port") is ignored and logged. Until read, names under the deployment's
// service domains (DnsLoadSettings) and a reserved example domain stand in.
void DiagLoadSettings(HProfile profile);

// Runs the tool with its console front end (standing in for the dialog) and
// writes the report to logPath. Returns when it closes: 1 when the player
// chose to view the results (the report is then opened), else 0.
int DiagRun(const char16_t* logPath);
// A close request (the terminal's, the session's): the running DiagRun, if
// any, ends at whatever stage it is (the tests cancelled while they run),
// as closing the dialog would. Any thread.
void DiagRequestClose();
