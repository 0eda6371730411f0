// filesrv as a user runs it: a separate process, what it refuses on its
// command line, and how it serves a folder holding more than files.
#include "testing/zv_peer.h"
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void PutWord(Bytes& out, uint32_t w) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(w >> (8 * i)));
}

class FileSrv : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ZvTestTempDir();
        fs::create_directories(m_dir + "/content");
        std::ofstream(m_dir + "/content/1001") << std::string(5000, 'a');
        std::ofstream(m_dir + "/content/1002") << std::string(3000, 'b');
        fs::create_directories(m_dir + "/content/1003");   // a folder where a file would be
    }

    // "filesrv <args>" as it stands, bounded in time: -1 when it did not
    // end by itself (a server that started when it should have refused).
    int Run(const std::string& args) { return ZvRunTool(ZV_TOOL, args, m_dir, 10, &m_out, &m_err); }

    std::string m_dir, m_out, m_err;
};

TEST_F(FileSrv, RefusesWhatItCannotServeWithAReason) {
    const std::string folder = " --folder " + m_dir + "/content";
    const std::string listen = " --listen 127.0.0.1:0";
    std::ofstream(m_dir + "/plain") << "x";
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {folder + " --listen 127.0.0.1:99999", "port is not a number"},
        {folder + " --listen 127.0.0.1:abc", "port is not a number"},
        {folder + " --listen 127.0.0.1:", "port is not a number"},
        {folder + " --listen 127.0.0.1:-1", "port is not a number"},
        {folder + " --listen localhost:0", "numeric IPv4"},
        {folder + " --listen 127.0.0.1", "ADDRESS:PORT"},
        {" --folder " + m_dir + "/missing" + listen, "no such folder"},
        {" --folder " + m_dir + "/plain" + listen, "no such folder"},
        {folder + listen + " --fault no-such-fault", "unknown fault no-such-fault"},
        {folder + listen + " --fault slow-hello:soon", "takes a number"},
        {folder + listen + " --deplist 0x1g", "--deplist takes a file id"},
        {folder + listen + " --program 4294967296", "--program takes a file id"},
        {folder + listen + " --chunk 0", "--chunk takes"},
        {folder + listen + " --chunk 40000", "--chunk takes"},
        {folder + listen + " --rate 0", "--rate takes"},
        {folder + listen + " --rate fast", "--rate takes"},
        {folder + listen + " --ports " + m_dir + "/no/such/folder/ports", "the ports cannot be written"},
        {folder + listen + " --ports /dev/full", "the ports cannot be written"},
        {folder + listen + " --ports " + m_dir, "the ports cannot be written"},
        {folder + listen + " --log " + m_dir + "/no/such/folder/log", "the log cannot be written"},
        {folder + listen + " --log /dev/full", "the log cannot be written"},
        {folder + listen + " --bogus", "unknown switch --bogus"},
        {folder + " --listen", "no value for --listen"},
    };
    for (const auto& c : cases) {
        EXPECT_GT(Run("--stop " + m_dir + "/stop" + c.args), 0) << c.args;
        EXPECT_NE(m_err.find(c.says), std::string::npos) << c.args << ": " << m_err;
    }
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(m_out.find("usage: filesrv"), std::string::npos) << m_out;
}

// A client of the file protocol, just enough of it: the opening, requests,
// and the types of what comes back.
class Client {
public:
    explicit Client(uint32_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        Bytes opening{1, 0, 0, 0, 0, m_seq, 0, 16, 0};
        opening.resize(21, 0);
        Send(opening);
    }
    ~Client() { ::close(m_fd); }

    void Request(const std::vector<std::pair<uint32_t, uint32_t>>& files) {
        Bytes m{++m_seq, 3};
        const uint32_t length = uint32_t(4 + 8 * files.size());
        m.push_back(uint8_t(length));
        m.push_back(uint8_t(length >> 8));
        for (auto [file, delta] : files) {
            PutWord(m, file);
            PutWord(m, delta);
        }
        Send(m);
    }

