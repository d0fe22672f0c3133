#include "Export/ProjectReadinessAuditor.h"

#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Dependencies/ExportReviewProjection.h"
#include "Document/ResourceGraphIndex.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/ProjectStore.h"
#include "Services/FileHashEvidence.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/ParallelWork.h"

#include <algorithm>
#include <exception>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>
#include <unordered_set>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoSlots = "Noch keine Slots im Arbeitsprojekt vorgemerkt";

// What a slot needs, named as the project's resources name it.
struct ResourceKey {
    std::string kind;
    std::string address;

    bool operator<(const ResourceKey& other) const {
        return std::tie(kind, address) < std::tie(other.kind, other.address);
    }
};

// The project's resources, roots and dependency graph, indexed once for every slot. Each lookup gives
// the first match in the project's order, as a scan of the lists would.
class ResourceLookup {
public:
    // `validationError` is the project's validation error, if any.
    ResourceLookup(const KronosProject& project, std::exception_ptr validationError)
        : graph_(project.dependencies), validationError_(std::move(validationError)) {
        for (const Resource& resource : project.resources)
            resources_.try_emplace(
                std::make_tuple(resource.sourceID, resource.kind, resource.originalAddress), &resource);
        for (const ProjectRoot& root : project.roots)
            roots_.try_emplace(std::make_pair(root.resourceID, root.role), &root);
    }

    const Resource* resource(const UUID& source, const std::string& kind, const std::string& address) const {
        const auto found = resources_.find(std::make_tuple(source, kind, address));
        return found == resources_.end() ? nullptr : found->second;
    }

    // The resources the slot's sample root keeps, or none without such a resource or root. Throws the
    // project's validation error where the root exists.
    std::unordered_set<UUID> needed(const DraftSlot& slot) const {
        const Resource* own = resource(slot.sourceID, Resource::kDraftSlotKind, slot.id.toString());
        if (own == nullptr)
            return {};
        const auto root =
            roots_.find(std::make_pair(own->id, std::string(ProjectRoot::kDraftSlotSamplesRole)));
        if (root == roots_.end())
            return {};
        if (validationError_)
            std::rethrow_exception(validationError_);
        return graph_.reachable(std::span<const UUID>(&root->second->resourceID, 1));
    }

private:
    std::map<std::tuple<UUID, std::string, std::string>, const Resource*> resources_;
    std::map<std::pair<UUID, std::string>, const ProjectRoot*> roots_;
    ResourceGraphIndex graph_;
    std::exception_ptr validationError_;
};

std::string description(const std::exception& error) {
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->description();
    return error.what();
}

// The path with links resolved and dots removed; the path itself, standardised, when that fails.
std::string resolvedPath(const fs::path& path) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return (error ? path.lexically_normal() : resolved).string();
}

// The resolved folder of a PCG, ending in "/".
std::string folderOf(const fs::path& pcg) {
    return resolvedPath(pcg.parent_path()) + "/";
}

// `prefix` is folderOf the slot's PCG.
std::set<ResourceKey> candidateKeys(const TargetDemandCollection& collection, const std::string& prefix) {
    std::set<ResourceKey> keys;
    for (const TargetDemand& demand : collection.demands) {
        const bool combi = demand.sourceAddress.kind == PCGObjectKind::combi;
        keys.insert(
            {combi ? Resource::kCombiKind : Resource::kProgramKind,
             std::to_string(demand.sourceAddress.bankID) + "/" + std::to_string(demand.sourceAddress.index)});
    }
    for (const DependencyFinding& finding : collection.report.findings) {
        if (finding.kind == "multisample") {
            keys.insert({Resource::kMultisampleFileKind, finding.address});
        } else if (finding.kind == "sample" || finding.kind == "shared-audio") {
            const std::string path = resolvedPath(fs::path(finding.address));
            if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
                keys.insert({Resource::kSampleFileKind, path.substr(prefix.size())});
        }
    }
    return keys;
}

ProjectReadinessDraft unanalysed(const DraftSetlist& setlist, const DraftSlot& slot, std::string fileName,
                                 std::string blocker) {
    return {slot.id, setlist.name, slot.name, std::move(fileName), 0, 0, 0, {std::move(blocker)}};
}

} // namespace

std::size_t ProjectReadinessReport::verifiedSourceCount() const noexcept {
    return static_cast<std::size_t>(std::count_if(sources.begin(), sources.end(), [](const auto& source) {
        return source.state == DraftSourceState::verified;
    }));
}

std::size_t ProjectReadinessReport::draftProblemCount() const noexcept {
    return static_cast<std::size_t>(std::count_if(drafts.begin(), drafts.end(),
                                                  [](const auto& draft) { return !draft.blockers.empty(); }));
}

