/*
 * Encodes quantised spectra given by a test into complete Layer III frames, so the decoder can be
 * fed streams whose content is known. For each frame Mp3WriteStream first packs scale factors and
 * Huffman codes into a main data buffer, then writes the header and side information with the
 * lengths it measured, and pads the result to the frame size. Regions finds where big values and
 * count-1 quadruples end, and WriteSpectrum codes up to those ends. Input that a chosen table or
 * the frame size cannot hold is reported as a test failure.
 */
#include "engine/sound/mp3/mp3writer_testing.h"

#include "engine/sound/mp3/mp3frame.h"
#include "engine/sound/mp3/mp3huffman.h"
#include "engine/sound/mp3/mp3tables.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Bit packer, most significant bit first: Put(5, 3) on an empty buffer gives the byte 0xA0. A
// width of 0 writes nothing, which the scale factor code relies on for groups of zero length.
struct WriterBits {
    std::vector<uint8_t> bytes;
    uint32_t pos = 0;
    void Put(uint32_t value, uint32_t n) {
        for (uint32_t i = n; i-- > 0; ++pos) {
            // Zero bits need their byte too, so the buffer grows with the position and not only
            // when a one is set.
            if (pos / 8 >= bytes.size())
                bytes.push_back(0);
            if (value >> i & 1)
                bytes[pos / 8] |= static_cast<uint8_t>(0x80 >> (pos % 8));
        }
    }
};

// Version 25 means MPEG 2.5. Version 1 with index 1 gives row 4, the 48 kHz bands.
uint32_t BandRow(const Mp3WriteFrame& f) {
    return (f.version == 1 ? 3u : f.version == 25 ? 6u : 0u) + f.sampleIndex % 3;
}

// MPEG-2 slen per group and the class, written independently of the
// decoder's reading of them.
void WriterSlen(uint32_t sfc, bool intensityRight, uint32_t slen[4], uint32_t* cls) {
    slen[0] = slen[1] = slen[2] = slen[3] = 0;
    if (!intensityRight) {
        // Below 400 the value packs four widths: 245 gives 15 / 5 = 3, 15 % 5 = 0, then 5 >> 2 = 1
        // and 245 % 4 = 1.
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc % 16) >> 2, slen[3] = sfc % 4, *cls = 0;
        } else if (sfc < 500) {
            // Three widths remain here: 450 leaves 50, which gives 2, 2 and 2. The fourth stays 0.
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5, slen[1] = (sfc >> 2) % 5, slen[2] = sfc % 4, *cls = 1;
        } else {
            sfc -= 500;
            slen[0] = sfc / 3, slen[1] = sfc % 3, *cls = 2;
        }
        return;
    }
    // The right channel of intensity stereo uses only the upper eight bits for widths: 200 halves
    // to 100, which gives 2, 4 and 4.
    uint32_t isc = sfc / 2;
    if (isc < 180) {
        slen[0] = isc / 36, slen[1] = isc % 36 / 6, slen[2] = isc % 36 % 6, *cls = 3;
    } else if (isc < 244) {
        isc -= 180;
        slen[0] = isc % 64 / 16, slen[1] = isc % 16 / 4, slen[2] = isc % 4, *cls = 4;
    } else {
        isc -= 244;
        slen[0] = isc / 3, slen[1] = isc % 3, *cls = 5;
    }
}

