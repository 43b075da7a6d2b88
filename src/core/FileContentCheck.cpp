// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FileContentCheck.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Utf.h"
#include "recover/RecoveryWriter.h"

namespace korvix::core {
namespace {

// Takes the text after the last dot of the name, so "a.tar.gz" gives "gz". A name without a dot,
// or one ending in a dot, gives an empty string. A negative name length counts as 0.
std::string ExtensionOf(const IFileProperties& p) {
    const std::u16string name(p.GetName(), static_cast<size_t>(std::max(0, p.GetNameLength())));
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::string() : Utf16ToUtf8(name.substr(dot + 1));
}

}  // namespace

// mkdtemp fills in the XXXXXX in place. When it fails, m_folder stays empty and every Check
// returns NotChecked. An unset or empty TMPDIR falls back to /tmp.
CContentChecker::CContentChecker(IStorageDev* device) : m_device(device) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvix-check.XXXXXX";
    if (mkdtemp(pattern.data())) m_folder = pattern;
}

// The scratch file goes before the folder because rmdir removes only an empty folder. Both results
// are ignored.
CContentChecker::~CContentChecker() {
    if (m_folder.empty()) return;
    (void)std::remove((m_folder + "/file").c_str());
    (void)rmdir(m_folder.c_str());
}

ContentCheckResult CContentChecker::Check(const CFileNode& file) {
    ContentCheckResult result;
    const IFileProperties* p = file.GetProperties();
    // Each early return leaves the verdict NotChecked and unreadableBytes at 0.
    if (!p || p->IsDirectory() || !m_device || m_folder.empty() || p->GetSize() > kMaxContentCheckBytes) return result;
    const std::string extension = ExtensionOf(*p);
    // A file named as a type without a checker costs no read; one without an
    // extension is read, and checked when its first bytes name a type.
    if (!extension.empty() && !FindContentChecker(extension, {})) return result;
    RecoveryWriterContext context;
    context.device = m_device;
    const std::string path = m_folder + "/file";
    // Every check writes to the same scratch path, through the writer a recovery uses.
    if (WriteRecoveredFile(context, &file, path) != kRecoverWritten) return result;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The writer lists the byte ranges it could not read. Their lengths add up to the unreadable
    // count.
    for (const MissingBytes& m : context.missing) result.unreadableBytes += m.length;
    // For a file without an extension, the extension passed here is empty.
    result.verdict = CheckContent(extension, bytes);
    return result;
}

}  // namespace korvix::core
