/*
 * Copies multisamples with all the samples they need into a folder of the project and records them
 * there as resources and dependencies. A Chain stages the files and notes who needs whom; its list
 * is then reduced to one entry per file, merged into a freshly loaded project and linked up. The
 * project is handed over for storing only in the last step, so an error or a cancellation before
 * that never reaches it. The source is checked both before the files are copied and after.
 */
#include "SampleBanks/SampleChainStager.h"

#include "Document/ProjectError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/KSFReader.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

namespace tessaro {

namespace fs = std::filesystem;

namespace {

std::string sentence(SampleChainStageError::Case errorCase) {
    using Case = SampleChainStageError::Case;
    switch (errorCase) {
    case Case::missingOrAmbiguousSharedAudio:
        return "Gemeinsam genutzte KSF-Audiodaten fehlen oder sind nicht eindeutig.";
    case Case::nestedSharedAudio:
        return "Eine KSF-Datei verweist auf weitere gemeinsam genutzte Audiodaten.";
    case Case::conflictingProjectResource:
        return "Eine bereits übernommene Ressource hat andere Dateidaten.";
    case Case::stagingOutsideProject:
        return "Der Datenordner muss innerhalb des Arbeitsprojekts liegen.";
    }
    // The switch has no default, so this line is reached only by a value outside the four cases.
    return genericErrorDescription("SampleChainStageError", static_cast<int>(errorCase));
}

} // namespace

SampleChainStageError::SampleChainStageError(Case errorCase) : Error(sentence(errorCase)), case_(errorCase) {}

namespace SampleChainStager {

namespace {

// One staged file as it was met. The address is bank id and number for a multisample, and the path
// below the PCG's folder for a sample.
struct FileItem {
    std::string kind;
    std::string address;
    std::string name;
    std::string hash;
};

// Both ends are addresses without a kind: the owner is a multisample or a sample, the required one
// always a sample.
struct Edge {
    std::string owner;
    std::string required;
};

// The sample path of a file: where it lies below the PCG's folder, both resolved.
std::string relativePath(const fs::path& file, const fs::path& root) {
    const std::optional<std::string> path = Paths::relativePath(Paths::resolved(file), Paths::resolved(root));
    if (!path) {
        // A file that does not lie below the PCG's folder has no sample path and is refused.
        throw SampleReadError::invalidReference();
    }
    return *path;
}

// Every KSF below `root`, at any depth, named `name` in any letter case. Folders behind links are not
// entered.
std::vector<fs::path> matchingKSF(const std::string& name, const fs::path& root) {
    const std::string wanted = uppercased(name);
    std::vector<fs::path> matches;
    Paths::walk(root, [&](const fs::directory_entry& entry) {
        if (Paths::upperExtension(entry.path()) == "KSF" &&
            uppercased(entry.path().filename().string()) == wanted) {
            matches.push_back(entry.path());
        }
    });
    return matches;
}

void checkSource(const KronosProject& project, const SourceVersion& source) {
    // Id and metadata fingerprint must both match one stored source, so a source that was read
    // again with other content does not pass under its old id.
    if (std::ranges::none_of(project.sources, [&](const SourceVersion& stored) {
            return stored.id == source.id && stored.metadataFingerprint == source.metadataFingerprint;
        })) {
        throw ProjectError::sourceVersionMismatch();
    }
}

// The files of one call in the order they were met, and the edges between them.
class Chain {
public:
    // Script and bank folder are found from the PCG's own name: "Live/Set.PCG" leads to
    // "Live/Set.KSC" and the folder "Live/Set".
    Chain(const fs::path& pcgURL, const fs::path& stagingDirectory)
        : pcgFolder_(pcgURL.parent_path()), kscURL_(fs::path(pcgURL).replace_extension("KSC")),
          bankFolder_(fs::path(pcgURL).replace_extension()), staging_(stagingDirectory) {}

    const fs::path& kscURL() const noexcept { return kscURL_; }

    // Stages one KMP, the samples of its zones and the audio files those link to, and returns the
    // address under which the KMP is filed.
    std::string addMultisample(std::int64_t number, const KSCSamplingIndex& index) {
        throwIfCancelled();
        // The range is checked before the cast to 32 bits; without it 4294967297 would wrap to 1
        // and fetch another multisample.
        if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) {
            throw SampleReadError::invalidReference();
        }
        const auto listed = index.kmpByNumber.find(static_cast<std::uint32_t>(number));
        if (listed == index.kmpByNumber.end()) {
            throw SampleReadError::invalidReference();
        }
        const fs::path kmpURL = bankFolder_ / listed->second;
        const StagedFile staged = FileStager::stage(kmpURL, pcgFolder_, staging_);
        // The staged copy is read, not the original, so the zones followed below belong to the
        // very file the project keeps.
        const KMPIndex kmp = KMPReader::read(staged.url);
        // The script's listing and the number inside the KMP must agree, as the address is formed
        // from this number.
        if (kmp.multisampleNumber != number) {
            throw SampleReadError::invalidReference();
        }
        std::string address = index.bankUUID + "/" + std::to_string(number);
        items_.push_back({Resource::kMultisampleFileKind, address, kmp.displayName, staged.sha256});
        // Derived from the original place of the KMP, not from the staged copy, because the
        // samples still have to be fetched from there.
        const fs::path zoneFolder = fs::path(kmpURL).replace_extension();
        for (const KMPZoneFile& zone : kmp.zones) {
            throwIfCancelled();
            // A zone without a file name has nothing to stage and creates no edge.
            if (!zone.filename) {
                continue;
            }
            const fs::path sample = zoneFolder / *zone.filename;
            // Worked out before the copy is made, so a zone name that leads out of the PCG's
            // folder stops the call before that file is staged.
            const std::string samplePath = relativePath(sample, pcgFolder_);
            const KSFInfo info = addSample(sample, samplePath);
            edges_.push_back({address, samplePath});
            if (info.smfFilename) {
                addSharedAudio(*info.smfFilename, samplePath);
            }
        }
        return address;
    }

