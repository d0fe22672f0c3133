/*
 * Decides which source's copy of each needed user bank an export packages, and under which bank
 * id. prepare sets aside the banks assumed to be installed, groups the remaining needs by bank and
 * passes each bank to one shared Resolution. That collects the providers' copies, groups those
 * that cover one another and writes packages, routes, evidence or problems straight into the
 * result. The Resolution is shared because the ids drawn for one bank must stay taken for the
 * next.
 */
#include "SampleBanks/ProjectSampleBankResolver.h"

#include "SampleBanks/SampleBankContentIdentity.h"
#include "SampleBanks/SampleBankResourceIndex.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/KSCText.h"
#include "Samples/SampleBankIdentity.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Support/Bytes.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/Latin1.h"
#include "Support/SHA256.h"

#include <algorithm>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_map>

namespace tessaro {

namespace fs = std::filesystem;

void to_json(nlohmann::json& json, const SampleBankSelection& selection) {
    json = nlohmann::json{{"bankUUID", selection.bankUUID},
                          {"originalBankUUID", selection.originalBankUUID},
                          {"consumerSourceIDs", selection.consumerSourceIDs},
                          {"providerSourceIDs", selection.providerSourceIDs},
                          {"chosenSourceID", selection.chosenSourceID}};
}

// The keys must stay the same as those to_json writes, since a stored selection is read back by
// name.
void from_json(const nlohmann::json& json, SampleBankSelection& selection) {
    selection.bankUUID = JSONCoding::requiredValue<std::string>(json, "bankUUID");
    selection.originalBankUUID = JSONCoding::requiredValue<std::string>(json, "originalBankUUID");
    selection.consumerSourceIDs = JSONCoding::requiredValue<std::vector<UUID>>(json, "consumerSourceIDs");
    selection.providerSourceIDs = JSONCoding::requiredValue<std::vector<UUID>>(json, "providerSourceIDs");
    selection.chosenSourceID = JSONCoding::requiredValue<UUID>(json, "chosenSourceID");
}

namespace {

// The label load scripts beside a PCG may give a bank is read from files of at most this size.
constexpr std::size_t kMaximumLabelScriptBytes = 16 * 1024 * 1024;
// Part of the text hashed for every routing id, so changing it would give all routed banks new
// target ids.
constexpr std::string_view kRoutingLabel = "kronos-bank-routing-v1";

constexpr std::string_view kNoProvider = "Keine passende lokale Quellbank verfügbar.";
constexpr std::string_view kAmbiguous =
    "Mehrere unterschiedliche Banken passen zum Fremdverweis; die Herkunft kann nicht sicher gewählt werden.";
constexpr std::string_view kUniqueDetail =
    "Benötigte Samplebank eindeutig aus der zugehörigen Quelle ausgewählt";
constexpr std::string_view kCoveringDetail =
    "Vollständige kompatible Bank deckt unveränderte bisherige Nummern und "
    "zusätzliche Ressourcen ab; einmalige Übernahme";
constexpr std::string_view kRoutedDetail =
    "Abweichende Quellbank erhält eine eigene Ziel-UUID; Nummern und Originaldaten bleiben erhalten";

using BankFiles = std::map<std::string, std::vector<fs::path>>;

// A routing id for bank `bank` whose chosen copy has the resource fingerprint `fingerprint`: a mono user
// bank id with the bits of a random UUID, never one in `used` (which it joins).
std::string routingID(const std::string& bank, const std::string& fingerprint, std::set<std::string>& used) {
    // Nothing here is random: the same bank, fingerprint and set of used ids give the same routing
    // id again. The attempt number changes the hash when an id is already taken.
    for (std::uint64_t attempt = 0;; ++attempt) {
        std::string text(kRoutingLabel);
        // Appended as a character because a zero inside a string literal would end the text there.
        text.push_back('\0');
        text += bank + "/" + fingerprint + "/" + std::to_string(attempt);
        const SHA256::Digest digest =
            SHA256::hash(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        // The first 16 of the digest's 32 bytes, which become 32 hexadecimal digits.
        Bytes id(digest.begin(), digest.begin() + 16);
        // Sets the version and variant bits of a random UUID: in byte 6, 0xA7 becomes 0x47; in
        // byte 8, 0xFF becomes 0xBF.
        id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);
        id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
        // Clears the lowest bit for the mono form, so 0x35 becomes 0x34. This must come before the
        // check against `used`, which has to see the final id.
        id[15] = static_cast<std::uint8_t>(id[15] & 0xFE);
        std::string candidate = hexLower(id);
        // The insertion is both the test and the reservation: it fails for a taken id, and the
        // loop then tries the next attempt.
        if (used.insert(candidate).second) {
            return candidate;
        }
    }
}

// The fourth "."-separated piece of every "#>uuid:" line of `<stem>.KSC` beside the PCG that names
// `bank`: what the user's instrument calls the bank. Scripts that cannot be read give none.
void collectLabels(const SourceVersion& source, const std::string& bank, std::set<std::string>& labels) {
    if (!source.pcgLocationHint) {
        return;
    }
    try {
        const Bytes bytes = readWholeFile(fs::path(*source.pcgLocationHint).replace_extension("KSC"),
                                          kMaximumLabelScriptBytes);
        for (const std::string& line : SampleBankScriptText::pieces(bytes)) {
            if (!line.starts_with(SampleBankScriptText::kBankLinePrefix)) {
                continue;
            }
            const std::vector<std::string_view> pieces = KSCText::dotSeparatedFields(
                std::string_view(line).substr(SampleBankScriptText::kBankLinePrefix.size()), 4);
            if (pieces.size() == 4 && SampleBankScriptText::bankKey(pieces[0]) == bank) {
                // Stored as a string of its own, because the pieces are views into `line`. The set
                // drops a label that several lines repeat.
                labels.emplace(pieces[3]);
            }
        }
    } catch (const FileError&) {
        // A missing, unreadable or oversized script names nothing; the detail goes without labels.
    } catch (const SampleReadError&) {
        // Likewise a script of more lines than any load script has.
    }
}

// One provider's copy of a bank, with the index by which coverGroups compares it with the others.
struct Candidate {
    SamplePackageBank bank;
    SampleBankResourceIndex index;
};

// The state of one resolution: the bank files of every source and the record being built.
class Resolution {
public:
    // Keeps references to both arguments, so they must outlive the object; the results appear in
    // `result` as each bank is resolved.
    Resolution(const KronosProject& project, ProjectSampleBankResolver& result)
        : project_(project), result_(result) {
        for (const SourceVersion& source : project.sources) {
            throwIfCancelled();
            BankFiles files = ProjectSamplePackage::bankFiles(source);
            for (const auto& [key, scripts] : files) {
                // Every id of every source is reserved before the first bank is resolved, so a
                // routing id cannot meet one that a later bank uses.
                used_.insert(key);
            }
            bankFiles_.emplace(source.id, std::move(files));
        }
    }

