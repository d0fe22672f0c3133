/*
 * Turns the requirements that block an export into issues showing which slots, combi timbres and
 * sample zones they concern. ExportPreparationBlocked::prepare passes each blocker to one
 * IssueCollector, which first widens the requirement's address to a set of affected objects and
 * then looks for that set in the given roots. Source snapshots are read on demand, cached for the
 * whole run and checked against their files again at the end. The resulting issues are carried by
 * the ExportPreparationBlocked error, whose message is built from their details. Address texts are
 * the link between the steps, so the functions that write and split them must agree.
 */
#include "Review/ExportPreparationIssue.h"

#include "Dependencies/TargetDemandCollection.h"
#include "Document/ProjectError.h"
#include "Document/ProjectSoundEditor.h"
#include "Document/ProjectSoundName.h"
#include "Export/ProjectExportAssessment.h"
#include "Export/ProjectPlacementPlanner.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramReader.h"
#include "Project/SourceFingerprint.h"
#include "SoundEditing/ProjectCombiTableEditor.h"
#include "Support/Cancellation.h"
#include "Transfer/PCGSampleInventory.h"
#include "Transfer/PCGSamplingRAMRelocator.h"
#include "Transfer/PCGSecondaryTransferPlan.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <memory>
#include <set>
#include <unordered_map>

namespace tessaro {

namespace {

constexpr std::string_view kPianoTypePrefix = "SGX-2/PianoType/";
constexpr std::string_view kTimbreFilterPrefix = "ToneAdjust-Timbre";

// Timbre blocks follow one another without gaps: timbre 0 starts at 4802 and timbre 15 at 4802 +
// 15 * 188 = 7622.
constexpr std::size_t kIssueFirstTimbreOffset = 4'802;
constexpr std::size_t kIssueTimbreBlockBytes = 188;
constexpr std::int64_t kIssueTimbres = 16;
constexpr std::size_t kIssueTimbreStatusByte = 2;
// The status sits in the top three bits of its byte, so 0x45 shifted by 5 gives 2.
constexpr int kIssueTimbreStatusShift = 5;
constexpr std::size_t kIssueTimbreMuteByte = 34;
constexpr std::uint8_t kIssueTimbreMuteBit = 0x80;
constexpr int kIssueStatusInternal = 1; // "INT"
constexpr int kIssueStatusBoth = 2;     // "BTH"

constexpr std::size_t kIssueOscillatorModeByte = 2'558;
constexpr std::uint8_t kIssueOscillatorModeMask = 0x07;
// Type byte of the first EXi slot; the second slot's lies one stride further, at 2857 + 1052 =
// 3909.
constexpr std::size_t kIssueEXiTypeOffset = 2'857;
constexpr std::size_t kIssueEXiSlotStride = 1'052;
constexpr std::uint8_t kIssueSampledEXiType = 4;
constexpr int kIssueEXiReferencesPerSlot = 4;

// Lists each distinct detail text once, in order of first appearance, since several requirements
// can share the same wording. The collected views point into the issues, which outlive the
// formatting.
std::string describeBlocked(const std::vector<ExportPreparationIssue>& issues) {
    std::vector<std::string_view> details;
    for (const ExportPreparationIssue& issue : issues) {
        if (std::ranges::find(details, issue.requirement.detail) == details.end()) {
            details.push_back(issue.requirement.detail);
        }
    }
    return fmt::format("Zielplätze sind zugeordnet. Noch offene Klangabhängigkeiten:\n{}",
                       fmt::join(details, "\n"));
}

// Reads the last part of the address as the number: "SGX-2/PianoType/7" gives 7. With nothing
// after the prefix the last part is "PianoType", which is no number, so there is no result.
std::optional<std::int64_t> pianoTypeOf(std::string_view address) {
    if (!address.starts_with(kPianoTypePrefix)) {
        return std::nullopt;
    }
    const std::vector<std::string_view> parts = addressParts(address);
    return parts.empty() ? std::nullopt : readDecimalInteger(parts.back());
}

// An address in object form: "program" or "combi", bank, index, then anything.
std::optional<PCGObjectAddress> objectAddress(std::string_view text) {
    const std::vector<std::string_view> parts = addressParts(text);
    // Owner texts such as "waveSequence/5" have just two parts and end here, which is how
    // addSampleOwners tells them from programs and combis.
    if (parts.size() < 3) {
        return std::nullopt;
    }
    const std::optional<PCGObjectKind> kind = objectKindFromString(parts[0]);
    const std::optional<std::int64_t> bank = readDecimalInteger(parts[1]);
    const std::optional<std::int64_t> index = readDecimalInteger(parts[2]);
    if (!kind || !bank || !index) {
        return std::nullopt;
    }
    return PCGObjectAddress{*kind, *bank, *index};
}

// Writes bank, sample type, channel form and number as four parts. addSampleOwners compares this
// text with the requirement's address and addSampleZones splits such an address again, so the
// format must change in all of these places together.
std::string sampleText(const PCGSampleRequirement& need) {
    return fmt::format("{}/{}/{}/{}", need.bank.canonicalHex(), need.isDrum ? "drumsample" : "multisample",
                       need.bank.stereo() ? "stereo" : "mono", need.number);
}

std::string catalogName(const PCGInspectionSnapshot& snapshot, const PCGObjectAddress& address,
                        std::string_view fallback) {
    const PCGCatalogEntry* entry = snapshot.findEntry(address);
    return entry == nullptr ? std::string(fallback) : entry->name.str();
}

// Collects the details of the issues of one run. Report, project and roots are only referenced and
// must outlive the collector; the snapshots it reads belong to its cache.
class IssueCollector {
public:
    IssueCollector(const ProjectPlacementReport& report, const KronosProject& project,
                   std::span<const ExportIssueRoot> roots)
        : report_(report), project_(project), roots_(roots) {
        std::vector<std::vector<TargetDemand>> lists;
        lists.reserve(roots.size());
        for (const ExportIssueRoot& root : roots) {
            lists.push_back(root.demands);
        }
        // The demands of all roots are merged so that the sample inventory is collected once, not
        // anew for every requirement.
        const std::vector<TargetDemand> merged = TargetPlanner::mergeDemands(lists);
        inventory_ = PCGSampleInventory::collect(project, merged);
    }

