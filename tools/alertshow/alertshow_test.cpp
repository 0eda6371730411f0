// alertshow as a user starts it: help and wrong arguments need no display.
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <string>

namespace {

// Help has to exit with 0 and leave stderr empty; a usage error exits with 2 and puts both the bad
// argument and the usage on stderr.
TEST(AlertShow, HelpAndUnknownArguments) {
    const std::string dir = ZvTestTempDir();
    std::string out, err;
    for (const char* args : {"--help", "-h"}) {
        EXPECT_EQ(ZvRunTool(ZV_TOOL, args, dir, 20, &out, &err), 0) << args << ": " << err;
        EXPECT_NE(out.find("usage: alertshow ask|show"), std::string::npos) << args << ": " << out;
        EXPECT_EQ(err, "") << args;
    }
    // In "ask -v" the command is valid but the argument count is not. The tool then names the
    // first argument that is neither ask nor show, here -v.
    const struct {
        const char* args;
        const char* named;
    } cases[] = {
        {"--bogus", "unknown switch --bogus"},
        {"frobnicate", "unknown command frobnicate"},
        {"ask -v", "unknown switch -v"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZvRunTool(ZV_TOOL, c.args, dir, 20, &out, &err), 2) << c.args;
        EXPECT_NE(err.find(c.named), std::string::npos) << c.args << ": " << err;
        EXPECT_NE(err.find("usage: alertshow"), std::string::npos) << c.args << ": " << err;
    }
}

}  // namespace
