/*
 * Moves one combi timbre to another program and, on request, takes the program's effects along,
 * then writes the result to the project file. A short-lived preparation object reads the combi and
 * program with their stored edits applied, gathers obstacles as problem texts, and builds a
 * changed copy of the project once none remain. Effects travel as overrides and parameter changes
 * on the combi's sound edit, while the timbre's program and bus go into its timbre edit. Applying
 * a preview does not write the project stored in it: the preparation runs again on the freshly
 * loaded project, and the file bytes are compared once more before they are replaced.
 */
#include "SoundEditing/ProgramChange.h"

#include "Document/CombiEditError.h"
#include "Document/DraftDependencyError.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectSoundEditor.h"
#include "Document/WholeSetMergeError.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGEffectCatalog.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGTimbreSettings.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "PCG/TargetPlanError.h"
#include "Document/ProjectCombiEditor.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "SoundEditing/ProjectCombiTableEditor.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Text.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <map>
#include <memory>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

constexpr int kChangeInsertEffects = 12;
constexpr std::size_t kChangeEffectStride = 74;
constexpr std::int64_t kBits = 8;
constexpr std::size_t kProgramBusByte = 2565;  // bits 0–4 bus, 5–6 send, 7 drum-kit routing per key
constexpr std::size_t kProgramSendByte = 2566; // bits 0–2 send
constexpr std::size_t kProgramOscillatorModeByte = 2558; // bits 0–2
constexpr std::size_t kProgramMasterReturnsByte = 1048;  // two bytes
constexpr std::size_t kRoutingFirstByte = 4; // routing bytes type + 4 … type + 8 of an insert effect
constexpr std::size_t kRoutingLastByte = 8;
// The stride of 1504 bits is the 188 bytes of a timbre block, so byte 15 of timbre 3 starts at bit
// 38536 + 3 × 1504 = 43048. Bit offsets are byte × 8 plus the bit number, counted from the least
// significant bit.
constexpr std::int64_t kTimbreBytes15 = 38536; // bit offsets of timbre 0's bytes 15 and 16
constexpr std::int64_t kTimbreBytes16 = 38544;
constexpr std::int64_t kTimbreBitStride = 1504;
constexpr std::int64_t kFullRoutingLevel = 127;
// Bit offsets that mean the same in program and combi records: the value is read from the
// program's row and written to the combi's row at the same offset.
constexpr std::array<std::int64_t, 3> kCommonMasterFields{8400, 8401, 8408};
constexpr std::uint8_t kEffectSwitchBit = 0x40;
// Effect slots share one numbering: 0–11 are insert effects, 12–13 master effects, 14–15 total
// effects.
constexpr int kFirstMaster = 12;
constexpr int kFirstTotal = 14;

// Takes the byte's position for IFX 1 and shifts it to `slot`: byte 93 for slot 2 is 93 + 2 × 74 =
// 241.
std::size_t insertByte(std::size_t firstSlotByte, int slot) {
    return firstSlotByte + kChangeEffectStride * static_cast<std::size_t>(slot);
}

std::string chainEffectName(std::uint8_t type) {
    const std::optional<std::string_view> name = PCGEffectCatalog::name(type);
    return name ? std::string(*name) : std::string("Unbekannt");
}

// Turns a zero-based slot into the number the user sees: 0 gives "IFX 1", 12 gives "MFX 1", 15
// gives "TFX 2".
std::string effectLabel(int slot) {
    if (slot < kFirstMaster) {
        return fmt::format("IFX {}", slot + 1);
    }
    if (slot < kFirstTotal) {
        return fmt::format("MFX {}", slot - 11);
    }
    return fmt::format("TFX {}", slot - 13);
}

bool isDrumMode(int mode) {
    return mode == 2 || mode == 5;
}

// A sound as the project means it: its source and address after the library's redirects.
struct LogicalSound {
    UUID sourceID;
    PCGObjectAddress address;

    bool operator==(const LogicalSound&) const = default;
};

// One preparation: the project, the working copies of the combi's settings and the sources it opened.
class ProgramChangePreparation {
public:
    // `expected` is what apply() later compares the file with. `prepared` starts as the same
    // project, so a preview that ends with problems carries it unchanged.
    ProgramChangePreparation(const KronosProject& project, const UUID& sourceID, const PCGObjectAddress& combi, int timbre,
                const PCGObjectAddress& programAddress, const ProgramChangeOptions& options)
        : project_(project), sourceID_(sourceID), combiAddress_(combi), timbre_(timbre) {
        preview_.sourceID = sourceID;
        preview_.combi = combi;
        preview_.timbre = timbre;
        preview_.program = programAddress;
        preview_.options = options;
        preview_.expected = project;
        preview_.prepared = project;
    }

