// The crash-report mail: the request block at the end of the report buffer
// and the SMTP dialogue that sends it.
#include "base/os/errdump/crashmail.h"

#include "base/os/errdump/crashmail_net.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/thread.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The crash-report service's own addresses.
CrashMailService s_service = {
    "crashmail.morwick.example:25", 60000, "crash@morwick.example", "crash-reports@morwick.example",
    "morwick.example",
};

// UTF-8. While it is empty, the service's sender address is used in its place.
char s_replyAddress[128];
// 0 once a message was accepted, 1 for failure and also before the first run. Only runs on the
// calling thread store it; a mail thread hands its result back as its return value.
uint32_t s_lastResult = 1;

// Lives at the tail of the caller's report buffer, so starting a mail needs no allocation here.
// The report member points to the head of that same buffer.
struct CrashMailRequest {
    const char* report;
    uint32_t port;
    uint32_t timeLimitMs;
    char host[128];
    // Shown in the message body only; the envelope and the From header use the service's sender.
    char reply[128];
    char subject[512];
    char notes[1554];
};

constexpr uint32_t kBufferBytes = 1460;

// The body goes through the data phase: a line that starts with "." gets a
// second one, so that no text of the report or the notes can end the message
// early (or smuggle commands after it).
bool SendStuffed(CrashMailNet* net, const char* text, bool* atLineStart) {
    // Text goes out in runs. At a dot that opens a line, the run so far is sent, then an extra
    // dot, and the next run begins with the original dot: "a\n.b" goes out as "a\n", "." and ".b".
    // The caller's flag carries the line state from one text to the next.
    const char* run = text;
    for (const char* p = text; *p; ++p) {
        if (*atLineStart && *p == '.') {
            if (!CrashMailNetSend(net, run, size_t(p - run)) || !CrashMailNetSend(net, ".", 1))
                return false;
            run = p;
        }
        *atLineStart = *p == '\n';
    }
    return CrashMailNetSend(net, run, strlen(run));
}

// Sends the pieces unchanged, with no dots doubled, which commands and the closing dot line need.
bool SendPieces(CrashMailNet* net, std::initializer_list<const char*> pieces) {
    for (const char* piece : pieces) {
        if (!CrashMailNetSend(net, piece, strlen(piece)))
            return false;
    }
    return true;
}

// "?" matches any character.
bool Matches(const char* line, const char* pattern) {
    // Does not look for the end of the line, so the caller must make sure it is at least as long
    // as the pattern.
    for (; *pattern; ++pattern, ++line) {
        if (*pattern != '?' && *pattern != *line)
            return false;
    }
    return true;
}

// A final reply line that refuses (4xx, 5xx): the exchange cannot go on.
bool IsRefusal(const char* line, const char* end) {
    // The end is the newline, so a bare "550\r\n" still has four characters. A "550-" line is only
    // a continuation and is passed over until the final line arrives.
    return end - line >= 4 && (line[0] == '4' || line[0] == '5') && (line[3] == ' ' || line[3] == '\r');
}

// Copies the next recipient of the list into `one`; false when none is left.
bool NextRecipient(const char** cursor, char* one, size_t room) {
    const char* p = *cursor;
    while (*p == ' ')
        ++p;
    if (!*p)
        return false;
    const char* end = strchr(p, ';');
    size_t n = end ? size_t(end - p) : strlen(p);
    // An address too long for the buffer is cut, but the cursor still moves past all of it.
    size_t copy = n < room - 1 ? n : room - 1;
    memcpy(one, p, copy);
    one[copy] = 0;
    *cursor = end ? end + 1 : p + n;
    return true;
}

// Works on its own copy of the cursor, so looking ahead does not use up the caller's list.
bool HasRecipientAfter(const char* cursor) {
    char one[128];
    return NextRecipient(&cursor, one, sizeof(one));
}

