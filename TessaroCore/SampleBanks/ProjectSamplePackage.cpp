// Preparing sample packages: reading, checking and hashing the local banks of sources.

#include "SampleBanks/ProjectSamplePackage.h"

#include "Document/DraftDependencyError.h"
#include "Project/SourceFingerprint.h"
#include "SampleBanks/SampleBankContentIdentity.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/KSCText.h"
#include "Samples/KSFReader.h"
#include "Samples/SampleBankIdentity.h"
#include "Samples/SampleReadError.h"
#include "Samples/UserBankKSCReader.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/Paths.h"
#include "Support/SafePath.h"
#include "Support/SourceArchiveError.h"
#include "Support/Text.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <sys/stat.h>
#include <unordered_map>

namespace tessaro {

namespace fs = std::filesystem;
using namespace SampleBankScriptText;

namespace {

// The largest multisample number a user bank may hold.
constexpr std::uint32_t kMaximumMultisampleNumber = 16'382;
constexpr std::string_view kUserBankSuffix = "_UserBank.KSC";

// Where one bank's files are. The script folder and the bank folder are resolved; the URLs are as given,
// so that the walk of the containment check sees the links a path passes through.
struct BankLocation {
    fs::path kscURL;
    fs::path bankURL;     // the script's path without its extension
    fs::path userBankURL; // "<stem>_UserBank.KSC" beside the script
    fs::path scriptFolder;
    fs::path bankFolder;

    explicit BankLocation(const fs::path& script)
        : kscURL(fs::absolute(script).lexically_normal()), bankURL(fs::path(kscURL).replace_extension()),
          userBankURL(bankURL.string() + std::string(kUserBankSuffix)),
          scriptFolder(Paths::resolved(kscURL.parent_path())), bankFolder(scriptFolder / kscURL.stem()) {}
};

// A file of the bank: the resolved path, which must lie in the bank folder, reached from the script
// folder through real folders only. The script folder itself may lie behind links.
fs::path checked(const fs::path& url, const BankLocation& location) {
    const fs::path resolvedURL = Paths::resolved(url);
    if (!Paths::isSameOrInside(resolvedURL, location.bankFolder)) {
        throw SamplePackageError::invalidPath();
    }
    if (!Paths::isReachableWithoutLinks(fs::absolute(url).lexically_normal(), location.scriptFolder)) {
        throw SamplePackageError::invalidPath();
    }
    return resolvedURL;
}

struct ScriptLines {
    std::vector<std::string> raw;     // every piece, untrimmed, empty ones included
    std::vector<std::string> trimmed; // trimmed, empty ones dropped
};

ScriptLines scriptLines(ByteView script) {
    ScriptLines lines{pieces(script), {}};
    for (const std::string& piece : lines.raw) {
        std::string line = trimmedWhitespaceAndNewlines(piece);
        if (!line.empty()) {
            lines.trimmed.push_back(std::move(line));
        }
    }
    return lines;
}

bool isSupportedLine(const std::string& line) {
    return !line.starts_with('#') || line == kHeader || line == kVersion || line.starts_with(kBankIDPrefix) ||
           line.starts_with(KSCText::kUserEntryPrefix) || isMetadataLine(line) || isExternalBankLine(line);
}

// The bank script's own rules: the two header lines first, every file once as a plain entry and once as
// a "#>User.0.2." line, and nothing but known lines. Returns the entries in file order.
std::vector<std::string> checkedEntries(const std::vector<std::string>& lines) {
    if (lines.size() < 2 || lines[0] != kHeader || lines[1] != kVersion) {
        throw SamplePackageError::incompleteBank();
    }
    std::vector<std::string> entries;
    std::vector<std::string> listed;
    for (const std::string& line : lines) {
        if (!line.starts_with('#')) {
            entries.push_back(line);
        } else if (line.starts_with(KSCText::kUserEntryPrefix)) {
            listed.push_back(line.substr(KSCText::kUserEntryPrefix.size()));
        }
    }
    const std::set<std::string> distinctEntries(entries.begin(), entries.end());
    const std::set<std::string> distinctListed(listed.begin(), listed.end());
    if (entries.empty() || distinctEntries.size() != entries.size() || distinctEntries != distinctListed ||
        listed.size() > distinctEntries.size()) {
        throw SamplePackageError::incompleteBank();
    }
    if (!std::ranges::all_of(lines, isSupportedLine)) {
        throw SamplePackageError::incompleteBank();
    }
    return entries;
}

// The files a bank script reaches, gathered in any order; each KSF is read once.
class ScriptFiles {
public:
    explicit ScriptFiles(const BankLocation& location) : location_(location) {}

