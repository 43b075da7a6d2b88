// SPDX-License-Identifier: GPL-3.0-or-later
// QuickTime movie: top-level atoms of the kinds a movie file holds.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileMOVAnalyser final : public IRawFileAnalyser {
public:
    explicit FileMOVAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(39, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        // The atom type sits at offset 4, after the 4-byte size; for ftyp the brand after it must
        // also read qt.
        if (!HasText(s, 4, "moov") && !HasText(s, 4, "mdat") && !HasText(s, 4, "ftypqt")) return false;
        file.fileType = 39;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        uint64_t position = 0;
        while (position <= MaxFileSize()) {
            // Each atom is read as 16 bytes: the 32-bit size, the type and a possible 64-bit size;
            // a type outside IsMovieAtom's list ends the walk.
            const ByteSpan atom = reader.Read(position, 16);
            if (atom.empty() || !IsMovieAtom(atom.subspan(4, 4))) break;
            uint64_t size = LoadU32BE(atom, 0);
            // A size of 1 means the real size is the 64-bit value at offset 8.
            if (size == 1) size = LoadU64BE(atom, 8);
            // A size under 8, including 0, would not move past the header, and the second test
            // keeps position + size from wrapping.
            if (size < 8 || size > UINT64_MAX - position) break;
            position += size;
        }
        file.size = position;
        return true;
    }
    // Any first byte is possible, since the file opens with the atom's size field.
    [[nodiscard]] FirstByteSet FirstBytes() const override { return AnyFirstByte(); }

private:
    static bool IsMovieAtom(ByteSpan type) {
        for (std::string_view known : {"free", "skip", "mdat", "pnot", "moov", "wide", "ftyp"}) {
            if (HasText(type, 0, known)) return true;
        }
        return false;
    }
};

}  // namespace

AnalyserPtr MakeFileMOVAnalyser(uint64_t maxFileSize) { return std::make_unique<FileMOVAnalyser>(maxFileSize); }

}  // namespace korvix
