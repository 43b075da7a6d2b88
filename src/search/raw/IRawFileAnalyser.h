// SPDX-License-Identifier: GPL-3.0-or-later
// A file type analyser: recognises the first sector of a file of its kind and
// works out the file's size, from a header field, by walking the file's
// structure, by an end-marker search or by following the structure forward
// while the scan goes on (the scan services below).
#pragma once

#include <bitset>
#include <cstdint>

#include "platform/ByteReader.h"
#include "search/full/StateCodec.h"
#include "search/raw/RawFileInfo.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// Why an end-marker search ended.
enum class RawEndReason : int {
    kFound = 0,     ///< the marker was found at the offset
    kNextFile = 1,  ///< another file began at the offset
    kMaximum = 2,   ///< the file reached its maximum size
};

/// What the RAW scan offers the analysers while it runs.
class IRawScanServices {
public:
    /// Starts an end-marker search for `file`, replacing any search in
    /// progress without ending it. Patterns longer than 64 bytes are cut;
    /// an empty `second` means there is only one pattern. The search looks at
    /// sectors from `fromSector` on and ends the file once it has grown past
    /// `maxSize` bytes.
    virtual void SetEndMarker(ByteSpan pattern, uint64_t maxSize, uint64_t fromSector, CRawFileInfo* file,
                              ByteSpan second) = 0;
    /// Asks for `count` sectors from `firstSector` (not behind the sector in
    /// hand); the analyser's OnSectors gets them, with `parameter`, when the
    /// scan reaches them. Requests past the device's end are dropped.
    virtual void RequestSectors(uint64_t firstSector, uint64_t count, CRawFileInfo* file, uint64_t parameter) = 0;

protected:
    ~IRawScanServices() = default;
};

/// Byte values a file's first sector may begin with.
using FirstByteSet = std::bitset<256>;

class IRawFileAnalyser {
public:
    /// `maxFileSize` is the user's maximal RAW file size in bytes ("max").
    IRawFileAnalyser(int typeId, uint64_t maxFileSize) : m_typeId(typeId), m_maxFileSize(maxFileSize) {}
    IRawFileAnalyser(const IRawFileAnalyser&) = delete;
    IRawFileAnalyser& operator=(const IRawFileAnalyser&) = delete;
    virtual ~IRawFileAnalyser() = default;

    /// Works out the size by reading the file through `device`. True when
    /// done (a size of 0 means it could not be found). Default: unchanged.
    virtual bool ComputeSize(CRawFileInfo& file, IStorageDev& device) {
        (void)file, (void)device;
        return true;
    }
    /// Starts an end-marker search or sector requests for a file just matched.
    virtual bool StartSizing(CRawFileInfo& file, ByteSpan sector, IRawScanServices& scan) {
        (void)file, (void)sector, (void)scan;
        return true;
    }
    /// Whether the 512-byte `sector` is the first sector of a file of this
    /// kind. On true it has set the file type and, when the header tells it,
    /// the size; on false it has left `file` as it was. Never true for a
    /// sector whose first byte is not in FirstBytes().
    [[nodiscard]] virtual bool Match(ByteSpan sector, CRawFileInfo& file) = 0;
    /// Delivery of sectors asked for with RequestSectors.
    virtual void OnSectors(CRawFileInfo& file, ByteSpan data, uint64_t firstSector, uint64_t count,
                           uint64_t parameter, IRawScanServices& scan) {
        (void)file, (void)data, (void)firstSector, (void)count, (void)parameter, (void)scan;
    }
    /// The end-marker search for `file` ended at device byte `byteOffset`.
    virtual void OnEnd(CRawFileInfo& file, uint64_t byteOffset, RawEndReason reason) {
        (void)file, (void)byteOffset, (void)reason;
    }
    /// True when the size comes from StartSizing rather than ComputeSize.
    [[nodiscard]] virtual bool UsesScanServices() const { return false; }
    /// The first bytes that Match can accept; all 256 when the signature does
    /// not start at offset 0. Lets the scan skip analysers cheaply.
    [[nodiscard]] virtual FirstByteSet FirstBytes() const = 0;
    /// What the analyser carries from one file to the next, for the scan's
    /// state file; most carry nothing.
    virtual void SaveState(StateWriter& out) const { (void)out; }
    /// Takes back what SaveState wrote; false when the bytes do not hold it.
    [[nodiscard]] virtual bool LoadState(StateReader& in) {
        (void)in;
        return true;
    }

    [[nodiscard]] int GetTypeId() const { return m_typeId; }
    [[nodiscard]] uint64_t MaxFileSize() const { return m_maxFileSize; }

private:
    int m_typeId;
    uint64_t m_maxFileSize;
};

}  // namespace korvix
