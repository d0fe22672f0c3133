/*
 * Copies what one draft slot plays into the staging folder and records it in the project. stage
 * loads the project, has the slot's dependencies analysed, turns the findings into multisample
 * numbers and stages the raw object records; it then gives SampleChainStager::stageKMPs a callback
 * that runs linkDraft on the project being changed. The object records are staged first because
 * linkDraft needs the digest of each one. The project loaded in stage stays const, so the edits go
 * through the callback's argument alone.
 */
#include "SampleBanks/DraftSampleCandidateStager.h"

#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Document/DraftDependencyError.h"
#include "Document/ProjectError.h"
#include "PCG/PCGObjectRawReader.h"
#include "Project/ProjectStore.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/SampleReadError.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/Text.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>

namespace tessaro {

namespace fs = std::filesystem;

DraftSampleCandidateError::DraftSampleCandidateError(Case errorCase)
    : Error([errorCase] {
          switch (errorCase) {
          case Case::noNormalKMPs:
              return std::string("Für diesen Entwurf wurden keine lokalen KMP-Kandidaten gefunden.");
          case Case::malformedMultisampleAddress:
              return std::string("Eine Multisample-Adresse ist nicht eindeutig lesbar.");
          }
          // Reached only for a value outside the enumerators, since both cases above return.
          return genericErrorDescription("DraftSampleCandidateError", static_cast<int>(errorCase));
      }()),
      case_(errorCase) {}

namespace DraftSampleCandidateStager {

namespace {

constexpr std::string_view kMultisampleFinding = "multisample";

// The pointer refers into `project` and holds only while its set lists stay unchanged; null means
// that no set list has the id.
const DraftSlot* findSlot(const KronosProject& project, const UUID& slotID) {
    for (const DraftSetlist& setlist : project.draftSetlists) {
        const auto found = std::ranges::find(setlist.slots, slotID, &DraftSlot::id);
        if (found != setlist.slots.end()) {
            return &*found;
        }
    }
    return nullptr;
}

// Every kind other than combi is filed as a program, so a further object kind would need its own
// branch here.
std::string objectKind(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::combi ? Resource::kCombiKind : Resource::kProgramKind;
}

// Bank 3 and index 17 give "3/17". linkDraft stores this text as the resource's address and also
// looks up the report's nodes by it, so it must keep the form the report uses.
std::string objectAddress(const PCGObjectAddress& address) {
    return fmt::format("{}/{}", address.bankID, address.index);
}

} // namespace

std::vector<std::int64_t> multisampleNumbers(const SlotDependencyReport& report, std::string_view bankUUID) {
    std::vector<std::int64_t> numbers;
    for (const DependencyFinding& finding : report.findings) {
        if (finding.kind != kMultisampleFinding) {
            continue;
        }
        const std::string_view address = finding.address;
        const std::size_t slash = address.find('/');
        // For bank "ab", the address "ab/12" gives 12, while "12" (no slash) and "cd/12" (another
        // bank) give nothing and end in the error below.
        const std::optional<std::int64_t> number =
            slash == std::string_view::npos || address.substr(0, slash) != bankUUID
                ? std::nullopt
                : decimalNumber(address.substr(slash + 1)); // a second "/" makes the rest no number
        if (!number) {
            throw DraftSampleCandidateError::malformedMultisampleAddress();
        }
        if (std::ranges::find(numbers, *number) == numbers.end()) {
            numbers.push_back(*number);
        }
    }
    // A malformed finding has already thrown, so an empty list means the report had no multisample
    // finding at all. stage calls this before it stages any file.
    if (numbers.empty()) {
        throw DraftSampleCandidateError::noNormalKMPs();
    }
    return numbers;
}

void linkDraft(const DraftSlot& slot, const SourceVersion& source, const TargetDemandCollection& analysis,
               const SampleChainStager::ResourceMap& fileIDs,
               const std::map<PCGObjectAddress, std::string>& objectHashes, KronosProject& project) {
    const std::string slotAddress = slot.id.toString();
    auto draft = std::ranges::find_if(project.resources, [&](const Resource& resource) {
        return resource.sourceID == source.id && resource.kind == Resource::kDraftSlotKind &&
               resource.originalAddress == slotAddress;
    });
    // The id is copied out because the push_back below may reallocate the resources and invalidate
    // `draft`. Reusing the id of an existing resource is also what lets the root check find the
    // root of an earlier staging.
    const UUID draftID = draft != project.resources.end() ? draft->id : UUID::random();
    if (draft == project.resources.end()) {
        project.resources.push_back({draftID, source.id, Resource::kDraftSlotKind, slotAddress, slot.name,
                                     std::nullopt, std::nullopt});
    }
    const bool rooted = std::ranges::any_of(project.roots, [&](const ProjectRoot& root) {
        return root.resourceID == draftID && root.role == ProjectRoot::kDraftSlotSamplesRole;
    });
    if (!rooted) {
        project.roots.push_back({UUID::random(), draftID, ProjectRoot::kDraftSlotSamplesRole});
    }

    SampleChainStager::ResourceMap objects;
    for (const TargetDemand& demand : analysis.demands) {
        const auto hash = objectHashes.find(demand.sourceAddress);
        if (hash == objectHashes.end()) {
            throw SampleReadError::invalidReference();
        }
        const std::string kind = objectKind(demand.sourceAddress);
        const std::string address = objectAddress(demand.sourceAddress);
        const auto existing = std::ranges::find_if(project.resources, [&](const Resource& resource) {
            return resource.sourceID == source.id && resource.kind == kind &&
                   resource.originalAddress == address;
        });
        if (existing != project.resources.end()) {
            // An existing object resource must have the id the analysis gave the demand. A missing
            // digest is filled in and an equal one kept; a different one stops the linking, so a
            // record staged earlier is not silently replaced.
            if (existing->id != demand.resourceID ||
                (existing->stagedFileHash && *existing->stagedFileHash != hash->second)) {
                throw SampleChainStageError::conflictingProjectResource();
            }
            existing->stagedFileHash = hash->second;
        } else {
            project.resources.push_back({demand.resourceID, source.id, kind, address, demand.displayName,
                                         hash->second, std::nullopt});
        }
        // The same key form as in `fileIDs`, so that resolve can search either map with one call.
        objects.insert_or_assign(SampleChainStager::resourceKey(kind, address), demand.resourceID);
    }

    // The report names the slot by its place in the source, for example "2/5" for set list 2 and
    // slot 5, not by the draft's id.
    const std::string slotNode = fmt::format("{}/{}", slot.sourceSetlist, slot.sourceSlot);
    // Translates a node of the report into the id of a project resource; empty for a node that has
    // none here.
    const auto resolve = [&](const DependencyNodeKey& node) -> std::optional<UUID> {
        if (node.sourceVersionID != source.id) {
            return std::nullopt;
        }
        if (node.kind == "slot") {
            return node.address == slotNode ? std::optional(draftID) : std::nullopt;
        }
        const SampleChainStager::ResourceMap* map = nullptr;
        std::string_view kind = node.kind;
        if (node.kind == Resource::kProgramKind || node.kind == Resource::kCombiKind) {
            map = &objects;
        } else if (node.kind == kMultisampleFinding) {
            map = &fileIDs;
            // The report says "multisample", but the staged files are keyed by the file kind, so
            // the kind is swapped before the lookup.
            kind = Resource::kMultisampleFileKind;
        } else {
            return std::nullopt;
        }
        const auto found = map->find(SampleChainStager::resourceKey(kind, node.address));
        return found == map->end() ? std::nullopt : std::optional(found->second);
    };
    for (const DependencyLink& link : analysis.report.links) {
        const std::optional<UUID> owner = resolve(link.owner);
        // An unresolved owner leaves `required` empty too, so the one test below skips a link with
        // either end unknown.
        const std::optional<UUID> required = owner ? resolve(link.required) : std::nullopt;
        if (!required) {
            continue;
        }
        const Dependency dependency{*owner, *required};
        if (std::ranges::find(project.dependencies, dependency) == project.dependencies.end()) {
            project.dependencies.push_back(dependency);
        }
    }
}

SampleBatchStageResult stage(const UUID& slotID, const fs::path& projectURL,
                             const fs::path& stagingDirectory) {
    throwIfCancelled();
    const KronosProject project = ProjectStore::load(projectURL);
    const DraftSlot* found = findSlot(project, slotID);
    if (!found) {
        throw ProjectError::missingDraftSlot();
    }
    const DraftSlot slot = *found;
    const auto source = std::ranges::find(project.sources, slot.sourceID, &SourceVersion::id);
    if (source == project.sources.end()) {
        throw DraftDependencyError::missingSource();
    }
    if (!source->pcgLocationHint) {
        throw DraftDependencyError::missingPCGPath();
    }
    const fs::path pcg = *source->pcgLocationHint;
    const TargetDemandCollection analysis = DraftDependencyAnalyzer::inspect(slot, project);
    throwIfCancelled();

    // replace_extension changes the path in place, so it works on a copy; `pcg` is still needed
    // for the raw records and the samples.
    const KSCSamplingIndex script = KSCSamplingReader::read(fs::path(pcg).replace_extension("KSC"));
    const std::vector<std::int64_t> numbers = multisampleNumbers(analysis.report, script.bankUUID);

    // Digests by object address. A demand for which the reader returns no record has no entry
    // here, and linkDraft then throws.
    std::map<PCGObjectAddress, std::string> objectHashes;
    for (const auto& [address, record] : PCGObjectRawReader::read(pcg, analysis.demands)) {
        objectHashes.emplace(address, FileStager::stageData(record, stagingDirectory, projectURL).sha256);
    }
    const SourceVersion version = *source;
    // The callback holds references to locals of this call, so it must run before stageKMPs
    // returns.
    return SampleChainStager::stageKMPs(
        numbers, version, pcg, projectURL, stagingDirectory,
        [&](KronosProject& changing, const SampleChainStager::ResourceMap& fileIDs) {
            linkDraft(slot, version, analysis, fileIDs, objectHashes, changing);
        });
}

} // namespace DraftSampleCandidateStager

} // namespace tessaro
