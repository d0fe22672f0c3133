/*
 * Plans copying a set list slot together with the combi it plays and chosen programs of that
 * combi, all within one PCG file. `prepare` goes from the slot to its combi, from the combi to its
 * timbres, and from those to the programs they need, then checks the caller's mapping against that
 * list. The numbers and the mapping are checked before the records are fetched, so a bad request
 * fails early. The plan holds the bytes of both sources and targets, and the remaps that lead the
 * copied combi to the copied programs.
 */
#include "Transfer/PCGLinkedCopyPlanner.h"

#include "Document/PCGDraftSlotReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGObjectRawReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Support/Cancellation.h"
#include "Target/TargetPlanner.h"

#include <set>

namespace tessaro {

namespace {

std::string linkedPlanSentence(PCGLinkedCopyPlanError::Case errorCase) {
    using Case = PCGLinkedCopyPlanError::Case;
    switch (errorCase) {
    case Case::invalidSlot:
        return "Eine Setlist- oder Slot-Nummer liegt außerhalb von 0 bis 127.";
    case Case::unsupportedCombi:
        return "Der Slot spielt keine User-Combi, oder der Zielplatz ist keine User-Combi derselben Bank.";
    case Case::invalidProgramMapping:
        return "Die Program-Zuordnung ist leer oder führt aus einer User-Bank heraus.";
    case Case::duplicateProgramTarget:
        return "Zwei Programs sollen an denselben Zielplatz kopiert werden.";
    case Case::programNotReferenced:
        return "Ein zugeordnetes Program wird von keinem aktiven Timbre der Combi gespielt.";
    case Case::incompatibleBank:
        return "Quell- und Zielbank verwenden verschiedene Klangerzeuger (HD-1 und EXi).";
    }
    // Reached only by a value outside the listed cases, which still gets a readable text.
    return genericErrorDescription("PCGLinkedCopyPlanError", static_cast<int>(errorCase));
}

} // namespace

PCGLinkedCopyPlanError::PCGLinkedCopyPlanError(Case errorCase)
    : Error(linkedPlanSentence(errorCase)), case_(errorCase) {}

namespace PCGLinkedCopyPlanner {

namespace {

using PCGSetListLayout::kSetlistCount;
using PCGSetListLayout::kSlotsPerSetlist;

// The count is widened to a signed 64-bit value, so a negative number compares as negative and is
// refused.
bool isNumber(std::int64_t value, std::uint32_t count) {
    return value >= 0 && value < std::int64_t{count};
}

// Slots lie set list after set list: with 128 slots each, slot 5 of set list 2 is at 2 × 128 + 5 =
// 261. Callers must check both numbers first, because a slot number that is too high would land in
// the next set list. The reference stays valid only while `slots` does.
const PCGSlotSummary& summaryAt(const std::vector<PCGSlotSummary>& slots, std::int64_t setlist,
                                std::int64_t slot) {
    return slots.at(static_cast<std::size_t>(setlist * kSlotsPerSetlist + slot));
}

// The user combi the source slot plays; `combiTarget` must be a user combi of its bank.
PCGObjectAddress playedCombi(const PCGSlotSummary& source, const PCGObjectAddress& combiTarget) {
    // A slot without a reference and a slot that plays something other than a combi are refused
    // alike.
    if (!source.reference || source.reference->kind != PCGObjectKind::combi) {
        throw PCGLinkedCopyPlanError::unsupportedCombi();
    }
    const PCGObjectAddress combi = source.reference->address();
    if (!combi.isSupportedTarget() || !combiTarget.isSupportedTarget() ||
        combiTarget.kind != PCGObjectKind::combi || combiTarget.bankID != combi.bankID) {
        throw PCGLinkedCopyPlanError::unsupportedCombi();
    }
    return combi;
}

void checkMapping(const std::map<PCGObjectAddress, PCGObjectAddress>& programTargets) {
    if (programTargets.empty()) {
        throw PCGLinkedCopyPlanError::invalidProgramMapping();
    }
    const auto isUserProgram = [](const PCGObjectAddress& address) {
        return address.kind == PCGObjectKind::program && address.isSupportedTarget();
    };
    // Source and copy must share a bank, as with the combi. The whole mapping passes this test
    // before duplicates are looked for, so a bad address is reported ahead of a double target.
    for (const auto& [program, copy] : programTargets) {
        if (!isUserProgram(program) || !isUserProgram(copy) || program.bankID != copy.bankID) {
            throw PCGLinkedCopyPlanError::invalidProgramMapping();
        }
    }
    // The map's keys are unique by nature, but two programs can still name the same target. The
    // second insert then fails, where otherwise one copy would overwrite the other.
    std::set<PCGObjectAddress> copies;
    for (const auto& [program, copy] : programTargets) {
        if (!copies.insert(copy).second) {
            throw PCGLinkedCopyPlanError::duplicateProgramTarget();
        }
    }
}

// Every address once, ascending; verified against the file's banks, which also gives each program's
// engine for reading its record.
std::map<PCGObjectAddress, Bytes> readRecords(const std::filesystem::path& sourceURL, const UUID& sourceID,
                                              const std::set<PCGObjectAddress>& addresses) {
    const std::vector<PCGObjectAddress> list(addresses.begin(), addresses.end());
    return PCGObjectRawReader::read(sourceURL, sourceID,
                                    TargetPlanner::verifiedAvailableSlots(sourceURL, list));
}

} // namespace

PCGLinkedCopyPlan prepare(const std::filesystem::path& sourceURL, const UUID& sourceID,
                          std::int64_t sourceSetlist, std::int64_t sourceSlot, std::int64_t targetSetlist,
                          std::int64_t targetSlot, const PCGObjectAddress& combiTarget,
                          const std::map<PCGObjectAddress, PCGObjectAddress>& programTargets) {
    // This check must come before `summaryAt`, which computes its index from these numbers
    // untested.
    if (!isNumber(sourceSetlist, kSetlistCount) || !isNumber(sourceSlot, kSlotsPerSetlist) ||
        !isNumber(targetSetlist, kSetlistCount) || !isNumber(targetSlot, kSlotsPerSetlist)) {
        throw PCGLinkedCopyPlanError::invalidSlot();
    }
    throwIfCancelled();
    const PCGFile file = PCGChunkReader::read(sourceURL);
    const std::vector<PCGSlotSummary> slots =
        namingFile(sourceURL, [&] { return PCGSetListReader::read(file.root, file.data); });
    const PCGSlotSummary& source = summaryAt(slots, sourceSetlist, sourceSlot);
    const PCGSlotSummary& target = summaryAt(slots, targetSetlist, targetSlot);

    const PCGObjectAddress combi = playedCombi(source, combiTarget);
    checkMapping(programTargets);
    const std::vector<PCGTimbreReference> timbres =
        PCGCombiReader::timbres(file.root, file.data, combi.bankID, combi.index);
    // Timbres that need no internal program are left out, and several timbres playing the same
    // program count once.
    std::set<PCGObjectAddress> referenced;
    for (const PCGTimbreReference& timbre : timbres) {
        if (timbre.requiresInternalProgram()) {
            referenced.insert({PCGObjectKind::program, timbre.programBankID, timbre.programIndex});
        }
    }
    // The check runs one way: a mapped program must be played by the combi, but a played program
    // may stay unmapped and is listed in the plan at the end.
    for (const auto& [program, copy] : programTargets) {
        if (!referenced.contains(program)) {
            throw PCGLinkedCopyPlanError::programNotReferenced();
        }
    }
    throwIfCancelled();

    // The set merges repeated addresses, for instance when one program's target is itself a mapped
    // program, so its record is requested once.
    std::set<PCGObjectAddress> addresses{combi, combiTarget};
    for (const auto& [program, copy] : programTargets) {
        addresses.insert(program);
        addresses.insert(copy);
    }
    const std::map<PCGObjectAddress, Bytes> records = readRecords(sourceURL, sourceID, addresses);
    // The caller passes the error to throw, so a missing record is reported as a mapping fault or
    // a combi fault. The bytes are returned as a copy.
    const auto record = [&](const PCGObjectAddress& address, const PCGLinkedCopyPlanError& missing) {
        const auto found = records.find(address);
        if (found == records.end()) {
            throw missing;
        }
        return found->second;
    };

    PCGLinkedCopyPlan plan;
    for (const auto& [program, copy] : programTargets) {
        const auto missing = PCGLinkedCopyPlanError::invalidProgramMapping();
        plan.programs.push_back({program, record(program, missing), copy, record(copy, missing), {}});
    }
    std::vector<PCGCombiProgramRemap> remaps;
    // This walks the timbres, not the mapping, so each matching timbre gets its own remap. If
    // timbres 1 and 3 both play a mapped program, two remaps arise but the program is copied once.
    for (const PCGTimbreReference& timbre : timbres) {
        const PCGObjectAddress program{PCGObjectKind::program, timbre.programBankID, timbre.programIndex};
        const auto mapped = programTargets.find(program);
        // The address alone is not enough: a timbre that needs no internal program can still carry
        // the bank and index of a mapped one, and it must keep them.
        if (timbre.requiresInternalProgram() && mapped != programTargets.end()) {
            remaps.push_back({timbre.timbre, program, mapped->second});
            plan.mappedTimbres.push_back(timbre.timbre);
        }
    }
    const auto missing = PCGLinkedCopyPlanError::unsupportedCombi();
    plan.combi = {combi, record(combi, missing), combiTarget, record(combiTarget, missing),
                  std::move(remaps)};
    // These programs keep their places, and the copied combi goes on playing them there.
    for (const PCGObjectAddress& program : referenced) {
        if (!programTargets.contains(program)) {
            plan.untouchedInternalPrograms.push_back(program);
        }
    }
    // Both drafts come from the file contents read at the start, so `expectedTarget` records what
    // the target slot held when the plan was made.
    plan.sourceSlot = PCGSetListReader::draftSlot(source, sourceID, file.data);
    plan.expectedTarget = PCGSetListReader::draftSlot(target, sourceID, file.data);
    return plan;
}

} // namespace PCGLinkedCopyPlanner

} // namespace tessaro
