/*
 * Turns a finished export plan and its reports into the text and JSON documents that accompany an
 * export. The README path gathers plain string lines from the placement and the assessment and
 * joins them at the end; the JSON path maps each vector of the plan through a small entry function
 * into an array. Program reuse is the one part that needs cross references: resource IDs are
 * looked up among the placements, and verificationPlan runs checkProgramReuse before it resolves
 * them. No function here keeps state between calls.
 */
#include "Export/ProjectExportReports.h"

#include "Document/KronosProject.h"
#include "Document/PCGProjectWriteError.h"
#include "Export/PortableProjectPackage.h"
#include "Export/ProjectExportPlan.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Project/ProjectExportError.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "Support/JSONCoding.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

namespace tessaro::ProjectExportReports {

namespace {

// Each array element becomes one README line. Neighbouring literals without a comma between them
// merge, so the second element is one line although it spans three literals; a dropped comma would
// silently fuse two lines. The text is added whatever the mode or the content, so a statement that
// depends on the content has to be worded conditionally, as "falls enthalten" does for
// Candidate.KGE. File names are spelled out here, so changing the constants in the header does not
// change them.
constexpr std::string_view kExplanation[] = {
    "Candidate.PCG enthält die strukturell geprüften Program-/Combi-/Slot-Kopien.",
    "Gespeicherte gemeinsame Klang-, Effekt- und KARMA-Einstellungen stehen in ProjectSnapshot.json und sind "
    "in "
    "die Ausgabe eingearbeitet.",
    "Gespeicherte Timbre-Änderungen sind für die exportierten Combis eingearbeitet; ihre Herkunft steht in "
    "ProjectSnapshot.json.",
    "Candidate.KGE, falls enthalten, bewahrt die KGE der Basis und die ausdrücklich freigegebenen "
    "User-GE-Kopien am selben GE-Platz. GE-Konflikte stehen im Bericht.",
    "Samples enthält kopierte lokale Banken mit erhaltenen Nummern und Audiodaten. Neue Ziel-UUIDs bei "
    "Bankkonflikten stehen in VerificationPlan.json.",
    "Alte Sampling-RAM-Verweise sind, sofern nachgewiesen, auf die UUID der zugehörigen Quellbank "
    "umgestellt; "
    "Nummern und Mono-/Stereo-Kennung bleiben erhalten.",
    "Nicht eindeutig zugeordnete Banken fehlen und sind im Bericht ausgewiesen.",
    "User Sample Banks benötigen auf dem Kronos einen internen SSD-Speicherort.",
    "Resume.json und Sources enthalten den wiederaufnehmbaren Projektstand mit gesicherten Quellversionen.",
    "Über „Exportpaket wieder öffnen“ kann daraus ein neues Arbeitsprojekt erstellt werden.",
    "Ein Laden am Instrument ist noch nicht Teil der Abnahme dieses Pakets.",
    "Die PCG bewahrt alle übrigen Daten der Basisdatei. Beim Laden ganzer Bänke am Instrument werden auch "
    "diese "
    "Basisplätze übertragen; die Freigabeliste beschreibt nur die Änderungen gegen die Basis.",
};

// Puts the line feed between elements and none after the last: two entries "a" and "b" give
// "a\nb", and an empty vector gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        text += index == 0 ? "" : "\n";
        text += lines[index];
    }
    return text;
}

// The arrow points from target to source: the left side is the slot written in the export, the
// right side the place the object came from. Only the target index is padded, so index 7 prints as
// 007 on the left but as 7 on the right. The kind is taken from the source address.
std::vector<std::string> placementLines(const ProjectPlacementReport& placement) {
    std::vector<std::string> lines;
    for (const TargetPlacement& placed : placement.placements) {
        lines.push_back(fmt::format("- {} Bank {}, Platz {:03d} ← Quellversion {}, Bank {}/{}",
                                    toString(placed.sourceAddress.kind), placed.targetAddress.bankID,
                                    placed.targetAddress.index, placed.sourceVersionID.toString(),
                                    placed.sourceAddress.bankID, placed.sourceAddress.index));
    }
    return lines;
}

// Set list and slot are padded to three digits, so set list 2, slot 5 reads "002/005". The numbers
// are printed as stored, without an offset.
std::vector<std::string> slotLines(const ProjectPlacementReport& placement) {
    std::vector<std::string> lines;
    for (const ProjectSlotPreparation& slot : placement.slotPreparations) {
        lines.push_back(
            fmt::format("- {:03d}/{:03d}: {}", slot.targetSetlist, slot.targetSlot, slot.slotName));
    }
    return lines;
}

// Both conditions must hold: an external-bank requirement without "EXs" in its detail is left out,
// and so is another family that mentions it. The search is case sensitive and looks anywhere in
// the detail, so a change to that wording in the assessment also changes this list.
std::vector<std::string> externalLibraryLines(const ProjectExportAssessment& assessment) {
    std::vector<std::string> lines;
    for (const ExportRequirement& requirement : assessment.requirements) {
        if (requirement.family == ExportRequirementFamily::externalBank &&
            requirement.detail.find("EXs") != std::string::npos) {
            lines.push_back(fmt::format("- {} · {}", requirement.detail, requirement.address));
        }
    }
    return lines;
}

