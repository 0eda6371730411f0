// The client's command-line switches: one parse at start-up, then read by
// fixed id from any thread.
//
// Ids lie in three ranges: flags 0 to 38, strings 39 to 50, unsigned
// numbers 51 to 54. An id without a switch keeps 0 or "" unless code sets it.
#pragma once

#include <cstdint>

constexpr uint32_t PARAM_FLAG_FIRST = 0;
constexpr uint32_t PARAM_FLAGS = 39;
constexpr uint32_t PARAM_STRING_FIRST = 39;
constexpr uint32_t PARAM_STRINGS = 12;
constexpr uint32_t PARAM_VALUE_FIRST = 51;
constexpr uint32_t PARAM_VALUES = 4;
// A string value keeps at most PARAM_STRING_CHARS - 1 characters.
constexpr unsigned PARAM_STRING_CHARS = 260;

// Flags (named after their switch).
constexpr uint32_t PARAM_FLAG_BMP = 1;
constexpr uint32_t PARAM_FLAG_DIAG = 3;
constexpr uint32_t PARAM_FLAG_DSOUND = 4;
constexpr uint32_t PARAM_FLAG_IMAGE = 5;
constexpr uint32_t PARAM_FLAG_DX8 = 6;
constexpr uint32_t PARAM_FLAG_NOFQDN = 8;
constexpr uint32_t PARAM_FLAG_FQDN = 9;
constexpr uint32_t PARAM_FLAG_LODFULL = 12;
constexpr uint32_t PARAM_FLAG_MUTE = 15;
constexpr uint32_t PARAM_FLAG_NOSHADERS = 18;
constexpr uint32_t PARAM_FLAG_NOSOUND = 19;
constexpr uint32_t PARAM_FLAG_NOUI = 20;
constexpr uint32_t PARAM_FLAG_OLDFOV = 21;
constexpr uint32_t PARAM_FLAG_PERF = 22;
constexpr uint32_t PARAM_FLAG_OLDAUTH = 23;
constexpr uint32_t PARAM_FLAG_MCE = 25;
constexpr uint32_t PARAM_FLAG_REPAIR = 26;
constexpr uint32_t PARAM_FLAG_RESETMAP = 27;
constexpr uint32_t PARAM_FLAG_SNDASIO = 28;
constexpr uint32_t PARAM_FLAG_SNDFASTBUF = 29;
constexpr uint32_t PARAM_FLAG_SNDWINMM = 30;
constexpr uint32_t PARAM_FLAG_UNINSTALL = 33;
constexpr uint32_t PARAM_FLAG_UPDATE = 34;
constexpr uint32_t PARAM_FLAG_NEWAUTH = 35;
constexpr uint32_t PARAM_FLAG_WINDOWED = 36;
constexpr uint32_t PARAM_FLAG_PREFRESETLOCAL = 37;
constexpr uint32_t PARAM_FLAG_EXIT = 38;

// Strings.
constexpr uint32_t PARAM_STRING_AUTHSRV = 40;
constexpr uint32_t PARAM_STRING_CHARACTER = 41;
constexpr uint32_t PARAM_STRING_EMAIL = 42;
// The file server by address, "a.b.c.d[:port]", in place of the file
// servers' host names (for a deployment or a test without them).
constexpr uint32_t PARAM_STRING_FILESRV = 46;
constexpr uint32_t PARAM_STRING_MAP = 43;
constexpr uint32_t PARAM_STRING_PASSWORD = 45;
constexpr uint32_t PARAM_STRING_PORTALDLL = 48;
constexpr uint32_t PARAM_STRING_PORTAL = 49;

// Whether the command line asked for help (--help, -help, -h, /?, in any
// case) where the parse stopped; it is then not reported as a mistake.
bool ParamHelpAsked();
// The switches and how to write them, as lines of text for a terminal.
const char* ParamGetUsage();

// Unsigned numbers.
constexpr uint32_t PARAM_VALUE_PORT = 51;
constexpr uint32_t PARAM_VALUE_FPS = 53;

// Parses the process command line once (later calls do nothing). A line
// with an error keeps the switches before the word that stopped it. The
// line is never logged: it can hold the password, whose value is
// registered as a log secret.
void ParamParse();

uint32_t ParamGetFlag(uint32_t flag);
// Never null; "" when absent.
const char16_t* ParamGetString(uint32_t string);
uint32_t ParamGetValue(uint32_t value);

bool ParamSetFlag(uint32_t flag, uint32_t value);
// Keeps at most PARAM_STRING_CHARS - 1 characters.
bool ParamSetString(uint32_t string, const char16_t* text);
// Overwrites the whole value with zeros (a password once it is used).
void ParamWipeString(uint32_t string);
