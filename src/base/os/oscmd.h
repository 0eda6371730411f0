// The process's command line as wide text, kept for the life of the process.
#pragma once

// The command line the process was started with (its arguments joined with
// the platform's quoting, as sys/kernel gives them), as wide text. Made on
// the first call; the same text every time after.
const char16_t* OsGetCommandLine();
