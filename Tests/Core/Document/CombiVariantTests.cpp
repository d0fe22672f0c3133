/*
 * Checks how a variant's origin is stored as JSON, the wording of the variant errors, and the
 * rules ProjectCombiVariant::validate applies to a whole project. projectWithVariant builds a
 * project that passes; the table rows each change a new copy of it, and the loops then expect
 * invalidOrigin or no exception. Rows find sources by ID but slots and edits by index 0, so the
 * variant's own slot and edit must stay first in their lists.
 */
#include "Document/CombiVariantOrigin.h"
#include "Document/KronosProject.h"
#include "Document/ProjectCombiVariant.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro {
namespace {

using nlohmann::json;

// The stored-form test repeats this ID as text in its JSON literal, so the two must change
// together.
const UUID kParent = *UUID::fromString("AAAAAAAA-0000-4000-8000-000000000001");
const UUID kVariant = *UUID::fromString("AAAAAAAA-0000-4000-8000-000000000002");
const UUID kOther = *UUID::fromString("AAAAAAAA-0000-4000-8000-000000000003");
const UUID kUnrelated = *UUID::fromString("AAAAAAAA-0000-4000-8000-000000000004");
// The slot record (0, 3, 5) and the timbre edit (3, 5) in projectWithVariant must name this same
// combi, or the starting project would already fail validation.
const PCGObjectAddress kCombi{PCGObjectKind::combi, 3, 5};

TEST(CombiVariantOrigin, StoredFormHasBothKeysAndNeedsThem) {
    const CombiVariantOrigin origin{kParent, kCombi};
    const json stored = origin;
    EXPECT_EQ(stored, json::parse(R"({"parentSourceID": "AAAAAAAA-0000-4000-8000-000000000001",
                                      "address": {"kind": "combi", "bankID": 3, "index": 5}})"));
    // Unknown keys are ignored when reading: the extra "note" changes neither the result nor its
    // equality with the origin.
    json withExtra = stored;
    withExtra["note"] = 1;
    EXPECT_EQ(withExtra.get<CombiVariantOrigin>(), origin);
    // Each key is tested alone, once absent and once null, so neither state may fall back to a
    // default value.
    for (const char* key : {"parentSourceID", "address"}) {
        json missing = stored;
        missing.erase(key);
        EXPECT_ANY_THROW(missing.get<CombiVariantOrigin>()) << key;
        json null = stored;
        null[key] = nullptr;
        EXPECT_ANY_THROW(null.get<CombiVariantOrigin>()) << key;
    }
}

TEST(CombiVariantError, EachCaseHasItsSentence) {
    EXPECT_EQ(CombiVariantError::invalidOrigin().description(),
              "Die Herkunft der Combi-Variante ist ungültig oder passt nicht zur gesicherten Quelle.");
    EXPECT_EQ(CombiVariantError::unsupportedSlot().description(),
              "Eine eigene Variante kann nur für einen übernommenen Combi-Slot angelegt werden.");
    EXPECT_EQ(CombiVariantError::staleProject().description(),
              "Das Projekt wurde inzwischen geändert. Bitte die Combi erneut öffnen.");
}

// Every source gets the same two fingerprints and an archive path. That makes any two of them a
// valid variant and parent pair until a row changes one side.
SourceVersion archivedSource(const UUID& id) {
    SourceVersion source;
    source.id = id;
    source.metadataFingerprint = "5e1f";
    source.locationHint = "Sources/" + id.toString() + "/files";
    source.archiveRelativePath = "Sources/" + id.toString() + "/files/Bank.PCG";
    source.contentFingerprint = "c0ffee";
    return source;
}

// A 542-byte set-list slot that plays an object of the given kind (0 combi, 1 program).
Bytes slotRecord(int kind, int bankID, int index) {
    return test::ProjectFixture::slotRecord("", {.kind = kind, .bankID = bankID, .index = index});
}

// The slot claims to come from the variant, which is what puts it under the check; callers change
// sourceID afterwards when they need a slot the check ignores.
DraftSlot variantSlot(Bytes raw) {
    DraftSlot slot;
    slot.id = UUID::random();
    slot.sourceID = kVariant;
    slot.rawSlot = std::move(raw);
    return slot;
}

// expectedTimbre only has the size of a timbre block; the validation tests vary the address of the
// edit, not its content.
CombiTimbreEdit variantTimbreEdit(std::int64_t bank, std::int64_t index) {
    CombiTimbreEdit edit;
    edit.sourceID = kVariant;
    edit.bank = bank;
    edit.index = index;
    edit.expectedTimbre = Bytes(test::PCGRecordFixture::kTimbreBlockBytes);
    edit.muted = true;
    return edit;
}

// The parent, its variant for combi 3/5 with one slot and one timbre edit of that combi, a spare source
// and an unrelated one whose slot and edit of other objects the check ignores.
KronosProject projectWithVariant() {
    KronosProject project;
    SourceVersion variant = archivedSource(kVariant);
    variant.combiVariant = CombiVariantOrigin{kParent, kCombi};
    project.sources = {archivedSource(kParent), variant, archivedSource(kOther), archivedSource(kUnrelated)};
    // A program in a slot of the variant would be refused, as one row below shows. Under
    // kUnrelated it must pass, so the check has to go by the slot's source.
    DraftSlot otherSlot = variantSlot(slotRecord(1, 0, 0));
    otherSlot.sourceID = kUnrelated;
    project.draftSetlists = {
        DraftSetlist{UUID::random(), "Set", {variantSlot(slotRecord(0, 3, 5)), otherSlot}, {}}};
    // Bank 9, index 9 is not the variant's combi either, so this edit passes only because its
    // source is kUnrelated.
    CombiTimbreEdit otherEdit = variantTimbreEdit(9, 9);
    otherEdit.sourceID = kUnrelated;
    project.combiEdits = {variantTimbreEdit(3, 5), otherEdit};
    return project;
}

// Returns a reference into the project so that a row can change the source in place. The ID must
// be present, because the search result is dereferenced directly, and adding to sources may
// invalidate the reference.
SourceVersion& source(KronosProject& project, const UUID& id) {
    return *std::find_if(project.sources.begin(), project.sources.end(),
                         [&](const SourceVersion& s) { return s.id == id; });
}

struct ProjectCase {
    const char* name;
    std::function<void(KronosProject&)> change;
};

// Every broken rule is reported as the same case, invalidOrigin, so only the row name in the trace
// tells which rule failed.
TEST(CombiVariant, ValidationRefusesEachBrokenRule) {
    const std::vector<ProjectCase> cases{
        {"parent missing",
         [](auto& p) { source(p, kVariant).combiVariant->parentSourceID = UUID::random(); }},
        {"parent is itself", [](auto& p) { source(p, kVariant).combiVariant->parentSourceID = kVariant; }},
        {"origin names a program",
         [](auto& p) { source(p, kVariant).combiVariant->address.kind = PCGObjectKind::program; }},
        {"origin in combi bank 14", [](auto& p) { source(p, kVariant).combiVariant->address.bankID = 14; }},
        {"origin index 128", [](auto& p) { source(p, kVariant).combiVariant->address.index = 128; }},
        {"metadata fingerprints differ", [](auto& p) { source(p, kVariant).metadataFingerprint = "other"; }},
        {"content fingerprints differ", [](auto& p) { source(p, kParent).contentFingerprint = "other"; }},
        {"variant without content fingerprint",
         [](auto& p) { source(p, kVariant).contentFingerprint.reset(); }},
        {"neither with content fingerprint",
         [](auto& p) {
             // With both fingerprints gone the two sides are equal again, yet the project is
             // refused: the content fingerprint must be present as well as equal.
             source(p, kVariant).contentFingerprint.reset(), source(p, kParent).contentFingerprint.reset();
         }},
        {"variant not archived", [](auto& p) { source(p, kVariant).archiveRelativePath.reset(); }},
        {"parent not archived", [](auto& p) { source(p, kParent).archiveRelativePath.reset(); }},
        {"parent a variant of another combi",
         [](auto& p) {
             // kOther exists, is archived and has matching fingerprints, so the parent's own
             // origin is sound. The only thing wrong is that parent and child name different
             // combis, 3/6 and 3/5.
             source(p, kParent).combiVariant = CombiVariantOrigin{kOther, {PCGObjectKind::combi, 3, 6}};
         }},
        {"two variants each other's parent",
         [](auto& p) {
             // kVariant already points to kParent, so this closes a loop of two in which every
             // address and fingerprint still matches.
             source(p, kParent).combiVariant = CombiVariantOrigin{kVariant, kCombi};
         }},
        {"cycle further up the chain",
         [](auto& p) {
             // The chain runs kVariant, kParent, kOther, kParent and never comes back to kVariant.
             // A walk that only watched for its starting source would not end here.
             source(p, kParent).combiVariant = CombiVariantOrigin{kOther, kCombi};
             source(p, kOther).combiVariant = CombiVariantOrigin{kParent, kCombi};
         }},
        {"slot playing another combi",
         [](auto& p) { p.draftSetlists[0].slots[0].rawSlot = slotRecord(0, 3, 6); }},
        {"slot playing a program",
         [](auto& p) { p.draftSetlists[0].slots[0].rawSlot = slotRecord(1, 3, 5); }},
        {"slot of 541 bytes", [](auto& p) { p.draftSetlists[0].slots[0].rawSlot.pop_back(); }},
        {"slot with index 128 in byte 26", [](auto& p) { p.draftSetlists[0].slots[0].rawSlot[26] = 128; }},
        {"slot with a direct combi of another bank",
         [](auto& p) {
             DraftSlot& slot = p.draftSetlists[0].slots[0];
             // The direct object names the right combi, 3/5, while the record names 4/5. A
             // matching direct object therefore does not excuse a record that plays something
             // else.
             slot.directObject = DirectSlotObject{kCombi, Bytes(7810)};
             slot.rawSlot = slotRecord(0, 4, 5);
         }},
        {"timbre edit of another combi", [](auto& p) { p.combiEdits[0].index = 6; }},
    };
    for (const ProjectCase& row : cases) {
        // A new project for each row keeps the damage of one row from causing the refusal expected
        // in the next.
        KronosProject project = projectWithVariant();
        row.change(project);
        SCOPED_TRACE(row.name);
        test::expectErrorCase<CombiVariantError>([&] { ProjectCombiVariant::validate(project); },
                                                 CombiVariantError::Case::invalidOrigin);
    }
}

TEST(CombiVariant, ValidationAcceptsVariantsThatKeepToTheirCombi) {
    const std::vector<ProjectCase> cases{
        {"one variant", [](auto&) {}},
        {"a slot playing a program of the variant directly",
         [](auto& p) {
             // A record that plays a program is refused in the test above when the slot has no
             // direct object. Here the direct object names the same program, 17/2, and the slot is
             // accepted.
             DraftSlot slot = variantSlot(slotRecord(1, 17, 2));
             slot.directObject = DirectSlotObject{{PCGObjectKind::program, 17, 2}, Bytes(4960)};
             p.draftSetlists[0].slots.push_back(slot);
         }},
        {"a variant of a variant of the same combi",
         [](auto& p) {
             // The new source descends from kVariant, which descends from kParent. A chain longer
             // than one step is allowed as long as every link names combi 3/5.
             SourceVersion second = archivedSource(UUID::random());
             second.combiVariant = CombiVariantOrigin{kVariant, kCombi};
             p.sources.push_back(second);
         }},
        {"no combi variant at all", [](auto& p) { source(p, kVariant).combiVariant.reset(); }},
    };
    for (const ProjectCase& row : cases) {
        KronosProject project = projectWithVariant();
        row.change(project);
        EXPECT_NO_THROW(ProjectCombiVariant::validate(project)) << row.name;
    }
}

} // namespace
} // namespace tessaro
