// Round trips through the encoder and both decoders, in both methods, and the
// real decoder against the reference decoder on damaged and random streams.
#include "base/compress/compress.h"

#include "base/compress/cmp_decode.h"
#include "base/compress/compress_corpus.h"
#include "base/compress/compress_reference.h"
#include "testing/zv_test.h"

#include <functional>
#include <random>
#include <string>

namespace {

using Bytes = CmpBytes;

Bytes Compress(const Bytes& source, const Bytes* old = nullptr) {
    Bytes out(source.size());
    unsigned outBytes = ~0u;
    CmpCompress(out.data(), &outBytes, source.data(), static_cast<unsigned>(source.size()),
                old ? old->data() : nullptr, old ? static_cast<unsigned>(old->size()) : 0, 0);
    EXPECT_LE(outBytes, source.size());
    out.resize(outBytes);
    return out;
}

// The method of a compressed stream: the top 4 bits of its first word.
int Method(const Bytes& stream, size_t sourceBytes) {
    if (stream.size() == sourceBytes)
        return -1;   // stored
    return stream.size() >= 4 ? stream[3] >> 4 : -2;
}

// Decoded by the real decoder into a buffer of exactly the right size (so
// that the sanitizer sees any write past it) and by the reference decoder.
void ExpectRoundTrip(const Bytes& source, const Bytes& stream, const Bytes* old = nullptr) {
    Bytes out(source.size());
    ASSERT_TRUE(CmpDecompress(out.data(), static_cast<unsigned>(out.size()), stream.data(),
                              static_cast<unsigned>(stream.size()), old ? old->data() : nullptr,
                              old ? static_cast<unsigned>(old->size()) : 0));
    ASSERT_EQ(out, source);
    Bytes reference;
    ASSERT_TRUE(CmpReferenceDecompress(&reference, source.size(), stream.data(), stream.size(),
                                       old ? old->data() : nullptr, old ? old->size() : 0));
    ASSERT_EQ(reference, source);
}

struct CorpusKind {
    const char* name;
    Bytes (*make)(size_t, uint32_t);
};

const CorpusKind kCorpora[] = {
    {"text", CmpCorpusText},       {"mesh", CmpCorpusMesh},   {"texture", CmpCorpusTexture},
    {"compressed", CmpCorpusCompressed}, {"runs", CmpCorpusRuns},
};

TEST(CmpRoundTrip, EverySmallSize) {
    for (const CorpusKind& kind : {kCorpora[0], kCorpora[4]}) {
        Bytes all = kind.make(700, 7);
        for (size_t n = 0; n <= all.size(); ++n) {
            SCOPED_TRACE(std::string(kind.name) + " of " + std::to_string(n) + " bytes");
            Bytes source(all.begin(), all.begin() + n);
            Bytes stream = Compress(source);
            if (n < 8) {
                EXPECT_EQ(stream, source);   // never 4 bytes shorter
            }
            if (stream.size() < n) {
                EXPECT_EQ(Method(stream, n), 0);
                EXPECT_EQ(stream.size() % 4, 0u);
                EXPECT_LE(stream.size() + 4, n);
            }
            ExpectRoundTrip(source, stream);
        }
    }
}

TEST(CmpRoundTrip, Corpora) {
    for (const CorpusKind& kind : kCorpora) {
        for (size_t bytes : {1000u, 70000u, 300000u}) {
            SCOPED_TRACE(std::string(kind.name) + " of " + std::to_string(bytes) + " bytes");
            Bytes source = kind.make(bytes, 11);
            Bytes stream = Compress(source);
            ExpectRoundTrip(source, stream);
            if (std::string(kind.name) == "compressed") {
                EXPECT_EQ(stream.size(), bytes) << "random bytes are stored";
            } else {
                EXPECT_LT(stream.size(), bytes) << "should compress";
            }
        }
    }
}

TEST(CmpRoundTrip, RandomData) {
    std::mt19937 rng(5);
    for (int i = 0; i < 200; ++i) {
        // Random bytes over a small alphabet compress; over all 256 they do not.
        size_t n = rng() % 5000;
        unsigned alphabet = 1 + rng() % (i % 2 ? 4 : 256);
        Bytes source(n);
        for (uint8_t& b : source)
            b = static_cast<uint8_t>(rng() % alphabet);
        ExpectRoundTrip(source, Compress(source));
    }
}

TEST(CmpRoundTrip, LongRunsAndManyBlocks) {
    // A run of one byte is a literal and matches of distance 0; 3 MB make many
    // full blocks of 65536 symbols in the mixed case.
    Bytes run(1 << 20, 'x');
    Bytes stream = Compress(run);
    EXPECT_LT(stream.size(), 12000u);
    ExpectRoundTrip(run, stream);
    Bytes mixed = CmpCorpusText(3 << 20, 3);
    ExpectRoundTrip(mixed, Compress(mixed));
}

// Deep in data that does not compress the encoder searches only some
// positions, but a repeat of such data, at any distance in the window, is
// still found.
TEST(CmpRoundTrip, RepeatsInsideIncompressibleDataAreFound) {
    for (size_t shift : {0u, 1u, 2u, 3u}) {
        Bytes random = CmpCorpusCompressed(16384 + shift, 81);
        Bytes source = random;
        source.insert(source.end(), random.begin() + 101, random.begin() + 10101);
        Bytes stream = Compress(source);
        EXPECT_LT(stream.size(), random.size() + 1000) << "shift " << shift;
        ExpectRoundTrip(source, stream);
    }
}

TEST(CmpRoundTrip, DeltaPairs) {
    for (const CorpusKind& kind : kCorpora) {
        for (size_t bytes : {2000u, 100000u}) {
            SCOPED_TRACE(std::string(kind.name) + " of " + std::to_string(bytes) + " bytes");
            Bytes old = kind.make(bytes, 21);
            Bytes source = CmpCorpusEdit(old, 22);
            Bytes stream = Compress(source, &old);
            ExpectRoundTrip(source, stream, &old);
            EXPECT_EQ(Method(stream, source.size()), 1);
            // The delta is far smaller than the plain stream.
            Bytes plain = Compress(source);
            EXPECT_LT(stream.size(), plain.size() / 2 + 64);
        }
    }
}

TEST(CmpRoundTrip, DeltaWithFarJumpsAndNegativeOffsets) {
    // The new version is the old one's blocks in reverse order, so copies jump
    // back and forth across the old source.
    Bytes old = CmpCorpusCompressed(200000, 31);
    Bytes source;
    for (size_t block = 200; block-- > 0;)
        source.insert(source.end(), old.begin() + block * 1000, old.begin() + block * 1000 + 1000);
    Bytes stream = Compress(source, &old);
    EXPECT_LT(stream.size(), source.size() / 20);
    ExpectRoundTrip(source, stream, &old);
}

// Delta coding is chosen only when the sizes are within a factor of 2.
TEST(CmpRoundTrip, DeltaChoiceBySize) {
    const Bytes source = CmpCorpusRuns(100, 1);
    for (auto [oldBytes, delta] : {std::pair{50u, true}, {200u, true}, {49u, false}, {201u, false}}) {
        SCOPED_TRACE(oldBytes);
        Bytes old = CmpCorpusText(oldBytes, 2);
        Bytes stream = Compress(source, &old);
        ASSERT_LT(stream.size(), source.size());
        EXPECT_EQ(Method(stream, source.size()), delta ? 1 : 0);
        ExpectRoundTrip(source, stream, &old);
    }
}

TEST(CmpRoundTrip, DeltaWithShorterOldSourceFails) {
    Bytes old = CmpCorpusText(50000, 41);
    Bytes source = CmpCorpusEdit(old, 42);
    Bytes stream = Compress(source, &old);
    Bytes out(source.size());
    EXPECT_FALSE(CmpDecompress(out.data(), static_cast<unsigned>(out.size()), stream.data(),
                               static_cast<unsigned>(stream.size()), old.data(), 40000));
}

TEST(CmpRoundTrip, EmptyAndTinySources) {
    for (size_t n = 0; n <= 3; ++n) {
        Bytes source(n, 'q');
        Bytes old(n, 'q');
        EXPECT_EQ(Compress(source), source);
        EXPECT_EQ(Compress(source, &old), source);
    }
}

TEST(CmpRoundTrip, TruncatedStreamsFail) {
    for (const Bytes& source : {CmpCorpusText(20000, 51), CmpCorpusMesh(20000, 52)}) {
        Bytes stream = Compress(source);
        Bytes out(source.size());
        // Every cut of the last 16 words, then a spread of longer ones.
        for (size_t cut = 4; cut <= stream.size(); cut += cut < 64 ? 4 : 4 * 37) {
            Bytes shorter(stream.begin(), stream.end() - cut);
            EXPECT_FALSE(CmpDecompress(out.data(), static_cast<unsigned>(out.size()), shorter.data(),
                                       static_cast<unsigned>(shorter.size()), nullptr, 0))
                << "cut " << cut;
        }
    }
}

// Whatever the damage, the two decoders agree on accepting a stream and on
// its bytes; the sanitizers watch the real one.
void ExpectDecodersAgree(const Bytes& stream, size_t outputBytes, const Bytes* old) {
    Bytes out(outputBytes);
    bool ok = CmpDecompress(out.data(), static_cast<unsigned>(outputBytes), stream.data(),
                            static_cast<unsigned>(stream.size()), old ? old->data() : nullptr,
                            old ? static_cast<unsigned>(old->size()) : 0);
    Bytes reference;
    bool refOk = CmpReferenceDecompress(&reference, outputBytes, stream.data(), stream.size(),
                                        old ? old->data() : nullptr, old ? old->size() : 0);
    ASSERT_EQ(ok, refOk);
    if (ok) {
        ASSERT_EQ(out, reference);
    }
}

// Damaged copies of valid streams, plain and delta: both decoders must say
// the same of each.
void ExpectDamagedStreamsDecodeLikeTheReference(int count) {
    std::mt19937 rng(61);
    Bytes old = CmpCorpusText(3000, 62);
    std::vector<std::pair<Bytes, Bytes>> samples;   // (source, stream)
    for (uint32_t seed = 0; seed < 6; ++seed) {
        Bytes text = CmpCorpusText(1500 + seed * 300, seed);
        samples.push_back({text, Compress(text)});
        Bytes runs = CmpCorpusRuns(2500, seed);
        samples.push_back({runs, Compress(runs)});
        Bytes edited = CmpCorpusEdit(old, seed);
        samples.push_back({edited, Compress(edited, &old)});
    }
    int accepted = 0;
    for (int i = 0; i < count; ++i) {
        const auto& [source, stream] = samples[rng() % samples.size()];
        Bytes damaged = stream;
        switch (rng() % 4) {
        case 0:   // flipped bits
            for (int k = 0, n = 1 + rng() % 4; k < n; ++k)
                damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:   // a random byte
            damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
            break;
        case 2:   // a flipped bit in the tables near the start
            damaged[rng() % std::min<size_t>(damaged.size(), 64)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        default:   // random words appended, then cut back to a random length
            for (int k = 0; k < 8; ++k)
                damaged.push_back(static_cast<uint8_t>(rng()));
            damaged.resize(std::min(source.size() - 1, 4 + rng() % damaged.size()));
            break;
        }
        const bool delta = Method(stream, source.size()) == 1;
        ExpectDecodersAgree(damaged, source.size(), delta ? &old : nullptr);
        if (::testing::Test::HasFatalFailure())
            return;
        Bytes out(source.size());
        accepted += CmpDecompress(out.data(), static_cast<unsigned>(out.size()), damaged.data(),
                                  static_cast<unsigned>(damaged.size()), delta ? old.data() : nullptr,
                                  delta ? static_cast<unsigned>(old.size()) : 0);
    }
    // Damage in the symbols often still decodes (there is no checksum); the
    // point is that both decoders say the same.
    EXPECT_GT(accepted, 0);
}

TEST(CmpRoundTrip, DamagedStreamsDecodeLikeTheReference) { ExpectDamagedStreamsDecodeLikeTheReference(3000); }

// The fast loop for processors without BMI2 and SSSE3 is its own code (table
// indexes by shift and mask, matches of short periods copied without the
// byte shuffle); the machines the tests run on would never pick it.
TEST(CmpRoundTrip, FastLoopWithoutBmi2) {
    const ICmp::DecodeFastFn picked[2] = {ICmp::PickFastLoop(false), ICmp::PickFastLoop(true)};
    struct Guard {
        Guard() { ICmp::UseFastLoopWithoutBmi2(true); }
        ~Guard() { ICmp::UseFastLoopWithoutBmi2(false); }
    } guard;
    if (__builtin_cpu_supports("bmi2")) {
        EXPECT_NE(ICmp::PickFastLoop(false), picked[0]);
        EXPECT_NE(ICmp::PickFastLoop(true), picked[1]);
    }
    for (const CorpusKind& kind : kCorpora) {
        SCOPED_TRACE(kind.name);
        Bytes source = kind.make(300000, 12);
        ExpectRoundTrip(source, Compress(source));
        Bytes edited = CmpCorpusEdit(source, 13);
        ExpectRoundTrip(edited, Compress(edited, &source), &source);
    }
    Bytes run(100000, 'x');
    ExpectRoundTrip(run, Compress(run));
    ExpectDamagedStreamsDecodeLikeTheReference(1000);
}

TEST(CmpRoundTrip, RandomStreamsDecodeLikeTheReference) {
    std::mt19937 rng(71);
    Bytes old = CmpCorpusText(500, 72);
    for (int i = 0; i < 3000; ++i) {
        Bytes stream(4 + rng() % 60);
        for (uint8_t& b : stream)
            b = static_cast<uint8_t>(rng());
        // Mostly valid headers, so that decoding gets past them.
        stream[3] = static_cast<uint8_t>((stream[3] & 0x0F) | ((rng() % 2) << 4));
        ExpectDecodersAgree(stream, stream.size() + 1 + rng() % 400, &old);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
