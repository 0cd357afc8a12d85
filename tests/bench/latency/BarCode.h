#pragma once
// The capture time a benchmark publisher draws into each picture, and how a viewer reads it back.
// A row of kBlocks black or white blocks across the top kRowHeight pixels of the picture: 32 bits of
// the capture time (CLOCK_MONOTONIC microseconds, modulo 2^32, most significant bit first) and 8 bits
// of CRC-8, so a block the codec smeared makes the reading fail instead of giving a wrong time. Blocks
// 32 pixels wide and high survive the loss of both codecs measured here.
// A viewer samples the middle of each block on one line of the picture as it got it (any size: the
// positions scale) and decodes the levels.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace barcode {

inline constexpr int kBlocks = 40;
inline constexpr int kWidth = 1280;
inline constexpr int kHeight = 720;
inline constexpr int kRowHeight = 32;

// CLOCK_MONOTONIC in microseconds; every process of the benchmark reads the same clock.
std::int64_t nowUs();

// Draws `stampUs` (modulo 2^32) into a BGRA picture of kWidth x kHeight at `pixels` (stride kWidth*4).
void draw(std::uint8_t* pixels, std::uint32_t stampUs);

// The mean level (0-255) of the middle half of each block on line `y` of a picture `width` pixels
// wide, from its pixels with `bytesPerPixel` bytes each (the level is read from byte `channel`).
std::vector<int> sample(const std::uint8_t* line, int width, int bytesPerPixel, int channel);

// The stamp in the sampled levels, or nothing when the check fails.
std::optional<std::uint32_t> decode(const std::vector<int>& levels);

// How late `arrivalUs` is after `stamp` in milliseconds (the stamp wraps every 71 minutes).
double lateMs(std::int64_t arrivalUs, std::uint32_t stamp);

// The line of a sample record: "<arrival us> <level> ... <level>".
std::string record(std::int64_t arrivalUs, const std::vector<int>& levels);

} // namespace barcode
