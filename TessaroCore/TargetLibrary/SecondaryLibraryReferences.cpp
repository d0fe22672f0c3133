/*
 * Finds the programs and combis of the written set that reach one wave-sequence or drum-kit slot.
 * The owners are gathered from the planned placements and the base catalog, then passed one by one
 * to a UseWalk, which applies the project's edits to each record and collects the uses. Programs
 * are matched by the slot their references land on, while combis are checked just for timbres that
 * can switch the sample source. The walk indexes edits, aliases and copies up front and keeps
 * opened PCG files for later owners.
 */
#include "TargetLibrary/SecondaryLibraryReferences.h"

#include "Document/DraftDependencyError.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectCombiEditor.h"
#include "Document/ProjectSoundEditor.h"
#include "Document/SecondaryLibraryState.h"
#include "Document/WholeSetExportError.h"
#include "Library/LibraryEditor.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramSecondaryUses.h"
#include "PCG/PCGTimbreSettings.h"
#include "PCG/TargetPlanError.h"
#include "Support/Cancellation.h"
#include "Target/TargetUsageAddress.h"
#include "TargetLibrary/LibraryReferences.h"

#include <algorithm>
#include <fmt/format.h>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace tessaro::SecondaryLibraryEditor {

namespace {

constexpr std::string_view kDynamicProgramUse = "Tone Adjust · dynamischer Klangquellenwechsel zuerst prüfen";
// Offsets within one timbre block, not within the combi record.
constexpr std::size_t kUsesTimbreIndexByte = 0;
constexpr std::size_t kUsesTimbreBankByte = 1;
constexpr std::size_t kUsesTimbreStatusByte = 2; // bits 5–7
// A timbre with this bit set in its index byte is skipped, so the program numbers used run from 0
// to 127.
constexpr std::uint8_t kUsesNoProgramBit = 0x80;

// Program banks a timbre can play from: the internal banks 0–5 and the user banks 17–30.
bool playableProgramBank(std::int64_t bank) {
    // The bank comes from a raw byte and can be as high as 255. Bank 6, for example, makes the
    // timbre be skipped instead of looked up.
    return (bank >= 0 && bank <= 5) || (bank >= 17 && bank <= 30);
}

// The stored edits of one sound, so that each owner finds its own without a scan of every edit.
template <typename Edit>
using EditsBySound = std::unordered_map<LibraryObjectID, std::vector<Edit>>;

// Keeps references to the target and the project, so both must outlive it. Visit each owner once,
// since a second visit would report its uses again, then take the result with uses().
class UseWalk {
public:
    UseWalk(const PCGSecondaryAddress& target, const KronosProject& project, const UUID& baseID,
            const std::vector<PCGSecondaryCopy>& copies)
        : target_(target), project_(project), library_(project),
          state_(project.secondaryLibrary ? *project.secondaryLibrary : SecondaryLibraryState{baseID}) {
        // Every edit of a sound is kept, duplicates included, so that the editor's apply sees them
        // all and none is lost to the map.
        for (const SoundControlEdit& edit : project.soundEdits) {
            soundEdits_[{edit.sourceID, edit.address}].push_back(edit);
        }
        for (const CombiTimbreEdit& edit : project.combiEdits) {
            combiEdits_[{edit.sourceID, edit.address()}].push_back(edit);
        }
        // Remembers the redirected originals, which visit skips. A redirect without an effective
        // source marks nothing.
        for (const LibraryRedirect& redirect : project.libraryRedirects) {
            if (const std::optional<UUID> source = redirect.effectiveSource(baseID)) {
                aliases_.insert({*source, redirect.original});
            }
        }
        for (const PCGSecondaryCopy& copy : copies) {
            // When two copies name the same source object, the first target is kept.
            copies_.try_emplace({copy.sourceID, copy.source}, copy.target);
        }
    }

    // Opens a PCG on first request and hands out the held one afterwards. The snapshot lives
    // behind a pointer, so a returned reference stays valid while the map grows; visit and
    // visitCombi rely on this when a timbre opens another source.
    const PCGInspectionSnapshot& snapshot(const UUID& sourceID) {
        std::shared_ptr<const PCGInspectionSnapshot>& held = snapshots_[sourceID];
        if (!held) {
            const auto source = std::ranges::find(project_.sources, sourceID, &SourceVersion::id);
            if (source == project_.sources.end() || !source->pcgLocationHint) {
                throw DraftDependencyError::missingSource();
            }
            held = std::make_shared<const PCGInspectionSnapshot>(*source->pcgLocationHint,
                                                                 PCGInspectionSnapshot::SlotSummaries::omit);
        }
        return *held;
    }

