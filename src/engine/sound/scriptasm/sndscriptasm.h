// The sound-script assembler: turns text into a script file (a chunk file
// of type 8 with the names and the code) for sndtool and the tests.
//
// One statement a line; '#' starts a note to the end of the line.
//   name TEXT          adds a file name (names count from 0 in order);
//                      "id:N" names the archive's file N
//   LABEL:             names the next instruction's place (jumps take it)
//   MNEMONIC [OPERAND] one instruction
//   byte N [N ...]     raw bytes (tests of damaged code)
// Operands: pushr/setr take a register 0..255; push a number (decimal, or
// hexadecimal after 0x; negative with '-'), @TEXT for the index of the name
// TEXT, or $name for a packed name (a category or keyed-value id); jz, jnz
// and jmp a label or a number.
//
// Mnemonics by opcode: pushr setr push pop add sub less jz jnz jmp halt wait
// random play pan volume frequency mode3d priority lifetime volkey pankey
// freqkey attenuation category musicvalue playmusic waitplaying eq
// environment musicplaying stopmusic setmusicvalues important musicstate
// musicstatebit meter callback fademusic randomother ne typescale envlevel
// distance setlocal getlocal setvalue getvalue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The mnemonic of an opcode (null past the set).
const char* SndScriptMnemonic(uint8_t op);

// The script file of the text; false with why and the line (from 1) on a
// fault.
bool SndScriptAssemble(const std::string& text, std::vector<uint8_t>* file, std::string* why, uint32_t* line);

// A script file of the names and code as they stand.
std::vector<uint8_t> SndScriptWriteFile(const std::vector<std::u16string>& names, const std::vector<uint8_t>& code);
