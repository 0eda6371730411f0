// What the command-line tools share in reading their arguments and files:
// a new user's odd values are refused with a reason, never taken as
// something else, and no input is read without bound.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

// Decimal, or hexadecimal after "0x", up to max: no sign, no spaces, and a
// leading zero does not make octal ("010" is ten).
bool ToolParseNumber(const char* text, uint32_t max, uint32_t* value);

// Whether the argument asks for the usage: "--help" or "-h". A tool prints
// its usage on standard output then and exits 0.
bool ToolWantsHelp(const char* arg);

// Whether the argument is written as a switch: '-' and a letter, or "--".
// A negative number is none.
bool ToolIsSwitch(const char* arg);

// What to say of an argument the tool does not know, naming it: "unknown
// switch --x" for what starts with '-', else "unknown <what> x".
std::string ToolUnknown(const char* what, const char* arg);

// "A.B.C.D:PORT", the port 0 to 65535 (0: a free one); why not, or null.
const char* ToolParseAddress(const std::string& text, sockaddr_in* address);

// A regular file opened for reading; -1 and why not. What is no regular
// file (a folder, a device, a named pipe with no writer) is refused without
// ever blocking on it.
int ToolOpenRegularFile(const std::string& path, const char** why);

// Why the path names something that is no regular file, or null when it is
// one or nothing is there.
const char* ToolNotRegularFile(const std::string& path);

// Whether two paths name one file (by device and inode, so through links
// and other names too); false when either is missing.
bool ToolSameFile(const std::string& a, const std::string& b);

// A regular file's bytes, at most maxBytes; why not, or null. A folder, a
// device or a pipe is refused before it is read, and a file that grows past
// maxBytes while it is read stops the read there.
const char* ToolReadRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>* data);

// Writes text as the file's whole content, under another name first and
// then renamed, so that a reader never sees half (through a link, its
// target is replaced, not the link); a path that is no regular file (a
// pipe) or a stream name under /dev or /proc (/dev/stdout, also when it
// leads to a file) is appended to as it stands, but a named pipe with no
// reader is refused rather than waited on. Why not, or null.
const char* ToolWriteWholeFile(const std::string& path, const std::string& text);

// Whether the path names a folder.
bool ToolIsFolder(const std::string& path);

// Why a path is no folder to write into, said as what it is ("a device,
// not a folder", "no such folder"); null when it is a folder.
const char* ToolNoFolder(const std::string& path);

// Writes width x height pixels (0xAARRGGBB, rows from the top; alpha
// dropped) as an RGB PNG file. False when it cannot be written.
bool ToolWritePng(const std::string& path, const std::vector<uint32_t>& argb, uint32_t width, uint32_t height);
