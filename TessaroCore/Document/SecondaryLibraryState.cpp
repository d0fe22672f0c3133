#include "Document/SecondaryLibraryState.h"

#include "Document/RedirectChainEnds.h"
#include "PCG/PCGProgramSecondaryUses.h"
#include "PCG/TargetPlanError.h"
#include "Support/JSONCoding.h"
#include "Support/PartitionedHashSet.h"
#include "Support/ScratchMemory.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <unordered_map>

namespace tessaro {

namespace {

// A valid address in bank 1–14: the only slots the library may fill, move to or clear.
bool isUserAddress(const PCGSecondaryAddress& address) noexcept {
    return address.valid() && address.bank >= 1;
}

template <typename Value, typename Key>
bool allDistinct(const std::vector<Value>& values, Key key) {
    using KeyType = std::decay_t<std::invoke_result_t<Key, const Value&>>;
    return PartitionedHashSet<KeyType>(values.size(), [&](std::size_t index) { return key(values[index]); })
        .distinct();
}

void requireLibraryRule(bool rule) {
    if (!rule) {
        throw TargetPlanError::invalidPinnedAddress();
    }
}

// A program the instrument can hold in a readable bank; only programs reference wave sequences and
// drum kits.
bool isProgramOwner(const PCGObjectAddress& address) noexcept {
    return address.kind == PCGObjectKind::program && address.isSupportedSource();
}

} // namespace

} // namespace tessaro

// Only validation asks whether two disabled uses are the same; the hash serves that one set.
template <>
struct std::hash<tessaro::SecondaryDisabledUse> {
    std::size_t operator()(const tessaro::SecondaryDisabledUse& use) const noexcept {
        const std::size_t hash = std::hash<tessaro::LibraryObjectID>{}(use.owner);
        return hash * 1'000'003 ^ std::hash<tessaro::PCGSecondaryAddress>{}(use.resource);
    }
};

namespace tessaro {

namespace {

// Where the objects of a library lie, indexed once so that the check of every redirect costs the same
// however many entries, relocations and removed slots there are: the first entry of an identity and the
// first relocation of a slot win, as the scans of physical() find them.
struct PlacementIndex {
    FlatHashMap<SecondaryLibraryID, PCGSecondaryAddress> entryTargets;
    FlatHashSet<PCGSecondaryAddress> removed;
    FlatHashMap<PCGSecondaryAddress, PCGSecondaryAddress> relocatedTo;

    explicit PlacementIndex(const SecondaryLibraryState& state)
        : entryTargets(state.entries.size()), removed(state.removed.size()),
          relocatedTo(state.relocations.size()) {
        for (const SecondaryLibraryEntry& entry : state.entries) {
            entryTargets.emplace(entry.identity, entry.target);
        }
        for (const PCGSecondaryAddress& address : state.removed) {
            removed.insert(address);
        }
        for (const SecondaryLibraryRelocation& relocation : state.relocations) {
            relocatedTo.emplace(relocation.original, relocation.target);
        }
    }

