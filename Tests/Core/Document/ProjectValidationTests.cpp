/*
 * Breaks a valid project one rule at a time and checks which error validate() gives. Each test
 * starts from complete() or a default project, changes it and hands it to failureOf(), which runs
 * the validation several ways and demands the same outcome from all of them. Errors of six types
 * are carried in one variant, so a row can expect any of them and compare by value. Further tests
 * cover the order of the rules, values just inside the limits, long redirect chains and names read
 * from a padded record.
 */
#include "Document/CombiEditError.h"
#include "Document/CombiVariantError.h"
#include "Document/KronosProject.h"
#include "Document/PCGDraftSlotReader.h"
#include "Document/ProjectDocument.h"
#include "PCG/SoundEditError.h"
#include "PCG/TargetPlanError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <variant>

namespace tessaro {
namespace {

using test::ProjectFixture::complete;
using test::ProjectFixture::sourceSlot;

using ExpectedError = std::variant<ProjectError, TargetPlanError, SoundEditError, CombiEditError,
                                   CombiVariantError, SetlistSettingsError>;

// Whether the project's document reads back as the same project, `found` then holding what the reading
// found of its slots. A project broken in a way its document cannot hold or a load refuses reads back
// as no project.
bool readsBack(const KronosProject& project, DraftSlotFindings& found) {
    // Both encoding and decoding may throw, so both stand inside the try. After a false result the
    // findings may belong to a different or half-read project and must not be used.
    try {
        return ProjectDocument::decode(ProjectDocument::encode(project), found) == project;
    } catch (const std::exception&) {
        return false;
    }
}

// The error validate() throws, or nothing when the project passes; other exceptions fail the test. A
// validation told the verdict of the slots' own rule, as a load or a commit finds it while reading or
// writing every slot, must fail the same way; so must one told what a load found of each set list's
// slots, wherever the project's document reads back as the same project.
std::optional<ExpectedError> failureOf(const KronosProject& project) {
    // The types listed here are those of ExpectedError, in the same order. A further error type
    // has to be added in both places.
    const auto failure = [&](const std::function<void()>& validate) {
        return test::caughtError<ProjectError, TargetPlanError, SoundEditError, CombiEditError,
                                 CombiVariantError, SetlistSettingsError>(validate);
    };
    // Stays true for a project without slots. Once one slot has failed, the && skips the rule for
    // the remaining ones, since a single failure settles the verdict.
    bool slotsHold = true;
    for (const DraftSetlist& setlist : project.draftSetlists) {
        for (const DraftSlot& slot : setlist.slots) {
            slotsHold = slotsHold && KronosProject::slotHoldsOwnRule(slot);
        }
    }
    // The plain run sets the standard; the runs below are compared with it and not with the
    // expected error, so a difference between the ways of validating shows up by itself.
    const std::optional<ExpectedError> found = failure([&] { project.validate(); });
    const KronosProject::SlotRule known =
        slotsHold ? KronosProject::SlotRule::holds : KronosProject::SlotRule::broken;
    // The verdict passed in has to be the true one: it stands in for a check the caller has
    // already made on each slot.
    EXPECT_EQ(failure([&] { project.validate(known); }), found);
    EXPECT_EQ(failure([&] { project.validate(KronosProject::SlotRule::unchecked); }), found);
    DraftSlotFindings findings;
    // Many broken projects cannot be read back, for example when the load itself refuses them; for
    // those this last comparison is skipped.
    if (readsBack(project, findings)) {
        EXPECT_EQ(failure([&] { ProjectValidation::validate(project, findings); }), found);
    }
    return found;
}

// This and the next two helpers rely on the order of the sources in complete(): the base first,
// then the source of the slots and edits, then the combi variant. Reordering them there would make
// the rows below break something else.
const UUID& baseID(const KronosProject& p) {
    return p.sources[0].id;
}
const UUID& sourceID(const KronosProject& p) {
    return p.sources[1].id;
}
const UUID& variantID(const KronosProject& p) {
    return p.sources[2].id;
}
// The reference points into a vector and goes stale when draftSetlists grows, so call the helper
// again after a push_back and do not keep its result.
DraftSetlist& live(KronosProject& p) {
    return p.draftSetlists[0];
}
DraftSlot& piano(KronosProject& p) {
    return live(p).slots[0];
}
// The rows below dereference directObject of this slot without asking, so the second slot in
// complete() must have one.
DraftSlot& direct(KronosProject& p) {
    return live(p).slots[1];
}

using test::combi;
using test::program;

// One row of a table: a label shown on failure, a change that breaks the project in place, and the
// error this must lead to.
struct Rule {
    const char* rule;
    std::function<void(KronosProject&)> breakIt;
    ExpectedError expected;
};

const char* const kPinned =
    "Die Zielplanung enthält widersprüchliche oder nicht unterstützte Objektadressen. Bitte Quellen und "
    "Freigaben prüfen.";

TEST(ProjectValidation, ValidProjectWithEveryOptionalRecordPasses) {
    // The tables below mean something only if the unbroken project passes; otherwise a row could
    // report a fault that was there from the start.
    EXPECT_EQ(failureOf(complete()), std::nullopt);
    EXPECT_EQ(failureOf(KronosProject{}), std::nullopt);
    // The broken variants of this project below are validated with a load's findings too.
    DraftSlotFindings findings;
    ASSERT_TRUE(readsBack(complete(), findings));
    // The load must have left one finding for each set list, or the comparison in failureOf()
    // would run on incomplete findings.
    EXPECT_EQ(findings.setlists.size(), complete().draftSetlists.size());
}

// One broken rule per row, in the order the rules are checked.
TEST(ProjectValidation, EachBrokenRuleGivesItsError) {
    // The rows change as little as they can, because the first broken rule decides: a side effect
    // on an earlier rule would hide the one meant. Where a change would trip an earlier rule as
    // well, the row clears that away first.
    const std::vector<Rule> rules = {
        {"omitted slot twice", [](auto& p) { p.exportReview->omittedSlots.push_back(piano(p).id); },
         ProjectError::invalidDraftSlot()},
        {"omitted slot unknown", [](auto& p) { p.exportReview->omittedSlots.push_back(UUID::random()); },
         ProjectError::invalidDraftSlot()},
        {"too many tone choices",
         [](auto& p) {
             // n runs from 0 to 16,384, which gives 16,385 different keys, one more than the
             // 16,384 that still pass in BoundariesThatPass.
             for (int n = 0; n < 16'385; ++n) {
                 p.exportReview->toneChoices.emplace("t" + std::to_string(n), ToneReviewChoice::keep);
             }
         },
         ProjectError::invalidDraftSlot()},
        {"removed program twice", [](auto& p) { p.removedPrograms.push_back(program(22, 0)); },
         TargetPlanError::invalidAvailableAddress()},
        {"removed program in bank 16", [](auto& p) { p.removedPrograms = {program(16, 0)}; },
         TargetPlanError::invalidAvailableAddress()},
        {"removed program at index 128", [](auto& p) { p.removedPrograms = {program(30, 128)}; },
         TargetPlanError::invalidAvailableAddress()},
        {"removed combi among programs", [](auto& p) { p.removedPrograms = {combi(8, 1)}; },
         TargetPlanError::invalidAvailableAddress()},
        {"removed programs without base", [](auto& p) { p.fullSetBaseSourceID.reset(); },
         TargetPlanError::invalidAvailableAddress()},
        {"sound edit of a removed base program",
         [](auto& p) {
             // The copied edit is moved to the base and to program(22, 0), which the project lists
             // as removed. An edit of a sound that will not be there is refused as an address
             // error, not as a sound error.
             SoundControlEdit edit = p.soundEdits[0];
             edit.sourceID = baseID(p);
             edit.address = program(22, 0);
             p.soundEdits.push_back(edit);
         },
         TargetPlanError::invalidAvailableAddress()},
        {"schema 21", [](auto& p) { p.schemaVersion = 21; }, ProjectError::unsupportedSchema(21)},
        {"secondary library on an unknown base",
         [](auto& p) { p.secondaryLibrary->baseSourceID = UUID::random(); },
         TargetPlanError::invalidPinnedAddress()},
        {"secondary library on another base", [](auto& p) { p.secondaryLibrary->baseSourceID = sourceID(p); },
         ProjectError::sourceVersionMismatch()},
        {"library target twice",
         [](auto& p) {
             // The copy keeps the target but gets another slot, so the two entries clash only in
             // where they want to go.
             LibraryEntry entry = p.libraryEntries[0];
             entry.slot = sourceSlot(sourceID(p), "Other", 0, 0, {1, 0, 9});
             p.libraryEntries.push_back(entry);
         },
         TargetPlanError::invalidPinnedAddress()},
        {"library combi target for a program", [](auto& p) { p.libraryEntries[0].target = combi(7, 0); },
         TargetPlanError::invalidPinnedAddress()},
        {"library slot of an unknown source",
         [](auto& p) { p.libraryEntries[0].slot.sourceID = UUID::random(); },
         TargetPlanError::invalidPinnedAddress()},
        {"relocation original twice",
         [](auto& p) {
             p.libraryRelocations.push_back({program(18, 0), program(18, 2)});
         },
         TargetPlanError::invalidPinnedAddress()},
        {"relocation into a preset bank", [](auto& p) { p.libraryRelocations[0].target = program(0, 1); },
         TargetPlanError::invalidPinnedAddress()},
        {"redirect of one object twice",
         [](auto& p) {
             // The replacement is changed so that the two redirects are not identical; naming the
             // same original twice is enough to be refused.
             LibraryRedirect again = p.libraryRedirects[0];
             again.replacement.address = program(0, 7);
             p.libraryRedirects.push_back(again);
         },
         TargetPlanError::invalidPinnedAddress()},
        {"removed combi twice", [](auto& p) { p.removedCombis.push_back(combi(8, 0)); },
         TargetPlanError::invalidPinnedAddress()},
        {"entry and relocation on one target",
         [](auto& p) { p.libraryRelocations[0].target = p.libraryEntries[0].target; },
         TargetPlanError::invalidPinnedAddress()},
        {"redirect of one base object by its id and by default",
         [](auto& p) {
             // A redirect without a source means the base. Both lines therefore speak of
             // program(0, 9) on the base, once by id and once by default, and must be seen as the
             // same original.
             p.libraryRedirects.push_back({baseID(p), program(0, 9), {sourceID(p), program(0, 7)}});
             p.libraryRedirects.push_back({std::nullopt, program(0, 9), {sourceID(p), program(0, 8)}});
         },
         TargetPlanError::invalidPinnedAddress()},
        {"redirect to another kind", [](auto& p) { p.libraryRedirects[0].replacement.address = combi(0, 6); },
         TargetPlanError::invalidPinnedAddress()},
        {"redirect of an address no bank holds", [](auto& p) { p.libraryRedirects[0].original = program(6, 300); },
         TargetPlanError::invalidPinnedAddress()},
        {"redirect without source or base",
         [](auto& p) {
             // The removed programs go as well, because removed programs without a base are
             // refused earlier, with invalidAvailableAddress.
             p.libraryRedirects[0].sourceID.reset();
             p.removedPrograms.clear();
             p.fullSetBaseSourceID.reset();
         },
         TargetPlanError::invalidPinnedAddress()},
        {"redirect to an unknown source",
         [](auto& p) { p.libraryRedirects[0].replacement.sourceID = UUID::random(); },
         TargetPlanError::invalidPinnedAddress()},
        {"removed program among combis", [](auto& p) { p.removedCombis = {program(22, 1)}; },
         TargetPlanError::invalidPinnedAddress()},
        {"redirect cycle",
         [](auto& p) {
             // Sends program(0, 6) back to program(0, 5) on the same source, which closes a loop
             // with the redirect already in the project.
             p.libraryRedirects.push_back({sourceID(p), program(0, 6), {sourceID(p), program(0, 5)}});
         },
         TargetPlanError::invalidPinnedAddress()},
        {"base with an empty target", [](auto& p) { p.emptyTarget = true; },
         ProjectError::sourceVersionMismatch()},
        {"base not archived", [](auto& p) { p.sources[0].archiveRelativePath.reset(); },
         ProjectError::sourceVersionMismatch()},
        {"profile without fingerprint", [](auto& p) { p.externalLibraryProfile->targetFingerprint.clear(); },
         SoundEditError::invalidSettings()},
        {"sound edit twice", [](auto& p) { p.soundEdits.push_back(p.soundEdits[0]); },
         SoundEditError::invalidSettings()},
        {"sound edit with a short record", [](auto& p) { p.soundEdits[0].expectedRecord.pop_back(); },
         SoundEditError::invalidSettings()},
        {"sound edit of an unknown source", [](auto& p) { p.soundEdits[0].sourceID = UUID::random(); },
         ProjectError::missingSource()},
        {"effect of an unknown donor",
         [](auto& p) { (*p.soundEdits[0].settings.effectOverrides)[0].donorSourceID = UUID::random(); },
         ProjectError::missingSource()},
        {"variant edits a combi not its own",
         [](auto& p) {
             // The edit is made well-formed in all other respects: the record has the size of a
             // combi and the settings are read from that same record. What remains wrong is that
             // the variant is edited at an address that is not its own combi.
             SoundControlEdit edit;
             edit.sourceID = variantID(p);
             edit.address = combi(0, 1);
             edit.expectedRecord =
                 test::SoundRecordFixture::recordWithSettings(test::PCGLayout::kCombiRecordBytes);
             edit.settings = SoundCommonSettings::read(edit.expectedRecord);
             p.soundEdits.push_back(edit);
         },
         CombiVariantError::invalidOrigin()},
        {"combi edit twice", [](auto& p) { p.combiEdits.push_back(p.combiEdits[0]); },
         CombiEditError::invalidEdit()},
        {"combi edit setting nothing", [](auto& p) { p.combiEdits[0].volume.reset(); },
         CombiEditError::invalidEdit()},
        {"combi edit of an unknown source", [](auto& p) { p.combiEdits[0].sourceID = UUID::random(); },
         ProjectError::missingSource()},
        {"source twice", [](auto& p) { p.sources.push_back(p.sources[1]); }, ProjectError::duplicateSource()},
        {"variant of an unknown parent",
         [](auto& p) { p.sources[2].combiVariant->parentSourceID = UUID::random(); },
         CombiVariantError::invalidOrigin()},
        {"resource id twice",
         [](auto& p) {
             // A new address gives the copy an identity of its own, so that only the repeated id
             // is at fault. The later row on resource identity does the reverse.
             Resource copy = p.resources[1];
             copy.originalAddress = "0/9";
             p.resources.push_back(copy);
         },
         ProjectError::duplicateResource()},
        {"root id twice", [](auto& p) { p.roots.push_back(p.roots[0]); }, ProjectError::duplicateRoot()},
        {"resource identity twice",
         [](auto& p) {
             // A new id rules out the duplicate id error; source, kind and address stay the same,
             // and those make up the identity.
             Resource copy = p.resources[1];
             copy.id = UUID::random();
             p.resources.push_back(copy);
         },
         ProjectError::duplicateResourceIdentity()},
        {"resource of an unknown source", [](auto& p) { p.resources[1].sourceID = UUID::random(); },
         ProjectError::missingSource()},
        {"root on a missing resource", [](auto& p) { p.roots[0].resourceID = UUID::random(); },
         ProjectError::missingResource()},
        {"dangling dependency", [](auto& p) { p.dependencies[0].requiredID = UUID::random(); },
         ProjectError::missingDependencyEndpoint()},
        {"set-list settings out of range", [](auto& p) { live(p).settings->inputTrim = 100; },
         SetlistSettingsError::invalidValue()},
        {"set list twice",
         [](auto& p) {
             // Name and slots differ from the first set list; the id alone is the duplicate.
             p.draftSetlists.push_back(DraftSetlist{live(p).id, "Other", {}, {}});
         },
         ProjectError::duplicateDraftSetlist()},
        {"129 set lists",
         [](auto& p) {
             // Fills up to 129, one past the limit of 128. Each set list gets a random id so that
             // the duplicate rule does not answer first.
             while (p.draftSetlists.size() < 129) {
                 p.draftSetlists.push_back(DraftSetlist{UUID::random(), "Init Set List", {}, {}});
             }
         },
         ProjectError::draftSetlistFull()},
        {"129 slots",
         [](auto& p) {
             // One slot more than the 128 that still pass in BoundariesThatPass.
             while (live(p).slots.size() < 129) {
                 live(p).slots.push_back(sourceSlot(sourceID(p), "Pad", 0, 1));
             }
         },
         ProjectError::draftSetlistFull()},
        {"two slots at one position", [](auto& p) { direct(p).targetPosition = 0; },
         ProjectError::invalidDraftPosition()},
        {"position 128", [](auto& p) { direct(p).targetPosition = 128; },
         ProjectError::invalidDraftPosition()},
        {"blank set-list name", [](auto& p) { live(p).name = " \t\n\u00A0\r\n "; },
         ProjectError::invalidDraftSetlistName()},
        {"slot id twice across set lists",
         [](auto& p) {
             // The slot appears once in each of two set lists, so slot ids have to be unique
             // across the project and not just within a list.
             p.draftSetlists.push_back(DraftSetlist{UUID::random(), "Other", {piano(p)}, {}});
         },
         ProjectError::duplicateDraftSlot()},
        {"samples root on a program resource", [](auto& p) { p.roots[0].resourceID = p.resources[1].id; },
         ProjectError::missingDraftSlot()},
        {"samples root on a slot of another source", [](auto& p) { p.resources[0].sourceID = baseID(p); },
         ProjectError::missingDraftSlot()},
        {"slot of an unknown source", [](auto& p) { direct(p).sourceID = UUID::random(); },
         ProjectError::missingSource()},
        {"source slot number 128", [](auto& p) { piano(p).sourceSlot = 128; },
         ProjectError::invalidDraftSlot()},
        {"direct slot naming another object", [](auto& p) { direct(p).directObject->address.index = 4; },
         ProjectError::invalidDraftSlot()},
        {"direct object in an unreadable bank", [](auto& p) { direct(p).directObject->address.bankID = 6; },
         ProjectError::invalidDraftSlot()},
        {"short slot record", [](auto& p) { piano(p).rawSlot.pop_back(); }, ProjectError::invalidDraftSlot()},
        {"name in another letter case", [](auto& p) { piano(p).name = "PIANO"; },
         ProjectError::invalidDraftSlot()},
        {"hold time 61 seconds",
         [](auto& p) { piano(p).rawSlot[test::PCGLayout::kSlotControlOffset + 3] = 61; },
         ProjectError::invalidDraftSlot()},
    };
    for (const Rule& rule : rules) {
        // A new project for each row keeps the damage of one rule from reaching the next.
        KronosProject project = complete();
        rule.breakIt(project);
        const std::optional<ExpectedError> failure = failureOf(project);
        // Ends the test here when nothing was thrown, because the next line dereferences the
        // optional.
        ASSERT_TRUE(failure.has_value()) << rule.rule;
        EXPECT_EQ(*failure, rule.expected) << rule.rule;
    }
}

TEST(ProjectValidation, SentencesOfTheRulesOwnErrors) {
    EXPECT_EQ(TargetPlanError::invalidPinnedAddress().description(), kPinned);
    EXPECT_EQ(TargetPlanError::invalidAvailableAddress().description(),
              "Die Zielfreigabe enthält ungültige oder doppelte Bankplätze.");
    EXPECT_EQ(ProjectError::unsupportedSchema(21).description(),
              "Diese Projektversion wird noch nicht unterstützt.");
}

// Each project here breaks two rules at once, so the error returned shows which check comes first.
TEST(ProjectValidation, TheFirstBrokenRuleDecides) {
    KronosProject schemaAndRemoved = complete();
    // The removed programs are checked before the schema version, so an old schema is not what
    // gets reported.
    schemaAndRemoved.schemaVersion = 21;
    schemaAndRemoved.removedPrograms.push_back(program(22, 0));
    EXPECT_EQ(failureOf(schemaAndRemoved), ExpectedError(TargetPlanError::invalidAvailableAddress()));

    KronosProject blankNameAndClash = complete();
    // Slot positions are checked before the set list's name, and the name in turn before the
    // contents of the slots, as the third project shows.
    live(blankNameAndClash).name = " ";
    direct(blankNameAndClash).targetPosition = 0;
    EXPECT_EQ(failureOf(blankNameAndClash), ExpectedError(ProjectError::invalidDraftPosition()));

    KronosProject blankNameAndBadSlot = complete();
    live(blankNameAndBadSlot).name = " ";
    piano(blankNameAndBadSlot).name = "Other";
    EXPECT_EQ(failureOf(blankNameAndBadSlot), ExpectedError(ProjectError::invalidDraftSetlistName()));

    // Thousands of sound edits are checked on several threads; the first broken edit in the list still
    // decides, though a later one breaks a rule that comes earlier in each edit's checks.
    KronosProject manyEdits = complete();
    const SoundControlEdit edit = manyEdits.soundEdits[0];
    // 14 banks of 128 indexes give 1,792 addresses. The address of the copied edit is skipped,
    // since a second edit of the same sound would be refused.
    for (std::int64_t bank : {0, 1, 2, 3, 4, 5, 17, 18, 19, 20, 21, 22, 23, 24}) {
        for (std::int64_t index = 0; index < 128; ++index) {
            if (program(bank, index) != edit.address) {
                manyEdits.soundEdits.push_back(edit);
                manyEdits.soundEdits.back().address = program(bank, index);
            }
        }
    }
    // Guards the fixed indexes 500 and 1,500 used below; with fewer edits the second one would lie
    // outside the vector.
    ASSERT_GT(manyEdits.soundEdits.size(), 1'500u);
    EXPECT_EQ(failureOf(manyEdits), std::nullopt);
    // Edit 500 fails with invalidSettings, while edit 1,500 would give missingSource. The result
    // must not depend on which thread finishes first.
    manyEdits.soundEdits[500].expectedRecord.pop_back();
    manyEdits.soundEdits[1'500].sourceID = UUID::random();
    EXPECT_EQ(failureOf(manyEdits), ExpectedError(SoundEditError::invalidSettings()));
}

TEST(ProjectValidation, BoundariesThatPass) {
    KronosProject project = complete();
    // Cleared first so that exactly 16,384 choices remain, the largest number allowed.
    project.exportReview->toneChoices.clear();
    for (int n = 0; n < 16'384; ++n) {
        project.exportReview->toneChoices.emplace("t" + std::to_string(n), ToneReviewChoice::keep);
    }
    // Index 127 is the last one in a bank; 128 is refused in the table above.
    project.removedPrograms = {program(30, 127)};
    // A library entry may reuse a draft slot's id: library slots are not draft slots.
    project.libraryEntries[0].slot.id = piano(project).id;
    project.exportReview->omittedSlots = {piano(project).id};
    // Same source and original address under another kind is another resource.
    Resource combiResource = project.resources[1];
    combiResource.id = UUID::random();
    combiResource.kind = Resource::kCombiKind;
    project.resources.push_back(combiResource);
    EXPECT_EQ(failureOf(project), std::nullopt);

    KronosProject full = complete();
    // Cuts the list down to its first slot and then fills it to exactly 128, the fullest set list
    // that passes.
    live(full).slots.resize(1);
    while (live(full).slots.size() < 128) {
        live(full).slots.push_back(sourceSlot(sourceID(full), "Pad", 0, 1));
    }
    EXPECT_EQ(failureOf(full), std::nullopt);
}

// A long chain of redirects, each from its own source to the next one's, asks for the sources in
// batches and follows the chain over numbers: an unknown source or a loop anywhere in it is still found.
TEST(ProjectValidation, LongRedirectChainsAreCheckedThroughout) {
    constexpr std::size_t kRedirects = 3'000; // several groups of the batch tables
    KronosProject chained = complete();
    std::vector<UUID> sources;
    for (std::size_t index = 0; index < kRedirects; ++index) {
        sources.push_back(UUID::random());
        // The three values are the id, the metadata fingerprint and the location hint; the
        // optionals stay absent. Without an entry here each link of the chain would name an
        // unknown source.
        chained.sources.push_back({sources.back(), "chain " + std::to_string(index), "/chain"});
    }
    // The base goes in as one more entry, so the list is one longer than the chain and
    // sources[index + 1] is valid for the last redirect, which ends on the base.
    sources.push_back(baseID(chained));
    for (std::size_t index = 0; index < kRedirects; ++index) {
        // Bank and index stay the same along the chain; only the source changes. Link 0 leads from
        // sources[0] to sources[1], link 2,999 from sources[2999] to the base.
        chained.libraryRedirects.push_back(
            {sources[index], program(3, 3), {sources[index + 1], program(3, 3)}});
    }
    // Skips the redirects that complete() already holds, so that first is the start of the new
    // chain.
    const std::size_t first = chained.libraryRedirects.size() - kRedirects;
    // In the third row the first redirect loses its source and so starts at the base. The chain
    // also ends at the base on the same address, which turns all 3,000 links into one loop. The
    // other two rows put an unknown source on the far side of a late redirect and on the near side
    // of the last one.
    const std::vector<Rule> rules = {
        {"a late redirect to an unknown source",
         [&](auto& p) { p.libraryRedirects[first + 2'500].replacement.sourceID = UUID::random(); },
         TargetPlanError::invalidPinnedAddress()},
        {"the last redirect from an unknown source",
         [&](auto& p) { p.libraryRedirects.back().sourceID = UUID::random(); },
         TargetPlanError::invalidPinnedAddress()},
        {"the first redirect on the base by default, where the chain ends",
         [&](auto& p) { p.libraryRedirects[first].sourceID.reset(); }, TargetPlanError::invalidPinnedAddress()},
    };
    // The intact chain must pass, so that length alone is not taken for a loop.
    EXPECT_EQ(failureOf(chained), std::nullopt);
    for (const Rule& rule : rules) {
        KronosProject broken = chained;
        rule.breakIt(broken);
        EXPECT_EQ(failureOf(broken), std::optional<ExpectedError>(rule.expected)) << rule.rule;
    }
}

// The stored name is compared with the record's name as the set-list reader reads it, so a slot taken
// from a file whose name is padded with spaces and Latin-1 no-break spaces is not refused.
TEST(ProjectValidation, SlotImportedFromAPaddedNameIsAccepted) {
    test::TemporaryDirectory folder;
    test::PCGFixture fixture = test::PCGFixture::minimal();
    // Zero-filled, so the bytes behind the name stay 0. The padded text takes 11 of the 24: two
    // before the five letters of Piano and four after them.
    std::array<std::uint8_t, 24> field{};
    const std::string padded = "\xA0 Piano \xA0\t\xA0";
    std::copy(padded.begin(), padded.end(), field.begin());
    fixture.setSlotNameField(0, 4, field);
    const auto pcg = fixture.write(folder.path());

    KronosProject project = complete();
    // Reads the slot at index 4, the one whose name field was set above.
    const PCGSlotSummary summary = PCGSetListReader::read(pcg).at(4);
    DraftSlot imported = PCGSetListReader::draftSlot(summary, sourceID(project), pcg);
    EXPECT_EQ(imported.name, "Piano");
    live(project).slots.push_back(imported);

    // The draft slot holds the trimmed name while its raw record still holds the padding;
    // validation has to trim the record's name in the same way for the two to match.
    EXPECT_EQ(failureOf(project), std::nullopt);

    // Only the name from the record is trimmed. A stored name that carries a no-break space itself
    // does not equal "Piano" and is refused.
    live(project).slots.back().name = "\u00A0Piano";
    EXPECT_EQ(failureOf(project), ExpectedError(ProjectError::invalidDraftSlot()));
}

} // namespace
} // namespace tessaro