    // Fills the affected set from several directions and only then searches the roots. If nothing
    // was found to be affected, the issue keeps its requirement but lists no uses.
    ExportPreparationIssue collect(const ExportRequirement& requirement) {
        ExportPreparationIssue issue{requirement, {}, {}, std::nullopt};
        // Without a source there is no snapshot to look into, so the issue is returned with the
        // requirement alone.
        if (!requirement.sourceID) {
            return issue;
        }
        const UUID& source = *requirement.sourceID;
        std::set<PCGObjectAddress> affected;
        // Some requirements name a program or combi directly in their address; it then counts as
        // affected itself.
        if (const std::optional<PCGObjectAddress> named = objectAddress(requirement.address)) {
            affected.insert(*named);
        }
        addSecondaryUsers(source, requirement.address, affected);
        const bool sampleFamily = requirement.family == ExportRequirementFamily::sampleBank ||
                                  requirement.family == ExportRequirementFamily::externalBank;
        if (sampleFamily) {
            addSampleOwners(source, requirement.address, affected);
            addPianoPrograms(source, requirement.address, affected);
        }
        // Must follow all the steps above, because it reads the finished affected set.
        addUses(source, requirement.address, affected, issue.uses);
        // Zones are offered for the sampleBank family alone; an externalBank requirement gets uses
        // but no zones.
        if (requirement.family == ExportRequirementFamily::sampleBank) {
            addSampleZones(source, requirement.address, affected, issue.sampleZones);
        }
        return issue;
    }

