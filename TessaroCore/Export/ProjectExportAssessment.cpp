/*
 * Works out from one list of requirements what still stands in the way of an export, and sorts the
 * software blockers into groups with German texts for display. Nothing is cached, so the answers
 * follow the list as it is at each call. blockerGroups() ties the helpers together: groupKey()
 * sorts, unconfirmedEXsNumbers() collects library numbers and makeGroup() adds the texts. The keys
 * are plain strings compared in several places, so a key changed in one must be changed in the
 * others.
 */
#include "Export/ProjectExportAssessment.h"

#include "Samples/SampleBankIdentity.h"
#include "Samples/SampleReadError.h"
#include "Support/JSONCoding.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessaro {

namespace {

using Family = ExportRequirementFamily;

// The family name is the key except for dynamic references, which are split by words in their
// address. "ToneAdjust" is tested first and wins when both words occur; the search is
// case-sensitive.
std::string groupKey(const ExportRequirement& blocker) {
    if (blocker.family != Family::dynamicReferences) {
        return std::string(toString(blocker.family));
    }
    if (blocker.address.find("ToneAdjust") != std::string::npos) {
        return "toneAdjust";
    }
    if (blocker.address.find("KARMA") != std::string::npos) {
        return "karmaWaveform";
    }
    return "dynamicReferences";
}

// The first non-empty "/"-separated piece of an address.
std::string_view firstSegment(std::string_view address) {
    // Empty pieces are skipped: "//a/b" gives "a", while "" and "///" give an empty view. The
    // result points into the caller's text and must not outlive it.
    while (!address.empty()) {
        const std::size_t slash = address.find('/');
        const std::string_view piece = address.substr(0, slash);
        if (!piece.empty()) {
            return piece;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        address.remove_prefix(slash + 1);
    }
    return {};
}

// Gives a number when the address starts with an EXs bank id. Other banks and text that is no bank
// id give nullopt, while exceptions of other types pass through.
std::optional<int> exsNumber(const ExportRequirement& blocker) {
    try {
        const SampleBankIdentity bank(firstSegment(blocker.address));
        if (bank.domain().kind == SampleBankIdentity::Domain::Kind::exs) {
            return bank.domain().exsNumber;
        }
    } catch (const SampleReadError&) {
        // Not a bank id, as for piano types: nothing to confirm.
    }
    return std::nullopt;
}

std::string externalBankExplanation(const std::vector<int>& exsNumbers) {
    // The list is empty when no external blocker names an EXs bank; the text then leaves out the
    // library list.
    if (exsNumbers.empty()) {
        return "Dies sind einzelne Klangverweise, nicht ebenso viele fehlende Libraries. Nur am Zielgerät "
               "installierte und autorisierte Daten bestätigen; Pianodaten gegebenenfalls separat prüfen.";
    }
    std::string libraries;
    // The numbers 1 and 5 become "EXs1, EXs5".
    for (std::size_t index = 0; index < exsNumbers.size(); ++index) {
        libraries += fmt::format("{}EXs{}", index > 0 ? ", " : "", exsNumbers[index]);
    }
    return fmt::format("Dies sind einzelne Klangverweise, nicht ebenso viele fehlende Libraries. Benötigte "
                       "EXs: {}. Nur am Zielgerät installierte und autorisierte Daten bestätigen; Pianodaten "
                       "gegebenenfalls separat prüfen.",
                       libraries);
}

ExportBlockerGroup makeGroup(const std::string& key, std::vector<ExportRequirement> members,
                             const std::vector<int>& exsNumbers) {
    // Starts with the key as title and a general explanation, so a key without a branch below,
    // such as "dynamicReferences", still gives a complete group.
    ExportBlockerGroup group{key, key, "Die technischen Einträge nennen Quelle und betroffenen Platz.",
                             std::move(members)};
    if (key == "toneAdjust") {
        group.title = "Tone Adjust · Klangressourcen-Auswahl";
        group.explanation = "Gespeicherte Controller können andere Multisamples, WaveSequences oder Drumkits "
                            "wählen. Der unterstützte Zielbereich ist noch nicht vollständig zugeordnet.";
    } else if (key == "karmaWaveform") {
        group.title = "KARMA · mögliche Waveform-Nachrichten";
        group.explanation =
            "Ein freigegebener Sendefilter bedeutet noch keinen nachgewiesenen Klangwechsel. Die "
            "GE-Muster sind hier noch nicht vollständig ausgewertet.";
    } else if (key == "externalBank") {
        group.title = "Externe Klangbibliotheken";
        group.explanation = externalBankExplanation(exsNumbers);
    } else if (key == "sampleBank") {
        group.title = "Lokale oder UUID-basierte Samplebanken";
        group.explanation = "Benötigte lokale Dateien und eindeutige Zuordnungen prüfen.";
    } else if (key == "setlistSettings") {
        group.title = "Setlist-Einstellungen";
        group.explanation =
            "Eigene Einstellungen speichern oder die Basis-Einstellungen ausdrücklich beibehalten.";
    }
    return group;
}

} // namespace

// Takes whatever is unverified, whereas softwareBlockers() leaves the choice to the requirement's
// own test.
std::vector<ExportRequirement> ProjectExportAssessment::blockers() const {
    std::vector<ExportRequirement> result;
    std::copy_if(requirements.begin(), requirements.end(), std::back_inserter(result),
                 [](const ExportRequirement& requirement) { return !requirement.verified; });
    return result;
}

std::vector<ExportRequirement> ProjectExportAssessment::softwareBlockers() const {
    std::vector<ExportRequirement> result;
    std::copy_if(requirements.begin(), requirements.end(), std::back_inserter(result),
                 [](const ExportRequirement& requirement) { return requirement.isSoftwareBlocker(); });
    return result;
}

// Agrees with softwareBlockers() being empty, but copies nothing. An empty requirement list gives
// true.
bool ProjectExportAssessment::canCreateStandaloneSet() const noexcept {
    return std::none_of(requirements.begin(), requirements.end(),
                        [](const ExportRequirement& requirement) { return requirement.isSoftwareBlocker(); });
}

std::vector<int> ProjectExportAssessment::unconfirmedEXsNumbers() const {
    // The set drops repeats and sorts: blockers for 5, 1 and 5 give 1, 5.
    std::set<int> numbers;
    for (const ExportRequirement& requirement : requirements) {
        if (requirement.isSoftwareBlocker() && requirement.family == Family::externalBank) {
            if (const std::optional<int> number = exsNumber(requirement)) {
                numbers.insert(*number);
            }
        }
    }
    return {numbers.begin(), numbers.end()};
}

std::vector<ExportBlockerGroup> ProjectExportAssessment::blockerGroups() const {
    // std::string orders its bytes as unsigned values: code-point order for these ASCII keys.
    std::map<std::string, std::vector<ExportRequirement>> membersByKey;
    // Moves from the copies that softwareBlockers() returned, so `requirements` stays intact. The
    // key is computed before `push_back` empties the blocker.
    for (ExportRequirement& blocker : softwareBlockers()) {
        membersByKey[groupKey(blocker)].push_back(std::move(blocker));
    }
    std::vector<int> exsNumbers;
    // The numbers are used in the text of this one group, so the addresses are not parsed when it
    // is absent.
    if (membersByKey.contains("externalBank")) {
        exsNumbers = unconfirmedEXsNumbers();
    }
    std::vector<ExportBlockerGroup> groups;
    groups.reserve(membersByKey.size());
    // The map's key order becomes the order of the groups, and the members keep the order of the
    // requirement list.
    for (auto& [key, members] : membersByKey) {
        groups.push_back(makeGroup(key, std::move(members), exsNumbers));
    }
    return groups;
}

void to_json(nlohmann::json& json, const ProjectExportAssessment& assessment) {
    json = nlohmann::json{{"requirements", assessment.requirements}};
}

void from_json(const nlohmann::json& json, ProjectExportAssessment& assessment) {
    assessment.requirements = JSONCoding::requiredValue<std::vector<ExportRequirement>>(json, "requirements");
}

} // namespace tessaro
