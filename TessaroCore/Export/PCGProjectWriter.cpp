#include "Export/PCGProjectWriter.h"

#include "Export/PCGProjectPatches.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGDrumPatternReader.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Transfer/PCGMultiSourceProgramWriter.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <utility>

namespace tessaro::PCGProjectWriter {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTagBytes = 4; // a chunk's size field follows its tag

// A file whose fingerprint the write proves: the target first, then every source with a known PCG.
struct SourceLocation {
    const SourceVersion* version = nullptr;
    fs::path url;
};

std::vector<SourceLocation> sourceLocations(const PCGProjectWritePlan& plan) {
    std::vector<SourceLocation> locations{{&plan.target, plan.targetURL}};
    for (const SourceVersion& source : plan.project.sources) {
        if (source.pcgLocationHint) {
            locations.push_back({&source, fs::path(*source.pcgLocationHint)});
        }
    }
    return locations;
}

Bytes readProject(const fs::path& projectURL) {
    return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
}

void requireProjectBytes(const fs::path& projectURL, const Bytes& expected) {
    if (readProject(projectURL) != expected) {
        throw PCGProjectWriteError::stalePlan();
    }
}

// Whether the stored project's review leaves slots out of the export; the stored project is read for
// nothing else.
bool omitsSlots(const fs::path& projectURL) {
    const KronosProject stored = ProjectStore::load(projectURL);
    return stored.exportReview && !stored.exportReview->omittedSlots.empty();
}

bool writesNoSecondaryLibrary(const KronosProject& project) {
    return !project.secondaryLibrary || project.secondaryLibrary->entries.empty();
}

const ProjectCombiReferencePlan* combiPlan(const ProjectObjectPreparation& objects, const UUID& id) {
    const auto found = std::find_if(objects.combiPlans.begin(), objects.combiPlans.end(),
                                    [&](const ProjectCombiReferencePlan& plan) { return plan.id == id; });
    return found == objects.combiPlans.end() ? nullptr : &*found;
}

void addObjectReasons(const ProjectObjectPreparation& objects, std::vector<std::string>& reasons) {
    for (const ProjectObjectSnapshot& snapshot : objects.snapshots) {
        if (snapshot.placement.sourceAddress.kind == PCGObjectKind::program) {
            const std::vector<std::string> blockers = snapshot.writerBlockers();
            reasons.insert(reasons.end(), blockers.begin(), blockers.end());
            continue;
        }
        const ProjectCombiReferencePlan* plan = combiPlan(objects, snapshot.id());
        if (plan == nullptr) {
            reasons.emplace_back(kMissingCombiPlan);
            continue;
        }
        reasons.insert(reasons.end(), plan->blockers.begin(), plan->blockers.end());
        if (!plan->preparedCombiBytes) {
            reasons.emplace_back(kIncompleteCombiReferences);
        }
    }
}

// Every reason the report cannot be written, distinct and in ascending order.
std::vector<std::string> blockedReasons(const fs::path& projectURL, const KronosProject& project,
                                        const ProjectPlacementReport& report) {
    std::vector<std::string> reasons;
    for (const ProjectSlotPreparation& slot : report.slotPreparations) {
        reasons.insert(reasons.end(), slot.blockers.begin(), slot.blockers.end());
    }
    const bool slotsOmitted = omitsSlots(projectURL);
    const auto& slots = report.slotPreparations;
    if (!slots.empty()) {
        if (std::any_of(slots.begin(), slots.end(),
                        [](const ProjectSlotPreparation& slot) { return !slot.preparedSlot; })) {
            reasons.emplace_back(kIncompleteSlotReferences);
        }
    } else if (project.libraryEntries.empty() && writesNoSecondaryLibrary(project) && !slotsOmitted) {
        reasons.emplace_back(kNoSlots);
    }
    addObjectReasons(report.objectPreparation, reasons);
    std::sort(reasons.begin(), reasons.end());
    reasons.erase(std::unique(reasons.begin(), reasons.end()), reasons.end());
    return reasons;
}

// The target slots whose preparation is blocked or left without a record, in the report's order.
std::vector<PCGTargetSlot> blockingSlots(const ProjectPlacementReport& report) {
    std::vector<PCGTargetSlot> slots;
    for (const ProjectSlotPreparation& slot : report.slotPreparations) {
        if (!slot.blockers.empty() || !slot.preparedSlot) {
            slots.push_back({slot.targetSetlist, slot.targetSlot});
        }
    }
    return slots;
}

// The draft set lists go to set lists startSetlist, startSetlist + 1, …; all of them must be set lists of
// the instrument.
void requireSetlistRange(std::int64_t startSetlist, std::size_t setlists) {
    constexpr auto kSetlists = static_cast<std::int64_t>(PCGSetListLayout::kSetlistCount);
    if (startSetlist < 0 || startSetlist >= kSetlists ||
        setlists > static_cast<std::size_t>(kSetlists - startSetlist)) {
        throw PCGProjectWriteError::invalidSnapshot();
    }
}

std::vector<PCGSetlistNameEdit> setlistNames(const KronosProject& project, const PCGFile& target,
                                             std::int64_t startSetlist) {
    const std::vector<const PCGChunk*> banks = target.root.descendants("SBK1");
    if (banks.size() != 1) {
        throw PCGProjectWriteError::invalidSnapshot();
    }
    const PCGChunk& bank = *banks.front();
    std::vector<PCGSlotRewrite::Field> fields;
    for (std::size_t position = 0; position < project.draftSetlists.size(); ++position) {
        const PCGSlotRewrite::Field field =
            PCGSlotRewrite::setlistName(bank, static_cast<int>(startSetlist) + static_cast<int>(position));
        if (!PCGSlotRewrite::lies(field, bank, target.data)) {
            throw PCGProjectWriteError::invalidSnapshot();
        }
        fields.push_back(field);
    }
    std::vector<PCGSetlistNameEdit> edits;
    for (std::size_t position = 0; position < fields.size(); ++position) {
        const std::string& name = project.draftSetlists[position].name;
        PCGProjectPatches::setlistNameField(name); // refuses what the store would refuse, with its sentence
        const ByteView expected = slice(target.data, fields[position].offset, fields[position].length);
        edits.push_back({static_cast<int>(startSetlist) + static_cast<int>(position),
                         Bytes(expected.begin(), expected.end()), name});
    }
    return edits;
}

void checkDestination(const std::vector<SourceLocation>& locations, const fs::path& destinationURL) {
    std::vector<fs::path> files;
    for (const SourceLocation& location : locations) {
        files.push_back(location.url);
    }
    const auto problem = PCGMultiSourceProgramWriter::destinationProblem(files, destinationURL);
    if (!problem) {
        return;
    }
    if (*problem == PCGSlotRewrite::DestinationProblem::exists) {
        throw PCGProjectWriteError::destinationExists();
    }
    throw PCGProjectWriteError::unsafeDestination();
}

void requireReusedBanks(const std::vector<SamplePackageBank>& banks) {
    for (const SamplePackageBank& bank : banks) {
        SourceFingerprint::verify(bank.source, bank.pcgURL);
        for (const SamplePackageFile& file : bank.files) {
            throwIfCancelled();
            if (Paths::resolved(file.sourceURL) != file.sourceURL ||
                FileStager::hashFile(file.sourceURL) != file.sha256) {
                throw PCGProjectWriteError::stalePlan();
            }
        }
    }
}

// The plan still describes the files: the project document, every located source (each set of files
// once) and the reused sample banks.
void verify(const PCGProjectWritePlan& plan, const std::vector<SourceLocation>& locations) {
    requireProjectBytes(plan.projectURL, plan.projectBytes);
    std::set<std::pair<std::string, fs::path>> proved;
    for (const SourceLocation& location : locations) {
        if (!proved.emplace(location.version->metadataFingerprint, location.url).second) {
            continue;
        }
        if (location.version->id == plan.target.id) {
            SourceFingerprint::verifyTarget(plan.target, location.url);
        } else {
            SourceFingerprint::verify(*location.version, location.url);
        }
    }
    requireReusedBanks(plan.report.programReuseBanks);
    throwIfCancelled();
}

// What merging the carried drum patterns did to the output.
struct DrumPatternMerge {
    PCGOutputShift shift;       // where the target's bytes behind the old "DPI1" went
    PCGDrumPatternSet patterns; // what the new "DPI1" holds
};

// The one "DPI1" of the target; the pattern reader's lookup decides which chunk that is.
const PCGChunk& drumPatternContainer(const PCGChunk& root, ByteView data) {
    try {
        const PCGChunk& chunk = PCGDrumPatternReader::container(root);
        if (!fits(data.size(), chunk.offset, chunk.end() - chunk.offset)) {
            throw PCGProjectWriteError::invalidSnapshot();
        }
        return chunk;
    } catch (const SampleReadError&) {
        throw PCGProjectWriteError::invalidSnapshot();
    }
}

// Merges the carried patterns into the "DPI1" of `output`, the patched target whose tree is `root`. No
// patch lies in that chunk, so its bytes are still the target's.
std::optional<DrumPatternMerge> mergeDrumPatterns(Bytes& output, const PCGChunk& root,
                                                  const std::vector<PCGDrumPatternCopy>& copies) {
    if (copies.empty()) {
        return std::nullopt;
    }
    const PCGChunk& chunk = drumPatternContainer(root, output);
    const std::uint64_t oldBytes = chunk.end() - chunk.offset;
    PCGDrumPatternSet patterns = PCGDrumPatternReader::read(slice(output, chunk.offset, oldBytes));
    for (const PCGDrumPatternCopy& copy : copies) {
        if (copy.targetNumber < 0 || copy.targetNumber > PCGDrumPatternReader::kHighestNumber) {
            throw PCGProjectWriteError::invalidSnapshot();
        }
        patterns.insert_or_assign(static_cast<int>(copy.targetNumber), copy.sourcePattern);
    }
    const Bytes encoded = PCGDrumPatternReader::encode(patterns);
    if (PCGDrumPatternReader::read(encoded) != patterns) {
        throw PCGProjectWriteError::invalidOutput();
    }

    // The chunk is a child of the root, so only the root's size follows the new length.
    Bytes merged;
    merged.reserve(output.size() - oldBytes + encoded.size());
    const auto before = output.begin() + static_cast<std::ptrdiff_t>(chunk.offset);
    merged.insert(merged.end(), output.begin(), before);
    merged.insert(merged.end(), encoded.begin(), encoded.end());
    merged.insert(merged.end(), before + static_cast<std::ptrdiff_t>(oldBytes), output.end());
    const std::uint64_t rootPayload = merged.size() - root.payloadOffset();
    if (rootPayload > std::numeric_limits<std::uint32_t>::max()) {
        throw PCGProjectWriteError::invalidSnapshot();
    }
    BigEndian::putU32(merged, root.offset + kTagBytes, static_cast<std::uint32_t>(rootPayload));
    output = std::move(merged);
    const auto by = static_cast<std::int64_t>(encoded.size()) - static_cast<std::int64_t>(oldBytes);
    return DrumPatternMerge{{chunk.end(), by}, std::move(patterns)};
}

// The temporary as read back: valid, holding every patch where it landed and the merged patterns.
void checkWritten(const PCGFile& written, const PCGProjectPatchList& patches,
                  const std::optional<DrumPatternMerge>& merged) {
    PCGSetListReader::validate(written.root, written.data);
    if (!patches.heldBy(written.data, merged ? merged->shift : PCGOutputShift{})) {
        throw PCGProjectWriteError::invalidOutput();
    }
    if (!merged) {
        return;
    }
    try {
        if (PCGDrumPatternReader::read(written.data, written.root) != merged->patterns) {
            throw PCGProjectWriteError::invalidOutput();
        }
    } catch (const SampleReadError&) {
        throw PCGProjectWriteError::invalidOutput();
    }
}

// The target of a plan with the plan's changes made in memory, and what the written file must show.
struct PatchedTarget {
    Bytes output;
    PCGProjectPatchList patches;
    std::optional<DrumPatternMerge> merged;
};

// Proves the plan's files unchanged, reads and validates the target and makes the plan's changes to a
// buffer of its own. Inside a bound read scope the target the operation already read is shared and copied
// once; otherwise the buffer read here becomes the output, so the file is never copied.
PatchedTarget patchTarget(const PCGProjectWritePlan& plan, const std::vector<SourceLocation>& locations) {
    verify(plan, locations);
    std::shared_ptr<const PCGFile> shared;
    PCGFile own;
    if (PCGReadScope::current() != nullptr) {
        shared = PCGChunkReader::readShared(plan.targetURL);
    } else {
        own = PCGChunkReader::read(plan.targetURL);
    }
    const PCGFile& target = shared ? *shared : own;
    namingFile(plan.targetURL, [&] { PCGSetListReader::validate(target.root, target.data); });
    const std::optional<PCGSlotRewrite::SetlistChunks> chunks = PCGSlotRewrite::setlistChunks(target.root);
    if (!chunks) {
        throw PCGProjectWriteError::invalidSnapshot();
    }
    throwIfCancelled();
    PCGProjectPatchList patches = PCGProjectPatches::collect(plan, target, *chunks);
    patches.requireDisjoint();
    // Every comparison with the target is made: only now may its buffer become the output.
    Bytes output = shared ? copiedBytes(shared->data) : std::move(own.data);
    patches.applyTo(output);
    std::optional<DrumPatternMerge> merged =
        mergeDrumPatterns(output, target.root, plan.report.secondary.drumPatterns);
    throwIfCancelled();
    return {std::move(output), std::move(patches), std::move(merged)};
}

} // namespace

