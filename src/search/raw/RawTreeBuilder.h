// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the files found by signature into the "Raw Files" folder: one folder
// per type, named by the type's text, files FILE001.EXT, FILE002.EXT... in
// start-sector order, and subfolders of 300 files once a type has more.
#pragma once

#include <functional>

#include "settings/ScanSettings.h"
#include "search/full/IRawTreeBuilder.h"

namespace korvix {

class CRawTreeBuilder final : public IRawTreeBuilder {
public:
    static constexpr int kFilesPerFolder = 300;

    /// Reads whether RAW recovery is on and which types are selected.
    explicit CRawTreeBuilder(const ScanSettings& settings) : m_settings(settings) {}

    [[nodiscard]] int RawTypeOfExtension(std::u16string_view extension) const override;
    /// Takes the files of a selected type, with a size, whose start sector
    /// `used` does not claim. Null when RAW recovery is off, when no file is
    /// taken, or when the callback cancelled before any was.
    [[nodiscard]] CFileSystemNode* BuildRawTree(IStorageDev* device, const RawFileSet& files,
                                                const IIsClusterUsed* used, IDIRBuildCallback* callback) override;

private:
    ScanSettings m_settings;
};

/// Whether `file` would be listed under "Raw Files" (used clusters aside):
/// it has a size and a selected, listable type.
[[nodiscard]] bool IsListedRawFile(const CRawFileInfo& file, const ScanSettings& settings);

/// BuildRawTree on a worker thread of its own while `pump` keeps the calling
/// thread's messages flowing (for a caller on the user-interface thread).
[[nodiscard]] CFileSystemNode* BuildRawTreeWithPump(CRawTreeBuilder& builder, IStorageDev* device,
                                                    const RawFileSet& files, const IIsClusterUsed* used,
                                                    IDIRBuildCallback* callback, const std::function<void()>& pump);

}  // namespace korvix
