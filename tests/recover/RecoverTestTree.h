// SPDX-License-Identifier: GPL-3.0-or-later
// Builds small recovered trees by hand over a MemoryStorageDev, and a
// temporary destination folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "fs/tree/FileSystemNode.h"
#include "fs/tree/MyFileProperties.h"
#include "fs/tree/TreeOps.h"

namespace korvix::test {

/// File properties with a run list and valid times, as a parser makes them.
class TestFileProperties : public IFileProperties {
public:
    // The check state starts as kChecked, so a node made with these properties is recovered unless
    // a test unchecks it.
    TestFileProperties(std::u16string name, uint16_t attributes, uint64_t size)
        : m_name(std::move(name)), m_attributes(attributes), m_size(size) {}
    ~TestFileProperties() override { delete m_runs; }

    // Creates an empty run list on first use; the properties own the list and delete it when
    // destroyed.
    IDataRunList& Runs() {
        if (!m_runs) m_runs = new IDataRunList;
        return *m_runs;
    }
    /// Takes over `runs` in place of the plain list.
    void SetRuns(IDataRunList* runs) {
        // Deletes any list made earlier, so a replacement must be set before runs are added, and
        // Runs then appends to the new list.
        delete m_runs;
        m_runs = runs;
    }
    void SetModificationTime(uint64_t t) { m_mtime = t; }

    int GetNameLength() const override { return static_cast<int>(m_name.size()); }
    const char16_t* GetName() const override { return m_name.c_str(); }
    uint64_t GetSize() const override { return m_size; }
    uint16_t GetAttributes() const override { return m_attributes; }
    // All three times return the one stored value.
    uint64_t GetCreationTime() const override { return m_mtime; }
    uint64_t GetModificationTime() const override { return m_mtime; }
    uint64_t GetAccessTime() const override { return m_mtime; }
    uint8_t GetState() const override { return 0; }
    uint8_t GetCheckState() const override { return m_check; }
    void SetCheckState(uint8_t state) override { m_check = state; }
    IDataRunList* GetDataRunList() const override { return m_runs; }
    int GetValidFields() const override { return 0xFF; }
    uint8_t GetMark() const override { return 0; }
    uint8_t SetMark(uint8_t) override { return 0; }

private:
    std::u16string m_name;
    uint16_t m_attributes;
    uint64_t m_size;
    // The value counts 100-nanosecond units since 1601; the writer test turns it into Unix seconds
    // by dividing by 10 000 000 and subtracting 11 644 473 600.
    uint64_t m_mtime = 133'000'000'000'000'000ull;  // 2022-06-15
    uint8_t m_check = kChecked;
    IDataRunList* m_runs = nullptr;
};

inline CFileNode* AddNode(CFileNode* parent, TestFileProperties* props) {
    // The fixtures free the whole tree by calling FreeTree on the volume.
    auto* node = new CFileNode;
    node->SetProperties(props);
    parent->AppendChild(node);
    return node;
}

/// A checked volume node with the given layout.
inline CFileSystemNode* MakeVolume(std::u16string_view name, uint64_t start, int sectorsPerCluster) {
    // Marks the root checked, because RecoverTree does not start on an unchecked node.
    CFileSystemNode* volume = CreateRootNode(name);
    volume->SetVolumeLayout(start, sectorsPerCluster);
    volume->SetFileSystemType(kFsNtfs);
    volume->GetProperties()->SetCheckState(kChecked);
    return volume;
}

class TempDir {
public:
    TempDir() {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, and the
        // resulting path is copied into m_path.
        char pattern[] = "/tmp/korvix-test-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    // Removes the folder and everything written into it.
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

inline std::string ReadAll(const std::string& path) {
    // Binary mode keeps the bytes unchanged; a file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace korvix::test
