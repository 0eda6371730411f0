#include "sys/kernel/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<SysConsoleCloseHandler> s_handler{nullptr};
// The signal handler may only write: a thread of ours reads and calls the
// program's handler, where it may lock and allocate.
int s_pipe[2] = {-1, -1};

void OnSignal(int) {
    int saved = errno;
    char byte = 1;
    // A full pipe already holds a pending request.
    [[maybe_unused]] ssize_t written = write(s_pipe[1], &byte, 1);
    errno = saved;
}

void* Watch(void*) {
    for (;;) {
        char byte;
        ssize_t got = read(s_pipe[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return nullptr;
        if (SysConsoleCloseHandler handler = s_handler.load())
            handler();
    }
}

bool StartWatcher() {
    if (pipe2(s_pipe, O_CLOEXEC) != 0)
        return false;
    fcntl(s_pipe[1], F_SETFL, O_NONBLOCK);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The watcher takes no signal itself, so every one reaches a thread
    // that only forwards it.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    bool ok = pthread_create(&thread, &attr, Watch, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attr);
    return ok;
}

}  // namespace

void SysSetConsoleCloseHandler(SysConsoleCloseHandler handler) {
    static const bool s_watching = StartWatcher();
    s_handler.store(handler);
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = handler && s_watching ? OnSignal : SIG_DFL;
    for (int sig : SIGNALS)
        sigaction(sig, &action, nullptr);
}
