// Mailing a crash report: an SMTP dialogue on a thread of its own, which the
// crash dialog starts and polls.
#pragma once

#include <cstdint>

struct SysThread;

// Where the reports go. The crash-report service's own values are the
// defaults; deployment and tests may replace them (before a crash).
struct CrashMailService {
    const char* endpoint;     // "host" or "host:port" (port in any C radix; default 25)
    uint32_t timeLimitMs;     // the send's limit
    const char* sender;       // envelope sender and "From:"
    const char* recipients;   // "a; b": one "rcpt to" each
    const char* domain;       // the greeting's domain
};
void CrashMailSetService(const CrashMailService& service);
const CrashMailService& CrashMailGetService();

// The e-mail address of the account the user logs in with, for the reply
// line of the body (at most 127 bytes of UTF-8).
void CrashMailSetReplyAddress(const char16_t* address);

// Size of the request block taken from the end of the report's buffer.
uint32_t CrashMailRequestBytes();

// Fills the request block in the last bytes of the report's buffer (the
// report is cut just before it), then runs the mail dialogue here (returns
// null) or on a new thread, whose handle it returns. The thread's exit code
// is 0 when the server accepted the message, 1 otherwise; it ends by itself
// at the latest when the service's time limit has passed.
SysThread* CrashMailStart(const char* exeName, const char* endpoint, const char* causeTitle, const char* file,
                          int line, const char* notesUtf8, uint32_t capacity, char* report, bool runHere,
                          bool includeReply);

// The result of a mail run here, for the caller that asked for it.
uint32_t CrashMailLastResult();