    // Nothing read may have changed while the issues were collected.
    void checkSourcesUnchanged() const {
        // Only sources with a cached snapshot were read, so the others need no check. Their
        // location can be dereferenced because read has already passed them through sourceVersion.
        for (const SourceVersion& source : project_.sources) {
            if (cache_.contains(source.id)) {
                SourceFingerprint::verify(source, *source.pcgLocationHint);
            }
        }
    }

private:
    // Gives the snapshot of a source, reading it on first use. Nothing is removed from the cache,
    // so the returned reference holds for the collector's lifetime.
    const PCGInspectionSnapshot& read(const UUID& sourceID) {
        if (const auto known = cache_.find(sourceID); known != cache_.end()) {
            return *known->second;
        }
        const SourceVersion& source = sourceVersion(sourceID);
        const std::filesystem::path location = *source.pcgLocationHint;
        // The file is verified before it is read, and checkSourcesUnchanged repeats this at the
        // end; together they frame the time in which the snapshot was used. A failure here leaves
        // nothing in the cache.
        SourceFingerprint::verify(source, location);
        auto snapshot =
            std::make_unique<PCGInspectionSnapshot>(location, PCGInspectionSnapshot::SlotSummaries::omit);
        return *cache_.emplace(sourceID, std::move(snapshot)).first->second;
    }

    // Also guarantees a file location, so callers may dereference pcgLocationHint. An unknown
    // source and a source without location raise the same error.
    const SourceVersion& sourceVersion(const UUID& sourceID) const {
        const auto found = std::ranges::find(project_.sources, sourceID, &SourceVersion::id);
        if (found == project_.sources.end() || !found->pcgLocationHint) {
            throw ProjectError::missingSource();
        }
        return *found;
    }

    void addSampleOwners(const UUID& source, const std::string& address,
                         std::set<PCGObjectAddress>& affected) {
        const auto visit = [&](const PCGSampleRequirement& need) {
            if (need.sourceID == source && sampleText(need) == address) {
                // An owner is either a program or combi, which is affected itself, or a drum kit
                // or wave sequence, for which the programs playing it are looked up.
                if (const std::optional<PCGObjectAddress> owner = objectAddress(need.owner)) {
                    affected.insert(*owner);
                } else {
                    addSecondaryUsers(source, need.owner, affected);
                }
            }
        };
        // The report's samples and the collected inventory are both searched. The same owner may
        // turn up in both; the set keeps it once.
        std::ranges::for_each(report_.secondary.samples, visit);
        std::ranges::for_each(inventory_, visit);
    }

    // A wave sequence or drum kit named by its owner text ("waveSequence/<n>", "drumKit/<n>") concerns the
    // placed programs that play it, and only those: without them, leaving out what it affects would leave
    // out every slot of its source.
    void addSecondaryUsers(const UUID& source, std::string_view owner,
                           std::set<PCGObjectAddress>& affected) const {
        for (const PCGSecondaryTransferPlan::Need& need : report_.secondary.needs) {
            if (need.key.sourceID != source || sampleOwner(need.key.address) != owner) {
                continue;
            }
            for (const ProjectObjectSnapshot& object : report_.objectPreparation.snapshots) {
                // The need names its program by object ID, while the affected set works with
                // source addresses; the snapshot supplies the translation. A need without a
                // matching snapshot adds nothing.
                if (object.id() == need.programID) {
                    affected.insert(object.placement.sourceAddress);
                }
            }
        }
    }

    // Adds the placed EXi programs of this source that use the piano type named in the address.
    // Any other kind of address returns before the source has to be read.
    void addPianoPrograms(const UUID& source, const std::string& address,
                          std::set<PCGObjectAddress>& affected) {
        const std::optional<std::int64_t> pianoType = pianoTypeOf(address);
        if (!pianoType) {
            return;
        }
        const PCGInspectionSnapshot& snapshot = read(source);
        for (const ProjectObjectSnapshot& object : report_.objectPreparation.snapshots) {
            const TargetPlacement& placement = object.placement;
            if (placement.sourceVersionID != source ||
                placement.sourceAddress.kind != PCGObjectKind::program) {
                continue;
            }
            const PCGCatalogEntry* entry = snapshot.findEntry(placement.sourceAddress);
            if (entry == nullptr || entry->engine != PCGProgramEngine::exi) {
                continue;
            }
            // A prepared record takes precedence over the source bytes, so the piano types are
            // those of the program as it was prepared for the transfer.
            const auto prepared = report_.secondary.preparedPrograms.find(placement.resourceID);
            const Bytes& record =
                prepared == report_.secondary.preparedPrograms.end() ? object.sourceBytes : prepared->second;
            const std::vector<int> types = PCGProgramMetadata{record, PCGProgramEngine::exi}.pianoTypes();
            if (std::ranges::find(types, *pianoType) != types.end()) {
                affected.insert(placement.sourceAddress);
            }
        }
    }

