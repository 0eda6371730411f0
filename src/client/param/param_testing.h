// Switches for tests: parse a given command line (the program's name
// first, as the process line has it) as if the process had been started
// with it.
#pragma once

#include <string>

// Forgets every value and runs ParamParse over line.
void ParamTestingParse(const std::u16string& line);
// Forgets every value; the next ParamParse reads the process line again.
void ParamTestingReset();
