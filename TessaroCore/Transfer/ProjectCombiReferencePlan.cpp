/*
 * Walks the timbres of one combi record and points those that need an internal program at the
 * place that program gets in the target. Each such timbre ends as either a remap or a blocker,
 * tried in a fixed order: GM bank, reference placement, snapshot. The edits go to a working copy,
 * which is handed out only when no timbre was blocked, so a half-renumbered record never reaches a
 * caller.
 */
#include "Transfer/ProjectCombiReferencePlan.h"

#include "PCG/PCGCombiReader.h"
#include "PCG/PCGTimbreSettings.h"

#include <algorithm>

namespace tessaro {

namespace {

constexpr std::size_t kMuteOffset = 34; // bit 7
constexpr std::uint8_t kMuteBit = 0x80;
// The instrument's built-in GM banks: fixed addresses outside every PCG file, never moved.
constexpr std::int64_t kFirstGMBank = 6;
constexpr std::int64_t kLastGMBank = 16;
constexpr std::int64_t kProgramsPerBank = 128;

bool isCombiSnapshot(const ProjectObjectSnapshot& snapshot) {
    return snapshot.placement.sourceAddress.kind == PCGObjectKind::combi &&
           snapshot.sourceBytes.size() == PCGCombiReader::kRecordBytes &&
           snapshot.targetBytes.size() == PCGCombiReader::kRecordBytes;
}

// The kind is not tested, since the caller passes an address it built as a program. Bank 6 with
// index 127 passes; bank 6 with index 128 does not and goes on to the placement lookup.
bool isGMProgram(const PCGObjectAddress& program) {
    return program.bankID >= kFirstGMBank && program.bankID <= kLastGMBank &&
           program.index < kProgramsPerBank;
}

// A program the instrument can load from a PCG file: the only kind of target a timbre may be pointed at.
bool isReadableProgram(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::program && address.isSupportedSource();
}

std::string timbreBlocker(std::size_t timbre, std::string_view reason) {
    return "Timbre " + std::to_string(timbre + 1) + ": " + std::string(reason);
}

// The casts keep only the low 8 bits, so `target` must have passed isReadableProgram or
// isSupportedTarget first.
void pointTimbre(Bytes& record, std::size_t block, const PCGObjectAddress& target) {
    record[block + PCGCombiReader::kTimbreProgramIndexOffset] = static_cast<std::uint8_t>(target.index);
    record[block + PCGCombiReader::kTimbreProgramBankOffset] = static_cast<std::uint8_t>(target.bankID);
}

} // namespace

ProjectCombiReferencePlan
ProjectCombiReferencePlan::prepare(const ProjectObjectSnapshot& combi,
                                   std::span<const ProjectObjectSnapshot> snapshots,
                                   std::span<const TargetPlacement> referencePlacements) {
    ProjectCombiReferencePlan plan;
    plan.id = combi.placement.resourceID;
    // The plan returned here has no blockers and no bytes either, so a caller must test the bytes,
    // not the blockers, to tell whether the combi can be written.
    if (!isCombiSnapshot(combi)) {
        return plan;
    }
    const UUID& version = combi.placement.sourceVersionID;
    Bytes record = combi.sourceBytes;
    for (std::size_t timbre = 0; timbre < PCGCombiReader::kTimbres; ++timbre) {
        const std::size_t block =
            PCGCombiReader::kTimbreBlocksOffset + PCGTimbreSettings::kBlockBytes * timbre;
        PCGTimbreReference status;
        status.statusCode =
            record[block + PCGCombiReader::kTimbreStatusOffset] >> PCGCombiReader::kTimbreStatusShift;
        // A mute byte of 0x85 gives 0x85 & 0x80 = 0x80, so the timbre is skipped and keeps its
        // program bytes; 0x05 gives 0 and the status alone decides.
        if (!status.requiresInternalProgram() || (record[block + kMuteOffset] & kMuteBit) != 0) {
            continue;
        }
        ++plan.requiredTimbreCount;
        // Copied out before anything is written, so the remap still holds the old address after
        // pointTimbre has changed the record.
        const PCGObjectAddress program{PCGObjectKind::program,
                                       record[block + PCGCombiReader::kTimbreProgramBankOffset],
                                       record[block + PCGCombiReader::kTimbreProgramIndexOffset]};
        const auto remap = [&](const PCGObjectAddress& target) {
            plan.remaps.push_back({static_cast<int>(timbre), program, target});
            pointTimbre(record, block, target);
        };
        if (isGMProgram(program)) {
            // The record stays as it is; the remap onto itself only reports the timbre as settled.
            plan.remaps.push_back({static_cast<int>(timbre), program, program});
            continue;
        }
        // A reference placement wins over a snapshot, and an unusable one blocks the timbre
        // instead of falling back to the snapshots.
        const auto reference = std::find_if(
            referencePlacements.begin(), referencePlacements.end(), [&](const TargetPlacement& p) {
                return p.sourceVersionID == version && p.sourceAddress == program;
            });
        if (reference != referencePlacements.end()) {
            if (isReadableProgram(reference->targetAddress)) {
                remap(reference->targetAddress);
            } else {
                plan.blockers.push_back(timbreBlocker(timbre, "ungültiges Program-Ziel"));
            }
            continue;
        }
        // The search does not stop at the first hit: with two placements of the same program it
        // would be open which copy the timbre should play.
        const ProjectObjectSnapshot* match = nullptr;
        std::size_t matches = 0;
        for (const ProjectObjectSnapshot& snapshot : snapshots) {
            if (snapshot.placement.sourceVersionID == version &&
                snapshot.placement.sourceAddress == program) {
                match = &snapshot;
                ++matches;
            }
        }
        // Zero or several matches end here, so `match` is set in the branches below.
        if (matches != 1) {
            plan.blockers.push_back(
                timbreBlocker(timbre, "Program-Zuordnung fehlt oder ist nicht eindeutig"));
        } else if (!match->writerBlockers().empty()) {
            plan.blockers.push_back(
                timbreBlocker(timbre, "Program-Kopie nicht vom Schreibprofil unterstützt"));
        } else if (match->placement.targetAddress.kind == PCGObjectKind::program &&
                   match->placement.targetAddress.isSupportedTarget()) {
            remap(match->placement.targetAddress);
        } else {
            plan.blockers.push_back(timbreBlocker(timbre, "ungültiges Program-Ziel"));
        }
    }
    if (plan.blockers.empty()) {
        plan.preparedCombiBytes = std::move(record);
    }
    return plan;
}

} // namespace tessaro
