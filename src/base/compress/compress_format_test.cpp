// Streams written by hand from the bit layout, bit by bit, and what the
// decoder (and the reference decoder) must make of them; and one stream the
// encoder must write exactly.
#include "base/compress/compress.h"

#include "base/compress/cmp_internal.h"
#include "base/compress/compress_reference.h"
#include "testing/zv_test.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Collects bits in stream order and packs them as the layout says: 32-bit
// little-endian words, each filled from its most significant bit.
class StreamBuilder {
public:
    StreamBuilder& Put(uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;)
            m_bits.push_back((value >> i) & 1);
        return *this;
    }

    // A code given as text, e.g. "110".
    StreamBuilder& Code(const char* bits) {
        for (const char* p = bits; *p; ++p)
            m_bits.push_back(*p == '1');
        return *this;
    }

    StreamBuilder& CodeLenSymbol(unsigned repeat, unsigned length) {
        static const std::vector<uint32_t> s_codes = [] {
            std::vector<uint32_t> codes;
            CmpReferenceCodes(Bytes(s_codeLenCodeBits.begin(), s_codeLenCodeBits.end()), &codes);
            return codes;
        }();
        unsigned sym = ((repeat - 1) << 5) | length;
        return Put(s_codes[sym], s_codeLenCodeBits[sym]);
    }

    // A table: the count, then runs of at most maxRun equal lengths from the
    // highest symbol down.
    StreamBuilder& Table(const Bytes& lengths, unsigned maxRun = 8) {
        Put(static_cast<uint32_t>(lengths.size()), 16);
        size_t s = lengths.size();
        while (s > 0) {
            unsigned run = 1;
            while (run < maxRun && s - run > 0 && lengths[s - run - 1] == lengths[s - 1])
                ++run;
            CodeLenSymbol(run, lengths[s - 1]);
            s -= run;
        }
        return *this;
    }

    Bytes Build() const {
        Bytes out((m_bits.size() + 31) / 32 * 4, 0);
        for (size_t k = 0; k < m_bits.size(); ++k)
            if (m_bits[k])
                out[k / 32 * 4 + (31 - k % 32) / 8] |= static_cast<uint8_t>(1u << ((31 - k % 32) % 8));
        return out;
    }

private:
    std::vector<bool> m_bits;
};

// Lengths for an alphabet cut after its highest symbol listed.
Bytes Lengths(std::initializer_list<std::pair<unsigned, unsigned>> symbolLengths) {
    unsigned count = 0;
    for (auto [sym, len] : symbolLengths)
        count = std::max(count, sym + 1);
    Bytes lengths(count, 0);
    for (auto [sym, len] : symbolLengths)
        lengths[sym] = static_cast<uint8_t>(len);
    return lengths;
}

Bytes OldSource(size_t bytes) {
    Bytes old(bytes);
    for (size_t i = 0; i < bytes; ++i)
        old[i] = static_cast<uint8_t>(i * 7 + 3);
    return old;
}

// Decodes with both decoders; they must agree on success and bytes.
bool Decode(const Bytes& stream, size_t outputBytes, Bytes* output, const Bytes& old = {}) {
    output->assign(outputBytes, 0xEE);
    bool ok = CmpDecompress(output->data(), static_cast<unsigned>(outputBytes), stream.data(),
                            static_cast<unsigned>(stream.size()), old.empty() ? nullptr : old.data(),
                            static_cast<unsigned>(old.size()));
    Bytes reference;
    bool refOk = CmpReferenceDecompress(&reference, outputBytes, stream.data(), stream.size(), old.data(), old.size());
    EXPECT_EQ(ok, refOk) << "the decoders disagree on whether the stream is valid";
    if (ok && refOk) {
        EXPECT_EQ(*output, reference);
    }
    return ok;
}

Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