    void addEntry(const std::string& entry) {
        if (!KSCText::isBareFileName(entry)) {
            throw SamplePackageError::invalidPath();
        }
        const fs::path file = checked(location_.bankURL / entry, location_);
        const std::string upper = uppercased(entry);
        if (upper.ends_with(".KMP")) {
            addMultisample(file);
        } else if (upper.ends_with(".KSF")) {
            addSample(file);
        } else {
            throw SamplePackageError::incompleteBank();
        }
    }

    // The bank folder itself must be real; the shared-audio files are found by name anywhere in it, one walk
    // for all names.
    void addSharedAudio() {
        checked(location_.bankURL, location_);
        if (sharedNames_.empty()) {
            return;
        }
        std::unordered_map<std::string, std::vector<fs::path>> matches;
        for (const std::string& name : sharedNames_) {
            matches.emplace(uppercased(name), std::vector<fs::path>{});
        }
        Paths::walk(location_.bankFolder, [&](const fs::directory_entry& entry) {
            throwIfCancelled();
            const auto found = matches.find(uppercased(entry.path().filename().string()));
            if (found != matches.end()) {
                found->second.push_back(entry.path());
            }
        });
        for (const std::string& name : sharedNames_) {
            const std::vector<fs::path>& found = matches.at(uppercased(name));
            if (found.size() != 1) {
                throw SamplePackageError::ambiguousSharedAudio();
            }
            const fs::path file = checked(found.front(), location_);
            const KSFInfo info = KSFReader::read(file);
            if (info.smfFilename) {
                throw SamplePackageError::ambiguousSharedAudio();
            }
            sampleNumbers_.insert(info.sampleNumber);
            files_.insert(file.string());
        }
    }

    const std::set<std::string>& files() const noexcept { return files_; }
    const std::set<std::uint32_t>& sampleNumbers() const noexcept { return sampleNumbers_; }

private:
    void addMultisample(const fs::path& file) {
        files_.insert(file.string());
        const KMPIndex multisample = KMPReader::read(file);
        const fs::path zoneFolder = fs::path(file).replace_extension();
        for (const KMPZoneFile& zone : multisample.zones) {
            if (!zone.filename) {
                if (!zone.skippedSample) {
                    throw SamplePackageError::incompleteBank();
                }
                continue;
            }
            addSample(checked(zoneFolder / *zone.filename, location_));
        }
    }

    void addSample(const fs::path& file) {
        if (!files_.insert(file.string()).second) {
            return;
        }
        const KSFInfo info = KSFReader::read(file);
        sampleNumbers_.insert(info.sampleNumber);
        if (info.smfFilename) {
            sharedNames_.insert(*info.smfFilename);
        }
    }

