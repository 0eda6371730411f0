// An SMTP server on loopback for the mail tests (crash mail and dialog).
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace errdumptest {

// Plays a scripted SMTP server that answers one client on its own thread, the mode choosing how it
// departs from a normal relay. The socket is listening before the constructor returns, so a test
// can connect to Endpoint at once. Serve cuts the incoming bytes into commands with Next and
// answers through Reply. The server thread appends to received without a lock, so call Finish
// before reading it.
enum class PeerMode { Normal, SplitReplies, RefuseRecipient, RefuseMessage, Silent };

// An SMTP server on loopback for one connection: it answers every command
// as a relay would (or as the mode says) and keeps what it received.
class FakeSmtpPeer {
public:
    explicit FakeSmtpPeer(PeerMode mode) : m_mode(mode) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&at), sizeof(at));
        listen(m_listen, 1);
        socklen_t len = sizeof(at);
        // Bound to port 0, so the kernel picks a free one and it has to be read back.
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&at), &len);
        m_port = ntohs(at.sin_port);
        // Started in the body and not in the initialiser list: Serve uses m_pending, which is
        // declared after m_thread and must be constructed first.
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeSmtpPeer() {
        Finish();
        close(m_listen);
    }
    // Returns only once Serve has ended, so a client must have connected and then quit or closed.
    // A second call does nothing.
    void Finish() {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string Endpoint() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Everything received, in order.
    std::string received;

private:
    void Reply(const std::string& text) {
        if (m_mode == PeerMode::SplitReplies) {
            // Every reply in pieces of three bytes, each its own segment.
            for (size_t i = 0; i < text.size(); i += 3) {
                send(m_fd, text.data() + i, std::min<size_t>(3, text.size() - i), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } else {
            send(m_fd, text.data(), text.size(), MSG_NOSIGNAL);
        }
    }
    // The next line (or, in the data phase, the whole message); false when
    // the client closed.
    bool Next(const char* end, std::string* out) {
        for (;;) {
            // Searches before receiving, since one recv may bring several commands; what follows
            // the first stays in m_pending for the next call.
            size_t at = m_pending.find(end);
            if (at != std::string::npos) {
                *out = m_pending.substr(0, at + strlen(end));
                m_pending.erase(0, at + strlen(end));
                return true;
            }
            char bytes[4096];
            ssize_t n = recv(m_fd, bytes, sizeof(bytes), 0);
            if (n <= 0)
                return false;
            received.append(bytes, size_t(n));
            m_pending.append(bytes, size_t(n));
        }
    }
    void Serve() {
        m_fd = accept(m_listen, nullptr, nullptr);
        if (m_fd < 0)
            return;
        // Keeps reading so that received still fills, but never answers; the client has to give up
        // by itself.
        if (m_mode == PeerMode::Silent) {
            std::string ignored;
            while (Next("\n", &ignored)) {
            }
            close(m_fd);
            return;
        }
        Reply("220 fake relay ready\r\n");
        std::string line;
        bool inData = false;
        while (Next(inData ? "\r\n.\r\n" : "\n", &line)) {
            if (inData) {
                inData = false;
                Reply(m_mode == PeerMode::RefuseMessage ? "552 too much mail\r\n" : "250 queued\r\n");
            } else if (line.find("helo ") != std::string::npos) {
                // A hyphen after the code announces another line, so the client must read on to
                // "250 ok".
                Reply("250-fake relay\r\n250-PIPELINING\r\n250 ok\r\n");
            } else if (line.rfind("mail from:", 0) == 0) {
                Reply("250 sender ok\r\n");
            } else if (line.rfind("rcpt to:", 0) == 0) {
                Reply(m_mode == PeerMode::RefuseRecipient ? "550 no such user\r\n" : "250 recipient ok\r\n");
            } else if (line == "data\r\n") {
                Reply("354 go ahead\r\n");
                inData = true;
            } else if (line == "quit\r\n") {
                Reply("221 bye\r\n");
                break;
            } else {
                // Matching is case-sensitive, so "DATA" in capitals ends up here.
                Reply("500 what\r\n");
            }
        }
        close(m_fd);
    }

    PeerMode m_mode;
    int m_listen = -1;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::string m_pending;
};

}  // namespace errdumptest