    // Usable once per object, because the preview is moved out at the end. The arguments are
    // checked before a source file is opened, and the stored edits are read before effects are
    // planned, since the planning changes the settings loaded there.
    ProgramChangePreview run() {
        checkArguments();
        rawCombi_ = snapshot(sourceID_).record(combiAddress_);
        workingCombi_ = ProjectCombiTableEditor::effectiveRecord(project_, sourceID_, combiAddress_, rawCombi_);
        program_ = logical({sourceID_, preview_.program});
        rawProgram_ = snapshot(program_.sourceID).record(program_.address);
        effectiveProgram_ = effective(program_, rawProgram_);
        const PCGCatalogEntry* entry = snapshot(program_.sourceID).findEntry(program_.address);
        preview_.programName = entry != nullptr ? entry->name : std::string("Program");
        readExistingEdits();

        std::optional<std::int64_t> bus;
        if (preview_.options.copyEffects) {
            bus = planEffects();
            preview_.warnings.push_back(preview_.options.copyMFX || preview_.options.copyTFX
                                            ? "MFX/TFX werden für die gesamte Combi ersetzt. Das kann alle "
                                              "Timbres und Audioeingänge verändern."
                                            : "MFX und TFX der Combi bleiben erhalten; der Klang kann gegenüber "
                                              "dem einzelnen Program abweichen.");
        }
        // unique() drops only neighbouring duplicates, so sorting has to come first. Duplicates do
        // occur: a program using both EXi inputs adds the same text twice.
        std::ranges::sort(problems_);
        problems_.erase(std::unique(problems_.begin(), problems_.end()), problems_.end());
        preview_.problems = problems_;
        if (preview_.problems.empty()) {
            prepareProject(bus);
        } else {
            preview_.placements.clear();
            preview_.cleanup.clear();
        }
        // Lists the program's own master and total effects for display, whether or not the options
        // copy them. Slots without an effect (type 0) are left out.
        for (int slot = kFirstMaster; slot < SoundParameterCatalog::kEffectSlotCount; ++slot) {
            const std::uint8_t type = effectiveProgram_[SoundParameterCatalog::effectTypeOffsets[static_cast<std::size_t>(slot)]];
            if (type != 0) {
                preview_.sharedEffects.push_back(fmt::format("{} {} · {}", slot < kFirstTotal ? "MFX" : "TFX",
                                                             slot < kFirstTotal ? slot - 11 : slot - 13,
                                                             chainEffectName(type)));
            }
        }
        return std::move(preview_);
    }

private:
    void checkArguments() {
        if (combiAddress_.kind != PCGObjectKind::combi || preview_.program.kind != PCGObjectKind::program ||
            !preview_.program.isSupportedSource() || timbre_ < 0 ||
            timbre_ >= static_cast<int>(PCGCombiReader::kTimbres)) {
            throw CombiEditError::invalidEdit();
        }
        project_.validate();
        // A program on the removed list is refused only if the combi belongs to the project's base
        // set and the address is not a library alias.
        if (project_.fullSetBaseSourceID == sourceID_ &&
            std::ranges::find(project_.removedPrograms, preview_.program) != project_.removedPrograms.end() &&
            !isLibraryAlias(project_, sourceID_, preview_.program)) {
            throw WholeSetMergeError::blocked(
                "Dieses Program wurde im Zielset gelöscht. Wähle einen vorhandenen Klang.");
        }
    }

    // Opens a source on first use and keeps it for the rest of the preparation. The returned
    // reference survives later calls, because the map owns the snapshots through pointers and no
    // entry is erased.
    const PCGInspectionSnapshot& snapshot(const UUID& id) {
        if (const auto open = snapshots_.find(id); open != snapshots_.end()) {
            return *open->second;
        }
        const auto source = std::ranges::find(project_.sources, id, &SourceVersion::id);
        if (source == project_.sources.end() || !source->pcgLocationHint) {
            throw DraftDependencyError::missingSource();
        }
        const fs::path pcg(*source->pcgLocationHint);
        // The fingerprint is verified before the file is opened, so a file that fails the check is
        // not cached and no record is read from it.
        SourceFingerprint::verify(*source, pcg);
        auto opened =
            std::make_unique<PCGInspectionSnapshot>(pcg, PCGInspectionSnapshot::SlotSummaries::materialize);
        return *snapshots_.emplace(id, std::move(opened)).first->second;
    }

