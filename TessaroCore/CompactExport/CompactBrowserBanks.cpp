/*
 * Turns a plan of compacted sample banks into the tree of banks, multisamples and zones that a
 * sample browser shows, before any of the planned files is written. The mapping supplies target
 * numbers and names, while zone details are read from the source files the plan assigns to each
 * target path. The overload for a project export gathers the packaged banks, drops needs they
 * cannot serve and hands a prepared plan to the other overload. Read and lookup errors are not
 * caught, so one of them ends the whole call.
 */
#include "CompactExport/CompactInstrumentExporter.h"
#include "Samples/CompactExportError.h"
#include "Samples/KMPReader.h"
#include "Samples/KSFReader.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace tessaro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSkippedZoneName = "SKIPPEDSAMPL";
constexpr std::string_view kSkippedZoneIssue = "Übersprungene Zone";

// The reference points into `bank.sources` and is valid only as long as the plan. A path without
// an entry means that mapping and sources disagree, which ends the call instead of leaving a gap
// in the tree.
const fs::path& plannedSource(const CompactBankPlan& bank, const std::string& path) {
    const auto found = bank.sources.find(path);
    if (found == bank.sources.end()) {
        throw CompactExportError::invalidOutput();
    }
    return found->second;
}

SampleBrowserZone readableZone(int id, std::string filename, const fs::path& file, const fs::path& root) {
    KSFInfo info = KSFReader::read(file);
    return {id, std::move(filename), file, root, std::move(info), std::nullopt};
}

SampleBrowserMultisample plannedMultisample(const CompactFileMapping& file, const fs::path& kmpURL,
                                            const fs::path& root) {
    const KMPIndex kmp = KMPReader::read(kmpURL);
    SampleBrowserMultisample multisample{kmpURL, file.targetNumber, kmp.displayName, {}, std::nullopt};
    fs::path folder = kmpURL;
    // Zone files are looked up in a folder beside the KMP that has its name without the extension:
    // for "X/PIANO.KMP" the zone "A.KSF" is read from "X/PIANO/A.KSF".
    folder.replace_extension();
    for (const KMPZoneFile& zone : kmp.zones) {
        throwIfCancelled();
        // A skipped zone keeps its place in the list, with an issue text instead of a file, so the
        // tree has one entry for each zone of the KMP.
        if (!zone.filename || zone.skippedSample) {
            multisample.zones.push_back({zone.zone, std::string(kSkippedZoneName), std::nullopt, root,
                                         std::nullopt, std::string(kSkippedZoneIssue)});
        } else {
            multisample.zones.push_back(
                readableZone(zone.zone, *zone.filename, folder / *zone.filename, root));
        }
    }
    return multisample;
}

SampleBrowserBank browserBank(const CompactBankPlan& bank) {
    const fs::path root = bank.original.pcgURL.parent_path();
    SampleBrowserBank result;
    result.kscURL = bank.original.pcgURL;
    result.kscURL.replace_extension("KSC");
    result.uuid = bank.mapping.targetBankUUID;
    for (const CompactFileMapping& file : bank.mapping.files) {
        if (file.kind != CompactFileKind::multisample) {
            continue;
        }
        throwIfCancelled();
        result.multisamples.push_back(plannedMultisample(file, plannedSource(bank, file.path), root));
    }
    // Files come in mapping order; equal target numbers keep that order.
    std::ranges::stable_sort(result.multisamples, {}, [](const SampleBrowserMultisample& multisample) {
        return multisample.number.value_or(0);
    });
    int position = 0;
    for (const std::string& name : bank.mapping.directSamples) {
        throwIfCancelled();
        // The key has to match the mapping's path text exactly: stem "B1" and name "A.KSF" look up
        // "Samples/B1/A.KSF". Ids count from 0.
        const fs::path& source = plannedSource(bank, "Samples/" + bank.mapping.stem + "/" + name);
        result.directSamples.push_back(readableZone(position++, name, source, root));
    }
    return result;
}

} // namespace

namespace CompactInstrumentExporter {

std::vector<SampleBrowserBank> browserBanks(const CompactSamplePlan& plan) {
    std::vector<SampleBrowserBank> banks;
    banks.reserve(plan.banks.size());
    for (const CompactBankPlan& bank : plan.banks) {
        banks.push_back(browserBank(bank));
    }
    return banks;
}

std::vector<SampleBrowserBank> browserBanks(const ProjectExportPlan& plan) {
    std::vector<SamplePackageBank> banks;
    std::set<std::string> provided;
    for (const ProjectSamplePackage& package : plan.samplePackages) {
        for (const SamplePackageBank& bank : package.banks) {
            banks.push_back(bank);
            provided.insert(bank.bankUUID);
        }
    }
    // Only needs into the banks at hand: a bank nobody provides is the export's blocker, not the preview's.
    std::vector<PCGSampleRequirement> needs;
    for (const PCGSampleRequirement& need : plan.placement.secondary.samples) {
        if (need.bank.domain().kind == SampleBankIdentity::Domain::Kind::user &&
            provided.contains(need.bank.canonicalHex())) {
            needs.push_back(need);
        }
    }
    return browserBanks(CompactSamplePlan::prepare(banks, needs));
}

} // namespace CompactInstrumentExporter

} // namespace tessaro
