// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Output.h"

#include <cstdio>
#include <iostream>

#include "cli/Command.h"

namespace korvix::cli {

std::string ForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char escaped[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // The ++i consumes the continuation byte. C2 xx encodes U+00xx, so that byte is
            // already the code point to print.
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(text[++i]));
            out += escaped;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

int Fail(const std::string& message) {
    std::cerr << "korvix: " << ForTerminal(message) << '\n';
    return kExitFailed;
}

void PrintJson(const nlohmann::ordered_json& doc) {
    // With indent -1 the document is one line. With ensure_ascii off, UTF-8 is written as is, and
    // the replace handler puts U+FFFD for invalid bytes instead of throwing.
    std::cout << doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// Divides by 1024 until the value is below 1024 or PiB is reached. So 1610612736 gives "1.5 GiB",
// and values of PiB and up stay in PiB (2^64 bytes gives "16384.0 PiB"). Values under 1024 print
// their exact integer, as in "512 B".
std::string FormatSize(uint64_t bytes) {
    static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

// Only trailing spaces and tabs are removed; other whitespace such as newlines stays.
std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

}  // namespace korvix::cli