    // Programs of engines other than HD-1 fall through without a use. An owner missing from its
    // catalog is an error here, whereas a missing timbre program is merely skipped.
    void visit(const LibraryObjectID& owner) {
        if (aliases_.contains(owner)) {
            return;
        }
        const PCGInspectionSnapshot& file = snapshot(owner.sourceID);
        const PCGCatalogEntry* entry = file.findEntry(owner.address);
        if (entry == nullptr) {
            throw TargetPlanError::invalidSourceAddress();
        }
        const Bytes record = edited(owner, file.record(owner.address));
        if (owner.address.kind == PCGObjectKind::combi) {
            visitCombi(owner, *entry, file.record(owner.address), record);
        } else if (entry->engine == PCGProgramEngine::hd1) {
            visitProgram(owner, *entry, record);
        }
    }

    // Callable on an rvalue only, because it moves the list out of the walk.
    std::vector<SecondaryLibraryUse> uses() && { return std::move(uses_); }

private:
    // The record with the sound's stored edit written in.
    Bytes edited(const LibraryObjectID& sound, const Bytes& raw) const {
        const auto found = soundEdits_.find(sound);
        if (found == soundEdits_.end()) {
            return raw;
        }
        // Both record arguments are the raw bytes, as no other edit has been applied yet; the
        // combi edits later receive the raw and the sound-edited record.
        return ProjectSoundEditor::apply(found->second, sound.sourceID, sound.address, raw, raw);
    }

    void visitCombi(const LibraryObjectID& owner, const PCGCatalogEntry& entry, const Bytes& raw,
                    const Bytes& soundEdited) {
        Bytes combi = soundEdited;
        if (const auto found = combiEdits_.find(owner); found != combiEdits_.end()) {
            combi = ProjectCombiEditor::apply(found->second, owner.sourceID, owner.address, raw, soundEdited);
        }
        for (std::size_t timbre = 0; timbre < PCGCombiReader::kTimbres; ++timbre) {
            const std::size_t start =
                PCGCombiReader::kTimbreBlocksOffset + PCGTimbreSettings::kBlockBytes * timbre;
            // A record too short for a whole block ends the loop, since every later block starts
            // further on.
            if (start + PCGTimbreSettings::kBlockBytes > combi.size()) {
                break;
            }
            const ByteView block = ByteView(combi).subspan(start, PCGTimbreSettings::kBlockBytes);
            // The shift leaves the top three bits: 0x45 gives 2 and is looked at, 0x65 gives 3 and
            // is skipped.
            const int status = block[kUsesTimbreStatusByte] >> 5;
            const std::uint8_t number = block[kUsesTimbreIndexByte];
            const std::int64_t bank = block[kUsesTimbreBankByte];
            if ((status != 1 && status != 2) || (number & kUsesNoProgramBit) != 0 ||
                !playableProgramBank(bank)) {
                continue;
            }
            // The timbre's bank and number count within the combi's own source. After the
            // redirects the program may belong to another source, so its snapshot is fetched
            // separately.
            const LibraryObjectID played =
                library_.resolved({owner.sourceID, {PCGObjectKind::program, bank, number}});
            const PCGInspectionSnapshot& file = snapshot(played.sourceID);
            const PCGCatalogEntry* program = file.findEntry(played.address);
            if (program == nullptr || program->engine != PCGProgramEngine::hd1) {
                continue;
            }
            // The program is judged with its own sound edits applied, against the Tone Adjust
            // values of this timbre's block.
            const PCGProgramMetadata metadata{edited(played, file.record(played.address)),
                                              PCGProgramEngine::hd1};
            if (metadata.combiToneAdjustChangesSampleSelection(block)) {
                // Reported without looking at the target, as no resource can be named. The text
                // counts from one, so timbre 0 reads "Timbre 1".
                uses_.push_back(
                    {UUID::random(), owner, entry.name.str(),
                     fmt::format("Timbre {} · dynamischer Klangquellenwechsel zuerst prüfen", timbre + 1),
                     std::nullopt});
            }
        }
    }

