/*
 * Works out what an export would change on the instrument. OverviewReader derives an export view
 * of the stored project, collects the objects its slots demand, and lists the edits and decisions
 * that concern exported objects. It then reads the base PCG from disk, where impactOf turns the
 * catalog and chunks into bank numbers and bankGroups splits them into replaced and retained
 * labels. ExportOverview::bankImpact uses the same last stage for bytes already in memory. The
 * demands must be collected before edits are listed, because isExported looks objects up in that
 * result.
 */
#include "Review/ExportOverview.h"

#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Dependencies/ExportReviewProjection.h"
#include "Dependencies/TargetDemandCollection.h"
#include "Document/EmptySetTargetError.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectSoundName.h"
#include "PCG/PCGBankLabels.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/ValidatedPCGReads.h"
#include "Review/ExportReviewDecisions.h"
#include "Services/AnalysisWorkGate.h"
#include "Services/FileHashEvidence.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Latin1.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace tessaro {

namespace {

constexpr std::size_t kOverviewNameBytes = 24;
// The bank code is four bytes at offset 8, so 12 bytes is the shortest payload that still holds
// it.
constexpr std::size_t kOverviewSecondaryBankHeaderBytes = 12;
constexpr std::size_t kOverviewSecondaryBankCodeOffset = 8;
// Code 0 is bank 0; codes from here upward continue with bank 1, so 0x20000 gives 1 and 0x2000D
// gives 14.
constexpr std::uint32_t kOverviewFirstUserSecondaryCode = 0x20000;
constexpr std::int64_t kOverviewLastSecondaryBank = 14;

// Positions inside a slot's raw record; slotPlaysCombi reads them only after the record length has
// matched kOverviewSlotRecordBytes.
constexpr std::size_t kOverviewSlotKindByte = 24;
constexpr std::size_t kOverviewSlotBankByte = 25;
constexpr std::size_t kOverviewSlotIndexByte = 26;
constexpr std::uint8_t kOverviewSlotKindMask = 0x03;
constexpr std::uint8_t kOverviewSlotBankMask = 0x1F;
constexpr std::size_t kOverviewSlotRecordBytes = 542;

// This order is the order of the groups that bankGroups returns, and the list is also what
// exportOverviewBankKindFromString searches. A new kind has to be added here as well as to banksOf
// and toString.
constexpr std::array kOverviewBankKinds{ExportOverviewBankKind::program, ExportOverviewBankKind::combi,
                                        ExportOverviewBankKind::drumKit,
                                        ExportOverviewBankKind::waveSequence};

// Hashes a source and address pair for exportedObjects_. The shift keeps the two halves from being
// combined symmetrically; collisions do no harm, since the set still compares the whole pair.
struct OverviewObjectHash {
    std::size_t operator()(const std::pair<UUID, PCGObjectAddress>& object) const noexcept {
        return std::hash<UUID>{}(object.first) ^ (std::hash<PCGObjectAddress>{}(object.second) << 1);
    }
};

// The banks of a kind with their labels, in bank order.
std::vector<std::pair<std::int64_t, std::string>> banksOf(ExportOverviewBankKind kind) {
    std::vector<std::pair<std::int64_t, std::string>> banks;
    switch (kind) {
    case ExportOverviewBankKind::program:
        for (std::int64_t bank = 0; bank <= 30; ++bank) {
            // Built-in program banks get no label here, so they appear neither as replaced nor as
            // retained.
            if (!isBuiltInProgramBank(bank)) {
                banks.emplace_back(bank, PCGBankLabels::objectBankLabel(PCGObjectKind::program, bank));
            }
        }
        break;
    case ExportOverviewBankKind::combi:
        for (std::int64_t bank = 0; bank <= 13; ++bank) {
            banks.emplace_back(bank, PCGBankLabels::objectBankLabel(PCGObjectKind::combi, bank));
        }
        break;
    case ExportOverviewBankKind::drumKit:
    case ExportOverviewBankKind::waveSequence:
        for (std::int64_t bank = 0; bank <= kOverviewLastSecondaryBank; ++bank) {
            // The label is dereferenced without a test, so the loop bound must not go beyond the
            // banks that have one.
            banks.emplace_back(bank, std::string(*PCGBankLabels::secondaryBankLabel(bank)));
        }
        break;
    }
    return banks;
}

// Programs and combis are taken from the catalog, drum kits and wave sequences from their bank
// chunks, set lists and global settings from the mere presence of a chunk. The caller validates
// the chunk tree first.
ExportOverviewBankImpact impactOf(const PCGChunk& root, ByteView data,
                                  const std::vector<PCGCatalogEntry>& catalog) {
    // Sets, because a bank with many catalog entries must be marked just once.
    std::map<ExportOverviewBankKind, std::set<std::int64_t>> replaced;
    for (const PCGCatalogEntry& entry : catalog) {
        replaced[entry.address.kind == PCGObjectKind::program ? ExportOverviewBankKind::program
                                                              : ExportOverviewBankKind::combi]
            .insert(entry.address.bankID);
    }
    const std::array<std::pair<std::string_view, PCGSecondaryKind>, 2> containers{
        {{"DKT1", PCGSecondaryKind::drumKit}, {"WSQ1", PCGSecondaryKind::waveSequence}}};
    for (const auto& [tag, kind] : containers) {
        for (const PCGChunk& container : root.children) {
            if (container.tag != tag) {
                continue;
            }
            for (const PCGChunk& bankChunk : container.children) {
                // Checked before the code is read, so that the four bytes at offset 8 lie within
                // this chunk's payload and not in whatever follows it.
                if (bankChunk.payloadBytes < kOverviewSecondaryBankHeaderBytes) {
                    throw PCGSetListError::unsupportedLayout();
                }
                const std::uint32_t code =
                    BigEndian::u32(data, bankChunk.payloadOffset() + kOverviewSecondaryBankCodeOffset);
                // The subtraction is done in 64 bits, so a code between 1 and 0x1FFFF becomes zero
                // or negative instead of wrapping: code 5 gives -131066 and is refused below.
                const std::int64_t bank =
                    code == 0 ? 0 : static_cast<std::int64_t>(code) - kOverviewFirstUserSecondaryCode + 1;
                if (bank < 0 || bank > kOverviewLastSecondaryBank) {
                    throw PCGSetListError::unsupportedLayout();
                }
                // The record itself is not used. Reading index 0 lets a bank whose first record
                // cannot be read fail here, before the bank is marked as replaced.
                PCGSecondaryReader::record({kind, bank, 0}, data, root);
                replaced[kind == PCGSecondaryKind::drumKit ? ExportOverviewBankKind::drumKit
                                                           : ExportOverviewBankKind::waveSequence]
                    .insert(bank);
            }
        }
    }
    ExportOverviewBankImpact impact;
    // Kinds without a marked bank still get a group, with all their labels in the retained list.
    impact.banks = ExportOverview::bankGroups(replaced);
    impact.replacesSetlists =
        std::ranges::any_of(root.children, [](const PCGChunk& c) { return c.tag == "SLS1"; });
    impact.replacesGlobal =
        std::ranges::any_of(root.children, [](const PCGChunk& c) { return c.tag == "GLB1"; });
    return impact;
}

// Names the parts of a sound that an edit touches. Tempo, volume, KARMA and the effect switches
// are compared with the settings read from the expected record; the name, the lists and the
// overrides count as soon as they are present.
std::vector<std::string> soundEditLabels(const SoundCommonSettings& was, const SoundCommonSettings& now) {
    // An absent list and an empty one both mean that nothing was edited.
    const auto notEmpty = [](const auto& list) { return list && !list->empty(); };
    std::vector<std::string> labels;
    if (now.nameOverride) {
        labels.emplace_back("Name");
    }
    if (now.tempo != was.tempo) {
        labels.emplace_back("Tempo");
    }
    if (now.masterVolume != was.masterVolume) {
        labels.emplace_back("Lautstärke");
    }
    // Two settings share one label, so changing both still gives a single entry.
    if (now.karmaEnabled != was.karmaEnabled || now.karmaLatch != was.karmaLatch) {
        labels.emplace_back("KARMA");
    }
    if (now.disabledDrumTrack == true) {
        labels.emplace_back("Drum Track");
    }
    if (notEmpty(now.disabledSampleZones) || notEmpty(now.disabledEXiSampleZones)) {
        labels.emplace_back("Fehlende Sample-Zonen auf Off setzen");
    }
    // This text and the one for frozen offsets below are also used by addToneDecisions. They must
    // stay the same in both places for equal decisions to read alike.
    if (notEmpty(now.forcedToneOffsets) || notEmpty(now.forcedEXiTone)) {
        labels.emplace_back("Deaktivieren · Klangänderung möglich");
    }
    if (notEmpty(now.frozenToneOffsets)) {
        labels.emplace_back("Zuweisung abschalten · Klang erhalten");
    }
    if (now.effectsEnabled != was.effectsEnabled || now.masterReturns != was.masterReturns ||
        notEmpty(now.effectOverrides)) {
        labels.emplace_back("Effekte");
    }
    if (notEmpty(now.parameterChanges)) {
        labels.emplace_back("Parameter");
    }
    return labels;
}

// Goes by which fields the edit sets and compares nothing with the old timbre. An edit that moves
// the pan but repeats the present volume therefore gets both labels.
std::vector<std::string> timbreEditLabels(const CombiTimbreEdit& edit) {
    std::vector<std::string> labels;
    if (edit.statusCode) {
        // Status code 0 has its own label; every other code is shown as a plain status change.
        labels.emplace_back(*edit.statusCode == 0 ? "Off" : "Status");
    }
    if (edit.muted) {
        // The field has three states: absent gives no label, true gives Mute and false gives Play.
        labels.emplace_back(*edit.muted ? "Mute" : "Play");
    }
    if (edit.solo) {
        labels.emplace_back("Solo");
    }
    if (edit.program) {
        labels.emplace_back("Program");
    }
    if (edit.volume) {
        labels.emplace_back("Lautstärke");
    }
    if (edit.pan) {
        labels.emplace_back("Pan");
    }
    if (edit.transpose) {
        labels.emplace_back("Transpose");
    }
    if (edit.busCode || edit.useDrumKitBus) {
        labels.emplace_back("Output");
    }
    // Channel, key range and velocity range are summed up in one label, however many of the five
    // fields are set.
    if (edit.midiChannelCode || edit.keyLow || edit.keyHigh || edit.velocityLow || edit.velocityHigh) {
        labels.emplace_back("Timbres");
    }
    return labels;
}

// Tells whether a slot's raw bytes select this combi. The length test comes first and protects the
// three byte reads. With bytes 0x04, 0x23 and 0x07 at offsets 24 to 26, the masks leave kind 0,
// bank 3 and index 7. The kind of the given address is not tested, so callers must pass a combi.
bool slotPlaysCombi(const DraftSlot& slot, const PCGObjectAddress& combi) {
    const Bytes& raw = slot.rawSlot;
    return raw.size() == kOverviewSlotRecordBytes &&
           (raw[kOverviewSlotKindByte] & kOverviewSlotKindMask) == 0 &&
           (raw[kOverviewSlotBankByte] & kOverviewSlotBankMask) == combi.bankID &&
           raw[kOverviewSlotIndexByte] == combi.index;
}

// Holds the state of one overview run. Edits are taken from the export view, while review
// decisions, omitted slots, the base and the removed objects are taken from the stored project.
// Project and policy are held by reference and must outlive the reader.
class OverviewReader {
public:
    OverviewReader(const KronosProject& stored, const KarmaWaveformPolicy& policy)
        : stored_(stored), policy_(policy), exported_(ExportReview::projectForExport(stored)),
          setlists_(exported_.analysisSetlists()) {}