// Runs the dialogue as a small state machine: each state waits for a matching reply, sends the
// next command and moves on. Returns 0 only if the server accepted the message itself, and 1 for a
// refusal, a lost connection or a failed send.
uint32_t RunMail(const CrashMailRequest* request) {
    const CrashMailService& service = s_service;
    CrashMailNet net;
    // One deadline is set for the whole exchange and is not renewed for each reply.
    net.deadlineMs = CrashMailNowMs() + request->timeLimitMs;
    if (!CrashMailNetConnect(&net, request->host, uint16_t(request->port))) {
        CrashMailNetClose(&net);
        return 1;
    }
    if (request->port != 25 && !CrashMailNetSend(&net, "\x08", 1)) {
        CrashMailNetClose(&net);
        return 1;
    }

    char buffer[kBufferBytes + 1];
    size_t held = 0;
    int state = 0;
    bool accepted = false;
    bool done = false;
    const char* recipients = service.recipients;
    while (!done) {
        // Complete lines only: a reply split over receives matches once its
        // line has arrived.
        const char* pattern = state == 4 ? "354 " : "2?? ";
        bool matched = false;
        size_t start = 0;
        // Goes through the complete lines until one matches or refuses. Others, such as "250-"
        // continuation lines, are used up without effect.
        for (;;) {
            char* nl = static_cast<char*>(memchr(buffer + start, '\n', held - start));
            if (!nl)
                break;
            const char* line = buffer + start;
            start = size_t(nl - buffer) + 1;
            if (IsRefusal(line, nl)) {
                done = true;
                break;
            }
            // Both patterns have four characters, so this length check keeps Matches within the
            // line.
            if (nl - line >= 4 && Matches(line, pattern)) {
                matched = true;
                break;
            }
        }
        // Drops the lines already read and keeps the rest, which may be the first part of a reply
        // still arriving.
        memmove(buffer, buffer + start, held - start);
        held -= start;
        if (done)
            break;
        if (!matched) {
            // Without this reset a full buffer would leave no room, and the receive below would be
            // asked for zero bytes.
            if (held == kBufferBytes)
                held = 0;   // a line longer than the buffer is no reply of ours
            long n = CrashMailNetReceive(&net, buffer + held, kBufferBytes - held);
            if (n <= 0)
                break;
            held += size_t(n);
            continue;
        }
        bool sent = true;
        switch (state) {
        case 0:
            sent = SendPieces(&net, {"helo ", service.domain, "\r\n"});
            state = 1;
            break;
        case 1:
            sent = SendPieces(&net, {"mail from:<", service.sender, ">\r\n"});
            state = 2;
            break;
        case 2: {
            char one[128];
            // An empty recipient list ends the dialogue with nothing accepted.
            if (!NextRecipient(&recipients, one, sizeof(one))) {
                done = true;
                break;
            }
            sent = SendPieces(&net, {"rcpt to:<", one, ">\r\n"});
            // State 2 repeats for each further recipient. With "a;b", the first pass sends a and
            // stays, the second sends b and moves on to data.
            state = HasRecipientAfter(recipients) ? 2 : 3;
            break;
        }
        case 3:
            sent = SendPieces(&net, {"data\r\n"});
            state = 4;
            break;
        case 4: {
            // The headers end with a blank line, so the report starts at a line start and a
            // leading dot must be doubled.
            bool lineStart = true;
            // The chain stops at the first failed send. The final dot line goes through SendPieces
            // because SendStuffed would double its dot and the message would not end.
            sent = SendPieces(&net, {"From: ", service.sender, " <", service.sender, ">\r\nTo: ", service.recipients,
                                     "\r\nSubject: ", request->subject,
                                     "\r\nContent-Type: text/plain; charset=\"utf-8\"", "\r\n\r\n"}) &&
                   SendStuffed(&net, request->report, &lineStart) &&
                   SendStuffed(&net, "\r\n*--> Email from <--*\r\n", &lineStart) &&
                   SendStuffed(&net, request->reply, &lineStart) && SendStuffed(&net, "\r\n\r\n", &lineStart) &&
                   SendStuffed(&net, request->notes, &lineStart) && SendPieces(&net, {"\r\n.\r\n"});
            state = 5;
            break;
        }
        case 5:
            // The reply to the message itself: only now is it accepted.
            accepted = true;
            // The outcome is already settled, so a failure to send this is ignored.
            SendPieces(&net, {"quit\r\n"});
            done = true;
            break;
        }
        if (!sent)
            break;
    }
    CrashMailNetClose(&net);
    return accepted ? 0 : 1;
}