// Uses the assessment's own selection of blockers rather than filtering the requirements again, so
// the README does not carry a second definition of what is still open.
std::vector<std::string> blockerLines(const ProjectExportAssessment& assessment) {
    std::vector<std::string> lines;
    for (const ExportRequirement& blocker : assessment.blockers()) {
        lines.push_back(
            fmt::format("- [{}] {}: {}", toString(blocker.family), blocker.address, blocker.detail));
    }
    return lines;
}

// The one placement of every placed resource, which program reuse entries are recorded by.
std::unordered_map<UUID, const TargetPlacement*>
placementsByResource(const ProjectPlacementReport& placement) {
    // The values point into placement.placements, so the map is valid only while that report lives
    // and its vector is not changed. If a resource occurs twice, try_emplace keeps the first
    // placement.
    std::unordered_map<UUID, const TargetPlacement*> result;
    for (const TargetPlacement& placed : placement.placements) {
        result.try_emplace(placed.resourceID, &placed);
    }
    return result;
}

// Writes the same six keys as secondaryEntry, so a reader can treat both lists alike; only the
// member names of the two input types differ.
nlohmann::json placementEntry(const TargetPlacement& placed) {
    return {{"sourceID", placed.sourceVersionID},      {"kind", toString(placed.sourceAddress.kind)},
            {"fromBank", placed.sourceAddress.bankID}, {"fromIndex", placed.sourceAddress.index},
            {"toBank", placed.targetAddress.bankID},   {"toIndex", placed.targetAddress.index}};
}

nlohmann::json secondaryEntry(const PCGSecondaryCopy& copy) {
    return {{"sourceID", copy.sourceID},    {"kind", toString(copy.source.kind)},
            {"fromBank", copy.source.bank}, {"fromIndex", copy.source.index},
            {"toBank", copy.target.bank},   {"toIndex", copy.target.index}};
}

// Records both programs by their source addresses, not by target. The caller resolves the two
// placements, since a ProgramReuse names its programs by resource ID.
nlohmann::json reuseEntry(const ProgramReuse& reuse, const TargetPlacement& from,
                          const TargetPlacement& canonical) {
    return {{"sourceID", from.sourceVersionID},
            {"fromBank", from.sourceAddress.bankID},
            {"fromIndex", from.sourceAddress.index},
            {"canonicalSourceID", canonical.sourceVersionID},
            {"canonicalBank", canonical.sourceAddress.bankID},
            {"canonicalIndex", canonical.sourceAddress.index},
            {"dependencyFingerprint", reuse.dependencyFingerprint},
            {"proofVersion", 4}};
}

template <typename Item, typename Entry>
nlohmann::json entries(const std::vector<Item>& items, Entry entry) {
    // Starts as an explicit array because a default-constructed json is null: without this, an
    // empty vector would be written as null instead of an empty list.
    nlohmann::json list = nlohmann::json::array();
    for (const Item& item : items) {
        list.push_back(entry(item));
    }
    return list;
}

} // namespace

// Metadata lines are taken over in bank order without merging duplicates: two banks with two such
// lines each give six lines, the two header lines included. Other lines of the bank scripts are
// dropped.
Bytes collectionKSC(const std::vector<SamplePackageBank>& banks) {
    std::vector<std::string> lines{std::string(SampleBankScriptText::kHeader),
                                   std::string(SampleBankScriptText::kVersion)};
    for (const SamplePackageBank& bank : banks) {
        for (std::string& piece : SampleBankScriptText::pieces(bank.generatedUserBankKSC)) {
            if (SampleBankScriptText::isMetadataLine(piece)) {
                lines.push_back(std::move(piece));
            }
        }
    }
    return SampleBankScriptText::joinedCRLF(lines);
}

std::string readme(const ProjectPlacementReport& placement, const ProjectExportAssessment& assessment,
                   ProjectExportMode mode) {
    // Every line is whole, so that the document translates line by line.
    const bool complete = mode == ProjectExportMode::completeSet;
    // Only completeSet selects the wording for a complete set; any other mode gets the review
    // package's title and status.
    std::vector<std::string> lines{
        complete ? "TESSARO – SOFTWARESEITIG VORBEREITETES ZIELSET" : "TESSARO – PRÜFPAKET",
        complete ? "Status: Softwareprüfungen bestanden; Instrumentabnahme steht aus."
                 : "Status: Nicht als vollständiges Set freigegeben.",
        ""};
    lines.insert(lines.end(), std::begin(kExplanation), std::end(kExplanation));
    // The entries of a section are joined into one element of lines, and the final join adds the
    // line feed around it. An empty section therefore still shows its heading, followed by an
    // empty line, so the reader sees that it was considered.
    const auto section = [&lines](std::string_view heading, const std::vector<std::string>& entries) {
        lines.emplace_back(heading);
        lines.push_back(joined(entries));
    };
    lines.emplace_back();
    section("GEÄNDERTE KLANGZIELE (numerische Bank-IDs aus dem Prüfprofil)", placementLines(placement));
    lines.emplace_back();
    section("GEÄNDERTE ZIELSLOTS", slotLines(placement));
    lines.emplace_back();
    section("EXTERNE LIBRARIES (BENUTZERBESTÄTIGUNG, NICHT IM PAKET ENTHALTEN)",
            externalLibraryLines(assessment));
    lines.emplace_back();
    section("OFFENE VORAUSSETZUNGEN", blockerLines(assessment));
    return joined(lines);
}

