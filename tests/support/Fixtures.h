// SPDX-License-Identifier: GPL-3.0-or-later
// Where the fixture images made by tools/ lie in the build tree.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvix::test {

/// The folder of built fixtures (KORVIX_FIXTURE_DIR from CMake).
inline std::filesystem::path FixtureDir() {
    if (const char* dir = std::getenv("KORVIX_FIXTURE_DIR")) return dir;
    return KORVIX_FIXTURE_DIR;
}

inline std::filesystem::path Fixture(const std::string& name) { return FixtureDir() / name; }

}  // namespace korvix::test
