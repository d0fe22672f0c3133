/*
 * Works out which programs of the used combi variants can be taken from the whole-set base
 * instead. prepare() first rules out projects by their stored state alone; a Preparation then
 * reads the base once, reads each candidate variant against it and gathers the matches in one map.
 * Fingerprints are verified before and after the reading, so a file that changes in between ends
 * the run with an exception instead of a map built from mixed states.
 */
#include "SoundEditing/BaselineVariantReferences.h"

#include "Document/ProjectCombiEditor.h"
#include "Document/ProjectCombiVariant.h"
#include "Document/ProjectSoundEditor.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGTimbreSettings.h"
#include "Project/SourceFingerprint.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace tessaro::BaselineVariantReferences {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBaselineStatusByte = 2; // bits 5–7 of a timbre block
constexpr std::size_t kBaselineMuteByte = 34;  // bit 7
constexpr std::uint8_t kBaselineMuteBit = 0x80;
constexpr std::int64_t kBaselineStatusINT = 1;
constexpr std::int64_t kBaselineStatusBTH = 2;

// Returns a pointer into project.sources, valid while that list is unchanged, or null for an
// unknown id.
const SourceVersion* sourceWithID(const KronosProject& project, const UUID& id) {
    const auto found = std::ranges::find(project.sources, id, &SourceVersion::id);
    return found == project.sources.end() ? nullptr : &*found;
}

// The program addresses that the combi record's timbres play.
void collectPlayedPrograms(ByteView combi, std::unordered_set<PCGObjectAddress>& programs) {
    for (std::size_t timbre = 0; timbre < PCGCombiReader::kTimbres; ++timbre) {
        const std::size_t block =
            PCGCombiReader::kTimbreBlocksOffset + PCGTimbreSettings::kBlockBytes * timbre;
        // A status byte of 0x45 gives 2 and counts as played, unless bit 7 of the block's mute
        // byte is set.
        const std::int64_t status = combi[block + kBaselineStatusByte] >> 5;
        const bool muted = (combi[block + kBaselineMuteByte] & kBaselineMuteBit) != 0;
        if ((status == kBaselineStatusINT || status == kBaselineStatusBTH) && !muted) {
            programs.insert({PCGObjectKind::program, combi[block + 1], combi[block]});
        }
    }
}

// Serves a single run: it refers to the caller's project and base, which must outlive it, and
// run() moves the collected map out.
class Preparation {
public:
    // Dereferences the base's PCG location, which prepare() has checked beforehand.
    Preparation(const KronosProject& project, const SourceVersion& base)
        : project_(project), base_(base), basePCG_(*base.pcgLocationHint) {}

    std::unordered_map<LibraryObjectID, PCGObjectAddress> run() {
        ProjectCombiVariant::validate(project_);
        SourceFingerprint::verify(base_, basePCG_);
        // Must stand before the loop, since addReferences() compares each variant with this
        // snapshot.
        baseSnapshot_ =
            std::make_unique<PCGInspectionSnapshot>(basePCG_, PCGInspectionSnapshot::SlotSummaries::omit);
        std::unordered_set<UUID> used;
        for (const DraftSlot* slot : project_.analysisSlots()) {
            used.insert(slot->sourceID);
        }
        for (const SourceVersion& variant : project_.sources) {
            if (!variant.combiVariant || !used.contains(variant.id)) {
                continue;
            }
            throwIfCancelled();
            addReferences(variant);
        }
        // The base was read before the variants, so this second check covers the whole time spent
        // on them.
        SourceFingerprint::verify(base_, basePCG_);
        return std::move(references_);
    }

private:
    // Climbs the parent links, so a variant of a variant counts too: with C copied from B and B
    // from the base, the second step succeeds. A missing parent, or one that is no combi variant,
    // ends the climb with false.
    bool descendsFromBase(const SourceVersion& variant) const {
        std::optional<UUID> current = variant.combiVariant->parentSourceID;
        while (current) {
            if (*current == base_.id) {
                return true;
            }
            const SourceVersion* parent = sourceWithID(project_, *current);
            if (parent == nullptr || !parent->combiVariant) {
                return false;
            }
            current = parent->combiVariant->parentSourceID;
        }
        return false;
    }

