/*
 * Reads a finished export folder back and returns its manifest only if everything on disk agrees
 * with it; a disagreement ends in a thrown error, not a result. One verify() call runs
 * PackageReadBack as a fixed sequence over shared fields: manifest and checksums first, then the
 * parsed PCG, then slots, objects and sample references, and finally banks, scripts and the file
 * set. The order matters, because later checks use the file stem, object set and reference lists
 * that earlier ones fill. Inside a running file-hash scope the result is remembered under a key
 * built from the folder's listing, so an unchanged folder is not proved twice.
 */
#include "CompactExport/CompactInstrumentExporter.h"
#include "Dependencies/ProgramUsage.h"
#include "Export/ExportDestination.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGSetListReader.h"
#include "Project/EmptySetTargetLayout.h"
#include "Project/ExportFileChecksum.h"
#include "Review/AssumedEXsVerification.h"
#include "Review/ExportReviewReport.h"
#include "Samples/CompactExportError.h"
#include "Samples/KGEBankReader.h"
#include "Samples/KSCText.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/Latin1.h"
#include "Support/SafePath.h"
#include "Support/Text.h"
#include "Transfer/KGETransferPlan.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>

namespace tessaro::CompactInstrumentExporter {

namespace {

namespace fs = std::filesystem;
namespace Layout = EmptySetTargetLayout;

// The read-me is required in every set, while the test plan is only admitted when it is there;
// checkFileSet() treats the two differently.
constexpr std::string_view kReadMeName = "README.txt";
constexpr std::string_view kTestPlanName = "Pruefplan.md";
constexpr std::string_view kCollectionScript = "Samples/Collection.KSC";
// Stands in when the manifest carries no destination stem, so the files are then looked for as
// "Set.PCG", "Set_UserBank.KSC" and so on.
constexpr std::string_view kDefaultStem = "Set";
// A manifest lists a few thousand files and patches; far below this.
constexpr std::size_t kMaximumManifestFileBytes = std::size_t{64} * 1024 * 1024;
// Besides the slots of one set list, this also bounds the set-list number and the program index
// within the built-in banks, so changing it moves all three limits.
constexpr std::int64_t kSlotsPerSetlist = 128;
constexpr std::size_t kProgramKarmaModules = 1;
constexpr int kFirstUserGEHighByte = 8; // GE numbers from 2,048 up are user GEs

// Most checks report through this one function, so a failed set gives the same error whichever
// rule it broke.
void requirePackage(bool condition) {
    if (!condition) {
        throw CompactExportError::invalidOutput();
    }
}

// The size limit applies before the text reaches a decoder, so an oversized manifest or checksum
// document is not parsed.
std::string readText(const fs::path& file) {
    const Bytes bytes = readWholeFile(file, kMaximumManifestFileBytes);
    return std::string(bytes.begin(), bytes.end());
}

// Looks at the entry itself without following a link, so a link whose target is gone still counts
// as present. A status that cannot be read counts as absent and does not throw.
bool existsByPlainName(const fs::path& folder, std::string_view name) {
    std::error_code error;
    return fs::exists(fs::symlink_status(folder / name, error));
}

// The checksums are proved file by file before; the two file-set passes compare paths only. A writer's
// lock file in its own staging folder is no part of the set.
std::set<std::string> listedPaths(const fs::path& folder, std::optional<std::string_view> writerLock) {
    const std::vector<std::string> paths = ExportFileChecksum::inventoryPaths(folder);
    std::set<std::string> listed(paths.begin(), paths.end());
    if (writerLock) {
        // Erasing a name that is not listed does nothing, so a lock that is already gone makes no
        // difference.
        listed.erase(std::string(*writerLock));
    }
    return listed;
}

// The non-empty lines of a load script read as ISO Latin-1, split at every newline character, so that the
// kind of line end and a missing last one never matter.
std::vector<std::string> collectionScriptLines(const fs::path& file) {
    const std::string text = Latin1::decode(KSCText::readScript(file));
    std::vector<std::string> result;
    for (std::string_view line : KSCText::lines(text)) {
        if (!line.empty()) {
            result.emplace_back(line);
        }
    }
    return result;
}

// Accepts only text that is a number from its first to its last character: "12" gives 12, while
// "12x", " 12", "+12" and an empty text give nothing, as does a value too large for 64 bits. A
// leading minus is accepted, so the range is left to the caller.
std::optional<std::int64_t> decimal(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// The wave sequence or drum kit a patch names as its owner ("drumKit/<bank>/<index>"); absent for a
// program. A set carries library wave sequences and drum kits that no placed program plays, so their
// references are read back as well; an owner of no known form makes the set invalid.
std::optional<PCGSecondaryAddress> secondaryOwner(std::string_view owner) {
    // Empty parts are kept, so "drumKit//5" still has three parts and fails on its missing bank
    // number, while "drumKit/5" fails on the count. "drumKit/1/12" becomes bank 1, index 12.
    const std::vector<std::string_view> parts = splitKeepingEmpty(owner, "/");
    requirePackage(parts.size() == 3);
    // A program owner returns before its bank and index are read, because programs are collected
    // from the manifest's own program list.
    if (parts[0] == "program") {
        return std::nullopt;
    }
    const std::optional<PCGSecondaryKind> kind = secondaryKindFromString(parts[0]);
    const std::optional<std::int64_t> bank = decimal(parts[1]);
    const std::optional<std::int64_t> index = decimal(parts[2]);
    requirePackage(kind && bank && index);
    const PCGSecondaryAddress address{*kind, *bank, *index};
    // decimal() lets negative and oversized numbers through, so the address has to pass its own
    // range check before it is used to find a record.
    requirePackage(address.valid());
    return address;
}

// One read-back of one folder. The fields start empty and are filled step by step by run(), so an
// instance serves a single run: a second one would meet the paths and objects already inserted and
// fail as if they were duplicates.
class PackageReadBack {
public:
    PackageReadBack(const fs::path& folder, std::optional<std::string_view> writerLock)
        : folder_(folder), writerLock_(writerLock) {}

    // Each step relies on those before it. The stem must be known before the PCG can be opened,
    // the object set before slots and timbres are looked up in it, and bankReferences_ before the
    // sample banks are verified.
    CompactSetManifest run() {
        readManifest();
        checkChecksums();
        // Equality works in both directions: a listed file that is missing and a present file that
        // is not listed both fail. This happens before the PCG is parsed.
        requirePackage(listedPaths(folder_, writerLock_) == listedWithDocument_);
        checkStem();
        const fs::path pcgFile = folder_ / (stem_ + ".PCG");
        // The stamp is taken before the read and compared again after it. Only if both agree do
        // the bytes in memory belong to that stamp, and only then may a remembered invariant stand
        // in for a computed one.
        const std::optional<std::string> stamp = FileHashScope::operationStampAt(pcgFile);
        pcg_ = PCGChunkReader::read(pcgFile);
        slots_ = PCGSetListReader::read(pcg_.root, pcg_.data);
        // Bytes the writer of this operation compared with its rewrite carry the rewrite's invariant.
        const std::optional<std::string> written =
            stamp && FileHashScope::operationStampAt(pcgFile) == stamp
                ? CompactPCGReferences::rememberedInvariant(*stamp, manifest_.patches)
                : std::nullopt;
        // Without a remembered value the invariant is computed from the bytes just read. Either
        // way it must equal the manifest's value, which ties everything outside the patched fields
        // and checksum bytes to what the manifest recorded.
        requirePackage((written ? *written : CompactPCGReferences::invariant(pcg_.data, manifest_.patches)) ==
                       manifest_.invariantPCGSHA256);
        checkSlotMappings();
        checkObjects();
        checkSlotContents();
        checkCombiTimbres();
        chooseExaminedObjects();
        checkKarmaWaveforms();
        checkDrumTracks();
        checkUserGEs();
        checkReferences();
        // verifySampleBanks() runs first, as the argument, and returns the script lines that the
        // scripts must then match.
        checkScripts(verifySampleBanks(folder_, manifest_.banks, bankReferences_));
        checkFileSet();
        return manifest_;
    }

private:
    void readManifest() {
        const fs::path file = folder_ / kManifestName;
        manifest_ = namingFile(file, [&] { return CompactSetManifest::decodeDocument(readText(file)); });
        // Only schema 1 is understood here, and a manifest that declares the set ready for the
        // instrument is refused.
        requirePackage(manifest_.schemaVersion == 1 && !manifest_.instrumentReady);
    }

    void checkChecksums() {
        const fs::path file = folder_ / ExportFileChecksum::kDocumentName;
        const std::vector<ExportFileChecksum> entries =
            namingFile(file, [&] { return ExportFileChecksum::decodeDocument(readText(file)); });
        // All paths are checked for duplicates before the first file is hashed, so a malformed
        // list fails without the cost of reading the files.
        for (const ExportFileChecksum& entry : entries) {
            requirePackage(listedWithDocument_.insert(entry.path).second);
        }
        // The document cannot hold its own checksum, so an entry for itself is refused. Its name
        // is added only after the hashing loop, to make the set comparable with a listing of the
        // folder, where the document does appear.
        requirePackage(!listedWithDocument_.contains(std::string(ExportFileChecksum::kDocumentName)));
        for (const ExportFileChecksum& entry : entries) {
            // Hashing can take long on large sample files, so cancellation is looked for before
            // each one.
            throwIfCancelled();
            requirePackage(FileStager::hashFile(SafePath::relativeURL(entry.path, folder_)) == entry.sha256);
        }
        listedWithDocument_.insert(std::string(ExportFileChecksum::kDocumentName));
    }

    void checkStem() {
        stem_ = manifest_.destinationStem.value_or(std::string(kDefaultStem));
        try {
            // The name must come back from validation unchanged. A stem that validation would have
            // to alter is refused, since the file names below are built from the stem exactly as
            // stored.
            requirePackage(ExportDestination::validated(stem_) == stem_);
        } catch (const ExportSetNameError&) {
            // A name error is turned into the error of an invalid set, so callers see a bad stem
            // like any other broken rule.
            throw CompactExportError::invalidOutput();
        }
    }

    void checkSlotMappings() {
        if (manifest_.slots.empty()) {
            // A set whose every entry was left out: valid only with a sound-check list that says so.
            requirePackage(manifest_.reviewSHA256 && manifest_.programs.empty() && manifest_.combis.empty() &&
                           manifest_.banks.empty() && manifest_.patches.empty());
            requirePackage(!ExportReviewReport::read(folder_).omittedEntries.empty());
        }
        std::set<std::string> positions;
        for (const CompactSlotMapping& mapping : manifest_.slots) {
            // The slash keeps positions apart that would run together as bare digits: set list 1,
            // slot 12 gives "1/12" and set list 11, slot 2 gives "11/2".
            requirePackage(positions.insert(fmt::format("{}/{}", mapping.setlist, mapping.slot)).second);
        }
    }

    void checkObjects() {
        for (const PCGObjectAddress& program : manifest_.programs) {
            requirePackage(program.kind == PCGObjectKind::program && program.isSupportedTarget());
        }
        for (const PCGObjectAddress& combi : manifest_.combis) {
            requirePackage(combi.kind == PCGObjectKind::combi && combi.isSupportedTarget());
        }
        std::set<std::int64_t> bankBits;
        for (const CompactPCGPatch& patch : manifest_.patches) {
            // Two patches on the same bank field would let one reference in the PCG account for
            // both, which the count comparison in checkReferences() depends on not happening.
            requirePackage(bankBits.insert(patch.bankBitOffset).second);
        }
        for (const PCGObjectAddress& object : manifest_.programs) {
            // Programs and combis share one set, so later lookups need only an address, and an
            // object listed twice makes the manifest invalid.
            requirePackage(allObjects_.insert(object).second);
        }
        for (const PCGObjectAddress& object : manifest_.combis) {
            requirePackage(allObjects_.insert(object).second);
        }
    }

    // Programs of the fixed general-MIDI banks need no program of the set; every other program must be
    // one the set carries.
    void requireProgram(const PCGObjectAddress& program) const {
        // Index 127 of a built-in bank passes here; index 128 does not and falls through to the
        // lookup in the set's own objects.
        if (isBuiltInProgramBank(program.bankID) && program.index >= 0 && program.index < kSlotsPerSetlist) {
            return;
        }
        requirePackage(allObjects_.contains(program));
    }

    void checkSlotContents() const {
        for (const CompactSlotMapping& mapping : manifest_.slots) {
            requirePackage(mapping.setlist >= 0 && mapping.setlist < kSlotsPerSetlist && mapping.slot >= 0 &&
                           mapping.slot < kSlotsPerSetlist);
            // Slots are stored set list after set list: set list 2, slot 5 is entry 2 * 128 + 5 =
            // 261. The range check above comes first, so the product cannot be negative when it is
            // cast.
            const auto position = static_cast<std::size_t>(mapping.setlist * kSlotsPerSetlist + mapping.slot);
            requirePackage(position < slots_.size() && slots_[position].reference.has_value());
            const PCGObjectAddress address = slots_[position].reference->address();
            if (address.kind == PCGObjectKind::program) {
                requireProgram(address);
            } else {
                // Only programs have built-in banks that may be left out; any other object a slot
                // names must be carried by the set.
                requirePackage(allObjects_.contains(address));
            }
        }
    }

    void checkCombiTimbres() const {
        for (const PCGObjectAddress& combi : manifest_.combis) {
            throwIfCancelled();
            for (const PCGTimbreReference& timbre :
                 PCGCombiReader::timbres(pcg_.root, pcg_.data, combi.bankID, combi.index)) {
                // Timbres that need no imported program are passed over, so their program address
                // is not looked up and may name something the set does not carry.
                if (timbre.requiresImportedProgram()) {
                    requireProgram({PCGObjectKind::program, timbre.programBankID, timbre.programIndex});
                }
            }
        }
    }

    // Decides which objects the KARMA, drum-track and GE checks look at. With usage version 1
    // these are the manifest programs that are also performance targets of the mapped slots;
    // otherwise all manifest programs. All combis are added in both cases.
    void chooseExaminedObjects() {
        std::unordered_set<PCGObjectAddress> examined;
        if (manifest_.programUsageVersion == 1) {
            examined = ProgramUsage::performanceTargets(slots_, manifest_.slots);
        } else {
            examined.insert(manifest_.programs.begin(), manifest_.programs.end());
        }
        // Walking the manifest's list instead of the unordered set keeps the manifest's order and
        // drops targets that the set does not carry, such as built-in programs.
        for (const PCGObjectAddress& program : manifest_.programs) {
            if (examined.contains(program)) {
                examinedPrograms_.push_back(program);
            }
        }
        objectsToExamine_ = examinedPrograms_;
        objectsToExamine_.insert(objectsToExamine_.end(), manifest_.combis.begin(), manifest_.combis.end());
    }

    // locate() refuses a record that lies beyond its bank or beyond the data, so the offset
    // returned here is the start of a complete record.
    std::size_t recordOffset(const PCGObjectAddress& object) const {
        return static_cast<std::size_t>(CompactPCGReferences::locate(object, pcg_.data, pcg_.root).offset);
    }

    static std::size_t karmaModules(const PCGObjectAddress& object) {
        return object.kind == PCGObjectKind::program ? kProgramKarmaModules : Layout::kCombiKarmaModules;
    }

    void checkKarmaWaveforms() const {
        // The rule binds only sets exported under the policy that omits waveform changes; with
        // another policy, or none, the bit may have either value.
        if (!manifest_.karmaWaveformPolicy ||
            manifest_.karmaWaveformPolicy->policyCase() != KarmaWaveformPolicy::Case::omitWaveformChanges) {
            return;
        }
        for (const PCGObjectAddress& object : objectsToExamine_) {
            const std::size_t record = recordOffset(object);
            for (std::size_t module = 0; module < karmaModules(object); ++module) {
                // Modules lie at a fixed distance from each other, so module m is found by adding
                // m times the module size to the offset of the first. The same step is used for
                // the GE numbers.
                const std::uint8_t filter =
                    pcg_.data.at(record + Layout::kKarmaWaveformOffset + Layout::kKarmaModuleBytes * module);
                requirePackage((filter & Layout::kKarmaWaveformBit) == 0);
            }
        }
    }

    void checkDrumTracks() const {
        for (const PCGObjectAddress& program : examinedPrograms_) {
            // The drum-track program is one more program that sounds with this one, so it must be
            // built in or carried by the set, just like a program named by a slot.
            requireProgram(PCGProgramMetadata::read(program, pcg_.data, pcg_.root).drumTrackProgram());
        }
    }

    void checkUserGEs() const {
        const fs::path kge = folder_ / (stem_ + ".KGE");
        // When the manifest gives a checksum the file must exist and match it, even if no examined
        // object turns out to need a user GE.
        if (manifest_.kgeSHA256) {
            requirePackage(FileStager::hashFile(kge) == *manifest_.kgeSHA256);
        }
        std::set<std::int64_t> required;
        for (const PCGObjectAddress& object : objectsToExamine_) {
            const std::size_t record = recordOffset(object);
            for (std::size_t module = 0; module < karmaModules(object); ++module) {
                const std::size_t at = record + Layout::kKarmaGEOffset + Layout::kKarmaModuleBytes * module;
                const std::uint8_t low = pcg_.data.at(at);
                const std::uint8_t high = pcg_.data.at(at + 1);
                // The high byte alone decides: 8 and 5 give 8 * 256 + 5 = 2,053, which must be
                // found, while 7 and 255 give 2,047 and are passed over.
                if (high >= kFirstUserGEHighByte) {
                    required.insert(high * 256 + low);
                }
            }
        }
        // A set without user GEs may have no KGE file at all, so the file is opened only when a
        // number has to be found in it.
        if (required.empty()) {
            return;
        }
        const KGETransferPlan::Split split = KGETransferPlan::records(kge);
        for (const std::int64_t number : required) {
            requirePackage(split.records.contains(number));
        }
    }

    // Compares the references actually found in the PCG with those the manifest claims. It also
    // fills verifiedEXs_ and bankReferences_, which checkReference() and the later bank
    // verification read.
    void checkReferences() {
        std::vector<PCGSecondaryAddress> secondaries;
        for (const CompactPCGPatch& patch : manifest_.patches) {
            if (const std::optional<PCGSecondaryAddress> owner = secondaryOwner(patch.owner)) {
                secondaries.push_back(*owner);
            }
        }
        // The owners may repeat, once for each patch of a drum kit or wave sequence, which is
        // harmless because collect() visits each record once.
        const std::vector<CompactPCGReference> references =
            CompactPCGReferences::collect(pcg_.data, manifest_.programs, secondaries);
        std::set<std::string> ownBanks;
        for (const CompactBankMapping& bank : manifest_.banks) {
            ownBanks.insert(bank.targetBankUUID);
        }
        const std::vector<AssumedEXsBank> assumed =
            manifest_.assumedEXs.value_or(std::vector<AssumedEXsBank>{});
        // This has to come before the references are sorted out below, since a user-domain bank
        // counts as the set's own only when it is not among the verified EXs banks.
        verifiedEXs_ = AssumedEXsVerification::verifiedIDs(assumed, folder_, ownBanks);
        for (const AssumedEXsBank& bank : assumed) {
            // An assumed bank must rest on a source the manifest fingerprints, and with that same
            // fingerprint; a source that is not listed fails as well.
            const auto fingerprint = manifest_.sourceFingerprints.find(bank.sourceID);
            requirePackage(fingerprint != manifest_.sourceFingerprints.end() &&
                           fingerprint->second == bank.sourceFingerprint);
        }

        for (const CompactPCGReference& reference : references) {
            if (reference.bank.domain() == SampleBankIdentity::Domain::user() &&
                !verifiedEXs_.contains(reference.bank.canonicalHex())) {
                bankReferences_.push_back(reference);
            }
        }
        // Equal counts close the gap the check of single references leaves: that one finds a
        // reference without a patch, while a surplus patch, which no reference would ask for,
        // shows only in the number.
        requirePackage(bankReferences_.size() == manifest_.patches.size());
        for (const CompactPCGReference& reference : references) {
            checkReference(reference);
        }
        std::set<std::string> bankIDs;
        for (const CompactBankMapping& bank : manifest_.banks) {
            // checkReference() takes the first bank with a matching id, so a second bank under the
            // same id would go unnoticed there.
            requirePackage(bankIDs.insert(bank.targetBankUUID).second);
        }
    }

    void checkReference(const CompactPCGReference& reference) const {
        const SampleBankIdentity::Domain::Kind kind = reference.bank.domain().kind;
        if (kind == SampleBankIdentity::Domain::Kind::rom || kind == SampleBankIdentity::Domain::Kind::exs) {
            return;
        }
        // A verified EXs bank has no bank mapping and no patch, so it is proved by its evidence
        // and must leave before those lookups.
        if (verifiedEXs_.contains(reference.bank.canonicalHex())) {
            requirePackage(provedByAssumedEXs(reference));
            return;
        }
        requirePackage(kind != SampleBankIdentity::Domain::Kind::samplingRAM);
        const auto bank =
            std::find_if(manifest_.banks.begin(), manifest_.banks.end(), [&](const CompactBankMapping& each) {
                return each.targetBankUUID == reference.bank.canonicalHex();
            });
        requirePackage(bank != manifest_.banks.end());
        // Drum samples and multisamples are numbered separately, so the reference's drum flag
        // chooses the list; number 3 in one says nothing about number 3 in the other.
        const std::vector<CompactNumberMapping>& numbers =
            reference.drum ? bank->drumSamples : bank->multisamples;
        requirePackage(std::any_of(numbers.begin(), numbers.end(), [&](const CompactNumberMapping& mapping) {
            return mapping.target == reference.number;
        }));
        // The patch must agree in both field positions, both target values and the drum flag. Its
        // bank id is compared in raw form, while the bank mapping above is compared in canonical
        // form, so the two manifest values are not interchangeable.
        requirePackage(std::any_of(
            manifest_.patches.begin(), manifest_.patches.end(), [&](const CompactPCGPatch& patch) {
                return patch.bankBitOffset == reference.bankBit &&
                       patch.numberBitOffset == reference.numberBit &&
                       patch.targetBankUUID == reference.bank.rawHex() &&
                       patch.targetNumber == reference.number && patch.drum == reference.drum;
            }));
    }

    // The sample is one the evidence of an assumed EXs bank names, with its drum flag and number.
    bool provedByAssumedEXs(const CompactPCGReference& reference) const {
        if (!manifest_.assumedEXs) {
            return false;
        }
        return std::any_of(
            manifest_.assumedEXs->begin(), manifest_.assumedEXs->end(), [&](const AssumedEXsBank& bank) {
                return bank.bankUUID == reference.bank.canonicalHex() &&
                       std::any_of(bank.evidenceLines.begin(), bank.evidenceLines.end(),
                                   [&](const std::string& line) {
                                       const std::optional<AssumedEXsEvidence> evidence =
                                           AssumedEXsBank::parsed(line);
                                       // A line that does not parse, or that lacks the drum flag
                                       // or the number, proves nothing, so a reference resting on
                                       // such lines alone is refused.
                                       return evidence && evidence->isDrum && evidence->number &&
                                              *evidence->isDrum == reference.drum &&
                                              *evidence->number == reference.number;
                                   });
            });
    }

    void checkScripts(const std::vector<std::string>& collection) const {
        // These two scripts must exist; a third, named by the stem alone, is compared only if
        // present. Each must hold the same lines in the same order, since vectors and not sets are
        // compared.
        std::vector<fs::path> scripts{folder_ / (stem_ + "_UserBank.KSC"), folder_ / kCollectionScript};
        if (existsByPlainName(folder_, stem_ + ".KSC")) {
            scripts.push_back(folder_ / (stem_ + ".KSC"));
        }
        for (const fs::path& script : scripts) {
            requirePackage(collectionScriptLines(script) == collection);
        }
    }

    // Builds the list of files the manifest accounts for and requires the folder to hold exactly
    // these. Unlike the comparison with the checksum document, this also catches a stray file that
    // was given a checksum.
    void checkFileSet() const {
        std::set<std::string> expected{stem_ + ".PCG",
                                       stem_ + "_UserBank.KSC",
                                       std::string(kCollectionScript),
                                       std::string(kManifestName),
                                       std::string(kReadMeName),
                                       std::string(ExportFileChecksum::kDocumentName)};
        if (manifest_.reviewSHA256) {
            expected.insert(ExportReviewReport::kDocumentName);
            expected.insert(ExportReviewReport::kTextName);
            ExportReviewReport::verify(folder_, *manifest_.reviewSHA256, pcg_.data,
                                       ExportReviewReport::ReadBack::compactSet);
        }
        if (existsByPlainName(folder_, stem_ + ".KGE")) {
            // The result is dropped: the call is made so that a KGE file which cannot be read
            // stops the verification, even when no examined object needs it.
            KGEBankReader::read(folder_ / (stem_ + ".KGE"));
            expected.insert(stem_ + ".KGE");
        }
        if (existsByPlainName(folder_, stem_ + ".KSC")) {
            expected.insert(stem_ + ".KSC");
        }
        if (existsByPlainName(folder_, kTestPlanName)) {
            expected.insert(std::string(kTestPlanName));
        }
        std::set<std::string> sampleFiles;
        for (const CompactBankMapping& bank : manifest_.banks) {
            for (const CompactFileMapping& file : bank.files) {
                expected.insert(file.path);
                sampleFiles.insert(file.path);
            }
            expected.insert("Samples/" + bank.stem + ".KSC");
            expected.insert("Samples/" + bank.stem + "_UserBank.KSC");
        }
        const std::set<std::string> found = listedPaths(folder_, writerLock_);
        requirePackage(found == expected);
        std::set<std::string> foundSamples;
        for (const std::string& path : found) {
            // The upper-case copy serves only the ending, so "a.ksc" counts as a script too; the
            // path itself is kept as found.
            const std::string upper = uppercased(path);
            if (path.starts_with("Samples/") && !upper.ends_with(".KSC")) {
                foundSamples.insert(path);
            }
        }
        // A second comparison is needed because the first merges all names. A bank file mapped to
        // "README.txt", for example, would vanish among the expected names, but here it is missing
        // from the files found under "Samples/".
        requirePackage(foundSamples == sampleFiles);
    }

    // Held by reference, so the path given to the constructor must outlive this object.
    const fs::path& folder_;
    std::optional<std::string_view> writerLock_;
    CompactSetManifest manifest_;
    std::set<std::string> listedWithDocument_;
    std::string stem_;
    PCGFile pcg_;
    std::vector<PCGSlotSummary> slots_;
    std::set<PCGObjectAddress> allObjects_;
    std::vector<PCGObjectAddress> examinedPrograms_;
    std::vector<PCGObjectAddress> objectsToExamine_;
    std::set<std::string> verifiedEXs_;
    // References into the set's own user banks, without those into verified EXs banks; filled by
    // checkReferences() and handed to verifySampleBanks().
    std::vector<CompactPCGReference> bankReferences_;
};

// A compact set proven once in an operation, remembered under its folder's listing.
struct RememberedCompactSet {
    CompactSetManifest manifest;
};

// Appends every entry below `folder` (relative path, kind and, for a file, its operation stamp), passing over
// `writerLock` at the top. False when anything there has no stamp or is neither file nor folder: such a
// folder is read afresh every time.
bool appendListing(const fs::path& folder, const std::string& relative,
                   std::optional<std::string_view> writerLock, std::vector<std::string>& entries) {
    std::error_code error;
    // The iterator reports through the error code, so a folder that cannot be opened skips the
    // loop and gives false at the end, as does a failure midway.
    for (fs::directory_iterator each(folder, error), end; !error && each != end; each.increment(error)) {
        const std::string name = each->path().filename().string();
        if (relative.empty() && writerLock && name == *writerLock) {
            continue;
        }
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct ::stat status {};
        // The entry itself is examined, not what it points to. A link is therefore neither folder
        // nor regular file, gets no stamp and makes the listing unusable as a key.
        if (::lstat(each->path().c_str(), &status) != 0) {
            return false;
        }
        if (S_ISDIR(status.st_mode)) {
            // The folder gets an entry of its own, so an empty one still shows in the key, and the
            // closing slash tells it from a file of that name.
            entries.push_back(path + "/");
            // No lock name is passed down: a file with that name in a subfolder is an ordinary
            // entry.
            if (!appendListing(each->path(), path, std::nullopt, entries)) {
                return false;
            }
            continue;
        }
        const std::optional<std::string> stamp =
            S_ISREG(status.st_mode) ? FileHashScope::operationStampAt(each->path(), status) : std::nullopt;
        if (!stamp) {
            return false;
        }
        entries.push_back(path + "\n" + *stamp);
    }
    return !error;
}

// The memo key of the folder as it is now: every path in it with its file stamps. The read-back reads
// nothing outside the folder and no file but those listed, so an equal key means an equal result, wherever
// the folder has moved meanwhile (a rename leaves the stamps of the files inside as they were).
std::optional<std::string> listingKey(const fs::path& folder, std::optional<std::string_view> writerLock) {
    std::vector<std::string> entries;
    if (!appendListing(folder, "", writerLock, entries)) {
        return std::nullopt;
    }
    // Directory iteration has no defined order, so without sorting the same folder could give
    // different keys.
    std::ranges::sort(entries);
    std::string key;
    for (const std::string& entry : entries) {
        key += entry;
        // A path cannot contain a null character, so this ends each entry without ambiguity.
        key += '\0';
    }
    return key;
}

} // namespace

CompactSetManifest verify(const fs::path& folder, std::optional<std::string_view> writerLock) {
    // The writer reads its set back, and a merge or delivery around it proves the same set before and after
    // its own work: within one operation an unchanged folder is read back once.
    FileHashEvidence* evidence = FileHashScope::current();
    // No scope means no memory to share, so the folder is not even listed and the full read-back
    // runs.
    const std::optional<std::string> key =
        evidence != nullptr ? listingKey(folder, writerLock) : std::nullopt;
    if (key) {
        if (std::optional<RememberedCompactSet> remembered =
                evidence->remembered<RememberedCompactSet>(*key)) {
            // A remembered result skips the read-back with its cancellation points, so
            // cancellation is looked for here instead.
            throwIfCancelled();
            return std::move(remembered->manifest);
        }
    }
    CompactSetManifest manifest = PackageReadBack(folder, writerLock).run();
    // A folder that changed while it was read back stands for no state of it.
    if (key && listingKey(folder, writerLock) == key) {
        evidence->remember(*key, RememberedCompactSet{manifest});
    }
    return manifest;
}

} // namespace tessaro::CompactInstrumentExporter