    // A consumer with its own copy counts as its own provider; one without it brings in every
    // source that has the bank. If A and B carry it and C does not, consumer A alone gives
    // provider A, while A and C together give A and B.
    void resolve(const std::string& bank, const std::set<UUID>& consumers) {
        std::set<UUID> providers;
        for (const UUID& consumer : consumers) {
            if (carries(consumer, bank)) {
                providers.insert(consumer);
                continue;
            }
            for (const SourceVersion& source : project_.sources) {
                if (carries(source.id, bank)) {
                    providers.insert(source.id);
                }
            }
        }
        if (providers.empty()) {
            problem(consumers, bank, noProviderDetail(bank, consumers));
            return;
        }
        std::optional<std::string> detail;
        std::vector<Candidate> candidates;
        // Walks the project's sources instead of the provider set, so the candidates stand in
        // project order, which settles ties in coverGroups.
        for (const SourceVersion& source : project_.sources) {
            if (!providers.contains(source.id)) {
                continue;
            }
            throwIfCancelled();
            // One provider that fails makes the bank a problem for all its consumers, even if the
            // others succeed. The loop still goes on, and with several failures the last text
            // remains.
            try {
                addCandidates(source, bank, candidates);
            } catch (const Error& error) {
                // Cancellation is no Error and passes on: a cancelled run is never a bank problem.
                detail = fmt::format("Quellbank nicht vollständig nachgewiesen: {}", error.description());
            }
        }
        if (detail) {
            problem(consumers, bank, *detail);
            return;
        }
        serve(bank, consumers, candidates);
    }

private:
    bool carries(const UUID& source, const std::string& bank) const {
        const auto files = bankFiles_.find(source);
        return files != bankFiles_.end() && files->second.contains(bank);
    }