TEST(CmpFormat, CodeLengthCodeIsCompleteAndMatchesItsExamples) {
    // Symbol 8 (one code of length 8) has the code 111; 9 and 10 follow.
    EXPECT_EQ(s_codeLenCodeBits[8], 3);
    EXPECT_EQ(s_codeLenCodeValue[8], 0b111);
    EXPECT_EQ(s_codeLenCodeValue[9], 0b110);
    EXPECT_EQ(s_codeLenCodeValue[10], 0b101);
    double kraft = 0;
    for (unsigned s = 0; s < CMP_CODELEN_SYMBOLS; ++s) {
        ASSERT_GE(s_codeLenCodeBits[s], 3);
        ASSERT_LE(s_codeLenCodeBits[s], 16);
        kraft += 1.0 / double(1u << s_codeLenCodeBits[s]);
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0);
    std::vector<uint32_t> codes;
    ASSERT_TRUE(CmpReferenceCodes(Bytes(s_codeLenCodeBits.begin(), s_codeLenCodeBits.end()), &codes));
    for (unsigned s = 0; s < CMP_CODELEN_SYMBOLS; ++s)
        EXPECT_EQ(codes[s], s_codeLenCodeValue[s]) << "symbol " << s;
}

TEST(CmpFormat, CanonicalCodesAreDeflateCodesInverted) {
    // DEFLATE gives lengths {2, 1, 3, 3} the codes 10, 0, 110, 111.
    const uint8_t lengths[] = {2, 1, 3, 3};
    uint32_t codes[4];
    ASSERT_TRUE(CmpHuffAssignCodes(lengths, 4, codes));
    EXPECT_EQ(codes[0], 0b01u);
    EXPECT_EQ(codes[1], 0b1u);
    EXPECT_EQ(codes[2], 0b001u);
    EXPECT_EQ(codes[3], 0b000u);
    // Three codes of length 1 do not fit; an incomplete code is still valid.
    const uint8_t tooMany[] = {1, 1, 1};
    EXPECT_FALSE(CmpHuffAssignCodes(tooMany, 3, codes));
    const uint8_t incomplete[] = {0, 2, 0, 3};
    ASSERT_TRUE(CmpHuffAssignCodes(incomplete, 4, codes));
    EXPECT_EQ(codes[1], 0b11u);
    EXPECT_EQ(codes[3], 0b101u);
}

TEST(CmpFormat, StoredCopyIsRecognisedByEqualSizes) {
    Bytes out;
    EXPECT_TRUE(Decode(Text("stored bytes"), 12, &out));
    EXPECT_EQ(out, Text("stored bytes"));
    uint8_t none = 0;
    EXPECT_TRUE(CmpDecompress(&none, 0, nullptr, 0, nullptr, 0));
}

TEST(CmpFormat, MethodOtherThanPlainOrDeltaIsCorrupt) {
    for (unsigned method = 2; method < 16; ++method) {
        Bytes stream = StreamBuilder().Put(method, 4).Put(2, 4).Put(0, 24).Build();
        Bytes out;
        EXPECT_FALSE(Decode(stream, 16, &out)) << "method " << method;
    }
}

// One literal/length symbol: a table of zero lengths gives it a 0-bit code,
// and the final block's 4096 declared symbols stop after the output's 100.
TEST(CmpFormat, SingleSymbolBlockCostsNoBits) {
    Bytes stream = StreamBuilder()
                       .Put(0, 4)
                       .Put(2, 4)
                       .Table(Bytes('A' + 1, 0))   // literal 'A' alone
                       .Table({})                  // no distances
                       .Put(0, 4)                  // one group of 4096 symbols
                       .Build();
    Bytes out;
    ASSERT_TRUE(Decode(stream, 100, &out));
    EXPECT_EQ(out, Bytes(100, 'A'));
}

// Every literal with a 9-bit code and one length code with a 1-bit code: the
// literal codes count down from 011111111, so byte b is sent as 255 - b.
TEST(CmpFormat, FlatLiteralTableBlock) {
    Bytes lengths(285, 0);
    std::fill_n(lengths.begin(), 256, 9);
    lengths[284] = 1;
    StreamBuilder b;
    b.Put(0, 4).Put(2, 4).Table(lengths).Table(Bytes(1, 0)).Put(0, 4);
    Bytes expected = Text("Hello, world");
    for (uint8_t c : expected)
        b.Put(255 - c, 9);
    for (int i = 0; i < 4; ++i)
        b.Code("1");   // 258 bytes at distance value 0
    expected.insert(expected.end(), 4 * 258, 'd');
    Bytes out;
    ASSERT_TRUE(Decode(b.Build(), expected.size(), &out));
    EXPECT_EQ(out, expected);
}

