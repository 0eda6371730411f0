#include "base/rtl/log/log.h"

#include "core/error/error.h"
#include "base/rtl/container/list.h"
#include "base/rtl/mem/lock.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "base/rtl/context/clienttime.h"

#include <cstddef>
#include <new>

// A reader is a marker in the list of buffered lines: the lines after it are
// the ones it has not read yet.
struct LogQueue {
    TLink link;
    int severity;     // LOG_SEVERITY_NONE for a marker
    bool returned;    // marker: the line after it was the last one read
    size_t bytes;     // line: what it counts against the history
    char16_t text[1]; // line: terminated
};

namespace {

using LogEntry = LogQueue;

struct LogRepeat {
    TLink link;
    const char* file;
    int line;
    uint32_t time;
    char16_t text[1];
};

struct LogSecret {
    TLink link;
    uint32_t id;
    unsigned chars;
    char16_t text[1];
};

struct LogState {
    Lock lock;
    LogSink sinks[LOG_SINKS] = {};
    TList<LogEntry> buffered{&LogEntry::link};
    size_t bufferedBytes = 0;
    uint32_t readers = 0;
    TList<LogRepeat> repeats{&LogRepeat::link};
    TList<LogSecret> secrets{&LogSecret::link};   // longest first
    uint32_t lastSecretId = 0;

