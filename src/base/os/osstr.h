// Text between the system's 8-bit code page and wide text. The system's code
// page is UTF-8 on this machine.
#pragma once

// Both convert as much of source as fits, ending at a whole character, and
// always terminate the destination; they return the characters written
// without the terminator. A null destination or a size of (unsigned)-1 (a
// length mistaken for a size) is a fatal assertion.
unsigned StrToAnsi(char* dest, const char16_t* source, unsigned destBytes);
unsigned StrToUnicode(char16_t* dest, const char* source, unsigned destChars);