    const BankLocation& location_;
    std::set<std::string> files_; // resolved paths; their text order is the order of the bank's files
    std::set<std::uint32_t> sampleNumbers_;
    std::set<std::string> sharedNames_;
};

// The id a metadata line names: the text after its prefix up to the first ".", in comparable form.
std::string metadataLineID(std::string_view line) {
    const std::string_view rest =
        line.substr(line.starts_with(kSampleLinePrefix) ? kSampleLinePrefix.size() : kBankLinePrefix.size());
    return comparableBankUUID(rest.substr(0, rest.find('.')));
}

// The lines of the metadata script that describe this bank: its "#>uuid:" bank line and at least one
// "#>>uuid:" line, in either order. The bank line may well come last: that is where the script built for a
// bank without one (UserBankKSCReader::metadataData) and the compact bank writer put it, so requiring it
// first would refuse every bank whose metadata script is missing and every bank an export of ours wrote.
// Their multisamples must be exactly the bank's.
std::vector<std::string> metadataLines(ByteView userBankScript, const KSCSamplingIndex& index) {
    std::vector<std::string> lines;
    for (std::string& line : pieces(userBankScript)) {
        if (isMetadataLine(line) && metadataLineID(line) == index.bankUUID) {
            lines.push_back(std::move(line));
        }
    }
    const auto has = [&](std::string_view prefix) {
        return std::ranges::any_of(lines, [&](const std::string& line) { return line.starts_with(prefix); });
    };
    if (!has(kBankLinePrefix) || !has(kSampleLinePrefix)) {
        throw SamplePackageError::incompleteBank();
    }
    std::set<std::uint32_t> named;
    for (const auto& [address, multisample] : UserBankKSCReader::parse(userBankScript).multisamples) {
        if (address.bankUUID == index.bankUUID) {
            named.insert(address.multisampleNumber);
        }
    }
    std::set<std::uint32_t> listed;
    for (const auto& [number, name] : index.kmpByNumber) {
        listed.insert(number);
    }
    if (named != listed) {
        throw SamplePackageError::incompleteBank();
    }
    return lines;
}

std::vector<std::string> withHeader(const std::vector<std::string>& lines) {
    std::vector<std::string> script{std::string(kHeader), std::string(kVersion)};
    script.insert(script.end(), lines.begin(), lines.end());
    return script;
}

// The bank id a script declares on its "#uuid:" line; absent for a script that cannot be read or declares
// none, which is no bank script.
std::optional<std::string> declaredBank(const fs::path& script) {
    try {
        return KSCSamplingReader::parseBankUUID(Latin1::decode(KSCText::readScript(script)));
    } catch (const FileError&) {
        return std::nullopt;
    } catch (const SampleReadError&) {
        return std::nullopt;
    }
}

struct PreparedBank {
    SamplePackageBank bank;
    std::vector<std::string> metadataLines;
};

PreparedBank prepareBank(const SourceVersion& source, const std::optional<fs::path>& kscURLOverride) {
    throwIfCancelled();
    if (!source.pcgLocationHint) {
        throw DraftDependencyError::missingPCGPath();
    }
    const fs::path pcgURL = *source.pcgLocationHint;
    SourceFingerprint::verify(source, pcgURL);

    const BankLocation location(kscURLOverride ? *kscURLOverride : fs::path(pcgURL).replace_extension("KSC"));
    const Bytes script = KSCText::readScript(location.kscURL);
    const KSCSamplingIndex index = KSCSamplingReader::parse(location.kscURL, script);
    const SampleBankIdentity identity(index.bankUUID);
    if (!index.missingKMPFilenames.empty() || identity.domain() != SampleBankIdentity::Domain::user() ||
        identity.stereo()) {
        throw SamplePackageError::incompleteBank();
    }
    if (!index.kmpByNumber.empty() && index.kmpByNumber.rbegin()->first > kMaximumMultisampleNumber) {
        throw SamplePackageError::incompleteBank();
    }
    if (Paths::resolved(location.bankFolder) != location.bankFolder) {
        throw SamplePackageError::invalidPath();
    }
    const ScriptLines lines = scriptLines(script);
    ScriptFiles files(location);
    for (const std::string& entry : checkedEntries(lines.trimmed)) {
        files.addEntry(entry);
    }
    files.addSharedAudio();

    const Bytes userBankScript = UserBankKSCReader::metadataData(location.userBankURL);
    PreparedBank prepared{{}, metadataLines(userBankScript, index)};
    SamplePackageBank& bank = prepared.bank;
    // The script every load script is: each line ending in CR LF. The empty pieces are only what splitting
    // a CR LF line end at both of its characters leaves, so they are no lines of the script.
    std::vector<std::string> generated;
    for (const std::string& line : lines.raw) {
        if (!line.empty() && !isMetadataLine(line) && !isExternalBankLine(line)) {
            generated.push_back(line);
        }
    }
    for (const std::string& line : lines.trimmed) {
        if (line.starts_with("#>Bank") || line.starts_with(kBankLinePrefix)) {
            bank.externalBankHeaders.push_back(line);
        }
    }
    for (const std::string& file : files.files()) {
        const fs::path path(file);
        bank.files.push_back(
            {path, *Paths::relativePath(path, location.scriptFolder), FileStager::hashFile(path)});
    }
    bank.source = source;
    bank.pcgURL = pcgURL;
    bank.bankUUID = index.bankUUID;
    bank.generatedKSC = joinedCRLF(generated);
    bank.generatedUserBankKSC = joinedCRLF(withHeader(prepared.metadataLines));
    bank.directoryName = source.id.toString();
    bank.kscFilename = location.kscURL.filename().string();
    bank.userBankFilename = location.userBankURL.filename().string();
    for (const auto& [number, name] : index.kmpByNumber) {
        bank.multisampleNumbers.insert(number);
    }
    bank.drumSampleNumbers = files.sampleNumbers();
    SourceFingerprint::verify(source, pcgURL);
    return prepared;
}

} // namespace

std::size_t ProjectSamplePackage::fileCount() const noexcept {
    std::size_t count = 1;
    for (const SamplePackageBank& bank : banks) {
        count += bank.files.size() + 2;
    }
    return count;
}

ProjectSamplePackage ProjectSamplePackage::prepare(const KronosProject& project,
                                                   const std::set<UUID>& sourceIDs,
                                                   const std::optional<fs::path>& kscURLOverride) {
    const FileHashScope hashScope;
    ProjectSamplePackage package;
    std::vector<std::string> collectionLines;
    std::unordered_map<std::string, SampleBankContentIdentity> kept;
    std::set<UUID> found;
    for (const SourceVersion& source : project.sources) {
        if (!sourceIDs.contains(source.id)) {
            continue;
        }
        found.insert(source.id);
        PreparedBank prepared = prepareBank(source, kscURLOverride);
        SampleBankContentIdentity identity(prepared.bank);
        const auto earlier = kept.find(prepared.bank.bankUUID);
        if (earlier != kept.end()) {
            if (!(earlier->second == identity)) {
                throw SamplePackageError::identityCollision();
            }
            continue;
        }
        kept.emplace(prepared.bank.bankUUID, std::move(identity));
        collectionLines.insert(collectionLines.end(), prepared.metadataLines.begin(),
                               prepared.metadataLines.end());
        package.banks.push_back(std::move(prepared.bank));
    }
    if (found != sourceIDs) {
        throw DraftDependencyError::missingSource();
    }
    package.collectionKSC = joinedCRLF(withHeader(collectionLines));
    return package;
}

std::map<std::string, std::vector<fs::path>> ProjectSamplePackage::bankFiles(const SourceVersion& source) {
    std::map<std::string, std::vector<fs::path>> result;
    if (!source.pcgLocationHint) {
        return result;
    }
    const fs::path root = Paths::resolved(fs::path(*source.pcgLocationHint).parent_path());
    Paths::walk(root, [&](const fs::directory_entry& entry) {
        if (Paths::upperExtension(entry.path()) != "KSC") {
            return;
        }
        throwIfCancelled();
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0) {
            throw FileError(FileOperation::reading, entry.path(), errno);
        }
        // A linked or escaping script is passed over like an unreadable one: it is no bank of this source,
        // and one stray link must not make every other bank of the folder unusable.
        if (S_ISLNK(status.st_mode)) {
            return;
        }
        const std::optional<std::string> rest = Paths::relativePath(Paths::resolved(entry.path()), root);
        if (!rest) {
            return;
        }
        fs::path script;
        try {
            script = SafePath::relativeURL(*rest, root);
        } catch (const SourceArchiveError&) {
            return;
        }
        if (const std::optional<std::string> id = declaredBank(script)) {
            result[bankKey(*id)].push_back(script);
        }
    });
    return result;
}

std::vector<SamplePackageBank>
ProjectSamplePackage::localBanks(const KronosProject& project, const SourceVersion& source,
                                 const std::optional<std::set<std::string>>& identities) {
    const FileHashScope hashScope;
    std::vector<SamplePackageBank> banks;
    for (const auto& [key, scripts] : bankFiles(source)) {
        if (identities && !identities->contains(key)) {
            continue;
        }
        for (const fs::path& script : scripts) {
            ProjectSamplePackage package = prepare(project, {source.id}, script);
            std::ranges::move(package.banks, std::back_inserter(banks));
        }
    }
    return banks;
}

} // namespace tessaro
