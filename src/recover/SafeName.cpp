// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/SafeName.h"

#include "platform/Utf.h"

namespace korvix {
namespace {

// Length of the longest prefix of `text` of at most `bytes` bytes that ends
// on a UTF-8 character boundary.
size_t CharBoundary(std::string_view text, size_t bytes) {
    if (bytes >= text.size()) return text.size();
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return bytes;
}

}  // namespace

std::string SafeFileNameUtf8(std::string_view name, size_t maxBytes) {
    // Round-trip through UTF-16 so that invalid sequences become U+FFFD.
    std::string text = Utf16ToUtf8(Utf8ToUtf16(name));
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
    }
    if (text.empty() || text == "." || text == "..") text = "_" + text;
    if (maxBytes < 8) maxBytes = 8;
    if (text.size() <= maxBytes) return text;

    const size_t dot = text.rfind('.');
    std::string extension;
    if (dot != std::string::npos && dot > 0 && text.size() - dot <= 16) extension = text.substr(dot);
    const std::string_view stem = std::string_view(text).substr(0, text.size() - extension.size());
    const size_t keep = CharBoundary(stem, maxBytes - extension.size());
    return std::string(stem.substr(0, keep)) + extension;
}

std::string SafeFileName(std::u16string_view name, size_t maxBytes) {
    return SafeFileNameUtf8(Utf16ToUtf8(name), maxBytes);
}

}  // namespace korvix