    LogState() { LockInit(&lock); }
};

// Made on first use and never destroyed: any static initialiser or exit
// routine may log.
LogState& State() {
    static LogState* s_state = new LogState;
    return *s_state;
}

class LogLock {
public:
    LogLock() : m_state(State()) { LockEnter(&m_state.lock); }
    ~LogLock() { LockLeave(&m_state.lock); }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

private:
    LogState& m_state;
};

template <class T>
T* AllocWithText(const char16_t* text, unsigned chars) {
    size_t bytes = offsetof(T, text) + (size_t(chars) + 1) * sizeof(char16_t);
    T* node = new (MEM_ALLOC(bytes)) T;
    MemCopy(node->text, text, size_t(chars) * sizeof(char16_t));
    node->text[chars] = 0;
    return node;
}

template <class T>
void FreeNode(T* node) {
    node->~T();
    MemFree(node);
}

void FreeLine(LogState& state, LogEntry* line) {
    state.bufferedBytes -= line->bytes;
    FreeNode(line);
}

// ---------------------------------------------------------------------------
// Secrets

// Appends up to chars characters of text to line[*len], keeping the line
// within LOG_LINE_CHARS - 1 characters.
void Append(char16_t* line, unsigned* len, const char16_t* text, unsigned chars) {
    unsigned room = LOG_LINE_CHARS - 1 - *len;
    if (chars > room)
        chars = room;
    MemCopy(line + *len, text, size_t(chars) * sizeof(char16_t));
    *len += chars;
}

constexpr unsigned MASK_CHARS = sizeof(LOG_SECRET_MASK) / sizeof(char16_t) - 1;

// Replaces every registered secret in the line; when the line may have been
// cut short, also a tail that begins a secret. Under the log's lock.
void ScrubSecrets(LogState& state, char16_t* line, bool maybeCut) {
    LOCK_ASSERT_HELD(&state.lock);
    for (LogSecret* secret = state.secrets.Head(); secret; secret = state.secrets.Next(secret)) {
        if (!StrStr(line, secret->text))
            continue;
        char16_t out[LOG_LINE_CHARS];
        unsigned len = 0;
        const char16_t* from = line;
        for (const char16_t* hit; (hit = StrStr(from, secret->text)) != nullptr;
             from = hit + secret->chars) {
            Append(out, &len, from, unsigned(hit - from));
            Append(out, &len, LOG_SECRET_MASK, MASK_CHARS);
        }
        Append(out, &len, from, StrLen(from));
        out[len] = 0;
        MemCopy(line, out, (size_t(len) + 1) * sizeof(char16_t));
    }
    if (!maybeCut)
        return;
    // A line cut in the middle of a secret ends with the secret's beginning.
    unsigned len = StrLen(line);
    unsigned cut = 0;
    for (LogSecret* secret = state.secrets.Head(); secret; secret = state.secrets.Next(secret)) {
        unsigned most = secret->chars - 1 < len ? secret->chars - 1 : len;
        for (unsigned tail = most; tail > cut; --tail) {
            if (MemCmp(line + len - tail, secret->text, tail * sizeof(char16_t)) == 0) {
                cut = tail;
                break;
            }
        }
    }
    if (cut) {
        len -= cut;
        Append(line, &len, LOG_SECRET_MASK, MASK_CHARS);
        line[len] = 0;
    }
}

// ---------------------------------------------------------------------------
// Buffering

// Drops the oldest lines until the history fits, keeping each line that a
// reader returned last (its text is still in the reader's hands).
void TrimHistory(LogState& state) {
    bool pinned = false;
    LogEntry* next;
    for (LogEntry* entry = state.buffered.Head();
         entry && state.bufferedBytes > LOG_HISTORY_BYTES; entry = next) {
        next = state.buffered.Next(entry);
        if (entry->severity == LOG_SEVERITY_NONE) {
            pinned = pinned || entry->returned;
            continue;
        }
        if (pinned) {
            pinned = false;
            continue;
        }
        FreeLine(state, entry);
    }
}

void BufferingSink(int severity, const char16_t* text) {
    LogState& state = State();
    LogLock hold;
    // A line that raced with the last reader's close has nobody to read it.
    if (!state.readers)
        return;
    unsigned chars = StrLen(text);
    LogEntry* line = AllocWithText<LogEntry>(text, chars);
    line->severity = severity;
    line->returned = false;
    line->bytes = offsetof(LogEntry, text) + (size_t(chars) + 1) * sizeof(char16_t);
    state.buffered.Link(line, LIST_LINK_BEFORE);
    state.bufferedBytes += line->bytes;
    TrimHistory(state);
}

// Frees the lines that every reader has passed.
void Prune(LogState& state) {
    for (LogEntry* entry = state.buffered.Head();
         entry && entry->severity != LOG_SEVERITY_NONE; entry = state.buffered.Head())
        FreeLine(state, entry);
}

bool AddSinkLocked(LogState& state, LogSink sink) {
    LOCK_ASSERT_HELD(&state.lock);
    for (LogSink& slot : state.sinks) {
        if (!slot) {
            slot = sink;
            return true;
        }
    }
    return false;
}

void RemoveSinkLocked(LogState& state, LogSink sink) {
    LOCK_ASSERT_HELD(&state.lock);
    for (LogSink& slot : state.sinks) {
        if (slot == sink) {
            slot = nullptr;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Delivery

bool SameSource(const char* a, const char* b) { return a == b || (a && b && StrCmp(a, b) == 0); }

// True when the same place logged the same text within the quiet time; the
// entry's time is not refreshed, so the message passes again once it ages out.
bool IsRepeat(LogState& state, const char* file, int line, const char16_t* text, uint32_t now) {
    while (LogRepeat* head = state.repeats.Head()) {
        if (now - head->time < LOG_REPEAT_MS)
            break;
        FreeNode(head);
    }
    for (LogRepeat* entry = state.repeats.Head(); entry; entry = state.repeats.Next(entry)) {
        if (entry->line == line && SameSource(entry->file, file) && StrCmp(entry->text, text) == 0)
            return true;
    }
    LogRepeat* entry = AllocWithText<LogRepeat>(text, StrLen(text));
    entry->file = file;
    entry->line = line;
    entry->time = now;
    state.repeats.Link(entry, LIST_LINK_BEFORE);
    return false;
}

struct Source {
    const char* file;
    int line;
};

// Hands a finished line to the sinks. The line is scrubbed in place first;
// with a source, the repeat filter may drop it.
void Deliver(int severity, char16_t* text, bool maybeCut, const Source* limited) {
    LogState& state = State();
    uint32_t now = limited ? TimeGetMs() : 0;
    LogSink sinks[LOG_SINKS];
    {
        LogLock hold;
        ScrubSecrets(state, text, maybeCut);
        if (limited && IsRepeat(state, limited->file, limited->line, text, now))
            return;
        for (unsigned i = 0; i < LOG_SINKS; ++i)
            sinks[i] = state.sinks[i];
    }
    for (LogSink sink : sinks) {
        if (sink)
            sink(severity, text);
    }
}

void AssertSeverity(int severity) { ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES); }

// Output cut by the formatter fills the buffer exactly.
bool MaybeCut(int written) { return written >= int(LOG_LINE_CHARS - 1); }

void DeliverNarrow(int severity, const char* format, va_list args, const Source* limited) {
    char narrow[LOG_LINE_CHARS];
    bool maybeCut = MaybeCut(StrPrintfV(narrow, LOG_LINE_CHARS, format, args));
    // The system's 8-bit code page is UTF-8.
    char16_t wide[LOG_LINE_CHARS];
    StrFromUtf8(wide, narrow, LOG_LINE_CHARS);
    Deliver(severity, wide, maybeCut, limited);
}

void DeliverWide(int severity, const char16_t* format, va_list args, const Source* limited) {
    char16_t wide[LOG_LINE_CHARS];
    bool maybeCut = MaybeCut(StrPrintfV(wide, LOG_LINE_CHARS, format, args));
    Deliver(severity, wide, maybeCut, limited);
}

}  // namespace

void LogMsg(int severity, const char* format, ...) {
    ASSERT(format);
    AssertSeverity(severity);
    va_list args;
    va_start(args, format);
    DeliverNarrow(severity, format, args, nullptr);
    va_end(args);
}

void LogMsg(int severity, const char16_t* format, ...) {
    ASSERT(format);
    AssertSeverity(severity);
    va_list args;
    va_start(args, format);
    DeliverWide(severity, format, args, nullptr);
    va_end(args);
}

void LogMsgV(int severity, const char16_t* format, va_list argListPtr) {
    ASSERT(format);
    AssertSeverity(severity);
    DeliverWide(severity, format, argListPtr, nullptr);
}

void LogMsgLimited(int severity, const char* file, int line, const char* format, ...) {
    ASSERT(format);
    AssertSeverity(severity);
    Source source{file, line};
    va_list args;
    va_start(args, format);
    DeliverNarrow(severity, format, args, &source);
    va_end(args);
}

void LogMsgLimited(int severity, const char* file, int line, const char16_t* format, ...) {
    ASSERT(format);
    AssertSeverity(severity);
    Source source{file, line};
    va_list args;
    va_start(args, format);
    DeliverWide(severity, format, args, &source);
    va_end(args);
}

bool LogAddSink(LogSink sink) {
    ASSERT(sink);
    LogState& state = State();
    LogLock hold;
    return AddSinkLocked(state, sink);
}

void LogRemoveSink(LogSink sink) {
    LogState& state = State();
    LogLock hold;
    RemoveSinkLocked(state, sink);
}

LogQueue* LogQueueOpen(uint32_t flags) {
    LogState& state = State();
    LogQueue* logQ = new (MEM_ALLOC(sizeof(LogQueue))) LogQueue;
    logQ->severity = LOG_SEVERITY_NONE;
    logQ->returned = false;
    logQ->bytes = 0;
    logQ->text[0] = 0;
    LogLock hold;
    state.buffered.Link(logQ, (flags & LOG_QUEUE_ALL) ? LIST_LINK_AFTER : LIST_LINK_BEFORE);
    if (!state.readers++)
        ALWAYS(AddSinkLocked(state, BufferingSink));
    return logQ;
}

const char16_t* LogQueueRead(LogQueue* logQ, int* severity) {
    ASSERT(logQ);
    LogState& state = State();
    LogLock hold;
    bool skip = logQ->returned;
    LogEntry* result = nullptr;
    for (LogEntry* entry = state.buffered.Next(logQ); entry; entry = state.buffered.Next(entry)) {
        if (entry->severity == LOG_SEVERITY_NONE)
            continue;
        if (skip) {
            skip = false;
            continue;
        }
        result = entry;
        break;
    }
    // Before the result (or at the tail), so that the result stays in the
    // list, and alive, until this reader moves on.
    state.buffered.Link(logQ, LIST_LINK_BEFORE, result);
    Prune(state);
    logQ->returned = result != nullptr;
    *severity = result ? result->severity : LOG_SEVERITY_NONE;
    return result ? result->text : nullptr;
}

void LogQueueClose(LogQueue* logQ) {
    ASSERT(logQ);
    LogState& state = State();
    LogLock hold;
    FreeNode(logQ);
    Prune(state);
    if (!--state.readers)
        RemoveSinkLocked(state, BufferingSink);
}

uint32_t LogAddSecret(const char16_t* secret) {
    ASSERT(secret);
    unsigned chars = StrLen(secret);
    if (!chars)
        return 0;
    LogState& state = State();
    LogSecret* entry = AllocWithText<LogSecret>(secret, chars);
    entry->chars = chars;
    LogLock hold;
    entry->id = ++state.lastSecretId ? state.lastSecretId : ++state.lastSecretId;
    // Longest first: a secret that contains another is masked whole.
    LogSecret* shorter = state.secrets.Head();
    while (shorter && shorter->chars >= chars)
        shorter = state.secrets.Next(shorter);
    state.secrets.Link(entry, LIST_LINK_BEFORE, shorter);
    return entry->id;
}

uint32_t LogAddSecret(const char* secret) {
    ASSERT(secret);
    unsigned bytes = StrLen(secret);
    if (!bytes)
        return 0;
    // UTF-8 never has fewer bytes than UTF-16 has units.
    char16_t* wide = static_cast<char16_t*>(MEM_ALLOC((size_t(bytes) + 1) * sizeof(char16_t)));
    StrFromUtf8(wide, secret, bytes + 1);
    uint32_t id = LogAddSecret(wide);
    MemZero(wide, (size_t(bytes) + 1) * sizeof(char16_t));
    MemFree(wide);
    return id;
}

void LogRemoveSecret(uint32_t id) {
    if (!id)
        return;
    LogState& state = State();
    LogLock hold;
    for (LogSecret* entry = state.secrets.Head(); entry; entry = state.secrets.Next(entry)) {
        if (entry->id == id) {
            MemZero(entry->text, size_t(entry->chars) * sizeof(char16_t));
            FreeNode(entry);
            return;
        }
    }
}
