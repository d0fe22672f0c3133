#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "Support/Error.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// Sample files of a sound cannot be taken over into the working project. Equal by case.
class SampleChainStageError : public Error {
public:
    enum class Case {
        missingOrAmbiguousSharedAudio,
        nestedSharedAudio,
        conflictingProjectResource,
        stagingOutsideProject,
    };

    static SampleChainStageError missingOrAmbiguousSharedAudio() {
        return SampleChainStageError(Case::missingOrAmbiguousSharedAudio);
    }
    static SampleChainStageError nestedSharedAudio() {
        return SampleChainStageError(Case::nestedSharedAudio);
    }
    static SampleChainStageError conflictingProjectResource() {
        return SampleChainStageError(Case::conflictingProjectResource);
    }
    static SampleChainStageError stagingOutsideProject() {
        return SampleChainStageError(Case::stagingOutsideProject);
    }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const SampleChainStageError& other) const noexcept { return case_ == other.case_; }

private:
    explicit SampleChainStageError(Case errorCase);

    Case case_;
};

struct SampleBatchStageResult {
    std::vector<std::string> multisampleAddresses; // "<bank id>/<number>", in the order of the numbers given
    std::int64_t stagedFileCount = 0;              // distinct KMP and KSF files
    std::int64_t sampleFileCount = 0;              // distinct KSF files among them

    bool operator==(const SampleBatchStageResult&) const = default;
};

struct SampleChainStageResult {
    std::string multisampleAddress;
    std::int64_t stagedFileCount = 0;
    std::int64_t sampleFileCount = 0;

    bool operator==(const SampleChainStageResult&) const = default;
};

// Copies the sample files behind user-bank multisamples of one source (each KMP, the KSF of every zone and
// the KSF a zone's sample shares its audio with) into the project's staging folder as content-addressed
// copies, and records them in the project's resource graph: a "multisample-file" resource per KMP
// (address "<bank id>/<number>"), a "sample-file" resource per KSF (address: its path below the PCG's
// folder) and the edges multisample → zone sample → shared-audio sample. All in one compare-and-replace
// commit. Holds nothing between calls.
namespace SampleChainStager {

// Resource key → id of every file staged in one call, reused or new.
using ResourceMap = std::map<std::string, UUID>;

// Runs before the commit with the project about to be committed and the resource map; what it changes is
// committed together with the staged resources, and what it throws ends the call unchanged.
using ProjectUpdate = std::function<void(KronosProject& project, const ResourceMap& resources)>;

// The key of a staged file within one call: the kind, a NUL character and the address.
std::string resourceKey(std::string_view kind, std::string_view address);

// Stages the multisamples `numbers` (repeats are staged once, the first occurrence keeping its place) of
// the bank whose load script lies beside `pcgURL`. The staging folder must lie strictly inside the folder
// of the project document `projectURL`; `source` must be one of the project's sources with its stored
// fingerprint, and the PCG's files must still give it before and after the copies. Shared audio is
// looked for by name, in any letter case, anywhere in the bank folder; one level only. Copies made before
// a failure stay in the staging folder (named by their content, they are reused later); the project is
// changed only by the final commit, against the project as it was loaded before the first copy.
// Throws SampleReadError::invalidReference (no number, a number the script does not list, a KMP holding
// another number, a sample outside the PCG's folder), SampleChainStageError, ProjectError
// sourceVersionMismatch, FingerprintError, ProjectRepositoryError::changedProject, the errors of loading
// the project, of the script, KMP and KSF readers, of FileStager::stage, of `projectUpdate` and of the
// commit's validation, and tessaro::Cancelled.
SampleBatchStageResult stageKMPs(const std::vector<std::int64_t>& numbers, const SourceVersion& source,
                                 const std::filesystem::path& pcgURL, const std::filesystem::path& projectURL,
                                 const std::filesystem::path& stagingDirectory,
                                 const ProjectUpdate& projectUpdate);

// As above with an update step that changes nothing.
SampleBatchStageResult stageKMPs(const std::vector<std::int64_t>& numbers, const SourceVersion& source,
                                 const std::filesystem::path& pcgURL, const std::filesystem::path& projectURL,
                                 const std::filesystem::path& stagingDirectory);

// One multisample.
SampleChainStageResult stageKMP(std::int64_t number, const SourceVersion& source,
                                const std::filesystem::path& pcgURL, const std::filesystem::path& projectURL,
                                const std::filesystem::path& stagingDirectory);

} // namespace SampleChainStager

} // namespace tessaro
