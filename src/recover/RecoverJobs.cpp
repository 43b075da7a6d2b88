// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/RecoverJobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "diag/Log.h"
#include "fs/ntfs/NTFSFileProperties.h"
#include "platform/UniqueFd.h"
#include "platform/Utf.h"
#include "recover/OutputNames.h"
#include "recover/RecoveryWriter.h"
#include "recover/SafeName.h"

namespace korvix {
namespace {

// Leaves room for the "_000" that a taken name gets.
constexpr size_t kMaxOutputName = kMaxNameBytes - 4;

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A named data stream lands beside its file as "file%3Astream": ':' is no
// separator on Linux, and many destinations (FAT, NTFS mounts) refuse it.
std::string NameOf(const IFileProperties& props) {
    const auto* ntfs = dynamic_cast<const CNTFSFileProperties*>(&props);
    if (!ntfs || ntfs->GetStreamName().empty()) return SafeFileName(props.GetName(), kMaxOutputName);
    const std::u16string_view name(props.GetName());
    const std::u16string_view stream = ntfs->GetStreamName();
    const std::u16string_view file = name.substr(0, name.size() - std::min(name.size(), stream.size() + 1));
    const std::string streamPart = "%3A" + SafeFileName(stream, kMaxOutputName / 2);
    return SafeFileName(file, kMaxOutputName - streamPart.size()) + streamPart;
}

void LogOverwritten(const std::string& output) {
    LogWarningA("recover file overwritten, :%s: a newer volume uses its clusters; its data may be that volume's",
                output.c_str());
}

void LogIncomplete(const std::string& output, const std::vector<MissingBytes>& missing) {
    LogWarningA("recover file incomplete, :%s: zeros where data could not be read at bytes %s", output.c_str(),
                FormatMissingBytes(missing).c_str());
}

// A cancel can come before a file's first byte, when its name is already
// reserved as a new empty file by this job: that file goes again. A file
// cut short with bytes in it stays (the front end names it).
void RemoveIfNothingWritten(const std::string& output) {
    struct stat st {};
    if (output.empty() || ::lstat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return;
    if (::unlink(output.c_str()) != 0) LogInfoA("remove reserved file fail, :%s", output.c_str());
}

// One level of the walk: the next child to visit and the output folder
// (empty when its creation failed: files then go to the destination).
struct Level {
    const CFileNode* next;
    std::string folder;
};

// Walks the checked part of the tree below `top`, depth first in child
// order, with an explicit stack. kRecoverWritten at the end, kRecoverCancelled
// when the user stopped it.
int WalkChecked(RecoveryWriterContext& context, const CFileNode* top, const std::string& destination,
                const std::string& topFolder, RecoverTreeJob& job) {
    NameNumbers numbers;  // siblings of one name: linear, not quadratic
    std::vector<Level> stack{{top->GetFirstChild(), topFolder}};
    while (!stack.empty()) {
        Level& level = stack.back();
        const CFileNode* child = level.next;
        if (!child) {
            stack.pop_back();
            continue;
        }
        level.next = child->GetNextSibling();
        const IFileProperties* props = child->GetProperties();
        if (!props || props->GetCheckState() == 0) continue;
        if (props->IsDirectory()) {
            std::string folder;
            if (!level.folder.empty()) {
                folder = level.folder + "/" + NameOf(*props);
                if (!CreateUniqueDirectory(folder, &numbers)) folder.clear();
            }
            stack.push_back({child->GetFirstChild(), folder});
            continue;
        }
        std::string output;
        int result = kRecoverFailed;
        if (MakeOutputFileName(destination, level.folder, NameOf(*props), output, &numbers))
            result = WriteRecoveredFile(context, child, output);
        const bool cancelled = result == kRecoverCancelled;
        if (cancelled && !context.whole) {
            RemoveIfNothingWritten(output);
            return kRecoverCancelled;
        }
        if (result == kRecoverFailed) {
            LogInfoA("recover file fail, :%s", Utf16ToUtf8(props->GetName()).c_str());
            ++job.filesFailed;
        } else if (props->GetState() & kStateOverwritten) {
            // Whether or not parts were unreadable, what was read may be another file's.
            LogOverwritten(output);
            if (!context.missing.empty()) LogIncomplete(output, context.missing);
            ++job.filesOverwritten;
            job.overwrittenFiles.push_back(output);
        } else if (!context.missing.empty()) {
            LogIncomplete(output, context.missing);
            ++job.filesIncomplete;
            job.incompleteFiles.push_back({output, context.missing});
            if (context.callback && context.callback->FileIncomplete(props->GetName()) == kCallbackCancel)
                return kRecoverCancelled;
        } else {
            ++job.filesWritten;
        }
        // Stopped after this file was written whole: it counts.
        if (cancelled) return kRecoverCancelled;
    }
    return kRecoverWritten;
}

// Serialises writers of one node: a lock in this process, and a one-byte
// record lock at the node's key in one shared lock file for other processes
// (one file for all nodes, so no lock files pile up).
class NodeLock {
public:
    explicit NodeLock(const CFileNode* node) : m_key(reinterpret_cast<uintptr_t>(node) & 0x7FFF'FFFF'FFFFull) {
        char name[64];
        std::snprintf(name, sizeof name, "File%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(node)));
        {
            std::lock_guard guard(Registry());
            m_mutex = &Mutexes()[name];
        }
        m_mutex->lock();
        const char* dir = std::getenv("XDG_RUNTIME_DIR");
        const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/korvix-" + std::to_string(::getuid()) +
                                 "-nodes.lock";
        m_file.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (m_file.Valid() && !SetLock(F_WRLCK)) m_file.Reset();
        if (!m_file.Valid()) LogInfoA("single.Lock fail");
    }
    ~NodeLock() {
        if (m_file.Valid()) (void)SetLock(F_UNLCK);
        m_mutex->unlock();
    }
    NodeLock(const NodeLock&) = delete;
    NodeLock& operator=(const NodeLock&) = delete;

private:
    bool SetLock(short type) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(m_key);
        lock.l_len = 1;
        while (::fcntl(m_file.Get(), F_OFD_SETLKW, &lock) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }
    static std::mutex& Registry() {
        static std::mutex mutex;
        return mutex;
    }
    static std::map<std::string, std::mutex>& Mutexes() {
        static std::map<std::string, std::mutex> mutexes;
        return mutexes;
    }

    uint64_t m_key;
    std::mutex* m_mutex;
    UniqueFd m_file;
};

}  // namespace

int RecoverTree(IFileRecoverCallback* callback, IStorageDev* device, const CFileNode* node,
                const std::string& destination, RecoverTreeJob& job, const MessagePump& pump) {
    job = {};
    std::string dest = destination;
    while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
    if (!IsDirectory(dest) || !node || !device) return 0;
    const IFileProperties* props = node->GetProperties();
    if (!props || props->GetCheckState() == 0) return 0;

    const bool ran = RunJobWithPump(
        [&] {
            std::string folder = (dest == "/" ? "" : dest) + "/" + NameOf(*props);
            if (!CreateUniqueDirectory(folder)) folder.clear();
            RecoveryWriterContext context{callback, device};
            job.outcome = WalkChecked(context, node, dest, folder, job);
            job.folder = folder;
        },
        pump);
    if (!ran) LogErrorA("Cannot start the recovery thread");
    return ran ? 1 : 0;
}

int RecoverSingleFile(IFileRecoverCallback* callback, IStorageDev* device, const CFileNode* node,
                      const std::string& outputPath, bool threaded, const MessagePump& pump) {
    int result = kRecoverFailed;
    auto job = [&] {
        NodeLock lock(node);
        RecoveryWriterContext context{callback, device};
        result = WriteRecoveredFile(context, node, outputPath);
        if (result == kRecoverFailed) LogInfoA("recover file fail, :%s", outputPath.c_str());
        const IFileProperties* props = node ? node->GetProperties() : nullptr;
        if (result == kRecoverWritten && props && (props->GetState() & kStateOverwritten)) LogOverwritten(outputPath);
        if (result == kRecoverWritten && !context.missing.empty()) LogIncomplete(outputPath, context.missing);
    };
    if (!threaded)
        job();
    else if (!RunJobWithPump(job, pump))
        LogErrorA("Cannot start the recovery thread");
    return result == kRecoverWritten ? 1 : 0;
}

}  // namespace korvix