    void addReferences(const SourceVersion& variant) {
        // These checks need no file access and so come before the PCG is opened. The base has a
        // content fingerprint by now, so a variant without one cannot match.
        if (!variant.contentFingerprint || variant.contentFingerprint != base_.contentFingerprint ||
            variant.metadataFingerprint != base_.metadataFingerprint || !variant.pcgLocationHint ||
            !descendsFromBase(variant)) {
            return;
        }
        const fs::path pcg(*variant.pcgLocationHint);
        SourceFingerprint::verify(variant, pcg);
        const PCGInspectionSnapshot snapshot(pcg, PCGInspectionSnapshot::SlotSummaries::omit);
        // Matching fingerprints are not taken as proof; the validated bytes themselves must agree.
        if (!snapshot.hasSameValidatedBytes(*baseSnapshot_)) {
            return;
        }
        const PCGObjectAddress& combiAddress = variant.combiVariant->address;
        const Bytes combi = snapshot.record(combiAddress);
        const Bytes sounded =
            ProjectSoundEditor::apply(project_.soundEdits, variant.id, combiAddress, combi, combi);
        // The combi edits build on the sound-edited bytes, while the untouched record is still
        // passed beside them.
        const Bytes edited =
            ProjectCombiEditor::apply(project_.combiEdits, variant.id, combiAddress, combi, sounded);
        std::unordered_set<PCGObjectAddress> programs;
        // Both states count: if an edit switches a timbre from one program to another, both are
        // candidates. The set keeps a program played in both from being checked twice.
        collectPlayedPrograms(combi, programs);
        collectPlayedPrograms(edited, programs);
        for (const PCGObjectAddress& program : programs) {
            if (shared(variant, program, snapshot)) {
                references_.emplace(LibraryObjectID{variant.id, program}, program);
            }
        }
        SourceFingerprint::verify(variant, pcg);
    }

    // Whether the base holds the variant's program `program` exactly as the variant exports it.
    bool shared(const SourceVersion& variant, const PCGObjectAddress& program,
                const PCGInspectionSnapshot& snapshot) const {
        if (!program.isSupportedSource()) {
            return false;
        }
        const LibraryObjectID identity{variant.id, program};
        // An entry rules the program out in two ways: it is this very program of the variant, or
        // it is placed at the same address, whichever source it comes from.
        if (std::ranges::any_of(project_.libraryEntries, [&](const LibraryEntry& entry) {
                return entry.identity() == identity || entry.target == program;
            })) {
            return false;
        }
        // Such an edit would make the base's program differ from the variant's, although the PCG
        // bytes are equal.
        if (std::ranges::any_of(project_.soundEdits, [&](const SoundControlEdit& edit) {
                return edit.sourceID == base_.id && edit.address == program;
            })) {
            return false;
        }
        if (!snapshot.entry(program)) {
            return false;
        }
        const Bytes record = snapshot.record(program);
        // Compares results rather than looking for edits, so an edit that leaves every byte as it
        // was does not prevent sharing.
        return ProjectSoundEditor::apply(project_.soundEdits, variant.id, program, record, record) == record;
    }

    const KronosProject& project_;
    const SourceVersion& base_;
    fs::path basePCG_;
    std::unique_ptr<PCGInspectionSnapshot> baseSnapshot_;
    std::unordered_map<LibraryObjectID, PCGObjectAddress> references_;
};

} // namespace

std::unordered_map<LibraryObjectID, PCGObjectAddress> prepare(const KronosProject& project) {
    if (!project.fullSetBaseSourceID || !project.libraryRelocations.empty() ||
        !project.libraryRedirects.empty() || !project.removedPrograms.empty() || project.secondaryLibrary) {
        return {};
    }
    const SourceVersion* base = sourceWithID(project, *project.fullSetBaseSourceID);
    if (base == nullptr || !base->contentFingerprint || !base->archiveRelativePath ||
        !base->pcgLocationHint) {
        return {};
    }
    return Preparation(project, *base).run();
}

} // namespace tessaro::BaselineVariantReferences
