// Writing sample packages and giving a prepared bank another bank id.

#include "Project/SourceFingerprint.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/KSCText.h"
#include "Samples/SampleBankIdentity.h"
#include "Samples/UserBankKSCReader.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Paths.h"

#include <cerrno>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>

namespace tessaro {

namespace fs = std::filesystem;
using namespace SampleBankScriptText;

namespace {

constexpr FileOperation kCreating = FileOperation::creating;
constexpr std::string_view kCollectionName = "Collection.KSC";

// The id in the form KSC lines carry it: lower case, grouped 8-4-4-4-12.
std::string grouped(const std::string& hex) {
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20);
}

// One script with the bank's current id replaced by the new one wherever a line names it; empty lines
// dropped and every line ended with CR LF.
Bytes rewritten(ByteView script, const std::string& currentID, const std::string& newGroupedID) {
    std::vector<std::string> lines;
    for (std::string& line : pieces(script)) {
        if (line.empty()) {
            continue;
        }
        if (line.starts_with(kBankIDPrefix)) {
            line = std::string(kBankIDPrefix) + newGroupedID;
        } else {
            for (const std::string_view prefix : {kBankLinePrefix, kSampleLinePrefix}) {
                if (!line.starts_with(prefix)) {
                    continue;
                }
                const std::size_t dot = line.find('.', prefix.size());
                if (dot != std::string::npos &&
                    bankKey(std::string_view(line).substr(prefix.size(), dot - prefix.size())) == currentID) {
                    line = std::string(prefix) + newGroupedID + line.substr(dot);
                }
            }
        }
        lines.push_back(std::move(line));
    }
    return joinedCRLF(lines);
}

bool isSafeRelativePath(std::string_view path) {
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view piece =
            path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (!KSCText::isBareFileName(piece)) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// Every path the package will create, refused before anything is created when one is malformed or two
// banks would write the same path (or a file where another needs a folder): banks of one source share
// their folder, so a second script of the same name in another folder of the source would collide.
void checkDistinctTargets(const std::vector<SamplePackageBank>& banks) {
    std::set<std::string> targets{std::string(kCollectionName)};
    const auto add = [&](const std::string& path) {
        if (!isSafeRelativePath(path) || !targets.insert(path).second) {
            throw SamplePackageError::invalidPath();
        }
    };
    for (const SamplePackageBank& bank : banks) {
        if (!KSCText::isBareFileName(bank.directoryName)) {
            throw SamplePackageError::invalidPath();
        }
        add(bank.directoryName + "/" + bank.kscFilename);
        add(bank.directoryName + "/" + bank.userBankFilename);
        for (const SamplePackageFile& file : bank.files) {
            add(bank.directoryName + "/" + file.relativePath);
        }
    }
    for (const std::string& target : targets) {
        const auto next = targets.lower_bound(target + "/");
        if (next != targets.end() && next->starts_with(target + "/")) {
            throw SamplePackageError::invalidPath();
        }
    }
}

// The script folder a bank was prepared from: each file's source path less its relative path. All files
// must agree, and the folder must be the PCG's folder or lie inside it.
fs::path scriptFolder(const SamplePackageBank& bank, const fs::path& pcgFolder) {
    std::optional<fs::path> folder;
    for (const SamplePackageFile& file : bank.files) {
        const std::string source = file.sourceURL.string();
        const std::string suffix = "/" + file.relativePath;
        if (file.relativePath.empty() || !source.ends_with(suffix)) {
            throw SamplePackageError::invalidPath();
        }
        const fs::path derived = source.substr(0, source.size() - suffix.size());
        if (folder && *folder != derived) {
            throw SamplePackageError::invalidPath();
        }
        folder = derived;
    }
    if (folder && !Paths::isSameOrInside(*folder, pcgFolder)) {
        throw SamplePackageError::invalidPath();
    }
    return folder.value_or(pcgFolder);
}

// The file must still be where it was prepared: its path resolves to itself and lies in the bank folder
// it came from.
void checkSourceLocation(const SamplePackageFile& file, const fs::path& bankFolder) {
    if (Paths::resolved(file.sourceURL) != file.sourceURL ||
        !Paths::isStrictlyInside(file.sourceURL, bankFolder)) {
        throw SamplePackageError::invalidPath();
    }
}

void requireDigest(const fs::path& file, const std::string& digest) {
    if (FileStager::hashFile(file) != digest) {
        throw SamplePackageError::changedFile();
    }
}

// An existing target is an error. Copied through our own loop rather than the library's kernel copy,
// which reports a copy cut short by a full volume as a plain input/output error.
void copyFile(const SamplePackageFile& file, const fs::path& target) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) {
        throw FileError(kCreating, target.parent_path(), error.value());
    }
    if (FileStager::copyHashing(file.sourceURL, target) != file.sha256) {
        throw SamplePackageError::changedFile();
    }
}

