/*
 * Lets a fuzz target change one document of a written folder at a time and puts the folder back
 * afterwards. Construction reads the originals into memory; change() writes the input over one
 * document and relists its digest, and restore() writes back the document that changed_ names and
 * the checksum list. seeds() builds inputs in the layout that change() takes apart. The free
 * functions write the folders themselves below a workspace that the caller provides.
 */
#include "Fuzz/EditedFolder.h"

#include "CompactExport/SingleBankSetExporter.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Project/ExportFileChecksum.h"
#include "Services/FileStager.h"
#include "Support/Files.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/HostileDocuments.h"
#include "Tests/Support/ReviewPackageFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"
#include "WholeSet/WholeSetExporter.h"

#include <algorithm>
#include <stdexcept>

namespace tessaro::fuzz {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kChecksums = ExportFileChecksum::kDocumentName;
// The documents of the written folders are a few kilobytes; this only bounds what the setup reads.
constexpr std::size_t kMaximumDocumentBytes = std::size_t{1} << 24;

bool isDocument(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".json" || extension == ".KSC";
}

// Removes the old file first, so the contents go into a new one; a file that is already gone is no
// error.
template <typename Contents>
void replace(const fs::path& file, const Contents& contents) {
    fs::remove(file);
    test::writeFixtureFile(file, contents);
}

} // namespace

EditedFolder::EditedFolder(fs::path folder) : folder_(std::move(folder)) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_)) {
        if (entry.is_regular_file() && isDocument(entry.path())) {
            documents_.push_back(entry.path().lexically_relative(folder_).generic_string());
        }
    }
    // Directory iteration has no defined order. Sorting gives a document the same index in the
    // seed writer and in a target that writes the same set of files.
    std::sort(documents_.begin(), documents_.end());
    // An index has to fit the single byte that leads an input, hence 256 at most; with no
    // documents the modulo in change() would divide by zero.
    if (documents_.empty() || documents_.size() > 256) {
        throw std::runtime_error("a fuzzed folder needs between 1 and 256 documents");
    }
    for (const std::string& document : documents_) {
        originals_.push_back(readWholeFile(folder_ / document, kMaximumDocumentBytes));
    }
    checksums_ = readWholeFile(folder_ / kChecksums, kMaximumDocumentBytes);
}

void EditedFolder::change(ByteView input) {
    if (input.empty()) {
        return;
    }
    // With 5 documents, a first byte of 7 picks index 2. An input of that byte alone leaves the
    // document empty.
    changed_ = input[0] % documents_.size();
    const std::string& document = documents_[changed_];
    replace(folder_ / document, ByteView(input.subspan(1)));
    if (document == kChecksums) {
        return;
    }
    // Starts from the list as first written, not from the one on disk, so digests of earlier
    // inputs cannot linger in it.
    const std::string listText(checksums_.begin(), checksums_.end());
    std::vector<ExportFileChecksum> listed = ExportFileChecksum::decodeDocument(listText);
    for (ExportFileChecksum& entry : listed) {
        if (entry.path == document) {
            entry.sha256 = FileStager::hashFile(folder_ / document);
        }
    }
    replace(folder_ / kChecksums, std::string_view(ExportFileChecksum::encodeDocument(listed)));
}

// After an empty input changed_ still names the document of an earlier input, or the first one,
// which is simply rewritten with its own bytes.
void EditedFolder::restore() {
    replace(folder_ / documents_[changed_], ByteView(originals_[changed_]));
    replace(folder_ / kChecksums, ByteView(checksums_));
}

std::vector<Bytes> EditedFolder::seeds() const {
    std::vector<Bytes> seeds;
    for (std::size_t index = 0; index < documents_.size(); ++index) {
        // Braces make one byte that holds the index. As the index is below the document count, the
        // modulo in change() maps it back to the same document.
        Bytes seed{static_cast<std::uint8_t>(index)};
        seed.insert(seed.end(), originals_[index].begin(), originals_[index].end());
        seeds.push_back(std::move(seed));
        if (fs::path(documents_[index]).extension() == ".json") {
            for (const std::size_t levels :
                 {test::kHostileNestingLevels[0], test::kHostileNestingLevels[1]}) {
                const std::string nested = test::deeplyNestedDocument(levels);
                Bytes reproducer{static_cast<std::uint8_t>(index)};
                reproducer.insert(reproducer.end(), nested.begin(), nested.end());
                seeds.push_back(std::move(reproducer));
            }
        }
    }
    return seeds;
}

fs::path writeExportPackage(const fs::path& workspace) {
    return test::writeReviewPackage(workspace);
}

fs::path writeWholeSet(const fs::path& workspace) {
    const fs::path projectURL = test::openWholeSet(workspace, test::wholeSetBase());
    fs::create_directories(workspace / "Out");
    WholeSetExporter::write(projectURL, workspace / "Out" / "LiveSet", KarmaWaveformPolicy::preserve());
    return workspace / "Out" / "LiveSet";
}

fs::path writeSamplingModeSet(const fs::path& workspace) {
    test::CompactFolderFixture fixture;
    fixture.destinationStem.reset();
    const test::CompactFolderFixture::Written written = fixture.write(workspace / "Source");
    fs::create_directories(workspace / "Out");
    SingleBankSetExporter::write(written.folder, workspace / "Out" / "Set");
    return workspace / "Out" / "Set";
}

fs::path writeCompactSet(const fs::path& workspace) {
    return test::CompactFolderFixture().write(workspace).folder;
}

} // namespace tessaro::fuzz