    ExportOverview read() {
        // Has to come first: with an empty exportedObjects_, isExported would reject every object
        // that is not from the whole-set base.
        collectExportedObjects();
        ExportOverview overview;
        addSoundEdits(overview.changes);
        addTimbreEdits(overview.changes);
        addToneDecisions(overview.changes);
        addKarmaEntry(overview.changes);
        overview.omitted = ExportOverview::omittedEntries(stored_);
        // Everything above needs only the project; from here on the base PCG must be present and
        // readable, or the whole overview fails.
        const PCGFile base = PCGChunkReader::read(std::filesystem::path(baseLocation()));
        PCGSetListReader::validate(base.root, base.data);
        const std::vector<PCGCatalogEntry> catalog = PCGCatalogReader::entries(base.root, base.data);
        ExportOverviewBankImpact impact = impactOf(base.root, base.data, catalog);
        overview.banks = std::move(impact.banks);
        overview.replacesSetlists = impact.replacesSetlists;
        overview.replacesGlobal = impact.replacesGlobal;
        // Comes after the catalog is read, because the names of removed objects are looked up
        // there.
        addRemovedBaseObjects(catalog, overview.changes);
        overview.assumesEXs = stored_.exportReview && stored_.exportReview->assumeEXsAvailable == true;
        throwIfCancelled();
        return overview;
    }

private:
    void collectExportedObjects() {
        // Built once for the export view and shared by all slots.
        const DraftDependencyAnalyzer::ProjectAnalysis analysis(exported_);
        std::vector<std::vector<TargetDemand>> lists;
        for (const DraftSetlist& setlist : setlists_) {
            for (const DraftSlot& slot : setlist.slots) {
                lists.push_back(DraftDependencyAnalyzer::inspect(slot, analysis).demands);
            }
        }
        for (const TargetDemand& demand : TargetPlanner::mergeDemands(lists)) {
            exportedObjects_.emplace(demand.sourceVersionID, demand.sourceAddress);
        }
    }

