// SPDX-License-Identifier: GPL-3.0-or-later
// Makers of the 36 file type analysers; each lives in analysers/ in a file of
// its own name. `maxFileSize` is the user's maximal RAW file size in bytes.
#pragma once

#include <memory>

#include "search/raw/IRawFileAnalyser.h"

namespace korvix {

using AnalyserPtr = std::unique_ptr<IRawFileAnalyser>;

// Each maker hands back a new analyser through a unique_ptr, so the caller owns it. All take the
// same byte limit as their one argument.
AnalyserPtr MakeFile3GPAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileASFAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileAUAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileBMPAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileCABAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileCHMAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileDBXAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileDWGAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileDXFAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileEMFAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileEPSAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileFH11Analyser(uint64_t maxFileSize);
AnalyserPtr MakeFileGIFAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileGZAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileHTMAnalyser(uint64_t maxFileSize);
// The Unicode HTM analyser has a maker of its own beside the HTM one, so a caller wanting both
// makes both.
AnalyserPtr MakeFileUnicodeHTMAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileJPGAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileLowDocAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileMDBAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileMIDAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileMOVAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileMP3Analyser(uint64_t maxFileSize);
AnalyserPtr MakeFileMP4Analyser(uint64_t maxFileSize);
AnalyserPtr MakeFileOLEAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileONEAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFilePDFAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFilePNGAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFilePSDAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFilePSTAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileRARAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileRIFFAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileRTFAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileSWFAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileTARAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileTIFAnalyser(uint64_t maxFileSize);
AnalyserPtr MakeFileZIPAnalyser(uint64_t maxFileSize);

}  // namespace korvix