ProjectReadinessReport ProjectReadinessAuditor::audit(const fs::path& projectURL,
                                                      const fs::path& stagingDirectory) {
    // Every slot of a source is analysed from the same unchanged file: one memo of hashes and one of
    // validated reads for the whole audit (or the caller's, when it has bound them) read and check each
    // source once instead of once per slot.
    const FileHashScope hashes;
    const PCGReadScope reads;
    const KronosProject project = ExportReview::projectForExport(ProjectStore::load(projectURL));
    ProjectSoundEditor::verify(project);

    ProjectReadinessReport report;
    report.sources = DraftSourceAuditor::audit(project);
    report.stagedFiles = ProjectStagedFileAuditor::audit(projectURL, stagingDirectory);

    std::map<UUID, const DraftSourceAudit*> audits;
    for (const DraftSourceAudit& audit : report.sources)
        audits.try_emplace(audit.sourceID, &audit);
    std::unordered_set<std::string> intactHashes;
    for (const StagedFileAuditEntry& entry : report.stagedFiles.entries)
        if (entry.state == StagedFileState::verified)
            intactHashes.insert(entry.hash);
    // The whole-project validation that analysing a slot and finding its needed resources imply, made
    // once; a project that fails it fails every slot's analysis with its error.
    std::optional<DraftDependencyAnalyzer::ProjectAnalysis> analysis;
    std::exception_ptr validationError;
    try {
        analysis.emplace(project);
    } catch (...) {
        validationError = std::current_exception();
    }
    const ResourceLookup lookup(project, validationError);
    std::map<UUID, const SourceVersion*> sources;
    for (const SourceVersion& source : project.sources)
        sources.try_emplace(source.id, &source);
    // Each available source's resolved PCG folder, resolved once.
    std::map<UUID, std::string> folders;
    for (const auto& [id, source] : sources)
        if (source->pcgLocationHint)
            folders.try_emplace(id, folderOf(*source->pcgLocationHint));

    std::vector<std::pair<const DraftSetlist*, const DraftSlot*>> slots;
    const std::vector<DraftSetlist> setlists = project.analysisSetlists();
    for (const DraftSetlist& setlist : setlists)
        for (const DraftSlot& slot : setlist.slots)
            slots.emplace_back(&setlist, &slot);

    // The slots are analysed independently of each other, each against the memos of the whole audit, on
    // several threads: a full project has sixteen thousand of them, and each one's checks wait on the file
    // system more than on the processor. Their results are gathered in the slots' order.
    struct SlotAudit {
        ProjectReadinessDraft draft;
        std::optional<TargetDemandCollection> collection;
    };
    std::vector<SlotAudit> audited(slots.size());
    forEachInParallel(slots.size(), [&](std::size_t index) {
        throwIfCancelled();
        const DraftSetlist& setlist = *slots[index].first;
        const DraftSlot& slot = *slots[index].second;
        SlotAudit& result = audited[index];
        const auto audit = audits.find(slot.sourceID);
        const std::string fileName = audit == audits.end() ? kUnknownSourceName : audit->second->fileName;
        const auto source = sources.find(slot.sourceID);
        if (audit == audits.end() || audit->second->state != DraftSourceState::verified ||
            source == sources.end() || !source->second->pcgLocationHint) {
            result.draft = unanalysed(setlist, slot, fileName,
                                      fmt::format("Quell-PCG nicht unverändert verfügbar: {}", fileName));
            return;
        }
        try {
            if (validationError)
                std::rethrow_exception(validationError);
            TargetDemandCollection collection = DraftDependencyAnalyzer::inspect(slot, *analysis);
            throwIfCancelled();
            const std::set<ResourceKey> keys = candidateKeys(collection, folders.at(slot.sourceID));
            const std::unordered_set<UUID> needed = lookup.needed(slot);
            std::size_t verified = 0;
            for (const ResourceKey& key : keys) {
                const Resource* resource = lookup.resource(slot.sourceID, key.kind, key.address);
                if (resource != nullptr && needed.count(resource->id) != 0 && resource->stagedFileHash &&
                    intactHashes.count(*resource->stagedFileHash) != 0)
                    ++verified;
            }
            std::set<std::string> blockers(collection.report.blockers.begin(),
                                           collection.report.blockers.end());
            if (keys.size() > verified)
                blockers.insert(
                    fmt::format("{} erkannte Sound-Kandidaten nicht gesichert oder nicht zugeordnet",
                                keys.size() - verified));
            if (!collection.unresolvedProgramReferences.empty())
                blockers.insert(fmt::format("{} Program-Verweise außerhalb der enthaltenen PCG-Bänke",
                                            collection.unresolvedProgramReferences.size()));
            result.draft = {slot.id,
                            setlist.name,
                            slot.name,
                            fileName,
                            collection.report.findings.size(),
                            keys.size(),
                            verified,
                            std::vector<std::string>(blockers.begin(), blockers.end())};
            result.collection = std::move(collection);
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            result.draft = unanalysed(setlist, slot, fileName,
                                      fmt::format("Entwurf nicht prüfbar: {}", description(error)));
        }
    });

    std::vector<ProjectDemandPlan::Entry> entries;
    for (SlotAudit& result : audited) {
        if (result.collection) {
            report.dependencyReports.insert_or_assign(result.draft.id, std::move(result.collection->report));
            entries.push_back({result.draft.id, std::move(result.collection->demands)});
        }
        report.drafts.push_back(std::move(result.draft));
    }

    report.globalBlockers.push_back(ProjectReadinessAuditor::kAlwaysOpenBlocker);
    if (report.drafts.empty())
        report.globalBlockers.push_back(kNoSlots);
    const std::size_t unavailableSources = report.sources.size() - report.verifiedSourceCount();
    if (unavailableSources > 0)
        report.globalBlockers.push_back(
            fmt::format("{} Projektquellen nicht unverändert verfügbar", unavailableSources));
    const std::size_t brokenFiles = report.stagedFiles.entries.size() - report.stagedFiles.verifiedCount();
    if (brokenFiles > 0)
        report.globalBlockers.push_back(fmt::format("{} gesicherte Dateien nicht intakt", brokenFiles));

    report.demandPlan = ProjectDemandPlan(entries, report.drafts.size() - entries.size());
    return report;
}

} // namespace tessaro
