// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RawOptions.h"

#include <algorithm>

#include "search/raw/RawTypeRegistry.h"

namespace korvix::cli {

// The ',' delimiter splits "--types jpg,png" into two entries. The help text's 50000000 default
// for --max-raw-size is not set here; an unset value leaves the settings as they are.
void AddRawOptions(CLI::App* sub, RawOptions& options) {
    sub->add_option("--types", options.types, "RAW file types to look for, by extension (jpg,png,...); default all")
        ->delimiter(',');
    sub->add_option("--max-raw-size", options.maxRawSize, "Largest RAW file in bytes (default 50000000)");
}

// The size is checked and applied first, so an unknown type afterwards returns false with the size
// already changed. All type names are checked before selectedRawTypes is touched, so an unknown
// one leaves the selection as it was.
bool ApplyRawOptions(const RawOptions& options, ScanSettings& settings, std::string& error) {
    if (options.maxRawSize) {
        // An explicit 0 is refused; an unset option keeps the existing maximum.
        if (*options.maxRawSize == 0) {
            error = "--max-raw-size must be above 0";
            return false;
        }
        settings.maxRawFileSize = *options.maxRawSize;
    }
    if (options.types.empty()) return true;
    std::vector<int> selected;
    for (const std::string& extension : options.types) {
        const RawTypeEntry* entry = FindRawTypeByExtension(extension);
        if (!entry) {
            error = "unknown RAW file type '" + extension + "'";
            return false;
        }
        selected.push_back(entry->id);
    }
    // Kept in the order of the type list, as the settings keep them.
    settings.selectedRawTypes.clear();
    for (const RawTypeEntry& entry : RawTypeRegistry()) {
        if (std::find(selected.begin(), selected.end(), entry.id) != selected.end())
            settings.selectedRawTypes.push_back(entry.id);
    }
    return true;
}

// The default figures in the help text (1 retry, 600 s) are not applied here; unset options leave
// whatever the settings hold.
void AddBadAreaOptions(CLI::App* sub, BadAreaOptions& options) {
    sub->add_option("--max-retries", options.maxRetries,
                    "Unreadable areas are set aside and come back to once the rest of the disk is read: try each of "
                    "their sectors at most N times (0: never come back; default 1)");
    sub->add_option("--retry-time", options.retrySeconds,
                    "Spend at most this many seconds in all on the unreadable areas (default 600)");
}

// Only options actually given are copied in. An explicit 0 is applied like any other value, which
// for --max-retries means unreadable areas are never revisited.
void ApplyBadAreaOptions(const BadAreaOptions& options, ScanSettings& settings) {
    if (options.maxRetries) settings.badAreaRetries = *options.maxRetries;
    if (options.retrySeconds) settings.badAreaTimeBudgetSeconds = *options.retrySeconds;
}

}  // namespace korvix::cli
