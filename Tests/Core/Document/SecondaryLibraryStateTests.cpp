/*
 * Exercises a state that lays secondary objects (wave sequences and drum kits) of several sources
 * over one base source, by way of entries, relocations, redirects, removed slots and uses switched
 * off for single programs. The tests cover its JSON form, the lookup from an identity to a slot
 * and back, the rules validate() enforces, and the rewriting of program records. Many of them
 * start from one valid state and change a single thing, so that a failure points to one rule.
 * Lookups take redirects first, then entries, then the rules for base objects, and a redirect
 * cycle ends in a TargetPlanError.
 */
#include "Document/SecondaryLibraryState.h"
#include "PCG/TargetPlanError.h"
#include "Samples/SampleReadError.h"
#include "Support/FlatHashSet.h"
#include "Support/JSONCoding.h"
#include "Support/PartitionedHashSet.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>
#include <vector>

namespace tessaro {
namespace {

using nlohmann::json;

constexpr auto waveSequence = PCGSecondaryKind::waveSequence;
constexpr auto drumKit = PCGSecondaryKind::drumKit;

// Fixed ids instead of random ones let the JSON tests compare exact text. The argument becomes the
// last byte, so 10 is printed with the ending 0A.
UUID stateUUID(std::uint8_t last) {
    UUID::Value value{};
    value[0] = 0xB0;
    value[15] = last;
    return UUID(value);
}

const UUID kStateBase = stateUUID(1);
const UUID kStateOther = stateUUID(2);
const UUID kStateUnknown = stateUUID(3);

PCGSecondaryAddress ws(std::int64_t bank, std::int64_t index) {
    return {waveSequence, bank, index};
}
PCGSecondaryAddress dk(std::int64_t bank, std::int64_t index) {
    return {drumKit, bank, index};
}
PCGObjectAddress programAt(std::int64_t bank, std::int64_t index) {
    return {PCGObjectKind::program, bank, index};
}

// Passes only for a TargetPlanError with this case and this exact text. An exception of another
// type isn't caught here and fails the calling test, and an action that returns normally is
// recorded under the given label.
void expectInvalidPinnedAddress(const std::function<void()>& action, const std::string& what) {
    try {
        action();
        ADD_FAILURE() << what << ": accepted";
    } catch (const TargetPlanError& error) {
        EXPECT_EQ(error.errorCase(), TargetPlanError::Case::invalidPinnedAddress) << what;
        EXPECT_EQ(error.description(), "Die Zielplanung enthält widersprüchliche oder nicht unterstützte "
                                       "Objektadressen. Bitte Quellen und Freigaben prüfen.")
            << what;
    }
}

// A state that uses every list once and keeps every rule. It also holds two cases that look suspicious
// but are allowed: an added object from bank 0 of another source, and one resource switched off for two
// different programs.
SecondaryLibraryState validState() {
    SecondaryLibraryState state{kStateBase};
    // Other tests rely on these positions: entry 0 is a wave sequence placed at (1, 0) and entry 1
    // a drum kit placed at (1, 0). Equal numbers don't clash, because the kind is part of the
    // slot.
    state.entries = {
        {stateUUID(10), {kStateOther, ws(0, 5)}, ws(1, 0)},
        {stateUUID(11), {kStateOther, dk(2, 3)}, dk(1, 0)},
    };
    state.relocations = {{ws(2, 0), ws(3, 0)}};
    // This replacement is the identity of entry 0, so the chain ends at an object that has a slot.
    // Without that entry the redirect would lead to an object never added, which validation
    // refuses.
    state.redirects = {{{kStateBase, ws(4, 0)}, {kStateOther, ws(0, 5)}}};
    state.removed = {ws(5, 0)};
    // The owner includes its source, so the same resource address may appear twice as long as the
    // owners differ.
    state.disabledUses = {
        {{kStateOther, programAt(17, 3)}, ws(0, 5)},
        {{kStateBase, programAt(0, 1)}, ws(0, 5)},
    };
    return state;
}

// The sources validation accepts. kStateUnknown is left out on purpose, so that rows can use it as
// a source nobody knows.
const std::unordered_set<UUID> sources = {kStateBase, kStateOther};

TEST(SecondaryLibraryState, NewStateHasEmptyListsAndStoresEveryKey) {
    const SecondaryLibraryState state{kStateBase};
    EXPECT_TRUE(state.entries.empty() && state.relocations.empty() && state.redirects.empty() &&
                state.removed.empty() && state.disabledUses.empty());
    // The keys appear in alphabetical order because nlohmann::json keeps its objects sorted; the
    // order in which the state writes them doesn't matter.
    EXPECT_EQ(json(state).dump(),
              R"({"baseSourceID":"B0000000-0000-0000-0000-000000000001",)"
              R"("disabledUses":[],"entries":[],"redirects":[],"relocations":[],"removed":[]})");
    EXPECT_NO_THROW(state.validate(sources));
}

TEST(SecondaryLibraryState, StoredFormRoundTripsWithExactKeys) {
    const SecondaryLibraryState state = validState();
    // Goes through the encoded document and back rather than comparing json values directly, so
    // the encoding step is tested as well.
    const json stored = JSONCoding::decodeDocument(JSONCoding::encodeDocument(json(state)));
    EXPECT_EQ(stored.get<SecondaryLibraryState>(), state);

    EXPECT_EQ(stored["entries"][0].dump(),
              R"({"id":"B0000000-0000-0000-0000-00000000000A",)"
              R"("identity":{"address":{"bank":0,"index":5,"kind":"waveSequence"},)"
              R"("sourceID":"B0000000-0000-0000-0000-000000000002"},)"
              R"("target":{"bank":1,"index":0,"kind":"waveSequence"}})");
    EXPECT_EQ(stored["relocations"][0].dump(), R"({"original":{"bank":2,"index":0,"kind":"waveSequence"},)"
                                               R"("target":{"bank":3,"index":0,"kind":"waveSequence"}})");
    EXPECT_EQ(stored["redirects"][0].dump(),
              R"({"original":{"address":{"bank":4,"index":0,"kind":"waveSequence"},)"
              R"("sourceID":"B0000000-0000-0000-0000-000000000001"},)"
              R"("replacement":{"address":{"bank":0,"index":5,"kind":"waveSequence"},)"
              R"("sourceID":"B0000000-0000-0000-0000-000000000002"}})");
    EXPECT_EQ(stored["removed"].dump(), R"([{"bank":5,"index":0,"kind":"waveSequence"}])");
    // The program address of the owner stores its bank under "bankID", whereas the secondary
    // address of the resource uses "bank". The two address types have different stored forms and
    // must not be merged.
    EXPECT_EQ(stored["disabledUses"][1].dump(),
              R"({"owner":{"address":{"bankID":0,"index":1,"kind":"program"},)"
              R"("sourceID":"B0000000-0000-0000-0000-000000000001"},)"
              R"("resource":{"bank":0,"index":5,"kind":"waveSequence"}})");
}

TEST(SecondaryLibraryState, EveryKeyIsRequiredAndUnknownKeysAreIgnored) {
    // Unknown keys are tried at the top level and inside an entry, as the two are read by
    // different conversions. The result must equal the untouched state, so the extra values leave
    // no trace.
    json stored = validState();
    stored["futureKey"] = 1;
    stored["entries"][0]["note"] = "x";
    EXPECT_EQ(stored.get<SecondaryLibraryState>(), validState());

    for (const char* key :
         {"baseSourceID", "entries", "relocations", "redirects", "removed", "disabledUses"}) {
        json missing = validState();
        missing.erase(key);
        EXPECT_THROW(missing.get<SecondaryLibraryState>(), json::exception) << key << " missing";
        // A null is tested apart from a missing key: neither may be read as an empty list or a
        // default id.
        json null = validState();
        null[key] = nullptr;
        EXPECT_THROW(null.get<SecondaryLibraryState>(), json::exception) << key << " null";
    }
    for (const char* key : {"id", "identity", "target"}) {
        json missing = validState();
        missing["entries"][0].erase(key);
        EXPECT_THROW(missing.get<SecondaryLibraryState>(), json::exception) << "entry " << key;
    }
    json missingResource = validState();
    missingResource["disabledUses"][0].erase("resource");
    EXPECT_THROW(missingResource.get<SecondaryLibraryState>(), json::exception);
    json missingReplacement = validState();
    missingReplacement["redirects"][0].erase("replacement");
    EXPECT_THROW(missingReplacement.get<SecondaryLibraryState>(), json::exception);
}

TEST(SecondaryLibraryState, ResolvedFollowsRedirectChainsAndRefusesCycles) {
    const SecondaryLibraryID a{kStateOther, ws(1, 1)};
    const SecondaryLibraryID b{kStateOther, ws(1, 2)};
    const SecondaryLibraryID c{kStateBase, ws(1, 3)};

    SecondaryLibraryState chain{kStateBase};
    // The second hop is listed before the first. A single pass down the list would take a to b and
    // stop there, so reaching c shows that the lookup doesn't depend on list order.
    chain.redirects = {{b, c}, {a, b}};
    EXPECT_EQ(chain.resolved(a), c);
    EXPECT_EQ(chain.resolved(b), c);
    EXPECT_EQ(chain.resolved(c), c);
    // Same source and number, other kind: a different object.
    EXPECT_EQ(chain.resolved({kStateOther, dk(1, 1)}), (SecondaryLibraryID{kStateOther, dk(1, 1)}));

    SecondaryLibraryState cycle{kStateBase};
    cycle.redirects = {{a, b}, {b, a}};
    expectInvalidPinnedAddress([&] { cycle.resolved(a); }, "A to B to A");
    // The slot lookup has to resolve redirects first, so it meets the same cycle and must refuse
    // it instead of returning nullopt, which stands for an object without a slot.
    expectInvalidPinnedAddress([&] { cycle.physical(b); }, "physical through a cycle");

    SecondaryLibraryState self{kStateBase};
    self.redirects = {{a, a}};
    expectInvalidPinnedAddress([&] { self.resolved(a); }, "A to itself");

    // A chain that runs into a cycle further on.
    SecondaryLibraryState tail{kStateBase};
    // Here the start isn't part of the cycle: a leads to b, then c, then b again. A check that
    // merely waits for the walk to return to its start would never stop.
    tail.redirects = {{a, b}, {b, c}, {c, b}};
    expectInvalidPinnedAddress([&] { tail.resolved(a); }, "A into B to C to B");
}

TEST(SecondaryLibraryState, PhysicalSlotFollowsRedirectsThenEntriesThenTheBase) {
    const SecondaryLibraryState empty{kStateBase};
    // Without any lists a base object sits at its own address, while an object of another source
    // has no slot until an entry gives it one.
    EXPECT_EQ(empty.physical({kStateBase, dk(0, 7)}), dk(0, 7));
    EXPECT_EQ(empty.physical({kStateOther, dk(0, 7)}), std::nullopt);

    const SecondaryLibraryState state = validState();
    EXPECT_EQ(state.physical({kStateOther, ws(0, 5)}), ws(1, 0));     // entry
    EXPECT_EQ(state.physical({kStateBase, ws(4, 0)}), ws(1, 0));      // redirect to that entry
    EXPECT_EQ(state.physical({kStateBase, ws(2, 0)}), ws(3, 0));      // relocated base object
    EXPECT_EQ(state.physical({kStateBase, ws(5, 0)}), std::nullopt);  // removed base object
    EXPECT_EQ(state.physical({kStateBase, ws(6, 0)}), ws(6, 0));      // untouched base object
    EXPECT_EQ(state.physical({kStateOther, ws(6, 0)}), std::nullopt); // never added

    // An entry for a base identity is consulted before the base rules, even when that object was removed.
    SecondaryLibraryState baseEntry{kStateBase};
    baseEntry.removed = {dk(2, 2)};
    // Base object (2, 2) is both removed and entered at (4, 4). If the removed list were asked
    // first, the answer would be nullopt.
    baseEntry.entries = {{stateUUID(12), {kStateBase, dk(2, 2)}, dk(4, 4)}};
    EXPECT_EQ(baseEntry.physical({kStateBase, dk(2, 2)}), dk(4, 4));
}

TEST(SecondaryLibraryState, BaselineOwnerOfASlot) {
    SecondaryLibraryState state{kStateBase};
    state.entries = {{stateUUID(10), {kStateOther, ws(0, 1)}, ws(1, 0)}};
    // Two moves that touch: the object of (2, 0) goes to (3, 0), and the one that was there goes
    // on to (4, 0). Slot (3, 0) is thus both a target and an origin, and the arrival has to be
    // looked up before the departure.
    state.relocations = {{ws(2, 0), ws(3, 0)}, {ws(3, 0), ws(4, 0)}};
    // Slot (1, 0) is removed from the base and also filled by the entry above, so it has no base
    // owner on either count.
    state.removed = {ws(6, 0), ws(1, 0)};
    struct Row {
        PCGSecondaryAddress slot;
        std::optional<PCGSecondaryAddress> owner;
        const char* what;
    };
    const std::vector<Row> rows = {
        {ws(1, 0), std::nullopt, "taken by an entry"},
        {ws(3, 0), ws(2, 0), "relocation arrived, although its own object moved on"},
        {ws(2, 0), std::nullopt, "base object moved away"},
        {ws(6, 0), std::nullopt, "removed"},
        {ws(7, 0), ws(7, 0), "untouched"},
        {dk(3, 0), dk(3, 0), "same numbers of the other kind are untouched"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(state.baselineOwner(row.slot), row.owner) << row.what;
    }
}

TEST(SecondaryLibraryState, ValidationRefusesEveryBrokenRule) {
    // If the starting state were refused already, the rows below could pass without their own
    // change having any effect, so the test stops here.
    ASSERT_NO_THROW(validState().validate(sources));

    using Break = std::function<void(SecondaryLibraryState&)>;
    // One way to break the valid state, with the label that a failure prints.
    struct Row {
        const char* rule;
        Break breakIt;
    };
    const std::vector<Row> rows = {
        {"base source unknown", [](auto& s) { s.baseSourceID = kStateUnknown; }},
        {"entry id twice", [](auto& s) { s.entries[1].id = s.entries[0].id; }},
        {"entry identity twice",
         [](auto& s) {
             // The id and the slot (1, 9) are both new, so the repeated identity is the only rule
             // broken.
             s.entries.push_back({stateUUID(20), s.entries[0].identity, ws(1, 9)});
         }},
        {"entry target twice",
         [](auto& s) {
             // The reverse of the row above: new id and new identity, but slot (1, 0) already
             // belongs to entry 0.
             s.entries.push_back({stateUUID(20), {kStateOther, ws(0, 6)}, ws(1, 0)});
         }},
        {"entry source unknown", [](auto& s) { s.entries[1].identity.sourceID = kStateUnknown; }},
        {"entry identity not valid", [](auto& s) { s.entries[1].identity.address = dk(0, 40); }},
        {"entry target in the preset bank", [](auto& s) { s.entries[0].target = ws(0, 9); }},
        {"entry target beyond its bank", [](auto& s) { s.entries[0].target = ws(1, 32); }},
        {"entry target of the other kind", [](auto& s) { s.entries[0].target = dk(1, 9); }},
        {"relocation original twice",
         [](auto& s) {
             // The target (3, 1) is free; only the origin (2, 0) repeats, which would send one
             // object to two places.
             s.relocations.push_back({ws(2, 0), ws(3, 1)});
         }},
        {"relocation target twice",
         [](auto& s) {
             // The origin (2, 1) is new, but (3, 0) already receives the object of (2, 0).
             s.relocations.push_back({ws(2, 1), ws(3, 0)});
         }},
        {"relocation from the preset bank", [](auto& s) { s.relocations[0].original = ws(0, 0); }},
        {"relocation into the preset bank", [](auto& s) { s.relocations[0].target = ws(0, 0); }},
        {"relocation into a bank beyond 14", [](auto& s) { s.relocations[0].target = ws(15, 0); }},
        {"relocation across kinds", [](auto& s) { s.relocations[0].target = dk(3, 0); }},
        {"entry and relocation share a slot", [](auto& s) { s.relocations[0].target = ws(1, 0); }},
        {"redirect original twice",
         [](auto& s) {
             // The new replacement is an untouched base object and valid by itself, so the refusal
             // comes from the original having two redirects.
             s.redirects.push_back({s.redirects[0].original, {kStateBase, ws(6, 0)}});
         }},
        {"redirect original source unknown",
         [](auto& s) { s.redirects[0].original.sourceID = kStateUnknown; }},
        {"redirect replacement source unknown",
         [](auto& s) { s.redirects[0].replacement.sourceID = kStateUnknown; }},
        {"redirect original not valid", [](auto& s) { s.redirects[0].original.address = ws(4, 32); }},
        {"redirect replacement not valid",
         [](auto& s) {
             // Wave sequence numbers reach 150 with slot (1, 0), so bank 0 ends at index 149 and
             // this address is the first one beyond it.
             s.redirects[0].replacement = {kStateBase, ws(0, 150)};
         }},
        {"redirect across kinds",
         [](auto& s) {
             // Both ends are valid addresses of known sources; only the change from wave sequence
             // to drum kit is wrong.
             s.redirects[0].replacement = {kStateBase, dk(1, 0)};
         }},
        {"removed slot is a relocation origin", [](auto& s) { s.removed.push_back(ws(2, 0)); }},
        {"disabled use twice", [](auto& s) { s.disabledUses.push_back(s.disabledUses[0]); }},
        {"removed slot twice", [](auto& s) { s.removed.push_back(ws(5, 0)); }},
        {"removed slot in the preset bank", [](auto& s) { s.removed.push_back(dk(0, 1)); }},
        {"removed slot beyond its bank", [](auto& s) { s.removed.push_back(dk(1, 16)); }},
        {"disabled-use owner source unknown",
         [](auto& s) { s.disabledUses[0].owner.sourceID = kStateUnknown; }},
        {"disabled-use owner is a combi",
         [](auto& s) {
             // The owner must be a program: here the kind alone is changed to combi, with an
             // ordinary bank and index.
             s.disabledUses[0].owner.address = {PCGObjectKind::combi, 7, 0};
         }},
        {"disabled-use owner in bank 6", [](auto& s) { s.disabledUses[0].owner.address = programAt(6, 0); }},
        {"disabled-use owner in bank 16",
         [](auto& s) { s.disabledUses[0].owner.address = programAt(16, 0); }},
        {"disabled-use owner in bank 31",
         [](auto& s) { s.disabledUses[0].owner.address = programAt(31, 0); }},
        {"disabled-use owner index 128",
         [](auto& s) { s.disabledUses[0].owner.address = programAt(30, 128); }},
        {"disabled-use resource not valid", [](auto& s) { s.disabledUses[0].resource = dk(0, 40); }},
        {"redirect to a removed base object",
         [](auto& s) {
             // The address and source are in order, but base slot (5, 0) is on the removed list,
             // so the chain would end at nothing.
             s.redirects[0].replacement = {kStateBase, ws(5, 0)};
         }},
        {"redirect to an object never added",
         [](auto& s) {
             // Index 6 of the other source has no entry, in contrast to index 5, so the redirect
             // has no object to arrive at.
             s.redirects[0].replacement = {kStateOther, ws(0, 6)};
         }},
        {"redirect cycle",
         [](auto& s) {
             // Adds the way back for the existing redirect: base (4, 0) leads to (0, 5) of the
             // other source, and that now leads to base (4, 0) again.
             s.redirects.push_back({s.redirects[0].replacement, s.redirects[0].original});
         }},
    };
    for (const Row& row : rows) {
        // A fresh state for each row, since the change is made in place and would otherwise pile
        // up.
        SecondaryLibraryState state = validState();
        row.breakIt(state);
        expectInvalidPinnedAddress([&] { state.validate(sources); }, row.rule);
    }
}

// Validation works on identities made numbers: identities that differ in only their source, kind, bank or
// index must neither count as one repeated original nor join two chains into a cycle, whichever kind of set
// the sources come in.
TEST(SecondaryLibraryState, ValidationTellsIdentitiesApartThatDifferInOnePart) {
    // These two slots appear nowhere in validState(), so the redirects added below can only
    // collide with each other.
    const SecondaryLibraryID original{kStateBase, ws(4, 1)};
    const SecondaryLibraryID placed{kStateBase, ws(4, 2)}; // a base object, neither removed nor moved
    const struct {
        const char* part;
        SecondaryLibraryID twinOfOriginal;
        std::optional<SecondaryLibraryID> twinOfPlaced; // none across kinds: a chain keeps its kind
    } rows[] = {
        {"source", {kStateOther, ws(4, 1)}, SecondaryLibraryID{kStateOther, ws(4, 2)}},
        {"kind", {kStateBase, dk(4, 1)}, std::nullopt},
        {"bank", {kStateBase, ws(6, 1)}, SecondaryLibraryID{kStateBase, ws(6, 2)}},
        {"index", {kStateBase, ws(4, 3)}, SecondaryLibraryID{kStateBase, ws(4, 3)}},
    };
    // The vector gives the sources a fixed order and access by index, which the constructor of the
    // partitioned set needs.
    const std::vector<UUID> ids(sources.begin(), sources.end());
    FlatHashSet<UUID> flatSources(ids.size());
    for (const UUID& id : ids) {
        flatSources.insert(id);
    }
    const PartitionedHashSet<UUID> partitionedSources(ids.size(),
                                                      [&](std::size_t index) { return ids[index]; });
    for (const auto& row : rows) {
        SecondaryLibraryState repeats = validState();
        repeats.redirects.push_back({original, placed});
        // The twin is sent to the untouched base slot (7, 0) of its own kind, so the redirect
        // keeps the kind rule. If the twin were taken for the original, that original would have
        // two redirects and validation would throw.
        repeats.redirects.push_back(
            {row.twinOfOriginal, {kStateBase, {row.twinOfOriginal.address.kind, 7, 0}}});
        // Were the twin taken for the object it resembles, this chain would lead back to where it starts.
        SecondaryLibraryState chains = validState();
        chains.redirects.push_back({original, placed});
        // The chain is twin of placed, original, placed. Mistaking the twin for placed would turn
        // it into placed, original, placed, which is a cycle. The kind row skips this step,
        // because a redirect across kinds is refused anyway.
        if (row.twinOfPlaced) {
            chains.redirects.push_back({*row.twinOfPlaced, original});
        }
        // Both states run against three set types with the same contents, so an answer may not
        // depend on how the set stores its ids.
        for (const SecondaryLibraryState* state : {&repeats, &chains}) {
            EXPECT_NO_THROW(state->validate(sources)) << row.part;
            EXPECT_NO_THROW(state->validate(flatSources)) << row.part;
            EXPECT_NO_THROW(state->validate(partitionedSources)) << row.part;
        }
    }
}

namespace Record = test::PCGRecordFixture;

// A double-drums program of `other` (kits 41 and 42 as numbered there) or, with `waveSequences`, a
// double-oscillator program whose zones 0/1 and 1/2 play wave sequences 150 and 151.
Bytes libraryProgram(bool waveSequences) {
    Bytes record = Record::blankProgram();
    if (waveSequences) {
        Record::setOscillatorMode(record, 1);
        Record::setZone(record, 0, 1, 2, test::PCGSecondaryFixture::kUserBank, 150);
        Record::setZone(record, 1, 2, 2, test::PCGSecondaryFixture::kUserBank, 151);
        // This zone carries 1 where the two sequence zones carry 2. It is expected to come through
        // the preparation unchanged, even with renumbering, which shows that a number is not
        // treated as a sequence by its bank alone.
        Record::setZone(record, 1, 3, 1, test::PCGSecondaryFixture::kUserBank, 7);
    } else {
        Record::setOscillatorMode(record, 5);
        Record::setZone(record, 0, 0, 1, test::PCGSecondaryFixture::kUserBank, 41);
        Record::setZone(record, 1, 0, 1, test::PCGSecondaryFixture::kUserBank, 42);
    }
    return record;
}

TEST(SecondaryLibraryState, PreparingAProgramSwitchesOffDisabledUsesAndRenumbersOnlyWhenAsked) {
    using Numbering = SecondaryLibraryState::Numbering;
    SecondaryLibraryState state{kStateBase};
    // By the numbering used in the records, kit 41 is (1, 1), since 40 + 1 = 41, and moves to (3,
    // 4). Sequence 151 is likewise (1, 1) and moves to (2, 5).
    state.entries = {{stateUUID(10), {kStateOther, dk(1, 1)}, dk(3, 4)},
                     {stateUUID(11), {kStateOther, ws(1, 1)}, ws(2, 5)}};
    const PCGObjectAddress owner = programAt(17, 0);
    // Switches off kit (1, 2), which is number 42, and sequence (1, 0), which is number 150, for
    // this one program of the other source. Neither has an entry, so there is no slot to renumber
    // them to.
    state.disabledUses = {{{kStateOther, owner}, dk(1, 2)}, {{kStateOther, owner}, ws(1, 0)}};

    const Bytes kits = libraryProgram(false);
    const Bytes kept =
        state.preparingProgram(kits, kStateOther, owner, PCGProgramEngine::hd1, Numbering::asInSource);
    // Kit 42 is switched off: single mode, all sixteen zones off; the numbers stay.
    Bytes expected = kits;
    // Byte 2558 takes the oscillator mode back to 0. One disabled kit silences the whole
    // double-drums program, including the zones of the other oscillator.
    expected[2558] = 0;
    for (const int oscillator : {0, 1}) {
        for (int zone = 0; zone < 8; ++zone) {
            // 0xFC keeps the upper six bits and clears the lower two, so a zone is switched off
            // without disturbing what else its byte holds.
            expected[Record::zoneOffset(oscillator, zone)] &= 0xFC;
        }
    }
    EXPECT_EQ(kept, expected);
    // With renumbering the other kit still moves to its slot: (3, 4) is kit 40 + 16·2 + 4 = 76.
    const Bytes moved =
        state.preparingProgram(kits, kStateOther, owner, PCGProgramEngine::hd1, Numbering::physicalSlot);
    // Builds on the expectation above, so renumbering is shown to come on top of the switching off
    // and not in place of it. The number 42 stays, as that kit has no entry.
    expected[2792] = 76;
    EXPECT_EQ(moved, expected);

    const Bytes sequences = libraryProgram(true);
    Bytes sequenceExpected = sequences;
    // Unlike with the kits, only the zone that plays the disabled sequence goes off; the mode and
    // the other zones stay as they were.
    sequenceExpected[Record::zoneOffset(0, 1)] &= 0xFC; // sequence 150 = (1, 0) switched off
    EXPECT_EQ(
        state.preparingProgram(sequences, kStateOther, owner, PCGProgramEngine::hd1, Numbering::asInSource),
        sequenceExpected);
    // Banks after the first hold 32 sequences, so (2, 0) is 150 + 32 = 182 and (2, 5) is 187. Both
    // 151 and 187 fit in one byte, so a single byte of the record changes.
    sequenceExpected[Record::zoneOffset(1, 2) + 18] = 182 + 5; // sequence 151 = (1, 1) placed at (2, 5)
    EXPECT_EQ(
        state.preparingProgram(sequences, kStateOther, owner, PCGProgramEngine::hd1, Numbering::physicalSlot),
        sequenceExpected);

    // Another program, and any EXi program, are left alone without renumbering.
    EXPECT_EQ(state.preparingProgram(kits, kStateOther, programAt(17, 1), PCGProgramEngine::hd1,
                                     Numbering::asInSource),
              kits);
    // This call does ask for renumbering and names the owner with disabled uses, yet the record
    // comes back unchanged: the engine alone decides that these rules don't apply.
    EXPECT_EQ(
        state.preparingProgram(kits, kStateOther, owner, PCGProgramEngine::exi, Numbering::physicalSlot),
        kits);
}

TEST(SecondaryLibraryState, PreparingAProgramPassesOnTheDecoderAndCycleErrors) {
    SecondaryLibraryState state{kStateBase};
    // The state has no entries or disabled uses and no renumbering is asked for, but the record is
    // decoded all the same. The decoder's SampleReadError must arrive as it is, not turned into a
    // TargetPlanError.
    Bytes modeThree = Record::blankProgram();
    Record::setOscillatorMode(modeThree, 3);
    test::expectErrorCase<SampleReadError>(
        [&] {
            state.preparingProgram(modeThree, kStateOther, programAt(17, 0), PCGProgramEngine::hd1,
                                   SecondaryLibraryState::Numbering::asInSource);
        },
        SampleReadError::Case::unsupportedLayout);
    // Kits 41 and 42 of the program are (1, 1) and (1, 2), which redirect to each other. Finding
    // their physical slots runs into the loop.
    state.redirects = {{{kStateOther, dk(1, 1)}, {kStateOther, dk(1, 2)}},
                       {{kStateOther, dk(1, 2)}, {kStateOther, dk(1, 1)}}};
    expectInvalidPinnedAddress(
        [&] {
            // The program itself is readable here, so the error can only come from following the
            // redirects.
            state.preparingProgram(libraryProgram(false), kStateOther, programAt(17, 0),
                                   PCGProgramEngine::hd1, SecondaryLibraryState::Numbering::physicalSlot);
        },
        "redirect cycle");
}

} // namespace
} // namespace tessaro
