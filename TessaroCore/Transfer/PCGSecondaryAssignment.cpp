/*
 * Finds numbers in the target for the wave sequences, drum kits and user drum patterns that are
 * needed, and writes them back into the prepared program records. Both assign methods work in the
 * same passes: collect the distinct keys, settle those whose place is already fixed, let the rest
 * share a place with identical content or take the lowest released number, then patch the
 * references. They run after the target is read and all sounds are decoded, since they consume
 * needs_, patternNeeds_ and plan_.preparedPrograms. A key that finds no place ends as an
 * unverified requirement and its references stay unpatched.
 */
#include "PCG/PCGDrumPatternReader.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PlayedSecondaryError.h"
#include "PCG/TargetPlanError.h"
#include "Samples/SampleReadError.h"
#include "Support/SHA256.h"
#include "Transfer/PCGSecondaryTransferPlanning.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

// Places in the target for the wave sequences, drum kits and user drum patterns of one planning run. The
// same content is stored once: identical records are found by their digest (confirmed byte for byte),
// so matching stays linear in the number of objects.
namespace tessaro::SecondaryTransfer {

namespace {

using Key = PCGSecondaryTransferPlan::Key;

constexpr std::size_t kProgramDrumPatternNumberOffset = 1292; // 16 bits in a program record

ExportRequirementFamily familyOf(PCGSecondaryKind kind) noexcept {
    return kind == PCGSecondaryKind::drumKit ? ExportRequirementFamily::drumKit
                                             : ExportRequirementFamily::waveSequence;
}

// A wave sequence or drum kit on its way into the target.
struct Placement {
    Bytes source;   // as the source holds it
    Bytes prepared; // with its sample banks relocated
    std::optional<PCGSecondaryAddress> target;
    // Hash of `prepared`, not of `source`: records of two sources that differ just in their bank
    // ids can match once relocated.
    SHA256::Digest digest{};
};

// Digest over the header length, the header and the events. The length goes in as eight bytes,
// lowest first, so 300 becomes 2C 01 and six zero bytes.
SHA256::Digest patternDigest(const PCGDrumPattern& pattern) {
    SHA256 digest;
    const auto headerBytes = static_cast<std::uint64_t>(pattern.header.size());
    Bytes length(8);
    for (std::size_t byte = 0; byte < length.size(); ++byte) {
        length[byte] = static_cast<std::uint8_t>(headerBytes >> (8 * byte));
    }
    digest.update(length); // keeps header and events apart
    digest.update(pattern.header);
    digest.update(pattern.events);
    return digest.finish();
}

} // namespace

std::string Planning::unreadable(const PCGSecondaryTransferPlan::Key& key) const {
    PlayedSecondaryError error = PlayedSecondaryError::unreadable(key.address);
    const auto source = std::ranges::find(project_.sources, key.sourceID, &SourceVersion::id);
    if (source != project_.sources.end() && source->pcgLocationHint) {
        error.attachFile(*source->pcgLocationHint);
    }
    return error.description();
}

// Plans in key order, which makes the outcome repeatable: the first key with a given content takes
// the slot and later ones join it. Library slots are set first, then records the target already
// holds, then released slots.
void Planning::assignSecondary(std::span<const PCGSecondaryAddress> available) {
    const std::optional<SecondaryLibraryState>& library = project_.secondaryLibrary;
    std::map<Key, Placement, KeyOrder> keys;
    // Needs that point at the same key collapse here; library entries come in even when no placed
    // sound refers to them, so the whole library is planned.
    for (const PCGSecondaryTransferPlan::Need& need : needs_) {
        keys.try_emplace(need.key);
    }
    if (library) {
        for (const SecondaryLibraryEntry& entry : library->entries) {
            keys.try_emplace(resourceKey(entry.identity.sourceID, entry.identity.address));
        }
    }

    // Library slots must be known before the free set is built, otherwise a released number that
    // the library occupies could be handed to another key.
    std::map<Key, PCGSecondaryAddress, KeyOrder> libraryPlaces;
    std::unordered_set<PCGSecondaryAddress> placed;
    if (library) {
        for (const auto& entry : keys) {
            const Key& key = entry.first;
            if (const auto place = library->physical({key.sourceID, key.address})) {
                libraryPlaces.emplace(key, *place);
                placed.insert(*place);
            }
        }
    }
    std::map<PCGSecondaryKind, std::set<std::int64_t>> free; // flat numbers, lowest first
    for (const PCGSecondaryAddress& address : available) {
        if (!placed.contains(address)) {
            free[address.kind].insert(address.numericIndex());
        }
    }
    const auto take = [&free](const PCGSecondaryAddress& address) {
        free[address.kind].erase(address.numericIndex());
    };

    for (auto& [key, placement] : keys) {
        const PCGFile& file = source(key.sourceID);
        // A source record that cannot be read at all ends the planning here; only errors in
        // decoding or relocating its samples are caught below.
        placement.source = PCGSecondaryReader::record(key.address, file.data, file.root).bytes;
        placement.prepared = placement.source;
        const std::string owner = sampleOwner(key.address);
        try {
            // Samples are listed from the untouched `source` while relocate() writes into
            // `prepared`, so the ids and offsets stay those of the original bytes.
            for (const PCGSecondarySample& sample :
                 PCGSecondaryReader::samples(placement.source, key.address.kind)) {
                relocate(sample.bank, key.sourceID, owner, placement.prepared, sample.bankBitOffset);
            }
        } catch (const SampleReadError&) {
            // The key can still get a place. This entry keeps it blocked, because the success
            // entry logged later has the same id and log() drops it.
            log(key.sourceID, familyOf(key.address.kind), owner, false, unreadable(key));
        }
        placement.digest = SHA256::hash(placement.prepared);
        if (const auto place = libraryPlaces.find(key); place != libraryPlaces.end()) {
            const PCGSecondaryAddress& slot = place->second;
            if (!slot.valid() || slot.kind != key.address.kind) {
                throw TargetPlanError::invalidPinnedAddress();
            }
            PCGSecondaryReader::record(slot, target_->data, target_->root); // the slot must exist
            placement.target = slot;
            take(slot);
            continue;
        }
        try {
            const Bytes own = PCGSecondaryReader::record(key.address, target_->data, target_->root).bytes;
            // Identical bytes at the same address need no released slot. A slot reserved by the
            // library is not kept even when its current bytes match, as the library's own record
            // goes there.
            if (own == placement.prepared && !placed.contains(key.address)) {
                placement.target = key.address; // kept where it stands, released or not
                take(key.address);
            }
        } catch (const SampleReadError&) {
            // The target has no such record: the key waits for a released slot.
        }
    }

    // The first key in key order holding each content, among those placed so far.
    std::map<std::pair<PCGSecondaryKind, SHA256::Digest>, const Placement*> holders;
    for (const auto& [key, placement] : keys) {
        if (placement.target) {
            holders.try_emplace({key.address.kind, placement.digest}, &placement);
        }
    }
    for (auto& [key, placement] : keys) {
        const PCGSecondaryKind kind = key.address.kind;
        const std::string owner = sampleOwner(key.address);
        if (!placement.target) {
            // The byte comparison guards against equal digests of different content; kinds never
            // share, since the kind is part of the lookup key. For instance, with slots 130 and
            // 140 free and two identical kits from two sources, both go to 130 and 140 stays free.
            const auto holder = holders.find({kind, placement.digest});
            if (holder != holders.end() && holder->second->prepared == placement.prepared) {
                placement.target = holder->second->target;
            } else if (std::set<std::int64_t>& numbers = free[kind]; !numbers.empty()) {
                placement.target = PCGSecondaryAddress::fromNumeric(kind, *numbers.begin());
                numbers.erase(numbers.begin());
                holders.try_emplace({kind, placement.digest}, &placement);
            }
        }
        if (!placement.target) {
            log(key.sourceID, familyOf(kind), owner, false,
                "Abweichende Ressource benötigt einen ausdrücklich freigegebenen Zielplatz");
            continue;
        }
        const PCGSecondaryAddress& target = *placement.target;
        // The target's present bytes are recorded with the copy, so requiresWrite() can tell
        // whether anything has to change. A shared place yields one copy per key.
        plan_.copies.push_back({key.sourceID, key.address, target, placement.source,
                                PCGSecondaryReader::record(target, target_->data, target_->root).bytes,
                                placement.prepared});
        std::vector<PCGSecondarySample> samples;
        try {
            // Read again from the prepared bytes so that the sample requirements name the
            // relocated banks.
            samples = PCGSecondaryReader::samples(placement.prepared, kind);
        } catch (const SampleReadError&) {
            log(key.sourceID, familyOf(kind), owner, false, unreadable(key));
            continue;
        }
        for (const PCGSecondarySample& sample : samples) {
            plan_.samples.push_back(
                {key.sourceID, owner, sample.bank, sample.number, kind == PCGSecondaryKind::drumKit});
        }
        log(key.sourceID, familyOf(kind), owner, true,
            fmt::format("Ressource und aktive Sample-Verweise dekodiert; Ziel {}", target.numericIndex()));
    }

    // References can be patched only now, when shared and newly taken places are settled. A need
    // without a target keeps the source's number in the record; the blocker logged above covers
    // it.
    for (const PCGSecondaryTransferPlan::Need& need : needs_) {
        const std::optional<PCGSecondaryAddress>& target = keys.at(need.key).target;
        const auto program = plan_.preparedPrograms.find(need.programID);
        if (target && program != plan_.preparedPrograms.end()) {
            putNumber(program->second, need.numberOffset, static_cast<std::uint64_t>(target->numericIndex()));
        }
    }
}

// Same scheme as assignSecondary without a library: patterns already at their own number in the
// target stay, the others share or take the lowest released number. Returning early also keeps a
// target without user patterns usable when none are needed.
void Planning::assignPatterns(std::span<const std::int64_t> availablePatterns) {
    if (patternNeeds_.empty()) {
        return;
    }
    const PCGDrumPatternSet targetPatterns = PCGDrumPatternReader::read(target_->data, target_->root);
    std::map<UUID, std::optional<PCGDrumPatternSet>> sourcePatterns; // none: the source holds no "DPI1"
    const auto patternsOf = [&](const UUID& sourceID) -> const std::optional<PCGDrumPatternSet>& {
        // A source without patterns is remembered too, so its chunks are not searched again. The
        // references handed out stay valid as the map grows, which PatternPlacement::pattern
        // relies on.
        if (const auto known = sourcePatterns.find(sourceID); known != sourcePatterns.end()) {
            return known->second;
        }
        const PCGFile& file = source(sourceID);
        const auto& children = file.root.children;
        const bool holds = std::any_of(children.begin(), children.end(),
                                       [](const PCGChunk& chunk) { return chunk.tag == "DPI1"; });
        return sourcePatterns
            .emplace(sourceID,
                     holds ? std::optional(PCGDrumPatternReader::read(file.data, file.root)) : std::nullopt)
            .first->second;
    };

    struct PatternPlacement {
        const PCGDrumPattern* pattern = nullptr; // into sourcePatterns; null when the source lacks it
        SHA256::Digest digest{};
        std::optional<std::int64_t> target;
    };
    std::map<PatternKey, PatternPlacement> keys;
    for (const auto& need : patternNeeds_) {
        keys.try_emplace(need.first);
    }
    std::set<std::int64_t> free(availablePatterns.begin(), availablePatterns.end());

    for (auto& [key, placement] : keys) {
        const std::optional<PCGDrumPatternSet>& patterns = patternsOf(key.source);
        const auto found =
            patterns ? patterns->find(static_cast<int>(key.number)) : PCGDrumPatternSet::const_iterator{};
        if (!patterns || found == patterns->end()) {
            // The pattern pointer stays null, which makes the later pass skip this key and the
            // final loop find no target.
            log(key.source, ExportRequirementFamily::drumTrack, fmt::format("pattern/{}", key.number), false,
                "User-Drum-Pattern fehlt in der Quelle");
            continue;
        }
        placement.pattern = &found->second;
        placement.digest = patternDigest(found->second);
        const auto own = targetPatterns.find(static_cast<int>(key.number));
        if (own != targetPatterns.end() && own->second == found->second) {
            placement.target = key.number;
            free.erase(key.number);
        }
    }

    std::map<SHA256::Digest, const PatternPlacement*> holders;
    for (const auto& [key, placement] : keys) {
        if (placement.target) {
            holders.try_emplace(placement.digest, &placement);
        }
    }
    for (auto& [key, placement] : keys) {
        if (placement.pattern == nullptr) {
            continue;
        }
        const std::string address = fmt::format("pattern/{}", key.number);
        if (!placement.target) {
            const auto holder = holders.find(placement.digest);
            if (holder != holders.end() && *holder->second->pattern == *placement.pattern) {
                placement.target = holder->second->target;
            } else if (!free.empty()) {
                placement.target = *free.begin();
                free.erase(free.begin());
                holders.try_emplace(placement.digest, &placement);
            }
        }
        if (!placement.target) {
            log(key.source, ExportRequirementFamily::drumTrack, address, false,
                "User-Drum-Pattern benötigt einen freigegebenen Zielplatz");
            continue;
        }
        const std::int64_t target = *placement.target;
        plan_.drumPatterns.push_back({key.source, key.number, target, *placement.pattern});
        log(key.source, ExportRequirementFamily::drumTrack, address, true,
            fmt::format("User-Drum-Pattern mit vollständigen Ereignissen auf Ziel {} vorbereitet", target));
        // Carrying the pattern and judging its events are separate findings: a pattern can be
        // placed and still block through events that change programs or banks.
        const bool resourceEvents = placement.pattern->hasResourceEvents();
        log(key.source, ExportRequirementFamily::dynamicReferences, address, !resourceEvents,
            resourceEvents ? "Drum-Pattern enthält Programm-/Bankwechsel oder nicht unterstützte Ereignisse"
                           : "Drum-Pattern enthält keine zusätzlichen Program-/Bankwechsel");
    }

    // One key may serve several sounds, so each object gets its own entry. Combis have no prepared
    // record here, so for them patternTargets alone carries the new number.
    for (const auto& [key, objectID] : patternNeeds_) {
        const std::optional<std::int64_t>& target = keys.at(key).target;
        if (!target) {
            continue;
        }
        plan_.patternTargets.insert_or_assign(objectID, *target);
        if (const auto program = plan_.preparedPrograms.find(objectID);
            program != plan_.preparedPrograms.end()) {
            putNumber(program->second, kProgramDrumPatternNumberOffset, static_cast<std::uint64_t>(*target));
        }
    }
}

} // namespace tessaro::SecondaryTransfer
