#pragma once

#include "Dependencies/SlotDependencyReport.h"
#include "Dependencies/TargetDemandCollection.h"
#include "Document/KronosProject.h"
#include "Document/ProjectRecords.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "SampleBanks/SampleChainStager.h"
#include "Support/Error.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The samples of a draft slot cannot be staged from its source's own bank. Equal by case.
class DraftSampleCandidateError : public Error {
public:
    enum class Case { noNormalKMPs, malformedMultisampleAddress };

    static DraftSampleCandidateError noNormalKMPs() { return DraftSampleCandidateError(Case::noNormalKMPs); }
    static DraftSampleCandidateError malformedMultisampleAddress() {
        return DraftSampleCandidateError(Case::malformedMultisampleAddress);
    }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const DraftSampleCandidateError& other) const noexcept { return case_ == other.case_; }

private:
    explicit DraftSampleCandidateError(Case errorCase);

    Case case_;
};

// Stages what one draft slot plays from its source's own sampling bank (the multisamples with their
// samples, and the raw records of the programs and combis it depends on) into the project, and ties the
// slot to them: a "draft-slot" resource, a "draft-slot-samples" root keeping it active, a "program" or
// "combi" resource per object and the edges of the slot's dependency report. Keeps nothing between calls;
// runs synchronously on a background task.
namespace DraftSampleCandidateStager {

// Stages the samples of the draft slot `slotID` (the first slot with that id, set lists in order) into
// `stagingDirectory`, which must lie inside the folder of the project document `projectURL`, and commits
// once through the sample-chain stager, against the project as loaded before the first copy. Staging the
// same slot again adds nothing twice. Files copied before a failure stay in the staging folder (named by
// their content); the document changes only on success.
//
// Throws, in the order checked: Cancelled; the errors of loading the project; ProjectError
// missingDraftSlot; DraftDependencyError missingSource (no source version of the slot's source) and
// missingPCGPath (none stored); the draft analysis's errors; Cancelled; the errors of reading the bank
// script beside the PCG; DraftSampleCandidateError (see multisampleNumbers); the errors of reading the
// raw records and staging them; then everything SampleChainStager::stageKMPs and linkDraft throw.
SampleBatchStageResult stage(const UUID& slotID, const std::filesystem::path& projectURL,
                             const std::filesystem::path& stagingDirectory);

// The multisample numbers of the local bank `bankUUID` (32 lower-case hexadecimal digits) that the
// report's "multisample" findings name, each once in first-seen order. Every such finding must read
// "<bankUUID>/<decimal number>", else DraftSampleCandidateError malformedMultisampleAddress; none at all
// is noNormalKMPs.
std::vector<std::int64_t> multisampleNumbers(const SlotDependencyReport& report, std::string_view bankUUID);

// Records the slot's resources, root and dependencies in `project`, which is about to be committed.
// `fileIDs` are the staged file resources by SampleChainStager::resourceKey ("multisample-file" and
// "<bank UUID>/<number>"); `objectHashes` the digest of each demanded object's staged record. Existing
// resources and roots are reused and equal dependencies not repeated. Links whose nodes are of another
// source or of another kind than slot, program, combi and multisample are skipped. Throws
// SampleReadError invalidReference for a demand without a staged record, SampleChainStageError
// conflictingProjectResource for an object resource with another id or another staged digest.
void linkDraft(const DraftSlot& slot, const SourceVersion& source, const TargetDemandCollection& analysis,
               const SampleChainStager::ResourceMap& fileIDs,
               const std::map<PCGObjectAddress, std::string>& objectHashes, KronosProject& project);

} // namespace DraftSampleCandidateStager

} // namespace tessaro