PCGProjectWritePlan prepareUsingReport(const std::filesystem::path& projectURL, Bytes projectBytes,
                                       KronosProject project, ProjectPlacementReport report,
                                       SourceVersion target, const std::filesystem::path& targetURL,
                                       std::int64_t startSetlist, KarmaWaveformPolicy karmaWaveformPolicy) {
    const FileHashScope hashes;
    std::vector<std::string> reasons = blockedReasons(projectURL, project, report);
    if (!reasons.empty()) {
        throw PCGProjectWriteError::blocked(std::move(reasons), blockingSlots(report));
    }
    requireSetlistRange(startSetlist, project.draftSetlists.size());
    throwIfCancelled();
    std::vector<PCGSetlistNameEdit> names =
        setlistNames(project, *PCGChunkReader::readShared(targetURL), startSetlist);
    SourceFingerprint::verifyTarget(target, targetURL);
    requireProjectBytes(projectURL, projectBytes);
    return PCGProjectWritePlan{karmaWaveformPolicy, std::move(report), projectURL,
                               std::move(target),   targetURL,         std::move(projectBytes),
                               std::move(project),  std::move(names)};
}

PCGRecordLocation locate(const PCGObjectAddress& address, ByteView data, const PCGChunk& root) {
    if (!address.isSupportedTarget()) {
        throw PCGProjectWriteError::invalidSnapshot();
    }
    const std::uint32_t recordBytes = address.kind == PCGObjectKind::program ? PCGProgramReader::kRecordBytes
                                                                             : PCGCombiReader::kRecordBytes;
    const std::optional<PCGRecordLocation> location =
        PCGBankLookup::locateInWholeBank(address, data, root, recordBytes);
    if (!location) {
        throw PCGProjectWriteError::invalidSnapshot();
    }
    return *location;
}

void write(const PCGProjectWritePlan& plan, const std::filesystem::path& destinationURL) {
    const FileHashScope hashes;
    const std::vector<SourceLocation> locations = sourceLocations(plan);
    checkDestination(locations, destinationURL);
    const PatchedTarget patched = patchTarget(plan, locations);
    PCGSlotRewrite::writeVerified(
        destinationURL, patched.output,
        [&](const PCGFile& written) { checkWritten(written, patched.patches, patched.merged); },
        [&] {
            verify(plan, locations);
            if (somethingExists(destinationURL)) {
                throw PCGProjectWriteError::destinationExists();
            }
        });
}

PCGFile render(const PCGProjectWritePlan& plan) {
    const FileHashScope hashes;
    const std::vector<SourceLocation> locations = sourceLocations(plan);
    PatchedTarget patched = patchTarget(plan, locations);
    PCGFile rendered{std::move(patched.output), {}};
    rendered.root = PCGChunkReader::read(rendered.data);
    checkWritten(rendered, patched.patches, patched.merged);
    verify(plan, locations);
    return rendered;
}

} // namespace tessaro::PCGProjectWriter