    // A root is concerned if its own object is affected or if one of its demands is.
    bool isAffected(const ExportIssueRoot& root, const UUID& source,
                    const std::set<PCGObjectAddress>& affected) const {
        if (root.sourceID != source) {
            return false;
        }
        return affected.contains(root.owner) ||
               std::ranges::any_of(root.demands, [&](const TargetDemand& demand) {
                   // The source is compared too, because the same bank and index in another source
                   // is a different object.
                   return demand.sourceVersionID == source && affected.contains(demand.sourceAddress);
               });
    }

    // Lists where the affected objects are heard: one use for a program slot, one use per sounding
    // timbre for a combi slot.
    void addUses(const UUID& source, const std::string& address, const std::set<PCGObjectAddress>& affected,
                 std::vector<ExportIssueUse>& uses) {
        std::optional<std::int64_t> onlyTimbre;
        // An address ending in "ToneAdjust-Timbre3" limits the uses to timbre 3, counted from 0
        // like the loop below. If no number follows the prefix, no limit applies.
        if (const std::vector<std::string_view> parts = addressParts(address);
            !parts.empty() && parts.back().starts_with(kTimbreFilterPrefix)) {
            onlyTimbre = readDecimalInteger(parts.back().substr(kTimbreFilterPrefix.size()));
        }
        for (const ExportIssueRoot& root : roots_) {
            if (!isAffected(root, source, affected)) {
                continue;
            }
            const PCGInspectionSnapshot& snapshot = read(source);
            const Bytes record = snapshot.record(root.owner);
            const std::string ownerName = ProjectSoundName::name(
                source, root.owner, &project_, catalogName(snapshot, root.owner, root.slot.name));
            // In a program slot the owner and the played program are the same object, and there is
            // no timbre.
            if (root.owner.kind == PCGObjectKind::program) {
                uses.push_back(
                    {root.slot, source, root.owner, ownerName, root.owner, ownerName, std::nullopt});
                continue;
            }
            // The project's table edits are applied first, so that status, mute and program are
            // judged as edited. A timbre the user has already muted is then no longer listed.
            const Bytes effective =
                ProjectCombiTableEditor::effectiveRecord(project_, source, root.owner, record);
            for (std::int64_t timbre = 0; timbre < kIssueTimbres; ++timbre) {
                if (onlyTimbre && *onlyTimbre != timbre) {
                    continue;
                }
                const ByteView block =
                    slice(effective, kIssueFirstTimbreOffset + kIssueTimbreBlockBytes * timbre,
                          kIssueTimbreBlockBytes);
                const int status = block[kIssueTimbreStatusByte] >> kIssueTimbreStatusShift;
                // Timbres with any other status, and muted ones, are not counted as uses even if
                // they point at an affected program.
                if ((status != kIssueStatusInternal && status != kIssueStatusBoth) ||
                    (block[kIssueTimbreMuteByte] & kIssueTimbreMuteBit) != 0) {
                    continue;
                }
                // The block stores the program index in byte 0 and the bank in byte 1, the reverse
                // of the order in the address.
                const PCGObjectAddress program{PCGObjectKind::program, block[1], block[0]};
                // If the combi itself is affected, each of its sounding timbres is listed;
                // otherwise only those that play an affected program.
                if (!affected.contains(program) && !affected.contains(root.owner)) {
                    continue;
                }
                const std::string programName = ProjectSoundName::name(
                    source, program, &project_, catalogName(snapshot, program, "Ohne Namen"));
                uses.push_back({root.slot, source, root.owner, ownerName, program, programName, timbre});
            }
        }
    }