    // Follows redirects hop by hop until none matches the current sound. The search restarts after
    // each hop because the next matching redirect may stand earlier in the list.
    LogicalSound logical(LogicalSound sound) const {
        std::vector<LogicalSound> left;
        bool moved = true;
        while (moved) {
            moved = false;
            for (const LibraryRedirect& redirect : project_.libraryRedirects) {
                if (redirect.effectiveSource(project_.fullSetBaseSourceID) != sound.sourceID ||
                    redirect.original != sound.address) {
                    continue;
                }
                // Stops a redirect cycle. With A → B and B → A, A and B are noted as left, and on
                // the return to A the lookup finds it and throws instead of looping forever.
                if (std::ranges::find(left, sound) != left.end()) {
                    throw TargetPlanError::invalidSourceAddress();
                }
                left.push_back(sound);
                sound = {redirect.replacement.sourceID, redirect.replacement.address};
                moved = true;
                break;
            }
        }
        return sound;
    }

    Bytes effective(const LogicalSound& sound, ByteView raw) const {
        return ProjectSoundEditor::apply(project_.soundEdits, sound.sourceID, sound.address, raw, raw);
    }

    // The program timbre `timbre` of the working combi plays, as the project means it.
    Bytes remainingProgram(int timbre) {
        const std::size_t block =
            PCGCombiReader::kTimbreBlocksOffset + PCGTimbreSettings::kBlockBytes * static_cast<std::size_t>(timbre);
        // Bank and index come from the working combi rather than the raw one, so program changes
        // already stored for other timbres count when slot usage is inspected.
        const PCGObjectAddress address{PCGObjectKind::program,
                                       workingCombi_[block + PCGCombiReader::kTimbreProgramBankOffset],
                                       workingCombi_[block + PCGCombiReader::kTimbreProgramIndexOffset]};
        const LogicalSound sound = logical({sourceID_, address});
        return effective(sound, snapshot(sound.sourceID).record(sound.address));
    }

    void readExistingEdits() {
        const auto timbreEdit = std::ranges::find_if(project_.combiEdits, [&](const CombiTimbreEdit& edit) {
            return edit.sourceID == sourceID_ && edit.bank == combiAddress_.bankID &&
                   edit.index == combiAddress_.index && edit.timbre == timbre_;
        });
        if (timbreEdit != project_.combiEdits.end()) {
            existingTimbre_ = *timbreEdit;
        }
        // field() looks its rows up in this list, so it has to be filled before effects are taken
        // over.
        combiDefinitions_ = SoundParameterCatalog::definitions(workingCombi_, std::nullopt);
        // Only taking the program's effects over changes the combi's own settings. A change that keeps the
        // combi's effects needs none of them, so a combi whose stored settings do not read (a tempo of 0)
        // still gets its program changed.
        if (!preview_.options.copyEffects) {
            return;
        }
        const auto soundEdit = std::ranges::find_if(project_.soundEdits, [&](const SoundControlEdit& edit) {
            return edit.sourceID == sourceID_ && edit.address == combiAddress_;
        });
        settings_ = soundEdit != project_.soundEdits.end()
                        ? soundEdit->settings
                        : SoundCommonSettings::readOf(rawCombi_, project_, sourceID_, combiAddress_);
        // The two lists are edited outside `settings_` from here on. The copies inside it go
        // stale, and currentSettings() puts the edited ones back.
        changes_ = settings_.parameterChanges.value_or(std::vector<SoundParameterChange>{});
        overrides_ = settings_.effectOverrides.value_or(std::vector<SoundEffectOverride>{});
    }

    // The status byte holds two things: its low five bits are the channel returned here, its upper
    // bits the timbre's status.
    std::int64_t midiChannel() const {
        const std::size_t block =
            PCGCombiReader::kTimbreBlocksOffset + PCGTimbreSettings::kBlockBytes * static_cast<std::size_t>(timbre_);
        return workingCombi_[block + PCGCombiReader::kTimbreStatusOffset] & 0x1F;
    }

