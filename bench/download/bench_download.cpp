// Content download against well-known peers:
//   dep_expand: expanding every content of a 100,000-node dependency list
//     (dependencies first, each once) against Boost.Graph's
//     topological_sort over the same graph, both from a built structure.
//   fetch: 256 MB of compressed content (6 MB with --quick) fetched from
//     the file server peer on loopback by the file client, every file
//     decompressed and its check value tested, against a plain socket reader
//     that runs zlib's inflate and crc32 over the same files sent zlib
//     compressed from a plain writer. Throughput counts output bytes.
//   write_path: the archive writer's path for downloaded files, decompress,
//     check value and write into the archive (in the compressed form they
//     came in) with one commit for the batch,
//     against zlib's uncompress and crc32 with pwrite and one fdatasync.
#include "net/filecli/fcdep.h"
#include "net/filecli/fcsrv.h"
#include "net/filecli/filecli.h"

#include "base/compress/compress.h"
#include "base/file/exefile.h"
#include "base/rtl/math/crc.h"
#include "base/os/exe/exeapi.h"
#include "base/services/dnsname.h"
#include "sys/kernel/process.h"
#include "sys/kernel/sync.h"
#include "sys/winsock/winsock_testing.h"
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

enum Side { OURS, PEER };

constexpr uint32_t kNodes = 100000;

// Each content needs up to four contents listed after it, so the graph has
// no cycle; base ids are 0x2000 + index, file ids 0x100000 + index.
struct Graph {
    std::vector<std::vector<uint32_t>> deps;
    std::vector<uint32_t> file;
    Graph() : deps(kNodes) {
        std::mt19937 random(1234);
        for (uint32_t i = 0; i < kNodes; ++i) {
            uint32_t count = random() % 5;
            for (uint32_t d = 0; d < count && i + 1 < kNodes; ++d)
                deps[i].push_back(i + 1 + random() % std::min<uint32_t>(kNodes - i - 1, 2000));
        }
        file.push_back(0);
        for (uint32_t i = 0; i < kNodes; ++i) {
            file.push_back(0x100000 + i);
            file.push_back(0x2000 + i);
            for (uint32_t d : deps[i])
                file.push_back(0x2000 + d);
            file.push_back(0);
        }
    }
};

const Graph& TheGraph() {
    static Graph* s_graph = new Graph;
    return *s_graph;
}

