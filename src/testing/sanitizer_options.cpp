// Linked into every program of the AddressSanitizer builds, tools and the
// client included (cmake/zv.cmake).
//
// Those builds stop at a broken language rule with a trap instead of calling
// UndefinedBehaviorSanitizer's reporter: the reporter's record for each check
// (and AddressSanitizer's fence around each record) made most of every
// program's size. The trap raises SIGILL; AddressSanitizer then prints the
// stack, whose first frame is the line that broke the rule. The fuzz build
// keeps the reporter's own messages.
//
// Weak, so that a test that sets its own options keeps them.
extern "C" __attribute__((weak, used)) const char* __asan_default_options() {
    return "handle_sigill=1";
}
