// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/FATBuildJob.h"

#include "diag/Log.h"

namespace korvix {
namespace {

// The GUI pumps between 10 ms sleeps; the scan-mode wrapper pumps as often
// as it can.
constexpr int kPumpIntervalMs = 10;
constexpr int kScanPumpIntervalMs = 1;

template <typename Job>
CFileSystemNode* RunOnWorker(const Job& job, const MessagePump& pump, int intervalMs) {
    CFileSystemNode* result = nullptr;
    if (!RunJobWithPump([&] { result = job(); }, pump, intervalMs)) {
        LogErrorA("Cannot start the FAT build thread");
        return nullptr;
    }
    return result;
}

}  // namespace

CFileSystemNode* BuildFATTreeOnWorker(IDIRBuildCallback* callback, const FATPartitionDescriptor& partition,
                                      IStorageDev* device, const ScanSettings& settings, const MessagePump& pump) {
    // The builder is created and destroyed on the worker inside the job. The captured references
    // stay valid because this call does not return until the job has ended.
    return RunOnWorker(
        [&] {
            CFATDirectoryBuilder builder(callback, device, settings);
            return builder.BuildFATTree(partition);
        },
        pump, kPumpIntervalMs);
}

CFileSystemNode* BuildFATTreeFromScanOnWorker(CFATDirectoryBuilder& builder, const FoundDirectoryList& found,
                                              int partitionIndex, const MessagePump& pump) {
    // The caller's builder, already set up, runs on the worker for the whole call. The tree it
    // builds is handed back to the calling thread.
    return RunOnWorker([&] { return builder.BuildFATTreeFromScan(found, partitionIndex); }, pump, kScanPumpIntervalMs);
}

}  // namespace korvix