void WriteScaleFactors(const Mp3WriteFrame& f, uint32_t gr, uint32_t ch, WriterBits* bits) {
    const Mp3WriteChannel& c = f.channel[gr][ch];
    // The block type counts only with window switching on; without it the block is long whatever
    // the field holds.
    const bool isShort = c.windowSwitching && c.blockType == 2;
    if (f.version == 1) {
        const uint32_t slen1 = g_mp3Slen[c.scalefacCompress][0], slen2 = g_mp3Slen[c.scalefacCompress][1];
        if (isShort) {
            uint32_t band = 0;
            if (c.mixedBlock) {
                // Eight long bands fill the first 36 lines of a mixed block, as much as short
                // bands 0 to 2 would in three windows, so the short bands go on from 3.
                for (; band < 8; ++band)
                    bits->Put(c.scalefacLong[band], slen1);
                band = 3;
            }
            // The windows alternate inside each band. Short band 12 gets no scale factor, so the
            // loop ends at 11.
            for (; band < 12; ++band)
                for (uint32_t w = 0; w < 3; ++w)
                    bits->Put(c.scalefacShort[band][w], band < 6 ? slen1 : slen2);
            return;
        }
        static const uint32_t groups[5] = {0, 6, 11, 16, 21};
        for (uint32_t g = 0; g < 4; ++g) {
            // A set bit makes the second granule share the first one's factors for that group, so
            // nothing is written. Bit 3 stands for group 0: a value of 8 skips bands 0 to 5.
            if (gr == 1 && (f.scfsi[ch] & (8u >> g)))
                continue;
            for (uint32_t band = groups[g]; band < groups[g + 1]; ++band)
                bits->Put(c.scalefacLong[band], band < 11 ? slen1 : slen2);
        }
        return;
    }
    // Mode 1 is joint stereo and bit 0 of the extension turns intensity on; only the second
    // channel then uses the other width coding.
    const bool intensityRight = ch == 1 && f.mode == 1 && (f.modeExtension & 1);
    uint32_t slen[4], cls = 0;
    WriterSlen(c.scalefacCompress, intensityRight, slen, &cls);
    const uint32_t kind = isShort ? (c.mixedBlock ? 2 : 1) : 0;
    const uint8_t* counts = g_mp3Mpeg2Bands[cls][kind];
    uint32_t longBand = 0, shortBand = kind == 2 ? 3 : 0, w = 0;
    const uint32_t longCount = kind == 0 ? 21 : kind == 2 ? 6 : 0;
    // The band and window counters run on across groups, since a group may hold both kinds. A
    // mixed block of class 2 puts 6 long bands and short bands 3 to 5 in its first 15 values, then
    // bands 6 to 11 in the next 18.
    for (uint32_t g = 0; g < 4; ++g)
        for (uint32_t i = 0; i < counts[g]; ++i) {
            if (longBand < longCount) {
                bits->Put(c.scalefacLong[longBand++], slen[g]);
            } else {
                bits->Put(c.scalefacShort[shortBand][w], slen[g]);
                if (++w == 3)
                    w = 0, ++shortBand;
            }
        }
}

// Codes are stored row by row with x as the row. Both values must be below the table's width,
// which the caller checks first.
const Mp3HuffCode& PairCode(uint32_t table, uint32_t x, uint32_t y) {
    const Mp3HuffTable& t = g_mp3HuffTables[table];
    return t.codes[x * t.width + y];
}

// Follows the pair's code word: first the excess over 15, then the sign. A magnitude of 20 with 4
// extra bits writes 5, and exactly 15 still writes a 0, because 15 is the escape value. Zero has
// no sign bit.
void WriteValue(uint32_t magnitude, uint32_t linbits, int16_t value, WriterBits* bits) {
    if (linbits && magnitude >= 15)
        bits->Put(magnitude - 15, linbits);
    if (magnitude)
        bits->Put(value < 0 ? 1 : 0, 1);
}