uint32_t MailThread(void* argument) {
    return RunMail(static_cast<const CrashMailRequest*>(argument));
}

// Accepts both separators: "src\\os/a.cpp" gives "a.cpp", and a path without any comes back whole.
const char* AfterLastSeparator(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    return name;
}

}  // namespace

// RunMail reads these settings while it runs, so set them before CrashMailStart.
void CrashMailSetService(const CrashMailService& service) {
    s_service = service;
}

const CrashMailService& CrashMailGetService() {
    return s_service;
}

// Null counts as empty and brings back the default sender.
void CrashMailSetReplyAddress(const char16_t* address) {
    StrToUtf8(s_replyAddress, address ? address : u"", sizeof(s_replyAddress));
}

// Lets the caller size the report buffer. CrashMailStart needs at least 8 bytes more than this.
uint32_t CrashMailRequestBytes() {
    return uint32_t(sizeof(CrashMailRequest));
}

uint32_t CrashMailLastResult() {
    return s_lastResult;
}

// The end of the report buffer is overwritten by the request. Null means either that the buffer
// was too small or that the mail ran here, in which case CrashMailLastResult has the outcome.
SysThread* CrashMailStart(const char* exeName, const char* endpoint, const char* causeTitle, const char* file,
                          int line, const char* notesUtf8, uint32_t capacity, char* report, bool runHere,
                          bool includeReply) {
    if (capacity < sizeof(CrashMailRequest) + 8)
        return nullptr;
    // Rounds down to a multiple of 8, for instance from 1005 to 1000. That costs at most 7 bytes,
    // so the 8 spare ones checked above leave room for the terminator before the request.
    uintptr_t at = (reinterpret_cast<uintptr_t>(report) + capacity - sizeof(CrashMailRequest)) & ~uintptr_t(7);
    CrashMailRequest* request = reinterpret_cast<CrashMailRequest*>(at);
    reinterpret_cast<char*>(at)[-1] = 0;   // the mailed report ends here
    memset(request, 0, sizeof(*request));
    request->report = report;
    request->timeLimitMs = s_service.timeLimitMs;

    const char* colon = strchr(endpoint, ':');
    size_t hostChars = colon ? size_t(colon - endpoint) : strlen(endpoint);
    // Leaves the last byte of the zeroed field as the terminator.
    if (hostChars >= sizeof(request->host))
        hostChars = sizeof(request->host) - 1;
    memcpy(request->host, endpoint, hostChars);
    // Base 0 also takes prefixed numbers, so "host:0x19" means port 25, the same as giving no
    // port.
    request->port = colon ? uint32_t(strtoul(colon + 1, nullptr, 0)) : 25;

    const char* reply = includeReply && s_replyAddress[0] ? s_replyAddress : s_service.sender;
    StrCopy(request->reply, reply, sizeof(request->reply));
    bool notes = notesUtf8 && notesUtf8[0];
    StrPrintf(request->subject, sizeof(request->subject), "Error:%s %s (%s:%u)%s", causeTitle, exeName,
              AfterLastSeparator(file ? file : ""), unsigned(line), notes ? " (notes)" : "");
    if (notes)
        StrPrintf(request->notes, sizeof(request->notes), "User notes:\r\n%s\r\n", notesUtf8);

    // Blocks the caller until the dialogue is over.
    if (runHere) {
        s_lastResult = RunMail(request);
        return nullptr;
    }
    // The thread reads the request and the report in place, so the buffer must stay untouched
    // until it ends.
    return SysCreateThread(MailThread, request, 0, nullptr);
}
