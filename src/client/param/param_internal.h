// Between the switches and their test fake.
#pragma once

#include "base/rtl/program/cmd.h"

namespace IParam {
// Forgets the parse and every value; the next ParamParse reads the command
// line from source.
void Reset(CmdCommandLineProc source);
}  // namespace IParam
