#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// One KMP or KSF file of a prepared bank.
struct SamplePackageFile {
    std::filesystem::path sourceURL; // the file in the source, links resolved, path standardised
    std::string relativePath;        // below the bank's script folder, "/"-separated: "Bank01/MS000.KMP"
    std::string sha256;              // of the file's bytes at preparation, 64 lower-case digits

    bool operator==(const SamplePackageFile&) const = default;
};

// One local user sample bank of a source, read, checked and hashed, with the scripts a package writes
// for it. A value: re-targeting makes a new one.
struct SamplePackageBank {
    SourceVersion source;                          // as stored in the project
    std::filesystem::path pcgURL;                  // the source's PCG (its pcgLocationHint)
    std::string bankUUID;                          // 32 lower-case digits; the target id once re-targeted
    std::optional<std::string> originalBankUUID{}; // the prepared id, set by the first re-targeting
    std::vector<SamplePackageFile> files;          // every KMP and KSF, ascending by full source path
    Bytes generatedKSC;                            // the bank load script as written
    Bytes generatedUserBankKSC;                    // the metadata script as written
    std::string directoryName;                     // the source id, upper-case UUID text
    std::string kscFilename;                       // "Bank01.KSC": the bank's files lie below "Bank01/"
    std::string userBankFilename;                  // "Bank01_UserBank.KSC"
    std::set<std::uint32_t> multisampleNumbers;    // the numbers the script lists, 0–16,382
    std::set<std::uint32_t> drumSampleNumbers;     // the sample numbers of every KSF of the bank
    std::vector<std::string> externalBankHeaders;  // trimmed script lines beginning "#>Bank" or "#>uuid:"

    // The bank under the id `newBankUUID` (32 hexadecimal digits in either case, hyphens anywhere): both
    // scripts rewritten with every line ending in CR LF, empty lines dropped, the "#uuid:" line and the
    // metadata lines of the current id naming the new id in lower-case grouped form. The first
    // re-targeting records the prepared id in originalBankUUID; files and numbers stay. Exactly the
    // current id text gives the bank unchanged. Throws the SampleReadError of an id that is no bank id
    // and SamplePackageError::incompleteBank for an EXs, ROM, sampling-RAM or stereo id.
    SamplePackageBank targeting(std::string_view newBankUUID) const;

    bool operator==(const SamplePackageBank&) const = default;
};

// The local user sample banks that an export carries, with the collection script that loads them all.
struct ProjectSamplePackage {
    std::vector<SamplePackageBank> banks; // in the order of the project's sources; each bank id once
    Bytes collectionKSC;                  // "Collection.KSC": the headers and every bank's metadata lines

    // The number of files write() creates: "Collection.KSC", and each bank's files and two scripts.
    std::size_t fileCount() const noexcept;

    // Reads the local bank of each chosen source (in project order): the load script beside its PCG, or
    // `kscURLOverride` for every chosen source, its metadata script "<stem>_UserBank.KSC" (built from the
    // bank when missing), every KMP and KSF the script reaches and the shared-audio KSF they name, all of
    // which must lie below the bank folder "<stem>/" beside the script with no symbolic link on the way.
    // Every file is hashed. A bank id met again is dropped when its content equals the first one's.
    // Checks the source's fingerprint before and after reading. Writes nothing.
    // Throws, for the first failing check: DraftDependencyError (missingPCGPath; missingSource for a
    // chosen id that names no source, only after every other source was read), FingerprintError,
    // SamplePackageError (invalidPath, incompleteBank, ambiguousSharedAudio, identityCollision), the errors
    // of the script, KMP and KSF readers and of the bank id, FileError, and tessaro::Cancelled.
    static ProjectSamplePackage prepare(const KronosProject& project, const std::set<UUID>& sourceIDs,
                                        const std::optional<std::filesystem::path>& kscURLOverride = {});

    // Every load script ("*.KSC" in any case) at any depth of the folder of the source's PCG, by the key
    // of the bank id it declares (its canonical form; for an id that is no bank id, lower case without
    // hyphens); each list in the order of a walk that takes every folder's entries by name. A script that
    // cannot be read, declares no valid "#uuid:" line, is a symbolic link or lies outside the folder is
    // passed over, and so is any folder reached through a link. Empty for a source without PCG location or a
    // folder that cannot be read. Throws FileError when a script's status cannot be read, and
    // tessaro::Cancelled.
    static std::map<std::string, std::vector<std::filesystem::path>> bankFiles(const SourceVersion& source);

    // Every local bank of `source` (only those whose key is in `identities` when given), one prepare() per
    // load script that bankFiles() lists, in key order and within a key in list order. The first error
    // ends the call.
    static std::vector<SamplePackageBank> localBanks(const KronosProject& project,
                                                     const SourceVersion& source,
                                                     const std::optional<std::set<std::string>>& identities);

    // Writes the package as the new folder `destination` (its parent must exist): "Collection.KSC" and,
    // per bank, "<directoryName>/<kscFilename>", "<directoryName>/<userBankFilename>" and every file at
    // "<directoryName>/<relativePath>". Banks of one source share their folder. Assembled in the hidden
    // sibling ".<UUID>.samples.tmp" (first clearing such siblings that killed writers left, see
    // TemporaryFolder::removeAbandoned), every file's digest checked on the source while and
    // after it is copied and on the copy, the scripts read back, and moved into place without replacing.
    // On failure the destination is untouched and the temporary folder gone. A FileError about anything
    // in the temporary folder names `destination` instead (a full volume: ENOSPC). Throws SamplePackageError
    // (destinationExists, at the start or before the move; invalidPath for a destination in a bank's PCG
    // folder, two banks that would write one path, or a file that now resolves elsewhere or outside the
    // bank folder it was prepared from; changedFile; incompleteBank for a bank script that reads back
    // wrong), FingerprintError::sourceChanged, the errors of the script readers, FileError and
    // tessaro::Cancelled.
    void write(const std::filesystem::path& destination) const;

    bool operator==(const ProjectSamplePackage&) const = default;
};

} // namespace tessaro