    // Decides whether an edit or decision concerns something that reaches the set. Library aliases
    // are excluded first, even if a slot demands them.
    bool isExported(const UUID& source, const PCGObjectAddress& address) const {
        if (isLibraryAlias(exported_, source, address)) {
            return false;
        }
        // Objects of the whole-set base count as exported without being demanded, unless they were
        // removed. When the project has no such base the optional is empty and equals no source,
        // so the demand lookup decides.
        if (source == exported_.fullSetBaseSourceID) {
            const std::vector<PCGObjectAddress>& removed =
                address.kind == PCGObjectKind::program ? exported_.removedPrograms : exported_.removedCombis;
            return std::ranges::find(removed, address) == removed.end();
        }
        return exportedObjects_.contains({source, address});
    }

    void addSoundEdits(std::vector<ExportOverviewChange>& changes) const {
        for (const SoundControlEdit& edit : exported_.soundEdits) {
            if (!isExported(edit.sourceID, edit.address)) {
                continue;
            }
            const SoundCommonSettings was = SoundCommonSettings::read(edit.expectedRecord);
            // An edit that leaves the record byte for byte the same changes nothing on the
            // instrument and is not listed.
            if (edit.settings.applying(edit.expectedRecord) == edit.expectedRecord) {
                continue;
            }
            const std::string name = ProjectSoundName::name(edit.sourceID, edit.address, &exported_,
                                                            ExportOverview::recordName(edit.expectedRecord));
            changes.push_back(
                {name, edit.address, std::nullopt, soundEditLabels(was, edit.settings), edit.sourceID});
        }
    }

