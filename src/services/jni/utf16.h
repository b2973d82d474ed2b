#pragma once
// UTF-8 ⇄ UTF-16 for the JNI strings. GetStringUTFChars speaks modified UTF-8, which mangles
// text outside the BMP, so the bridge converts through UTF-16 itself. Malformed input becomes
// U+FFFD rather than failing.
#include <string>

namespace bridge {
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const char16_t* text, size_t length);
}  // namespace bridge
