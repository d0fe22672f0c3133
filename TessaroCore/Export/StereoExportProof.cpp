/*
 * Compares the stereo samples in an export folder with the sources they came from and throws at
 * the first one that differs. The report supplies the requirements, and the verification plan
 * tells which source provides a bank and which id the bank had before export. For each
 * requirement, the same sample number is looked up in two indexes, one built from a source's bank
 * and one from the files in the folder, and the two results must agree. Both indexes start from
 * one shared cache of prepared banks.
 */
#include "Export/StereoExportProof.h"

#include "Export/ExportResultReport.h"
#include "Project/ExportFolderPlan.h"
#include "Project/PortableProjectError.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SampleBankResourceIndex.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/Latin1.h"
#include "Support/SafePath.h"
#include "Support/Text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

namespace tessaro::StereoExportProof {

namespace fs = std::filesystem;

void from_json(const nlohmann::json& json, Selection& selection) {
    selection.bankUUID = JSONCoding::requiredValue<std::string>(json, "bankUUID");
    // Without this member the field stays empty, and the check then takes bankUUID as the id in
    // the sources too.
    const nlohmann::json* original = JSONCoding::optionalMember(json, "originalBankUUID");
    selection.originalBankUUID = original ? std::optional(original->get<std::string>()) : std::nullopt;
    selection.consumerSourceIDs = JSONCoding::requiredValue<std::vector<UUID>>(json, "consumerSourceIDs");
    selection.chosenSourceID = JSONCoding::requiredValue<UUID>(json, "chosenSourceID");
}

// Both readers must stay in the namespace of their types: the JSON library finds them by
// argument-dependent lookup, which is how the vector here reaches the reader for a single
// selection.
void from_json(const nlohmann::json& json, Plan& plan) {
    plan.sampleBanks = JSONCoding::requiredValue<std::vector<Selection>>(json, "sampleBanks");
}

namespace {

// Load scripts are small texts; a larger file is no script this proof reads.
constexpr std::size_t kMaximumScriptBytes = std::size_t{16} * 1024 * 1024;

// The key under which banks are compared; an id that is no bank id is compared as lower-case digits.
std::string normalised(std::string_view id) {
    // Different spellings of one id must meet in one key, because the result goes into equality
    // tests and cache maps. On the fallback path "AB-12" becomes "ab12".
    try {
        return SampleBankIdentity(id).canonicalHex();
    } catch (const Error&) {
        std::string plain;
        for (const char character : id) {
            if (character != '-') {
                // The inner cast is needed because tolower is undefined for most negative values,
                // which a byte above 127 can have as a plain char.
                plain += static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
            }
        }
        return plain;
    }
}

// One call: the prepared banks and the two kinds of index, each made once.
class StereoCheck {
public:
    StereoCheck(const KronosProject& project, const fs::path& directory)
        : project_(project), directory_(directory) {}

    // Resolves one requirement to a selection, then to a source side and a package side. The
    // address splits into bank, kind, side and number, so "B/drumsample/stereo/12" looks up drum
    // sample 12 of bank B. The pieces are views into the requirement's address, which must
    // therefore outlive them.
    void check(const ExportRequirement& requirement, const Plan& plan) {
        const std::vector<std::string_view> pieces = nonEmptyPieces(requirement.address, '/');
        const std::optional<std::int64_t> parsed =
            pieces.size() == 4 ? decimalNumber(pieces[3]) : std::nullopt;
        // The range is tested before narrowing: 4294967295 still fits, while 4294967296 would wrap
        // to 0 and look up another sample.
        const std::optional<std::uint32_t> number =
            parsed && *parsed <= std::numeric_limits<std::uint32_t>::max()
                ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*parsed))
                : std::nullopt;
        if (!number || !requirement.sourceID || plan.sampleBanks.empty()) {
            throw PortableProjectError::invalidPackage();
        }
        const UUID& consumer = *requirement.sourceID;
        // The bank id is compared as exact text here, unlike the normalised original id below. The
        // consumer must be listed as well, so selections that share a bank id are told apart by
        // who uses them; the first match is taken.
        const auto selection =
            std::find_if(plan.sampleBanks.begin(), plan.sampleBanks.end(), [&](const Selection& s) {
                return s.bankUUID == pieces[0] &&
                       std::find(s.consumerSourceIDs.begin(), s.consumerSourceIDs.end(), consumer) !=
                           s.consumerSourceIDs.end();
            });
        if (selection == plan.sampleBanks.end()) {
            throw PortableProjectError::invalidPackage();
        }
        const std::string originalKey = normalised(selection->originalBankUUID.value_or(selection->bankUUID));
        const UUID& provider = selection->chosenSourceID;
        // A consumer that declares the original bank itself is held to its own samples, even when
        // another source's files were chosen for the export.
        const UUID& sourceSide = namesBank(consumer, originalKey) ? consumer : provider;

        const SampleBankResourceIndex::Kind kind = pieces[1] == "drumsample"
                                                       ? SampleBankResourceIndex::Kind::drumSample
                                                       : SampleBankResourceIndex::Kind::multisample;
        const std::optional<std::string> expected =
            sourceIndex(sourceSide, originalKey)
                .resource(*number, kind, SampleBankResourceIndex::Side::stereo);
        const std::optional<std::string> packaged =
            packageIndex(provider, originalKey, selection->bankUUID)
                .resource(*number, kind, SampleBankResourceIndex::Side::stereo);
        // Both presence tests are needed: two empty optionals compare equal, so a sample missing
        // from both sides would otherwise pass.
        if (!expected || !packaged || *expected != *packaged) {
            throw PortableProjectError::invalidPackage();
        }
    }

private:
    using BankKey = std::pair<std::string, std::string>; // source id, normalised bank id