    const std::vector<FileItem>& items() const noexcept { return items_; }
    const std::vector<Edge>& edges() const noexcept { return edges_; }

private:
    // Records the file on every call, even if several zones use the same one; filed() removes the
    // repeats later.
    KSFInfo addSample(const fs::path& sample, const std::string& samplePath) {
        const StagedFile staged = FileStager::stage(sample, pcgFolder_, staging_);
        KSFInfo info = KSFReader::read(staged.url);
        items_.push_back({Resource::kSampleFileKind, samplePath, info.displayName, staged.sha256});
        return info;
    }

    // The KSF holding a sample's audio is found by name in the bank folder, where preparing a package
    // finds it too.
    void addSharedAudio(const std::string& name, const std::string& linkingPath) {
        const std::vector<fs::path> matches = matchingKSF(name, bankFolder_);
        // Neither a missing file nor a choice between several of the same name is accepted, since
        // the link gives only the name.
        if (matches.size() != 1) {
            throw SampleChainStageError::missingOrAmbiguousSharedAudio();
        }
        const std::string sharedPath = relativePath(matches.front(), pcgFolder_);
        // Links are followed for one step only. Audio that itself refers to further audio is
        // refused, which also rules out endless circles of links.
        if (addSample(matches.front(), sharedPath).smfFilename) {
            throw SampleChainStageError::nestedSharedAudio();
        }
        edges_.push_back({linkingPath, sharedPath});
    }

