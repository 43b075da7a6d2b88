// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/raw/RawTreeBuilder.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "diag/Log.h"
#include "fs/tree/FileSystemNode.h"
#include "fs/tree/FileSystemType.h"
#include "fs/tree/TreeOps.h"
#include "platform/WorkerJob.h"
#include "search/raw/RAWFileProperties.h"
#include "search/raw/RawTypeRegistry.h"

namespace korvix {
namespace {

// Widens each char to one code unit, which is right only for ASCII. The names built here use
// digits, "FILE" and registry extensions.
std::u16string Widen(std::string_view text) { return {text.begin(), text.end()}; }

// The callback's text wins; with no callback, or an empty text, DefaultRawText is used, which may
// itself be empty.
std::u16string Text(IDIRBuildCallback* callback, int stringId) {
    std::u16string text = callback ? callback->GetText(stringId) : std::u16string();
    return text.empty() ? DefaultRawText(stringId) : text;
}

CFileNode* NewFolder(std::u16string name) {
    auto* node = new CFileNode;
    node->SetProperties(new CRAWFileProperties(std::move(name), kAttrDirectory));
    return node;
}

// For example, 301 and 600 give "301-600"; 48 chars hold two 20-digit numbers and the dash.
void Rename(CFileNode* folder, uint64_t first, uint64_t last) {
    char name[48];
    std::snprintf(name, sizeof name, "%llu-%llu", static_cast<unsigned long long>(first),
                  static_cast<unsigned long long>(last));
    static_cast<CRAWFileProperties*>(folder->GetProperties())->SetName(Widen(name));
}

/// The folders and counters of each type while the tree is built.
class TypeFolders {
public:
    TypeFolders(CFileSystemNode* root, IDIRBuildCallback* callback) : m_root(root), m_callback(callback) {}

    // Files 1 to 300 go straight into the type folder. At 300 that folder becomes the subfolder
    // "1-300" of a new type folder. At 301, 601 and so on, a new subfolder is prepended, named for
    // the next 300, and later files go into the first child, which is always the newest subfolder.
    // The file's type must be in the registry and below kRawTypeIdLimit; IsListedRawFile ensures
    // this before BuildRawTree calls Add.
    void Add(const CRawFileInfo& file) {
        const int t = file.fileType;
        const RawTypeEntry* entry = FindRawType(t);
        // Type folders are created only when a type's first file arrives.
        if (!m_folder[t]) {
            m_folder[t] = MakeTypeFolder(*entry);
            m_root->PrependChild(m_folder[t]);
        }
        const uint64_t number = ++m_count[t];
        if (number > CRawTreeBuilder::kFilesPerFolder && number % CRawTreeBuilder::kFilesPerFolder == 1) {
            CFileNode* sub = NewFolder(u"");
            Rename(sub, number, number + CRawTreeBuilder::kFilesPerFolder - 1);
            m_folder[t]->PrependChild(sub);
        }
        char name[64];
        // %03llu pads to three digits: 7 gives FILE007.JPG, while 1234 gives FILE1234.JPG. %.*s is
        // used because the extension is a string_view and need not end in a null.
        std::snprintf(name, sizeof name, "FILE%03llu.%.*s", static_cast<unsigned long long>(number),
                      static_cast<int>(entry->extension.size()), entry->extension.data());
        auto* node = new CFileNode;
        node->SetProperties(new CRAWFileProperties(Widen(name), file, kAttrArchive));
        // The 300th file still lands in the old folder here, before the move below.
        CFileNode* into = number <= CRawTreeBuilder::kFilesPerFolder ? m_folder[t] : m_folder[t]->GetFirstChild();
        into->PrependChild(node);

        if (number == CRawTreeBuilder::kFilesPerFolder) {
            // The first 300 move into a subfolder of a new type folder.
            CFileNode* full = m_folder[t];
            // The full folder is detached from the root before it is re-attached under its
            // replacement.
            m_root->RemoveChild(full);
            Rename(full, 1, CRawTreeBuilder::kFilesPerFolder);
            m_folder[t] = MakeTypeFolder(*entry);
            m_root->PrependChild(m_folder[t]);
            m_folder[t]->PrependChild(full);
        }
    }

