#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunk.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Support/Bytes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The order in which released wave sequences and drum kits are stored: drum kits before wave sequences,
// each kind by flat number. Every writer of the list sorts by it, so that equal sets store equal bytes.
struct TargetSecondaryRegistrationOrder {
    bool operator()(const PCGSecondaryAddress& a, const PCGSecondaryAddress& b) const;
};

// The released places that registering a whole-set base's Init slots would store in the project.
struct TargetInitRegistration {
    std::vector<PCGObjectAddress> primary;      // programs and combis, ascending (combis first)
    std::vector<PCGSecondaryAddress> secondary; // drum kits before wave sequences, each by flat number

    bool operator==(const TargetInitRegistration&) const = default;
};

// The Init slots of a target set: programs, combis, wave sequences and drum kits of the user banks that hold
// no real sound, because their name says Init or because they have no name and neutral contents. Such slots
// may take new sounds without the user listing them.
struct TargetInitSlots {
    std::vector<PCGObjectAddress> primary;      // Init programs and combis, in catalog order
    std::vector<PCGSecondaryAddress> secondary; // Init wave sequences, then drum kits, by bank and index

    // True when the regular expression "(?i)\binit(?:\b|(?=prog|combi|exi|wave|drum))" finds a match in the
    // name, with Unicode word boundaries: "Init", "InitProg", "Init-Drum" and "My Init" are Init names,
    // "Initial", "Reinit", "MyInit" and "Init_A" are not. Text that is not UTF-8 never matches.
    static bool matches(std::string_view name);

    // Whether one catalogued program or combi is an Init slot: it must lie in a user bank of its kind
    // (programs 17–30, combis 7–13, index 0–127) and either carry an Init name or have no name and a
    // neutral record (TargetEmptySlots). Only for that last test is the record located in `data`, the bytes
    // `root` was parsed from; a record that cannot be located throws PCGSetListError::unsupportedLayout
    // (PCGBankLookup::locate).
    static bool automaticallyFree(const PCGCatalogEntry& entry, ByteView data, const PCGChunk& root);

    // Those of `secondary` that stay free in the target of `project`, whose whole-set base is `base`: each
    // at its physical place (where the project's secondary library moved it) unless the library removed
    // it, and none where a library entry or a relocated object now lies; in the order of `secondary`.
    // The one rule by which saving registers them as released and the usage index counts them free.
    std::vector<PCGSecondaryAddress> freeSecondary(const KronosProject& project, const UUID& base) const;

    // The Init slots of the PCG file at `path`. The file is read whole, parsed, validated and catalogued
    // first; their errors (FileError, PCGReadError, PCGSetListError) and those of locating a record end
    // the read. A wave sequence or drum kit whose record cannot be read (its bank missing or malformed) is
    // passed over and not listed. Checks cancellation between banks.
    static TargetInitSlots read(const std::filesystem::path& path);
    // The same of a file already read, validated and catalogued: `catalog` lists `data`, the bytes `root`
    // was parsed from. Only the errors of locating a record remain.
    static TargetInitSlots read(ByteView data, const PCGChunk& root,
                                const std::vector<PCGCatalogEntry>& catalog);

    // The addresses as a released-slot text that TargetAllowlist::parse reads back to the same set: groups
    // by kind and bank, combis before programs, banks ascending, each group's indexes as ascending runs
    // ("U-A:0-2, U-A:5, U-G:127"), repeats printed once. Addresses of banks without a user-bank label are
    // left out; an empty list gives the empty text. Never fails.
    static std::string format(const std::vector<PCGObjectAddress>& addresses);

    // What registering the Init slots of the project's whole-set base would store: the released programs
    // and combis united with the base's Init slots at their physical places (removed ones dropped), without
    // the places of base sounds the project edits, united with every library entry's target; and the
    // stored released wave sequences and drum kits united with the base's Init ones at their physical
    // places (removed ones dropped), without places that library entries and relocations occupy, united
    // with the entries' targets. No value when the project has no whole-set base, the base is not among
    // its sources or has no PCG path, or when both lists already equal what is stored (released(…) and the
    // export settings' secondaryAddresses): nothing is to be saved then. Reads the base PCG; throws the
    // errors of read() and TargetPlanError::invalidPinnedAddress for a cycle of library redirects (of
    // programs and combis or of wave sequences and drum kits).
    static std::optional<TargetInitRegistration> registration(const KronosProject& project);
    // The same judged against the base as `base` already holds it; the caller vouches that these are the
    // bytes of the base's PCG. Throws only the errors of locating a record and of a redirect cycle.
    static std::optional<TargetInitRegistration> registration(const KronosProject& project,
                                                              const PCGInspectionSnapshot& base);

    // Registers the Init slots of the whole-set base of the project document `projectURL` as released
    // places: loads the project and, when registration() finds lists to store, saves them with
    // WholeSetMergeSettings::save against the loaded project. Returns the project as the document then
    // holds it (loaded afresh after a save). Idempotent: a second call on an unchanged project and base
    // writes nothing. Passes on the errors of loading, of registration() and of the save (among them
    // WholeSetMergeError stalePlan when the document changed meanwhile); nothing is written then.
    // ("register" itself is a reserved word of the language.)
    static KronosProject registerSlots(const std::filesystem::path& projectURL);
    // The same for a project not yet stored, whose whole-set base `base` holds as read: what the save would
    // store is validated against `base` (WholeSetMergeSettings::validate) and set in `project` as its
    // export settings; the caller then stores the project. WholeSetExportError missingBase when there are
    // lists to store but the base is not archived, and the errors of the validation; `project` stays as it
    // was on every failure.
    static void registerSlots(KronosProject& project, const PCGInspectionSnapshot& base);

    bool operator==(const TargetInitSlots&) const = default;
};

} // namespace tessaro
