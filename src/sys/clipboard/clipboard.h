// The clipboard of the platform.
//
// For now the clipboard lives in this process and holds Unicode text only:
// what the program puts on it, it reads back. The desktop's clipboard comes
// with the window adapter, behind these same calls.
//
// As on the platform, a thread opens the clipboard before it reads or
// changes it and closes it afterwards; while one thread has it open, others
// cannot open it. Data is put only after the clipboard was emptied by the
// thread that has it open.
#pragma once

#include <cstddef>
#include <cstdint>

// UTF-16 text with its terminator.
constexpr uint32_t SYS_CF_UNICODETEXT = 13;

constexpr uint32_t SYS_ERROR_CLIPBOARD_NOT_OPEN = 1418;

// False with SYS_ERROR_ACCESS_DENIED while another thread has it open.
bool SysOpenClipboard();
// False with SYS_ERROR_CLIPBOARD_NOT_OPEN unless the calling thread has it
// open (for every call below).
bool SysCloseClipboard();
bool SysEmptyClipboard();

// Puts a copy of bytes of data in the format. Fails with
// SYS_ERROR_INVALID_PARAMETER for any format but SYS_CF_UNICODETEXT, and for
// text that does not end in a terminator; with SYS_ERROR_CLIPBOARD_NOT_OPEN
// when the clipboard was not emptied since it was opened.
bool SysSetClipboardData(uint32_t format, const void* data, size_t bytes);
// The data in the format and its size in bytes, valid until the clipboard
// is closed; null with SYS_ERROR_INVALID_PARAMETER when it holds none.
const void* SysGetClipboardData(uint32_t format, size_t* bytes);
// Needs no open clipboard.
bool SysIsClipboardFormatAvailable(uint32_t format);
