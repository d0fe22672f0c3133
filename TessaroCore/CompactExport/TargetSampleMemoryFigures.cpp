/*
 * Works out how much sample memory a target set loads, as audio bytes, counts and a flag for an
 * incomplete figure. calculate() gathers the packaged banks and the needs they can meet, has a
 * compact plan made of them and passes it to measure(), while isPartialPlacement() judges the
 * whole report, including the needs left out of the plan. completeBaseline() goes another way: it
 * starts from a base PCG and adds a byte total the caller supplies.
 */
#include "CompactExport/TargetSampleMemoryFigures.h"

#include "Export/ProjectReadinessAuditor.h"
#include "Project/EmptySetTarget.h"
#include "SampleBanks/SourceSampleMemory.h"
#include "Samples/CompactExportError.h"
#include "Samples/KSFReader.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

namespace tessaro::TargetSampleMemoryFigures {

namespace fs = std::filesystem;

namespace {

std::int64_t saturatingMemorySum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // Two numbers can only overflow when they have the same sign, so the sign of b alone tells
        // the direction: the maximum plus 1 stays the maximum, the minimum plus -1 the minimum.
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

std::int64_t audioBytes(const KSFInfo& sample) {
    // The frame count is widened first so that the product is worked out in 64 bits: 48000 stereo
    // frames of 16 bits give 48000 × 2 × 2 = 192000 bytes.
    return static_cast<std::int64_t>(sample.frameCount) * sample.channels * (sample.bitsPerSample / 8);
}

// Families whose open requirements leave the figure whole: they concern neither the samples nor anything
// an export would still have to carry.
bool leavesFigureWhole(ExportRequirementFamily family) {
    return family == ExportRequirementFamily::externalBank ||
           family == ExportRequirementFamily::setlistSettings ||
           family == ExportRequirementFamily::instrument;
}

bool isPartialPlacement(const ProjectPlacementReport& report, const std::set<std::string>& provided) {
    const auto openBlocker = [](const ExportRequirement& requirement) {
        return !requirement.verified && !leavesFigureWhole(requirement.family);
    };
    if (std::ranges::any_of(report.secondary.requirements, openBlocker)) {
        return true;
    }
    const auto unprovided = [&](const PCGSampleRequirement& need) {
        switch (need.bank.domain().kind) {
        case SampleBankIdentity::Domain::Kind::samplingRAM:
            return true;
        case SampleBankIdentity::Domain::Kind::user:
            return !provided.contains(need.bank.canonicalHex());
        case SampleBankIdentity::Domain::Kind::rom:
        case SampleBankIdentity::Domain::Kind::exs:
            return false;
        }
        // Reached only by a kind that none of the cases names; it counts as not provided, so the
        // figure is marked partial.
        return true;
    };
    // Every readiness report holds the blocker of the missing instrument test, which, like the
    // instrument's requirements above, says nothing about the samples.
    const auto openGlobalBlocker = [](const std::string& blocker) {
        return blocker != ProjectReadinessAuditor::kAlwaysOpenBlocker;
    };
    return std::ranges::any_of(report.secondary.samples, unprovided) || !report.sampling.problems.empty() ||
           std::ranges::any_of(report.readiness.globalBlockers, openGlobalBlocker) ||
           report.readiness.draftProblemCount() > 0 || report.objectPreparation.blockedObjectCount() > 0;
}

} // namespace

TargetSampleMemory measure(const CompactSamplePlan& plan, bool partial) {
    TargetSampleMemory memory{0, 0, 0, partial};
    for (const CompactBankPlan& bank : plan.banks) {
        memory.multisampleCount += static_cast<std::int64_t>(bank.mapping.multisamples.size());
        // Both sets start empty for each bank: numbers takes every sample's target number, counted
        // only those whose audio has been added. If number 5 has one file with smfFilename set and
        // one with 192000 bytes of its own, the bank gets one sample and 192000 bytes.
        std::set<std::int64_t> numbers;
        std::set<std::int64_t> counted;
        for (const CompactFileMapping& file : bank.mapping.files) {
            if (file.kind != CompactFileKind::sample) {
                continue;
            }
            throwIfCancelled();
            numbers.insert(file.targetNumber);
            const auto source = bank.sources.find(file.path);
            if (source == bank.sources.end()) {
                throw CompactExportError::invalidOutput();
            }
            const KSFInfo sample = KSFReader::read(source->second);
            // The order of the two tests matters: swapped, a file without audio of its own would
            // enter its number in counted, and the audio of a later file with that number would be
            // left out.
            if (!sample.smfFilename && counted.insert(file.targetNumber).second) {
                memory.pcmBytes = saturatingMemorySum(memory.pcmBytes, audioBytes(sample));
            }
        }
        memory.sampleCount += static_cast<std::int64_t>(numbers.size());
    }
    return memory;
}

TargetSampleMemory calculate(const ProjectPlacementReport& report) {
    std::vector<SamplePackageBank> banks;
    std::set<std::string> provided;
    for (const ProjectSamplePackage& package : report.sampling.packages) {
        for (const SamplePackageBank& bank : package.banks) {
            banks.push_back(bank);
            // Looked up by canonicalHex() below and in isPartialPlacement(), so both have to be
            // spelled alike, or a packaged bank would pass for a missing one.
            provided.insert(bank.bankUUID);
        }
    }
    std::vector<PCGSampleRequirement> needs;
    for (const PCGSampleRequirement& need : report.secondary.samples) {
        // Needs in the sampling RAM or in a user bank without a package are dropped here and show
        // up only through the partial flag; those in rom and exs banks are dropped without
        // changing it.
        if (need.bank.domain().kind == SampleBankIdentity::Domain::Kind::user &&
            provided.contains(need.bank.canonicalHex())) {
            needs.push_back(need);
        }
    }
    const CompactSamplePlan plan = CompactSamplePlan::prepare(banks, needs);
    return measure(plan, isPartialPlacement(report, provided));
}

TargetSampleMemory completeBaseline(const fs::path& pcgURL, bool additionsPending,
                                    std::int64_t additionalPCMBytes) {
    try {
        EmptySetTarget::verifyBase(pcgURL);
        return {additionalPCMBytes, 0, 0, additionsPending};
    } catch (const Cancelled&) {
        // A cancellation has to leave the function; taken for a failed check, it would start the
        // measuring below.
        throw;
    } catch (const std::exception&) {
        // Not the base of an empty set: it loads samples of its own, measured below.
    }
    // A base without a sample bank of its own loads nothing, as the source figure of the same file says.
    const SourceSampleMemory base = SourceSampleMemory::withoutBankLoadsNothing(pcgURL, [&pcgURL] {
        return SourceSampleMemory::calculate(pcgURL, true, SourceSampleMemory::findSharedAudio);
    });
    return {saturatingMemorySum(base.pcmBytes, additionalPCMBytes), 0, 0, additionsPending || base.isPartial};
}

} // namespace tessaro::TargetSampleMemoryFigures
