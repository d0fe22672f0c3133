/*
 * Plans the copy of a combi and the programs it plays from one file into another, together with
 * the slot that is to play it. The request is checked first, then both files are proved against
 * their recorded versions and parsed. The combi's active timbres give the set of programs the
 * caller's map must match exactly, and only then are banks compared and raw records fetched. Both
 * files are proved again before the plan is handed out, so its bytes are framed by two successful
 * checks. Nothing is written.
 */
#include "Transfer/PCGMultiSourceCombiPlanner.h"

#include "Document/PCGDraftSlotReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGObjectRawReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Project/SourceFingerprint.h"
#include "Support/Cancellation.h"
#include "Target/TargetPlanner.h"

#include <algorithm>
#include <set>

namespace tessaro {

namespace {

std::string combiPlanSentence(PCGMultiSourceCombiPlanError::Case errorCase) {
    using Case = PCGMultiSourceCombiPlanError::Case;
    switch (errorCase) {
    case Case::invalidSlot:
        return "Die Slot-Angabe ist ungültig, oder Quelle und Basis sind dieselbe Version.";
    case Case::invalidCombi:
        return "Der Slot spielt keine User-Combi, oder der Zielplatz ist keine User-Combi derselben Bank.";
    case Case::incompleteProgramMap:
        return "Die Program-Zuordnung passt nicht zu den Programs, die die Combi spielt.";
    case Case::duplicateProgramTarget:
        return "Zwei Programs sollen an denselben Zielplatz kopiert werden.";
    case Case::incompatibleBank:
        return "Quell- und Zielbank verwenden verschiedene Klangerzeuger (HD-1 und EXi).";
    case Case::unsupportedProgramReference:
        return "Die Combi hat kein aktives Timbre oder spielt ein Program außerhalb der User-Banks.";
    }
    return genericErrorDescription("PCGMultiSourceCombiPlanError", static_cast<int>(errorCase));
}

} // namespace

PCGMultiSourceCombiPlanError::PCGMultiSourceCombiPlanError(Case errorCase)
    : Error(combiPlanSentence(errorCase)), case_(errorCase) {}

namespace PCGMultiSourceCombiPlanner {

namespace {

using PCGSetListLayout::kSetlistCount;
using PCGSetListLayout::kSlotsPerSetlist;
using Error = PCGMultiSourceCombiPlanError;

// The count is widened to a signed 64-bit value, so that a negative number is not turned into a
// large unsigned one. For a count of 128, 0 and 127 pass while -1 and 128 fail.
bool isNumber(std::int64_t value, std::uint32_t count) {
    return value >= 0 && value < std::int64_t{count};
}

// Keeps the tree, the bytes and the parsed slots of one file together, because the timbres and the
// draft slots are later taken from the same bytes the slots were parsed from.
struct ReadFile {
    PCGFile file;
    std::vector<PCGSlotSummary> slots;