void WriteSpectrum(const Mp3WriteFrame& f, const Mp3WriteChannel& c, uint32_t big, uint32_t count1End, WriterBits* bits) {
    const Mp3BandTable& bands = g_mp3Bands[BandRow(f)];
    uint32_t r1, r2;
    // With window switching the side information carries no region counts, so the first boundary
    // is fixed and the third region is left empty.
    if (c.windowSwitching) {
        r1 = (c.blockType == 2 && !c.mixedBlock) ? 3u * bands.shortBands[3] : bands.longBands[8];
        r2 = big;
    } else {
        r1 = bands.longBands[std::min(c.region0Count + 1, 22)];
        r2 = bands.longBands[std::min(c.region0Count + c.region1Count + 2, 22)];
    }
    // Keeps r1 <= r2 <= big: with boundaries 16 and 30 and big at 20, the second region ends at 20
    // and the third is empty.
    r1 = std::min(r1, big);
    r2 = std::max(r1, std::min(r2, big));
    for (uint32_t line = 0; line < big; line += 2) {
        const uint32_t table = c.tableSelect[line < r1 ? 0 : line < r2 ? 1 : 2];
        const int16_t vx = line < 576 ? c.values[line] : 0;
        const int16_t vy = line + 1 < 576 ? c.values[line + 1] : 0;
        // Table 0 spends no bits on a pair, so a value other than zero would vanish from the
        // stream.
        if (table == 0) {
            EXPECT_TRUE(vx == 0 && vy == 0) << "table 0 holds a value at line " << line;
            continue;
        }
        const Mp3HuffTable& t = g_mp3HuffTables[table];
        const uint32_t ax = static_cast<uint32_t>(std::abs(vx)), ay = static_cast<uint32_t>(std::abs(vy));
        const uint32_t cx = t.linbits ? std::min(ax, 15u) : ax, cy = t.linbits ? std::min(ay, 15u) : ay;
        // Skipping the pair keeps the lookup inside the code table after the failure is recorded.
        if (cx >= t.width || cy >= t.width) {
            ADD_FAILURE() << "table " << table << " cannot hold line " << line;
            continue;
        }
        const Mp3HuffCode& code = PairCode(table, cx, cy);
        bits->Put(code.code, code.length);
        WriteValue(ax, t.linbits, vx, bits);
        WriteValue(ay, t.linbits, vy, bits);
    }
    // The first line of a quadruple is the highest bit: 0, 1, 0, -1 give index 5. Lines past 575
    // count as zeros, since rounding up to whole quadruples can pass the end.
    for (uint32_t line = big; line < count1End; line += 4) {
        uint32_t quad = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            const int16_t v = line + i < 576 ? c.values[line + i] : 0;
            EXPECT_LE(std::abs(v), 1) << "a count-1 line above 1 at " << line + i;
            quad = quad << 1 | (v != 0 ? 1u : 0u);
        }
        const Mp3HuffCode& code = g_mp3CountTables[c.count1Table][quad];
        bits->Put(code.code, code.length);
        // The signs follow the whole code word, one for each nonzero line in order.
        for (uint32_t i = 0; i < 4; ++i) {
            const int16_t v = line + i < 576 ? c.values[line + i] : 0;
            if (v)
                bits->Put(v < 0 ? 1 : 0, 1);
        }
    }
}

// Where the big values and the count-1 quadruples end, from the values.
void Regions(const Mp3WriteChannel& c, uint32_t* big, uint32_t* count1End) {
    uint32_t end = 576;
    // Steps by two, so the end stays even and big values can be coded as pairs.
    while (end >= 2 && c.values[end - 1] == 0 && c.values[end - 2] == 0)
        end -= 2;
    *count1End = end;
    uint32_t b = end;
    while (b >= 4 && std::abs(c.values[b - 1]) <= 1 && std::abs(c.values[b - 2]) <= 1 &&
           std::abs(c.values[b - 3]) <= 1 && std::abs(c.values[b - 4]) <= 1)
        b -= 4;
    *big = b;
    // A negative field means the end is derived from the values. bigValues counts pairs, so it is
    // doubled into lines.
    if (c.bigValues >= 0)
        *big = 2u * static_cast<uint32_t>(c.bigValues);
    // This one counts lines. With big at 2 and an end of 9, the rounding below covers two
    // quadruples and moves the end to 10.
    if (c.count1End >= 0)
        *count1End = static_cast<uint32_t>(c.count1End);
    *count1End = std::max(*count1End, *big);
    // Quadruples cover whole groups of four.
    *count1End = *big + (*count1End - *big + 3) / 4 * 4;
}

}  // namespace

