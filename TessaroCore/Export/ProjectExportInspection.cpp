/*
 * Judges whether an export has what it needs, turning each finding into a requirement that is
 * either verified or open. inspect() feeds findings from several places into one RequirementList
 * in a fixed order, and since the first entry under an id wins, that order decides which finding
 * counts. Sample needs take a longer path: sampleRequirement() picks the proof by kind of bank and
 * asks the assumed EXs banks, the packaged banks or the project's own confirmations. Missing proof
 * becomes an open requirement instead of an exception. CopiedBanks caches indexes and points into
 * the packages, so it lives for one inspect() call.
 */
#include "Document/KronosProject.h"
#include "Export/ProjectExportAssessment.h"
#include "Export/ProjectPlacementPlanner.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SampleBankResourceIndex.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "Samples/AssumedEXsBank.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace tessaro {

namespace {

using Family = ExportRequirementFamily;
using BankKind = SampleBankIdentity::Domain::Kind;

// The instrument and operating system an export is made for; its load test is never part of an export.
constexpr const char* kInstrumentProfile = "KRONOS-X-OS3.2.1";
// The highest sample number an instrument bank can hold; 16383 and above cannot be proven.
constexpr std::int64_t kHighestSampleNumber = 16382;

// The requirements in the order they were added, each id once: the first one recorded under an id wins.
class RequirementList {
public:
    // A later entry is dropped even if it is verified and the listed one is open. The set takes
    // its own copy of the id before the requirement is moved.
    void add(ExportRequirement requirement) {
        if (ids_.insert(requirement.id).second) {
            requirements_.push_back(std::move(requirement));
        }
    }

    // By id; std::string compares its bytes as unsigned values, which is code-point order for UTF-8.
    std::vector<ExportRequirement> sorted() && {
        // Ids are unique by now, so the result does not depend on the order of adding. The list is
        // moved out, which is why sorted() can be called only on a list that is given up.
        std::stable_sort(
            requirements_.begin(), requirements_.end(),
            [](const ExportRequirement& left, const ExportRequirement& right) { return left.id < right.id; });
        return std::move(requirements_);
    }

private:
    std::set<std::string> ids_;
    std::vector<ExportRequirement> requirements_;
};

// Builds the id as owner, family and address, with "project" as owner when there is no source:
// family pcg and address "project" give "project/pcg/project". Two findings with the same three
// parts therefore collide in the list on purpose, whatever their verdict or detail.
ExportRequirement made(const std::optional<UUID>& source, Family family, std::string address, bool verified,
                       std::string detail) {
    // Built before the return moves the address away.
    std::string id = (source ? source->toString() : std::string("project")) + "/" +
                     std::string(toString(family)) + "/" + address;
    return {std::move(id), source, family, std::move(address), verified, std::move(detail)};
}

// The packaged banks of the export, found by bank id, with the resource index of each stereo bank built
// at most once (a bank whose index cannot be built is remembered as having none).
class CopiedBanks {
public:
    // Stores pointers to the banks, so the packages must outlive this object. Banks sharing an id
    // are collected under one key instead of replacing each other, which lets hold() recognise an
    // ambiguous id.
    explicit CopiedBanks(const std::vector<ProjectSamplePackage>& packages) {
        for (const ProjectSamplePackage& package : packages) {
            for (const SamplePackageBank& bank : package.banks) {
                banksByKey_[SampleBankScriptText::bankKey(bank.bankUUID)].push_back(&bank);
            }
        }
    }