    // Slot 3 of set list 1 is entry 1 * 128 + 3 = 131. The numbers must have been range-checked; a
    // list that is too short makes at() throw.
    const PCGSlotSummary& slot(std::int64_t setlist, std::int64_t number) const {
        return slots.at(static_cast<std::size_t>(setlist * kSlotsPerSetlist + number));
    }
};

// The slots are parsed before the file is moved into the result, as the parser needs its tree and
// bytes.
ReadFile readFile(const std::filesystem::path& url) {
    PCGFile file = PCGChunkReader::read(url);
    std::vector<PCGSlotSummary> slots =
        namingFile(url, [&] { return PCGSetListReader::read(file.root, file.data); });
    throwIfCancelled();
    return {std::move(file), std::move(slots)};
}

// The kind is tested too, since isSupportedTarget() is also used for program addresses and does
// not by itself tell a combi.
bool isUserCombi(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::combi && address.isSupportedTarget();
}

// The user combi the source slot plays; `targetCombi` must be a user combi of its bank.
PCGObjectAddress playedCombi(const PCGSlotSummary& source, const PCGObjectAddress& targetCombi) {
    // A slot without a reference and a slot that plays something other than a combi end in the
    // same error.
    if (!source.reference || source.reference->kind != PCGObjectKind::combi) {
        throw Error::invalidCombi();
    }
    const PCGObjectAddress combi = source.reference->address();
    // Only the bank has to agree; the index may be the same or another one, as the two combis lie
    // in different files.
    if (!isUserCombi(combi) || !isUserCombi(targetCombi) || targetCombi.bankID != combi.bankID) {
        throw Error::invalidCombi();
    }
    return combi;
}

// Equal sizes plus every key being referenced make the two sets equal, because map keys are
// unique. If the combi plays A and B, a map of A alone fails on the size and a map of A and C
// fails on C.
void checkProgramTargets(const std::set<PCGObjectAddress>& referenced,
                         const std::map<PCGObjectAddress, PCGObjectAddress>& programTargets) {
    if (programTargets.size() != referenced.size()) {
        throw Error::incompleteProgramMap();
    }
    for (const auto& [program, target] : programTargets) {
        if (!referenced.contains(program) || target.kind != PCGObjectKind::program ||
            !target.isSupportedTarget() || target.bankID != program.bankID) {
            throw Error::incompleteProgramMap();
        }
    }
    // A second pass, so that a wrong pair anywhere in the map is reported before two programs
    // sharing a target.
    std::set<PCGObjectAddress> targets;
    for (const auto& [program, target] : programTargets) {
        if (!targets.insert(target).second) {
            throw Error::duplicateProgramTarget();
        }
    }
}

// The engine stays optional: a bank without a known engine keeps an empty value, which later
// equals only another empty one.
std::map<PCGObjectAddress, std::optional<PCGProgramEngine>>
enginesByAddress(const std::vector<TargetAvailableSlot>& slots) {
    std::map<PCGObjectAddress, std::optional<PCGProgramEngine>> engines;
    for (const TargetAvailableSlot& slot : slots) {
        engines.emplace(slot.address, slot.programEngine);
    }
    return engines;
}

// The caller supplies the error for an absent record, as a program and a combi are reported
// differently. The result refers into the map, which must stay alive while it is used.
const Bytes& recordOf(const std::map<PCGObjectAddress, Bytes>& records, const PCGObjectAddress& address,
                      const Error& missing) {
    const auto found = records.find(address);
    if (found == records.end()) {
        throw missing;
    }
    return found->second;
}

// Called before the first read and after the last one, so that a file changed in between is
// noticed before a plan exists.
void proveBoth(const SourceVersion& base, const std::filesystem::path& baseURL, const SourceVersion& source,
               const std::filesystem::path& sourceURL) {
    SourceFingerprint::verify(base, baseURL);
    SourceFingerprint::verify(source, sourceURL);
    throwIfCancelled();
}

} // namespace

PCGMultiSourceCombiPlan prepare(const SourceVersion& base, const std::filesystem::path& baseURL,
                                const SourceVersion& source, const std::filesystem::path& sourceURL,
                                std::int64_t sourceSetlist, std::int64_t sourceSlot,
                                std::int64_t targetSetlist, std::int64_t targetSlot,
                                const PCGObjectAddress& targetCombi,
                                const std::map<PCGObjectAddress, PCGObjectAddress>& programTargets) {
    if (base.id == source.id || !isNumber(sourceSetlist, kSetlistCount) ||
        !isNumber(sourceSlot, kSlotsPerSetlist) || !isNumber(targetSetlist, kSetlistCount) ||
        !isNumber(targetSlot, kSlotsPerSetlist)) {
        throw Error::invalidSlot();
    }
    proveBoth(base, baseURL, source, sourceURL);
    // Each file is parsed once and kept to the end, because the summaries below refer into these
    // objects.
    const ReadFile sourceFile = readFile(sourceURL);
    const ReadFile baseFile = readFile(baseURL);
    const PCGSlotSummary& sourceSummary = sourceFile.slot(sourceSetlist, sourceSlot);
    const PCGSlotSummary& targetSummary = baseFile.slot(targetSetlist, targetSlot);

    const PCGObjectAddress combi = playedCombi(sourceSummary, targetCombi);
    const std::vector<PCGTimbreReference> timbres =
        PCGCombiReader::timbres(sourceFile.file.root, sourceFile.file.data, combi.bankID, combi.index);
    std::vector<PCGTimbreReference> active;
    // A set beside the list: if timbres 1 and 2 play one program and timbre 3 another, active has
    // three entries and referenced two. The caller's map then needs two pairs, while the plan gets
    // three remaps.
    std::set<PCGObjectAddress> referenced;
    for (const PCGTimbreReference& timbre : timbres) {
        if (timbre.requiresInternalProgram()) {
            active.push_back(timbre);
            referenced.insert({PCGObjectKind::program, timbre.programBankID, timbre.programIndex});
        }
    }
    // The empty case needs its own test, since all_of is true for an empty set.
    if (referenced.empty() ||
        !std::all_of(referenced.begin(), referenced.end(),
                     [](const PCGObjectAddress& program) { return program.isSupportedTarget(); })) {
        throw Error::unsupportedProgramReference();
    }
    checkProgramTargets(referenced, programTargets);
    throwIfCancelled();

    // Ascending, combi first: the order the bank inventory and the record reader are asked in.
    std::vector<PCGObjectAddress> sourceAddresses{combi};
    std::vector<PCGObjectAddress> targetAddresses{targetCombi};
    for (const auto& [program, target] : programTargets) {
        sourceAddresses.push_back(program);
        targetAddresses.push_back(target);
    }
    // The sources are already ascending as map keys, but their targets need not be: A to 9 and B
    // to 4 gives 9, 4. The first entry is the combi and stays in front.
    std::sort(targetAddresses.begin() + 1, targetAddresses.end());
    const std::vector<TargetAvailableSlot> sourceSlots =
        TargetPlanner::verifiedAvailableSlots(sourceURL, sourceAddresses);
    const std::vector<TargetAvailableSlot> targetSlots =
        TargetPlanner::verifiedAvailableSlots(baseURL, targetAddresses);
    // Looked up by address, because after the sort a program and its target no longer share a
    // position in the two lists.
    const auto sourceEngines = enginesByAddress(sourceSlots);
    const auto targetEngines = enginesByAddress(targetSlots);
    for (const auto& [program, target] : programTargets) {
        // The records are copied between files, so each pair is compared on its own, source bank
        // in one file against target bank in the other.
        if (sourceEngines.at(program) != targetEngines.at(target)) {
            throw Error::incompatibleBank();
        }
    }
    const std::map<PCGObjectAddress, Bytes> sourceRecords =
        PCGObjectRawReader::read(sourceURL, source.id, sourceSlots);
    const std::map<PCGObjectAddress, Bytes> targetRecords =
        PCGObjectRawReader::read(baseURL, base.id, targetSlots);
    throwIfCancelled();

    PCGMultiSourceCombiPlan plan;
    for (const auto& [program, target] : programTargets) {
        const Error missing = Error::incompleteProgramMap();
        // Takes the bytes of both places: the program to copy and what its target holds in the
        // base file now.
        plan.programs.push_back({source, sourceURL, program, recordOf(sourceRecords, program, missing),
                                 target, recordOf(targetRecords, target, missing)});
    }
    for (const PCGTimbreReference& timbre : active) {
        const PCGObjectAddress program{PCGObjectKind::program, timbre.programBankID, timbre.programIndex};
        // at() finds every program, since checkProgramTargets has matched the map's keys with the
        // programs of the active timbres.
        plan.remaps.push_back({timbre.timbre, program, programTargets.at(program)});
    }
    plan.expectedSourceCombi = recordOf(sourceRecords, combi, Error::invalidCombi());
    plan.expectedTargetCombi = recordOf(targetRecords, targetCombi, Error::invalidCombi());

    // Comes after the last file access; the draft slots below are built from the buffers already
    // in memory.
    proveBoth(base, baseURL, source, sourceURL);
    plan.base = base;
    plan.baseURL = baseURL;
    plan.source = source;
    plan.sourceURL = sourceURL;
    // Each draft slot carries the ID of the file it was read from: the source's here, the base's
    // for the target slot.
    plan.sourceSlot = PCGSetListReader::draftSlot(sourceSummary, source.id, sourceFile.file.data);
    plan.expectedTargetSlot = PCGSetListReader::draftSlot(targetSummary, base.id, baseFile.file.data);
    plan.sourceCombi = combi;
    plan.targetCombi = targetCombi;
    return plan;
}

} // namespace PCGMultiSourceCombiPlanner

} // namespace tessaro
