/*
 * Writes a small source folder, records it as a source, and can change its PCG in the middle of
 * hashing. PCGChangedWhileHashed installs a chunk observer in FileStager, and the observer shares
 * one flag with it, so a single instance may live at a time.
 */
#include "Tests/Support/SourceFolderFixture.h"

#include "Project/SourceFingerprint.h"
#include "Services/FileStager.h"
#include "Support/Files.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <atomic>
#include <fstream>
#include <string>

namespace tessaro::test::SourceFolderFixture {

namespace {

// Global because the observer is a plain function and carries no state of its own.
std::atomic<bool> pcgFlipped{false};

void flipFirstHashedPCG(const std::filesystem::path& file, std::size_t) {
    // The extension is tested first, so other files do not use up the one flip.
    if (file.extension() != ".PCG" || pcgFlipped.exchange(true)) {
        return;
    }
    Bytes bytes = readWholeFile(file, std::size_t{1} << 28);
    // Inverting all bits guarantees a different byte while the file size stays the same.
    bytes.back() ^= 0xFF;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

void writeText(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::create_directories(file.parent_path());
    writeFixtureFile(file, content);
}

std::filesystem::path write(const std::filesystem::path& folder, std::string_view stem) {
    std::filesystem::create_directories(folder);
    const std::string name(stem);
    const std::filesystem::path pcg = PCGFixture::minimal().write(folder, name + ".PCG");
    writeText(folder / (name + ".KSC"), "#KORG Script Version 1.0\n");
    writeText(folder / name / "B0000001" / "a.KSF", "sample bytes");
    writeText(folder / name / "B0000001" / "b.KSF", "sample bytes");
    writeText(folder / name / ".hidden", "not part of the source");
    return pcg;
}

SourceVersion opened(const std::filesystem::path& pcg) {
    SourceVersion source;
    source.id = UUID::random();
    source.metadataFingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
    source.locationHint = pcg.parent_path().string();
    source.pcgLocationHint = pcg.string();
    return source;
}

// The flag is cleared before the observer is installed, so each instance gets a flip of its own.
PCGChangedWhileHashed::PCGChangedWhileHashed() {
    pcgFlipped = false;
    FileStager::replaceChunkReadObserver(&flipFirstHashedPCG);
}

// Leaves no observer installed; an earlier one is not put back.
PCGChangedWhileHashed::~PCGChangedWhileHashed() {
    FileStager::replaceChunkReadObserver(nullptr);
}

bool PCGChangedWhileHashed::changed() const {
    return pcgFlipped;
}

} // namespace tessaro::test::SourceFolderFixture