    // Whether exactly one packaged bank of the need's id holds the sample.
    bool hold(const PCGSampleRequirement& need) {
        // Must be spelled as bankKey() spells the ids in the constructor, or no bank would ever be
        // found.
        const std::string& key = need.bank.canonicalHex();
        const auto found = banksByKey_.find(key);
        // Two banks with one id prove nothing, as it would be unclear which one is meant. The
        // range test has to come before the cast below: -1 would turn into 4294967295 and be
        // looked up as a real number.
        if (found == banksByKey_.end() || found->second.size() != 1 || need.number < 0 ||
            need.number > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
        const SamplePackageBank& bank = *found->second.front();
        const auto number = static_cast<std::uint32_t>(need.number);
        // A mono need is answered from the bank's number sets without building an index. Drum
        // samples and multisamples are numbered separately, so number 5 in one set says nothing
        // about the other.
        if (!need.bank.stereo()) {
            return (need.isDrum ? bank.drumSampleNumbers : bank.multisampleNumbers).contains(number);
        }
        // The reference points into the cache, where it stays valid when further entries are
        // added.
        const std::optional<SampleBankResourceIndex>& index = indexOf(key, bank);
        using Index = SampleBankResourceIndex;
        return index &&
               index
                   ->resource(number, need.isDrum ? Index::Kind::drumSample : Index::Kind::multisample,
                              Index::Side::stereo)
                   .has_value();
    }

private:
    const std::optional<SampleBankResourceIndex>& indexOf(const std::string& key,
                                                          const SamplePackageBank& bank) {
        // A known entry may be empty, which means that building failed earlier. It is returned as
        // it is, so a broken bank is not read again for each further need.
        const auto known = indexes_.find(key);
        if (known != indexes_.end()) {
            return known->second;
        }
        std::optional<SampleBankResourceIndex> index;
        try {
            index.emplace(bank);
        } catch (const Error&) {
            // Unreadable or inconsistent files prove no stereo sample; cancellation still ends the run.
        }
        // Stores the result in either case, including the empty one after a failure, and returns
        // the stored object rather than the local one.
        return indexes_.emplace(key, std::move(index)).first->second;
    }

    std::unordered_map<std::string, std::vector<const SamplePackageBank*>> banksByKey_;
    std::unordered_map<std::string, std::optional<SampleBankResourceIndex>> indexes_;
};

// The assumed EXs bank of the need's own source whose evidence names the need's sample; the first wins.
const AssumedEXsBank* assumedFor(const std::vector<AssumedEXsBank>& assumed,
                                 const PCGSampleRequirement& need) {
    // The pointer returned leads into `assumed` and is valid as long as that list is.
    for (const AssumedEXsBank& bank : assumed) {
        // The same bank assumed for another source does not count: the bank id and the source must
        // both match.
        if (bank.bankUUID != need.bank.canonicalHex() || bank.sourceID != need.sourceID) {
            continue;
        }
        // Lines that do not parse are passed over. The match uses the drum flag and the number
        // only; whether the need is stereo plays no part.
        for (const std::string& line : bank.evidenceLines) {
            const std::optional<AssumedEXsEvidence> evidence = AssumedEXsBank::parsed(line);
            if (evidence && evidence->isDrum == need.isDrum && evidence->number == need.number) {
                return &bank;
            }
        }
    }
    return nullptr;
}

// True only when a profile exists, which the caller relies on when it reads the instrument name
// from it.
bool profileConfirms(const KronosProject& project, const std::optional<std::string>& targetFingerprint,
                     int library) {
    return project.externalLibraryProfile &&
           project.externalLibraryProfile->confirms(library, targetFingerprint);
}

ExportRequirement sampleRequirement(const PCGSampleRequirement& need, const KronosProject& project,
                                    const ProjectPlacementReport& report, CopiedBanks& copied,
                                    const std::optional<std::string>& targetFingerprint) {
    // Gives, for instance, "<bank id>/drumsample/stereo/12". Kind, channel form and number are all
    // part of it, so a mono and a stereo need for the same number remain two requirements.
    const std::string address = need.bank.canonicalHex() + "/" +
                                (need.isDrum ? "drumsample" : "multisample") + "/" +
                                (need.bank.stereo() ? "stereo" : "mono") + "/" + std::to_string(need.number);
    // 16382 passes and 16383 does not. The limit is used for ROM and EXs needs, whose content
    // cannot be looked up here; a user bank is judged by what it holds.
    const bool provable = need.number <= kHighestSampleNumber;
    switch (need.bank.domain().kind) {
    case BankKind::user: {
        // Asked before the packaged banks, so a sample named by an assumed bank is filed under
        // externalBank even if a packaged bank holds it too.
        if (const AssumedEXsBank* assumed = assumedFor(report.sampling.assumedEXs, need)) {
            return made(
                need.sourceID, Family::externalBank, address, true,
                fmt::format("Easy Mode: EXs{} laut ursprünglicher KSC; Verfügbarkeit wird vorausgesetzt, "
                            "externe Audiodaten werden nicht kopiert",
                            assumed->libraryNumber));
        }
        // A false answer covers a missing bank, a repeated id, an absent number and a stereo bank
        // without an index; all of them end in the open requirement below.
        if (copied.hold(need)) {
            return made(need.sourceID, Family::sampleBank, address, true,
                        need.bank.stereo() ? "Stereo-Namens-/Zonengruppe ist vollständig übernommen; alle "
                                             "möglichen Partner und Nummern bleiben erhalten"
                                           : "Benötigte Nummer ist in der vollständig kopierten lokalen Bank "
                                             "enthalten");
        }
        return made(
            need.sourceID, Family::sampleBank, address, false,
            "Sample-/Stereo-Nummer ist nicht eindeutig in einer kopierbaren lokalen Bank nachgewiesen");
    }
    case BankKind::rom:
        return made(need.sourceID, Family::externalBank, address, provable,
                    "Unveränderter Verweis auf die eingebaute ROM-Bank des Kronos-Zielprofils");
    // Open for every number, as nothing in this function could prove such a need.
    case BankKind::samplingRAM:
        return made(
            need.sourceID, Family::sampleBank, address, false,
            "Legacy-Sampling-RAM konnte keiner eindeutigen vollständigen Quellbank zugeordnet werden");
    // The one case that does not return: EXs needs continue below the switch.
    case BankKind::exs:
        break;
    }
    const int library = need.bank.domain().exsNumber;
    // Comes before the profile, so the assumption holds for any target fingerprint. The number
    // limit still applies: 16383 stays open.
    if (project.exportReview && project.exportReview->assumeEXsAvailable == true) {
        return made(need.sourceID, Family::externalBank, address, provable,
                    fmt::format("Easy Mode: EXs{} wird als vorhanden vorausgesetzt; Installation und "
                                "Autorisierung am Kronos erforderlich, externe Daten werden nicht kopiert",
                                library));
    }
    if (profileConfirms(project, targetFingerprint, library)) {
        return made(need.sourceID, Family::externalBank, address, provable,
                    fmt::format("EXs{} für {} vom Benutzer als installiert und autorisiert bestätigt; "
                                "externe Daten werden nicht kopiert",
                                library, project.externalLibraryProfile->instrumentName));
    }
    // Open even for a number within the limit, since the library itself is unconfirmed.
    return made(need.sourceID, Family::externalBank, address, false,
                fmt::format("Benötigte EXs{}-Library für dieses Zielprofil noch nicht bestätigt", library));
}

// The KGE plan's requirement that stands in for an open KARMA requirement of the transfer plan.
const ExportRequirement* kgeReplacement(const ExportRequirement& requirement,
                                        const std::vector<ExportRequirement>& kgeEvidence) {
    // A KARMA requirement that is already verified is kept, so the KGE plan can never replace a
    // proof with an open entry.
    if (requirement.verified || requirement.family != Family::karma) {
        return nullptr;
    }
    const auto found =
        std::find_if(kgeEvidence.begin(), kgeEvidence.end(), [&](const ExportRequirement& kge) {
            // Source and address are compared, not the id. The entry found may be open as well; it
            // then replaces the text, not the verdict.
            return kge.sourceID == requirement.sourceID && kge.address == requirement.address;
        });
    return found == kgeEvidence.end() ? nullptr : &*found;
}

// The order of the cases matches the verdict in inspect(): the first two texts go with a verified
// requirement, the last with an open one. Saved settings take precedence over the policy.
std::string setlistDetail(const DraftSetlist& setlist, SetlistSettingsPolicy policy, std::int64_t target) {
    if (setlist.settings) {
        return fmt::format("Ziel-Setlist {}: gespeicherter 9-Band-EQ und unterstützte Setlist-Einstellungen; "
                           "übrige Basiswerte bleiben erhalten",
                           target);
    }
    if (policy == SetlistSettingsPolicy::preserveBase) {
        return fmt::format(
            "Ziel-Setlist {}: setlistweite Einstellungen ausdrücklich aus der Basis beibehalten", target);
    }
    return fmt::format(
        "Ziel-Setlist {}: eigene Einstellungen speichern oder Beibehalten der Basis bestätigen", target);
}

} // namespace

ProjectExportAssessment ProjectExportAssessment::inspect(
    const KronosProject& project, const ProjectPlacementReport& report,
    const std::vector<ProjectSamplePackage>& samplePackages,
    const std::map<UUID, std::string>& sampleProblems, const std::optional<std::string>& pcgProblem,
    const std::vector<ExportRequirement>& supportEvidence, const std::vector<ExportRequirement>& kgeEvidence,
    SetlistSettingsPolicy setlistSettingsPolicy, const std::optional<std::string>& targetFingerprint,
    std::int64_t startSetlist) {
    RequirementList list;
    // Added first, so these proofs win over later findings with the same id. An open entry is left
    // out because it would occupy its id and shut out a later proof.
    for (const ExportRequirement& evidence : supportEvidence) {
        if (evidence.verified) {
            list.add(evidence);
        }
    }
    list.add(made(std::nullopt, Family::pcg, "project", !pcgProblem.has_value(),
                  pcgProblem.value_or("Programs, Combis, bearbeitete Slots und Setlist-Namen strukturell "
                                      "vorbereitet")));
    for (const auto& [source, problem] : sampleProblems) {
        list.add(made(source, Family::sampleBank, "local", false, problem));
    }
    for (const ExportRequirement& requirement : report.secondary.requirements) {
        // Chosen before adding, because once the open requirement were listed, a KGE entry with
        // the same id would be dropped.
        const ExportRequirement* replacement = kgeReplacement(requirement, kgeEvidence);
        list.add(replacement != nullptr ? *replacement : requirement);
    }
    // Declared outside the loop so that an index built for one need serves all later needs on that
    // bank.
    CopiedBanks copied(samplePackages);
    for (const PCGSampleRequirement& need : report.secondary.samples) {
        // Asked before each need, as a stereo need may read the files of a whole bank.
        throwIfCancelled();
        list.add(sampleRequirement(need, project, report, copied, targetFingerprint));
    }
    // A verified source leaves no entry at all; only the others show up as blockers.
    for (const DraftSourceAudit& audit : report.readiness.sources) {
        if (audit.state != DraftSourceState::verified) {
            list.add(made(audit.sourceID, Family::source, "metadata", false,
                          "Quelle nicht unverändert verfügbar"));
        }
    }
    // The position in the list decides the target: with a start of 5, the third set list (index 2)
    // is reported for target 7. The id uses the set list's UUID instead, so it stays the same when
    // the start changes.
    for (std::size_t index = 0; index < project.draftSetlists.size(); ++index) {
        const DraftSetlist& setlist = project.draftSetlists[index];
        list.add(made(
            std::nullopt, Family::setlistSettings, setlist.id.toString(),
            setlist.settings || setlistSettingsPolicy == SetlistSettingsPolicy::preserveBase,
            setlistDetail(setlist, setlistSettingsPolicy, startSetlist + static_cast<std::int64_t>(index))));
    }
    // Added as open without looking at anything. It does not stop a complete set, since
    // canCreateStandaloneSet() disregards the instrument's blocker.
    list.add(made(std::nullopt, Family::instrument, kInstrumentProfile, false,
                  "Lade-, Klang- und Streaming-Nachweis am Zielinstrument steht aus"));
    return ProjectExportAssessment{std::move(list).sorted()};
}

} // namespace tessaro
