/*
 * Works out what an export of the working project would carry: the sample banks, the memory they
 * take and the problems found on the way. The project's draft slots yield demands, the demands
 * yield sample needs, and the resolver supplies packages, routes and assumed EXs banks for those
 * needs. Needs are then renamed to their routed bank ids, checked against the packaged banks and
 * turned into a compact plan, from which both the browser banks and the memory figures are taken.
 * Problems from the resolver and from planning gather as issue texts in the result, while
 * cancellation leaves as an exception.
 */
#include "CompactExport/ProjectSamplePreview.h"

#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/TargetSampleMemoryFigures.h"
#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Dependencies/ExportReviewProjection.h"
#include "Dependencies/TargetDemandCollection.h"
#include "Document/ProjectCombiVariant.h"
#include "PCG/ValidatedPCGReads.h"
#include "SampleBanks/AssumedEXsCollection.h"
#include "SampleBanks/ProjectSampleBankResolver.h"
#include "Services/AnalysisWorkGate.h"
#include "Services/FileHashEvidence.h"
#include "SoundEditing/BaselineVariantReferences.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Transfer/PCGSampleInventory.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <limits>
#include <set>
#include <system_error>

namespace tessaro {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoLocalSourceBank = "Keine passende lokale Quellbank verfügbar.";

// The base's combi variants play programs the base keeps unchanged: they are analysed as the base's own.
void redirectBaselineVariantPrograms(KronosProject& project) {
    // Dereferenced unchecked, so the caller must have made sure that the project has a base.
    const UUID base = *project.fullSetBaseSourceID;
    for (const auto& [variantProgram, baseAddress] : BaselineVariantReferences::prepare(project)) {
        // Only the source changes: the redirect leads to the same address within the base.
        project.libraryRedirects.push_back(
            {variantProgram.sourceID, variantProgram.address, LibraryObjectID{base, variantProgram.address}});
    }
}

// Slots taken from the base itself are passed over, so their samples never become needs; the base
// enters the preview through its own PCG instead.
std::vector<TargetDemand> previewDemands(const KronosProject& project) {
    const DraftDependencyAnalyzer::ProjectAnalysis analysis(project);
    std::vector<std::vector<TargetDemand>> lists;
    for (const DraftSlot* slot : project.analysisSlots()) {
        if (project.fullSetBaseSourceID && slot->sourceID == *project.fullSetBaseSourceID) {
            continue;
        }
        throwIfCancelled();
        lists.push_back(DraftDependencyAnalyzer::inspect(*slot, analysis).demands);
    }
    return TargetPlanner::mergeDemands(lists);
}

// The need under the id its bank is exported with: a stereo need keeps its stereo side, the routed id's
// last byte with bit 0 set.
PCGSampleRequirement routed(const PCGSampleRequirement& need, const std::vector<SampleBankRoute>& routes) {
    // Both source and original bank must match, because routes are kept per source and the same
    // bank id from two sources may lead to two targets. A need without a route keeps its id.
    const auto route = std::ranges::find_if(routes, [&](const SampleBankRoute& candidate) {
        return candidate.sourceID == need.sourceID && candidate.originalBankUUID == need.bank.canonicalHex();
    });
    if (route == routes.end()) {
        return need;
    }
    SampleBankIdentity bank(route->targetBankUUID);
    if (need.bank.stereo()) {
        std::string hex = bank.canonicalHex();
        // Characters 30 and 31 are the last byte of the id: "4a" becomes 0x4a | 1 = "4b", while
        // "4b" stays as it is.
        const unsigned last = static_cast<unsigned>(std::stoul(hex.substr(30), nullptr, 16)) | 1U;
        hex.replace(30, 2, fmt::format("{:02x}", last));
        bank = SampleBankIdentity(hex);
    }
    return {need.sourceID, need.owner, std::move(bank), need.number, need.isDrum};
}

// Expects a need that has already been routed, since `provided` holds the ids of the packaged
// banks. Sampling RAM content counts as uncovered whatever the packages hold.
bool isCovered(const PCGSampleRequirement& need, const std::set<std::string>& provided,
               const std::set<std::string>& assumedEXs) {
    switch (need.bank.domain().kind) {
    case SampleBankIdentity::Domain::Kind::rom:
    case SampleBankIdentity::Domain::Kind::exs:
        return true;
    case SampleBankIdentity::Domain::Kind::samplingRAM:
        return false;
    case SampleBankIdentity::Domain::Kind::user:
        return provided.contains(need.bank.canonicalHex()) || assumedEXs.contains(need.bank.canonicalHex());
    }
    return false;
}

// Falls back to the id as text when the source is not listed or has no remembered location, so an
// issue line always names something.
std::string sourceName(const UUID& sourceID, std::span<const SourceVersion> sources) {
    const auto source = std::ranges::find(sources, sourceID, &SourceVersion::id);
    if (source == sources.end() || !source->pcgLocationHint) {
        return sourceID.toString();
    }
    return fs::path(*source->pcgLocationHint).filename().string();
}

std::string missingNeedText(const PCGSampleRequirement& need, std::span<const SourceVersion> sources) {
    const std::string source = sourceName(need.sourceID, sources);
    return need.isDrum ? fmt::format("{} · {}: Drumsample {} fehlt", source, need.owner, need.number)
                       : fmt::format("{} · {}: Multisample {} fehlt", source, need.owner, need.number);
}

// For "A.PCG" this looks for "A.KSC" in the same folder. A file system error counts as no script
// instead of being thrown.
std::optional<fs::path> baseKSCBeside(const fs::path& pcg) {
    fs::path script = pcg;
    script.replace_extension("KSC");
    std::error_code error;
    return fs::exists(script, error) ? std::optional<fs::path>(script) : std::nullopt;
}

ProjectSamplePreview previewInGate(const KronosProject& workingProject) {
    const FileHashScope hashes;
    const PCGReadScope reads;

    KronosProject project = ExportReview::projectForExport(workingProject);
    ProjectCombiVariant::validate(project);
    if (project.fullSetBaseSourceID) {
        // Must precede the demand analysis, which reads the redirects from this project.
        redirectBaselineVariantPrograms(project);
    }
    const std::vector<TargetDemand> demands = previewDemands(project);
    const std::vector<PCGSampleRequirement> needs = PCGSampleInventory::collect(project, demands);
    const ProjectSampleBankResolver resolver =
        ProjectSampleBankResolver::prepare(project, needs, AssumedEXsCollection::collect);

    std::vector<SamplePackageBank> packageBanks;
    std::set<std::string> provided;
    for (const ProjectSamplePackage& package : resolver.packages) {
        for (const SamplePackageBank& bank : package.banks) {
            packageBanks.push_back(bank);
            provided.insert(bank.bankUUID);
        }
    }
    // A set, so that one problem reported by several sources or needs is shown once; the final
    // list is therefore in sorted order.
    std::set<std::string> issues;
    for (const auto& [source, problem] : resolver.problems) {
        issues.insert(problem);
    }

    std::vector<PCGSampleRequirement> routedNeeds;
    routedNeeds.reserve(needs.size());
    std::vector<PCGSampleRequirement> localNeeds;
    for (const PCGSampleRequirement& need : needs) {
        routedNeeds.push_back(routed(need, resolver.routes));
        const PCGSampleRequirement& routedNeed = routedNeeds.back();
        // Needs for user banks outside the packages are left out here, since no plan could take
        // them; the coverage check further down accounts for them.
        if (routedNeed.bank.domain().kind == SampleBankIdentity::Domain::Kind::user &&
            provided.contains(routedNeed.bank.canonicalHex())) {
            localNeeds.push_back(routedNeed);
        }
    }
    CompactSampleDisplay display =
        ProjectSamplePreview::compactDisplay(packageBanks, localNeeds, project.sources);
    issues.insert(display.issues.begin(), display.issues.end());

    ProjectSamplePreview preview;
    std::optional<fs::path> basePCG;
    if (project.fullSetBaseSourceID) {
        const auto base =
            std::ranges::find(project.sources, *project.fullSetBaseSourceID, &SourceVersion::id);
        if (base != project.sources.end() && base->pcgLocationHint) {
            basePCG = fs::path(*base->pcgLocationHint);
            // Without the script the base adds no bank to the list, but `basePCG` stays set and
            // the memory figures are still completed from it.
            if (baseKSCBeside(*basePCG)) {
                preview.banks.push_back(SampleBrowserBank::read(*basePCG));
            }
        }
    }
    std::vector<SampleBrowserBank> planned = CompactInstrumentExporter::browserBanks(display.plan);
    std::ranges::move(planned, std::back_inserter(preview.banks));

    std::set<std::string> assumedEXs;
    for (const AssumedEXsBank& bank : resolver.assumedEXs) {
        assumedEXs.insert(bank.bankUUID);
    }
    const bool uncovered = std::ranges::any_of(routedNeeds, [&](const PCGSampleRequirement& need) {
        return !isCovered(need, provided, assumedEXs);
    });
    // The general message appears only when nothing more specific was found. It has to be added
    // before the memory is measured, because the figures are told whether any issue exists.
    if (uncovered && issues.empty()) {
        issues.insert(kNoLocalSourceBank);
    }
    throwIfCancelled();

    preview.memory = TargetSampleMemoryFigures::measure(display.plan, !issues.empty());
    if (basePCG) {
        // The bytes measured for the plan alone are handed over before the result replaces those
        // figures.
        preview.memory =
            TargetSampleMemoryFigures::completeBaseline(*basePCG, !issues.empty(), preview.memory.pcmBytes);
    }
    preview.issues.assign(issues.begin(), issues.end());
    return preview;
}

} // namespace

