// PNG files without a compression library: the image data is stored in deflate's
// uncompressed blocks, which every PNG reader takes.
#include "checker.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

// The complement on entry and exit lets a caller continue a checksum by passing the previous
// result; 0 starts a new one.
static std::uint32_t crc32(const unsigned char *data, std::size_t length, std::uint32_t crc) {
    crc = ~crc;
    for (std::size_t i = 0; i < length; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) {
            // 0 minus the low bit is all ones or zero, so the polynomial is applied only when the
            // bit shifted out is 1.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Most significant byte first, as PNG stores integers: 0x01020304 becomes 01 02 03 04.
static void put32(std::vector<unsigned char> &out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// The CRC covers the type and the data but not the length, hence the 4 bytes skipped.
static void chunk(std::FILE *file, const char *type, const std::vector<unsigned char> &data) {
    std::vector<unsigned char> bytes;
    put32(bytes, static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    put32(bytes, crc32(bytes.data() + 4, bytes.size() - 4, 0));
    std::fwrite(bytes.data(), 1, bytes.size(), file);
}

// RGB must hold at least width * height * 3 bytes, top row first, without padding between rows.
bool writePng(const std::string &path, int width, int height,
              const std::vector<unsigned char> &rgb) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(signature, 1, sizeof signature, file);
    std::vector<unsigned char> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter, no interlace
    chunk(file, "IHDR", header);

    // Each row: filter type 0, then its pixels.
    std::vector<unsigned char> raw;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<long>(stride * y),
                   rgb.begin() + static_cast<long>(stride * (y + 1)));
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    // Adler-32 of the uncompressed bytes, filter bytes included; the reduction at each step keeps
    // both sums within 16 bits.
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    // The test for 0 lets empty data still produce one final block.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        // A stored block's length has 16 bits: 100000 bytes become blocks of 65535 and 34465, the
        // second flagged last.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<unsigned char>(n & 0xFF));
        z.push_back(static_cast<unsigned char>(n >> 8));
        // Readers check the length against this complement.
        z.push_back(static_cast<unsigned char>(~n & 0xFF));
        z.push_back(static_cast<unsigned char>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<long>(at),
                 raw.begin() + static_cast<long>(at + n));
        at += n;
        if (last) {
            break;
        }
    }
    // Big-endian, unlike the block lengths above.
    put32(z, (b << 16) | a);
    chunk(file, "IDAT", z);
    chunk(file, "IEND", {});
    return std::fclose(file) == 0;
}