    void addTimbreEdits(std::vector<ExportOverviewChange>& changes) const {
        for (const CombiTimbreEdit& edit : exported_.combiEdits) {
            const PCGObjectAddress combi = edit.address();
            if (!isExported(edit.sourceID, combi)) {
                continue;
            }
            // A solo edit is kept even when applying it leaves the timbre bytes as they were.
            if (edit.applying(edit.expectedTimbre) == edit.expectedTimbre && !edit.solo) {
                continue;
            }
            const std::string name = ProjectSoundName::name(edit.sourceID, combi, &exported_,
                                                            combiFallbackName(edit.sourceID, combi));
            changes.push_back({name, combi, edit.timbre, timbreEditLabels(edit), edit.sourceID});
        }
    }

    // Takes the name of the first slot, in set-list order, that comes from this source and plays
    // the combi. A combi reached by no such slot is simply called "Combi".
    std::string combiFallbackName(const UUID& source, const PCGObjectAddress& combi) const {
        for (const DraftSetlist& setlist : setlists_) {
            for (const DraftSlot& slot : setlist.slots) {
                if (slot.sourceID == source && slotPlaysCombi(slot, combi)) {
                    return slot.name;
                }
            }
        }
        return "Combi";
    }

    void addToneDecisions(std::vector<ExportOverviewChange>& changes) const {
        // With no stored choice at all the section stays empty, so choices that would only come
        // from a default are not announced as decisions.
        if (!stored_.exportReview || stored_.exportReview->toneChoices.empty()) {
            return;
        }
        for (const ToneReviewCase& toneCase : ExportReviewInventory::controllerCases(stored_)) {
            if (!isExported(toneCase.sourceID, toneCase.owner)) {
                continue;
            }
            const ToneReviewChoice choice = ExportReview::choice(toneCase, stored_);
            // Only the two disabling choices are listed; any other choice adds no entry.
            if (choice == ToneReviewChoice::disable) {
                changes.push_back({toneCase.name,
                                   toneCase.owner,
                                   toneCase.timbre,
                                   {"Zuweisung abschalten · Klang erhalten"},
                                   toneCase.sourceID});
            } else if (choice == ToneReviewChoice::forceDisable) {
                changes.push_back({toneCase.name,
                                   toneCase.owner,
                                   toneCase.timbre,
                                   {"Deaktivieren · Klangänderung möglich"},
                                   toneCase.sourceID});
            }
        }
    }