    /// The newest subfolder of a type with more than 300 files is named by the files it holds.
    void NameLastSubfolders() {
        for (int t = 0; t < kRawTypeIdLimit; ++t) {
            if (m_count[t] <= CRawTreeBuilder::kFilesPerFolder) continue;
            // For example, a count of 750 gives first = 601, so the newest subfolder is renamed
            // from "601-900" to "601-750".
            const uint64_t first = m_count[t] / CRawTreeBuilder::kFilesPerFolder * CRawTreeBuilder::kFilesPerFolder + 1;
            // A count that is a multiple of 300 leaves its newest subfolder full.
            if (first <= m_count[t]) Rename(m_folder[t]->GetFirstChild(), first, m_count[t]);
        }
    }

private:
    // With no text for the type, for example BMP with no callback text, the folder is named by its
    // extension.
    CFileNode* MakeTypeFolder(const RawTypeEntry& entry) const {
        std::u16string name = Text(m_callback, entry.textId);
        return NewFolder(name.empty() ? Widen(entry.extension) : name);
    }

    CFileSystemNode* m_root;
    IDIRBuildCallback* m_callback;
    // Zero-initialised: no folder and no files until Add creates them.
    std::array<CFileNode*, kRawTypeIdLimit> m_folder{};
    std::array<uint64_t, kRawTypeIdLimit> m_count{};
};

}  // namespace

// FindRawType rejects ids outside the registry, for example 3, so such a file is never listed even
// when selected. It also keeps the ids used as array indexes in TypeFolders below 68.
bool IsListedRawFile(const CRawFileInfo& file, const ScanSettings& settings) {
    const auto& selected = settings.selectedRawTypes;
    return file.size != 0 && FindRawType(file.fileType) &&
           std::find(selected.begin(), selected.end(), file.fileType) != selected.end();
}

// Any char above 0x7F cannot match a registry extension. Lookup ignores case, so u"jpg" gives 32.
int CRawTreeBuilder::RawTypeOfExtension(std::u16string_view extension) const {
    std::string ascii;
    for (char16_t c : extension) {
        if (c > 0x7F) return kNoRawType;
        ascii.push_back(static_cast<char>(c));
    }
    const RawTypeEntry* entry = FindRawTypeByExtension(ascii);
    return entry ? entry->id : kNoRawType;
}

CFileSystemNode* CRawTreeBuilder::BuildRawTree(IStorageDev*, const RawFileSet& files, const IIsClusterUsed* used,
                                               IDIRBuildCallback* callback) {
    // With recovery off, the callback is never touched.
    if (!m_settings.recoverRawFiles) return nullptr;
    auto take = [&](const CRawFileInfo& f) {
        return IsListedRawFile(f, m_settings) && !(used && used->IsClusterUsed(f.startSector));
    };

    auto* root = new CFileSystemNode;
    root->SetProperties(new CRAWFileProperties(Text(callback, kTextRawFiles), kAttrDirectory));
    root->SetVolumeLayout(0, 1);  // the runs of its files are device sectors
    root->SetFileSystemType(kFsRaw);

    if (callback) {
        int total = 0;
        // The stage total counts only the files whose start sector `used` does not claim.
        for (const auto& f : files) total += !(used && used->IsClusterUsed(f->startSector));
        callback->BeginStage(Text(callback, kTextDisposeRawFiles).c_str(), total);
    }
    TypeFolders folders(root, callback);
    size_t taken = 0;
    for (const auto& f : files) {
        // A cancel breaks out but still names the subfolders and ends the stage; whatever was
        // taken before it is returned.
        if (callback && callback->CheckCancel() == kCallbackCancel) break;
        if (!take(*f)) continue;
        folders.Add(*f);
        ++taken;
        if (callback && callback->StepBy(1) == kCallbackCancel) break;
    }
    folders.NameLastSubfolders();
    if (callback) callback->EndStage();
    // The empty root is freed, so an empty scan yields no "Raw Files" folder.
    if (taken == 0) {
        FreeTree(root);
        return nullptr;
    }
    root->RecountSelection();
    return root;
}

CFileSystemNode* BuildRawTreeWithPump(CRawTreeBuilder& builder, IStorageDev* device, const RawFileSet& files,
                                      const IIsClusterUsed* used, IDIRBuildCallback* callback,
                                      const std::function<void()>& pump) {
    CFileSystemNode* tree = nullptr;
    // The job writes `tree` through the reference capture. A false result means the thread did not
    // start, so null is returned.
    if (!RunJobWithPump([&] { tree = builder.BuildRawTree(device, files, used, callback); }, pump)) {
        LogErrorA("Cannot start the RAW tree build thread");
        return nullptr;
    }
    return tree;
}

}  // namespace korvix
