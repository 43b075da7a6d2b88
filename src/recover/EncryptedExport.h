// SPDX-License-Identifier: GPL-3.0-or-later
// Encrypted NTFS files cannot be decrypted here. They are saved as the raw
// backup stream that the file's owner can import on the system that holds
// the key: the stream header and the $EFS metadata, followed by the raw
// encrypted data rounded up to whole sectors.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recover/FileRecoverCallback.h"

namespace korvix {

inline constexpr size_t kEfsStreamHeaderSize = 66;
inline constexpr size_t kEfsDataNameHeaderSize = 42;
inline constexpr size_t kEfsBlockHeaderSize = 512;
inline constexpr size_t kEfsBlockData = 65536;

/// The 66-byte stream header for `metadataLength` bytes of $EFS metadata.
[[nodiscard]] std::vector<uint8_t> EfsStreamHeader(uint32_t metadataLength);
/// The 42-byte header that names the data stream ("::$DATA").
[[nodiscard]] std::vector<uint8_t> EfsDataNameHeader();
/// The 512-byte header of data block `blockNumber`.
[[nodiscard]] std::vector<uint8_t> EfsBlockHeader(uint16_t blockNumber, uint32_t dataLength, uint32_t pieceLength);

/// Writes the stream header and the metadata to `fd`; false when a write failed.
[[nodiscard]] bool WriteEncryptedPrefix(int fd, std::span<const uint8_t> metadata);
/// `size` rounded up to a multiple of 512.
[[nodiscard]] constexpr uint64_t RoundToSector(uint64_t size) { return (size + 511) / 512 * 512; }

/// Turns a prefixed output (header, metadata, rounded raw data) read from
/// `inFd` into the full backup stream on `outFd`: header, metadata, the data
/// name header, then blocks of at most 64 KiB each with its header. False
/// when a read or write failed or the callback cancelled.
[[nodiscard]] bool WriteBackupStream(int inFd, int outFd, uint64_t fileSize, IFileRecoverCallback* callback);

/// The import step. Linux has no encrypted-file import: it logs that the
/// output keeps the prefixed raw stream and answers false.
bool ImportEncryptedFile(const std::string& outputPath, uint64_t fileSize, IFileRecoverCallback* callback);

}  // namespace korvix