// Distance codes 30 and 31 (bases 32768 and 49152, 14 extra bits), which
// the encoder never writes, reach back as far as the output allows: 300
// literals, 200 copies of 258 bytes at distance value 299 (code 16), then
// one copy by each of them.
TEST(CmpFormat, DistanceCodesBeyondTheWindow) {
    Bytes lengths(285, 0);
    std::fill_n(lengths.begin(), 256, 9);
    lengths[284] = 1;
    StreamBuilder b;
    // Distance codes: 31 -> 1, 16 -> 01, 30 -> 00.
    b.Put(0, 4).Put(2, 4).Table(lengths).Table(Lengths({{16, 2}, {30, 2}, {31, 1}})).Put(0, 4);
    Bytes expected;
    for (unsigned i = 0; i < 300; ++i) {
        expected.push_back(static_cast<uint8_t>(i * 7 + i / 50));
        b.Put(255 - expected.back(), 9);
    }
    auto copy = [&](size_t distanceValue) {
        for (size_t i = 0; i < 258; ++i)
            expected.push_back(expected[expected.size() - distanceValue - 1]);
    };
    for (int i = 0; i < 200; ++i) {
        b.Code("1").Code("01").Put(299 - 256, 7);
        copy(299);
    }
    b.Code("1").Code("00").Put(5, 14);
    copy(32768 + 5);
    b.Code("1").Code("1").Put(7, 14);
    copy(49152 + 7);
    Bytes out;
    ASSERT_TRUE(Decode(b.Build(), expected.size(), &out));
    EXPECT_EQ(out, expected);
}

// A dynamic block: literals, a match with length extra bits and a 3-byte
// period, a 258-byte match by length code 28, and the same length by code 27
// with all its extra bits set (which the encoder never writes, but the
// decoder takes).
TEST(CmpFormat, DynamicBlockWithWindowMatches) {
    // Literal/length codes: a 11, b 10, c 01, 284 001, 264 0001, 283 0000.
    // Distance codes: 2 -> 1, 4 -> 0.
    Bytes stream = StreamBuilder()
                       .Put(0, 4)
                       .Put(2, 4)
                       .Table(Lengths({{'a', 2}, {'b', 2}, {'c', 2}, {284, 3}, {264, 4}, {283, 4}}))
                       .Table(Lengths({{2, 1}, {4, 1}}), 3)
                       .Put(0, 4)
                       .Code("11")
                       .Code("10")
                       .Code("01")
                       .Code("0001").Code("1").Code("1")            // length 11 + 1, distance value 2
                       .Code("001").Code("0").Code("1")             // length 258, distance value 4 + 1
                       .Code("0000").Code("11111").Code("1")        // length 3 + 224 + 31, distance value 2
                       .Build();
    Bytes expected = Text("abc");
    auto copy = [&](size_t length, size_t distanceValue) {
        for (size_t i = 0; i < length; ++i)
            expected.push_back(expected[expected.size() - distanceValue - 1]);
    };
    copy(12, 2);
    copy(258, 5);
    copy(258, 2);
    Bytes out;
    ASSERT_TRUE(Decode(stream, expected.size(), &out));
    EXPECT_EQ(out, expected);
}