    // Plans the insert-effect takeover (and, without problems, performs it on the working copies). Returns
    // the timbre's new bus when there is no problem.
    std::optional<std::int64_t> planEffects() {
        preview_.warnings.push_back(
            "Tempo, Combi-Controller, KARMA, Drum Track und Audioeingangs-Einstellungen bleiben erhalten.");
        // A send ahead of the insert effects is spread over two bytes, so both masks must be
        // clear: bits 5–6 of the bus byte and bits 0–2 of the byte after it.
        if ((effectiveProgram_[kProgramBusByte] & 0x60) != 0 || (effectiveProgram_[kProgramSendByte] & 0x07) != 0) {
            problems_.push_back("Das Program verwendet einen FX-Control-/REC-Signalweg vor den IFX. Dessen "
                                "Übernahme ist noch nicht unterstützt.");
        }
        const std::vector<int> chain = IFXUsage::chain(effectiveProgram_, effectiveProgram_[kProgramBusByte] & 0x1F);
        for (const int slot : chain) {
            preview_.sourceChain.push_back(
                {slot, chainEffectName(effectiveProgram_[SoundParameterCatalog::effectTypeOffsets[static_cast<std::size_t>(slot)]]), {}});
        }
        // No selection at all means the whole chain, whereas a present but empty selection means
        // no insert effect.
        const std::set<int> selected = preview_.options.selectedIFX.value_or(std::set<int>(chain.begin(), chain.end()));
        // Selecting a slot the program's signal does not pass is a wrong call, not something the
        // user can resolve in the preview, so it throws instead of adding a problem.
        if (!std::ranges::all_of(selected, [&](int slot) { return std::ranges::find(chain, slot) != chain.end(); })) {
            throw SoundEditError::invalidSettings();
        }
        std::vector<int> toPlace;
        if (!selected.empty()) {
            for (const int slot : chain) {
                // Slots without an effect stay in the chain as soon as something is selected, and
                // they take up a place. With chain 0, 1, 2, selection {0} and slot 1 empty, slots
                // 0 and 1 are placed and `required` is 2.
                if (selected.contains(slot) || typeOf(effectiveProgram_, slot) == 0) {
                    toPlace.push_back(slot);
                }
            }
        }
        preview_.required = static_cast<int>(toPlace.size());
        if (toPlace.size() != chain.size()) {
            preview_.warnings.push_back("Ausgewählte IFX werden ausgelassen. Der Klang kann sich ändern.");
        }
        const int mode = effectiveProgram_[kProgramOscillatorModeByte] & 0x07;
        if (isDrumMode(mode) && (effectiveProgram_[kProgramBusByte] & 0x80) != 0) {
            problems_.push_back(
                "Program verwendet Drumkit-Routing je Taste. Diese Effektübernahme ist noch nicht sicher unterstützt.");
        }
        if (mode == 3) {
            for (const SoundParameterDefinition& definition : SoundParameterCatalog::definitions(effectiveProgram_, std::nullopt)) {
                if ((definition.label == "EXi1 Input · Input Source Bus" ||
                     definition.label == "EXi2 Input · Input Source Bus") &&
                    definition.value(effectiveProgram_) != 0) {
                    problems_.push_back(
                        "Das Program verwendet einen EXi-Audioeingang. Dessen Routing muss zuerst unterstützt sein.");
                }
            }
        }
        // The timbre being changed is left out of the count, so slots that only its present
        // program needs are reported as free.
        preview_.usage = IFXUsage::inspect(workingCombi_, timbre_, [this](int timbre) { return remainingProgram(timbre); });
        const std::vector<int> available = preview_.usage->available();
        // Uncertainties matter only when places run short. One of them marks every slot as used,
        // so it blocks as soon as a single effect is to be placed, but not when nothing is.
        if (available.size() < toPlace.size()) {
            problems_.push_back(fmt::format("{} IFX-Plätze benötigt, aber nur {} sicher freigebbar.", toPlace.size(),
                                            available.size()));
            problems_.insert(problems_.end(), preview_.usage->uncertainties.begin(), preview_.usage->uncertainties.end());
        }
        for (const int slot : toPlace) {
            if ((effectiveProgram_[insertByte(93, slot)] & 0x30) != 0 || (effectiveProgram_[insertByte(96, slot)] & 0x07) != 0) {
                problems_.push_back(fmt::format("IFX {} verwendet einen FX-Control-/REC-Signalweg. Eine sichere "
                                                "Übernahme ist dafür noch nicht belegt.",
                                                slot + 1));
            }
        }
        // Collects just the effects that will be copied. copyEffect() repeats the dependency test
        // and throws, so finding the conflicts here lets the user see them together as problems.
        std::vector<int> shared;
        if (preview_.options.copyMFX) {
            shared.insert(shared.end(), {12, 13});
        }
        shared.insert(shared.end(), toPlace.begin(), toPlace.end());
        if (preview_.options.copyTFX) {
            shared.insert(shared.end(), {14, 15});
        }
        for (const int slot : shared) {
            if (hasExternalDependency(effectiveProgram_, slot)) {
                problems_.push_back(fmt::format("{}: gemeinsame LFO-/Sidechain-Verbindung noch nicht sicher "
                                                "übertragbar. Wähle diesen Effekt ab oder behalte die Combi-Effekte.",
                                                effectLabel(slot)));
            }
        }
        // Up to here the working settings, changes and overrides are untouched. Returning now
        // keeps a plan with problems from leaving half a takeover behind.
        if (!problems_.empty()) {
            return std::nullopt;
        }
        return takeOver(chain, toPlace, available);
    }

    static std::uint8_t typeOf(ByteView record, int slot) {
        return record[SoundParameterCatalog::effectTypeOffsets[static_cast<std::size_t>(slot)]];
    }