    // The file ids of the file headers (type 5) that arrive within the time.
    std::vector<uint32_t> Headers(std::chrono::milliseconds wait) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            uint8_t buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            m_in.insert(m_in.end(), buffer, buffer + n);
        }
        std::vector<uint32_t> ids;
        for (size_t at = 0; at + 4 <= m_in.size();) {
            const uint32_t length = m_in[at + 2] | m_in[at + 3] << 8;
            if (length < 4 || at + length > m_in.size())
                break;
            if (m_in[at + 1] == 5 && length >= 8)
                ids.push_back(m_in[at + 4] | m_in[at + 5] << 8 | m_in[at + 6] << 16 | uint32_t(m_in[at + 7]) << 24);
            at += length;
        }
        return ids;
    }

    // Reads until bytes of file data (type 6) have come; the time from
    // `since` to the last of them, or a negative time when they did not all
    // come within the wait.
    std::chrono::duration<double> DataSpan(std::chrono::steady_clock::time_point since, size_t bytes,
                                           std::chrono::seconds wait) {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + wait;
        size_t data = 0;
        size_t at = 0;
        while (data < bytes && Clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            uint8_t buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            m_in.insert(m_in.end(), buffer, buffer + n);
            for (uint32_t length; at + 4 <= m_in.size() && (length = m_in[at + 2] | m_in[at + 3] << 8) >= 4 &&
                                  at + length <= m_in.size();
                 at += length)
                if (m_in[at + 1] == 6)
                    data += length - 4;
        }
        if (data < bytes)
            return std::chrono::duration<double>(-1);
        return Clock::now() - since;
    }

private:
    void Send(const Bytes& bytes) { EXPECT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

    int m_fd = -1;
    uint8_t m_seq = 0x21;
    Bytes m_in;
};

// A name in the folder that is no file (a folder named as an id) is a file
// the server does not have, with or without --preload; the server goes on
// serving. A request of several files logs them as an array.
TEST_F(FileSrv, AFolderNamedAsAnIdIsNoFileToServe) {
    // A named pipe would block the server in its open, for ever.
    ASSERT_EQ(mkfifo((m_dir + "/content/1004").c_str(), 0600), 0);
    for (bool preload : {false, true}) {
        SCOPED_TRACE(preload ? "preloaded" : "read per request");
        std::vector<std::string> args{"--folder", m_dir + "/content", "--listen", "127.0.0.1:0"};
        if (preload)
            args.push_back("--preload");
        ZvPeer server(ZV_TOOL, args);
        ASSERT_NE(server.Port(), 0u);
        Client client(server.Port());
        client.Request({{0x1003, 0}, {0x1001, 0}, {0x1002, 0x1001}});
        EXPECT_EQ(client.Headers(std::chrono::milliseconds(1500)), (std::vector<uint32_t>{0x1001, 0x1002}));
        EXPECT_EQ(server.Count({"\"event\":\"missing\"", "\"file\":4099"}), 1u);
        EXPECT_EQ(server.Count({"\"type\":3,", "\"count\":3,\"files\":[{\"file\":4099,\"delta\":0},"
                                               "{\"file\":4097,\"delta\":0},{\"file\":4098,\"delta\":4097}]}"}),
                  1u)
            << server.Text();
        client.Request({{0x1004, 0}, {0x1002, 0}});
        EXPECT_EQ(client.Headers(std::chrono::milliseconds(1500)), (std::vector<uint32_t>{0x1001, 0x1002, 0x1002}));
        EXPECT_EQ(server.Count({"\"event\":\"missing\"", "\"file\":4100"}), 1u) << server.Text();
        EXPECT_EQ(server.Stop(), 0);
    }
}

// --rate holds each connection to its bytes a second of file data: a file
// that a free line carries at once takes its time, its first chunk at once.
TEST_F(FileSrv, TheRateSpreadsAFilesDataOverTime) {
    Bytes noise(12000);
    uint32_t state = 12345;
    for (uint8_t& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    std::ofstream(m_dir + "/content/2001", std::ios::binary)
        .write(reinterpret_cast<const char*>(noise.data()), std::streamsize(noise.size()));
    for (const char* rate : {"", "4000"}) {
        SCOPED_TRACE(*rate ? "4000 bytes a second" : "no limit");
        std::vector<std::string> args{"--folder", m_dir + "/content", "--listen", "127.0.0.1:0"};
        if (*rate)
            args.insert(args.end(), {"--rate", rate});
        ZvPeer server(ZV_TOOL, args);
        ASSERT_NE(server.Port(), 0u);
        Client client(server.Port());
        // Timed from the request, which the server's rate clock cannot
        // start before: timed from the first data a client that ran late
        // under load saw a span too short by however late it was.
        const auto asked = std::chrono::steady_clock::now();
        client.Request({{0x2001, 0}});
        // Noise does not pack: at least the file's size travels.
        const double seconds = client.DataSpan(asked, noise.size(), std::chrono::seconds(20)).count();
        ASSERT_GE(seconds, 0.0) << "the whole file came";
        if (*rate)
            EXPECT_GE(seconds, (12000.0 - 1456.0) / 4000.0 - 0.01);
        else
            EXPECT_LT(seconds, 1.5);
        EXPECT_EQ(server.Stop(), 0);
    }
}

}  // namespace