// A folder that the banks of one source share: created by the first of them.
void createBankFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0755) == 0) {
        return;
    }
    struct stat status {};
    if (errno != EEXIST || ::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw FileError(kCreating, folder, errno);
    }
}

// The hidden sibling the package is assembled in is "." + UUID + this.
constexpr std::string_view kTemporarySuffix = ".samples.tmp";

void writeBank(const SamplePackageBank& bank, const fs::path& pcgFolder, const fs::path& packageFolder) {
    const fs::path folder = packageFolder / bank.directoryName;
    createBankFolder(folder);
    const fs::path bankFolder = scriptFolder(bank, pcgFolder) / fs::path(bank.kscFilename).stem();
    for (const SamplePackageFile& file : bank.files) {
        throwIfCancelled();
        checkSourceLocation(file, bankFolder);
        // The source's digest before the copy is taken from the very bytes the copy reads.
        const fs::path target = folder / file.relativePath;
        copyFile(file, target);
        requireDigest(target, file.sha256);
        requireDigest(file.sourceURL, file.sha256);
    }
    const fs::path script = folder / bank.kscFilename;
    writeNewFile(script, bank.generatedKSC);
    writeNewFile(folder / bank.userBankFilename, bank.generatedUserBankKSC);
    const KSCSamplingIndex readBack = KSCSamplingReader::read(script);
    if (!readBack.missingKMPFilenames.empty() || readBack.bankUUID != bank.bankUUID) {
        throw SamplePackageError::incompleteBank();
    }
    UserBankKSCReader::read(folder / bank.userBankFilename);
    SourceFingerprint::verify(bank.source, bank.pcgURL);
}

} // namespace

SamplePackageBank SamplePackageBank::targeting(std::string_view newBankUUID) const {
    if (newBankUUID == bankUUID) {
        return *this;
    }
    const SampleBankIdentity identity(newBankUUID);
    if (identity.domain() != SampleBankIdentity::Domain::user() || identity.stereo()) {
        throw SamplePackageError::incompleteBank();
    }
    const std::string newGroupedID = grouped(identity.canonicalHex());
    SamplePackageBank result = *this;
    result.bankUUID = identity.canonicalHex();
    result.originalBankUUID = originalBankUUID.value_or(bankUUID);
    result.generatedKSC = rewritten(generatedKSC, bankUUID, newGroupedID);
    result.generatedUserBankKSC = rewritten(generatedUserBankKSC, bankUUID, newGroupedID);
    return result;
}

void ProjectSamplePackage::write(const fs::path& destination) const {
    const FileHashScope hashScope;
    const fs::path target = Paths::resolved(destination);
    if (Paths::existsWithoutFollowing(target)) {
        throw SamplePackageError::destinationExists();
    }
    std::vector<fs::path> pcgFolders;
    for (const SamplePackageBank& bank : banks) {
        pcgFolders.push_back(Paths::resolved(bank.pcgURL.parent_path()));
        if (Paths::isSameOrInside(target, pcgFolders.back())) {
            throw SamplePackageError::invalidPath();
        }
        SourceFingerprint::verify(bank.source, bank.pcgURL);
    }
    checkDistinctTargets(banks);

    // A killed writer leaves its temporary folder behind; the next package written beside it clears it.
    TemporaryFolder::removeAbandoned(target.parent_path(), kTemporarySuffix);
    std::optional<TemporaryFolder> temporary;
    try {
        temporary.emplace(target.parent_path(), kTemporarySuffix);
    } catch (const FileError& error) {
        throw error.about(target);
    }
    // Failures inside the hidden folder are failures of the destination the caller named.
    namingDestination(temporary->path(), target, [&] {
        for (std::size_t index = 0; index < banks.size(); ++index) {
            writeBank(banks[index], pcgFolders[index], temporary->path());
        }
        const fs::path collection = temporary->path() / kCollectionName;
        writeNewFile(collection, collectionKSC);
        if (!banks.empty()) {
            UserBankKSCReader::read(collection);
        }
        throwIfCancelled();
        if (Paths::existsWithoutFollowing(target)) {
            throw SamplePackageError::destinationExists();
        }
        if (!temporary->moveWithoutReplacing(target)) {
            throw SamplePackageError::destinationExists();
        }
    });
}

} // namespace tessaro