    // Performs the planned takeover and returns the bus code that leads the timbre into it. The
    // caller guarantees at least as many free slots as effects to place; otherwise the range for
    // `targets` would run past the end.
    std::int64_t takeOver(const std::vector<int>& chain, const std::vector<int>& toPlace,
                          const std::vector<int>& available) {
        // Free slots are listed in ascending order, so the copied chain runs forward as
        // IFXUsage::chain() demands. With slots 2, 5 and 7 free and two effects to place, the
        // targets are 2 and 5, and the timbre's bus becomes 3.
        const std::vector<int> targets(available.begin(), available.begin() + static_cast<std::ptrdiff_t>(toPlace.size()));
        // Covers every free slot that still holds an effect, not just the targets, so leftovers
        // nothing uses are cleared as well.
        for (const int slot : available) {
            if (typeOf(workingCombi_, slot) != 0) {
                preview_.cleanup.push_back(slot);
            }
        }
        // Must run before the wiring. A target can also be in the cleanup list, and resetting it
        // afterwards would erase the override and the parameter changes just placed there.
        if (!preview_.cleanup.empty()) {
            cleanUp(available);
        }
        for (std::size_t i = 0; i < toPlace.size(); ++i) {
            wire(i, toPlace, targets, chain.back());
            preview_.placements.push_back(
                {toPlace[i], targets[i], chainEffectName(typeOf(effectiveProgram_, toPlace[i])), typeOf(effectiveProgram_, toPlace[i]) == 0});
        }
        std::int64_t bus = effectiveProgram_[kProgramBusByte] & 0x1F;
        if (!targets.empty()) {
            bus = targets.front() + 1;
        } else if (!chain.empty()) {
            // When no effect of the chain is placed, the timbre goes straight to the output the
            // chain's last effect used. Effect and timbre codes differ by 12 except for main: 0
            // stays 0, 1 becomes 13, 9 becomes 21. A program without a chain keeps its own bus
            // code.
            const std::int64_t n = effectiveProgram_[insertByte(93, chain.back())] & 0x0F;
            bus = n == 0 ? 0 : n + 12;
        }
        // The sends of the new timbre are written as change records like other fields, so their
        // offsets must exist in the combi's parameter rows.
        field(kTimbreBytes15 + kTimbreBitStride * timbre_, kFullRoutingLevel);
        field(kTimbreBytes16 + kTimbreBitStride * timbre_, kFullRoutingLevel);
        if (preview_.options.copyMFX) {
            copyEffect(12, 12);
            copyEffect(13, 13);
            settings_.masterReturns = {effectiveProgram_[kProgramMasterReturnsByte], effectiveProgram_[kProgramMasterReturnsByte + 1]};
            // A missing row throws instead of being skipped, so the master settings are not taken
            // over in part.
            const std::vector<SoundParameterDefinition> programRows = SoundParameterCatalog::definitions(effectiveProgram_, std::nullopt);
            for (const std::int64_t bit : kCommonMasterFields) {
                const auto row = std::ranges::find(programRows, bit, &SoundParameterDefinition::bitOffset);
                if (row == programRows.end()) {
                    throw SoundEditError::invalidSettings();
                }
                field(bit, row->value(effectiveProgram_));
            }
        }
        if (preview_.options.copyTFX) {
            copyEffect(14, 14);
            copyEffect(15, 15);
        }
        return bus;
    }

    // Empties the slots in the cleanup list using a no-effect template found in the combi's own
    // source file. Without such a template the takeover is refused.
    void cleanUp(const std::vector<int>& available) {
        const std::vector<SoundEffectTemplate> templates = snapshot(sourceID_).effectTemplates();
        const auto empty = std::ranges::find_if(
            templates, [](const SoundEffectTemplate& t) { return t.role() == 0 && t.type == 0; });
        if (empty == templates.end()) {
            throw WholeSetMergeError::blocked("Keine geprüfte No-Effect-Vorlage zum Aufräumen vorhanden.");
        }
        for (const int slot : preview_.cleanup) {
            reset(slot, *empty);
        }
        // Builds the record as it would be stored, sound settings first and timbre edits on top,
        // and inspects it anew. Clearing unused effects must not change which slots are free, and
        // each cleared slot must read as type 0; otherwise the targets chosen earlier would no
        // longer hold.
        const Bytes cleaned = ProjectCombiEditor::apply(project_.combiEdits, sourceID_, combiAddress_, rawCombi_,
                                                        currentSettings().applying(rawCombi_));
        const IFXUsageReport after =
            IFXUsage::inspect(cleaned, timbre_, [this](int timbre) { return remainingProgram(timbre); });
        if (after.available() != available ||
            !std::ranges::all_of(preview_.cleanup, [&](int slot) { return typeOf(cleaned, slot) == 0; })) {
            throw WholeSetMergeError::blocked(
                "Die IFX-Belegung ist nach dem Aufräumen nicht eindeutig. Es wurde nichts gespeichert.");
        }
    }

