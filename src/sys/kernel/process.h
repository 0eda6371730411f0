// Processes of the platform, and the platform's command lines.
//
// A process is started from one command string, which the platform splits
// into arguments with its own quoting rules:
// - arguments are separated by blanks and tabs outside double quotes;
// - the first one, the program, ends at the first blank or tab outside
//   quotes; its quotes are dropped and backslashes are plain characters;
// - in the others, a quote toggles quoting, and inside quotes a doubled
//   quote is one literal quote (quoting goes on);
// - 2n backslashes before a quote give n backslashes and the quote quotes;
//   2n+1 give n backslashes and a literal quote; backslashes before anything
//   else stay as they are.
// SysArgvToCommandLine writes the command string whose split gives its
// arguments back, so the two round-trip.
#pragma once

#include <cstddef>
#include <cstdint>

struct SysProcess;

// Splits commandLine into *argc arguments. The result is one block holding
// the pointers (followed by a null) and the texts; free it with SysFreeArgv.
// An empty or null line gives no arguments.
char** SysCommandLineToArgv(const char* commandLine, int* argc);
void SysFreeArgv(char** argv);

// The command string for argc arguments: returns the bytes it needs with its
// terminator, and writes it to dest only when destChars holds that many. 0
// when the program name (argv[0]) holds a double quote, which no command
// string can carry.
size_t SysArgvToCommandLine(int argc, const char* const* argv, char* dest, size_t destChars);

// This process's own command line, built from its arguments; it lives as
// long as the process.
const char* SysGetCommandLine();

// Starts a program. applicationPath (a path of this system) names the
// program; when null, the first argument of commandLine does, and a name
// without a "/" is looked up in the PATH folders. The new process gets the
// split commandLine as its arguments, this process's environment, current
// folder and standard input and output, and no other open file: nothing is
// inherited. Null, with the last error set, when it cannot start (2 or 3 for
// a missing program, 5 for one that may not run, 193 for no program).
SysProcess* SysCreateProcess(const char* applicationPath, const char* commandLine,
                             uint32_t* processId);

// Waits until the process has ended: SYS_WAIT_OBJECT_0, SYS_WAIT_TIMEOUT or
// SYS_WAIT_FAILED (sys/kernel/sync.h); ms as for event waits, counted on the
// installed clock.
uint32_t SysWaitForProcess(SysProcess* process, uint32_t ms);

// SYS_STILL_ACTIVE (259) while the process runs; then its exit status (the
// low 8 bits of what it gave, on this system), or 128 + the signal number
// when a signal ended it.
bool SysGetExitCodeProcess(SysProcess* process, uint32_t* exitCode);

// Releases the handle; a process that still runs goes on.
bool SysCloseProcess(SysProcess* process);

uint32_t SysGetProcessId(SysProcess* process);
uint32_t SysGetCurrentProcessId();

// Where the system keeps this running program: a path of this system, with
// its terminator. Returns its length; 0 with the last error set when the
// system cannot say, or SYS_ERROR_INSUFFICIENT_BUFFER when the path and its
// terminator do not fit in dstChars (dst then holds an empty text).
size_t SysGetProgramPath(char* dst, size_t dstChars);