// Codes of every length from 1 to 31 bits, decoded past the first-level
// table: symbol i < 30 has i zeros and a one, symbols 30 and 31 take the last
// two 31-bit codes.
TEST(CmpFormat, CodesUpToThirtyOneBits) {
    Bytes lengths(32);
    for (unsigned i = 0; i < 30; ++i)
        lengths[i] = static_cast<uint8_t>(i + 1);
    lengths[30] = lengths[31] = 31;
    Bytes text = {31, 30, 0, 29, 5, 11, 12, 31};
    text.insert(text.end(), 600, 0);   // 1 bit each
    StreamBuilder b;
    b.Put(0, 4).Put(2, 4).Table(lengths).Table({}).Put(0, 4);
    for (uint8_t c : text) {
        if (c == 31)
            b.Put(0, 31);
        else if (c == 30)
            b.Put(1, 31);
        else
            b.Put(1, c + 1);
    }
    Bytes out;
    ASSERT_TRUE(Decode(b.Build(), text.size(), &out));
    EXPECT_EQ(out, text);
}

// Delta copies: a positive offset from the cursor, a literal, a negative
// offset, a far copy (the cursor then only advances) and an offset of 0.
TEST(CmpFormat, DeltaCopiesFollowTheOldSourceCursor) {
    const Bytes old = OldSource(1000);
    // Literal/length: X 11, 285 (6 bytes) 10, 287 (8) 01, 289 (10) 00.
    // Offsets: 1 (zero) 11, 12 (+8..11) 10, 17 (-16..23) 01, 38 (+768..1279) 00.
    StreamBuilder b;
    b.Put(1, 4)
                       .Put(2, 4)
                       .Put(5, 4)
                       .Table(Lengths({{'X', 2}, {285, 2}, {287, 2}, {289, 2}}))
                       .Table({})
                       .Table(Lengths({{1, 2}, {12, 2}, {17, 2}, {38, 2}}))
                       .Put(0, 4)
                       .Code("00").Code("10").Put(2, 2)    // 10 bytes at 0 + 10; near: cursor 20
                       .Code("11")                         // X: cursor 21
                       .Code("01").Code("01").Put(0, 3)    // 8 bytes at 21 - 16 = 5; near: cursor 13
                       .Code("10").Code("00").Put(119, 8)  // 6 bytes at 13 + 887 = 900; far: cursor 19
                       .Code("10").Code("11")              // 6 bytes at 19 + 0; far: cursor 25
                       .Code("01").Code("01").Put(1, 3);   // 8 bytes at 25 - 17 = 8; near: cursor 16
    // Then 30 copies of 10 bytes at offset 0, each near the one before.
    for (int i = 0; i < 30; ++i)
        b.Code("00").Code("11");
    const Bytes stream = b.Build();
    Bytes expected;
    auto take = [&](size_t at, size_t n) { expected.insert(expected.end(), old.begin() + at, old.begin() + at + n); };
    take(10, 10);
    expected.push_back('X');
    take(5, 8);
    take(900, 6);
    take(19, 6);
    take(8, 8);
    take(16, 300);
    Bytes out;
    ASSERT_TRUE(Decode(stream, expected.size(), &out, old));
    EXPECT_EQ(out, expected);

    // With an old source that ends before the far copy, the same stream is
    // corrupt.
    EXPECT_FALSE(Decode(stream, expected.size(), &out, OldSource(905)));
}

// The encoder's stream for 1000 bytes of 'a', worked out from the layout:
// a literal, three 258-byte matches and a 225-byte one, all at distance 0.
TEST(CmpFormat, EncoderWritesTheExpectedStream) {
    // Frequencies 'a' 1, 282 (length value 222) 1, 284 (value 255) 3 give
    // 284 the 1-bit code 1, 'a' 01 and 282 00; distance code 0 alone costs
    // nothing.
    Bytes expected = StreamBuilder()
                         .Put(0, 4)
                         .Put(2, 4)
                         .Table(Lengths({{'a', 2}, {282, 2}, {284, 1}}))
                         .Table(Bytes(1, 0))
                         .Put(0, 4)
                         .Code("01")
                         .Code("1").Code("1").Code("1")
                         .Code("00").Put(30, 5)
                         .Build();
    Bytes source(1000, 'a');
    Bytes out(source.size());
    unsigned outBytes = 0;
    CmpCompress(out.data(), &outBytes, source.data(), 1000, nullptr, 0, 0);
    out.resize(outBytes);
    EXPECT_EQ(out, expected);
}