    void reset(int slot, const SoundEffectTemplate& empty) {
        std::erase_if(overrides_, [&](const SoundEffectOverride& o) { return o.slot == slot; });
        overrides_.push_back({slot, sourceID_, empty.address, empty.slot, empty.block});
        // The slash keeps slot 1 apart from slots 10 and up: "fx1/" does not match "fx10/…". Old
        // parameter changes must go, or they would still be applied on top of the empty effect.
        const std::string prefix = fmt::format("fx{}/", slot);
        std::erase_if(changes_, [&](const SoundParameterChange& c) { return c.key.starts_with(prefix); });
        settings_.effectsEnabled.at(static_cast<std::size_t>(slot)) = false;
        // Clears the chain flag, bit 7 of byte 89 for IFX 1; for slot 2 that is bit (89 + 148) × 8
        // + 7 = 1903. Slot 11 is skipped because nothing follows it in a chain.
        if (slot <= 10) {
            field(static_cast<std::int64_t>(insertByte(89, slot)) * kBits + 7, 0);
        }
    }

    // Copies the i-th placed effect into its target slot and links it to the next target. The
    // program's own chain links are not copied, since the targets may lie at other distances.
    void wire(std::size_t i, const std::vector<int>& toPlace, const std::vector<int>& targets, int lastChainSlot) {
        const int source = toPlace[i];
        const int target = targets[i];
        const bool more = i + 1 < toPlace.size();
        copyEffect(source, target);
        const std::int64_t controlByte = static_cast<std::int64_t>(insertByte(89, target));
        // The effect gets the channel of the combi's timbre instead of the value stored in the
        // program.
        field(controlByte * kBits, midiChannel());
        if (target <= 10) {
            field(controlByte * kBits + 7, more ? 1 : 0);
        }
        // Link targets count from 1: if slot 5 follows slot 2, slot 2 stores 6. Slot 10 needs no
        // target because IFX 11 always feeds IFX 12, and with ascending targets its successor can
        // only be slot 11.
        if (more && target <= 9) {
            field(static_cast<std::int64_t>(insertByte(90, target)) * kBits, targets[i + 1] + 1);
        }
        // The last placed effect takes its output routing from the end of the program's chain,
        // even if that end was deselected. With chain 0, 1, 2 and only 0 and 1 placed, the copy of
        // 1 leaves by the output of 2.
        const int routing = more ? source : lastChainSlot;
        for (std::size_t o = kRoutingFirstByte; o <= kRoutingLastByte; ++o) {
            std::int64_t value = effectiveProgram_[insertByte(88 + o, routing)];
            // This is byte 93 for IFX 1, which packs the output code in bits 0–3 with a send in
            // bits 4–5. The two are separate fields, so the send is masked off here and set to 0
            // after the loop.
            if (o == 5) {
                value &= 0x0F;
            }
            field(static_cast<std::int64_t>(insertByte(88 + o, target)) * kBits, value);
        }
        field(static_cast<std::int64_t>(insertByte(93, target)) * kBits + 4, 0);
    }

    // Keeps one entry per key, so a later write replaces an earlier one, including a change the
    // combi's stored edit already had.
    void change(const std::string& key, std::int64_t value) {
        std::erase_if(changes_, [&](const SoundParameterChange& c) { return c.key == key; });
        changes_.push_back({key, value});
    }

    // Common gate for combi-wide changes. The offset must be the exact start of a known combi
    // field and the value must lie in its range; otherwise the takeover stops rather than storing
    // an unsupported change.
    void field(std::int64_t bitOffset, std::int64_t value) {
        const auto row = std::ranges::find_if(combiDefinitions_, [&](const SoundParameterDefinition& d) {
            return d.schema == "combi" && d.bitOffset == bitOffset;
        });
        if (row == combiDefinitions_.end() || value < row->minimum || value > row->maximum) {
            throw WholeSetMergeError::blocked(
                fmt::format("Nicht unterstütztes Routing-Feld {} mit Wert {}.", bitOffset, value));
        }
        change(fmt::format("combi:{}", bitOffset), value);
    }

    // Finds effects that rely on something outside their own block: a control-bus side input, or a
    // common LFO whose settings differ between program and combi. It recognises them by the
    // wording of catalogue labels and meanings, so rewording those texts changes the result.
    bool hasExternalDependency(ByteView record, int slot) const {
        for (const SoundParameterDefinition& definition : SoundParameterCatalog::definitions(record, slot)) {
            const std::int64_t value = definition.value(record);
            const std::string meaning = lowercased(definition.meaning);
            if (meaning.find("fx control") != std::string::npos && value >= 1) {
                return true;
            }
            // The two kinds of parameter have different thresholds: an "LFO Type" row depends on
            // the common LFO from value 1, a "lock-common" row from value 2.
            const bool commonLFO = (lowercased(definition.label) == "lfo type" && value >= 1) ||
                                   (meaning.find("lock-common") != std::string::npos && value >= 2);
            if (commonLFO && differsFromCombiLFO(record)) {
                return true;
            }
        }
        return false;
    }

