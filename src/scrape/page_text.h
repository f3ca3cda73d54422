// Page text: the storefront's bytes as received, one byte per character (Windows-1252),
// and the single way back to Unicode for display.
#pragma once

#include <string>
#include <string_view>

namespace vellinor {

// A received piece becomes page text unchanged: no multi-byte decoding.
inline void ByteArrayToText(std::string& page, std::string_view piece)
{
    page.append(piece);
}

// Windows-1252 to UTF-8; the five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the code points of the same value.
std::string decodeWindows1252(std::string_view text);

} // namespace vellinor
