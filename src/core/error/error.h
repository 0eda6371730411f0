// Fatal assertions and defensive checks.
//
// Every module checks its own invariants with ASSERT; the checks stay in the
// shipped program and a failed one ends the process with exit code 1. Outside
// data (files, archives, server messages, the command line) must never reach
// an ASSERT: it takes the caller's failure path instead.
#pragma once

// Never returns. A null file names this module's own source file.
[[noreturn]] void ErrorAssert(const char* expression, const char* file, int line);

// The fatal path is a seam: the crash reporter installs a handler that writes
// the report, shows the dialog and writes the dump; tests install one that
// turns the assertion into an expected failure (it throws). When the handler
// returns, ErrorAssert ends the process at once with exit code 1, skipping
// static destructors and exit handlers. Null restores the default handler,
// which prints the assertion to standard error.
using ErrorAssertHandler = void (*)(const char* expression, const char* file, int line);
ErrorAssertHandler ErrorSetAssertHandler(ErrorAssertHandler handler);

// A branch that our own code should never take but can survive: the product
// logs it and carries on down the failure path; tests install a handler that
// fails the running test.
using ErrorUnexpectedHandler = void (*)(const char* expression, const char* file, int line);
ErrorUnexpectedHandler ErrorSetUnexpectedHandler(ErrorUnexpectedHandler handler);
void ErrorUnexpected(const char* expression, const char* file, int line);

// ASSERT writes the expression itself as its text, so the text cannot drift
// from the check; ASSERT_MSG is for the few checks whose text is given
// otherwise. Neither expression may have a side effect: a build that leaves
// assertions out would lose it.
#define ASSERT(expr) ((expr) ? (void)0 : ErrorAssert(#expr, __FILE__, __LINE__))
#define ASSERT_MSG(expr, text) ((expr) ? (void)0 : ErrorAssert(text, __FILE__, __LINE__))
// A call whose result must hold: the call is made in every build, and its
// result checked as ASSERT checks.
#define VERIFY(expr) ((expr) ? (void)0 : ErrorAssert(#expr, __FILE__, __LINE__))
#define VERIFY_MSG(expr, text) ((expr) ? (void)0 : ErrorAssert(text, __FILE__, __LINE__))
// For the default branch of a switch over a value the program itself made.
#define ASSERT_NO_DEFAULT(var) \
    ErrorAssert("No valid case for switch variable '" #var "'", __FILE__, __LINE__)

// if (NEVER(p == nullptr)) return false;   -- true when the impossible happened
#define NEVER(cond) ((cond) ? (ErrorUnexpected(#cond, __FILE__, __LINE__), true) : false)
// if (!ALWAYS(n < max)) return false;      -- false when the impossible happened
#define ALWAYS(cond) ((cond) ? true : (ErrorUnexpected("!(" #cond ")", __FILE__, __LINE__), false))
