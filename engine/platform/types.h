// Fixed-width scalar types of the engine. File formats and packets use these
// widths whatever the pointer size.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::int8_t S8;
typedef std::uint8_t U8;
typedef std::int16_t S16;
typedef std::uint16_t U16;
typedef std::int32_t S32;
typedef std::uint32_t U32;
typedef std::int64_t S64;
typedef std::uint64_t U64;
typedef float F32;
typedef double F64;

typedef char UTF8;
typedef std::uint16_t UTF16;
typedef std::uint32_t UTF32;

typedef std::size_t dsize_t;

static constexpr U32 U32_MAX = 0xFFFFFFFFu;
static constexpr S32 S32_MAX = 0x7FFFFFFF;
static constexpr S32 S32_MIN = -S32_MAX - 1;
static constexpr U16 U16_MAX = 0xFFFF;
static constexpr U8 U8_MAX = 0xFF;
static constexpr F32 F32_MAX = 3.402823466e+38F;
static constexpr F32 F32_MIN = 1.175494351e-38F;

// Plain read-only text of the engine (UTF-8, terminated).
typedef const char *StringTableEntry;

#define KV_ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))
