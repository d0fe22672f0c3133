#pragma once

#include "Document/CombiTimbreEdit.h"
#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"
#include "Target/TargetUsageAddress.h"
#include "Usage/TargetUsageInspector.h"

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tessaro {

// One combi timbre of the whole-set base that a switch-off plan turns off.
struct TargetTimbreOffEntry {
    PCGObjectAddress combi{};  // where the combi lies in the target
    std::string combiName{};   // its name in the base's catalog
    int timbre = 0;            // 0–15
    PCGObjectAddress program{}; // where the program the timbre plays lies in the target
    std::string programName{}; // the base's catalog name of that program, "Ohne Namen" when it has none

    // Unique per combi and timbre: the combi's structured text, "/" and the timbre number.
    std::string id() const;

    bool operator==(const TargetTimbreOffEntry&) const = default;
};

// The number of distinct combis among `entries`.
std::size_t distinctCombis(const std::vector<TargetTimbreOffEntry>& entries);

// Switching off the timbres of the base's combis that play chosen target programs, prepared against one
// project state and applied once.
struct TargetTimbreOffPlan {
    UUID id = UUID::random();
    std::vector<TargetTimbreOffEntry> entries{};           // base catalog order, timbres ascending per combi
    std::vector<TargetUsageAddress> revokedReleases{};     // releases withdrawn, by label
    KronosProject expected{};                              // the project the plan was made from
    KronosProject prepared{};                              // the project apply commits
    SourceVersion source{};                                // the whole-set base

    std::size_t combiCount() const { return distinctCombis(entries); }

    bool operator==(const TargetTimbreOffPlan&) const = default;
};

// Stateless. Every timbre switch-off is a stored combi timbre edit of the project; no PCG is written.
namespace TargetTimbreOff {

// The text that identifies a stored timbre edit and orders the project's combi edits: the upper-case
// source id, "/", bank, "/", index, "/", timbre, the numbers in decimal. Compared as text, bank 10 comes
// before bank 7.
std::string editKey(const CombiTimbreEdit& edit);

// The plan that turns off every timbre (status INT or BTH in the combi as the project makes it) of every
// placed base combi that plays one of `programs` (target addresses of user programs), by a stored edit
// setting status Off against the raw source block and keeping the settings of a stored edit of that
// timbre (an edit that would change nothing is dropped instead). Releases that the changed project no
// longer allows are withdrawn; every library entry's target, of all four kinds, stays released. Reads
// the base and its side files; writes nothing.
//
// TargetPlanError invalidAvailableAddress for an empty set, an address that is no user program, or a
// project without a base that has a PCG path; FingerprintError sourceChanged when the base's files no
// longer give its fingerprint, before and after the work; WholeSetMergeError blocked ("Importierte
// Programs bitte über die Bibliothek bearbeiten.") when a program's slot is not held by a base program.
// The errors of reading the base, of the library's places, of the combis' stored edits, of the usage
// index and of validating the project pass through; tessaro::Cancelled is tested per combi.
TargetTimbreOffPlan prepare(const std::set<PCGObjectAddress>& programs, const KronosProject& project);

// The same for every user program the report lists, blocked or not. WholeSetMergeError stalePlan when
// the report was made for another project or base.
TargetTimbreOffPlan prepare(const TargetUsageReport& report, const KronosProject& project);

// Commits the plan's prepared project against the bytes of the document as first read, after proving
// again what it relies on: the stored project is the plan's (WholeSetMergeError stalePlan), the base has
// a PCG path (WholeSetExportError missingBase) and keeps its fingerprint (FingerprintError sourceChanged,
// before and after the checks), the prepared edits and releases hold, the document did not change
// meanwhile (stalePlan). A plan without entries writes nothing. The errors of the checks and of the
// commit pass through and tessaro::Cancelled is tested once before it; a failure writes nothing.
void apply(const TargetTimbreOffPlan& plan, const std::filesystem::path& projectURL);

} // namespace TargetTimbreOff

} // namespace tessaro