    void visitProgram(const LibraryObjectID& owner, const PCGCatalogEntry& entry, const Bytes& record) {
        // The source's own numbering is kept because the lookups below pair each address with the
        // owner's source, and the reported resource uses it too.
        const Bytes prepared =
            state_.preparingProgram(record, owner.sourceID, owner.address, PCGProgramEngine::hd1,
                                    SecondaryLibraryState::Numbering::asInSource);
        // Independent of the zone uses below: one program can report both.
        if (PCGProgramMetadata{prepared, PCGProgramEngine::hd1}.programToneAdjustChangesSampleSelection()) {
            uses_.push_back(
                {UUID::random(), owner, entry.name.str(), std::string(kDynamicProgramUse), std::nullopt});
        }
        for (const PCGSecondaryUse& use : programUses(prepared)) {
            // The library's answer wins. An object it puts at slot 12 counts as landing there even
            // if a planned copy names slot 20.
            std::optional<PCGSecondaryAddress> landing = state_.physical({owner.sourceID, use.address});
            if (!landing) {
                if (const auto copied = copies_.find({owner.sourceID, use.address});
                    copied != copies_.end()) {
                    landing = copied->second;
                }
            }
            // An empty landing never equals the target, so a reference without a slot is passed
            // over. Two zones landing on the target give two uses.
            if (landing == target_) {
                uses_.push_back({UUID::random(), owner, entry.name.str(),
                                 fmt::format("{} · {}", TargetUsageAddress::primary(owner.address).label(),
                                             zoneLabel(use.offset)),
                                 use.address});
            }
        }
    }

    const PCGSecondaryAddress& target_;
    const KronosProject& project_;
    const LibraryPhysicalIndex library_;
    // Held by value so that a project without a secondary library can be served by a state with
    // just the base id.
    const SecondaryLibraryState state_;
    EditsBySound<SoundControlEdit> soundEdits_;
    EditsBySound<CombiTimbreEdit> combiEdits_;
    std::unordered_set<LibraryObjectID> aliases_;
    std::unordered_map<SecondaryLibraryID, PCGSecondaryAddress> copies_;
    std::unordered_map<UUID, std::shared_ptr<const PCGInspectionSnapshot>> snapshots_;
    std::vector<SecondaryLibraryUse> uses_;
};

} // namespace

std::vector<SecondaryLibraryUse>
references(const PCGSecondaryAddress& target, const KronosProject& project,
           const std::vector<PCGSecondaryCopy>& copies,
           const std::optional<std::vector<WholeSetMergePlacement>>& placements) {
    const SourceVersion base = LibraryEditor::base(project);
    // An empty list passed in counts as given and adds no owners; planning runs just when the
    // argument is absent.
    const std::vector<WholeSetMergePlacement> planned =
        placements ? *placements : LibraryEditor::placements(project);
    // Tested before the walk opens the base, which would otherwise report the missing path as a
    // missing source.
    if (!base.pcgLocationHint) {
        throw WholeSetExportError::missingBase();
    }
    UseWalk walk(target, project, base.id, copies);

    // A set, so an object that is both planned and in the base catalog is visited once.
    std::unordered_set<LibraryObjectID> owners;
    for (const WholeSetMergePlacement& placement : planned) {
        owners.insert({placement.sourceID, placement.source});
    }
    // One set serves programs and combis because the address carries the kind, which keeps equal
    // bank and index pairs apart. It filters the base catalog alone; the placements above go in
    // unfiltered.
    std::unordered_set<PCGObjectAddress> removed(project.removedPrograms.begin(),
                                                 project.removedPrograms.end());
    removed.insert(project.removedCombis.begin(), project.removedCombis.end());
    for (const PCGCatalogEntry& entry : walk.snapshot(base.id).catalog()) {
        if (!removed.contains(entry.address)) {
            owners.insert({base.id, entry.address});
        }
    }
    for (const LibraryObjectID& owner : owners) {
        throwIfCancelled();
        walk.visit(owner);
    }

    std::vector<SecondaryLibraryUse> uses = std::move(walk).uses();
    // The owners come out of the set in no fixed order, so this sort gives the list its order.
    // Uses equal in name and detail stay as the walk found them.
    std::ranges::stable_sort(uses, [](const SecondaryLibraryUse& left, const SecondaryLibraryUse& right) {
        // std::string compares its bytes unsigned, which for UTF-8 is the order of the code points.
        return std::tie(left.name, left.detail) < std::tie(right.name, right.detail);
    });
    return uses;
}

} // namespace tessaro::SecondaryLibraryEditor
