// Pictures the tools write: PNG, one IDAT of the rows behind filter byte 0,
// through zlib (tools may use it; the product never does).
#include "toolargs.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

namespace {

// Appends one chunk: big-endian length, four-character type, data, big-endian CRC. The length
// counts the data only, while the CRC covers type and data, which is why those two are joined in
// body first. An empty chunk such as IEND therefore takes 12 bytes.
void PngChunk(std::string* out, const char* type, const std::string& data) {
    const uint32_t length = uint32_t(data.size());
    const uint8_t be[4] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    out->append(reinterpret_cast<const char*>(be), 4);
    std::string body = std::string(type, 4) + data;
    out->append(body);
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    const uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    out->append(reinterpret_cast<const char*>(c), 4);
}

}  // namespace

bool ToolWritePng(const std::string& path, const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    // More pixels than needed are accepted and the surplus ignored; fewer would be read past the
    // end.
    if (argb.size() < size_t(width) * height)
        return false;
    std::string raw;
    raw.reserve(size_t(height) * (1 + 3 * width));
    for (uint32_t y = 0; y < height; ++y) {
        // Each row starts with its filter byte, so a 2 x 2 picture gives 2 * (1 + 6) = 14 raw
        // bytes.
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = argb[size_t(y) * width + x];
            // The casts keep the low byte of each shift: 0xFF102030 is stored as 10 20 30.
            raw.push_back(char(p >> 16));
            raw.push_back(char(p >> 8));
            raw.push_back(char(p));
        }
    }
    // packedBytes goes in as the buffer's capacity and comes back as the length used, to which
    // packed is then cut.
    uLongf packedBytes = compressBound(uLong(raw.size()));
    std::string packed(packedBytes, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedBytes, reinterpret_cast<const Bytef*>(raw.data()),
                 uLong(raw.size())) != Z_OK)
        return false;
    packed.resize(packedBytes);
    std::string header(13, '\0');
    const uint8_t ihdr[13] = {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                              uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height),
                              8, 2, 0, 0, 0};
    std::memcpy(header.data(), ihdr, 13);
    // The length is given explicitly, so exactly the 8 signature bytes are taken.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    PngChunk(&png, "IHDR", header);
    PngChunk(&png, "IDAT", packed);
    PngChunk(&png, "IEND", "");
    std::ofstream file(path, std::ios::binary);
    file.write(png.data(), std::streamsize(png.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after flushing
    // covers them all.
    return bool(file.flush());
}
