#include "Export/ProjectExportReports.h"

#include "Export/ProjectPlacementPlanner.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "Support/Latin1.h"

#include <fmt/format.h>
#include <string_view>

namespace tessaro::ProjectExportReports {

namespace {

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

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        text += index == 0 ? "" : "\n";
        text += lines[index];
    }
    return text;
}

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

std::vector<std::string> slotLines(const ProjectPlacementReport& placement) {
    std::vector<std::string> lines;
    for (const ProjectSlotPreparation& slot : placement.slotPreparations) {
        lines.push_back(
            fmt::format("- {:03d}/{:03d}: {}", slot.targetSetlist, slot.targetSlot, slot.slotName));
    }
    return lines;
}

std::vector<std::string> externalLibraryLines(const ProjectExportAssessment& assessment) {
    std::vector<std::string> lines;
    for (const ExportRequirement& requirement : assessment.requirements) {
        if (requirement.family == ExportRequirementFamily::externalBank &&
            requirement.detail.find("EXs") != std::string::npos) {
            lines.push_back("- " + requirement.detail + " · " + requirement.address);
        }
    }
    return lines;
}

std::vector<std::string> blockerLines(const ProjectExportAssessment& assessment) {
    std::vector<std::string> lines;
    for (const ExportRequirement& blocker : assessment.blockers()) {
        lines.push_back("- [" + std::string(toString(blocker.family)) + "] " + blocker.address + ": " +
                        blocker.detail);
    }
    return lines;
}

} // namespace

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
    const bool complete = mode == ProjectExportMode::completeSet;
    std::string text = "TESSARO – ";
    text += complete ? "SOFTWARESEITIG VORBEREITETES ZIELSET" : "PRÜFPAKET";
    text += "\nStatus: ";
    text += complete ? "Softwareprüfungen bestanden; Instrumentabnahme steht aus."
                     : "Nicht als vollständiges Set freigegeben.";
    text += "\n\n";
    for (const std::string_view line : kExplanation) {
        text += line;
        text += '\n';
    }
    text += "\nGEÄNDERTE KLANGZIELE (numerische Bank-IDs aus dem Prüfprofil)\n" +
            joined(placementLines(placement));
    text += "\n\nGEÄNDERTE ZIELSLOTS\n" + joined(slotLines(placement));
    text += "\n\nEXTERNE LIBRARIES (BENUTZERBESTÄTIGUNG, NICHT IM PAKET ENTHALTEN)\n" +
            joined(externalLibraryLines(assessment));
    text += "\n\nOFFENE VORAUSSETZUNGEN\n" + joined(blockerLines(assessment));
    return text;
}

} // namespace tessaro::ProjectExportReports
