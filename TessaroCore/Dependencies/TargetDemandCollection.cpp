/*
 * Turns the dependency report of one slot into demands for target objects and folds several demand
 * lists into one. collectDemands verifies the source, reads the PCG and hands both results to
 * collectVerifiedDemands, which runs the inspection, has demandCollection convert the findings and
 * verifies the source again. A demand's id is derived from its source version and address alone,
 * so an object reached from different slots carries the same id. mergeDemands relies on this to
 * fold repeats and to refuse contradictions.
 */
#include "Dependencies/TargetDemandCollection.h"

#include "Dependencies/SlotDependencyInspector.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/TargetPlanError.h"
#include "Project/SourceFingerprint.h"
#include "Support/SHA256.h"

#include <algorithm>
#include <charconv>
#include <compare>
#include <cstddef>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>

namespace tessaro {

namespace {

// The identity of one source object.
struct SourceKey {
    UUID sourceVersionID;
    PCGObjectAddress address;

    // Orders by source version, then address, which lets the key serve in a std::map. The
    // defaulted operator also brings the == that mergeDemands compares keys with.
    auto operator<=>(const SourceKey&) const = default;
};

// Folds the repeated demand `repeat` into `first`, the demand already kept for the same source object.
void merge(TargetDemand& first, const TargetDemand& repeat) {
    // The same source object must carry the same id and engine wherever it is demanded. Other
    // differences, such as the detail text, are not compared, and the first demand's values stay.
    if (first.resourceID != repeat.resourceID || first.programEngine != repeat.programEngine) {
        throw TargetPlanError::conflictingRepeatedDemand();
    }
    // A repeat without a pin neither conflicts with a pin already kept nor clears it.
    if (!repeat.pinnedTarget) {
        return;
    }
    // The first pin met is adopted, even from a later repeat: no pin, then A, then A gives A,
    // while A followed by B throws.
    if (!first.pinnedTarget) {
        first.pinnedTarget = repeat.pinnedTarget;
    } else if (*first.pinnedTarget != *repeat.pinnedTarget) {
        throw TargetPlanError::conflictingRepeatedDemand();
    }
}

// Inclusive, so a program of a built-in bank is accepted with an index from 0 to 127.
constexpr std::int64_t kHighestIndex = 127;

// The name-based identity of a source object: the first 16 bytes of the SHA-256 of "kronos-resource-v1",
// the source version's upper-case text, the kind, the bank and the index, each after a U+0000.
UUID resourceIdentity(const UUID& sourceVersionID, const PCGObjectAddress& address) {
    // Any change to this prefix, to the order of the parts or to their spelling gives every object
    // a different id.
    std::string name = "kronos-resource-v1";
    for (const std::string& part : {sourceVersionID.toString(), std::string(toString(address.kind)),
                                    std::to_string(address.bankID), std::to_string(address.index)}) {
        // Without the separator, bank 1 index 23 and bank 12 index 3 would both end in "123" and
        // share an id.
        name += '\0';
        name += part;
    }
    const SHA256::Digest digest =
        SHA256::hash(ByteView(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    UUID::Value value{};
    // The digest has 32 bytes, of which the first 16 fill the value; no UUID version or variant
    // bits are set here.
    std::copy_n(digest.begin(), value.size(), value.begin());
    return UUID(value);
}

// A decimal integer with an optional sign and nothing else; absent when the text is not one or does not
// fit.
std::optional<std::int64_t> decimal(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        // Takes off one sign only, so "+-5" and a lone "-" fail the digit check that follows.
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The negative range reaches one further than the positive: "-9223372036854775808" is
    // accepted, "9223372036854775808" is not.
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (error != std::errc() || end != text.data() + text.size() ||
        magnitude > kLargest + (negative ? 1 : 0)) {
        return std::nullopt;
    }
    // Negated in unsigned arithmetic, so that the lowest number fits too.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// A finding's "bank/index" text; invalidSourceAddress unless it is exactly two numbers.
PCGObjectAddress findingAddress(PCGObjectKind kind, std::string_view text) {
    std::vector<std::int64_t> numbers;
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        const std::string_view piece = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
        // Empty pieces are skipped, so "3/12" and "3//12" both give bank 3, index 12.
        if (piece.empty()) {
            continue;
        }
        const std::optional<std::int64_t> number = decimal(piece);
        // A third number is refused here, as in "3/12/5"; a text with fewer than two leaves the
        // loop and is refused below.
        if (!number || numbers.size() == 2) {
            throw TargetPlanError::invalidSourceAddress();
        }
        numbers.push_back(*number);
    }
    if (numbers.size() != 2) {
        throw TargetPlanError::invalidSourceAddress();
    }
    return {kind, numbers[0], numbers[1]};
}

// The engine the demand for `address` carries: its program bank's; none for a combi. The bank must be in
// the source.
std::optional<PCGProgramEngine> engineInSource(const PCGObjectAddress& address,
                                               const PCGBankInventory& banks) {
    // An empty result means a combi; a program whose bank is not in the inventory throws instead
    // of returning empty.
    if (address.kind == PCGObjectKind::combi) {
        if (!banks.combis.contains(address.bankID)) {
            throw TargetPlanError::invalidSourceAddress();
        }
        return std::nullopt;
    }
    const auto bank = banks.programs.find(address.bankID);
    if (bank == banks.programs.end()) {
        throw TargetPlanError::invalidSourceAddress();
    }
    return bank->second;
}

} // namespace

namespace TargetPlanner {

TargetDemandCollection collectDemands(const PCGSlotSummary& slot, const SourceVersion& source,
                                      const std::filesystem::path& pcgURL,
                                      std::span<const CombiTimbreEdit> combiEdits,
                                      std::span<const SoundControlEdit> soundEdits,
                                      const std::optional<PCGObjectAddress>& libraryObject,
                                      const std::unordered_set<PCGObjectAddress>& aliases) {
    // Comes before the PCG is read, and what it saw of the side files is passed on to the
    // inspection.
    const SourceFingerprint::SideFileLooks sideFiles = SourceFingerprint::verify(source, pcgURL);
    // The inspection and the bank list share one read of the file.
    return collectVerifiedDemands(slot, source, pcgURL, *PCGChunkReader::readShared(pcgURL), combiEdits,
                                  soundEdits, libraryObject, aliases, sideFiles);
}

// Expects the source to have been verified already, with `file` read from `pcgURL` and `sideFiles`
// taken from that check.
TargetDemandCollection collectVerifiedDemands(const PCGSlotSummary& slot, const SourceVersion& source,
                                              const std::filesystem::path& pcgURL, const PCGFile& file,
                                              std::span<const CombiTimbreEdit> combiEdits,
                                              std::span<const SoundControlEdit> soundEdits,
                                              const std::optional<PCGObjectAddress>& libraryObject,
                                              const std::unordered_set<PCGObjectAddress>& aliases,
                                              const SourceFingerprint::SideFileLooks& sideFiles) {
    SlotDependencyReport report = SlotDependencyInspector::inspect(
        slot, pcgURL, file, source.id, combiEdits, soundEdits, libraryObject, aliases, sideFiles);
    TargetDemandCollection collection =
        demandCollection(std::move(report), source.id, *PCGBankInventory::readShared(file, pcgURL));
    // The demands were read from files that must still be the ones the source was opened with.
    SourceFingerprint::verify(source, pcgURL);
    return collection;
}

TargetDemandCollection demandCollection(SlotDependencyReport report, const UUID& sourceVersionID,
                                        const PCGBankInventory& banks) {
    TargetDemandCollection collection;
    // Shared by both result lists, so an address enters the collection once, however many findings
    // name it.
    std::unordered_set<PCGObjectAddress> seen;
    for (const DependencyFinding& finding : report.findings) {
        const std::optional<PCGObjectKind> kind = objectKindFromString(finding.kind);
        if (!kind) {
            // Findings that are not of an object kind, such as samples, become no demand; they
            // stay visible in the report.
            continue;
        }
        const PCGObjectAddress address = findingAddress(*kind, finding.address);
        const bool inRange = address.index >= 0 && address.index <= kHighestIndex;
        // A program in a built-in bank is listed as unresolved instead of demanded, without a look
        // at the bank inventory. With an index out of range it falls through to the check for
        // supported source addresses.
        if (*kind == PCGObjectKind::program && isBuiltInProgramBank(address.bankID) && inRange) {
            if (seen.insert(address).second) {
                collection.unresolvedProgramReferences.push_back(address);
            }
            continue;
        }
        if (!address.isSupportedSource()) {
            throw TargetPlanError::invalidSourceAddress();
        }
        if (!seen.insert(address).second) {
            // The first finding of an address decides the demand's detail text.
            continue;
        }
        collection.demands.push_back({resourceIdentity(sourceVersionID, address), sourceVersionID, address,
                                      finding.detail, engineInSource(address, banks), std::nullopt});
    }
    // Moved only now, because the loop above walks the report's own findings.
    collection.report = std::move(report);
    return collection;
}

// Keeps the order of first appearance: the lists [A, B] and [B, C] give A, B, C, with the second B
// folded into the first. Throws on the first contradiction and then returns nothing.
std::vector<TargetDemand> mergeDemands(const std::vector<std::vector<TargetDemand>>& demandLists) {
    std::vector<TargetDemand> result;
    std::map<SourceKey, std::size_t> positionBySource;
    std::unordered_map<UUID, SourceKey> sourceByResource;
    for (const std::vector<TargetDemand>& demands : demandLists) {
        for (const TargetDemand& demand : demands) {
            const SourceKey key{demand.sourceVersionID, demand.sourceAddress};
            // One id must stand for one source object. The opposite case, one source object under
            // two ids, is caught in merge().
            const auto [known, isNewResource] = sourceByResource.try_emplace(demand.resourceID, key);
            if (!isNewResource && known->second != key) {
                throw TargetPlanError::conflictingRepeatedDemand();
            }
            // result.size() is the index the push_back below fills. Positions are stored rather
            // than pointers, which would dangle when the vector grows.
            const auto [position, isNewSource] = positionBySource.try_emplace(key, result.size());
            if (isNewSource) {
                result.push_back(demand);
            } else {
                merge(result[position->second], demand);
            }
        }
    }
    return result;
}

} // namespace TargetPlanner

} // namespace tessaro