// Streams that must fail, each with what makes it corrupt.
struct CorruptCase {
    const char* name;
    size_t outputBytes;
    size_t oldBytes;
    std::function<Bytes()> stream;
};

// The header and tables of a plain block whose only literal/length symbol
// is `lit` and only distance code is `dist` (both 0-bit codes).
StreamBuilder PlainSingle(unsigned lit, unsigned dist) {
    StreamBuilder b;
    b.Put(0, 4).Put(2, 4).Table(Bytes(lit + 1, 0)).Table(Bytes(dist + 1, 0)).Put(0, 4);
    return b;
}

StreamBuilder DeltaSingle(unsigned lit, unsigned offsetSymbol) {
    StreamBuilder b;
    b.Put(1, 4).Put(2, 4).Put(5, 4).Table(Bytes(lit + 1, 0)).Table({}).Table(Bytes(offsetSymbol + 1, 0)).Put(0, 4);
    return b;
}

// A stream can never be longer than its output, so the outputs here are
// larger than the streams that fail on them.
const CorruptCase kCorruptCases[] = {
    {"distance before the start of the output", 200, 0,
     [] { return StreamBuilder().Put(0, 4).Put(2, 4).Table(Lengths({{'q', 1}, {256, 1}})).Table(Bytes(2, 0))
                  .Put(0, 4).Code("1").Code("0").Build(); }},   // 'q', then a copy from 2 bytes back
    {"first symbol is a match", 200, 0, [] { return PlainSingle(256, 0).Build(); }},
    {"match past the end of the output", 300, 0,
     [] { return StreamBuilder().Put(0, 4).Put(2, 4).Table(Lengths({{'q', 1}, {284, 1}})).Table(Bytes(1, 0))
                  .Put(0, 4).Code("1").Code("0").Code("0").Build(); }},   // 1 + 258 bytes, then 258 into 41
    {"table count beyond the alphabet", 200, 0,
     [] { return StreamBuilder().Put(0, 4).Put(2, 4).Put(286, 16).CodeLenSymbol(8, 0).Build(); }},
    {"distance table count beyond its alphabet", 200, 0,
     [] { return StreamBuilder().Put(0, 4).Put(2, 4).Table(Bytes(1, 0)).Put(33, 16).Build(); }},
    {"delta offset table count beyond its alphabet", 200, 0,
     [] { return StreamBuilder().Put(1, 4).Put(2, 4).Put(5, 4).Table(Bytes(1, 0)).Table({}).Put(125, 16).Build(); }},
    {"run past symbol 0", 200, 0,
     [] { return StreamBuilder().Put(0, 4).Put(2, 4).Put(3, 16).CodeLenSymbol(4, 2).Build(); }},
    {"lengths that are not a prefix code", 200, 0,
     [] { return StreamBuilder().Put(0, 4).Put(2, 4).Table(Bytes(3, 1)).Table({}).Put(0, 4).Put(0, 32).Build(); }},
    {"match with an empty distance table", 200, 0,
     [] { return StreamBuilder().Put(0, 4).Put(2, 4).Table(Lengths({{'q', 1}, {256, 1}})).Table({})
                  .Put(0, 4).Code("1").Code("0").Put(0, 32).Build(); }},
    {"code that no table entry holds", 200, 0,
     [] { return StreamBuilder().Put(0, 4).Put(2, 4).Table(Lengths({{'q', 2}})).Table({})
                  .Put(0, 4).Code("11").Code("00").Put(0, 32).Build(); }},   // only 11 exists
    {"stream ends before the output is complete", 100, 0,
     [] { return StreamBuilder().Put(0, 4).Put(2, 4).Table(Bytes(256, 8)).Table({}).Put(0, 4).Put(0xFF, 8)
                  .Build(); }},
    {"stream ends inside the header", 100, 0, [] { return Bytes(); }},
    {"group count past the last word", 100, 0,   // header and tables end on a word boundary
     [] { return StreamBuilder().Put(1, 4).Put(2, 4).Put(5, 4).Table(Bytes(1, 0)).Table({}).Table({}).Build(); }},
    {"literal/length table of a plain stream holding delta symbols", 200, 0,
     [] { return StreamBuilder().Put(0, 4).Put(2, 4).Table(Bytes(286, 0)).Build(); }},
    {"delta copy reaching before the old source (no wrap-around)", 200, 100,
     [] { return DeltaSingle(285 + 11, 17).Put(0, 1).Put(0, 3).Build(); }},   // 20 bytes at 0 - 16
    {"delta copy past the end of the old source", 200, 30,
     [] { return DeltaSingle(285 + 11, 16).Put(0, 1).Put(0, 3).Build(); }},   // 20 bytes at 16
    {"delta copy with no old source", 200, 0,
     [] { return DeltaSingle(285 + 11, 1).Put(0, 1).Build(); }},
    {"delta copy past the end of the output", 100, 1000,
     [] { return DeltaSingle(285 + 28, 16).Put(0, 3).Build(); }},   // 261 bytes into 100
};

