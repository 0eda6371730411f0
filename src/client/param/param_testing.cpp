/*
 * Feeds a chosen command line to the switch parser through a file-wide string, since the source
 * function takes no argument.
 */
#include "client/param/param_testing.h"

#include "base/os/oscmd.h"
#include "client/param/param.h"
#include "client/param/param_internal.h"

namespace {

std::u16string s_line;
const char16_t* TestLine() { return s_line.c_str(); }

}  // namespace

void ParamTestingParse(const std::u16string& line) {
    s_line = line;
    IParam::Reset(TestLine);
    ParamParse();
}

void ParamTestingReset() { IParam::Reset(OsGetCommandLine); }
