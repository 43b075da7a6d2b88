// SPDX-License-Identifier: GPL-3.0-or-later
// Parses fuzzed rescue-map text. Whatever the text, parsing either refuses it
// with a one-line reason naming a line, or gives contiguous blocks whose
// unreadable sectors stay inside what was asked, and whose written form
// parses back to the same blocks.
#include <cstdlib>
#include <string>
#include <string_view>

#include "storage/RescueMap.h"

using namespace korvix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RescueMap map;
    std::string error;
    if (!RescueMap::Parse(text, map, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    for (size_t i = 1; i < map.Blocks().size(); ++i)
        if (map.Blocks()[i].pos != map.Blocks()[i - 1].pos + map.Blocks()[i - 1].size) std::abort();
    std::vector<SectorRange> unreadable;
    const uint64_t first = map.Blocks().front().pos / kSectorSize;
    map.GetUnreadable(first, 4096, unreadable);
    for (const SectorRange& r : unreadable)
        if (r.count == 0 || r.first < first || r.first + r.count > first + 4096) std::abort();
    RescueMap again;
    if (!RescueMap::Parse(map.Format(), again, error) || again.Blocks() != map.Blocks()) std::abort();
    return 0;
}