void BM_DepExpand(benchmark::State& state, Side side) {
    const Graph& graph = TheGraph();
    if (side == OURS) {
        if (FcDepParse(uint32_t(graph.file.size() * 4), graph.file.data()) != 0) {
            state.SkipWithError("list refused");
            return;
        }
        FcDepState* expansion = nullptr;
        FcDepPairs pairs;
        for (auto _ : state) {
            pairs.SetCount(0);
            FcDepListAll(&pairs);
            FcDepExpand(&pairs, &expansion, false);
            benchmark::DoNotOptimize(pairs.Ptr());
        }
        FcDepFreeState(expansion);
        FcDepClear();
    } else {
        using G = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
        G g(kNodes);
        for (uint32_t i = 0; i < kNodes; ++i)
            for (uint32_t d : graph.deps[i])
                boost::add_edge(i, d, g);
        std::vector<G::vertex_descriptor> order;
        order.reserve(kNodes);
        for (auto _ : state) {
            order.clear();
            boost::topological_sort(g, std::back_inserter(order));
            benchmark::DoNotOptimize(order.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

// --- fetch -------------------------------------------------------------------

// --quick, read from the command line before the benchmark library sees it.
bool Quick() {
    static const bool s_quick = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.find(std::string("--quick") + '\0') != std::string::npos;
    }();
    return s_quick;
}

uint32_t s_fetchPort = 0;

constexpr uint32_t kFileBytes = 4 << 20;   // output bytes per file

struct FetchCorpus {
    std::string dir;
    std::vector<std::vector<uint8_t>> zipped;    // zlib streams of the same
    std::vector<uint32_t> baseIds;
    uint64_t outputBytes = 0;

    FetchCorpus() {
        dir = (std::filesystem::temp_directory_path() / ("bench_download." + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        // Text-like content that compresses to about half.
        const uint32_t count = Quick() ? 4 : 170;   // about 256 MB compressed by our codec
        std::mt19937 random(99);
        static const char* words[] = {"stone ", "river ", "lantern ", "copper ", "north ", "garden ", "ember "};
        std::vector<uint32_t> list{0};
        for (uint32_t i = 0; i < count; ++i) {
            std::vector<uint8_t> f;
            f.reserve(kFileBytes);
            while (f.size() < kFileBytes) {
                const char* w = words[random() % 7];
                f.insert(f.end(), w, w + strlen(w));
                for (int k = 0; k < 4; ++k)
                    f.push_back(uint8_t('a' + random() % 26));
            }
            f.resize(kFileBytes);
            const uint32_t baseId = 0x3000 + i, fileId = 0x10000 + baseId;
            Write(fileId, f);
            list.insert(list.end(), {fileId, baseId, 0});
            baseIds.push_back(baseId);
            uLongf zippedBytes = compressBound(uLong(f.size()));
            std::vector<uint8_t> z(zippedBytes);
            compress2(z.data(), &zippedBytes, f.data(), uLong(f.size()), 6);
            z.resize(zippedBytes);
            zipped.push_back(std::move(z));
            outputBytes += f.size();
        }
        std::vector<uint8_t> bytes(list.size() * 4);
        memcpy(bytes.data(), list.data(), bytes.size());
        Write(0x5001, bytes);
    }
    ~FetchCorpus() { std::filesystem::remove_all(dir); }
    void Write(uint32_t fileId, const std::vector<uint8_t>& data) {
        char name[16];
        snprintf(name, sizeof name, "%x", fileId);
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
};

// A real archive file; every round deletes the contents written so that
// everything is fetched again.
struct CountingArchive {
    CExeArchive* archive = nullptr;
    FileCliArchive ops{};
    explicit CountingArchive(const std::string& dir) {
        std::u16string path;
        for (char c : dir + "/Zv.dat")
            path += c == '/' ? u'\\' : char16_t(uint8_t(c));
        uint32_t error = 0;
        archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileCliArchiveInitExe(&ops, archive);
        ops.getClientPort = [](void*) { return s_fetchPort; };
        ops.saveClientPort = [](void*, uint32_t) {};
    }
    ~CountingArchive() { ExeArchiveRelease(archive); }
    void Forget() {
        TArray<ArchiveMgrEnumRecord> records;
        ExeArchiveEnumFiles(archive, &records);
        for (uint32_t i = 0; i < records.Count(); ++i)
            if (records[i].highestId != 0x5001) {
                ExeArchiveFileDelete(archive, records[i].lowestId);
                ExeArchiveFileDelete(archive, records[i].highestId);
            }
    }
};

// The I/O table is filled once per process, as the program does at start;
// every case that reaches the archive or the file client shares this.
void InitIoOnce() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { IoApiInit(); });
}

void WaitUntil(const std::function<bool()>& done) {
    while (!done())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void FetchOurs(benchmark::State& state, const FetchCorpus& corpus) {
    InitIoOnce();
    const std::string ports = corpus.dir + "/ports", stop = corpus.dir + "/stop";
    std::filesystem::remove(ports);
    std::filesystem::remove(stop);
    const std::string command = std::string(ZV_FILESRV_PATH) + " --preload --folder " + corpus.dir +
                                " --listen 127.0.0.1:0 --ports " + ports + " --stop " + stop +
                                " --deplist 20481 --program 20486";
    uint32_t pid;
    SysProcess* process = SysCreateProcess(ZV_FILESRV_PATH, command.c_str(), &pid);
    if (!process) {
        state.SkipWithError("filesrv does not start");
        return;
    }
    WaitUntil([&] { return std::filesystem::exists(ports); });
    std::ifstream in(ports);
    std::string line;
    std::getline(in, line);
    const uint32_t port = uint32_t(atoi(line.c_str() + line.rfind(':') + 1));

    SysWsaTestResolver resolver;
    char16_t name[128];
    DnsBuildName(0, u"File", 1, 1, 128, name, 0);
    std::string narrow;
    for (const char16_t* p = name; *p; ++p)
        narrow.push_back(char(*p));
    resolver.Map(narrow.c_str(), {(127u << 24) | 1});
    s_fetchPort = port;
    CountingArchive archive(corpus.dir);
    FileCliStart(&archive.ops, 0);
    for (auto _ : state) {
        state.PauseTiming();
        archive.Forget();
        state.ResumeTiming();
        uint32_t sequence = FileCliRequestFiles(corpus.baseIds.data(), uint32_t(corpus.baseIds.size()), 2);
        WaitUntil([&] { return FileCliGetTaskState(sequence) == FILECLI_STATE_COMPLETE; });
    }
    FileCliStop();
    std::ofstream(stop) << "stop";
    SysWaitForProcess(process, SYS_INFINITE);
    SysCloseProcess(process);
}

// The peer: a writer thread sends the zlib streams back to back; the reader
// inflates each into a buffer and runs crc32 over it.
void FetchPeer(benchmark::State& state, const FetchCorpus& corpus) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<uint8_t> output(kFileBytes);
    std::vector<uint8_t> buffer(64 * 1024);
    uLong check = 0;
    for (auto _ : state) {
        std::thread writer([&] {
            int fd = accept(listener, nullptr, nullptr);
            for (const auto& z : corpus.zipped)
                for (size_t done = 0; done < z.size();) {
                    ssize_t n = send(fd, z.data() + done, z.size() - done, 0);
                    if (n <= 0)
                        break;
                    done += size_t(n);
                }
            close(fd);
        });
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        z_stream zs{};
        inflateInit(&zs);
        size_t file = 0;
        zs.next_out = output.data();
        zs.avail_out = uInt(output.size());
        while (file < corpus.zipped.size()) {
            ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            zs.next_in = buffer.data();
            zs.avail_in = uInt(n);
            while (zs.avail_in) {
                int r = inflate(&zs, Z_NO_FLUSH);
                if (r == Z_STREAM_END) {
                    check ^= crc32(0, output.data(), uInt(output.size() - zs.avail_out));
                    ++file;
                    inflateReset(&zs);
                    zs.next_out = output.data();
                    zs.avail_out = uInt(output.size());
                } else if (r != Z_OK) {
                    break;
                }
            }
        }
        inflateEnd(&zs);
        close(fd);
        writer.join();
    }
    benchmark::DoNotOptimize(check);
    close(listener);
}

void BM_Fetch(benchmark::State& state, Side side) {
    static FetchCorpus* s_corpus = new FetchCorpus;
    if (side == OURS)
        FetchOurs(state, *s_corpus);
    else
        FetchPeer(state, *s_corpus);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_corpus->outputBytes));
}

// --- write_path ----------------------------------------------------------------

// Downloaded files as the writer meets them: compressed by the system's
// codec (and by zlib for the peer), with the check value over the output
// and the file id. Ours decompresses, checks and writes each into the
// archive (content stream, committed once for the batch, as while the
// loading screen holds auto-commit off); the peer inflates, runs crc32 and
// pwrites them into a plain file, with one fdatasync for the batch.
struct WriteCorpus {
    std::string dir;
    std::vector<std::vector<uint8_t>> packed, zipped;
    std::vector<uint32_t> outputBytes, checks;
    uint64_t total = 0;
    WriteCorpus() {
        dir = (std::filesystem::temp_directory_path() / ("bench_download_write." + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        const uint32_t count = Quick() ? 16 : 64;
        std::mt19937 random(7);
        static const char* words[] = {"stone ", "river ", "lantern ", "copper ", "north ", "garden ", "ember "};
        for (uint32_t i = 0; i < count; ++i) {
            std::vector<uint8_t> f;
            const uint32_t bytes = 64 * 1024 + (random() % (448 * 1024));
            while (f.size() < bytes) {
                const char* w = words[random() % 7];
                f.insert(f.end(), w, w + strlen(w));
                for (int k = 0; k < 4; ++k)
                    f.push_back(uint8_t('a' + random() % 26));
            }
            f.resize(bytes);
            std::vector<uint8_t> p(bytes + bytes / 8 + 64);
            unsigned pBytes = unsigned(p.size());
            CmpCompress(p.data(), &pBytes, f.data(), bytes, nullptr, 0, 0);
            p.resize(pBytes);
            uLongf zBytes = compressBound(bytes);
            std::vector<uint8_t> z(zBytes);
            compress2(z.data(), &zBytes, f.data(), bytes, 6);
            z.resize(zBytes);
            const uint32_t fileId = 0x10000 + i;
            uint8_t id[4];
            memcpy(id, &fileId, 4);
            checks.push_back(CrcCompute(CrcCompute(0, f.data(), bytes), id, 4));
            outputBytes.push_back(bytes);
            packed.push_back(std::move(p));
            zipped.push_back(std::move(z));
            total += bytes;
        }
    }
};

WriteCorpus& TheWriteCorpus() {
    static WriteCorpus* s_corpus = [] {
        WriteCorpus* corpus = new WriteCorpus;
        static std::string s_dir = corpus->dir;
        ZvBenchAtEnd([] { std::filesystem::remove_all(s_dir); });
        return corpus;
    }();
    return *s_corpus;
}

void BM_WritePath(benchmark::State& state, Side side) {
    WriteCorpus& corpus = TheWriteCorpus();
    InitIoOnce();
    std::vector<uint8_t> output(512 * 1024);
    if (side == OURS) {
        std::u16string path;
        for (char c : corpus.dir + "/Zv.dat")
            path += c == '/' ? u'\\' : char16_t(uint8_t(c));
        uint32_t error = 0;
        CExeArchive* archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        if (!archive) {
            state.SkipWithError("no archive");
            return;
        }
        for (auto _ : state) {
            ExeArchiveSetAutoCommit(archive, false);
            for (size_t i = 0; i < corpus.packed.size(); ++i) {
                const uint32_t bytes = corpus.outputBytes[i], fileId = 0x10000 + uint32_t(i);
                bool good = CmpDecompress(output.data(), bytes, corpus.packed[i].data(),
                                          unsigned(corpus.packed[i].size()), nullptr, 0);
                uint8_t id[4];
                memcpy(id, &fileId, 4);
                good &= CrcCompute(CrcCompute(0, output.data(), bytes), id, 4) == corpus.checks[i];
                if (!good) {
                    state.SkipWithError("check failed");
                    break;
                }
                // As the writer does: a download that needed no old version
                // is stored in the form it came in, not compressed again.
                uint32_t opened = 0;
                const uint32_t packed = uint32_t(corpus.packed[i].size());
                if (packed + EXE_ARCHIVE_COMPRESSED_TRAILER_BYTES <= bytes)
                    ExeArchiveFileWriteCompressed(archive, fileId, 0, corpus.packed[i].data(), packed, bytes, &opened);
                else
                    ExeArchiveFileWrite(archive, fileId, 0, output.data(), bytes, 0, &opened);
                ExeArchiveFileClose(archive, fileId, 0, &opened);
            }
            ExeArchiveSetAutoCommit(archive, true);
            ExeArchiveWaitCommitted(archive);
        }
        ExeArchiveRelease(archive);
    } else {
        const int fd = open((corpus.dir + "/peer.dat").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        for (auto _ : state) {
            off_t at = 0;
            for (size_t i = 0; i < corpus.zipped.size(); ++i) {
                uLongf bytes = uLongf(output.size());
                const bool inflated = uncompress(output.data(), &bytes, corpus.zipped[i].data(),
                                                 uLong(corpus.zipped[i].size())) == Z_OK;
                const uint32_t fileId = 0x10000 + uint32_t(i);
                uLong check = crc32(crc32(0, output.data(), uInt(bytes)), reinterpret_cast<const Bytef*>(&fileId), 4);
                if (!inflated || check != corpus.checks[i]) {
                    state.SkipWithError("check failed");
                    break;
                }
                if (pwrite(fd, output.data(), bytes, at) != ssize_t(bytes)) {
                    state.SkipWithError("pwrite failed");
                    break;
                }
                at += off_t(bytes);
            }
            fdatasync(fd);
        }
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.total));
}

// Registered by case name, so that the ratio lines read "ratio dep_expand".
const int s_registered = [] {
    benchmark::RegisterBenchmark("dep_expand/ours", BM_DepExpand, OURS)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dep_expand/peer", BM_DepExpand, PEER)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fetch/ours", BM_Fetch, OURS)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("fetch/peer", BM_Fetch, PEER)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("write_path/ours", BM_WritePath, OURS)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("write_path/peer", BM_WritePath, PEER)->Unit(benchmark::kMillisecond)->UseRealTime();
    return 0;
}();

}  // namespace