    // Adds at most one entry for the whole export, and only under the policy that omits waveform
    // changes.
    void addKarmaEntry(std::vector<ExportOverviewChange>& changes) const {
        if (policy_.policyCase() != KarmaWaveformPolicy::Case::omitWaveformChanges) {
            return;
        }
        const bool addsSounds = std::ranges::any_of(setlists_, [&](const DraftSetlist& setlist) {
            return std::ranges::any_of(setlist.slots, [&](const DraftSlot& slot) {
                // Without a whole-set base each slot differs from the empty optional, so a single
                // slot is enough. A project without slots gets no entry.
                return slot.sourceID != exported_.fullSetBaseSourceID;
            });
        });
        if (addsSounds) {
            changes.push_back({"",
                               std::nullopt,
                               std::nullopt,
                               {"KARMA-Wellenformwechsel bei neuen Klängen abschalten"},
                               std::nullopt});
        }
    }

    // Finds the file of the base PCG. The returned reference points into the stored project and
    // lives as long as it does.
    const std::string& baseLocation() const {
        const SourceVersion* base = nullptr;
        if (stored_.fullSetBaseSourceID) {
            const auto found =
                std::ranges::find(stored_.sources, *stored_.fullSetBaseSourceID, &SourceVersion::id);
            base = found == stored_.sources.end() ? nullptr : &*found;
        }
        // The export settings step in when no whole-set base is named or its source is not in the
        // list. A base that is found but has no location does not fall back; it ends in the error
        // below.
        if (base == nullptr && stored_.exportSettings) {
            base = &stored_.exportSettings->baseSource;
        }
        if (base == nullptr || !base->pcgLocationHint) {
            throw EmptySetTargetError::missingSource();
        }
        return *base->pcgLocationHint;
    }

    void addRemovedBaseObjects(const std::vector<PCGCatalogEntry>& catalog,
                               std::vector<ExportOverviewChange>& changes) const {
        // Removals refer to the contents of a whole-set base; without one the removed lists are
        // ignored.
        if (!stored_.fullSetBaseSourceID) {
            return;
        }
        std::vector<PCGObjectAddress> removed = stored_.removedPrograms;
        removed.insert(removed.end(), stored_.removedCombis.begin(), stored_.removedCombis.end());
        // Sorting the joined list makes the entries follow address order rather than the order in
        // which objects were removed.
        std::ranges::sort(removed);
        for (const PCGObjectAddress& address : removed) {
            const auto entry = std::ranges::find(catalog, address, &PCGCatalogEntry::address);
            const bool program = address.kind == PCGObjectKind::program;
            // A removed object that the base catalog does not contain is still listed, with an
            // empty name.
            changes.push_back({entry == catalog.end() ? std::string() : entry->name.str(),
                               address,
                               std::nullopt,
                               {program ? "Entfernte Programs" : "Combis", "Entfernen"},
                               *stored_.fullSetBaseSourceID});
        }
    }

    const KronosProject& stored_;
    const KarmaWaveformPolicy& policy_;
    // Must stay declared before setlists_, which is initialised from it; members are initialised
    // in declaration order.
    KronosProject exported_;
    std::vector<DraftSetlist> setlists_;
    // Source and address pairs demanded by the exported slots, filled by collectExportedObjects
    // and read by isExported.
    std::unordered_set<std::pair<UUID, PCGObjectAddress>, OverviewObjectHash> exportedObjects_;
};

} // namespace