    // Whether the program's common effect LFO settings differ from the combi's, or cannot be compared.
    bool differsFromCombiLFO(ByteView record) const {
        for (const SoundParameterDefinition& definition : SoundParameterCatalog::definitions(record, std::nullopt)) {
            if (!definition.label.starts_with("Effect LFO")) {
                continue;
            }
            const auto combiRow =
                std::ranges::find(combiDefinitions_, definition.bitOffset, &SoundParameterDefinition::bitOffset);
            // A row the combi lacks counts as a difference, so an LFO setting that cannot be
            // compared is treated as a dependency.
            if (combiRow == combiDefinitions_.end() || combiRow->value(workingCombi_) != definition.value(record)) {
                return true;
            }
        }
        return false;
    }

    // Records the program's effect for the combi in two layers: an override holding the donor
    // block, and parameter changes for whatever the program's own edits altered on top of it.
    void copyEffect(int source, int target) {
        if (hasExternalDependency(effectiveProgram_, source)) {
            throw WholeSetMergeError::blocked(fmt::format(
                "{}: gemeinsame LFO-/Sidechain-Abhängigkeit noch nicht sicher übertragbar.", effectLabel(source)));
        }
        SoundEffectOverride donor{target, program_.sourceID, program_.address, source,
                                  SoundParameterCatalog::effectBlock(source, rawProgram_)};
        const auto programEdit = std::ranges::find_if(project_.soundEdits, [&](const SoundControlEdit& edit) {
            return edit.sourceID == program_.sourceID && edit.address == program_.address;
        });
        if (programEdit != project_.soundEdits.end() && programEdit->settings.effectOverrides) {
            // If the program's slot was itself replaced by an edit, its raw block is the wrong
            // effect. The stored override is reused with its original donor, and only the
            // destination slot changes.
            const auto own = std::ranges::find(*programEdit->settings.effectOverrides, std::int64_t{source},
                                               &SoundEffectOverride::slot);
            if (own != programEdit->settings.effectOverrides->end()) {
                donor = *own;
                donor.slot = target;
            }
        }
        std::erase_if(overrides_, [&](const SoundEffectOverride& o) { return o.slot == target; });
        overrides_.push_back(donor);

        Bytes reference = effectiveProgram_;
        // Lays the donor block over the source slot to get the values the override alone would
        // produce. The override has to point at `source` for this, because the comparison reads
        // both records at the same slot.
        SoundEffectOverride atSource = donor;
        atSource.slot = source;
        SoundParameterCatalog::apply(std::span<const SoundEffectOverride>(&atSource, 1), reference);
        const std::string prefix = fmt::format("fx{}/", target);
        std::erase_if(changes_, [&](const SoundParameterChange& c) { return c.key.starts_with(prefix); });
        for (const SoundParameterDefinition& definition : SoundParameterCatalog::definitions(effectiveProgram_, source)) {
            const std::int64_t value = definition.value(effectiveProgram_);
            // Only deviations are stored. If the donor block gives 40 and the program's edit made
            // it 55, a change to 55 is recorded under the target slot; equal values add nothing.
            if (value != definition.value(reference)) {
                change(fmt::format("fx{}/{}", target, definition.id()), value);
            }
        }
        settings_.effectsEnabled.at(static_cast<std::size_t>(target)) =
            (effectiveProgram_[SoundCommonSettings::effectOffsets[static_cast<std::size_t>(source)]] & kEffectSwitchBit) != 0;
        // Master and total effects keep their channel field in the byte after the effect type.
        // Insert effects get theirs in wire().
        if (target >= kFirstMaster) {
            field(static_cast<std::int64_t>(SoundParameterCatalog::effectTypeOffsets[static_cast<std::size_t>(target)] + 1) *
                      kBits,
                  midiChannel());
        }
    }

    // Joins the edited lists back into the settings. Empty lists become absent ones, so settings
    // without changes do not carry an empty list.
    SoundCommonSettings currentSettings() const {
        SoundCommonSettings settings = settings_;
        settings.parameterChanges = changes_.empty() ? std::nullopt : std::optional(changes_);
        settings.effectOverrides = overrides_.empty() ? std::nullopt : std::optional(overrides_);
        return settings;
    }