TEST(CmpFormat, CorruptStreamsFail) {
    for (const CorruptCase& c : kCorruptCases) {
        SCOPED_TRACE(c.name);
        Bytes stream = c.stream();
        ASSERT_LT(stream.size(), c.outputBytes);
        Bytes out;
        EXPECT_FALSE(Decode(stream, c.outputBytes, &out, OldSource(c.oldBytes)));
    }
}

// The layout of the wrap-around case with a positive offset is valid: ten
// copies of 20 bytes, each 16 bytes past the cursor the one before left.
TEST(CmpFormat, DeltaCopyInsideTheOldSourceSucceeds) {
    StreamBuilder b = DeltaSingle(285 + 11, 16);
    for (int i = 0; i < 10; ++i)
        b.Put(0, 1).Put(0, 3);
    Bytes old = OldSource(1000);
    Bytes expected;
    for (int i = 0; i < 10; ++i)
        expected.insert(expected.end(), old.begin() + 16 + 36 * i, old.begin() + 36 + 36 * i);
    Bytes out;
    ASSERT_TRUE(Decode(b.Build(), expected.size(), &out, old));
    EXPECT_EQ(out, expected);
}

TEST(CmpFormat, RaggedTailBytesAreIgnored) {
    Bytes stream = PlainSingle('z', 0).Build();
    stream.push_back(0xFF);
    stream.push_back(0xFF);
    Bytes out;
    ASSERT_TRUE(Decode(stream, 40, &out));
    EXPECT_EQ(out, Bytes(40, 'z'));
}

TEST(CmpFormat, PreconditionsAreFatal) {
    uint8_t buffer[64] = {};
    EXPECT_ASSERT(CmpDecompress(buffer, 8, buffer + 32, 9, nullptr, 0), "compressedBytes <= outputBytes");
    EXPECT_ASSERT(CmpDecompress(buffer, 16, buffer + 8, 8, nullptr, 0),
                  "!Overlaps(outputData, outputBytes, compressedData, compressedBytes)");
    EXPECT_ASSERT(CmpDecompress(buffer, 16, buffer + 32, 8, buffer + 8, 8),
                  "!Overlaps(outputData, outputBytes, oldSourceData, oldSourceBytes)");
    EXPECT_ASSERT(CmpDecompress(buffer, 16, buffer + 32, 8, nullptr, 8), "oldSourceData || !oldSourceBytes");
    unsigned size = 0;
    EXPECT_ASSERT(CmpCompress(buffer, &size, buffer + 32, 16, nullptr, 0, 1), "!flags");
    EXPECT_ASSERT(CmpCompress(buffer, &size, buffer + 8, 16, nullptr, 0, 0),
                  "!Overlaps(outputData, sourceBytes, sourceData, sourceBytes)");
    EXPECT_ASSERT(CmpCompress(buffer, &size, buffer + 32, 16, buffer + 4, 16, 0),
                  "!Overlaps(outputData, sourceBytes, oldSourceData, oldSourceBytes)");
}

}  // namespace
