// The diagnostic log.
//
// A message has a severity (LOG_SEVERITY_*) and printf-style text; the formatted
// wide line (at most 1023 characters) goes to up to four sinks. No sink
// writes a file while the program runs: the system's only sink is the
// buffering sink, which keeps lines in memory while a log reader is open, so
// that a crash report can copy the recent log.
//
// The log never carries secrets: a module that holds a password, token or
// key registers it with LogAddSecret, and every line has each registered
// secret replaced by LOG_SECRET_MASK before any sink, the buffer or the
// repeat filter sees it. Log the surrounding facts, never the secret itself.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

constexpr int LOG_NUM_LOGTYPES = 4;
// The severities, from routine to fatal.
constexpr int LOG_SEVERITY_INFO = 0;
constexpr int LOG_SEVERITY_WARNING = 1;
constexpr int LOG_SEVERITY_ERROR = 2;
constexpr int LOG_SEVERITY_CRITICAL = 3;
constexpr unsigned LOG_LINE_CHARS = 1024;     // terminator included
constexpr unsigned LOG_SINKS = 4;
constexpr uint32_t LOG_REPEAT_MS = 10000;     // LogMsgLimited's quiet time
// The memory the buffered lines may take; beyond it the oldest lines go,
// read or not (except the one each reader holds). Half a megabyte is several
// thousand lines of ordinary length, more than a crash report shows.
constexpr size_t LOG_HISTORY_BYTES = 512 * 1024;
// What stands in a line where a registered secret was.
#define LOG_SECRET_MASK u"[secret]"

void LogMsg(int severity, const char* format, ...);
void LogMsg(int severity, const char16_t* format, ...);
void LogMsgV(int severity, const char16_t* format, va_list argListPtr);

// Drops the message when the same file and line logged the same text less
// than LOG_REPEAT_MS ago (by TimeGetMs).
void LogMsgLimited(int severity, const char* file, int line, const char* format, ...);
void LogMsgLimited(int severity, const char* file, int line, const char16_t* format, ...);

// A sink receives every line, on the logging thread, outside the log's lock.
// False when all LOG_SINKS slots are taken.
using LogSink = void (*)(int severity, const char16_t* text);
bool LogAddSink(LogSink sink);
void LogRemoveSink(LogSink sink);

// Readers of the buffered log. LOG_QUEUE_ALL: also the lines buffered before
// the reader opened (otherwise only later ones). A read returns the next line
// and its severity, or null (severity LOG_SEVERITY_NONE) when the reader has
// seen every line; the text stays valid until the reader's next read or close.
struct LogQueue;
constexpr uint32_t LOG_QUEUE_ALL = 1;
constexpr int LOG_SEVERITY_NONE = 4;   // no line, not a message severity
LogQueue* LogQueueOpen(uint32_t flags);
const char16_t* LogQueueRead(LogQueue* logQ, int* severity);
void LogQueueClose(LogQueue* logQ);

// Registers text that must never appear in the log and returns its id for
// LogRemoveSecret (0 for an empty text, which nothing needs to hide). The
// log keeps its own copy and wipes it on removal; a narrow text is taken as
// UTF-8, as narrow log lines are.
uint32_t LogAddSecret(const char16_t* secret);
uint32_t LogAddSecret(const char* secret);
void LogRemoveSecret(uint32_t id);
