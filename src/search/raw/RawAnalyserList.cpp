// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/raw/RawAnalyserList.h"

#include <algorithm>
#include <initializer_list>

namespace korvix {
namespace {

// Each analyser is recognised by its type id, not by its class; AnalyserCovers below uses these
// two ids to choose a wider coverage than the id itself.
constexpr int kOleAnalyserId = 43;
constexpr int kPdfAnalyserId = 45;
// The ids that an OLE analyser already in the list answers for, so BuildAnalyserList adds no
// second analyser for them. Id 20 is here too, so selecting 20 after any other id of this set adds
// nothing, not even the LowDoc analyser that MakersFor pairs with OLE for 20.
constexpr std::array kOleCovers = {2, 20, 34, 38, 42, 43, 47, 48, 52, 56, 61, 63, 64, 66};

// Decides whether an analyser already in the list finds files of type `id`. OLE and PDF answer for
// several ids; every other analyser answers only for its own type id.
bool AnalyserCovers(const IRawFileAnalyser& analyser, int id) {
    switch (analyser.GetTypeId()) {
        case kOleAnalyserId: return std::find(kOleCovers.begin(), kOleCovers.end(), id) != kOleCovers.end();
        // Mirrors MakersFor, where ids 4 and 45 both make the PDF analyser.
        case kPdfAnalyserId: return id == 45 || id == 4;
        default: return analyser.GetTypeId() == id;
    }
}

using Maker = AnalyserPtr (*)(uint64_t);

/// The makers that selecting `id` adds, in order.
std::vector<Maker> MakersFor(int id) {
    switch (id) {
        case 1: return {MakeFile3GPAnalyser};
        case 2: case 34: case 38: case 42: case 43: case 47: case 48: case 52: case 56: case 61: case 63:
        case 64: case 66:
            return {MakeFileOLEAnalyser};
        case 3: case 7: case 10: case 12: case 13: case 16: case 54: case 62: return {MakeFileRIFFAnalyser};
        case 4: case 45: return {MakeFilePDFAnalyser};
        case 5: return {MakeFileASFAnalyser};
        case 6: return {MakeFileAUAnalyser};
        case 8: return {MakeFileBMPAnalyser};
        case 9: return {MakeFileCABAnalyser};
        case 11: return {MakeFileCHMAnalyser};
        case 18: return {MakeFileDBXAnalyser};
        case 20: return {MakeFileOLEAnalyser, MakeFileLowDocAnalyser};
        case 21: return {MakeFileDWGAnalyser};
        case 22: return {MakeFileDXFAnalyser};
        case 23: return {MakeFileEMFAnalyser};
        case 24: return {MakeFileEPSAnalyser};
        case 26: return {MakeFileFH11Analyser};
        case 27: return {MakeFileGIFAnalyser};
        case 28: return {MakeFileGZAnalyser};
        case 30: return {MakeFileHTMAnalyser, MakeFileUnicodeHTMAnalyser};
        case 32: return {MakeFileJPGAnalyser};
        case 35: return {MakeFileMIDAnalyser};
        case 36: return {MakeFileMDBAnalyser};
        case 39: return {MakeFileMOVAnalyser};
        case 40: return {MakeFileMP3Analyser};
        case 41: return {MakeFileMP4Analyser};
        case 44: return {MakeFileONEAnalyser};
        case 46: return {MakeFilePNGAnalyser};
        case 49: return {MakeFilePSDAnalyser};
        case 51: return {MakeFilePSTAnalyser};
        case 53: return {MakeFileRARAnalyser};
        case 55: return {MakeFileRTFAnalyser};
        case 57: return {MakeFileSWFAnalyser};
        case 58: return {MakeFileTARAnalyser};
        case 59: return {MakeFileTIFAnalyser};
        case 67: return {MakeFileZIPAnalyser};
        default: return {};  // 14, 17, 19, 25, 29, 31, 33, 37, 50, 60, 65 and unknown ids
    }
}

// An exception from one analyser's Match counts as no match, so the caller goes on to the next
// analyser instead of losing the whole sector.
IRawFileAnalyser* SafeMatch(IRawFileAnalyser* analyser, ByteSpan sector, CRawFileInfo& file) {
    try {
        return analyser->Match(sector, file) ? analyser : nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// Indexes the raw pointer under every first byte the analyser accepts, then moves ownership into
// m_analysers. The pointer stays valid because moving a unique_ptr does not move the analyser it
// owns. Since each bucket is appended in Add order, every bucket keeps list order, which is why
// MatchFirst and MatchFirstAskingAll return the same analyser. `analyser` must not be null.
void RawAnalyserList::Add(AnalyserPtr analyser) {
    const FirstByteSet first = analyser->FirstBytes();
    for (size_t b = 0; b < 256; ++b) {
        if (first.test(b)) m_byFirstByte[b].push_back(analyser.get());
    }
    m_analysers.push_back(std::move(analyser));
}

// A linear scan over the list, stopping at the first analyser that covers `id`.
bool RawAnalyserList::Covers(int id) const {
    return std::any_of(m_analysers.begin(), m_analysers.end(),
                       [id](const AnalyserPtr& a) { return AnalyserCovers(*a, id); });
}

IRawFileAnalyser* RawAnalyserList::MatchFirst(ByteSpan sector, CRawFileInfo& file) const {
    // An empty sector has no first byte to choose a bucket by, so nothing is asked.
    if (sector.empty()) return nullptr;
    for (IRawFileAnalyser* analyser : m_byFirstByte[sector[0]]) {
        if (SafeMatch(analyser, sector, file)) return analyser;
    }
    return nullptr;
}

IRawFileAnalyser* RawAnalyserList::MatchFirstAskingAll(ByteSpan sector, CRawFileInfo& file) const {
    for (const AnalyserPtr& analyser : m_analysers) {
        if (SafeMatch(analyser.get(), sector, file)) return analyser.get();
    }
    return nullptr;
}

// The list order follows the order of first selection. For example {4, 45, 30} adds PDF for 4,
// skips 45 because PDF covers it, then adds HTM and UnicodeHTM for 30. Ids with no maker add
// nothing.
RawAnalyserList BuildAnalyserList(const std::vector<int>& selectedTypes, uint64_t maxFileSize) {
    RawAnalyserList list;
    for (int id : selectedTypes) {
        // Skipping covered ids also drops repeated ids whose analyser covers them.
        if (list.Covers(id)) continue;
        for (Maker make : MakersFor(id)) list.Add(make(maxFileSize));
    }
    return list;
}

// This order is the match order, so for a sector that several analysers accept, the earlier one in
// this list claims it.
RawAnalyserList AllAnalysers(uint64_t maxFileSize) {
    RawAnalyserList list;
    for (Maker make : {MakeFile3GPAnalyser, MakeFileASFAnalyser, MakeFileAUAnalyser, MakeFileBMPAnalyser,
                       MakeFileCABAnalyser, MakeFileCHMAnalyser, MakeFileDBXAnalyser, MakeFileDWGAnalyser,
                       MakeFileDXFAnalyser, MakeFileEMFAnalyser, MakeFileEPSAnalyser, MakeFileFH11Analyser,
                       MakeFileGIFAnalyser, MakeFileGZAnalyser, MakeFileHTMAnalyser, MakeFileUnicodeHTMAnalyser,
                       MakeFileJPGAnalyser, MakeFileLowDocAnalyser, MakeFileMDBAnalyser, MakeFileMIDAnalyser,
                       MakeFileMOVAnalyser, MakeFileMP3Analyser, MakeFileMP4Analyser, MakeFileOLEAnalyser,
                       MakeFileONEAnalyser, MakeFilePDFAnalyser, MakeFilePNGAnalyser, MakeFilePSDAnalyser,
                       MakeFilePSTAnalyser, MakeFileRARAnalyser, MakeFileRIFFAnalyser, MakeFileRTFAnalyser,
                       MakeFileSWFAnalyser, MakeFileTARAnalyser, MakeFileTIFAnalyser, MakeFileZIPAnalyser})
        list.Add(make(maxFileSize));
    // The list is move-only because its move operations are declared, so it is returned by moving.
    // The first-byte pointers stay valid because the analysers themselves do not move.
    return list;
}

}  // namespace korvix
