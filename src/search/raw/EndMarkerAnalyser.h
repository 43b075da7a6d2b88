// SPDX-License-Identifier: GPL-3.0-or-later
// Base of the analysers whose files end at a marker that the scan looks for
// while it goes on (HTML, DXF, FreeHand, AutoCAD 2004).
#pragma once

#include "search/raw/IRawFileAnalyser.h"

namespace korvix {

class EndMarkerAnalyser : public IRawFileAnalyser {
public:
    /// Size = end offset − the file's first byte, plus the marker's own bytes
    /// (or whatever the format keeps after the marker's start) when it was found.
    void OnEnd(CRawFileInfo& file, uint64_t byteOffset, RawEndReason reason) override {
        const uint64_t start = file.startSector * kSectorSize;
        if (byteOffset < start) return;
        file.size = byteOffset - start + (reason == RawEndReason::kFound ? m_bytesFromMarker : 0);
    }
    [[nodiscard]] bool UsesScanServices() const override { return true; }

protected:
    EndMarkerAnalyser(int typeId, uint64_t maxFileSize, uint64_t bytesFromMarker)
        : IRawFileAnalyser(typeId, maxFileSize), m_bytesFromMarker(bytesFromMarker) {}

private:
    uint64_t m_bytesFromMarker;
};

}  // namespace korvix
