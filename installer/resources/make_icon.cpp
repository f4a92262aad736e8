// Writes the window icon of the graphical installer: a Windows icon file with
// bitmap images of 16, 20, 32, 40 and 48 pixels at 32, 24 and 8 bits per pixel,
// 16, 32 and 48 pixels at 4 bits per pixel, and one 256-pixel PNG image.
// The picture (a download arrow over a tray on a rounded blue square) is drawn
// here with 4x4 supersampling, so the build needs no image tools.
//
// Usage: make_icon OUTPUT_FILE
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Channels and coverage run from 0 to 1; sample gives alpha 0 or 1 only, and render averages
// sixteen samples into partial coverage.
struct Rgba {
    double r, g, b, a;
};

using Bytes = std::vector<uint8_t>;

// Little-endian, as icon directories and bitmap headers need; only the low 16 bits of v are
// written.
void put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Big-endian, the order used for PNG lengths, sizes and CRCs and for the Adler-32 trailer.
void put32be(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
    }
}

// Signed distance from (x, y) to a rounded rectangle centred at (cx, cy).
double roundedBox(double x, double y, double cx, double cy, double hw, double hh, double radius) {
    // The distance is negative inside, zero on the edge and positive outside, so sample treats > 0
    // as outside.
    double qx = std::fabs(x - cx) - hw + radius;
    double qy = std::fabs(y - cy) - hh + radius;
    double ox = std::max(qx, 0.0);
    double oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

// The picture at a point of the unit square; y grows downwards.
Rgba sample(double x, double y) {
    Rgba background{0, 0, 0, 0};
    // A half-size of 0.46 leaves a 0.04 margin on each side, with corners of radius 0.16.
    if (roundedBox(x, y, 0.5, 0.5, 0.46, 0.46, 0.16) > 0) {
        return background;
    }
    // Blue square, lighter at the top.
    Rgba color{0.10, 0.36 + 0.20 * (1 - y), 0.78 + 0.12 * (1 - y), 1};
    const Rgba white{1, 1, 1, 1};
    // Arrow shaft and head.
    bool shaft = std::fabs(x - 0.5) < 0.08 && y > 0.18 && y < 0.50;
    // The head is a triangle whose half-width shrinks to zero at y = 0.66; at y = 0.42 it is 0.24
    // × 0.95 = 0.228. It overlaps the shaft between 0.42 and 0.50, so no gap shows.
    bool head = y >= 0.42 && y < 0.66 && std::fabs(x - 0.5) < (0.66 - y) * 0.95;
    // Tray: a U shape under the arrow.
    bool trayBottom = y > 0.72 && y < 0.80 && x > 0.22 && x < 0.78;
    bool traySides = y > 0.58 && y < 0.80 && ((x > 0.22 && x < 0.30) || (x > 0.70 && x < 0.78));
    if (shaft || head || trayBottom || traySides) {
        return white;
    }
    return color;
}

// RGBA rows, top row first, values 0..255.
std::vector<uint8_t> render(int size) {
    // Sixteen samples per pixel, at the centres of a 4×4 grid of sub-cells.
    const int sub = 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < sub; ++sy) {
                for (int sx = 0; sx < sub; ++sx) {
                    Rgba c = sample((px + (sx + 0.5) / sub) / size, (py + (sy + 0.5) / sub) / size);
                    // Colour is weighted by alpha, so transparent samples add nothing and edge
                    // pixels keep their hue instead of fading toward black.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            uint8_t* p = &pixels[(static_cast<size_t>(py) * size + px) * 4];
            // Dividing by the coverage undoes the weighting; a fully transparent pixel gets colour
            // 0, which also avoids a division by zero.
            if (a > 0) {
                p[0] = static_cast<uint8_t>(std::lround(255 * r / a));
                p[1] = static_cast<uint8_t>(std::lround(255 * g / a));
                p[2] = static_cast<uint8_t>(std::lround(255 * b / a));
            } else {
                p[0] = p[1] = p[2] = 0;
            }
            // Alpha is the covered fraction: 8 of 16 samples gives lround(127.5) = 128.
            p[3] = static_cast<uint8_t>(std::lround(255 * a / (sub * sub)));
        }
    }
    return pixels;
}

