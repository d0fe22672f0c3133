/*
 * Proves a written merged set against its manifest, the bytes of the base PCG and the files in the
 * output directory; the first rule that does not hold ends the call through check(), and errors of
 * the readers pass through unchanged. verify() parses both PCGs into one MergeView, which the
 * later steps share and only read. The manifest is checked before anything is looked up by its
 * ids. After that, results feed forward: the free places go into the place check, the directly
 * played programs into the completeness and KARMA checks, and the proven sample references into
 * the check of the added-banks folder.
 */
#include "WholeSet/WholeSetMergeVerifier.h"

#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/CompactPCGReferences.h"
#include "Dependencies/ProgramUsage.h"
#include "Document/WholeSetExportError.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGDrumPatternReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ExportFileChecksum.h"
#include "Review/AssumedEXsVerification.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SampleBankResourceIndex.h"
#include "Samples/KSCText.h"
#include "Services/FileStager.h"
#include "Slots/PCGWorkingSetImport.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/Paths.h"
#include "Support/SafePath.h"
#include "Target/TargetInitSlots.h"
#include "Transfer/KGETransferPlan.h"
#include "WholeSet/WholeSetExporter.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <set>
#include <unordered_set>

namespace tessaro::WholeSetMergeVerifier {

namespace {

namespace fs = std::filesystem;

// Record fields the check reads (offsets inside a program or combi record).
constexpr std::size_t kMergeGEField = 1814;        // little-endian 16 bit, per KARMA module
constexpr std::size_t kMergeWaveformSwitch = 1833; // bit 7, per KARMA module
// Distance between the same field of two neighbouring modules. The waveform switch of a combi's
// four modules is therefore read at 1833, 2577, 3321 and 4065.
constexpr std::size_t kMergeModuleStride = 744;
// GE numbers from here up must have a record in the KGE file next to the PCG; lower numbers are
// not looked up.
constexpr std::int64_t kMergeFirstUserGE = 2048;
constexpr std::uint8_t kMergeWaveformBit = 0x80;
constexpr std::size_t kSetlistCount = 128;
constexpr std::int64_t kFixedBankFirst = 6; // programs of banks 6–16 exist in every instrument
constexpr std::int64_t kFixedBankLast = 16;
constexpr std::int64_t kFixedBankIndices = 128;
constexpr std::size_t kMostCollectionBytes = 8 * 1024 * 1024;

// Every rule of this proof fails with the same error, so the exception does not tell which one was
// broken.
void check(bool condition) {
    if (!condition) {
        throw WholeSetExportError::invalidOutput();
    }
}

// Treats an absent manifest list as an empty one, so a manifest without the field passes the loops
// over it. The result is a copy, which lets a range-for iterate directly over the call.
template <typename Value>
std::vector<Value> orEmpty(const std::optional<std::vector<Value>>& values) {
    return values.value_or(std::vector<Value>{});
}

// Compares the count after removing duplicates with the original count: {A, B, A} leaves 2 of 3
// and fails, while an empty list passes with 0 of 0.
template <typename Value>
bool allDistinct(const std::vector<Value>& values) {
    return std::set<Value>(values.begin(), values.end()).size() == values.size();
}

// Both bank bounds are inclusive and indices run from 0 to 127: bank 16, index 127 qualifies, bank
// 17, index 0 does not. A combi never qualifies, whatever its bank.
bool isFixedProgram(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::program && address.bankID >= kFixedBankFirst &&
           address.bankID <= kFixedBankLast && address.index >= 0 && address.index < kFixedBankIndices;
}

// Bounds the loops that step through a record by kMergeModuleStride; a larger count for a program
// would read fields that are not its KARMA module.
std::size_t karmaModules(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::combi ? 4 : 1;
}

// The record of a catalogued program or combi of `data`.
ByteView recordOf(const PCGObjectAddress& address, ByteView data, const PCGChunk& root) {
    return CompactPCGReferences::locate(address, data, root).record(data);
}

// What the merge adds and what the kept set still plays.
struct MergeView {
    // Held by reference, so the manifest has to outlive the view; the map of bank pointers in
    // checkReferences() relies on the same lifetime.
    const WholeSetMergeManifest& merge;
    ByteView before;
    ByteView after;
    PCGChunk beforeRoot;
    PCGChunk afterRoot;
    // Programs and combis of the merge in one set. A catalogued address that is not in here counts
    // as kept from the base.
    std::set<PCGObjectAddress> added;
    std::set<PCGObjectAddress> catalog; // of the written PCG, equal to the base's
    // Kept apart from afterEntries although the addresses agree, because whether a place was free
    // is judged by what the base held there.
    std::vector<PCGCatalogEntry> baseEntries;
    std::vector<PCGCatalogEntry> afterEntries;
    std::vector<PCGSlotSummary> slots;

