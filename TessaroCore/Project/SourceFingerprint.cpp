#include "Project/SourceFingerprint.h"

#include "PCG/PCGSideFiles.h"
#include "Samples/FingerprintError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Support/SHA256.h"
#include "Support/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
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
        throw FileError(FileOperation::reading, file, errno);
    }
    return static_cast<std::uint64_t>(status.st_size);
}

ByteView bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A fingerprint the running operation calculated, under the names and identities of its files.
struct RememberedFingerprint {
    std::string value;
};

// Appends a file's name and stamp to the key of a remembered fingerprint.
void addToKey(std::string& key, const fs::path& file, const std::string& stamp) {
    key += file.string();
    key += '\0';
    key += stamp;
    key += '\n';
}

// The names and stamps (FileHashScope::operationStampAt) of the files: the key of a remembered fingerprint.
// Nothing when a file has no stamp or cannot be looked at; the calculation then reports what is wrong.
// Every slot an operation analyses verifies its source's fingerprint, so the files are looked at without
// being opened.
std::optional<std::string> identityKey(const std::vector<fs::path>& files) {
    std::string key;
    for (const fs::path& file : files) {
        const std::optional<std::string> identity = FileHashScope::operationStampAt(file);
        if (!identity) {
            return std::nullopt;
        }
        addToKey(key, file, *identity);
    }
    return key;
}

