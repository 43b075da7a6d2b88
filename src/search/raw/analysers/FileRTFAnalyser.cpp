// SPDX-License-Identifier: GPL-3.0-or-later
// Rich text: ends where the outermost group closes (escaped braces and \\bin
// data are no groups), with the line end writers put after it.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileRTFAnalyser final : public IRawFileAnalyser {
public:
    explicit FileRTFAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(55, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, "{\\rtf")) return false;
        file.fileType = 55;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        enum class State { kText, kEscape, kB, kBi, kBin } state = State::kText;
        uint64_t position = 5;
        uint64_t depth = 1;
        uint64_t binary = 0;  // bytes of \binN data still to skip
        uint64_t value = 0;   // the N of a \binN being read
        while (position < MaxFileSize()) {
            const ByteSpan run = reader.ReadRun(position);
            if (run.empty()) break;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(run.size(), MaxFileSize() - position));
            for (size_t i = 0; i < n; ++i) {
                const uint8_t c = run[i];
                if (binary) {
                    const uint64_t skip = std::min<uint64_t>(binary, n - i);
                    binary -= skip;
                    i += static_cast<size_t>(skip) - 1;
                    continue;
                }
                switch (state) {
                    case State::kEscape:  // \{ \} \\ are text; only \bin changes the reading
                        state = c == 'b' ? State::kB : State::kText;
                        continue;
                    case State::kB:
                        state = State::kText;
                        if (c == 'i') {
                            state = State::kBi;
                            continue;
                        }
                        break;
                    case State::kBi:
                        state = State::kText;
                        if (c == 'n') {
                            state = State::kBin;
                            value = 0;
                            continue;
                        }
                        break;
                    case State::kBin:
                        if (c >= '0' && c <= '9') {
                            if (value < MaxFileSize()) value = value * 10 + (c - '0');
                            continue;
                        }
                        state = State::kText;
                        // A space ends the control word; any other byte is the data's first.
                        if (c == ' ') {
                            binary = value;
                            continue;
                        }
                        if (value) {
                            binary = value - 1;
                            continue;
                        }
                        break;
                    case State::kText: break;
                }
                if (c == 0) {
                    file.size = position + i;
                    return true;
                }
                if (c == '\\') state = State::kEscape;
                if (c == '{') ++depth;
                if (c == '}' && --depth == 0) {
                    file.size = std::min(LineEnd(reader, position + i + 1), MaxFileSize());
                    return true;
                }
            }
            position += n;
        }
        file.size = std::min(position, MaxFileSize());
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'{'}); }

private:
    /// `at` moved past one line end ("\r\n" or "\n") that writers put after the last brace.
    static uint64_t LineEnd(RawFileReader& reader, uint64_t at) {
        const ByteSpan two = reader.Read(at, 2);
        if (!two.empty() && two[0] == '\r' && two[1] == '\n') return at + 2;
        const ByteSpan one = reader.Read(at, 1);
        return !one.empty() && one[0] == '\n' ? at + 1 : at;
    }
};

}  // namespace

AnalyserPtr MakeFileRTFAnalyser(uint64_t maxFileSize) { return std::make_unique<FileRTFAnalyser>(maxFileSize); }

}  // namespace korvix
