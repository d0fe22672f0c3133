#pragma once

#include "CompactExport/CompactSamplePlan.h"
#include "Document/KronosProject.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "Samples/PCGSampleRequirement.h"
#include "Samples/SampleBrowserBank.h"
#include "Target/TargetSampleMemory.h"

#include <span>
#include <string>
#include <vector>

namespace tessaro {

// The compact sample plan of the provided banks and the texts of what they lack.
struct CompactSampleDisplay {
    CompactSamplePlan plan;
    std::vector<std::string> issues; // in the order found
};

// What the sample banks of an export of the working project would hold, before anything is written: the
// banks, what is missing and the sample memory the target would need.
struct ProjectSamplePreview {
    // The whole-set base's own bank first when its load script exists, then one bank per planned compact
    // bank, under its new id and numbers.
    std::vector<SampleBrowserBank> banks;
    std::vector<std::string> issues; // each text once, ascending
    TargetSampleMemory memory;

    // Runs the export's analysis of `project` up to the compact sample plan (export view, combi variants and
    // the base's unchanged variant programs, the demands of every slot not of the whole-set base, their
    // sample needs, the banks that provide them) and turns it into banks, issues and a memory figure.
    // Writes nothing. Runs in the analysis gate, with a file-hash and a read memo of its own unless the
    // caller bound them. Missing multisamples, uncovered banks and the resolver's problems become issue
    // texts; a partial figure follows from any issue. Throws the first error of the analysis, of routing a
    // need, of reading the base's bank, of the browser banks and of measuring (the empty-set base check
    // only decides how the base is measured); tessaro::Cancelled.
    static ProjectSamplePreview read(const KronosProject& project);

    // Per package bank in order: its needs (by `canonicalHex`) split into present ones and one issue text
    // per missing number ("<source> · <owner>: Multisample <n> fehlt", "Drumsample" for drum needs; the
    // source by its PCG's file name, else its UUID), then the compact plan of the bank and its present
    // needs, whose banks are appended; a bank whose plan fails adds its error's sentence instead. Throws
    // only tessaro::Cancelled.
    static CompactSampleDisplay compactDisplay(std::span<const SamplePackageBank> packages,
                                               std::span<const PCGSampleRequirement> needs,
                                               std::span<const SourceVersion> sources);

    bool operator==(const ProjectSamplePreview&) const = default;
};

} // namespace tessaro
