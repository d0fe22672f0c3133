/*
 * Carries out a planned combi copy in two stages: the program writer puts the programs into an
 * intermediate file, then the remapped combi record and the slot records are patched into that
 * file's bytes in memory and written to the destination. The destination, the plan's structure and
 * clashes between targets are checked before the program stage starts. The reads that stage leaves
 * behind serve the later comparisons with the sources. Changes are collected while the buffer is
 * still untouched and applied together once every comparison has passed.
 */
#include "Transfer/PCGMultiSourceCombiWriter.h"

#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Transfer/PCGMultiSourceProgramWriter.h"
#include "Transfer/PCGRecordWriteList.h"

#include <map>
#include <set>
#include <utility>

namespace tessaro {

namespace {

std::string combiCopySentence(PCGMultiSourceCombiError::Case errorCase) {
    using Case = PCGMultiSourceCombiError::Case;
    switch (errorCase) {
    case Case::invalidPlan:
        return "Der Kopierplan der Combi ist ungültig.";
    case Case::sourceChanged:
        return "Die Quell-PCG hat sich seit der Planung geändert. Bitte neu planen.";
    case Case::targetChanged:
        return "Die Basis-PCG hat sich seit der Planung geändert. Bitte neu planen.";
    case Case::invalidRemap:
        return "Eine Timbre-Zuordnung der Combi ist ungültig.";
    case Case::duplicateTargetSlot:
        return "Derselbe Ziel-Slot ist mehrfach vorgesehen.";
    case Case::conflictingTargetProgram:
        return "Zwei Programs sollen an denselben Zielplatz kopiert werden.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    case Case::invalidOutput:
        return "Die PCG-Ausgabe hat die Rückleseprüfung nicht bestanden.";
    }
    return genericErrorDescription("PCGMultiSourceCombiError", static_cast<int>(errorCase));
}

} // namespace

PCGMultiSourceCombiError::PCGMultiSourceCombiError(Case errorCase)
    : Error(combiCopySentence(errorCase)), case_(errorCase) {}

namespace PCGMultiSourceCombiWriter {

namespace {

using Error = PCGMultiSourceCombiError;
using PCGSetListLayout::kSlotRecordBytes;
using PCGSetListLayout::kSlotsPerSetlist;
using SlotKey = std::pair<std::int64_t, std::int64_t>;

// Leaves the version id out: the chain checks tie each target slot to the base first, so set list
// and slot alone tell two targets apart.
SlotKey keyOf(const DraftSlot& slot) {
    return {slot.sourceSetlist, slot.sourceSlot};
}

// Index into a file's flat slot list, counted set list by set list: with 128 slots each, slot 5 of
// set list 2 is entry 2 * 128 + 5 = 261.
std::size_t position(const DraftSlot& slot) {
    return static_cast<std::size_t>(slot.sourceSetlist) * kSlotsPerSetlist +
           static_cast<std::size_t>(slot.sourceSlot);
}

bool isProgram(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::program;
}

void checkPlan(const PCGMultiSourceCombiPlan& plan) {
    const PCGObjectAddress& combi = plan.sourceCombi;
    const PCGObjectAddress& target = plan.targetCombi;
    // Base and source must be two versions, and each slot must carry the id of its own. An empty
    // program list is refused because the program stage reads the source for the programs it
    // copies, and write relies on finding it read.
    if (plan.base.id == plan.source.id || plan.sourceSlot.sourceID != plan.source.id ||
        plan.expectedTargetSlot.sourceID != plan.base.id || combi.kind != PCGObjectKind::combi ||
        !PCGSlotLink::chainHolds(plan.sourceSlot, plan.expectedTargetSlot, combi, target) ||
        target.bankID != combi.bankID || !target.isSupportedTarget() || plan.programs.empty()) {
        throw Error::invalidPlan();
    }
    std::set<PCGObjectAddress> sources;
    std::set<PCGObjectAddress> targets;
    const std::filesystem::path sourceFile = Paths::resolved(plan.sourceURL);
    for (const PCGMultiSourceProgramCopy& program : plan.programs) {
        // insert().second is false for an address already seen, so a program listed twice or two
        // programs sent to one place end here. remappedCombi relies on this for its map from
        // source to target address.
        if (!sources.insert(program.sourceAddress).second || !targets.insert(program.targetAddress).second ||
            program.source.id != plan.source.id || !isProgram(program.sourceAddress) ||
            !isProgram(program.targetAddress) || Paths::resolved(program.sourceURL) != sourceFile) {
            throw Error::invalidPlan();
        }
    }
}

// Every program that reaches the base, the plan's first, then those the direct slots bring.
PCGMultiSourceProgramSlots::ProgramList
programList(const PCGMultiSourceCombiPlan& plan,
            const std::vector<PCGMultiSourceProgramSlotCopy>& directSlots) {
    PCGMultiSourceProgramSlots::ProgramList programs(plan.programs);
    // Seeded with the slot that will play the combi, so a direct slot aimed at it counts as a
    // duplicate too.
    std::set<SlotKey> usedSlots{keyOf(plan.expectedTargetSlot)};
    for (const PCGMultiSourceProgramSlotCopy& direct : directSlots) {
        if (!PCGMultiSourceProgramSlots::chainHolds(direct, plan.base.id) ||
            !direct.program.targetAddress.isSupportedTarget()) {
            throw Error::invalidPlan();
        }
        if (!usedSlots.insert(keyOf(direct.expectedTarget)).second) {
            throw Error::duplicateTargetSlot();
        }
        // The same record for the same place passes without a second copy; a different one makes
        // add return false. If the plan sends A to X, a direct slot that also sends A to X shares
        // that copy, while one sending B to X is refused.
        if (!programs.add(direct.program)) {
            throw Error::conflictingTargetProgram();
        }
    }
    return programs;
}

void checkDestination(const PCGMultiSourceCombiPlan& plan,
                      const std::vector<PCGMultiSourceProgramSlotCopy>& directSlots,
                      const std::filesystem::path& destinationURL) {
    // Runs before the plan is checked, so the programs are gathered as they stand, repeats
    // included; they serve only to name the files involved.
    std::vector<PCGMultiSourceProgramCopy> programs = plan.programs;
    for (const PCGMultiSourceProgramSlotCopy& direct : directSlots) {
        programs.push_back(direct.program);
    }
    std::vector<std::filesystem::path> files = PCGMultiSourceProgramWriter::filesOf(plan.baseURL, programs);
    files.push_back(plan.sourceURL); // protected even by a plan that names no program
    const auto problem = PCGMultiSourceProgramWriter::destinationProblem(files, destinationURL);
    if (!problem) {
        return;
    }
    if (*problem == PCGSlotRewrite::DestinationProblem::exists) {
        throw Error::destinationExists();
    }
    throw PCGMultiSourceProgramError::destinationInsideSourceFolder();
}

PCGRecordLocation locate(const PCGObjectAddress& address, const PCGFile& file) {
    if (address.kind != PCGObjectKind::combi || !address.isSupportedSource()) {
        throw Error::invalidPlan();
    }
    const auto location =
        PCGBankLookup::locateInWholeBank(address, file.data, file.root, PCGCombiReader::kRecordBytes);
    if (!location) {
        throw Error::invalidPlan();
    }
    return *location;
}

// The remaps must name exactly the timbres that play a program in the source combi now, and exactly the
// programs the plan copies.
void checkRemapsAgainst(const std::vector<PCGTimbreReference>& timbres, const PCGMultiSourceCombiPlan& plan) {
    std::set<int> active;
    for (const PCGTimbreReference& timbre : timbres) {
        if (timbre.requiresInternalProgram()) {
            active.insert(timbre.timbre);
        }
    }
    std::set<int> remapped;
    std::set<PCGObjectAddress> remappedPrograms;
    for (const PCGCombiProgramRemap& remap : plan.remaps) {
        remapped.insert(remap.timbre);
        remappedPrograms.insert(remap.sourceProgram);
    }
    std::set<PCGObjectAddress> copied;
    for (const PCGMultiSourceProgramCopy& program : plan.programs) {
        copied.insert(program.sourceAddress);
    }
    // Sets drop repeats, so the size is compared as well: with active timbres 0 and 3, remaps for
    // 0, 3 and 3 give an equal set but three entries against two. The last comparison refuses a
    // copied program no remap names and a remap whose program is not copied.
    if (remapped != active || plan.remaps.size() != active.size() || copied != remappedPrograms) {
        throw Error::invalidRemap();
    }
}

Bytes remappedCombi(const PCGMultiSourceCombiPlan& plan) {
    std::map<PCGObjectAddress, PCGObjectAddress> copies;
    for (const PCGMultiSourceProgramCopy& program : plan.programs) {
        copies.emplace(program.sourceAddress, program.targetAddress);
    }
    Bytes record = plan.expectedSourceCombi;
    for (const PCGCombiProgramRemap& remap : plan.remaps) {
        const auto copy = copies.find(remap.sourceProgram);
        // The order matters: the map's end is ruled out before copy->second is read, and applyTo
        // touches the record only after the timbre number and both addresses have passed.
        // showsRemaps later uses the same timbre number as an index.
        if (remap.timbre < 0 || remap.timbre >= static_cast<int>(PCGCombiReader::kTimbres) ||
            copy == copies.end() || copy->second != remap.targetProgram || !remap.applyTo(record)) {
            throw Error::invalidRemap();
        }
    }
    return record;
}

// Gives a direct slot's refusal this writer's own error. A source that was not read and a slot
// outside the chunks both end as invalidPlan.
Error errorOf(PCGMultiSourceProgramSlots::Refusal refusal) {
    switch (refusal) {
    case PCGMultiSourceProgramSlots::Refusal::sourceSlotChanged:
        return Error::sourceChanged();
    case PCGMultiSourceProgramSlots::Refusal::targetSlotChanged:
        return Error::targetChanged();
    case PCGMultiSourceProgramSlots::Refusal::sourceNotRead:
    case PCGMultiSourceProgramSlots::Refusal::outsideChunks:
        break;
    }
    return Error::invalidPlan();
}

// Reads the target combi back from the written file and compares bank and index of each remapped
// timbre, using the timbre number as position in the list.
bool showsRemaps(const PCGFile& written, const PCGMultiSourceCombiPlan& plan) {
    const std::vector<PCGTimbreReference> timbres =
        PCGCombiReader::timbres(written.root, written.data, plan.targetCombi.bankID, plan.targetCombi.index);
    for (const PCGCombiProgramRemap& remap : plan.remaps) {
        const PCGTimbreReference& timbre = timbres.at(static_cast<std::size_t>(remap.timbre));
        if (timbre.programBankID != remap.targetProgram.bankID ||
            timbre.programIndex != remap.targetProgram.index) {
            return false;
        }
    }
    return true;
}

} // namespace

void write(const PCGMultiSourceCombiPlan& plan, const std::filesystem::path& destinationURL,
           const std::vector<PCGMultiSourceProgramSlotCopy>& directSlots) {
    checkDestination(plan, directSlots, destinationURL);
    checkPlan(plan);
    const PCGMultiSourceProgramSlots::ProgramList programs = programList(plan, directSlots);
    throwIfCancelled();

    PCGMultiSourceReads reads;
    const PCGSlotRewrite::IntermediateFile intermediate(destinationURL, "programs.pcg");
    // Passing reads in keeps what the stage read, so the source comparisons below use the same
    // data instead of reading the source again.
    PCGMultiSourceProgramWriter::write(plan.base, plan.baseURL, intermediate.path(), programs.copies(),
                                       reads);
    // Every program of the plan comes from its source, so the program stage has read it.
    const PCGMultiSourceReads::Source* source = reads.find(plan.source.id);
    if (source == nullptr) {
        throw Error::invalidPlan();
    }
    PCGMultiSourceProgramSlots::readSources(directSlots, reads);
    throwIfCancelled();

    const PCGSlotSummary& sourceSlot = source->slots.at(position(plan.sourceSlot));
    if (!PCGSlotRewrite::holds(source->file.data, {sourceSlot.offset, kSlotRecordBytes},
                               plan.sourceSlot.rawSlot)) {
        throw Error::sourceChanged();
    }
    // Comes before the byte comparison, so a source combi whose active timbres no longer match the
    // plan is reported as invalidRemap, and another change in its record as sourceChanged.
    checkRemapsAgainst(PCGCombiReader::timbres(source->file.root, source->file.data, plan.sourceCombi.bankID,
                                               plan.sourceCombi.index),
                       plan);
    const PCGRecordLocation sourceCombi = locate(plan.sourceCombi, source->file);
    if (!PCGSlotRewrite::holds(source->file.data, {sourceCombi.offset, sourceCombi.bytes},
                               plan.expectedSourceCombi)) {
        throw Error::sourceChanged();
    }

    PCGFile file = PCGChunkReader::read(intermediate.path());
    PCGSetListReader::validate(file.root, file.data);
    const PCGRecordLocation targetCombi = locate(plan.targetCombi, file);
    // A validated file holds exactly one set-list bank and name directory.
    const auto chunks = PCGSlotRewrite::setlistChunks(file.root);
    if (!chunks) {
        throw Error::invalidPlan();
    }
    // The intermediate stands in for the base here: the program stage changes program records
    // only, so the target combi and the slots still hold the base's bytes.
    if (!PCGSlotRewrite::holds(file.data, {targetCombi.offset, targetCombi.bytes},
                               plan.expectedTargetCombi) ||
        !PCGSlotLink::holdsSlot(*chunks, file.data, plan.expectedTargetSlot)) {
        throw Error::targetChanged();
    }
    // Only collects the combi record and the slot patches, because the direct slots below are
    // still compared with the unpatched file.data.
    PCGRecordWriteList combiWrite;
    combiWrite.add(targetCombi, remappedCombi(plan));
    std::vector<PCGSlotLink::SlotPatch> patches;
    auto targetSlot = PCGSlotLink::patch(*chunks, file.data, plan.sourceSlot, plan.expectedTargetSlot,
                                         plan.targetCombi, sourceSlot.name.str());
    if (!targetSlot) {
        throw Error::invalidPlan();
    }
    patches.push_back(std::move(*targetSlot));
    // programList has made the target slots distinct, so no patch replaces another and their order
    // does not matter.
    for (const PCGMultiSourceProgramSlotCopy& direct : directSlots) {
        auto patched = PCGMultiSourceProgramSlots::patch(direct, reads, *chunks, file.data);
        if (const auto* refusal = std::get_if<PCGMultiSourceProgramSlots::Refusal>(&patched)) {
            throw errorOf(*refusal);
        }
        patches.push_back(std::move(std::get<PCGSlotLink::SlotPatch>(patched)));
    }
    throwIfCancelled();

    Bytes output = std::move(file.data); // the intermediate's buffer is not used again; its tree still places
    combiWrite.apply(output);
    PCGSlotLink::applyAll(output, patches, *chunks);
    throwIfCancelled();

    PCGSlotRewrite::writeVerified(
        destinationURL, output,
        [&](const PCGFile& written) {
            // Reading the set lists also validates the written file; after that the patched slots
            // and the remapped timbres must show.
            if (!PCGSlotLink::showsAll(PCGSetListReader::read(written.root, written.data), patches) ||
                !showsRemaps(written, plan)) {
                throw Error::invalidOutput();
            }
        },
        [&] {
            // Proved after the last read of the inputs, so a file that changed while the copy was
            // being built is still caught.
            PCGMultiSourceProgramWriter::proveUnchanged(plan.base, plan.baseURL, programs.copies());
            if (somethingExists(destinationURL)) {
                throw Error::destinationExists();
            }
        });
}

} // namespace PCGMultiSourceCombiWriter

} // namespace tessaro