    // Works on a copy that reaches the preview only after validation and both verifications pass;
    // if one of them throws, nothing of it is kept.
    void prepareProject(const std::optional<std::int64_t>& bus) {
        KronosProject prepared = project_;
        // The new edit keeps every setting of the timbre's stored edit and names the new program.
        CombiTimbreEdit edit = existingTimbre_.value_or(CombiTimbreEdit{});
        edit.sourceID = sourceID_;
        edit.bank = combiAddress_.bankID;
        edit.index = combiAddress_.index;
        edit.timbre = timbre_;
        const ByteView block = slice(rawCombi_,
                                     PCGCombiReader::kTimbreBlocksOffset +
                                         PCGTimbreSettings::kBlockBytes * static_cast<std::size_t>(timbre_),
                                     PCGTimbreSettings::kBlockBytes);
        // Taken from the raw combi, not the working copy, so the edit states the block as the
        // source file holds it.
        edit.expectedTimbre.assign(block.begin(), block.end());
        // Stores the address as requested. The redirected address in `program_` serves only for
        // reading the program's data.
        edit.program = preview_.program;
        // Without the effect takeover the bus settings of an existing timbre edit stay as they
        // were. With it, `bus` has a value here, because planEffects() withholds one only when it
        // reports problems.
        if (preview_.options.copyEffects) {
            edit.busCode = bus;
            edit.useDrumKitBus = false;
        }
        // Removes the timbre's earlier edit first, so that exactly one remains for it. The combi's
        // sound edit is replaced the same way below.
        std::erase_if(prepared.combiEdits, [&](const CombiTimbreEdit& e) {
            return e.sourceID == sourceID_ && e.bank == edit.bank && e.index == edit.index && e.timbre == edit.timbre;
        });
        prepared.combiEdits.push_back(std::move(edit));
        if (preview_.options.copyEffects) {
            std::erase_if(prepared.soundEdits, [&](const SoundControlEdit& e) {
                return e.sourceID == sourceID_ && e.address == combiAddress_;
            });
            prepared.soundEdits.push_back({sourceID_, combiAddress_, rawCombi_, currentSettings()});
        }
        prepared.validate();
        ProjectCombiEditor::verify(prepared);
        ProjectSoundEditor::verify(prepared);
        preview_.prepared = std::move(prepared);
    }

    // Held by reference, so the project must outlive this object; prepare() uses the object within
    // a single expression.
    const KronosProject& project_;
    UUID sourceID_;
    PCGObjectAddress combiAddress_;
    int timbre_;
    ProgramChangePreview preview_;
    std::map<UUID, std::unique_ptr<PCGInspectionSnapshot>> snapshots_;
    Bytes rawCombi_;
    // The state before this change. Slot usage, the MIDI channel and the LFO comparison are read
    // from it, and the takeover does not update it; its effects go into `settings_`, `changes_`
    // and `overrides_`.
    Bytes workingCombi_;
    LogicalSound program_;
    Bytes rawProgram_;
    Bytes effectiveProgram_; // the program's effective record: every program byte is read from it
    std::optional<CombiTimbreEdit> existingTimbre_;
    SoundCommonSettings settings_;
    std::vector<SoundParameterChange> changes_;
    std::vector<SoundEffectOverride> overrides_;
    std::vector<SoundParameterDefinition> combiDefinitions_;
    std::vector<std::string> problems_;
};

std::string joinedProblems(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems) {
        text += text.empty() ? problem : "\n" + problem;
    }
    return text;
}

} // namespace

// Each call builds a new object, so opened sources and working settings are not shared between
// preparations.
ProgramChangePreview ProgramChange::prepare(const KronosProject& project, const UUID& sourceID,
                                            const PCGObjectAddress& combi, int timbre,
                                            const PCGObjectAddress& program, const ProgramChangeOptions& options) {
    return ProgramChangePreparation(project, sourceID, combi, timbre, program, options).run();
}

// Refuses to write if the file no longer holds the project the preview was made from, or if the
// preview or the repeated preparation reports problems.
void ProgramChange::apply(const ProgramChangePreview& preview, const fs::path& projectURL) {
    const Bytes contents = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    const KronosProject loaded = ProjectStore::load(contents, projectURL);
    if (loaded != preview.expected) {
        throw CombiEditError::changedProject();
    }
    if (!preview.canApply()) {
        throw WholeSetMergeError::blocked(joinedProblems(preview.problems));
    }
    // Preparing again opens and verifies the sources anew, so a source that has changed since the
    // preview is noticed before anything is written.
    const ProgramChangePreview fresh =
        prepare(loaded, preview.sourceID, preview.combi, preview.timbre, preview.program, preview.options);
    if (!fresh.canApply()) {
        throw WholeSetMergeError::blocked(joinedProblems(fresh.problems));
    }
    // Preparing can take a while, so the file is read a second time to catch a change made
    // meanwhile. The same bytes go to the replacing call as the expected contents.
    if (readWholeFile(projectURL, ProjectStore::maximumDocumentBytes) != contents) {
        throw CombiEditError::changedProject();
    }
    // The last point at which cancelling leaves the project file untouched.
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(fresh.prepared, projectURL, contents);
}

} // namespace tessaro
