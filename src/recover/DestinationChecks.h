// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of the destination folder before anything is written: that the path
// is usable and writable, that it does not lie on the disk being recovered,
// that encrypted files go to NTFS, that no file of 4 GiB or more goes to FAT,
// and that there is room.
#pragma once

#include <cstdint>
#include <string>

#include "fs/tree/FileSystemNode.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// Path check codes. The string ids of their messages follow this order
/// (DestinationCodeStringId); CheckDestinationPath gives only some of them.
enum DestinationCode : int {
    kDestOk = 0,
    kDestNoDisk = 1,
    kDestNoSuchDrive = 2,
    kDestNotFormatted = 3,
    kDestInvalidPath = 4,
    kDestRamDisk = 5,
    kDestNotReady = 6,
    kDestNotWritable = 7,
    kDestNotAbsolute = 8,
    kDestInvalidParameter = 9,
    kDestInvalidSymbol = 10,
    kDestTooLong = 11,
    kDestEmpty = 12,
};

/// String-table ids of the destination messages.
enum DestinationStringId : int {
    kStringEncryptedToNtfs = 217,
    kStringLargeFileToFat = 256,
    kStringNoSpace = 257,
    kStringOnSource = 328,
    kStringPathCodeFirst = 335,  ///< code N's message is id 334 + N (code 8 shares code 4's)
    kStringPathUnknown = 347,    ///< a code outside the table
};

/// The string id of a path check code's message.
[[nodiscard]] int DestinationCodeStringId(int code);

/// The file name of the write test.
inline constexpr const char* kWriteTestFileName = "@k_p_r_1_2_3_4.try";

/// 0 when `path` is usable, else a code above (see the .cpp for the order).
/// Without `writeTest` nothing is written: for a destination on the source,
/// which must stay untouched until the user agrees.
[[nodiscard]] int CheckDestinationPath(const std::string& path, bool writeTest = true);
/// The message of a path check code ("Invalid path!", ...).
[[nodiscard]] std::string DestinationCodeMessage(int code);

/// The file system kind of the mount that holds `path` (FileSystemType codes), 7 when unknown.
[[nodiscard]] int DestinationFileSystemType(const std::string& path);
/// Bytes available to this user on the mount that holds `path`; 0 when the query fails.
[[nodiscard]] uint64_t DestinationFreeBytes(const std::string& path);
/// True when `path`'s file system rests on the disk that `source` (a disk, or
/// a partition of one) reads: directly, through stacked devices (LVM, LUKS,
/// md), a FUSE mount of it, a btrfs file system spanning it, or a loop device
/// over a file that lives on it (see FollowStorageStack). For a disk image,
/// when that file system is stored in the image itself (a loop device, loops
/// over loops, or a FUSE mount of the file). False when it cannot be told.
[[nodiscard]] bool IsDestinationOnSource(const std::string& path, IStorageDev* source);

// Messages of the other checks.
inline constexpr const char* kMessageEncryptedToNtfs =
    "Encrypted file must be recovered on an NTFS partition,\nplease assign it to other drives.";
inline constexpr const char* kMessageLargeFileToFat =
    "The file system of the destination volume is FAT, \n FAT format can't support single file larger than 4GB, "
    "\nPlease save on the NTFS volume or other volumes that support single file larger than 4GB.";
inline constexpr const char* kMessageNoSpace = "The free space is not enough, please select other drives!";
inline constexpr const char* kMessageOnSource =
    "The destination path you have selected is on the source partition/disk. We stronngly suggest you use another "
    "drive.\n Do you want to continue?";

struct DestinationVerdict {
    bool ok = true;
    int stringId = 0;      ///< of the message, 0 when ok
    std::string message;   ///< the text to show
    bool askOnSource = false;  ///< ok, but the user must confirm kStringOnSource first
    /// Checked encrypted files. This system cannot import them into an
    /// encrypted file on any destination, so each is written as its raw backup
    /// stream, to be imported on the original system: front ends say so.
    uint32_t encryptedAsRawStream = 0;
};

/// The note for a summary when encrypted files were written as raw streams.
inline constexpr const char* kMessageEncryptedRawStream =
    "encrypted files are saved as their raw encrypted backup stream; import them on the original system "
    "(the one holding the key) to get them back";

/// The checks for recovering the checked files of `node` in their order:
/// path (its write test left out on the source), destination on the source
/// (which asks rather than refuses), large
/// files to FAT, free space. Encrypted files never refuse the destination
/// (see `encryptedAsRawStream`).
[[nodiscard]] DestinationVerdict CheckRecoveryDestination(const std::string& path, const CFileSystemNode& node,
                                                          IStorageDev* source);

}  // namespace korvix