    // Passes an address the written set holds, or a program of the banks every instrument has.
    void require(const PCGObjectAddress& address) const {
        check(catalog.contains(address) || isFixedProgram(address));
    }
};

// Checks the manifest against itself only, without touching a file. Each added program or combi
// must lie in a released place, but not the reverse: a released place may stay unused.
void checkManifest(const WholeSetMergeManifest& merge) {
    check(merge.schemaVersion == 1);
    check(allDistinct(merge.programs) && allDistinct(merge.combis));
    const std::set<PCGObjectAddress> released(merge.released.begin(), merge.released.end());
    for (const std::vector<PCGObjectAddress>* list : {&merge.programs, &merge.combis}) {
        for (const PCGObjectAddress& address : *list) {
            check(released.contains(address));
        }
    }
    for (const PCGObjectAddress& address : merge.released) {
        check(address.isSupportedTarget());
    }
    std::set<std::string> targets;
    for (const CompactBankMapping& bank : merge.banks) {
        // Target ids must be unique because checkReferences() keys the banks by them, and its
        // emplace would silently keep just the first of two equal ids.
        check(targets.insert(bank.targetBankUUID).second);
    }
}

// Going through a set makes the comparison of two catalogues independent of the order of their
// entries.
std::set<PCGObjectAddress> addressesOf(const std::vector<PCGCatalogEntry>& entries) {
    std::set<PCGObjectAddress> addresses;
    for (const PCGCatalogEntry& entry : entries) {
        addresses.insert(entry.address);
    }
    return addresses;
}

// An inherited program is one the additions use where it already stands in the base. Its source
// and target must be the same place, the merge must not write there, and its record must be
// unchanged byte for byte.
void checkInherited(const MergeView& view) {
    const std::vector<WholeSetMergePlacement> inherited = orEmpty(view.merge.inheritedPrograms);
    std::set<std::pair<std::string, PCGObjectAddress>> seen;
    for (const WholeSetMergePlacement& placement : inherited) {
        // Uniqueness is by source id and address together: the same address may appear for two
        // sources, but not twice for one.
        check(seen.insert({placement.sourceID.toString(), placement.source}).second);
    }
    for (const WholeSetMergePlacement& placement : inherited) {
        check(placement.source == placement.target && placement.source.kind == PCGObjectKind::program &&
              placement.source.isSupportedSource() && !view.added.contains(placement.source));
        // The whole placement has to occur in the general list too, not merely its address.
        check(std::find(view.merge.placements.begin(), view.merge.placements.end(), placement) !=
              view.merge.placements.end());
        const ByteView base = recordOf(placement.source, view.before, view.beforeRoot);
        const ByteView written = recordOf(placement.source, view.after, view.afterRoot);
        // With both end iterators given, records of different length compare unequal instead of
        // being read past the end.
        check(std::equal(base.begin(), base.end(), written.begin(), written.end()));
    }
}

// The places the kept parts of the written set still play: slots outside the merge, the timbres of kept
// combis and the drum tracks of kept programs (`all`), and the same without what kept Init sounds play
// (`firm`): only those count against an Init place. Merge slots must play something the set holds.
struct ProtectedPlaces {
    std::set<PCGObjectAddress> all;
    std::set<PCGObjectAddress> firm;
};

// The programs and combis of the base that are automatically free by their name or contents.
std::set<PCGObjectAddress> automaticallyFree(const MergeView& view) {
    std::set<PCGObjectAddress> free;
    for (const PCGCatalogEntry& entry : view.baseEntries) {
        // Asked of the base bytes, not the written ones: a place the merge has filled would no
        // longer show the contents that made it free.
        if (TargetInitSlots::automaticallyFree(entry, view.before, view.beforeRoot)) {
            free.insert(entry.address);
        }
    }
    return free;
}

// Walks the slots first and the kept sounds second. `firm` stays a subset of `all`, since whatever
// enters it also enters `all`. `free` must come from automaticallyFree() on the same view.
ProtectedPlaces protectedReferences(const MergeView& view, const std::set<PCGObjectAddress>& free) {
    std::set<std::pair<std::int64_t, std::int64_t>> positions;
    for (const CompactSlotMapping& slot : view.merge.slots) {
        check(slot.setlist >= 0 && slot.setlist < 128 && slot.slot >= 0 && slot.slot < 128);
        // One set-list position can be mapped once only; a second mapping of, say, set list 3,
        // slot 17 fails here.
        check(positions.insert({slot.setlist, slot.slot}).second);
    }
    ProtectedPlaces places;
    for (const PCGSlotSummary& summary : view.slots) {
        // A slot without a reference plays nothing, so it neither protects a place nor has to be
        // resolved.
        if (!summary.reference) {
            continue;
        }
        const PCGObjectAddress address = summary.reference->address();
        // A slot written by the merge only has to play something that exists. It protects nothing,
        // because it is meant to play the added sounds.
        if (positions.contains({summary.setlist, summary.slot})) {
            view.require(address);
        } else {
            places.all.insert(address);
            places.firm.insert(address);
        }
    }
    for (const PCGCatalogEntry& entry : view.afterEntries) {
        // What an added sound plays does not protect a place either; otherwise an added combi
        // would block the added programs its own timbres use.
        if (view.added.contains(entry.address)) {
            continue;
        }
        const std::vector<PCGObjectAddress> played =
            TargetInitSlots::playedPrograms(entry, view.after, view.afterRoot);
        places.all.insert(played.begin(), played.end());
        // Looking up an address of the written set among the base's free places works because
        // verify() has already proven both catalogues equal. A kept sound in a free place thus
        // contributes to `all` alone.
        if (!free.contains(entry.address)) {
            places.firm.insert(played.begin(), played.end());
        }
    }
    return places;
}

// An added sound may take a place that something kept still plays only when the user released exactly
// that place, or when the place is an Init slot that no kept sound of its own is played through.
void checkProtectedPlaces(const MergeView& view, const std::set<PCGObjectAddress>& free,
                          const ProtectedPlaces& protectedPlaces) {
    const std::vector<PCGObjectAddress> authorised = orEmpty(view.merge.authorizedReplacements);
    const std::set<PCGObjectAddress> released(view.merge.released.begin(), view.merge.released.end());
    for (const PCGObjectAddress& address : authorised) {
        // An authorisation cannot widen the released places; it only lifts the protection from
        // some of them.
        check(released.contains(address));
    }
    for (const PCGObjectAddress& address : orEmpty(view.merge.libraryRoots)) {
        // Library roots are sounds the merge itself brings, so a root outside the added places
        // contradicts the manifest.
        check(view.added.contains(address));
    }
    const std::set<PCGObjectAddress> allowed(authorised.begin(), authorised.end());
    for (const PCGObjectAddress& address : view.added) {
        if (allowed.contains(address)) {
            continue;
        }
        // Example: an added program takes a place that is played just by a kept Init combi. If
        // that place was free in the base, `firm` lacks it and the check passes; if it was not
        // free, `all` holds it and the check fails unless the place was authorised.
        check(!(free.contains(address) ? protectedPlaces.firm : protectedPlaces.all).contains(address));
    }
}

// The added programs a slot of the merge plays directly, and the library roots among the programs.
std::set<PCGObjectAddress> performancePrograms(const MergeView& view) {
    std::set<PCGObjectAddress> performance;
    for (const PCGObjectAddress& address : ProgramUsage::performanceTargets(view.slots, view.merge.slots)) {
        performance.insert(address);
    }
    for (const PCGObjectAddress& address : orEmpty(view.merge.libraryRoots)) {
        // Library combis are left out here because the later checks take all added combis straight
        // from the manifest.
        if (address.kind == PCGObjectKind::program) {
            performance.insert(address);
        }
    }
    return performance;
}

// The added combis and the added programs played directly: the sounds whose KARMA settings count.
std::vector<PCGObjectAddress> karmaSounds(const MergeView& view,
                                          const std::set<PCGObjectAddress>& performance) {
    std::vector<PCGObjectAddress> sounds(view.merge.combis.begin(), view.merge.combis.end());
    for (const PCGObjectAddress& address : view.merge.programs) {
        if (performance.contains(address)) {
            sounds.push_back(address);
        }
    }
    return sounds;
}

// Makes sure the added sounds find the programs they play. Combis are followed through their
// timbres, directly played programs through their drum track. With the policy that omits waveform
// changes, the KARMA modules of these sounds are inspected as well.
void checkCompleteness(const MergeView& view, const std::set<PCGObjectAddress>& performance) {
    for (const PCGObjectAddress& address : view.merge.combis) {
        for (const PCGTimbreReference& timbre :
             PCGCombiReader::timbres(view.afterRoot, view.after, address.bankID, address.index)) {
            // Timbres that need no imported program are passed over, so their bank and index are
            // not required to resolve.
            if (timbre.requiresImportedProgram()) {
                view.require({PCGObjectKind::program, timbre.programBankID, timbre.programIndex});
            }
        }
    }
    for (const PCGObjectAddress& address : view.merge.programs) {
        if (performance.contains(address)) {
            view.require(PCGProgramMetadata::read(address, view.after, view.afterRoot).drumTrackProgram());
        }
    }
    // The switch bit is demanded to be clear under this one policy; with another policy its value
    // is left unjudged.
    if (view.merge.karmaWaveformPolicy != KarmaWaveformPolicy::omitWaveformChanges()) {
        return;
    }
    for (const PCGObjectAddress& address : karmaSounds(view, performance)) {
        const ByteView record = recordOf(address, view.after, view.afterRoot);
        for (std::size_t module = 0; module < karmaModules(address); ++module) {
            check((record[kMergeWaveformSwitch + kMergeModuleStride * module] & kMergeWaveformBit) == 0);
        }
    }
}

// Reads the banks the manifest calls retained back from the written set and indexes their contents
// by id, so that references can be proven against what is really there. With nothing retained it
// returns before any source is described.
std::map<std::string, SampleBankResourceIndex> retainedIndex(const MergeView& view, const fs::path& pcgFile) {
    std::map<std::string, SampleBankResourceIndex> index;
    const std::set<std::string> retained(view.merge.retainedBanks.begin(), view.merge.retainedBanks.end());
    if (retained.empty()) {
        return index;
    }
    // The written set as the single source of an otherwise empty project.
    const SourceVersion source = PCGWorkingSetImport::describedSource(pcgFile);
    KronosProject project;
    project.sources = {source};
    for (const SamplePackageBank& bank : ProjectSamplePackage::localBanks(project, source, retained)) {
        // The first bank found for an id is indexed and further ones with that id are skipped.
        if (retained.contains(bank.bankUUID) && !index.contains(bank.bankUUID)) {
            index.emplace(bank.bankUUID, SampleBankResourceIndex(bank));
        }
    }
    // Only retained ids enter the index, so equal sizes mean that each of them was found.
    check(index.size() == retained.size());
    return index;
}

bool isSamplingRAM(const CompactPCGReference& reference) {
    return reference.bank.domain().kind == SampleBankIdentity::Domain::Kind::samplingRAM;
}

// A manifest may name a retained RAM bank only if the base has a program that refers to sampling
// RAM. The bank must also be in the index, which means it has to be listed among the retained
// banks too.
void checkRetainedRAM(const MergeView& view, const std::map<std::string, SampleBankResourceIndex>& index) {
    if (!view.merge.retainedRAMBank) {
        return;
    }
    std::vector<PCGObjectAddress> programs;
    for (const PCGCatalogEntry& entry : view.baseEntries) {
        if (entry.address.kind == PCGObjectKind::program) {
            programs.push_back(entry.address);
        }
    }
    // Collected from the base bytes over its programs alone; references brought in by the
    // additions would prove nothing about the base.
    const std::vector<CompactPCGReference> references =
        CompactPCGReferences::collect(view.before, programs, {});
    check(std::any_of(references.begin(), references.end(), isSamplingRAM));
    check(index.contains(*view.merge.retainedRAMBank));
}

// Names a reference by where its two fields sit in the PCG. The slash keeps pairs apart that would
// otherwise run together: 1 and 23 give "1/23", 12 and 3 give "12/3".
std::string patchKey(std::int64_t bankBit, std::int64_t numberBit) {
    return fmt::format("{}/{}", bankBit, numberBit);
}

// Drum and stereo flags choose exactly one of four number sets. A number that exists only as a
// mono multisample therefore does not satisfy a stereo reference to it.
bool indexHolds(const SampleBankResourceIndex& index, const CompactPCGReference& reference) {
    const auto number = static_cast<std::uint32_t>(reference.number);
    if (reference.drum) {
        return reference.bank.stereo() ? index.stereoDrumSamples.contains(number)
                                       : index.drumSamples.contains(number);
    }
    return reference.bank.stereo() ? index.stereoMultisamples.contains(number)
                                   : index.multisamples.contains(number);
}

bool mapsTarget(const std::vector<CompactNumberMapping>& mappings, std::int64_t target) {
    return std::any_of(mappings.begin(), mappings.end(),
                       [&](const CompactNumberMapping& mapping) { return mapping.target == target; });
}

// The references of the additions that resolve through an added bank, each proven against its patch.
std::vector<CompactPCGReference> checkReferences(const MergeView& view,
                                                 const std::map<std::string, SampleBankResourceIndex>& index,
                                                 const fs::path& directory) {
    // Each reference takes the first route that fits: a confirmed assumed EXs bank, a ROM or EXs
    // bank, a retained bank, and finally an added bank with its patch. Only the last kind is
    // returned, and the order matters because the earlier routes end without asking for a patch.
    const std::vector<CompactPCGReference> references = CompactPCGReferences::collect(
        view.after, view.merge.programs, orEmpty(view.merge.secondaryLibraryRoots));
    std::map<std::string, const CompactBankMapping*> banks;
    for (const CompactBankMapping& bank : view.merge.banks) {
        banks.emplace(bank.targetBankUUID, &bank);
    }
    std::map<std::string, const CompactPCGPatch*> patches;
    for (const CompactPCGPatch& patch : view.merge.patches) {
        patches.emplace(patchKey(patch.bankBitOffset, patch.numberBitOffset), &patch);
    }
    // Two patches at the same bit offsets collapse into one map entry, so three patches with one
    // shared position leave two entries and fail.
    check(patches.size() == view.merge.patches.size());

    const std::vector<AssumedEXsBank> assumed = orEmpty(view.merge.assumedEXs);
    for (const AssumedEXsBank& bank : assumed) {
        check(view.merge.sourceFingerprints.has_value());
        const auto found = view.merge.sourceFingerprints->find(bank.sourceID.toString());
        // An assumption holds only for the source state it was made on: the fingerprint stored
        // with the bank must equal the one the manifest recorded for that source.
        check(found != view.merge.sourceFingerprints->end() && found->second == bank.sourceFingerprint);
    }
    std::set<std::string> excluded(view.merge.retainedBanks.begin(), view.merge.retainedBanks.end());
    for (const CompactBankMapping& bank : view.merge.banks) {
        excluded.insert(bank.targetBankUUID);
    }
    const std::set<std::string> confirmed = AssumedEXsVerification::verifiedIDs(assumed, directory, excluded);

    std::vector<CompactPCGReference> addedReferences;
    for (const CompactPCGReference& reference : references) {
        const SampleBankIdentity::Domain::Kind domain = reference.bank.domain().kind;
        const std::string& canonical = reference.bank.canonicalHex();
        // Comes before the domain test so that a confirmed bank must show evidence for this very
        // sample. A line naming multisample 12 does not cover drum sample 12, and a line that
        // cannot be parsed counts as none.
        if (confirmed.contains(canonical)) {
            const bool evidenced =
                std::any_of(assumed.begin(), assumed.end(), [&](const AssumedEXsBank& bank) {
                    return bank.bankUUID == canonical &&
                           std::any_of(bank.evidenceLines.begin(), bank.evidenceLines.end(),
                                       [&](const std::string& line) {
                                           const std::optional<AssumedEXsEvidence> evidence =
                                               AssumedEXsBank::parsed(line);
                                           return evidence && evidence->isDrum == reference.drum &&
                                                  evidence->number == reference.number;
                                       });
                });
            check(evidenced);
            continue;
        }
        // Other ROM and EXs references need neither a retained bank nor a patch.
        if (domain == SampleBankIdentity::Domain::Kind::rom ||
            domain == SampleBankIdentity::Domain::Kind::exs) {
            continue;
        }
        const bool ram = domain == SampleBankIdentity::Domain::Kind::samplingRAM;
        if (ram) {
            check(view.merge.retainedRAMBank.has_value());
        }
        // A sampling-RAM reference is looked up under the bank the manifest names for it, others
        // under their own canonical id.
        const std::string key = ram ? *view.merge.retainedRAMBank : canonical;
        if (const auto found = index.find(key); found != index.end()) {
            check(indexHolds(found->second, reference));
            // Once proven against a retained bank, the reference is done; it must not reach
            // addedReferences, whose size is compared with the patches below.
            continue;
        }
        // Sampling RAM can be served by the retained bank only, never by an added one.
        check(!ram);
        const auto bank = banks.find(canonical);
        const auto patch = patches.find(patchKey(reference.bankBit, reference.numberBit));
        check(bank != banks.end() && patch != patches.end());
        const CompactPCGPatch& recorded = *patch->second;
        // The patch is compared with the raw form of the bank id, while the bank itself was found
        // by its canonical form. Number, field width and drum flag must agree as well.
        check(recorded.targetBankUUID == reference.bank.rawHex() &&
              recorded.targetNumber == reference.number && recorded.numberWidth == reference.width &&
              recorded.drum == reference.drum);
        // The number must also be one the added bank assigned as a target, in the list that
        // matches the drum flag.
        check(mapsTarget(reference.drum ? bank->second->drumSamples : bank->second->multisamples,
                         recorded.targetNumber));
        addedReferences.push_back(reference);
    }
    // Every reference kept above has found its patch, so the count now exposes patches nothing
    // uses: five patches for four references fail.
    check(addedReferences.size() == patches.size());
    return addedReferences;
}

// The added-banks folder: the banks as recorded, the collection script naming them in order, nothing else.
void checkAddedBanks(const MergeView& view, std::span<const CompactPCGReference> addedReferences,
                     const fs::path& directory) {
    const fs::path folder = SafePath::relativeURL(view.merge.directory, directory);
    // Returns the lines the collection script must contain, after checking the banks in the folder
    // against the mappings and references.
    const std::vector<std::string> expected =
        CompactInstrumentExporter::verifySampleBanks(folder, view.merge.banks, addedReferences);
    const Bytes script = readWholeFile(SafePath::relativeURL("Additional.KSC", folder), kMostCollectionBytes);
    const std::string text = Latin1::decode(script);
    std::vector<std::string> lines;
    for (const std::string_view line : KSCText::lines(text)) {
        // Blank lines in the script do not count, but the order of the others does, since the two
        // lists are compared element by element.
        if (!line.empty()) {
            lines.emplace_back(line);
        }
    }
    check(lines == expected);

    std::set<std::string> files{"Additional.KSC"};
    for (const CompactBankMapping& bank : view.merge.banks) {
        for (const CompactFileMapping& file : bank.files) {
            files.insert(file.path);
        }
        // Each bank brings two scripts besides its mapped files; a stem "A" expects
        // "Samples/A.KSC" and "Samples/A_UserBank.KSC".
        files.insert("Samples/" + bank.stem + ".KSC");
        files.insert("Samples/" + bank.stem + "_UserBank.KSC");
    }
    const std::vector<std::string> present = ExportFileChecksum::inventoryPaths(folder);
    // Set equality finds missing and surplus files; the size comparison additionally catches a
    // path that is listed twice, which the set would hide.
    check(std::set<std::string>(present.begin(), present.end()) == files && present.size() == files.size());
}

// Proves two things about the KARMA GE file: it has a record for each user GE the added sounds
// select, and, where the manifest has a hash and the base file is at hand, nothing of the base's
// GEs was lost or altered.
void checkGEs(const MergeView& view, const std::set<PCGObjectAddress>& performance, const fs::path& pcgFile,
              const fs::path& directory) {
    std::set<std::int64_t> used;
    for (const PCGObjectAddress& address : karmaSounds(view, performance)) {
        const ByteView record = recordOf(address, view.after, view.afterRoot);
        for (std::size_t module = 0; module < karmaModules(address); ++module) {
            const std::size_t at = kMergeGEField + kMergeModuleStride * module;
            // Low byte first: bytes 0x05, 0x08 give 5 + 8 × 256 = 2053, a user GE, while 0xFF,
            // 0x07 give 2047, just below the limit.
            const std::int64_t number = record[at] | (static_cast<std::int64_t>(record[at + 1]) << 8);
            if (number >= kMergeFirstUserGE) {
                used.insert(number);
            }
        }
    }
    // The GE file is expected beside the PCG under the same stem, differing only in its extension.
    fs::path kge = pcgFile;
    kge.replace_extension("KGE");
    std::optional<std::map<std::int64_t, KGETransferPlan::Record>> written;
    // Read only on demand, so a set whose added sounds use no user GE passes this step without a
    // KGE file.
    if (!used.empty()) {
        written = KGETransferPlan::records(kge).records;
        for (const std::int64_t number : used) {
            check(written->contains(number));
        }
    }
    if (!view.merge.kgeSHA256) {
        return;
    }
    check(FileStager::hashFile(kge) == *view.merge.kgeSHA256);
    const fs::path baseKGE = directory / WholeSetExporter::kBaseKGEProof;
    // Without the proof copy of the base's GE file there is nothing to compare with, and the check
    // ends after the hash.
    if (!Paths::existsWithoutFollowing(baseKGE)) {
        return;
    }
    // Still empty when no added sound uses a user GE; the base's records have to be compared even
    // then.
    if (!written) {
        written = KGETransferPlan::records(kge).records;
    }
    // Runs over the base's records only, so the written file may hold further GEs but must keep
    // each of these with the same name and data.
    for (const auto& [number, record] : KGETransferPlan::records(baseKGE).records) {
        const auto found = written->find(number);
        check(found != written->end() && found->second.name == record.name &&
              found->second.data == record.data);
    }
}

// The base's user drum patterns survive, when both files end in "DPI1".
void checkPatterns(const MergeView& view) {
    // The emptiness tests come first because back() on an empty child list is undefined.
    if (view.beforeRoot.children.empty() || view.afterRoot.children.empty() ||
        view.beforeRoot.children.back().tag != "DPI1" || view.afterRoot.children.back().tag != "DPI1") {
        return;
    }
    const auto patternsOf = [](ByteView data, const PCGChunk& chunk) {
        // The reader gets the chunk including its header, hence the slice from the chunk's offset
        // over header plus payload.
        return PCGDrumPatternReader::read(
            slice(data, chunk.offset, PCGChunk::kHeaderBytes + chunk.payloadBytes));
    };
    const PCGDrumPatternSet base = patternsOf(view.before, view.beforeRoot.children.back());
    const PCGDrumPatternSet written = patternsOf(view.after, view.afterRoot.children.back());
    // One direction only: patterns added by the merge are allowed, whereas a base pattern must
    // keep its number, header and events.
    for (const auto& [number, pattern] : base) {
        const auto found = written.find(number);
        check(found != written.end() && found->second.header == pattern.header &&
              found->second.events == pattern.events);
    }
}

} // namespace

void verify(const WholeSetMergeManifest& merge, std::string_view pcg, ByteView before, ByteView after,
            const fs::path& directory) {
    checkManifest(merge);
    // Only the manifest and the two byte views are set here. The rest is filled in below in order
    // of dependence: roots, then catalogue entries, then the address sets derived from them.
    MergeView view{merge, before, after, {}, {}, {}, {}, {}, {}, {}};
    view.afterRoot = PCGChunkReader::read(after);
    view.beforeRoot = PCGChunkReader::read(before);
    view.afterEntries = PCGCatalogReader::entries(view.afterRoot, after);
    view.baseEntries = PCGCatalogReader::entries(view.beforeRoot, before);
    view.catalog = addressesOf(view.afterEntries);
    // A merge replaces contents in existing places, so the written PCG must catalogue exactly the
    // base's addresses. Later steps depend on this when they look up an address of one PCG in the
    // other.
    check(addressesOf(view.baseEntries) == view.catalog);
    view.added.insert(merge.programs.begin(), merge.programs.end());
    view.added.insert(merge.combis.begin(), merge.combis.end());

    checkInherited(view);
    // Collected as they are validated rather than read: a read would leave a copy of the whole set in the
    // operation's memo of validated reads, which nothing after this proof asks for.
    view.slots.reserve(kSetlistCount * kSetlistCount);
    PCGSetListReader::allSlots(view.afterRoot, after, [&](const PCGSlotSummary& slot) {
        view.slots.push_back(slot);
        return true;
    });
    // 128 set lists of 128 slots make 16,384 entries; a shorter list would leave slots out of the
    // protection check.
    check(view.slots.size() == kSetlistCount * kSetlistCount);
    const std::set<PCGObjectAddress> free = automaticallyFree(view);
    checkProtectedPlaces(view, free, protectedReferences(view, free));
    const std::set<PCGObjectAddress> performance = performancePrograms(view);
    checkCompleteness(view, performance);

    // The steps from here on also read files from the directory; those above work on the two PCGs
    // and the manifest alone.
    const fs::path pcgFile = SafePath::relativeURL(pcg, directory);
    const std::map<std::string, SampleBankResourceIndex> index = retainedIndex(view, pcgFile);
    checkRetainedRAM(view, index);
    const std::vector<CompactPCGReference> addedReferences = checkReferences(view, index, directory);
    checkAddedBanks(view, addedReferences, directory);
    checkGEs(view, performance, pcgFile, directory);
    checkPatterns(view);
}

} // namespace tessaro::WholeSetMergeVerifier