    bool isPlaced(const SecondaryLibraryID& finalID, const UUID& baseSourceID) const {
        return entryTargets.contains(finalID) ||
               (finalID.sourceID == baseSourceID && !removed.contains(finalID.address));
    }
};

// A source id not among the sources, in the answers of a batch of questions.
constexpr std::uint32_t kUnknownSource = PartitionedHashSet<UUID>::npos;

// A library identity as one number once its address is known to be valid (bank 0–14, index below 150):
// the place of its source among the sources above the packed address. Equal identities give equal numbers
// and others others, since a source id always finds the same place and no other id finds it.
std::uint64_t identityNumber(std::uint32_t sourcePosition, const PCGSecondaryAddress& address) {
    return std::uint64_t{sourcePosition} << 32 |
           std::uint64_t{address.kind == PCGSecondaryKind::drumKit} << 24 |
           static_cast<std::uint64_t>(address.bank) << 16 | static_cast<std::uint64_t>(address.index);
}

// The checks of SecondaryLibraryState::validate against a set of source ids that answers single questions
// (contains) and batches (positions).
template <typename Sources>
void validateState(const SecondaryLibraryState& state, const Sources& sources) {
    // The checks' tables of a large library reuse one another's memory.
    const ScratchScope scratch;
    const auto known = [&](const UUID& id) { return sources.contains(id); };

    requireLibraryRule(known(state.baseSourceID));

    requireLibraryRule(
        allDistinct(state.entries, [](const SecondaryLibraryEntry& entry) { return entry.id; }));
    requireLibraryRule(
        allDistinct(state.entries, [](const SecondaryLibraryEntry& entry) { return entry.identity; }));
    requireLibraryRule(
        allDistinct(state.entries, [](const SecondaryLibraryEntry& entry) { return entry.target; }));
    for (const SecondaryLibraryEntry& entry : state.entries) {
        requireLibraryRule(known(entry.identity.sourceID));
        requireLibraryRule(entry.identity.address.valid());
        requireLibraryRule(isUserAddress(entry.target) && entry.target.kind == entry.identity.address.kind);
    }

    requireLibraryRule(
        allDistinct(state.relocations, [](const SecondaryLibraryRelocation& move) { return move.original; }));
    requireLibraryRule(
        allDistinct(state.relocations, [](const SecondaryLibraryRelocation& move) { return move.target; }));
    for (const SecondaryLibraryRelocation& relocation : state.relocations) {
        requireLibraryRule(isUserAddress(relocation.original) && isUserAddress(relocation.target) &&
                           relocation.original.kind == relocation.target.kind);
    }

    FlatHashSet<PCGSecondaryAddress> relocationTargets(state.relocations.size());
    FlatHashSet<PCGSecondaryAddress> relocationOrigins(state.relocations.size());
    for (const SecondaryLibraryRelocation& relocation : state.relocations) {
        relocationTargets.insert(relocation.target);
        relocationOrigins.insert(relocation.original);
    }
    requireLibraryRule(
        std::none_of(state.entries.begin(), state.entries.end(), [&](const SecondaryLibraryEntry& entry) {
            return relocationTargets.contains(entry.target);
        }));

    // Repeated originals are found with the chains below: every rule here gives the same error. So the
    // sources are asked about in one batch, each redirect's original and replacement side by side
    // (question 2i and 2i + 1): the list is then read once for both.
    const std::size_t redirectCount = state.redirects.size();
    const ScratchArray<std::uint32_t> found = sources.positions(2 * redirectCount, [&](std::size_t question) {
        const SecondaryLibraryRedirect& redirect = state.redirects[question / 2];
        return question % 2 == 0 ? redirect.original.sourceID : redirect.replacement.sourceID;
    });
    requireLibraryRule(std::find(found.begin(), found.end(), kUnknownSource) == found.end());
    // The addresses are checked and both identities made numbers in the same pass, so that the chains
    // below work on numbers in scratch memory instead of reading the list of redirects twice more. A
    // number made of an invalid address is never used.
    ScratchArray<std::uint64_t> originals(redirectCount);
    ScratchArray<std::uint64_t> replacements(redirectCount);
    bool addressesHold = true;
    for (std::size_t index = 0; index < redirectCount; ++index) {
        const SecondaryLibraryRedirect& redirect = state.redirects[index];
        addressesHold = addressesHold && redirect.original.address.valid() &&
                        redirect.replacement.address.valid() &&
                        redirect.replacement.address.kind == redirect.original.address.kind;
        originals[index] = identityNumber(found[2 * index], redirect.original.address);
        replacements[index] = identityNumber(found[2 * index + 1], redirect.replacement.address);
    }
    requireLibraryRule(addressesHold);

    requireLibraryRule(
        std::none_of(state.removed.begin(), state.removed.end(), [&](const PCGSecondaryAddress& address) {
            return relocationOrigins.contains(address);
        }));

    requireLibraryRule(allDistinct(state.disabledUses, [](const SecondaryDisabledUse& use) { return use; }));

    requireLibraryRule(
        allDistinct(state.removed, [](const PCGSecondaryAddress& address) { return address; }));
    requireLibraryRule(std::all_of(state.removed.begin(), state.removed.end(), isUserAddress));

    for (const SecondaryDisabledUse& use : state.disabledUses) {
        requireLibraryRule(known(use.owner.sourceID));
        requireLibraryRule(isProgramOwner(use.owner.address));
        requireLibraryRule(use.resource.valid());
    }

    // The chains of all state.redirects are worked out together, so a document with many of them, in long
    // chains, validates in linear time; the same work tells whether an original repeats.
    const RedirectChainEnds chains = redirectChainEnds<std::uint64_t, ChainNumberHash>(
        redirectCount, [](std::size_t) { return true; }, [&](std::size_t index) { return originals[index]; },
        [&](std::size_t index) { return replacements[index]; });
    requireLibraryRule(chains.originalsDistinct);
    const PlacementIndex placement(state);
    for (const std::uint32_t last : chains.ends) {
        requireLibraryRule(last != kChainLoops &&
                           placement.isPlaced(state.redirects[last].replacement, state.baseSourceID));
    }
}

// Single questions to a set of the hash-map kind; batches are asked one by one, a source's place being its
// place in the set.
struct EachKnown {
    const FlatHashSet<UUID>& set;
    bool contains(const UUID& id) const { return set.contains(id); }
    template <typename KeyOf>
    ScratchArray<std::uint32_t> positions(std::size_t count, KeyOf keyOf) const {
        ScratchArray<std::uint32_t> answers(count);
        for (std::size_t index = 0; index < count; ++index) {
            const std::size_t position = set.position(keyOf(index));
            answers[index] =
                position == FlatHashSet<UUID>::npos ? kUnknownSource : static_cast<std::uint32_t>(position);
        }
        return answers;
    }
};

} // namespace

void SecondaryLibraryState::validate(const std::unordered_set<UUID>& sources) const {
    const std::vector<UUID> ids(sources.begin(), sources.end());
    validateState(*this, PartitionedHashSet<UUID>(ids.size(), [&](std::size_t index) { return ids[index]; }));
}

void SecondaryLibraryState::validate(const FlatHashSet<UUID>& sources) const {
    validateState(*this, EachKnown{sources});
}

void SecondaryLibraryState::validate(const PartitionedHashSet<UUID, std::hash<UUID>>& sources) const {
    validateState(*this, sources);
}

SecondaryLibraryID SecondaryLibraryState::resolved(const SecondaryLibraryID& id) const {
    return redirectChains().end(id);
}

RedirectChains<SecondaryLibraryID> SecondaryLibraryState::redirectChains() const {
    RedirectChains<SecondaryLibraryID> chains(redirects.size());
    for (const SecondaryLibraryRedirect& redirect : redirects) {
        chains.add(redirect.original, redirect.replacement);
    }
    return chains;
}

std::optional<PCGSecondaryAddress> SecondaryLibraryState::physical(const SecondaryLibraryID& id) const {
    return physical(id, redirectChains());
}

std::optional<PCGSecondaryAddress>
SecondaryLibraryState::physical(const SecondaryLibraryID& id,
                                const RedirectChains<SecondaryLibraryID>& chains) const {
    const SecondaryLibraryID& finalID = chains.end(id);
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const SecondaryLibraryEntry& e) { return e.identity == finalID; });
    if (entry != entries.end()) {
        return entry->target;
    }
    if (finalID.sourceID != baseSourceID ||
        std::find(removed.begin(), removed.end(), finalID.address) != removed.end()) {
        return std::nullopt;
    }
    const auto relocation =
        std::find_if(relocations.begin(), relocations.end(), [&](const SecondaryLibraryRelocation& move) {
            return move.original == finalID.address;
        });
    return relocation != relocations.end() ? relocation->target : finalID.address;
}

