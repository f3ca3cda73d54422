// Windows-1252 page text to and from UTF-8.
#include "scrape/page_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scrape/simd.h"

namespace vellinor {
namespace {

// Code points of bytes 0x80..0x9F; the undefined ones keep their own value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// cp (below 0x10000) as UTF-8 at out; the byte behind it.
char* putUtf8(char* out, std::uint32_t cp)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The length of text's run of bytes below 0x80 from its start.
std::size_t asciiPrefix(std::string_view text)
{
    std::size_t i = 0;
#ifdef VELLINOR_SSE2
    // The top bit of every byte of a block of sixteen at once.
    for (; i + 16 <= text.size(); i += 16) {
        const unsigned high = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i))));
        if (high != 0)
            return i + static_cast<std::size_t>(std::countr_zero(high));
    }
#endif
    // Eight bytes at once for what is left, which is all of a short caption; the last
    // eight may overlap bytes already looked at, which are all below 0x80.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kHighBits = 0x8080808080808080u;
        const auto firstHigh = [&text](std::size_t at) -> std::size_t {
            std::uint64_t word;
            std::memcpy(&word, text.data() + at, sizeof word);
            const std::uint64_t high = word & kHighBits;
            return high == 0 ? text.size()
                             : at + static_cast<std::size_t>(std::countr_zero(high)) / 8;
        };
        for (; i + 8 <= text.size(); i += 8) {
            const std::size_t high = firstHigh(i);
            if (high != text.size())
                return high;
        }
        if (i < text.size() && text.size() >= 8)
            return firstHigh(text.size() - 8);
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    return i;
}

// text decoded, its first `ascii` bytes being below 0x80 and the next one not. Written
// in place into room for the most it can take, three bytes of UTF-8 a byte, then cut.
[[gnu::noinline]] std::string decodeFrom(std::string_view text, std::size_t ascii)
{
    std::string out(ascii + 3 * (text.size() - ascii), '\0');
    std::memcpy(out.data(), text.data(), ascii);
    char* o = out.data() + ascii;
    for (const char c : text.substr(ascii)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            *o++ = c;
        else
            o = putUtf8(o, b < 0xA0 ? kHigh[b - 0x80] : b);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

} // namespace

std::string decodeWindows1252(std::string_view text)
{
    // Most captions are plain ASCII, the same bytes in UTF-8: copied whole, with the
    // decoding out of the way of that path.
    const std::size_t ascii = asciiPrefix(text);
    if (ascii == text.size())
        return std::string(text);
    return decodeFrom(text, ascii);
}

} // namespace vellinor
