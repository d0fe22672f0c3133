#pragma once

#include "Document/SourceVersion.h"

#include <filesystem>
#include <string_view>

namespace tessaro::test::SourceFolderFixture {

// Writes `content` to `file`, creating missing folders and replacing the file; throws
// std::runtime_error when that fails.
void writeText(const std::filesystem::path& file, std::string_view content);

// A source as an instrument's card holds it, in `folder`: "<stem>.PCG" (a minimal valid bank), the load
// script "<stem>.KSC", and the sample folder "<stem>/" with "B0000001/a.KSF" and "B0000001/b.KSF" of
// equal bytes and a hidden ".hidden". Returns the PCG's path.
std::filesystem::path write(const std::filesystem::path& folder, std::string_view stem = "Live");

// The source as it is recorded when the PCG at `pcg` is opened: a new id, the metadata fingerprint of
// its files and both location hints, nothing archived.
SourceVersion opened(const std::filesystem::path& pcg);

// While it lives, the first ".PCG" file the file hasher reads a chunk of has its last byte flipped right
// after that chunk: a source that changes while an operation reads it. Not for tests that run at once.
class PCGChangedWhileHashed {
public:
    PCGChangedWhileHashed();
    ~PCGChangedWhileHashed();
    PCGChangedWhileHashed(const PCGChangedWhileHashed&) = delete;
    PCGChangedWhileHashed& operator=(const PCGChangedWhileHashed&) = delete;

    bool changed() const;
};

} // namespace tessaro::test::SourceFolderFixture