    // The one bank a provider offers under `bank`: every script of the source that declares it must
    // describe the same content.
    void addCandidates(const SourceVersion& source, const std::string& bank,
                       std::vector<Candidate>& candidates) {
        // An index rather than a pointer, since adding to `candidates` may move its elements. It
        // is empty until the source's first script has been accepted.
        std::optional<std::size_t> offered;
        for (const fs::path& script : bankFiles_.at(source.id).at(bank)) {
            ProjectSamplePackage package = ProjectSamplePackage::prepare(project_, {source.id}, script);
            // The package must hold exactly the requested bank; none, several or another one
            // counts as incomplete.
            if (package.banks.size() != 1 || package.banks.front().bankUUID != bank) {
                throw SamplePackageError::incompleteBank();
            }
            if (!offered) {
                // The index has to be built before the next line moves the bank away.
                SampleBankResourceIndex index(package.banks.front());
                candidates.push_back({std::move(package.banks.front()), std::move(index)});
                offered = candidates.size() - 1;
            } else if (!(SampleBankContentIdentity(candidates[*offered].bank) ==
                         SampleBankContentIdentity(package.banks.front()))) {
                throw SamplePackageError::identityCollision();
            }
        }
    }

    // Reads the scripts of the consumers, as no source provides the bank. The labels are joined in
    // sorted order, for example "Brass, Strings", and are quoted without being taken as proof.
    std::string noProviderDetail(const std::string& bank, const std::set<UUID>& consumers) const {
        std::set<std::string> labels;
        for (const SourceVersion& source : project_.sources) {
            if (consumers.contains(source.id)) {
                collectLabels(source, bank, labels);
            }
        }
        std::string detail(kNoProvider);
        if (!labels.empty()) {
            std::string joined;
            for (const std::string& label : labels) {
                joined += (joined.empty() ? "" : ", ") + label;
            }
            detail = fmt::format("Keine passende lokale Quellbank verfügbar. KSC-Bezeichnung: {}. Die "
                                 "Bezeichnung allein bestätigt keine Verfügbarkeit am Zielgerät.",
                                 joined);
        }
        return detail;
    }

    // Groups of candidates, each led by the candidate that covers the most of those still ungrouped.
    static std::vector<std::vector<std::size_t>> coverGroups(const std::vector<Candidate>& candidates) {
        // Greedy choice by candidate index. If 1 covers 0 and 2 and neither of these covers
        // another, the result is the single group {1, 0, 2}; if no candidate covers another, each
        // forms its own group.
        std::set<std::size_t> remaining;
        for (std::size_t index = 0; index < candidates.size(); ++index) {
            remaining.insert(index);
        }
        std::vector<std::vector<std::size_t>> groups; // the chosen candidate first, then the others ascending
        while (!remaining.empty()) {
            std::vector<std::size_t> best;
            for (const std::size_t chosen : remaining) {
                std::vector<std::size_t> members{chosen};
                for (const std::size_t other : remaining) {
                    if (other != chosen && candidates[chosen].index.covers(candidates[other].index)) {
                        members.push_back(other);
                    }
                }
                // Strictly greater, so on a tie the lower index leads, that is the source earlier
                // in the project. Each candidate counts itself, so `best` is never empty and every
                // round shrinks `remaining`.
                if (members.size() > best.size()) {
                    best = std::move(members);
                }
            }
            for (const std::size_t member : best) {
                remaining.erase(member);
            }
            groups.push_back(std::move(best));
        }
        return groups;
    }