std::string_view toString(ExportOverviewBankKind kind) noexcept {
    switch (kind) {
    case ExportOverviewBankKind::program:
        return "program";
    case ExportOverviewBankKind::combi:
        return "combi";
    case ExportOverviewBankKind::drumKit:
        return "drumKit";
    case ExportOverviewBankKind::waveSequence:
        return "waveSequence";
    }
    // Reached only by a value outside the enumerators.
    return "program";
}

// Searches by way of toString, so both directions share one set of texts. The match is exact,
// including upper and lower case.
std::optional<ExportOverviewBankKind> exportOverviewBankKindFromString(std::string_view text) noexcept {
    for (const ExportOverviewBankKind kind : kOverviewBankKinds) {
        if (toString(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

// Both scopes are locals of the gated call and are created before the reader, so they cover
// building the export view as well as reading the base PCG.
ExportOverview ExportOverview::read(const KronosProject& project, const KarmaWaveformPolicy& policy) {
    return AnalysisWorkGate::perform([&] {
        const FileHashScope hashes;
        const PCGReadScope reads;
        return OverviewReader(project, policy).read();
    });
}

ExportOverviewBankImpact ExportOverview::bankImpact(ByteView bytes) {
    const PCGChunk root = PCGChunkReader::read(bytes);
    PCGSetListReader::validate(root, bytes);
    return impactOf(root, bytes, PCGCatalogReader::entries(root, bytes));
}

std::vector<ExportOverviewBankGroup>
ExportOverview::bankGroups(const std::map<ExportOverviewBankKind, std::set<std::int64_t>>& replaced) {
    std::vector<ExportOverviewBankGroup> groups;
    for (const ExportOverviewBankKind kind : kOverviewBankKinds) {
        ExportOverviewBankGroup group{kind, {}, {}};
        const auto marked = replaced.find(kind);
        // The temporary list lives for the whole loop, and its labels are moved out of it. A
        // marked number that banksOf does not list is dropped without an error.
        for (auto& [bank, label] : banksOf(kind)) {
            const bool isReplaced = marked != replaced.end() && marked->second.contains(bank);
            (isReplaced ? group.replaced : group.retained).push_back(std::move(label));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

std::string ExportOverview::recordName(ByteView record) {
    ByteView name = record.subspan(0, std::min(record.size(), kOverviewNameBytes));
    // Cutting at the zero byte has to precede trimming: "Pad", two spaces, a zero and leftover
    // bytes become "Pad". Without a zero byte the search ends at the full length.
    name = name.subspan(
        0, std::min(name.size(), static_cast<std::size_t>(std::ranges::find(name, 0) - name.begin())));
    // Latin-1 blanks: space, no-break space and tab; line breaks are kept.
    const auto blank = [](std::uint8_t byte) { return byte == 0x20 || byte == 0xA0 || byte == 0x09; };
    while (!name.empty() && blank(name.front())) {
        name = name.subspan(1);
    }
    // A name made up of blanks is already empty after the first loop, so this one stops at once
    // and the result is an empty string.
    while (!name.empty() && blank(name.back())) {
        name = name.first(name.size() - 1);
    }
    return Latin1::decode(name);
}

std::vector<ReviewSlotLink> ExportOverview::omittedEntries(const KronosProject& project) {
    if (!project.exportReview || project.exportReview->omittedSlots.empty()) {
        return {};
    }
    // A set keeps the lookup per slot cheap. An omitted ID that no longer belongs to any slot
    // gives no link.
    const std::unordered_set<UUID> omitted(project.exportReview->omittedSlots.begin(),
                                           project.exportReview->omittedSlots.end());
    std::vector<ReviewSlotLink> links;
    for (const DraftSetlist& setlist : project.analysisSetlists()) {
        for (const PositionedSlot& positioned : setlist.positionedSlots()) {
            if (omitted.contains(positioned.slot.id)) {
                links.push_back({positioned.slot.id, setlist.id, setlist.name, positioned.position,
                                 positioned.slot.name});
            }
        }
    }
    return links;
}

} // namespace tessaro