    // Finds the zones of affected programs that play the missing multisample. Addresses of drum
    // samples, or with other than four parts, give none.
    void addSampleZones(const UUID& source, const std::string& address,
                        const std::set<PCGObjectAddress>& affected,
                        std::vector<ExportIssueSampleZone>& zones) {
        const std::vector<std::string_view> parts = addressParts(address);
        if (parts.size() != 4 || parts[1] != "multisample") {
            return;
        }
        const std::optional<std::int64_t> number = readDecimalInteger(parts[3]);
        if (!number) {
            return;
        }
        const std::string_view bankText = parts[0];
        const bool stereo = parts[2] == "stereo";
        const PCGInspectionSnapshot& snapshot = read(source);
        const SourceVersion& version = sourceVersion(source);
        // A zone's bank is first translated with sampleZoneBankIdentity and then compared, so that
        // the zone's own bank and the bank text in the address are in the same form. Stereo is
        // compared separately because it has its own part in the address.
        const auto matches = [&](const SampleBankIdentity& bank) {
            return bank.stereo() == stereo && ExportPreparationBlocked::sampleZoneBankIdentity(
                                                  bank, version, report_.sampling.routes) == bankText;
        };
        for (const PCGObjectAddress& program : affected) {
            if (program.kind != PCGObjectKind::program) {
                continue;
            }
            const Bytes record = snapshot.record(program);
            // Zones are looked up in the edited record, so a zone that an edit has already
            // switched to something else is not offered again.
            const Bytes effective =
                ProjectSoundEditor::apply(project_.soundEdits, source, program, record, record);
            const PCGCatalogEntry* entry = snapshot.findEntry(program);
            // Without a catalog entry or a known engine it is undecided which record layout
            // applies, so the program is skipped.
            if (entry == nullptr || !entry->engine) {
                continue;
            }
            const std::string name = ProjectSoundName::name(source, program, &project_, entry->name);
            if (*entry->engine == PCGProgramEngine::exi) {
                for (const PCGSecondarySample& sample :
                     PCGProgramMetadata{effective, PCGProgramEngine::exi}.exiSamples()) {
                    // Elements are numbered through all slots, four to a slot: element 6 is slot
                    // 1, reference 2.
                    const int slot = sample.element / kIssueEXiReferencesPerSlot;
                    const int reference = sample.element - kIssueEXiReferencesPerSlot * slot;
                    // The zones that can be switched off are those of the sampled instrument type.
                    if (record.at(kIssueEXiTypeOffset + kIssueEXiSlotStride * slot) != kIssueSampledEXiType ||
                        sample.number != *number || !matches(sample.bank)) {
                        continue;
                    }
                    zones.push_back({source, program, name, slot, reference, true});
                }
                continue;
            }
            // Only oscillator modes 0 and 1 are searched for zones.
            const int mode = effective.at(kIssueOscillatorModeByte) & kIssueOscillatorModeMask;
            if (mode != 0 && mode != 1) {
                continue;
            }
            for (const PCGZoneReference& zone : PCGProgramReader::zones(effective)) {
                // In mode 0 only zones of oscillator 0 count; in mode 1 those of both oscillators
                // do. The zone itself must be in mode 1 and carry the wanted number.
                if (zone.mode != 1 || (mode != 1 && zone.oscillator != 0) ||
                    zone.multisampleIndexCandidate != *number) {
                    continue;
                }
                // Held as an optional because constructing the identity can throw, and one
                // unreadable zone must not end the whole search.
                std::optional<SampleBankIdentity> bank;
                try {
                    bank.emplace(zone.bankIdentityHex);
                } catch (const Error&) {
                    continue; // a zone without a valid bank identity plays nothing we could switch off
                }
                if (matches(*bank)) {
                    zones.push_back({source, program, name, zone.oscillator, zone.zone, false});
                }
            }
        }
    }