    // Gives null for an unknown id, which the callers treat differently: namesBank answers false,
    // while original throws.
    const SourceVersion* sourceOf(const UUID& id) const {
        for (const SourceVersion& source : project_.sources) {
            if (source.id == id) {
                return &source;
            }
        }
        return nullptr;
    }

    // Whether the load script beside the consumer's PCG declares `bankKey`. A script that is missing,
    // unreadable or names no bank only means the provider stands for the bank; it fails nothing.
    bool namesBank(const UUID& consumer, const std::string& bankKey) const {
        const SourceVersion* source = sourceOf(consumer);
        if (source == nullptr || !source->pcgLocationHint) {
            return false;
        }
        try {
            // Only the extension changes, so "Live.PCG" leads to "Live.KSC" in the same folder.
            // The upper case matters on a case-sensitive file system.
            const Bytes script = readWholeFile(fs::path(*source->pcgLocationHint).replace_extension("KSC"),
                                               kMaximumScriptBytes);
            return normalised(KSCSamplingReader::parseBankUUID(Latin1::decode(script))) == bankKey;
        } catch (const Error&) {
            return false;
        }
    }

    // The source's bank declaring `bankKey`, from the load script that declares it: a bank the export
    // resolved from a script below the PCG's folder is found there too.
    const SamplePackageBank& original(const UUID& id, const std::string& bankKey) {
        const BankKey key{id.toString(), bankKey};
        if (const auto known = banks_.find(key); known != banks_.end()) {
            return known->second;
        }
        const SourceVersion* source = sourceOf(id);
        if (source == nullptr) {
            throw PortableProjectError::invalidPackage();
        }
        std::vector<SamplePackageBank> banks =
            ProjectSamplePackage::localBanks(project_, *source, std::set<std::string>{bankKey});
        if (banks.empty()) {
            throw PortableProjectError::invalidPackage();
        }
        // The returned reference points into the map. std::map keeps its elements in place while
        // others are added, so it stays valid through later calls; a container that moves its
        // elements would break this and the two index caches.
        return banks_.emplace(key, std::move(banks.front())).first->second;
    }

    const SampleBankResourceIndex& sourceIndex(const UUID& id, const std::string& bankKey) {
        const BankKey key{id.toString(), bankKey};
        if (const auto known = sourceIndexes_.find(key); known != sourceIndexes_.end()) {
            return known->second;
        }
        return sourceIndexes_.emplace(key, SampleBankResourceIndex(original(id, bankKey))).first->second;
    }

    // The provider's bank as the export folder holds it under "Samples/<provider id>/".
    const SampleBankResourceIndex& packageIndex(const UUID& provider, const std::string& bankKey,
                                                const std::string& exportedID) {
        const BankKey key{provider.toString(), bankKey};
        if (const auto known = packageIndexes_.find(key); known != packageIndexes_.end()) {
            return known->second;
        }
        // This must be a copy, because its paths and scripts are replaced below. Changing the
        // cached bank instead would let a source index built later read the package, which would
        // then be compared with itself.
        SamplePackageBank packaged = original(provider, bankKey);
        const fs::path folder = SafePath::relativeURL("Samples/" + provider.toString(), directory_);
        // Points each file at its counterpart in the export folder under the same relative path,
        // so that the index is given the exported files.
        for (SamplePackageFile& file : packaged.files) {
            file.sourceURL = SafePath::relativeURL(file.relativePath, folder);
        }
        // Both scripts are taken from the folder too, replacing the texts that came with the
        // prepared source bank.
        packaged.generatedKSC =
            readWholeFile(SafePath::relativeURL(packaged.kscFilename, folder), kMaximumScriptBytes);
        packaged.generatedUserBankKSC =
            readWholeFile(SafePath::relativeURL(packaged.userBankFilename, folder), kMaximumScriptBytes);
        // The copy takes the id the bank was exported under and drops the original one, while the
        // cache key keeps the original id.
        packaged.bankUUID = exportedID;
        packaged.originalBankUUID.reset();
        return packageIndexes_.emplace(key, SampleBankResourceIndex(packaged)).first->second;
    }

    // Held by reference, so the project must outlive this object; the directory is copied.
    const KronosProject& project_;
    const fs::path directory_;
    std::map<BankKey, SamplePackageBank> banks_;
    std::map<BankKey, SampleBankResourceIndex> sourceIndexes_;
    std::map<BankKey, SampleBankResourceIndex> packageIndexes_;
};

} // namespace

void verify(const KronosProject& project, const fs::path& directory) {
    const ExportResultReport report = ExportResultReport::read(directory);
    std::vector<const ExportRequirement*> stereo;
    for (const ExportRequirement& requirement : report.assessment.requirements) {
        // Requirements not marked verified are left out. The substring test only picks candidates;
        // check tests the number of pieces and the sample number.
        if (requirement.verified && requirement.family == ExportRequirementFamily::sampleBank &&
            requirement.address.find("/stereo/") != std::string::npos) {
            // These pointers stay valid because the report is const and lives until the function
            // returns.
            stereo.push_back(&requirement);
        }
    }
    if (stereo.empty()) {
        return;
    }
    const Plan plan = ExportFolderPlan::readPlanAs<Plan>(directory);
    // One object serves the whole loop, so requirements that share a bank reuse its indexes.
    StereoCheck check(project, directory);
    for (const ExportRequirement* requirement : stereo) {
        check.check(*requirement, plan);
    }
}

} // namespace tessaro::StereoExportProof
