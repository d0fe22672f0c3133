#pragma once

#include "Support/UUID.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// What one set-list slot needs to sound the same on another instrument, as the slot dependency inspection
// found it. Texts are kept as found (a "sample" address is a path that must open), but compared, hashed
// and ordered by their canonical composition (NFC), so a path spelled with a composed and with a
// decomposed umlaut is one node.
//
// Vocabulary shared by the inspection and every reader of a report (all numbers decimal, unpadded):
//   node kinds      "slot" (set list/slot), "program", "combi", "builtin-program" (bank/index; banks 6–16
//                   are the instrument's fixed GM banks), "korg-ms-bank" ("KORG-MS/<code>"),
//                   "multisample" and "userbank-multisample" (<32 lower-case hex bank id>/<number>),
//                   "sample" (absolute standardised KSF path), "wave-sequence-candidate" ("OS3/<number>"),
//                   "wave-sequence" (<raw bank id>/<local index>)
//   relations       "slot-target", "timbre-<t>", "drum-track-program", "osc-<o>-zone-<z>",
//                   "sample-zone-<z>", "shared-audio", "observed-bank-order"
//   finding kinds   the node kinds but "slot", and "karma-file", "user-drum-pattern",
//                   "preset-drum-pattern", "user-karma-ge", "preset-karma-ge", "shared-audio"
namespace tessaro {

// One resource found.
struct DependencyFinding {
    std::string kind;
    std::string address; // in the form of its kind
    std::string detail;  // short text for the user, possibly empty

    // `kind`, U+0000, `address`, canonically composed: findings of one kind and address share it whatever
    // their details.
    std::string id() const;
};

// One node of the dependency graph of a report; every key of one report carries the same source version.
struct DependencyNodeKey {
    UUID sourceVersionID;
    std::string kind;
    std::string address;

    // Equal source versions, and kinds and addresses that are canonically equivalent texts.
    bool operator==(const DependencyNodeKey& other) const;
};

// `owner` needs `required`, used as `relation` says.
struct DependencyLink {
    DependencyNodeKey owner;
    DependencyNodeKey required;
    std::string relation;

    bool operator==(const DependencyLink& other) const;
};

// An evidence list, never a verdict: it always holds at least one blocker and is never exportable.
struct SlotDependencyReport {
    std::string slotName;                    // the slot's name as read from the source PCG
    std::vector<DependencyFinding> findings; // in the order found
    std::vector<DependencyLink> links;       // in order of first insertion, no two equal
    std::vector<std::string> blockers;       // what stays open; distinct, ascending (canonical order)

    bool exportable() const noexcept { return false; }
};

} // namespace tessaro

template <>
struct std::hash<tessaro::DependencyNodeKey> {
    std::size_t operator()(const tessaro::DependencyNodeKey& key) const noexcept;
};

template <>
struct std::hash<tessaro::DependencyLink> {
    std::size_t operator()(const tessaro::DependencyLink& link) const noexcept;
};

namespace tessaro {

// Collects a report as the inspection walks a slot. Not shared between threads.
class SlotDependencyReportBuilder {
public:
    explicit SlotDependencyReportBuilder(std::string slotName);

    void addFinding(std::string kind, std::string address, std::string detail);
    // Whether a finding of this kind and address (canonically) was added.
    bool hasFinding(std::string_view kind, std::string_view address) const;
    // Appends `link` unless an equal one is already there.
    void addLink(DependencyLink link);
    void addBlocker(std::string blocker);

    // The report, its blockers reduced to distinct texts (the first spelling of canonically equal ones
    // kept) and sorted by the Unicode scalar values of their canonical composition.
    SlotDependencyReport finish() &&;

private:
    SlotDependencyReport report_;
    std::unordered_set<std::string> findingIDs_;
    std::unordered_set<DependencyLink> links_;
};

} // namespace tessaro
