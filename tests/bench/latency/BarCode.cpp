#include "BarCode.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace barcode {

namespace {

std::uint8_t crc8(std::uint32_t v) {
    std::uint8_t crc = 0;
    for (int byte = 3; byte >= 0; --byte) {
        crc ^= std::uint8_t(v >> (8 * byte));
        for (int i = 0; i < 8; ++i)
            crc = std::uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// Bit i of the code (0 = leftmost block).
bool bitOf(std::uint32_t stamp, int i) {
    if (i < 32) return (stamp >> (31 - i)) & 1u;
    return (crc8(stamp) >> (39 - i)) & 1u;
}

} // namespace

std::int64_t nowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void draw(std::uint8_t* pixels, std::uint32_t stampUs) {
    const int blockWidth = kWidth / kBlocks;
    for (int y = 0; y < kRowHeight; ++y) {
        std::uint8_t* line = pixels + std::size_t(y) * kWidth * 4;
        for (int b = 0; b < kBlocks; ++b) {
            const std::uint8_t level = bitOf(stampUs, b) ? 255 : 0;
            std::memset(line + std::size_t(b) * blockWidth * 4, level, std::size_t(blockWidth) * 4);
        }
    }
}

std::vector<int> sample(const std::uint8_t* line, int width, int bytesPerPixel, int channel) {
    std::vector<int> levels(kBlocks, 0);
    for (int b = 0; b < kBlocks; ++b) {
        const int from = (4 * b + 1) * width / (4 * kBlocks);
        const int to = std::max(from + 1, (4 * b + 3) * width / (4 * kBlocks));
        int sum = 0;
        for (int x = from; x < to; ++x)
            sum += line[std::size_t(x) * bytesPerPixel + channel];
        levels[b] = sum / (to - from);
    }
    return levels;
}

std::optional<std::uint32_t> decode(const std::vector<int>& levels) {
    if (levels.size() != std::size_t(kBlocks)) return std::nullopt;
    std::uint32_t stamp = 0;
    std::uint8_t check = 0;
    for (int i = 0; i < kBlocks; ++i) {
        const bool bit = levels[i] >= 128;
        if (i < 32)
            stamp = (stamp << 1) | (bit ? 1u : 0u);
        else
            check = std::uint8_t((check << 1) | (bit ? 1u : 0u));
    }
    if (crc8(stamp) != check) return std::nullopt;
    return stamp;
}

double lateMs(std::int64_t arrivalUs, std::uint32_t stamp) {
    const auto delta = std::int32_t(std::uint32_t(arrivalUs) - stamp);
    return double(delta) / 1000.0;
}

std::string record(std::int64_t arrivalUs, const std::vector<int>& levels) {
    std::string out = std::to_string(arrivalUs);
    for (int v : levels) {
        out += ' ';
        out += std::to_string(v);
    }
    out += '\n';
    return out;
}

} // namespace barcode
