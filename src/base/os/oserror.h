// Logging of operating-system failures.
//
// A failed call is logged with its name, the thread's last error in
// hexadecimal and the source file and line; OS_FAILED also gives back the
// caller's failure value, so that a failure path stays one expression:
//
//     if (!SysSetFileSize(file, size))
//         return OS_FAILED(LOG_SEVERITY_ERROR, SysSetFileSize, path, false);
//
// The call is named by the function itself, not by a text: a name that is
// not declared does not compile, so the log cannot name a call that is not
// there.
// The object (a path or a name; null for none) tells which thing the call
// failed on. The last error is left as the call set it. Where a failure has
// a log text of its own, that text is logged with LogMsg instead.
//
// The line reads "<call>(<object>) failed [<code>] at <file>(<line>)", or
// "<call> failed [...]" without an object.
#pragma once

#define OS_LOG_FAILURE(severity, call, object) \
    OsLogFailure(severity, OS_CALL_NAME(call), object, __FILE__, __LINE__)
#define OS_FAILED(severity, call, object, failure) \
    OsFailed(failure, severity, OS_CALL_NAME(call), object, __FILE__, __LINE__)

// The using-declaration compiles only for a declared name (an overload set
// too), and costs nothing when the code runs.
#define OS_CALL_NAME(call) ((void)[] { using ::call; }, #call)

void OsLogFailure(int severity, const char* call, const char16_t* object, const char* file, int line);

template <class T>
T OsFailed(T failure, int severity, const char* call, const char16_t* object, const char* file, int line) {
    OsLogFailure(severity, call, object, file, line);
    return failure;
}
