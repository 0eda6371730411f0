// The console front end that stands in for the tool's dialog: it lists the
// tests with their state, takes Enter as the dialog's button (cancel while
// the tests run, view the results once they are done) and the end of input
// as its close command.
#include "net/diaglib/diag_internal.h"
#include "net/diaglib/diaglib.h"

#include "base/services/url.h"
#include "core/error/error.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

enum class Note { Test, Done, Close, Line, EndOfInput };

struct Message {
    Note note;
    unsigned test;
    bool finished;
};

// What the worker and the input thread post; the main thread waits on it.
struct Console {
    Lock lock;
    TArray<Message> queue LOCK_GUARDED_BY(lock);
    SysEvent* posted;          // automatic reset
    SysEvent* wantLine;        // automatic reset: the input thread reads one line
    volatile uint32_t quit;
    // DiagRun and the input thread: the last to leave frees the console (a
    // read may still be under way when DiagRun returns).
    std::atomic<int> owners{1};
};

void Release(Console* console) {
    if (--console->owners)
        return;
    SysCloseEvent(console->posted);
    SysCloseEvent(console->wantLine);
    LockDestroy(&console->lock);
    delete console;
}

void Post(Console* console, const Message& message) {
    {
        LockHold hold(&console->lock);
        console->queue.Add(message);
    }
    SysSetEvent(console->posted);
}

void OnTest(void* argument, unsigned test, bool finished) {
    Post(static_cast<Console*>(argument), {Note::Test, test, finished});
}
void OnState(void* argument, unsigned state) {
    ASSERT(state == DIAG_STATE_DONE);
    Post(static_cast<Console*>(argument), {Note::Done, 0, false});
}
void OnClose(void* argument) { Post(static_cast<Console*>(argument), {Note::Close, 0, false}); }

// The console of the running DiagRun, for close requests from other threads;
// the mutex keeps it alive while one posts.
std::mutex s_activeLock;
Console* s_active = nullptr;

// Reads a line each time the main thread asks for one, so that it never
// sits in a read the main thread no longer wants.
uint32_t InputThread(void* argument) {
    Console* console = static_cast<Console*>(argument);
    for (;;) {
        SysWaitForEvent(console->wantLine, SYS_INFINITE);
        if (SysInterlockedRead(&console->quit)) {
            Release(console);
            return 0;
        }
        char line[256];
        bool gotLine = false;
        while (std::fgets(line, sizeof(line), stdin)) {
            gotLine = true;
            if (line[0] && line[std::strlen(line) - 1] == '\n')
                break;
        }
        Post(console, {gotLine ? Note::Line : Note::EndOfInput, 0, false});
        if (!gotLine) {
            Release(console);
            return 0;
        }
    }
}

}  // namespace

int DiagRun(const char16_t* logPath) {
    ASSERT(logPath);
    Console* console = new Console{};
    LockInit(&console->lock);
    console->posted = SysCreateEvent(false, false);
    console->wantLine = SysCreateEvent(false, false);
    ASSERT(console->posted && console->wantLine);
    console->owners = 2;
    SysThread* input = SysCreateThread(InputThread, console, 0, nullptr);
    if (!input)
        console->owners = 1;
    if (input)
        SysSetThreadName(input, "DiagInput");

    {
        std::lock_guard<std::mutex> hold(s_activeLock);
        s_active = console;
    }
    std::printf("Zavrenne network diagnostics. Press Enter to cancel.\n");
    std::fflush(stdout);
    const DiagFrontEnd frontEnd = {console, OnTest, OnState, OnClose};
    DiagRunStart(logPath, &frontEnd);

    unsigned state = DIAG_STATE_RUNNING;
    bool lineWanted = input != nullptr;
    bool inputEnded = input == nullptr;
    if (lineWanted)
        SysSetEvent(console->wantLine);
    int result = -1;
    while (result < 0) {
        SysWaitForEvent(console->posted, SYS_INFINITE);
        TArray<Message> messages;
        {
            LockHold hold(&console->lock);
            for (const Message& message : console->queue)
                messages.Add(message);
            console->queue.SetCount(0);
        }
        for (const Message& message : messages) {
            switch (message.note) {
            case Note::Test:
                std::printf("%-34s %s\n", g_diagTests[message.test].name, message.finished ? "Complete" : "Testing...");
                break;
            case Note::Done:
                state = DIAG_STATE_DONE;
                std::printf("Done. Press Enter to view the results.\n");
                if (inputEnded)
                    result = 0;
                else if (!lineWanted)
                    SysSetEvent(console->wantLine), lineWanted = true;
                break;
            case Note::Close:
                result = 0;
                break;
            case Note::Line:
                lineWanted = false;
                if (state == DIAG_STATE_RUNNING) {
                    DiagRunCancel();
                    state = DIAG_STATE_CANCELING;
                    std::printf("Canceling\n");
                } else if (state == DIAG_STATE_DONE) {
                    result = 1;
                }
                break;
            case Note::EndOfInput:
                lineWanted = false;
                inputEnded = true;
                if (state == DIAG_STATE_DONE)
                    result = 0;
                break;
            }
        }
        std::fflush(stdout);
    }
    {
        std::lock_guard<std::mutex> hold(s_activeLock);
        s_active = nullptr;
    }
    DiagRunEnd();

    // The input thread ends at its next request: at once when it waits for
    // one, else once the read under way is done (the console stays for it).
    if (input) {
        SysInterlockedExchange(&console->quit, 1u);
        SysSetEvent(console->wantLine);
        if (!lineWanted)
            SysWaitForThread(input, SYS_INFINITE);
        SysCloseThread(input);
    }
    Release(console);

    char path[512];
    unsigned i = 0;
    for (; logPath[i] && i + 1 < sizeof(path); ++i)
        path[i] = logPath[i] == u'\\' ? '/' : logPath[i] < 0x80 ? char(logPath[i]) : '?';
    path[i] = 0;
    std::printf("The report is in %s\n", path);
    if (result > 0)
        UrlOpenW(logPath);
    return result;
}

void DiagRequestClose() {
    std::lock_guard<std::mutex> hold(s_activeLock);
    if (s_active)
        OnClose(s_active);
}