std::vector<uint8_t> Mp3WriteStream(const std::vector<Mp3WriteFrame>& frames) {
    std::vector<uint8_t> out;
    for (const Mp3WriteFrame& f : frames) {
        const bool mpeg1 = f.version == 1;
        const uint32_t channels = f.mode == 3 ? 1 : 2;
        const uint32_t granules = mpeg1 ? 2 : 1;
        // Main data first: its sizes go into the side information.
        WriterBits main;
        uint32_t part23[2][2] = {}, bigValues[2][2] = {};
        for (uint32_t gr = 0; gr < granules; ++gr)
            for (uint32_t ch = 0; ch < channels; ++ch) {
                // Granules and channels follow each other without byte alignment, so each length
                // is a difference of bit positions. It covers scale factors and spectrum together.
                const uint32_t start = main.pos;
                WriteScaleFactors(f, gr, ch, &main);
                uint32_t big, count1End;
                Regions(f.channel[gr][ch], &big, &count1End);
                WriteSpectrum(f, f.channel[gr][ch], big, count1End, &main);
                part23[gr][ch] = main.pos - start;
                bigValues[gr][ch] = big / 2;
            }

        WriterBits head;
        const uint32_t versionBits = f.version == 1 ? 3 : f.version == 2 ? 2 : 0;
        head.Put(0x7FF, 11);
        head.Put(versionBits, 2);
        head.Put(1, 2);   // Layer III
        head.Put(1, 1);   // no CRC
        head.Put(f.bitrateIndex, 4);
        head.Put(f.sampleIndex, 2);
        head.Put(0, 2);   // padding, private
        head.Put(f.mode, 2);
        head.Put(f.modeExtension, 2);
        head.Put(0, 4);   // copyright, original, emphasis
        // Zero means that no main data is borrowed from earlier frames: each frame decodes from
        // its own bytes.
        head.Put(0, mpeg1 ? 9 : 8);   // main_data_begin
        // These private bits bring the side information to whole bytes: 17 or 32 for MPEG-1 mono
        // or stereo, 9 or 17 otherwise. The main data can therefore be appended as bytes.
        head.Put(0, mpeg1 ? (channels == 1 ? 5 : 3) : channels);
        if (mpeg1)
            for (uint32_t ch = 0; ch < channels; ++ch)
                head.Put(f.scfsi[ch], 4);
        for (uint32_t gr = 0; gr < granules; ++gr)
            for (uint32_t ch = 0; ch < channels; ++ch) {
                const Mp3WriteChannel& c = f.channel[gr][ch];
                head.Put(part23[gr][ch], 12);
                head.Put(bigValues[gr][ch], 9);
                head.Put(c.globalGain, 8);
                head.Put(c.scalefacCompress, mpeg1 ? 4 : 9);
                head.Put(c.windowSwitching, 1);
                // Both branches write 22 bits, so the fields after them keep their place.
                if (c.windowSwitching) {
                    head.Put(c.blockType, 2);
                    head.Put(c.mixedBlock, 1);
                    head.Put(c.tableSelect[0], 5);
                    head.Put(c.tableSelect[1], 5);
                    for (uint32_t w = 0; w < 3; ++w)
                        head.Put(c.subblockGain[w], 3);
                } else {
                    for (uint32_t r = 0; r < 3; ++r)
                        head.Put(c.tableSelect[r], 5);
                    head.Put(c.region0Count, 4);
                    head.Put(c.region1Count, 3);
                }
                if (mpeg1)
                    head.Put(c.preflag, 1);
                head.Put(c.scalefacScale, 1);
                head.Put(c.count1Table, 1);
            }
        const uint32_t bitrate = Mp3Bitrate(mpeg1 ? 1 : 0, f.bitrateIndex);
        const uint32_t rate = Mp3SampleRate(mpeg1 ? 1 : 0, f.version == 25 ? 1 : 0, f.sampleIndex);
        // The division rounds down, matching the padding bit written as 0: 128000 bit/s at 44100
        // Hz gives 417 bytes.
        const uint32_t frameBytes = bitrate * (mpeg1 ? 144 : 72) / rate;
        std::vector<uint8_t> frame = head.bytes;
        frame.insert(frame.end(), main.bytes.begin(), main.bytes.end());
        // Checked before the resize, which would cut off surplus data as readily as it fills a
        // short frame with zeros.
        EXPECT_LE(frame.size(), frameBytes) << "the frame's data does not fit its size";
        frame.resize(frameBytes, 0);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}
