// The password after a crash: netclient's crash test build logs in against
// the test peer and then crashes, by a fault (also one deep in the stack,
// whose frames hold what earlier calls left there) or a failed assertion,
// while the log-in is under way (the log-in holds the password's secrets)
// or after it. Neither the report in the log file, nor the dump (as raw bytes and as
// the memory it holds), nor netclient's output, nor the peer's log may hold
// the password (UTF-8 or UTF-16) or its digest (raw or as hexadecimal text).
#include "net/services/gcdigest.h"
#include "sys/debug/dump.h"

#include "testing/zv_peer.h"
#include "testing/zv_test.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const char kEmail[] = "ann@example.com";
const char kPassword[] = "Quillon7-marrow-Vespine";

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Utf16(const std::string& text) {
    Bytes out;
    for (unsigned char c : text)
        out.insert(out.end(), {c, 0});
    return out;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string HexText(const uint8_t* p, size_t n, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (size_t k = 0; k < n; ++k)
        out += {digits[p[k] >> 4], digits[p[k] & 15]};
    return out;
}

bool Holds(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Every form of the password and its digest a report could show.
std::vector<std::pair<std::string, Bytes>> SecretForms() {
    uint8_t digest[GC_DIGEST_BYTES];
    GcPasswordDigest(Wide(kEmail).c_str(), Wide(kPassword).c_str(), digest);
    return {
        {"the password in UTF-8", Of(kPassword)},
        {"the password in UTF-16", Utf16(kPassword)},
        {"the digest", Bytes(digest, digest + GC_DIGEST_BYTES)},
        {"the digest in hexadecimal", Of(HexText(digest, GC_DIGEST_BYTES, false))},
        {"the digest in upper-case hexadecimal", Of(HexText(digest, GC_DIGEST_BYTES, true))},
        {"the digest as UTF-16 hexadecimal", Utf16(HexText(digest, GC_DIGEST_BYTES, false))},
    };
}

const char* const kScenario =
    "account ann@example.com x\n"
    "greet login 1 1 0 0 0\n"
    "on login 56 reply 7 $trans hex:cc 0 \"Hero\"\n"
    "on login 56 reply 8 $trans 3 hex:020000007f000001 $auth\n";

struct Case {
    const char* what;
    const char* inLogin;    // NETCLIENT_CRASH_IN_LOGIN, or null
    const char* commands;   // after the log-in
};

TEST(NetClientCrash, NoCrashReportHoldsThePasswordOrItsDigest) {
    const Case cases[] = {
        {"a fault while the log-in is under way", "fault", ""},
        {"a failed assertion while the log-in is under way", "assert", ""},
        {"a fault deep in the stack while the log-in is under way", "deep", ""},
        {"a fault after the log-in", nullptr, "characters crash fault"},
        {"a failed assertion after the log-in", nullptr, "characters crash assert"},
        {"a fault deep in the stack after the log-in", nullptr, "characters crash deep"},
    };
    const auto secrets = SecretForms();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = ZvTestTempDir();
        std::ofstream(dir + "/scenario") << kScenario;
        std::ofstream(dir + "/password") << kPassword << "\n";
        ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--scenario", dir + "/scenario"});
        std::string command = std::string("NETCLIENT_CRASH_DIR=") + dir;
        if (c.inLogin)
            command += std::string(" NETCLIENT_CRASH_IN_LOGIN=") + c.inLogin;
        command += std::string(" ") + ZV_CRASH_TOOL + " --server " + peer.Address() + " --email " + kEmail +
                   " --password-file " + dir + "/password --archive " + dir + "/client.dat login " + c.commands +
                   " < /dev/null > " + dir + "/out 2> " + dir + "/err";
        const int status = std::system(command.c_str());
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run did not crash";
        if (!c.inLogin) {
            EXPECT_NE(ReadBytes(dir + "/out").size(), 0u) << "the log-in did not finish before the crash";
        }
        peer.Stop();

        ASSERT_TRUE(fs::exists(dir + "/Morwick.log")) << "no report";
        ASSERT_TRUE(fs::exists(dir + "/Crash.dmp")) << "no dump";
        SysDump dump;
        std::string error;
        ASSERT_TRUE(SysDumpReadFile((dir + "/Crash.dmp").c_str(), &dump, &error)) << error;
        ASSERT_FALSE(dump.memory.empty());
        std::vector<std::pair<std::string, Bytes>> searched = {
            {"the report", ReadBytes(dir + "/Morwick.log")}, {"the dump file", ReadBytes(dir + "/Crash.dmp")},
            {"netclient's output", ReadBytes(dir + "/out")}, {"netclient's errors", ReadBytes(dir + "/err")},
            {"the peer's log", Of(peer.Text())},
        };
        for (const SysDumpRange& range : dump.memory)
            searched.push_back({"the dump's memory at " + std::to_string(range.address), range.bytes});
        for (const auto& [where, bytes] : searched)
            for (const auto& [form, secret] : secrets)
                EXPECT_FALSE(Holds(bytes, secret)) << form << " is in " << where;
    }
}

}  // namespace