// The bank count is the sum over all packages, so packages with 3 and 1 banks report 4. Slots are
// counted from the prepared slots, objects through uniqueObjectCount.
ExportResultReport resultReport(const ProjectExportPlan& plan, ProjectExportMode mode) {
    std::size_t banks = 0;
    for (const ProjectSamplePackage& package : plan.samplePackages) {
        banks += package.banks.size();
    }
    // The values are matched to the report's fields by position, so a field added or moved there
    // has to be followed here.
    return {1,
            mode,
            false,
            static_cast<std::int64_t>(plan.placement.uniqueObjectCount()),
            static_cast<std::int64_t>(plan.placement.slotPreparations.size()),
            static_cast<std::int64_t>(banks),
            plan.assessment};
}

// Both sides of a reuse must be placed, the joined program and its canonical one. The first entry
// that fails ends the check; a plan without reuse passes.
void checkProgramReuse(const ProjectExportPlan& plan) {
    const auto placed = placementsByResource(plan.placement);
    for (const ProgramReuse& reuse : plan.placement.programReuse) {
        if (!placed.contains(reuse.resourceID) || !placed.contains(reuse.canonicalResourceID)) {
            throw PCGProjectWriteError::invalidSnapshot();
        }
    }
}

nlohmann::json verificationPlan(const ProjectExportPlan& plan, const KronosProject& snapshot) {
    // Comes first because the set list names below are read through pcgPlan, which may be absent.
    if (!plan.pcgPlan) {
        throw ProjectExportError::noPCGPlan();
    }
    checkProgramReuse(plan);
    const auto placed = placementsByResource(plan.placement);
    const PCGSecondaryTransferPlan& secondary = plan.placement.secondary;
    const std::vector<PCGSetlistNameEdit>& names = plan.pcgPlan->setlistNames;
    // A plan that renames no set list still starts somewhere: where the settings say.
    const std::int64_t startSetlist = names.empty() ? plan.settings.startSetlist : names.front().setlist;
    // nlohmann::json turns a braced list into an object when each element is a pair that starts
    // with a string. An element that breaks this shape would turn the whole document into an
    // array. The object sorts its keys by name, so the order written here does not reach the
    // output.
    return {
        {"project", PortableProjectPackage::kSnapshotName},
        {"base", snapshot.exportSettings ? snapshot.exportSettings->basePCGRelativePath : std::string()},
        {"output", kCandidatePCG},
        {"startSetlist", startSetlist},
        {"placements", entries(plan.placement.placements, placementEntry)},
        {"secondary", entries(secondary.copies, secondaryEntry)},
        {"patterns", entries(secondary.drumPatterns,
                             [](const PCGDrumPatternCopy& copy) {
                                 // The json type is spelled out because a lambda cannot deduce its
                                 // return type from a bare braced list.
                                 return nlohmann::json{{"sourceID", copy.sourceID},
                                                       {"from", copy.sourceNumber},
                                                       {"to", copy.targetNumber}};
                             })},
        {"geCopies", entries(plan.kgeCopies, [](const KGERecordCopy& copy) { return nlohmann::json(copy); })},
        {"samplingRAMBanks", entries(secondary.samplingRAMMappings,
                                     [](const PCGSamplingRAMMapping& mapping) {
                                         return nlohmann::json{{"sourceID", mapping.sourceID},
                                                               {"targetBankUUID", mapping.targetBankUUID}};
                                     })},
        {"sampleBanks",
         entries(plan.sampleBankSelections,
                 [](const SampleBankSelection& selection) { return nlohmann::json(selection); })},
        {"programReuse", entries(plan.placement.programReuse,
                                 [&](const ProgramReuse& reuse) {
                                     // Neither lookup can fail here, as checkProgramReuse has
                                     // found both IDs in a map built from the same placements.
                                     return reuseEntry(reuse, *placed.at(reuse.resourceID),
                                                       *placed.at(reuse.canonicalResourceID));
                                 })},
        {"sampleBankRoutes", entries(plan.placement.sampling.routes,
                                     [](const SampleBankRoute& route) { return nlohmann::json(route); })},
        {"sampleNamespaceVersion", 2},
        {"programUsageVersion", 1},
        {"karmaWaveformPolicy", plan.karmaWaveformPolicy().rawValue()},
    };
}

} // namespace tessaro::ProjectExportReports