    fs::path pcgFolder_;
    fs::path kscURL_;
    fs::path bankFolder_;
    fs::path staging_;
    std::vector<FileItem> items_;
    std::vector<Edge> edges_;
};

// The files by resource key; a file met again must have the same content.
std::map<std::string, FileItem> filed(const std::vector<FileItem>& items) {
    std::map<std::string, FileItem> table;
    for (const FileItem& item : items) {
        const std::string key = resourceKey(item.kind, item.address);
        const auto earlier = table.find(key);
        // Equal keys with different hashes mean that the file changed between two copies of this
        // call, so neither version is taken.
        if (earlier != table.end() && earlier->second.hash != item.hash) {
            throw SampleChainStageError::conflictingProjectResource();
        }
        table.insert_or_assign(key, item);
    }
    return table;
}

// Reuses the project's resource of each file (same source, kind and address) or appends a new one.
ResourceMap mergeResources(KronosProject& project, const UUID& sourceID,
                           const std::map<std::string, FileItem>& table) {
    // The source's resources by kind and address, first one first, looked up once per file: a project
    // holds many resources, and scanning them all for every file of a chain would grow with both.
    // Keys are copies: resources appended below move the project's strings.
    std::map<std::pair<std::string, std::string>, std::size_t> existingResources;
    for (std::size_t index = 0; index < project.resources.size(); ++index) {
        const Resource& resource = project.resources[index];
        if (resource.sourceID == sourceID) {
            // emplace keeps the first resource of a kind and address. A position is stored rather
            // than a reference, because appending below may move the vector's elements.
            existingResources.emplace(std::pair(resource.kind, resource.originalAddress), index);
        }
    }
    ResourceMap resources;
    for (const auto& [key, item] : table) {
        const auto found = existingResources.find(std::pair(item.kind, item.address));
        if (found != existingResources.end()) {
            Resource& existing = project.resources[found->second];
            // A resource already staged must have the same content. One that has no hash yet is
            // completed with it and keeps its id, so whatever refers to that id stays valid.
            if (existing.stagedFileHash && *existing.stagedFileHash != item.hash) {
                throw SampleChainStageError::conflictingProjectResource();
            }
            existing.stagedFileHash = item.hash;
            resources.emplace(key, existing.id);
            continue;
        }
        const Resource resource{UUID::random(), sourceID,  item.kind,   item.address,
                                item.name,      item.hash, std::nullopt};
        project.resources.push_back(resource);
        resources.emplace(key, resource.id);
    }
    return resources;
}

void mergeDependencies(KronosProject& project, const std::vector<Edge>& edges,
                       const std::set<std::string>& multisampleAddresses, const ResourceMap& resources) {
    for (const Edge& edge : edges) {
        // The edge does not say what its owner is, so the kind is chosen by whether the address is
        // one of this call's multisamples. The lookup key needs the right kind, or the owner would
        // not be found.
        const std::string_view ownerKind = multisampleAddresses.contains(edge.owner)
                                               ? Resource::kMultisampleFileKind
                                               : Resource::kSampleFileKind;
        const auto owner = resources.find(resourceKey(ownerKind, edge.owner));
        const auto required = resources.find(resourceKey(Resource::kSampleFileKind, edge.required));
        if (owner == resources.end() || required == resources.end()) {
            throw SampleReadError::invalidReference();
        }
        const Dependency dependency{owner->second, required->second};
        // An existing dependency is not added again, so repeated zones or staging the same
        // multisample a second time leave the list as it is.
        if (std::ranges::find(project.dependencies, dependency) == project.dependencies.end()) {
            project.dependencies.push_back(dependency);
        }
    }
}

} // namespace

std::string resourceKey(std::string_view kind, std::string_view address) {
    std::string key(kind);
    // The zero byte marks where the kind ends: without it "ab" with "c" and "a" with "bc" would
    // both give "abc". It is pushed as a character because appending the literal "\0" would add
    // nothing.
    key.push_back('\0');
    key += address;
    return key;
}

SampleBatchStageResult stageKMPs(const std::vector<std::int64_t>& numbers, const SourceVersion& source,
                                 const fs::path& pcgURL, const fs::path& projectURL,
                                 const fs::path& stagingDirectory, const ProjectUpdate& projectUpdate) {
    throwIfCancelled();
    std::vector<std::int64_t> distinct;
    for (const std::int64_t number : numbers) {
        // Repeated numbers are dropped and the first order is kept: 5, 3, 5 becomes 5, 3. The
        // addresses in the result follow that order.
        if (std::ranges::find(distinct, number) == distinct.end()) {
            distinct.push_back(number);
        }
    }
    if (distinct.empty()) {
        throw SampleReadError::invalidReference();
    }
    // Made absolute first, since a bare file name has an empty parent path.
    const fs::path projectFolder = Paths::resolved(fs::absolute(projectURL).parent_path());
    // The project folder itself is refused too; staging must go to a folder below it.
    if (!Paths::isStrictlyInside(Paths::resolved(stagingDirectory), projectFolder)) {
        throw SampleChainStageError::stagingOutsideProject();
    }
    const FileHashScope hashScope;
    // Kept unchanged as the state before staging and handed to the repository at the end, next to
    // the new one.
    const KronosProject expected = ProjectStore::load(projectURL);
    checkSource(expected, source);
    SourceFingerprint::verify(source, pcgURL);

    Chain chain(pcgURL, stagingDirectory);
    const KSCSamplingIndex index = KSCSamplingReader::read(chain.kscURL());
    SampleBatchStageResult result;
    for (const std::int64_t number : distinct) {
        result.multisampleAddresses.push_back(chain.addMultisample(number, index));
    }
    const std::map<std::string, FileItem> table = filed(chain.items());
    // Counted after repeats are removed: two multisamples that share one KSF give 3 files, 1 of
    // them a sample.
    result.stagedFileCount = static_cast<std::int64_t>(table.size());
    result.sampleFileCount = std::ranges::count_if(
        table, [](const auto& entry) { return entry.second.kind == Resource::kSampleFileKind; });
    // Checked a second time because the source could have changed while its files were being
    // copied.
    SourceFingerprint::verify(source, pcgURL);

    // Loaded again so that the changes go into the project as it is now, not as it was before the
    // copying; the source must therefore be looked up again as well.
    KronosProject project = ProjectStore::load(projectURL);
    checkSource(project, source);
    const ResourceMap resources = mergeResources(project, source.id, table);
    const std::set<std::string> addresses(result.multisampleAddresses.begin(),
                                          result.multisampleAddresses.end());
    mergeDependencies(project, chain.edges(), addresses, resources);
    // The caller's changes come after the merge, so they can use the ids of the new resources, and
    // they are stored in the same step. If the callback throws, nothing is stored.
    projectUpdate(project, resources);
    // The last point at which a cancellation can keep the project from being replaced.
    throwIfCancelled();
    ProjectRepository::replace(project, projectURL, expected);
    return result;
}

SampleBatchStageResult stageKMPs(const std::vector<std::int64_t>& numbers, const SourceVersion& source,
                                 const fs::path& pcgURL, const fs::path& projectURL,
                                 const fs::path& stagingDirectory) {
    return stageKMPs(numbers, source, pcgURL, projectURL, stagingDirectory,
                     [](KronosProject&, const ResourceMap&) {});
}

SampleChainStageResult stageKMP(std::int64_t number, const SourceVersion& source, const fs::path& pcgURL,
                                const fs::path& projectURL, const fs::path& stagingDirectory) {
    const SampleBatchStageResult batch = stageKMPs({number}, source, pcgURL, projectURL, stagingDirectory);
    // front() is valid because a batch of one number either throws or returns exactly one address.
    return {batch.multisampleAddresses.front(), batch.stagedFileCount, batch.sampleFileCount};
}

} // namespace SampleChainStager

} // namespace tessaro
