// SPDX-License-Identifier: GPL-3.0-or-later
// One device per image format. Each Open answers null with a one-line reason
// in `error` when the image cannot be read as a whole: a missing segment or
// piece, a truncated file, a header the library refuses. Formats whose
// library this build lacks are declared but not defined (see
// ImageFormatCompiledIn); OpenDiskOrImage chooses among them.
#pragma once

#include <memory>
#include <string>

#include "storage/images/ImageDev.h"

namespace korvix {

/// A raw image cut into numbered pieces (disk.001, disk.002, …), opened from
/// its first piece.
class CSplitRawDev final : public CImageDev {
public:
    [[nodiscard]] static std::unique_ptr<CSplitRawDev> Open(const std::string& firstPiece, std::string& error);
    using CImageDev::CImageDev;
};

/// Expert Witness (EWF: E01 and its variants) through libewf; the other
/// segments (.E02, …) are found from the first. A chunk whose checksum
/// fails is a failed read of its sectors.
class CEwfDev final : public CImageDev {
public:
    [[nodiscard]] static std::unique_ptr<CEwfDev> Open(const std::string& firstSegment, std::string& error);
    using CImageDev::CImageDev;
};

/// VMware virtual disk through libvmdk: a sparse extent with its own
/// descriptor, or a descriptor file whose extents lie beside it.
class CVmdkDev final : public CImageDev {
public:
    [[nodiscard]] static std::unique_ptr<CVmdkDev> Open(const std::string& path, std::string& error);
    using CImageDev::CImageDev;
};

/// VHD (fixed or dynamic) and VHDX through libvhdi.
class CVhdiDev final : public CImageDev {
public:
    [[nodiscard]] static std::unique_ptr<CVhdiDev> Open(const std::string& path, std::string& error);
    using CImageDev::CImageDev;
};

/// QCOW version 1, 2 and 3 through libqcow.
class CQcowDev final : public CImageDev {
public:
    [[nodiscard]] static std::unique_ptr<CQcowDev> Open(const std::string& path, std::string& error);
    using CImageDev::CImageDev;
};

}  // namespace korvix
