// The codec against zlib (levels 6 and 1), libdeflate (6), LZ4 and zstd
// (levels 1 and 3), both directions, on corpora shaped like archive content
// (text, mesh, texture, already-compressed bytes) and on files under
// /usr/share; and delta coding against zstd with the old version as its
// dictionary prefix ("patch-from"). Every run compresses or decompresses each
// file of a corpus on its own, as the archive does. Counters give compressed
// sizes: "packed" in bytes and "pct" of the input.
//
// Peers keep their state between calls (zlib and zstd contexts are reset, not
// rebuilt); our codec sets itself up on every call, as it does in use. Peer
// zlib streams are raw deflate, without the checksum our format lacks too.
//
// The machine is shared, and its load drifts within a second: a case run for
// us and then for the peer compares two different machines. So the sides of
// a decompression case take turns, one pass over the corpus each, into the
// same warm output buffer, the first of a pair alternating, each pass timed
// on the thread's own CPU clock (time spent switched out is nobody's). The
// case's "ours" run takes the turns and keeps the peer's passes; its "peer"
// run reports those passes rather than a later window of the machine (it
// takes the turns itself when run alone). Throughput is the median pass,
// which a burst of load on a few passes does not move.
#include "base/compress/compress.h"

#include "base/compress/compress_corpus.h"
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <lz4.h>
#define ZSTD_STATIC_LINKING_ONLY
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>


namespace {

enum class Codec { Ours, Zlib6, Zlib1, Libdeflate6, Lz4, Zstd1, Zstd3 };
enum class CorpusId { Text, Mesh, Texture, Compressed, UsrShare };
enum class Side { Ours, Peer };

struct Corpus {
    std::vector<CmpBytes> files;
    size_t total = 0;
};

// --quick (seen by the shared main) keeps the whole run within seconds, so
// the corpora shrink with it.
bool Quick() {
    static const bool s_quick = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.find(std::string("--quick") + '\0') != std::string::npos;
    }();
    return s_quick;
}

// Regular files under /usr/share, a deterministic spread of them up to a
// total, each at most 1 MB.
Corpus LoadUsrShare(size_t limit) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    std::error_code ec;
    for (fs::recursive_directory_iterator it("/usr/share", fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
        if (ec)
            break;
        std::error_code sec;
        if (it->is_regular_file(sec) && !it->is_symlink(sec)) {
            auto size = it->file_size(sec);
            if (!sec && size >= 64 && size <= (1u << 20))
                paths.push_back(it->path());
        }
    }
    std::sort(paths.begin(), paths.end());
    Corpus corpus;
    for (size_t i = 0; i < paths.size() && corpus.total < limit; ++i) {
        if (std::hash<std::string>()(paths[i].string()) % 7 != 0)
            continue;
        std::ifstream in(paths[i], std::ios::binary);
        CmpBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty())
            continue;
        corpus.total += bytes.size();
        corpus.files.push_back(std::move(bytes));
    }
    return corpus;
}

const Corpus& GetCorpus(CorpusId id) {
    static std::map<CorpusId, Corpus> s_corpora;
    auto it = s_corpora.find(id);
    if (it != s_corpora.end())
        return it->second;
    const size_t bytes = Quick() ? (256u << 10) : (2u << 20);
    Corpus corpus;
    switch (id) {
    case CorpusId::Text: corpus.files.push_back(CmpCorpusText(bytes, 1)); break;
    case CorpusId::Mesh: corpus.files.push_back(CmpCorpusMesh(bytes, 2)); break;
    case CorpusId::Texture: corpus.files.push_back(CmpCorpusTexture(bytes, 3)); break;
    case CorpusId::Compressed: corpus.files.push_back(CmpCorpusCompressed(bytes, 4)); break;
    case CorpusId::UsrShare: corpus = LoadUsrShare(Quick() ? (1u << 20) : (16u << 20)); break;
    }
    if (id != CorpusId::UsrShare)
        corpus.total = corpus.files[0].size();
    return s_corpora[id] = std::move(corpus);
}