    void serve(const std::string& bank, const std::set<UUID>& consumers,
               const std::vector<Candidate>& candidates) {
        const std::vector<std::vector<std::size_t>> groups = coverGroups(candidates);
        // The consumers without a copy of their own, for which several groups leave no clear
        // choice.
        std::set<UUID> foreign;
        for (const UUID& consumer : consumers) {
            if (!carries(consumer, bank)) {
                foreign.insert(consumer);
            }
        }
        for (const std::vector<std::size_t>& group : groups) {
            const Candidate& chosen = candidates[group.front()];
            // A sorted copy, so that provider ids and aliases follow project order; `group` itself
            // must keep its leader in front.
            std::vector<std::size_t> members = group;
            std::ranges::sort(members);
            std::set<UUID> memberSources;
            std::vector<UUID> providerIDs;
            for (const std::size_t member : members) {
                memberSources.insert(candidates[member].bank.source.id);
                providerIDs.push_back(candidates[member].bank.source.id);
            }
            std::set<UUID> served;
            for (const UUID& consumer : consumers) {
                // A consumer with its own copy goes to the group holding that copy; one without
                // goes along only if there is a single group. With differing copies in A and B and
                // none in C, A and B are each served by their own group and C is reported below.
                if (carries(consumer, bank) ? memberSources.contains(consumer) : groups.size() == 1) {
                    served.insert(consumer);
                }
            }
            // Happens when a group's sources are not consumers themselves and other groups exist.
            // Leaving here adds no package and uses up no routing id.
            if (served.empty()) {
                continue;
            }
            // A single group keeps the bank's id. With several, each served group gets a drawn id
            // and none keeps the original, so differing contents never share one.
            const std::string target =
                groups.size() == 1 ? bank : routingID(bank, chosen.index.fingerprint, used_);
            SamplePackageBank packaged = chosen.bank.targeting(target);
            result_.packages.push_back({{packaged}, packaged.generatedUserBankKSC});
            for (const std::size_t member : members) {
                // Leaves out the chosen copy, which is packaged already; the remaining members
                // become its aliases.
                if (candidates[member].bank.source.id != chosen.bank.source.id) {
                    result_.aliases.push_back(candidates[member].bank);
                }
            }
            result_.selections.push_back(
                {target, bank, {served.begin(), served.end()}, providerIDs, chosen.bank.source.id});
            // The routed text takes precedence, even for a group in which one copy covers others.
            const std::string_view detail = target != bank        ? kRoutedDetail
                                            : members.size() == 1 ? kUniqueDetail
                                                                  : kCoveringDetail;
            // Each served source gets its own route, so the same original id can lead to different
            // targets in different sources.
            for (const UUID& consumer : served) {
                result_.routes.push_back({consumer, bank, target});
                result_.evidence.push_back({consumer.toString() + "/sampleBank/provider-" + bank, consumer,
                                            ExportRequirementFamily::sampleBank, "provider/" + bank, true,
                                            std::string(detail)});
            }
        }
        if (groups.size() >= 2 && !foreign.empty()) {
            problem(foreign, bank, std::string(kAmbiguous));
        }
    }

    // Appends, so a source with several unresolved banks gets one line for each, in the order in
    // which they are resolved.
    void problem(const std::set<UUID>& sources, const std::string& bank, const std::string& detail) {
        const std::string line = "Bank " + bank + ": " + detail;
        for (const UUID& source : sources) {
            std::string& text = result_.problems[source];
            text += (text.empty() ? "" : "\n") + line;
        }
    }

    const KronosProject& project_;
    ProjectSampleBankResolver& result_;
    std::unordered_map<UUID, BankFiles> bankFiles_;
    std::set<std::string> used_; // every bank id the sources declare, and every routing id drawn
};

} // namespace

ProjectSampleBankResolver ProjectSampleBankResolver::prepare(const KronosProject& project,
                                                             const std::vector<PCGSampleRequirement>& needs,
                                                             const AssumedEXsCollection& assumedEXs) {
    // Needs a name: an unnamed scope would end at once instead of lasting until the function
    // returns.
    const FileHashScope hashScope;
    ProjectSampleBankResolver result;
    result.assumedEXs = assumedEXs(project, needs);
    std::set<std::string> assumed;
    for (const AssumedEXsBank& bank : result.assumedEXs) {
        // The ids are compared as text with canonicalHex() below, so they count as assumed only
        // when written in the same form.
        assumed.insert(bank.bankUUID);
    }
    // The ordered map fixes the order of resolution, on which the order of the results and the set
    // of ids already taken depend. The inner set merges repeated needs of one source.
    std::map<std::string, std::set<UUID>> consumersByBank;
    for (const PCGSampleRequirement& need : needs) {
        if (need.bank.domain() == SampleBankIdentity::Domain::user() &&
            !assumed.contains(need.bank.canonicalHex())) {
            consumersByBank[need.bank.canonicalHex()].insert(need.sourceID);
        }
    }
    // Returns before a Resolution is built, because its constructor collects the bank files of
    // every source in the project.
    if (consumersByBank.empty()) {
        return result;
    }
    Resolution resolution(project, result);
    for (const auto& [bank, consumers] : consumersByBank) {
        resolution.resolve(bank, consumers);
    }
    return result;
}

} // namespace tessaro
