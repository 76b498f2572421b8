// Ogg page walking for the video tests and the fuzz target: the whole pages
// of a file and their checksums, so that changed bytes still reach the
// decoders instead of failing the page check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

inline uint32_t oggPageCrc(const uint8_t *data, size_t size)
{
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= uint32_t(data[i]) << 24;
    for (int b = 0; b < 8; ++b)
      crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// Start and length of every whole page, from the start of the bytes until
// something that is not a whole page.
inline std::vector<std::pair<size_t, size_t>> oggPages(const std::vector<uint8_t> &f)
{
  std::vector<std::pair<size_t, size_t>> pages;
  size_t at = 0;
  while (at + 27 <= f.size() && std::memcmp(&f[at], "OggS", 4) == 0) {
    const size_t segments = f[at + 26];
    if (at + 27 + segments > f.size())
      break;
    size_t length = 27 + segments;
    for (size_t s = 0; s < segments; ++s)
      length += f[at + 27 + s];
    if (at + length > f.size())
      break;
    pages.push_back({at, length});
    at += length;
  }
  return pages;
}

// Recomputes the checksum of every page.
inline void fixOggCrcs(std::vector<uint8_t> &f)
{
  for (auto [at, length] : oggPages(f)) {
    std::memset(&f[at + 22], 0, 4);
    const uint32_t crc = oggPageCrc(&f[at], length);
    for (int i = 0; i < 4; ++i)
      f[at + 22 + i] = uint8_t(crc >> (8 * i));
  }
}
