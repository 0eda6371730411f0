// Shared by the start-up screen's tests: the file server peer (its own
// process on loopback) serving a folder of contents, and its host name.
#pragma once

#include "base/services/dnsname.h"

#include "testing/zv_peer.h"
#include "testing/zv_test.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace dntest {

namespace fs = std::filesystem;

inline std::u16string Wide(const std::string& linuxPath) {
    std::u16string path;
    for (char c : linuxPath)
        path += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return path;
}

inline std::string HostName(uint32_t n) {
    char16_t name[128];
    DnsBuildName(0, u"File", n, 1, 128, name, 0);
    std::string narrow;
    for (const char16_t* p = name; *p; ++p)
        narrow.push_back(char(*p));
    return narrow;
}

// The peer's folder: contents by file id, with a dependency list naming
// each base id's current file.
struct Served {
    std::string dir = ZvTestTempDir() + "/served";
    std::map<uint32_t, uint32_t> fileOf;   // base id -> file id
    uint32_t depList = 0x5001;

    Served() { fs::create_directories(dir); }
    void Write(uint32_t fileId, const std::vector<uint8_t>& data) const {
        char name[16];
        snprintf(name, sizeof name, "%x", fileId);
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    void Add(uint32_t baseId, uint32_t fileId, size_t bytes) {
        std::vector<uint8_t> data(bytes);
        for (size_t i = 0; i < bytes; ++i)
            data[i] = uint8_t("lantern copper river "[i % 21] + (i / 997) % 3);
        fileOf[baseId] = fileId;
        Write(fileId, data);
        std::vector<uint32_t> words{0};
        for (const auto& [base, file] : fileOf) {
            words.push_back(file);
            words.push_back(base);
            words.push_back(0);
        }
        std::vector<uint8_t> list(words.size() * 4);
        memcpy(list.data(), words.data(), list.size());
        Write(depList, list);
    }
};

class FileServer : public ZvPeer {
public:
    FileServer(const Served& served, uint32_t programFileId)
        : ZvPeer(ZV_FILESRV_PATH, {"--folder", served.dir, "--listen", "127.0.0.1:0", "--deplist",
                                   std::to_string(served.depList), "--program", std::to_string(programFileId)}) {}
    size_t Prepared(uint32_t fileId) const {
        const std::string file = "\"file\":" + std::to_string(fileId) + ",";
        return Count({"\"event\":\"prepare\"", file.c_str()});
    }
};

}  // namespace dntest
