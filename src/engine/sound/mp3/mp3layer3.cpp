/*
 * Turns one channel's part of a granule from reservoir bits into scaled spectral lines, in three
 * steps that share the Mp3Stream. The scale factors are read first and move the caller's bit
 * position on, the spectrum is then Huffman decoded into work.quant, and requantizing combines the
 * two into work.spectrum. Quantized values travel as a magnitude in bits 0-13 with the sign in bit
 * 14, and decodedLines tells the last step where the zero tail begins. Scale factors stay in the
 * channel state, so granule 0 has to be read before granule 1, which may reuse them.
 */
#include "engine/sound/mp3/mp3layer3.h"

#include "engine/sound/mp3/mp3bits.h"
#include "engine/sound/mp3/mp3huffman.h"
#include "engine/sound/mp3/mp3tables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// True for mixed blocks as well, so callers test mixedBlock separately where the lowest lines are
// coded as long bands.
bool IsShort(const Mp3GranuleInfo& g) {
    return g.windowSwitching && g.blockType == 2;
}

// MPEG-2 and 2.5: slen per group and the group's band count, from
// scalefac_compress (and the intensity variant for the right channel).
void Mpeg2Slen(uint32_t sfc, bool intensityRight, uint32_t slen[4], uint32_t* cls, uint8_t* preflag) {
    *preflag = 0;
    slen[3] = 0;
    if (!intensityRight) {
        // The ranges of sfc select the class, and within each the lengths are packed as
        // mixed-radix digits. For example 217 gives 217 >> 4 = 13, so 13 / 5 = 2 and 13 % 5 = 3,
        // then 9 >> 2 = 2 and 9 & 3 = 1: lengths 2, 3, 2, 1.
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc & 15) >> 2;
            slen[3] = sfc & 3;
            *cls = 0;
        } else if (sfc < 500) {
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5;
            slen[1] = (sfc >> 2) % 5;
            slen[2] = sfc & 3;
            *cls = 1;
        } else {
            sfc -= 500;
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            slen[2] = 0;
            *cls = 2;
            *preflag = 1;
        }
        return;
    }
    // The lowest bit is not part of the lengths; the caller keeps it as intensityScale. An isc of
    // 100 splits into 100 / 36 = 2, 28 / 6 = 4 and 28 % 6 = 4.
    uint32_t isc = sfc >> 1;
    if (isc < 180) {
        slen[0] = isc / 36;
        slen[1] = (isc % 36) / 6;
        slen[2] = (isc % 36) % 6;
        *cls = 3;
    } else if (isc < 244) {
        isc -= 180;
        slen[0] = (isc & 63) >> 4;
        slen[1] = (isc & 15) >> 2;
        slen[2] = isc & 3;
        *cls = 4;
    } else {
        isc -= 244;
        slen[0] = isc / 3;
        slen[1] = isc % 3;
        slen[2] = 0;
        *cls = 5;
    }
}

}  // namespace

// Rows come in groups of three sample rates: 0-2 for MPEG-2, 3-5 for MPEG-1, 6-8 for MPEG-2.5. The
// mpeg25 flag counts only when versionBit is clear.
uint32_t Mp3BandRow(const Mp3Stream* mp) {
    const uint32_t group = mp->header.versionBit ? 3u : mp->header.mpeg25 ? 6u : 0u;
    return group + mp->header.sampleIndex % 3;
}