Bytes SecondaryLibraryState::preparingProgram(ByteView record, const UUID& sourceID,
                                              const PCGObjectAddress& address, PCGProgramEngine engine,
                                              Numbering numbering) const {
    // The program layout the switches touch: the oscillator mode, and the first byte of each zone.
    constexpr std::size_t kOscillatorModeOffset = 2558;
    constexpr std::uint8_t kSingleModeMask = 0xF8;
    constexpr std::uint8_t kZoneOffMask = 0xFC;
    constexpr std::size_t kZoneTypeBehindNumber = 18; // the zone's first byte lies this far before its number
    constexpr std::size_t kFirstZones[] = {2774, 3240}; // oscillator 0 and 1
    constexpr std::size_t kZones = 8;
    constexpr std::size_t kZoneBytes = 22;

    Bytes prepared(record.begin(), record.end());
    if (engine == PCGProgramEngine::exi) {
        return prepared;
    }
    const std::vector<PCGSecondaryUse> uses = SecondaryLibraryEditor::programUses(record);
    if (uses.empty()) {
        return prepared;
    }
    const LibraryObjectID owner{sourceID, address};
    const RedirectChains<SecondaryLibraryID> chains = redirectChains();
    for (const PCGSecondaryUse& use : uses) {
        const bool disabled =
            std::any_of(disabledUses.begin(), disabledUses.end(), [&](const SecondaryDisabledUse& entry) {
                return entry.owner == owner && entry.resource == use.address;
            });
        if (disabled && use.address.kind == PCGSecondaryKind::drumKit) {
            prepared[kOscillatorModeOffset] &= kSingleModeMask;
            for (const std::size_t first : kFirstZones) {
                for (std::size_t zone = 0; zone < kZones; ++zone) {
                    prepared[first + kZoneBytes * zone] &= kZoneOffMask;
                }
            }
        } else if (disabled) {
            prepared[use.offset - kZoneTypeBehindNumber] &= kZoneOffMask;
        } else if (numbering == Numbering::physicalSlot) {
            if (const auto slot = physical(SecondaryLibraryID{sourceID, use.address}, chains)) {
                const auto number = static_cast<std::uint64_t>(slot->numericIndex());
                prepared[use.offset] = static_cast<std::uint8_t>(number & 0xFF);
                prepared[use.offset + 1] = static_cast<std::uint8_t>(number >> 8);
            }
        }
    }
    return prepared;
}

