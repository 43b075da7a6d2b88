// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/OutputNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "diag/Log.h"

namespace korvix {
namespace {

constexpr int kMaxNumberedNames = 1000;
constexpr int kMaxUniqueDirectories = 100000;

// Creates `path` as a new empty file; 0 or the errno of the failure.
int CreateNew(const std::string& path) {
    // O_EXCL fails with EEXIST on any existing name, and O_NOFOLLOW refuses a symlink as the last
    // component, so nothing existing is opened or truncated. The descriptor is closed at once,
    // leaving an empty file that holds the name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// name_000.ext ... name_999.ext beside `path`; 0 with `outPath` set, or the
// errno that ended the tries (EEXIST when all are taken).
int CreateNumbered(const std::string& path, std::string& outPath, NameNumbers* numbers) {
    // A path without a slash gets ENOENT. The extension starts at the last dot only when that dot
    // follows the last slash, so "dir.v2/readme" becomes "dir.v2/readme_000".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ENOENT;
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > slash;
    const std::string base = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    int result = EEXIST;
    int i = numbers ? numbers->First(path) : 0;
    // Trying continues only while every result is EEXIST; any other errno ends the loop and is
    // returned.
    for (; i < kMaxNumberedNames && result == EEXIST; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "_%03d", i);
        const std::string candidate = base + number + extension;
        result = CreateNew(candidate);
        if (result == 0) outPath = candidate;
    }
    // The loop has already incremented `i` past the last try, so `i - 1` is the number taken or
    // last tried. Once all 1000 are taken, the next First answers 1000, the loop is skipped, and
    // EEXIST comes back at once.
    if (numbers && (result == 0 || result == EEXIST)) numbers->Used(path, i - 1);
    return result;
}

// These errors mean the folder is gone or the path too long, which sends the file to the
// destination instead.
bool MissingOrTooLong(int error) { return error == ENOENT || error == ENAMETOOLONG || error == ENOTDIR; }

}  // namespace

// Only EEXIST leads to numbered tries, and `path` is rewritten only when a directory was made.
bool CreateUniqueDirectory(std::string& path, NameNumbers* numbers) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    if (errno != EEXIST) return false;
    for (int i = numbers ? numbers->First(path) : 0; i < kMaxUniqueDirectories; ++i) {
        // `%03d` only pads to three digits, and numbers up to 99999 still fit the buffer.
        char number[16];
        std::snprintf(number, sizeof number, "_%03d", i);
        const std::string candidate = path + number;
        if (::mkdir(candidate.c_str(), 0755) == 0) {
            if (numbers) numbers->Used(path, i);
            path = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    // After the cap is reached, a later call for the same path starts at the cap and fails without
    // a try.
    if (numbers) numbers->Used(path, kMaxUniqueDirectories - 1);
    return false;
}

bool MakeOutputFileName(const std::string& destination, const std::string& folder, const std::string& name,
                        std::string& outPath, NameNumbers* numbers) {
    // This is built in advance because it serves both when `folder` is empty and as the fallback.
    const std::string inDestination = destination + "/" + name;
    // The fallback when the folder is missing or the path too long there.
    auto inDestinationFolder = [&]() -> int {
        const int error = CreateNew(inDestination);
        if (error == 0) {
            outPath = inDestination;
            return 0;
        }
        return error == EEXIST ? CreateNumbered(inDestination, outPath, numbers) : error;
    };

    int result;
    if (folder.empty()) {
        result = inDestinationFolder();
    } else {
        const std::string inFolder = folder + "/" + name;
        result = CreateNew(inFolder);
        if (result == 0)
            outPath = inFolder;
        else if (result == EEXIST)
            result = CreateNumbered(inFolder, outPath, numbers);
        // The fallback also applies when the numbered tries in `folder` end with one of these
        // errors.
        if (MissingOrTooLong(result)) result = inDestinationFolder();
    }
    if (result != 0) {
        // Every failure, including one from the fallback, is logged with its errno.
        LogInfoA("Error code:%d", result);
        return false;
    }
    return true;
}

}  // namespace korvix