void Mp3ReadScaleFactors(Mp3Stream* mp, uint32_t gr, uint32_t ch, uint32_t* pos) {
    Mp3GranuleInfo& g = mp->side.granule[gr][ch];
    Mp3ChannelState& cs = mp->channel[ch];
    const uint8_t* buf = mp->reservoir;
    Mp3GranuleWork& w = mp->work;
    if (mp->header.versionBit) {
        const uint32_t slen1 = g_mp3Slen[g.scalefacCompress & 15][0];
        const uint32_t slen2 = g_mp3Slen[g.scalefacCompress & 15][1];
        if (IsShort(g)) {
            uint32_t band = 0;
            if (g.mixedBlock) {
                for (; band < 8; ++band)
                    cs.scalefacLong[band] = static_cast<uint8_t>(Mp3GetBits(buf, pos, slen1));
                // The eight long bands stand in for short bands 0 to 2, so the short factors go on
                // at band 3.
                band = 3;
            }
            for (; band < 12; ++band)
                for (uint32_t win = 0; win < 3; ++win)
                    cs.scalefacShort[band][win] = static_cast<uint8_t>(Mp3GetBits(buf, pos, band < 6 ? slen1 : slen2));
            // The top short band has no factor in the stream; zero leaves it to the global and
            // subblock gains.
            for (uint32_t win = 0; win < 3; ++win)
                cs.scalefacShort[12][win] = 0;
        } else {
            static const uint8_t groups[5] = {0, 6, 11, 16, 21};
            // Sharing applies to the second granule only. A scfsi of 4 (binary 0100) skips group
            // 1, so bands 6-10 keep what granule 0 left in scalefacLong and no bits are read for
            // them.
            const uint32_t scfsi = gr == 1 ? mp->side.scfsi[ch] : 0;
            for (uint32_t group = 0; group < 4; ++group) {
                if (scfsi & (8u >> group))
                    continue;   // the first granule's factors stand
                for (uint32_t band = groups[group]; band < groups[group + 1]; ++band)
                    cs.scalefacLong[band] = static_cast<uint8_t>(Mp3GetBits(buf, pos, band < 11 ? slen1 : slen2));
            }
            cs.scalefacLong[21] = 0;
        }
        return;
    }

    // MPEG-2 and 2.5.
    const bool intensityRight = ch == 1 && mp->header.mode == 1 && (mp->header.modeExtension & 1);
    uint32_t slen[4];
    uint32_t cls = 0;
    // This also overwrites g.preflag, which follows from the class here and which Mp3Requantize
    // reads later.
    Mpeg2Slen(g.scalefacCompress, intensityRight, slen, &cls, &g.preflag);
    if (intensityRight)
        w.intensityScale = g.scalefacCompress & 1;
    const uint32_t kind = IsShort(g) ? (g.mixedBlock ? 2 : 1) : 0;
    const uint8_t* counts = g_mp3Mpeg2Bands[cls][kind];
    // Walk the factors in bit-stream order: long bands first (all of a
    // long granule, 6 of a mixed one), then short bands three windows each.
    uint32_t longBand = 0;
    uint32_t shortBand = kind == 2 ? 3 : 0;
    const uint32_t longCount = kind == 0 ? 21 : kind == 2 ? 6 : 0;
    uint32_t win = 0;
    for (uint32_t group = 0; group < 4; ++group) {
        // The largest value slen bits can hold marks an illegal intensity position: 3 bits give 7.
        const uint8_t illegal = static_cast<uint8_t>((1u << slen[group]) - 1);
        // The count is of single factors, so a short band uses up three. win and shortBand carry
        // over from group to group.
        for (uint32_t i = 0; i < counts[group]; ++i) {
            // Read before the band checks, so that a factor with no place left still moves the
            // position on.
            const uint8_t sf = static_cast<uint8_t>(Mp3GetBits(buf, pos, slen[group]));
            if (longBand < longCount) {
                cs.scalefacLong[longBand] = sf;
                w.illegalLong[longBand++] = illegal;
            } else if (shortBand < 12) {
                cs.scalefacShort[shortBand][win] = sf;
                w.illegalShort[shortBand] = illegal;
                if (++win == 3) {
                    win = 0;
                    ++shortBand;
                }
            }
        }
    }
    // Clears what the stream did not fill: band 21 of a long granule, or the whole long array of a
    // pure short one, so no factors of an earlier granule remain.
    for (uint32_t band = longBand; band < 22; ++band) {
        cs.scalefacLong[band] = 0;
        w.illegalLong[band] = band > 0 ? w.illegalLong[band - 1] : 0;
    }
    for (uint32_t band = shortBand; band < 13; ++band) {
        for (uint32_t sw = 0; sw < 3; ++sw)
            cs.scalefacShort[band][sw] = 0;
        w.illegalShort[band] = band > 0 ? w.illegalShort[band - 1] : 0;
    }
    // The last bands have no factors of their own: they take the
    // illegal position of the band below.
    w.illegalLong[21] = w.illegalLong[20];
    w.illegalShort[12] = w.illegalShort[11];
}

