#include "Project/SourceFingerprint.h"

#include "Samples/FingerprintError.h"
#include "Services/FileStager.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Support/SHA256.h"
#include "Support/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <sys/stat.h>

namespace tessaro::SourceFingerprint {

namespace fs = std::filesystem;

namespace {

// Bumping the version changes every stored fingerprint, so every source would read as changed.
constexpr std::string_view kLabel = "kronos-source-metadata-v1";
constexpr std::string_view kUserBankSuffix = "_USERBANK";

bool isFingerprintedExtension(const std::string& extension) {
    return extension == "PCG" || extension == "KSC" || extension == "KGE";
}

std::string role(const fs::path& file) {
    const std::string extension = Paths::upperExtension(file);
    if (extension != "KSC") {
        return extension;
    }
    return uppercased(file.stem().string()).ends_with(kUserBankSuffix) ? "USERBANK.KSC" : "KSC";
}

std::uint64_t fileSize(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        throw FileError("stat", file, errno);
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::string entry(const fs::path& file) {
    const std::uint64_t size = fileSize(file);
    return role(file) + ":" + std::to_string(size) + ":" + FileStager::hashFile(file);
}

ByteView bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::vector<fs::path> metadataFiles(const fs::path& pcg) {
    if (Paths::upperExtension(pcg) != "PCG") {
        throw FingerprintError::unsupportedInput();
    }
    std::error_code error;
    if (!fs::exists(pcg, error)) {
        throw FingerprintError::unsupportedInput();
    }
    const fs::path stemPath = fs::path(pcg).replace_extension();
    std::vector<fs::path> files{pcg};
    for (const fs::path& candidate :
         {fs::path(stemPath).replace_extension("KSC"), fs::path(stemPath).replace_extension("KGE"),
          fs::path(stemPath.string() + "_UserBank.KSC")}) {
        if (fs::exists(candidate, error)) {
            files.push_back(candidate);
        }
    }
    return files;
}

std::string calculate(const std::vector<fs::path>& files) {
    const bool allSupported = std::ranges::all_of(
        files, [](const fs::path& file) { return isFingerprintedExtension(Paths::upperExtension(file)); });
    if (files.empty() || !allSupported) {
        throw FingerprintError::unsupportedInput();
    }
    std::vector<std::string> entries;
    entries.reserve(files.size());
    for (const fs::path& file : files) {
        entries.push_back(entry(file));
    }
    std::ranges::sort(entries);

    constexpr std::uint8_t kSeparator = 0;
    SHA256 digest;
    digest.update(bytesOf(kLabel));
    digest.update(ByteView(&kSeparator, 1));
    for (const std::string& text : entries) {
        digest.update(bytesOf(text));
        digest.update(ByteView(&kSeparator, 1));
    }
    const SHA256::Digest value = digest.finish();
    return hexLower(value);
}

void verify(const SourceVersion& source, const fs::path& pcg) {
    if (calculate(metadataFiles(pcg)) != source.metadataFingerprint) {
        throw FingerprintError::sourceChanged();
    }
}

} // namespace tessaro::SourceFingerprint
