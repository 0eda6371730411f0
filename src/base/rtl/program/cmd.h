// The command-line parser: a table of definitions (named switches and
// positional arguments, each with a type and an id) turns a command line
// into typed values, read back by id.
//
// Syntax: a switch begins with '-' or '/'; its value follows '=' or ':', or
// the name directly (-port6112), or comes as the next token. A boolean takes
// '+' or '-'; booleans may be run together, and a switch may leave out the
// part of its name it shares with the switch before it (-sndasiofastbuf
// sets sndasio and sndfastbuf). Names compare without regard to the case of
// A-Z unless the row says otherwise. A token beginning with '@' names a
// response file whose text is parsed in place; response files nest at most
// CMD_RESPONSE_DEPTH deep and at most CMD_RESPONSE_FILES of them are read
// in one parse (a file that names itself would otherwise never end), beyond
// which the file is reported as invalid (CMD_ERROR_FILE).
//
// A value that holds '"' cannot be given: quotes only group blanks.
#pragma once

#include <cstdint>

struct HandleRecord;
using HCmdParser = HandleRecord*;

// Definition flags: bits 0-7 the kind, bits 8-15 the type.
constexpr uint32_t CMD_KIND_MASK = 0xFF;
constexpr uint32_t CMD_KIND_SWITCH = 0;      // named
constexpr uint32_t CMD_KIND_REQUIRED = 2;    // required positional; any other kind: optional positional
constexpr uint32_t CMD_TYPE_MASK = 0xFF00;
constexpr uint32_t CMD_TYPE_BOOL = 0x000;
constexpr uint32_t CMD_TYPE_FLOAT = 0x100;
constexpr uint32_t CMD_TYPE_INT = 0x200;
constexpr uint32_t CMD_TYPE_STRING = 0x300;
constexpr uint32_t CMD_TYPE_UNSIGNED = 0x400;
constexpr uint32_t CMD_FLAG_INVERTED = 1u << 17;        // a boolean that starts at 1; the bare switch sets 0
constexpr uint32_t CMD_FLAG_CASE_SENSITIVE = 1u << 24;

struct CmdDefinition {
    uint32_t flags;
    const char16_t* name;  // null for positional arguments
    uint32_t id;
};

// Error codes given to the error callback.
constexpr int CMD_ERROR_ARGUMENT = 0;  // "Invalid argument: %s" (the switch text that matched no name)
constexpr int CMD_ERROR_FILE = 1;      // "Invalid file: %s" (the response file's name)
constexpr int CMD_ERROR_VALUE = 2;     // "Argument %s invalid value: %s" (argument name, value text)
constexpr int CMD_ERROR_TOO_FEW = 3;   // "Too few arguments"
constexpr int CMD_ERROR_TOO_MANY = 4;  // "Too many arguments: %s" (the surplus token)

constexpr unsigned CMD_RESPONSE_DEPTH = 8;
constexpr unsigned CMD_RESPONSE_FILES = 64;

// Non-zero when it takes a surplus positional token.
using CmdUnknownProc = int (*)(const char16_t* token, void* userData);
using CmdErrorProc = void (*)(const char16_t* message, int code, const char16_t* text1, const char16_t* text2,
                              void* userData);

// The table is copied; the names must stay alive with the parser.
HCmdParser CmdParserCreate(const CmdDefinition* definitions, unsigned count);
// 1 on success, 0 on failure. A null text parses the process command line
// without its first token (the program) and the blanks after it; the line
// comes from the procedure installed with CmdSetCommandLineProc. Both
// callbacks may be null.
int CmdParserParse(HCmdParser parser, CmdUnknownProc unknownProc, CmdErrorProc errorProc, const char16_t* text,
                   void* userData);
// Where a null text finds the process command line. The parser sits below
// the platform layer, so whoever parses the process command line installs
// the platform's OsGetCommandLine here first. Returns the previous one.
using CmdCommandLineProc = const char16_t* (*)();
CmdCommandLineProc CmdSetCommandLineProc(CmdCommandLineProc proc);

// The value word: 0/1 for a boolean, the number, a float's bits, or the
// string (owned by the parser; "" when never given).
uintptr_t CmdParserGetValue(HCmdParser parser, uint32_t id);
