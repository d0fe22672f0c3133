#pragma once

#include "Support/Bytes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tessaro::fuzz {

// A written set or package folder whose reader a target runs after one of its documents changed. The
// documents are the folder's JSON files and load scripts; "Checksums.json" among them.
class EditedFolder {
public:
    explicit EditedFolder(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    // The folder's documents, relative to it, in a fixed order.
    const std::vector<std::string>& documents() const { return documents_; }

    // Replaces the document that the input's first byte picks (modulo their count) by the rest of the
    // input and, unless that document is the checksum list, lists its new digest there: the new bytes
    // then reach their reader instead of failing the list. Runs `body`, then puts the original bytes back.
    template <typename Body>
    void withInput(ByteView input, Body&& body) {
        change(input);
        try {
            body();
        } catch (...) {
            restore();
            throw;
        }
        restore();
    }

    // One seed per document (its index byte and its bytes as written) and, for each JSON document, the
    // nesting that once crashed its reader.
    std::vector<Bytes> seeds() const;

private:
    void change(ByteView input);
    void restore();

    std::filesystem::path folder_;
    std::vector<std::string> documents_;
    std::vector<Bytes> originals_;
    Bytes checksums_;
    std::size_t changed_ = 0;
};

// The folders the targets read, each written once per process below `workspace` with the fixture
// builders: an export package with its resumable project, a whole set, a sampling-mode set and a compact
// set.
std::filesystem::path writeExportPackage(const std::filesystem::path& workspace);
std::filesystem::path writeWholeSet(const std::filesystem::path& workspace);
std::filesystem::path writeSamplingModeSet(const std::filesystem::path& workspace);
std::filesystem::path writeCompactSet(const std::filesystem::path& workspace);

} // namespace tessaro::fuzz