namespace {

// One value of a big-values pair: linbits extend a 15, then the sign.
inline uint16_t BigValue(uint32_t v, uint32_t linbits, const uint8_t* buf, uint32_t* pos) {
    if (v == 15 && linbits)
        v += Mp3GetBits(buf, pos, linbits);
    // A zero has no sign bit in the stream; reading one would shift every later code.
    if (v == 0)
        return 0;
    return static_cast<uint16_t>(v | (Mp3GetBits(buf, pos, 1) ? 0x4000 : 0));
}

// A pair without linbits: both signs from one load.
inline void SmallPair(uint32_t xy, const uint8_t* buf, uint32_t* pos, uint16_t* x, uint16_t* y) {
    const uint32_t vx = xy >> 4, vy = xy & 15;
    const uint32_t word = Mp3Word(buf, *pos);
    uint32_t used = 0;
    *x = static_cast<uint16_t>(vx ? vx | ((word >> 31) ? 0x4000 : 0) : 0);
    // The sign of y follows that of x only if x has one. For xy = 0x03 the first bit belongs to y;
    // for 0x21 the first is for x and the second for y.
    used += vx != 0;
    *y = static_cast<uint16_t>(vy ? vy | (((word << used) >> 31) ? 0x4000 : 0) : 0);
    used += vy != 0;
    *pos += used;
}

}  // namespace

// Positions are in bits from the start of the reservoir. pos is a copy, so the caller's position
// does not move.
void Mp3DecodeSpectrum(Mp3Stream* mp, uint32_t gr, uint32_t ch, uint32_t pos, uint32_t end) {
    const Mp3GranuleInfo& g = mp->side.granule[gr][ch];
    const Mp3BandTable& bands = g_mp3Bands[Mp3BandRow(mp)];
    const uint8_t* buf = mp->reservoir;
    uint16_t* q = mp->work.quant[ch];
    // Reads past what the reservoir holds are damaged data: the granule
    // ends there and its remaining lines stay zero.
    const uint32_t limit = mp->fill * 8;

    const uint32_t big = g.bigValues * 2u;
    uint32_t region1, region2;
    if (g.windowSwitching) {
        // With window switching the first boundary is fixed rather than sent, and region 2 reaches
        // to the end of the big values, leaving the third region empty.
        region1 = (g.blockType == 2 && !g.mixedBlock) ? 3u * bands.shortBands[3] : bands.longBands[8];
        region2 = big;
    } else {
        // The counts are stored one too low: region0Count 7 means 8 bands, ending at longBands[8].
        // 22 is the last band edge.
        region1 = bands.longBands[std::min<uint32_t>(g.region0Count + 1u, 22)];
        region2 = bands.longBands[std::min<uint32_t>(g.region0Count + g.region1Count + 2u, 22)];
    }
    // Keeps region1 <= region2 <= big. With big = 20 and a first boundary of 36, both become 20
    // and the first table decodes everything.
    region1 = std::min(region1, big);
    region2 = std::max(region1, std::min(region2, big));

    uint32_t line = 0;
    const uint32_t ends[3] = {region1, region2, big};
    bool damaged = false;
    for (uint32_t r = 0; r < 3 && !damaged; ++r) {
        const uint32_t table = g.tableSelect[r];
        const Mp3HuffDecoder* dec = Mp3PairDecoder(table);
        const uint32_t linbits = g_mp3HuffTables[table].linbits;
        for (; line < ends[r]; line += 2) {
            if (pos > limit) {
                damaged = true;
                break;
            }
            uint16_t x = 0, y = 0;
            // Table 0 has no decoder: its pairs are zeros and take no bits.
            if (dec) {
                const uint32_t v = Mp3HuffDecode(dec, buf, &pos);
                if (linbits) {
                    x = BigValue(v >> 4, linbits, buf, &pos);
                    y = BigValue(v & 15, linbits, buf, &pos);
                } else {
                    SmallPair(v, buf, &pos, &x, &y);
                }
            }
            // Pairs past the last line come from a big_values beyond the
            // standard's 288: read, and dropped.
            if (line < MP3_LINES) {
                q[line] = x;
                q[line + 1] = y;
            }
        }
    }
    // An oversized big_values can carry line past the spectrum, though nothing was stored there.
    line = std::min(line, MP3_LINES);

    // Count-1 quadruples up to the end of the granule's bits.
    const Mp3HuffDecoder* quad = Mp3CountDecoder(g.count1TableSelect);
    while (!damaged && pos < end && line < MP3_LINES) {
        if (pos > limit)
            break;
        const uint32_t v = Mp3HuffDecode(quad, buf, &pos);
        // Bit 3 is the lowest line. A value of 9 (1001) sets the first and fourth lines and reads
        // two signs.
        for (uint32_t bit = 4; bit-- > 0;) {
            uint16_t value = 0;
            if (v & (1u << bit))
                value = static_cast<uint16_t>(1 | (Mp3GetBits(buf, &pos, 1) ? 0x4000 : 0));
            // Lines advance in pairs before this, so a quadruple may start at 574 and write up to
            // 577. The two spare entries of q take the overrun, and the clamp and the clearing
            // below drop it.
            q[line++] = value;
        }
    }
    line = std::min(line, MP3_LINES);
    mp->work.decodedLines[ch] = line;
    std::memset(q + line, 0, (MP3_LINES + 2 - line) * sizeof(uint16_t));
}