Calculation fingerprintWithDigests(const std::vector<fs::path>& files) {
    Calculation calculation;
    std::vector<std::string> entries;
    entries.reserve(files.size());
    for (const fs::path& file : files) {
        const std::uint64_t size = fileSize(file);
        calculation.digests.push_back(FileStager::hashFile(file));
        entries.push_back(role(file) + ":" + std::to_string(size) + ":" + calculation.digests.back());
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
    calculation.fingerprint = hexLower(digest.finish());
    return calculation;
}

void requireSupported(const std::vector<fs::path>& files) {
    const bool allSupported = std::ranges::all_of(
        files, [](const fs::path& file) { return isFingerprintedExtension(Paths::upperExtension(file)); });
    if (files.empty() || !allSupported) {
        throw FingerprintError::unsupportedInput();
    }
}

std::string fingerprintOf(const std::vector<fs::path>& files) {
    return fingerprintWithDigests(files).fingerprint;
}

// The side files that may travel with `pcg`, in the order of metadataFiles().
std::array<fs::path, 3> sideFileCandidates(const fs::path& pcg) {
    return {PCGSideFiles::loadScript(pcg), PCGSideFiles::karmaGE(pcg), PCGSideFiles::userBankScript(pcg)};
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
    std::vector<fs::path> files{pcg};
    for (const fs::path& candidate : sideFileCandidates(pcg)) {
        if (fs::exists(candidate, error)) {
            files.push_back(candidate);
        }
    }
    return files;
}

std::string calculate(const std::vector<fs::path>& files) {
    requireSupported(files);
    // Within a file-hash scope, files whose changes their stamps show are fingerprinted once: an operation
    // checks the same sources again and again, also sources that may still be written.
    FileHashEvidence* evidence = FileHashScope::current();
    const std::optional<std::string> key = evidence != nullptr ? identityKey(files) : std::nullopt;
    if (key) {
        if (std::optional<RememberedFingerprint> remembered =
                evidence->remembered<RememberedFingerprint>(*key)) {
            throwIfCancelled();
            return std::move(remembered->value);
        }
    }
    std::string fingerprint = fingerprintOf(files);
    // A fingerprint over files that changed while they were read stands for no state they ever had.
    if (key) {
        if (identityKey(files) != key) {
            throw FingerprintError::sourceChanged();
        }
        evidence->remember(*key, RememberedFingerprint{fingerprint});
    }
    return fingerprint;
}

Calculation calculateWithDigests(const std::vector<fs::path>& files) {
    requireSupported(files);
    return fingerprintWithDigests(files);
}

namespace {

// A fingerprint the running operation remembers, and what the looks that found it saw of the side files.
struct RememberedCheck {
    std::string fingerprint;
    SideFileLooks sideFiles;
};

// What a thread last worked out of a PCG path: whether it names a PCG, and its side files. The checks of
// one operation ask about the same few sources again and again, and splitting the path and building its
// siblings anew cost a third as much as the looks themselves.
struct KnownPCGPath {
    fs::path::string_type path;
    bool isPCG = false;
    std::array<fs::path, 3> sideFiles;
};

const KnownPCGPath& knownPCGPath(const fs::path& pcg) {
    thread_local KnownPCGPath last;
    thread_local bool known = false;
    if (!known || last.path != pcg.native()) {
        known = false; // until every field describes `pcg`
        last.isPCG = Paths::upperExtension(pcg) == "PCG";
        last.sideFiles = last.isPCG ? sideFileCandidates(pcg) : std::array<fs::path, 3>{};
        last.path = pcg.native();
        known = true;
    }
    return last;
}

// The fingerprint the running operation remembers for the files of `pcg` as they are now, found with one
// look at each file that may belong to it: metadataFiles() and the stamps of the files it lists would
// look at the PCG twice, and an operation verifies a source once or twice for every slot it analyses.
// Nothing when no fingerprint is remembered under the files' stamps, or when a look leaves any doubt (no
// PCG there, a file without a stamp, a path that cannot be looked at); calculate() then settles it.
std::optional<RememberedCheck> rememberedFingerprint(const fs::path& pcg) {
    FileHashEvidence* evidence = FileHashScope::current();
    if (evidence == nullptr) {
        return std::nullopt;
    }
    const KnownPCGPath& known = knownPCGPath(pcg);
    if (!known.isPCG) {
        return std::nullopt;
    }
    std::string key;
    const auto add = [&](const fs::path& file, const struct stat& status) {
        const std::optional<std::string> stamp = FileHashScope::operationStampAt(file, status);
        if (!stamp) {
            return false;
        }
        addToKey(key, file, *stamp);
        return true;
    };
    struct stat status {};
    if (::stat(pcg.c_str(), &status) != 0 || !add(pcg, status)) {
        return std::nullopt;
    }
    const std::array<fs::path, 3>& candidates = known.sideFiles;
    std::array<SideFileLook, 3> looks{};
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const fs::path& candidate = candidates[index];
        if (::stat(candidate.c_str(), &status) != 0) {
            // Only a side file that is surely absent is left out, as metadataFiles() leaves it out.
            if (errno == ENOENT || errno == ENOTDIR) {
                looks[index] = SideFileLook::absent;
                continue;
            }
            return std::nullopt;
        }
        if (!add(candidate, status)) {
            return std::nullopt;
        }
        looks[index] = SideFileLook::present;
    }
    std::optional<RememberedFingerprint> remembered = evidence->remembered<RememberedFingerprint>(key);
    if (!remembered) {
        return std::nullopt;
    }
    throwIfCancelled();
    return RememberedCheck{std::move(remembered->value), {looks[0], looks[1], looks[2]}};
}

// The fingerprint of the PCG's files now, and what its looks saw of the side files. A file saved again
// while it is hashed changed as well as one saved before: both are a changed source, never a failure of
// their own.
RememberedCheck currentFingerprint(const fs::path& pcg) {
    if (std::optional<RememberedCheck> remembered = rememberedFingerprint(pcg)) {
        return std::move(*remembered);
    }
    try {
        return {calculate(metadataFiles(pcg)), {}};
    } catch (const StagingError& error) {
        if (error.errorCase() != StagingError::Case::sourceChanged) {
            throw;
        }
        throw FingerprintError::sourceChanged();
    }
}

} // namespace

SideFileLooks verify(const SourceVersion& source, const fs::path& pcg) {
    RememberedCheck check = currentFingerprint(pcg);
    if (check.fingerprint != source.metadataFingerprint) {
        throw FingerprintError::sourceChanged();
    }
    return check.sideFiles;
}

void verifyTarget(const SourceVersion& target, const fs::path& pcg) {
    try {
        if (currentFingerprint(pcg).fingerprint == target.metadataFingerprint) {
            return;
        }
    } catch (const FingerprintError& error) {
        if (error.errorCase() != FingerprintError::Case::sourceChanged) {
            throw;
        }
    }
    throw FingerprintError::targetChanged();
}

void verifyBesideTarget(const SourceVersion& source, const fs::path& pcg, const UUID& target) {
    if (source.id == target) {
        verifyTarget(source, pcg);
    } else {
        verify(source, pcg);
    }
}

} // namespace tessaro::SourceFingerprint
