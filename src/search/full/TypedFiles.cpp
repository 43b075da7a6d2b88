// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/TypedFiles.h"

namespace korvix {

// "REPORT.DOC" gives "DOC" and "A.TAR.GZ" gives "GZ"; a name ending in a dot gives an empty
// extension, so RawTypeOfName answers kNoRawType without asking the builder.
std::u16string_view ExtensionOf(std::u16string_view name) {
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
}

int RawTypeOfName(const IRawTreeBuilder& services, std::u16string_view name) {
    const std::u16string_view extension = ExtensionOf(name);
    return extension.empty() ? IRawTreeBuilder::kNoRawType : services.RawTypeOfExtension(extension);
}

}  // namespace korvix
