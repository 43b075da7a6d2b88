// SPDX-License-Identifier: GPL-3.0-or-later
// Disk image formats: told apart by their content (the magic at the start, or
// a VHD footer at the end), never by the file name. Only raw pieces, which
// have no magic, are joined by their numbered names (disk.001, disk.002, …).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

enum class ImageFormat {
    Raw,       ///< a plain disk image or a block device
    SplitRaw,  ///< a raw image cut in numbered pieces
    Ewf,       ///< Expert Witness (E01 and the other EWF disk variants)
    EwfLogical,  ///< EWF logical evidence (L01): files, not a disk
    Vmdk,
    Vhd,
    Vhdx,
    Qcow,
};

/// "raw", "split raw", "E01", "L01", "VMDK", "VHD", "VHDX", "QCOW".
[[nodiscard]] std::string_view ImageFormatName(ImageFormat format);

/// The format that the first bytes (`head`, up to 512) and the last 512 bytes
/// of a file (`tail`, empty when the file is shorter) show; Raw when neither
/// holds a known magic.
[[nodiscard]] ImageFormat FormatFromMagic(std::span<const uint8_t> head, std::span<const uint8_t> tail);

/// Reads the head and tail of the regular file `path` and answers its format;
/// Raw for a block device, an unreadable file or no magic. A raw file whose
/// name ends in a piece number (".000" or ".001") with the next piece beside
/// it is SplitRaw.
[[nodiscard]] ImageFormat DetectImageFormat(const std::string& path);

/// The pieces of a split raw image from its first piece: the consecutively
/// numbered files beside it, in order (at most kMaxSplitPieces). Only
/// `first` when its name carries no piece number 0 or 1 or no next piece exists.
[[nodiscard]] std::vector<std::string> SplitRawPieces(const std::string& first);
inline constexpr size_t kMaxSplitPieces = 100000;
/// The piece missing after `pieces` (as SplitRawPieces found them) when
/// the one after it exists, as when a piece was lost in copying; "" otherwise.
[[nodiscard]] std::string MissingSplitPiece(const std::vector<std::string>& pieces);

/// Whether this build reads `format` (the libraries are optional).
[[nodiscard]] bool ImageFormatCompiledIn(ImageFormat format);
/// "raw, split raw, E01, VMDK, VHD, VHDX, QCOW" as this build reads them.
[[nodiscard]] std::string CompiledImageFormats();
/// The formats this build lacks with their library ("E01 (libewf)"), "" for none.
[[nodiscard]] std::string MissingImageFormats();

}  // namespace korvix