ProjectSamplePreview ProjectSamplePreview::read(const KronosProject& project) {
    return AnalysisWorkGate::perform([&] { return previewInGate(project); });
}

// Each bank is planned on its own, so a bank that cannot be planned adds its error text while the
// others still appear. Needs must carry routed ids: one whose bank matches no package is skipped
// without an issue.
CompactSampleDisplay ProjectSamplePreview::compactDisplay(std::span<const SamplePackageBank> packages,
                                                          std::span<const PCGSampleRequirement> needs,
                                                          std::span<const SourceVersion> sources) {
    CompactSampleDisplay display;
    for (const SamplePackageBank& bank : packages) {
        throwIfCancelled();
        std::vector<PCGSampleRequirement> present;
        for (const PCGSampleRequirement& need : needs) {
            if (need.bank.canonicalHex() != bank.bankUUID) {
                continue;
            }
            const std::set<std::uint32_t>& numbers =
                need.isDrum ? bank.drumSampleNumbers : bank.multisampleNumbers;
            // The range is checked before the cast, as -1 would otherwise turn into 4294967295 and
            // be looked up as a real number.
            if (need.number >= 0 && need.number <= std::numeric_limits<std::uint32_t>::max() &&
                numbers.contains(static_cast<std::uint32_t>(need.number))) {
                present.push_back(need);
            } else {
                display.issues.push_back(missingNeedText(need, sources));
            }
        }
        try {
            CompactSamplePlan plan = CompactSamplePlan::prepare(std::span(&bank, 1), present);
            std::ranges::move(plan.banks, std::back_inserter(display.plan.banks));
        } catch (const Cancelled&) {
            // A cancellation has to end the whole preview and must not become an issue text.
            throw;
        } catch (const Error& error) {
            display.issues.push_back(error.description());
        }
    }
    return display;
}

} // namespace tessaro