// Needs the scale factors and the quantized lines of the same granule and channel. Short blocks
// keep their stream order here: band, then window, then line.
void Mp3Requantize(Mp3Stream* mp, uint32_t gr, uint32_t ch) {
    const Mp3GranuleInfo& g = mp->side.granule[gr][ch];
    const Mp3ChannelState& cs = mp->channel[ch];
    const Mp3BandTable& bands = g_mp3Bands[Mp3BandRow(mp)];
    const uint16_t* q = mp->work.quant[ch];
    float* xr = mp->work.spectrum[ch];
    const uint32_t count = mp->work.decodedLines[ch];
    // A global gain of 210 means a factor of 1, and each 4 steps double it: 214 gives 2.
    const float global = std::exp2(0.25f * (static_cast<float>(g.globalGain) - 210.0f));
    // A multiplier, not a bit count: with scalefacScale 1, a factor of 5 looks up entry 10.
    const uint32_t shift = g.scalefacScale + 1u;

    auto put = [&](uint32_t line, float gain) {
        // The sign goes straight from bit 14 to the float's sign bit.
        const uint16_t v = q[line];
        const uint32_t m = std::bit_cast<uint32_t>(g_mp3.power[v & 0x3FFF] * gain);
        // The OR can set the sign bit but not clear it, so it relies on the table value and the
        // gain not being negative.
        xr[line] = std::bit_cast<float>(m | uint32_t(v & 0x4000) << 17);
    };

    uint32_t line = 0;
    if (!IsShort(g) || g.mixedBlock) {
        const uint32_t longEnd = IsShort(g) ? 36u : MP3_LINES;
        for (uint32_t band = 0; band < 22 && line < count && line < longEnd; ++band) {
            const uint32_t sf = cs.scalefacLong[band] + (g.preflag ? g_mp3Pretab[band] : 0u);
            const float gain = global * g_mp3.gainHalf[std::min<uint32_t>(shift * sf, 255)];
            const uint32_t stop = std::min<uint32_t>(std::min<uint32_t>(bands.longBands[band + 1], count), longEnd);
            for (; line < stop; ++line)
                put(line, gain);
        }
    }
    if (IsShort(g)) {
        for (uint32_t band = g.mixedBlock ? 3u : 0u; band < 13 && line < count; ++band) {
            // The width is that of one window, so a band covers three times as many lines.
            const uint32_t width = bands.shortBands[band + 1] - bands.shortBands[band];
            for (uint32_t win = 0; win < 3 && line < count; ++win) {
                const float gain = global * g_mp3.gainQuarter[g.subblockGain[win]] *
                                   g_mp3.gainHalf[std::min<uint32_t>(shift * cs.scalefacShort[band][win], 255)];
                const uint32_t stop = std::min(line + width, count);
                for (; line < stop; ++line)
                    put(line, gain);
            }
        }
    }
    // Lines from the decoded count up are cleared, as the buffer may still hold an earlier
    // granule.
    std::memset(xr + line, 0, (MP3_LINES - line) * sizeof(float));
}
