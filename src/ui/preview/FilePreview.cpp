// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/FilePreview.h"

#include <QString>

#include "fs/tree/FileProperties.h"
#include "ui/preview/DRFilePreviewDlg.h"
#include "ui/preview/PreviewLoadingDlg.h"
#include "ui/preview/TempPathName.h"
#include "ui/text/MessageBoxes.h"

namespace korvix::ui {
namespace {

// Deletes the temporary copy when the preview ends, however it ends.
class TempCopy {
public:
    // Refuses files that cannot be previewed, copies the rest into a temporary file behind the
    // loading dialog, then shows that copy in the preview window. TempCopy ties the temporary file
    // to PreviewFile's scope, so every return deletes it. The loading dialog sits in its own
    // block, so it is gone before the preview opens.
    TempCopy() : m_path(CTempPathNameSignle::Instance().GetTempPathName()) {}
    ~TempCopy() { CTempPathNameSignle::Instance().Delete(m_path); }
    TempCopy(const TempCopy&) = delete;
    TempCopy& operator=(const TempCopy&) = delete;
    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

// Checks run in order and the first refusal wins. Attributes and size count only when their valid
// bits are set; a missing bit lets the preview go ahead. A null node, missing properties or a size
// of 0 give 231.
int PreviewRefusal(const CFileNode* node) {
    const IFileProperties* p = node ? node->GetProperties() : nullptr;
    if (!p || p->GetSize() == 0) return 231;
    const uint32_t valid = p->GetValidFields();
    if (!(valid & kValidAttributes)) return 0;
    if (p->GetAttributes() & kAttrDirectory) return 232;
    if (p->GetAttributes() & kAttrEncrypted) return 233;
    if (!(valid & kValidSize)) return 0;
    if (p->GetSize() > kMaxPreviewBytes) return 234;
    return 0;
}

bool PreviewFile(QWidget* owner, IStorageDev& device, const CFileNode* node) {
    if (const int refusal = PreviewRefusal(node)) {
        ShowMessage(owner, MessageKind::Information, refusal);
        return false;
    }
    const TempCopy copy;
    if (copy.Path().empty()) {
        ShowMessage(owner, MessageKind::Warning, 192);
        return false;
    }
    {
        CPreviewLoadingDlg loading(owner);
        if (loading.Run(device, *node, copy.Path()) != LoadOutcome::Loaded) return false;
    }
    const IFileProperties* p = node->GetProperties();
    const QString name = p->GetName() ? QString::fromUtf16(p->GetName(), p->GetNameLength()) : QString();
    DRFilePreviewDlg preview(owner, QString::fromStdString(copy.Path()), name);
    preview.exec();
    return true;
}

}  // namespace korvix::ui