    const ProjectPlacementReport& report_;
    const KronosProject& project_;
    std::span<const ExportIssueRoot> roots_;
    std::vector<PCGSampleRequirement> inventory_;
    // One verified snapshot per source, shared by all requirements of the run.
    std::unordered_map<UUID, std::unique_ptr<PCGInspectionSnapshot>> cache_;
};

} // namespace

// Reads a whole text as a signed decimal number. "+12" gives 12 and "-3" gives -3; an empty text,
// a lone sign, blanks or a number beyond 64 bits give no value.
std::optional<std::int64_t> readDecimalInteger(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        // The plus sign has to go because std::from_chars does not accept one.
        digits.remove_prefix(1);
    }
    // Testing the digits first also refuses a second sign: "+-5" would otherwise reach
    // std::from_chars as "-5" and be read.
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Read with the sign so that the most negative 64-bit number still reads.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) {
        return std::nullopt;
    }
    return value;
}

// Splits at slashes and drops empty parts, so "a//b/" gives "a" and "b", and an empty text gives
// no parts. The views point into the given text, which must outlive them.
std::vector<std::string_view> addressParts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The bound includes the size itself; a text ending in a slash makes one more pass, which
    // finds an empty part and adds nothing.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

std::string ExportIssueUse::id() const {
    // A use without a timbre takes -1, which no combi timbre has, so the uses of one slot keep
    // distinct IDs.
    return slot.id.toString() + "/" + std::to_string(timbre.value_or(-1));
}

std::string ExportIssueSampleZone::id() const {
    return fmt::format("{}/{}/{}/{}", sourceID.toString(), structuredText(program), oscillator, zone);
}

std::optional<std::int64_t> ExportPreparationIssue::pianoType() const {
    return pianoTypeOf(requirement.address);
}

// The base class is initialised first, so the message is built from the issues before they are
// moved into the member.
ExportPreparationBlocked::ExportPreparationBlocked(std::vector<ExportPreparationIssue> issues)
    : Error(describeBlocked(issues)), issues_(std::move(issues)) {}

// Returns a new error whose issues carry the given project; this one stays as it is.
ExportPreparationBlocked ExportPreparationBlocked::bound(const KronosProject& project) const {
    std::vector<ExportPreparationIssue> issues = issues_;
    for (ExportPreparationIssue& issue : issues) {
        issue.checkedProject = project;
    }
    return ExportPreparationBlocked(std::move(issues));
}

std::vector<ExportPreparationIssue>
ExportPreparationBlocked::prepare(const ProjectExportAssessment& assessment,
                                  const ProjectPlacementReport& report, const KronosProject& project,
                                  std::span<const ExportIssueRoot> roots) {
    // One collector serves all requirements, so a source needed by several of them is read only
    // once.
    IssueCollector collector(report, project, roots);
    std::vector<ExportPreparationIssue> issues;
    for (const ExportRequirement& requirement : assessment.softwareBlockers()) {
        throwIfCancelled();
        issues.push_back(collector.collect(requirement));
    }
    // Comes after the last requirement: if a source file changed in the meantime this throws, and
    // no issues are returned.
    collector.checkSourcesUnchanged();
    return issues;
}

// Gives the bank text under which a zone's samples are sought. A sampling RAM bank is first
// replaced by the bank derived from its source, and the route lookup then works with that text, so
// the two steps cannot be swapped.
std::string ExportPreparationBlocked::sampleZoneBankIdentity(const SampleBankIdentity& bank,
                                                             const SourceVersion& source,
                                                             std::span<const SampleBankRoute> routes) {
    std::string text = bank.domain().kind == SampleBankIdentity::Domain::Kind::samplingRAM
                           ? PCGSamplingRAMRelocator::bank(source).canonicalHex()
                           : bank.canonicalHex();
    const auto route = std::ranges::find_if(routes, [&](const SampleBankRoute& candidate) {
        // Routes belong to one source; the same bank text in another source must not redirect this
        // one.
        return candidate.sourceID == source.id && candidate.originalBankUUID == text;
    });
    // The route is applied once and not followed further. Without a matching route the text stays
    // as it is.
    if (route != routes.end()) {
        text = route->targetBankUUID;
    }
    return text;
}

} // namespace tessaro
