// A trade and a merchant's talk on the game server, as netclient (the game
// modules without the windows) meets them: the partner's trade request is
// answered at once with the partner's agent and the trade goes on; the
// merchant's words and answers arrive and leave the connection standing.
#include "testing/zv_peer.h"
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The trade scenario without the map load, which netclient does not do.
std::string TradeScenario() {
    const std::string text = ZvReadFile(std::string(ZV_SCENARIOS) + "/trade.scn");
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(from, end - from);
        if (line.find("mission 80") == std::string::npos)
            out += line + "\n";
        from = end + 1;
    }
    return out;
}

class TradePeer : public ZvPeer {
public:
    explicit TradePeer(const std::string& dir)
        : ZvPeer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--scenario", Write(dir)}) {}

private:
    static std::string Write(const std::string& dir) {
        std::ofstream(dir + "/trade.scn") << TradeScenario();
        return dir + "/trade.scn";
    }
};

TEST(NetClientTrade, ThePartnersRequestIsAnsweredAndTheMerchantSpeaks) {
    const std::string dir = ZvTestTempDir();
    std::ofstream(dir + "/password") << "x\n";
    std::ofstream(dir + "/input") << "leave\n";
    TradePeer peer(dir);
    const std::string command = std::string(ZV_TOOL) + " --server " + peer.Address() +
                                " --email ann@example.com --password-file " + dir + "/password --archive " + dir +
                                "/client.dat play 1 2 3 4 5 advance 6500 items < " + dir + "/input > " + dir +
                                "/out 2> " + dir + "/err";
    const int status = std::system(command.c_str());
    const std::string out = ZvReadFile(dir + "/out");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << ZvReadFile(dir + "/err");
    // The request (trade message 0 with Borin's agent) and the answer, in
    // that order, then the partner's offer.
    const std::vector<std::string> log = peer.Log();
    int request = -1, answer = -1, partnerItem = -1, dialogue = -1;
    for (int i = 0; i < int(log.size()); ++i) {
        const std::string& line = log[size_t(i)];
        if (line.find("\"channel\":\"game\"") == std::string::npos)
            continue;
        if (line.find("\"dir\":\"out\",\"channel\":\"game\",\"id\":0,\"fields\":[4]") != std::string::npos)
            request = request < 0 ? i : request;
        if (line.find("\"dir\":\"in\",\"channel\":\"game\",\"id\":0,\"fields\":[4]") != std::string::npos)
            answer = answer < 0 ? i : answer;
        if (line.find("\"dir\":\"out\",\"channel\":\"game\",\"id\":4,\"fields\":[103,2]") != std::string::npos)
            partnerItem = partnerItem < 0 ? i : partnerItem;
        if (line.find("\"dir\":\"out\",\"channel\":\"game\",\"id\":126,") != std::string::npos)
            dialogue = dialogue < 0 ? i : dialogue;
    }
    ASSERT_GE(request, 0) << "the partner asked";
    ASSERT_GT(answer, request) << "the client answered the request";
    EXPECT_GT(partnerItem, answer) << "the partner's offer followed the answer";
    EXPECT_GE(dialogue, 0) << "the merchant spoke";
    EXPECT_EQ(out.find("game_closed"), std::string::npos) << out;
    EXPECT_NE(out.find("{\"request\":\"items\",\"result\":0"), std::string::npos) << out;
}

}  // namespace