// Any bits value other than 4 gives the 256-entry set used for 8-bit images.
std::vector<uint32_t> palette(int bits) {
    std::vector<uint32_t> colors; // 0xRRGGBB
    if (bits == 4) {
        // The classic 16-colour set.
        colors = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                  0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    } else {
        // A 6x6x6 colour cube followed by a gray ramp.
        for (int r = 0; r < 6; ++r) {
            for (int g = 0; g < 6; ++g) {
                for (int b = 0; b < 6; ++b) {
                    // Steps of 51 give six levels per channel, from 0 to 255, for 216 colours.
                    colors.push_back(static_cast<uint32_t>((r * 51) << 16 | (g * 51) << 8 | (b * 51)));
                }
            }
        }
        while (colors.size() < 256) {
            // Indices 216 to 255 run from 0 to 255: 216 gives 0, and 255 gives 39 × 255 / 39 =
            // 255.
            uint32_t v = static_cast<uint32_t>((colors.size() - 216) * 255 / 39);
            colors.push_back(v << 16 | v << 8 | v);
        }
    }
    return colors;
}

// Picks the least squared RGB distance; on a tie the lower index stays. Alpha is ignored here,
// since the mask handles transparency.
uint32_t nearest(const std::vector<uint32_t>& colors, const uint8_t* p) {
    uint32_t best = 0;
    long bestDistance = -1;
    for (uint32_t i = 0; i < colors.size(); ++i) {
        long dr = static_cast<long>((colors[i] >> 16) & 0xFF) - p[0];
        long dg = static_cast<long>((colors[i] >> 8) & 0xFF) - p[1];
        long db = static_cast<long>(colors[i] & 0xFF) - p[2];
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

size_t rowBytes(int size, int bits) {
    // Rows are padded to 4 bytes: 20 pixels at 24 bits gives (480 + 31) / 32 × 4 = 60 bytes, and a
    // 20-pixel mask row takes 4.
    return ((static_cast<size_t>(size) * bits + 31) / 32) * 4;
}

// One BMP icon image: header, palette, colour rows and transparency mask,
// rows bottom-up.
Bytes bitmapImage(int size, int bits) {
    std::vector<uint8_t> pixels = render(size);
    std::vector<uint32_t> colors = bits <= 8 ? palette(bits) : std::vector<uint32_t>();
    size_t xorRow = rowBytes(size, bits);
    size_t andRow = rowBytes(size, 1);
    Bytes out;
    // A 40-byte info header; the height is doubled because the colour rows and mask rows are
    // stacked.
    put32(out, 40);
    put32(out, static_cast<uint32_t>(size));
    put32(out, static_cast<uint32_t>(size * 2));
    put16(out, 1);
    put16(out, static_cast<uint32_t>(bits));
    // No compression. The size covers colour and mask rows, and the zero palette count means
    // 2^bits entries, which is exactly what palette returns.
    put32(out, 0);
    put32(out, static_cast<uint32_t>((xorRow + andRow) * size));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (uint32_t c : colors) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
        out.push_back(0);
    }
    // Bitmap rows run bottom-up, while render gives the top row first.
    for (int y = size - 1; y >= 0; --y) {
        Bytes row(xorRow, 0);
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
            if (bits == 32) {
                // Pixels are stored as blue, green, red, and only 32-bit images add alpha.
                row[x * 4] = p[2];
                row[x * 4 + 1] = p[1];
                row[x * 4 + 2] = p[0];
                row[x * 4 + 3] = p[3];
            } else if (bits == 24) {
                row[x * 3] = p[2];
                row[x * 3 + 1] = p[1];
                row[x * 3 + 2] = p[0];
            } else if (bits == 8) {
                row[x] = static_cast<uint8_t>(nearest(colors, p));
            } else {
                // Two pixels per byte, even x in the high nibble; the row starts zeroed, so OR
                // fills each half exactly once.
                row[x / 2] |= static_cast<uint8_t>(nearest(colors, p) << ((x % 2) ? 0 : 4));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = size - 1; y >= 0; --y) {
        Bytes row(andRow, 0);
        for (int x = 0; x < size; ++x) {
            // A set bit marks a transparent pixel; anything under half coverage counts as
            // transparent.
            if (pixels[(static_cast<size_t>(y) * size + x) * 4 + 3] < 128) {
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // CRC-32 with the reflected polynomial PNG uses; 0u - (crc & 1u) is all ones when the
            // low bit is set, so the XOR needs no branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void pngChunk(Bytes& out, const char* type, const Bytes& data) {
    put32be(out, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    // The length counts the data only, while the CRC covers the type bytes plus the data.
    put32be(out, crc32(body.data(), body.size()));
}

// A PNG image (RGBA, 8 bits per channel) whose zlib stream uses stored blocks.
Bytes pngImage(int size) {
    std::vector<uint8_t> pixels = render(size);
    Bytes raw;
    for (int y = 0; y < size; ++y) {
        // Filter byte 0 starts each row: 256 rows of 1 + 1024 bytes make 262400 bytes.
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + static_cast<long>(y) * size * 4,
                   pixels.begin() + static_cast<long>(y + 1) * size * 4);
    }
    Bytes zlib{0x78, 0x01};
    // The pos == 0 test still emits one final block for empty data. At most 65535 bytes per block
    // gives four full blocks plus one of 260.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        // BFINAL is set only on the last block; LEN and its complement NLEN follow, little-endian.
        zlib.push_back(last ? 1 : 0);
        put16(zlib, static_cast<uint32_t>(n));
        put16(zlib, static_cast<uint32_t>(~n & 0xFFFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
        pos += n;
        if (last) {
            break;
        }
    }
    // Adler-32 of the raw bytes, with b in the high half.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32be(zlib, b << 16 | a);

    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32be(header, static_cast<uint32_t>(size));
    put32be(header, static_cast<uint32_t>(size));
    // Bit depth 8, colour type 6 (RGBA), then default compression and filter and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    pngChunk(out, "IHDR", header);
    pngChunk(out, "IDAT", zlib);
    pngChunk(out, "IEND", Bytes());
    return out;
}

struct Entry {
    int size;
    int bits;
    Bytes data;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    std::vector<Entry> entries;
    // Fifteen images at 32, 24 and 8 bits, three at 4 bits and one PNG: 19 entries.
    for (int bits : {32, 24, 8}) {
        for (int size : {16, 20, 32, 40, 48}) {
            entries.push_back({size, bits, bitmapImage(size, bits)});
        }
    }
    for (int size : {16, 32, 48}) {
        entries.push_back({size, 4, bitmapImage(size, 4)});
    }
    entries.push_back({256, 32, pngImage(256)});

    Bytes out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<uint32_t>(entries.size()));
    // Data starts after the 6-byte header and the 16-byte entries: 6 + 16 × 19 = 310.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
    for (const Entry& e : entries) {
        // A width or height byte of 0 stands for 256.
        out.push_back(static_cast<uint8_t>(e.size == 256 ? 0 : e.size));
        out.push_back(static_cast<uint8_t>(e.size == 256 ? 0 : e.size));
        // The colour count is 16 for 4-bit images and 0 otherwise.
        out.push_back(static_cast<uint8_t>(e.bits == 4 ? 16 : 0));
        out.push_back(0);
        put16(out, 1);
        put16(out, static_cast<uint32_t>(e.bits));
        put32(out, static_cast<uint32_t>(e.data.size()));
        put32(out, offset);
        offset += static_cast<uint32_t>(e.data.size());
    }
    for (const Entry& e : entries) {
        out.insert(out.end(), e.data.begin(), e.data.end());
    }

    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose is called first, so it runs even after a short fwrite; any I/O failure exits 1, and a
    // wrong argument count exits 2.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