// ---------------------------------------------------------------------------
// The codecs, each as one call per file.

struct Peers {
    z_stream deflate6{}, deflate1{}, inflate{};
    libdeflate_compressor* ldCompress = libdeflate_alloc_compressor(6);
    libdeflate_decompressor* ldDecompress = libdeflate_alloc_decompressor();
    ZSTD_CCtx* zc = ZSTD_createCCtx();
    ZSTD_DCtx* zd = ZSTD_createDCtx();
    Peers() {
        deflateInit2(&deflate6, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        deflateInit2(&deflate1, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        inflateInit2(&inflate, -15);
    }
};

Peers& P() {
    static Peers s_peers;
    return s_peers;
}

size_t Bound(Codec codec, size_t n) {
    switch (codec) {
    case Codec::Ours: return n;
    case Codec::Lz4: return LZ4_compressBound(static_cast<int>(n));
    case Codec::Zstd1:
    case Codec::Zstd3: return ZSTD_compressBound(n);
    default: return n + n / 8 + 1024;
    }
}

size_t Deflate(z_stream* z, const uint8_t* src, size_t n, uint8_t* dst, size_t cap) {
    deflateReset(z);
    z->next_in = const_cast<uint8_t*>(src);
    z->avail_in = static_cast<uInt>(n);
    z->next_out = dst;
    z->avail_out = static_cast<uInt>(cap);
    if (deflate(z, Z_FINISH) != Z_STREAM_END)
        std::abort();
    return z->total_out;
}

size_t CompressOne(Codec codec, const uint8_t* src, size_t n, uint8_t* dst, size_t cap) {
    switch (codec) {
    case Codec::Ours: {
        unsigned out = 0;
        CmpCompress(dst, &out, src, static_cast<unsigned>(n), nullptr, 0, 0);
        return out;
    }
    case Codec::Zlib6: return Deflate(&P().deflate6, src, n, dst, cap);
    case Codec::Zlib1: return Deflate(&P().deflate1, src, n, dst, cap);
    case Codec::Libdeflate6: return libdeflate_deflate_compress(P().ldCompress, src, n, dst, cap);
    case Codec::Lz4:
        return LZ4_compress_default(reinterpret_cast<const char*>(src), reinterpret_cast<char*>(dst),
                                    static_cast<int>(n), static_cast<int>(cap));
    case Codec::Zstd1: return ZSTD_compressCCtx(P().zc, dst, cap, src, n, 1);
    case Codec::Zstd3: return ZSTD_compressCCtx(P().zc, dst, cap, src, n, 3);
    }
    return 0;
}

bool DecompressOne(Codec codec, const uint8_t* src, size_t n, uint8_t* dst, size_t outBytes) {
    switch (codec) {
    case Codec::Ours:
        return CmpDecompress(dst, static_cast<unsigned>(outBytes), src, static_cast<unsigned>(n), nullptr, 0);
    case Codec::Zlib6:
    case Codec::Zlib1: {
        z_stream* z = &P().inflate;
        inflateReset(z);
        z->next_in = const_cast<uint8_t*>(src);
        z->avail_in = static_cast<uInt>(n);
        z->next_out = dst;
        z->avail_out = static_cast<uInt>(outBytes);
        return inflate(z, Z_FINISH) == Z_STREAM_END;
    }
    case Codec::Libdeflate6:
        return libdeflate_deflate_decompress(P().ldDecompress, src, n, dst, outBytes, nullptr) == LIBDEFLATE_SUCCESS;
    case Codec::Lz4:
        return LZ4_decompress_safe(reinterpret_cast<const char*>(src), reinterpret_cast<char*>(dst),
                                   static_cast<int>(n), static_cast<int>(outBytes)) == static_cast<int>(outBytes);
    case Codec::Zstd1:
    case Codec::Zstd3: return ZSTD_decompressDCtx(P().zd, dst, outBytes, src, n) == outBytes;
    }
    return false;
}

struct Packed {
    std::vector<CmpBytes> streams;
    size_t total = 0;
};

const Packed& GetPacked(CorpusId id, Codec codec) {
    static std::map<std::pair<CorpusId, Codec>, Packed> s_packed;
    auto key = std::make_pair(id, codec);
    auto it = s_packed.find(key);
    if (it != s_packed.end())
        return it->second;
    Packed packed;
    for (const CmpBytes& file : GetCorpus(id).files) {
        CmpBytes out(Bound(codec, file.size()));
        out.resize(CompressOne(codec, file.data(), file.size(), out.data(), out.size()));
        packed.total += out.size();
        packed.streams.push_back(std::move(out));
    }
    return s_packed[key] = std::move(packed);
}

void Compress(benchmark::State& state, CorpusId id, Codec codec) {
    const Corpus& corpus = GetCorpus(id);
    size_t largest = 0;
    for (const CmpBytes& f : corpus.files)
        largest = std::max(largest, f.size());
    CmpBytes out(Bound(codec, largest));
    size_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (const CmpBytes& f : corpus.files)
            packed += CompressOne(codec, f.data(), f.size(), out.data(), out.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.total));
    state.counters["packed"] = double(packed);
    state.counters["pct"] = 100.0 * double(packed) / double(corpus.total);
}

// A case is known by its corpus and its peer.
using CaseKey = std::pair<CorpusId, Codec>;

// Runs `ours` and `peer` by turns (both already checked) on the thread's
// clock; see ZvTakeTurns.
template <typename Ours, typename Peer>
void TakeTurns(benchmark::State& state, CaseKey key, Side side, size_t bytes, Ours ours, Peer peer) {
    ZvTakeTurns(state, std::to_string(int(key.first)) + "/" + std::to_string(int(key.second)), side == Side::Ours,
                double(bytes), ZvClock::Thread, ours, peer);
}

void Decompress(benchmark::State& state, CorpusId id, Codec peerCodec, Side side) {
    const Corpus& corpus = GetCorpus(id);
    size_t largest = 0;
    for (const CmpBytes& f : corpus.files)
        largest = std::max(largest, f.size());
    CmpBytes out(largest);
    auto pass = [&](Codec codec) {
        const Packed& packed = GetPacked(id, codec);
        for (size_t i = 0; i < corpus.files.size(); ++i) {
            const CmpBytes& s = packed.streams[i];
            DecompressOne(codec, s.data(), s.size(), out.data(), corpus.files[i].size());
        }
    };
    for (Codec codec : {Codec::Ours, peerCodec}) {
        const Packed& packed = GetPacked(id, codec);
        for (size_t i = 0; i < corpus.files.size(); ++i) {
            const CmpBytes& s = packed.streams[i];
            if (!DecompressOne(codec, s.data(), s.size(), out.data(), corpus.files[i].size()) ||
                std::memcmp(out.data(), corpus.files[i].data(), corpus.files[i].size()) != 0) {
                state.SkipWithError("round trip failed");
                return;
            }
        }
    }
    TakeTurns(state, CaseKey(id, peerCodec), side, corpus.total, [&] { pass(Codec::Ours); }, [&] { pass(peerCodec); });
    const Packed& packed = GetPacked(id, side == Side::Ours ? Codec::Ours : peerCodec);
    state.counters["packed"] = double(packed.total);
    state.counters["pct"] = 100.0 * double(packed.total) / double(corpus.total);
}

// ---------------------------------------------------------------------------
// Delta coding: a new version against the old one that both sides hold.

struct DeltaPair {
    CmpBytes old;
    CmpBytes next;
};

const DeltaPair& GetPair(CorpusId id) {
    static std::map<CorpusId, DeltaPair> s_pairs;
    auto it = s_pairs.find(id);
    if (it != s_pairs.end())
        return it->second;
    DeltaPair pair;
    if (id == CorpusId::UsrShare) {
        // Real files, concatenated, as the old version.
        for (const CmpBytes& f : GetCorpus(id).files) {
            pair.old.insert(pair.old.end(), f.begin(), f.end());
            if (pair.old.size() >= (Quick() ? (256u << 10) : (2u << 20)))
                break;
        }
    } else {
        pair.old = GetCorpus(id).files[0];
    }
    pair.next = CmpCorpusEdit(pair.old, 99);
    return s_pairs[id] = std::move(pair);
}

size_t ZstdPatch(const DeltaPair& pair, uint8_t* dst, size_t cap) {
    ZSTD_CCtx* zc = P().zc;
    ZSTD_CCtx_reset(zc, ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(zc, ZSTD_c_compressionLevel, 3);
    unsigned windowLog = 10;
    while ((size_t(1) << windowLog) < pair.old.size() + pair.next.size())
        ++windowLog;
    ZSTD_CCtx_setParameter(zc, ZSTD_c_windowLog, static_cast<int>(windowLog));
    ZSTD_CCtx_refPrefix(zc, pair.old.data(), pair.old.size());
    return ZSTD_compress2(zc, dst, cap, pair.next.data(), pair.next.size());
}

bool ZstdUnpatch(const DeltaPair& pair, const uint8_t* src, size_t n, uint8_t* dst) {
    ZSTD_DCtx* zd = P().zd;
    ZSTD_DCtx_reset(zd, ZSTD_reset_session_and_parameters);
    ZSTD_DCtx_setParameter(zd, ZSTD_d_windowLogMax, 31);
    ZSTD_DCtx_refPrefix(zd, pair.old.data(), pair.old.size());
    return ZSTD_decompressDCtx(zd, dst, pair.next.size(), src, n) == pair.next.size();
}

size_t OursPatch(const DeltaPair& pair, uint8_t* dst) {
    unsigned out = 0;
    CmpCompress(dst, &out, pair.next.data(), static_cast<unsigned>(pair.next.size()), pair.old.data(),
                static_cast<unsigned>(pair.old.size()), 0);
    return out;
}

void DeltaCompress(benchmark::State& state, CorpusId id, Side side) {
    const DeltaPair& pair = GetPair(id);
    CmpBytes out(ZSTD_compressBound(pair.next.size()));
    size_t packed = 0;
    for (auto _ : state) {
        packed = side == Side::Ours ? OursPatch(pair, out.data()) : ZstdPatch(pair, out.data(), out.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pair.next.size()));
    state.counters["packed"] = double(packed);
    state.counters["pct"] = 100.0 * double(packed) / double(pair.next.size());
}

void DeltaDecompress(benchmark::State& state, CorpusId id, Side side) {
    const DeltaPair& pair = GetPair(id);
    CmpBytes ourStream(ZSTD_compressBound(pair.next.size()));
    ourStream.resize(OursPatch(pair, ourStream.data()));
    CmpBytes peerStream(ZSTD_compressBound(pair.next.size()));
    peerStream.resize(ZstdPatch(pair, peerStream.data(), peerStream.size()));
    CmpBytes out(pair.next.size());
    auto ours = [&] {
        return CmpDecompress(out.data(), static_cast<unsigned>(out.size()), ourStream.data(),
                             static_cast<unsigned>(ourStream.size()), pair.old.data(),
                             static_cast<unsigned>(pair.old.size()));
    };
    auto peer = [&] { return ZstdUnpatch(pair, peerStream.data(), peerStream.size(), out.data()); };
    if (!ours() || out != pair.next || !peer() || out != pair.next) {
        state.SkipWithError("round trip failed");
        return;
    }
    // Keyed apart from the plain cases, whose peer is never our own codec.
    TakeTurns(state, CaseKey(id, Codec::Ours), side, pair.next.size(), ours, peer);
    const CmpBytes& stream = side == Side::Ours ? ourStream : peerStream;
    state.counters["packed"] = double(stream.size());
    state.counters["pct"] = 100.0 * double(stream.size()) / double(pair.next.size());
}

// One case: our codec beside one peer, same corpus, same direction.
#define CODEC_CASE(direction, corpus, peerCodec)                                                         \
    void direction##_##corpus##_##peerCodec(benchmark::State& state, Side side) {                        \
        direction(state, CorpusId::corpus, side == Side::Ours ? Codec::Ours : Codec::peerCodec);         \
    }                                                                                                \
    BENCHMARK_CAPTURE(direction##_##corpus##_##peerCodec, ours, Side::Ours)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(direction##_##corpus##_##peerCodec, peer, Side::Peer)->Unit(benchmark::kMillisecond);

// The same for a decompression case, whose sides take turns.
#define DECOMPRESS_CASE(corpus, peerCodec)                                                               \
    void Decompress_##corpus##_##peerCodec(benchmark::State& state, Side side) {                         \
        Decompress(state, CorpusId::corpus, Codec::peerCodec, side);                                     \
    }                                                                                                \
    BENCHMARK_CAPTURE(Decompress_##corpus##_##peerCodec, ours, Side::Ours)                               \
        ->UseManualTime()->Unit(benchmark::kMillisecond);                                                \
    BENCHMARK_CAPTURE(Decompress_##corpus##_##peerCodec, peer, Side::Peer)                               \
        ->UseManualTime()->Unit(benchmark::kMillisecond);

#define CODEC_CORPUS(corpus)                     \
    DECOMPRESS_CASE(corpus, Zlib6)               \
    DECOMPRESS_CASE(corpus, Zlib1)               \
    DECOMPRESS_CASE(corpus, Libdeflate6)         \
    DECOMPRESS_CASE(corpus, Lz4)                 \
    DECOMPRESS_CASE(corpus, Zstd1)               \
    DECOMPRESS_CASE(corpus, Zstd3)               \
    CODEC_CASE(Compress, corpus, Zlib6)          \
    CODEC_CASE(Compress, corpus, Zlib1)          \
    CODEC_CASE(Compress, corpus, Libdeflate6)    \
    CODEC_CASE(Compress, corpus, Lz4)            \
    CODEC_CASE(Compress, corpus, Zstd1)          \
    CODEC_CASE(Compress, corpus, Zstd3)

CODEC_CORPUS(Text)
CODEC_CORPUS(Mesh)
CODEC_CORPUS(Texture)
CODEC_CORPUS(Compressed)
CODEC_CORPUS(UsrShare)

#define DELTA_CASE(direction, corpus, ...)                                                \
    void direction##_##corpus##_ZstdPatchFrom(benchmark::State& state, Side side) {      \
        direction(state, CorpusId::corpus, side);                                         \
    }                                                                                     \
    BENCHMARK_CAPTURE(direction##_##corpus##_ZstdPatchFrom, ours, Side::Ours)             \
        __VA_ARGS__->Unit(benchmark::kMillisecond);                                       \
    BENCHMARK_CAPTURE(direction##_##corpus##_ZstdPatchFrom, peer, Side::Peer)             \
        __VA_ARGS__->Unit(benchmark::kMillisecond);

DELTA_CASE(DeltaDecompress, Text, ->UseManualTime())
DELTA_CASE(DeltaDecompress, Mesh, ->UseManualTime())
DELTA_CASE(DeltaDecompress, UsrShare, ->UseManualTime())
DELTA_CASE(DeltaCompress, Text)
DELTA_CASE(DeltaCompress, Mesh)
DELTA_CASE(DeltaCompress, UsrShare)

}  // namespace