std::optional<PCGSecondaryAddress>
SecondaryLibraryState::baselineOwner(const PCGSecondaryAddress& slot) const {
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const SecondaryLibraryEntry& entry) { return entry.target == slot; })) {
        return std::nullopt;
    }
    const auto arrived =
        std::find_if(relocations.begin(), relocations.end(),
                     [&](const SecondaryLibraryRelocation& move) { return move.target == slot; });
    if (arrived != relocations.end()) {
        return arrived->original;
    }
    if (std::find(removed.begin(), removed.end(), slot) != removed.end()) {
        return std::nullopt;
    }
    if (std::any_of(relocations.begin(), relocations.end(),
                    [&](const SecondaryLibraryRelocation& move) { return move.original == slot; })) {
        return std::nullopt;
    }
    return slot;
}

void to_json(nlohmann::json& json, const SecondaryLibraryID& id) {
    json = nlohmann::json{{"sourceID", id.sourceID}, {"address", id.address}};
}

void from_json(const nlohmann::json& json, SecondaryLibraryID& id) {
    id.sourceID = JSONCoding::requiredValue<UUID>(json, "sourceID");
    id.address = JSONCoding::requiredValue<PCGSecondaryAddress>(json, "address");
}

void to_json(nlohmann::json& json, const SecondaryLibraryEntry& entry) {
    json = nlohmann::json{{"id", entry.id}, {"identity", entry.identity}, {"target", entry.target}};
}

void from_json(const nlohmann::json& json, SecondaryLibraryEntry& entry) {
    entry.id = JSONCoding::requiredValue<UUID>(json, "id");
    entry.identity = JSONCoding::requiredValue<SecondaryLibraryID>(json, "identity");
    entry.target = JSONCoding::requiredValue<PCGSecondaryAddress>(json, "target");
}

void to_json(nlohmann::json& json, const SecondaryLibraryRelocation& relocation) {
    json = nlohmann::json{{"original", relocation.original}, {"target", relocation.target}};
}

void from_json(const nlohmann::json& json, SecondaryLibraryRelocation& relocation) {
    relocation.original = JSONCoding::requiredValue<PCGSecondaryAddress>(json, "original");
    relocation.target = JSONCoding::requiredValue<PCGSecondaryAddress>(json, "target");
}

void to_json(nlohmann::json& json, const SecondaryLibraryRedirect& redirect) {
    json = nlohmann::json{{"original", redirect.original}, {"replacement", redirect.replacement}};
}

void from_json(const nlohmann::json& json, SecondaryLibraryRedirect& redirect) {
    redirect.original = JSONCoding::requiredValue<SecondaryLibraryID>(json, "original");
    redirect.replacement = JSONCoding::requiredValue<SecondaryLibraryID>(json, "replacement");
}

void to_json(nlohmann::json& json, const SecondaryDisabledUse& use) {
    json = nlohmann::json{{"owner", use.owner}, {"resource", use.resource}};
}

void from_json(const nlohmann::json& json, SecondaryDisabledUse& use) {
    use.owner = JSONCoding::requiredValue<LibraryObjectID>(json, "owner");
    use.resource = JSONCoding::requiredValue<PCGSecondaryAddress>(json, "resource");
}

void to_json(nlohmann::json& json, const SecondaryLibraryState& state) {
    json = nlohmann::json{
        {"baseSourceID", state.baseSourceID}, {"entries", state.entries},
        {"relocations", state.relocations},   {"redirects", state.redirects},
        {"removed", state.removed},           {"disabledUses", state.disabledUses},
    };
}

void from_json(const nlohmann::json& json, SecondaryLibraryState& state) {
    state.baseSourceID = JSONCoding::requiredValue<UUID>(json, "baseSourceID");
    state.entries = JSONCoding::requiredValue<std::vector<SecondaryLibraryEntry>>(json, "entries");
    state.relocations =
        JSONCoding::requiredValue<std::vector<SecondaryLibraryRelocation>>(json, "relocations");
    state.redirects = JSONCoding::requiredValue<std::vector<SecondaryLibraryRedirect>>(json, "redirects");
    state.removed = JSONCoding::requiredValue<std::vector<PCGSecondaryAddress>>(json, "removed");
    state.disabledUses = JSONCoding::requiredValue<std::vector<SecondaryDisabledUse>>(json, "disabledUses");
}

} // namespace tessaro

std::size_t
std::hash<tessaro::SecondaryLibraryID>::operator()(const tessaro::SecondaryLibraryID& id) const noexcept {
    const std::size_t hash = std::hash<tessaro::UUID>{}(id.sourceID);
    return hash * 1'000'003 ^ std::hash<tessaro::PCGSecondaryAddress>{}(id.address);
}
