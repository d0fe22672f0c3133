/*
 * Drives the edits that copy, move and remove wave sequences and drum kits in a whole set, and
 * checks the drag text that carries such a request. The fixture keeps a project file on disk and a
 * loaded copy in memory. A request is previewed against the loaded copy, the preview is applied to
 * the file, and the copy is then reloaded, so that the next preview starts from the new state.
 * Refusals are checked by their exact sentence, and several also by comparing the file's bytes
 * before and after. Places are written as bank:index, such as 2:3.
 */
#include "Library/LibraryEditor.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "TargetLibrary/SecondaryLibraryApply.h"
#include "TargetLibrary/SecondaryLibraryRequest.h"
#include "Tests/Support/HostileDocuments.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/WholeSetProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace Record = test::PCGRecordFixture;

using test::kitAt;
using test::sequenceAt;

// A source of user wave sequences and drum kits, "Wave B" (one step of ROM multisample 3) and "Kit B" at
// bank 1 index 4.
test::PCGFixture otherSource() {
    test::PCGFixture fixture = test::soundBankFixture({17}, {7});
    fixture.addWaveSequenceBank(1).addDrumKitBank(1);
    fixture.setWaveSequenceName(1, 4, "Wave B").setDrumKitName(1, 4, "Kit B");
    test::PCGSecondaryFixture::setWaveSequenceStep(fixture.waveSequenceRecord(1, 4), 0,
                                                  test::PCGSecondaryFixture::kROMBank, 3);
    return fixture;
}

// A whole-set workspace over secondaryLibraryBase() with the opened sources "OTHER.PCG" and
// "SPARE.PCG", and released wave sequences U-B 003–004 and drum kits U-B 000 and U-A 015.
class SecondaryLibraryEditTest : public testing::Test {
protected:
    // Takes the base as a parameter because the workspace is opened from it right here. A derived
    // fixture that needs a different base has to pass it in, as later changes to the PCG fixture
    // would not reach the file.
    explicit SecondaryLibraryEditTest(const test::PCGFixture& baseFixture = test::secondaryLibraryBase())
        : projectURL(test::openWholeSet(folder.path(), baseFixture)) {
        for (const char* name : {"Other", "Spare"}) {
            fs::create_directories(folder / name);
        }
        other = test::SourceFolderFixture::opened(otherSource().write(folder / "Other", "OTHER.PCG"));
        spare = test::SourceFolderFixture::opened(otherSource().write(folder / "Spare", "SPARE.PCG"));
        test::changeProject(projectURL, [&](KronosProject& project) {
            project.sources.push_back(other);
            project.sources.push_back(spare);
            // The slots are listed out of order on purpose, 2:0 before 1:15. This shows that a
            // proposal does not simply take the first entry, and that an edit leaves the list
            // sorted.
            project.exportSettings->secondaryAddresses = {kitAt(2, 0), kitAt(1, 15), sequenceAt(2, 3), sequenceAt(2, 4)};
        });
        // The changes above went into the file only. Without this call the members project and
        // base would still be unset.
        reload();
    }

    // Refreshes project and base together, since base is derived from the loaded project and would
    // otherwise describe an earlier state.
    void reload() {
        project = ProjectStore::load(projectURL);
        base = LibraryEditor::base(project);
    }

    // Raw bytes of the project file, so a test can show that a refused or empty edit wrote nothing
    // at all.
    Bytes document() const { return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes); }

    // The address is the object's place in its source file, and physicalSource is where it now
    // lies in the target. They differ after a move: a base object from 2:9 that was moved to 2:4
    // is requested with 2:9 and 2:4. Copies leave physicalSource empty. The source must have a
    // path hint, because it is dereferenced here.
    SecondaryLibraryRequest request(LibraryEditMode mode, const SourceVersion& source,
                                    const PCGSecondaryAddress& address,
                                    std::optional<PCGSecondaryAddress> physicalSource = std::nullopt) const {
        return {project.id, source.id, *source.pcgLocationHint, address, physicalSource, mode, std::nullopt};
    }

    // Runs preview, apply and reload in that order. If preview or apply throws, the reload is
    // skipped and the members keep the state from before the edit.
    void edit(const SecondaryLibraryRequest& made, std::optional<PCGSecondaryAddress> target,
              LibraryConflictChoice choice = LibraryConflictChoice::overwrite) {
        SecondaryLibraryEditor::apply(SecondaryLibraryEditor::preview(made, target, project), choice,
                                      projectURL);
        reload();
    }

    // Valid only once the loaded project has a secondary library, for instance after a successful
    // edit, because the optional is dereferenced unchecked.
    const SecondaryLibraryState& state() const { return *project.secondaryLibrary; }

    // Checks what has to hold after an edit. The released slots are sorted by kind name and then
    // by slot number, each added object sits in a released slot, and no relocated base object
    // does.
    void expectReleasedRule() const {
        const std::vector<PCGSecondaryAddress>& released = project.exportSettings->secondaryAddresses;
        EXPECT_TRUE(std::ranges::is_sorted(released, [](const auto& left, const auto& right) {
            return std::make_pair(toString(left.kind), left.numericIndex()) <
                   std::make_pair(toString(right.kind), right.numericIndex());
        }));
        for (const SecondaryLibraryEntry& entry : state().entries) {
            EXPECT_NE(std::ranges::find(released, entry.target), released.end()) << entry.target.index;
        }
        for (const SecondaryLibraryRelocation& relocation : state().relocations) {
            EXPECT_EQ(std::ranges::find(released, relocation.target), released.end())
                << relocation.target.index;
        }
    }

    // Must stay declared before projectURL. Members are initialized in declaration order, and the
    // initializer of projectURL already writes into this folder.
    test::TemporaryDirectory folder;
    fs::path projectURL;
    SourceVersion other;
    SourceVersion spare;
    KronosProject project;
    SourceVersion base;
};

TEST_F(SecondaryLibraryEditTest, APreviewProposesTheLowestFreeSlotOfItsKindAndCountsUsesAsOccupied) {
    const SecondaryLibraryPreview copy =
        SecondaryLibraryEditor::preview(request(LibraryEditMode::copy, other, kitAt(1, 4)), kitAt(2, 0), project);
    EXPECT_EQ(copy.proposedFree, kitAt(1, 15)); // flat 55 before flat 56
    // No program uses the kit at 2:0, so the target counts as free.
    EXPECT_FALSE(copy.occupied);
    EXPECT_EQ(copy.sourceName, "Kit B");
    EXPECT_EQ(copy.sourceFingerprint, other.metadataFingerprint);

    // The used base wave sequence is occupied, and never proposed for itself.
    const SecondaryLibraryPreview remove = SecondaryLibraryEditor::preview(
        request(LibraryEditMode::remove, base, sequenceAt(1, 0), sequenceAt(1, 0)), std::nullopt, project);
    // One program zone uses the sequence at 1:0, and that single reference is enough to make it
    // occupied.
    EXPECT_TRUE(remove.occupied);
    ASSERT_EQ(remove.references.size(), 1u);
    EXPECT_EQ(remove.references[0].detail, "Program U-A 005 · OSC 1 · Zone 1");
    // A removal has no target, yet a free slot of the same kind is still proposed. The released
    // sequence slots are 2:3 and 2:4, and the lower one wins.
    EXPECT_EQ(remove.proposedFree, sequenceAt(2, 3));

    const std::string slotText = "Die Zielfreigabe enthält ungültige oder doppelte Bankplätze.";
    const std::string staleText = "Das Zielset hat sich seit der Prüfung geändert. Bitte die Aktion mit dem "
                                  "aktuellen Stand erneut starten.";
    SecondaryLibraryRequest foreign = request(LibraryEditMode::copy, other, kitAt(1, 4));
    foreign.projectID = UUID::random();
    // The first three rows fail on the target: none given, a slot in bank 0, and a sequence slot
    // for a drum kit. The next carries another project's id. The move after it claims that the
    // object from 1:1 now lies at 1:2, which the loaded project does not confirm.
    const struct {
        SecondaryLibraryRequest request;
        std::optional<PCGSecondaryAddress> target;
        std::string sentence;
    } refused[] = {
        {request(LibraryEditMode::copy, other, kitAt(1, 4)), std::nullopt, slotText},
        {request(LibraryEditMode::copy, other, kitAt(1, 4)), kitAt(0, 3), slotText},
        {request(LibraryEditMode::copy, other, kitAt(1, 4)), sequenceAt(2, 3), slotText},
        {foreign, kitAt(2, 0), staleText},
        {request(LibraryEditMode::move, base, sequenceAt(1, 1), sequenceAt(1, 2)), sequenceAt(2, 3), staleText},
        {request(LibraryEditMode::remove, base, sequenceAt(0, 1), sequenceAt(0, 1)), std::nullopt, staleText},
    };
    for (const auto& row : refused) {
        EXPECT_EQ(
            test::caughtSentence([&] { SecondaryLibraryEditor::preview(row.request, row.target, project); }),
            row.sentence);
    }
}

TEST_F(SecondaryLibraryEditTest, DeletingAUsedObjectNeedsItsUsesSwitchedOff) {
    const SecondaryLibraryRequest removal = request(LibraryEditMode::remove, base, sequenceAt(1, 0), sequenceAt(1, 0));
    const Bytes before = document();
    // The default choice, overwrite, does not cover a used object. The preview itself accepts this
    // request, so the refusal comes from apply, before anything is written.
    EXPECT_EQ(test::caughtSentence([&] { edit(removal, std::nullopt); }),
              "Diese Ressource wird noch verwendet. Verwendungen zuerst deaktivieren oder abbrechen.");
    EXPECT_EQ(document(), before);

    edit(removal, std::nullopt, LibraryConflictChoice::clearReferences);
    // The use is recorded by the program that held it and the object it pointed to, so it is known
    // which reference was switched off.
    EXPECT_EQ(state().disabledUses,
              (std::vector<SecondaryDisabledUse>{{{base.id, test::program(17, 5)}, sequenceAt(1, 0)}}));
    EXPECT_EQ(state().removed, (std::vector{sequenceAt(1, 0)}));
    // Slot 1:0 was not among the four released at the start. Removing its object released it.
    EXPECT_NE(std::ranges::find(project.exportSettings->secondaryAddresses, sequenceAt(1, 0)),
              project.exportSettings->secondaryAddresses.end());
    expectReleasedRule();
}

TEST_F(SecondaryLibraryEditTest, CopiesGetSourcesOfTheirOwnAndMovesKeepOneRecordPerObject) {
    // Two copies of one object: two source versions, the first redirected to the second.
    const std::size_t sources = project.sources.size();
    edit(request(LibraryEditMode::copy, other, sequenceAt(1, 4)), sequenceAt(2, 3));
    // Kept by value, because the next edit reloads the project and replaces the entries this one
    // is read from.
    const SecondaryLibraryID first = state().entries.at(0).identity;
    edit(request(LibraryEditMode::copy, other, sequenceAt(1, 4)), sequenceAt(2, 3));
    // The second copy takes over slot 2:3, so the entry of the first is replaced and not joined by
    // another.
    ASSERT_EQ(state().entries.size(), 1u);
    const SecondaryLibraryID second = state().entries[0].identity;
    EXPECT_NE(first.sourceID, second.sourceID);
    EXPECT_NE(first.sourceID, other.id);
    // Each copy added a source of its own, and the source of the replaced copy stays in the
    // project.
    EXPECT_EQ(project.sources.size(), sources + 2);
    // The base object at 2:3 is listed as removed once, although two copies have landed on its
    // slot.
    EXPECT_EQ(state().removed, (std::vector{sequenceAt(2, 3)}));
    // Both redirects lead straight to the second copy. The base object is not sent through the
    // first one, so following a redirect takes a single step.
    EXPECT_EQ(state().redirects,
              (std::vector<SecondaryLibraryRedirect>{{{base.id, sequenceAt(2, 3)}, second}, {first, second}}));
    expectReleasedRule();

    // A base object moved twice keeps one relocation; its old slot is released, its new one not.
    edit(request(LibraryEditMode::move, base, sequenceAt(2, 9), sequenceAt(2, 9)), sequenceAt(2, 4));
    const Bytes moved = document();
    // The object is still named by its file address 2:9, while its present place is now 2:4, the
    // same as the target.
    edit(request(LibraryEditMode::move, base, sequenceAt(2, 9), sequenceAt(2, 4)), sequenceAt(2, 4));
    EXPECT_EQ(document(), moved) << "a move onto its own slot writes nothing";
    edit(request(LibraryEditMode::move, base, sequenceAt(2, 9), sequenceAt(2, 4)), sequenceAt(2, 10));
    // The relocation runs from the original place 2:9 directly to 2:10, and the stop at 2:4 leaves
    // no trace in it.
    EXPECT_EQ(state().relocations, (std::vector<SecondaryLibraryRelocation>{{sequenceAt(2, 9), sequenceAt(2, 10)}}));
    // The added object's entry follows it.
    SourceVersion clone = other;
    // An added object is identified by the source made for its copy together with its address in
    // the file, 1:4. The id of the source it was copied from would not lead to this entry.
    clone.id = second.sourceID;
    // Slot 2:4 can be used again because the base object has moved on to 2:10.
    edit(request(LibraryEditMode::move, clone, sequenceAt(1, 4), sequenceAt(2, 3)), sequenceAt(2, 4));
    ASSERT_EQ(state().entries.size(), 1u);
    EXPECT_EQ(state().entries[0].target, sequenceAt(2, 4));
    expectReleasedRule();
}

TEST_F(SecondaryLibraryEditTest, ACopyMeetingAChangedSourceLeavesNothingBehind) {
    const SecondaryLibraryPreview preview =
        SecondaryLibraryEditor::preview(request(LibraryEditMode::copy, other, kitAt(1, 4)), kitAt(2, 0), project);
    // The changed file is the spare source, not the one being copied. Apply must refuse all the
    // same, and the change comes after the preview so that only apply can notice it.
    test::changeOneByte(*spare.pcgLocationHint, 20);
    const Bytes before = document();
    // Names of everything in the Sources folder beside the project file. They are sorted because a
    // directory iterator gives no fixed order, which would make two listings hard to compare.
    const auto listing = [&] {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(projectURL.parent_path() / "Sources")) {
            names.push_back(entry.path().filename());
        }
        std::ranges::sort(names);
        return names;
    };
    // Taken before apply, so that whatever the failed copy leaves in the folder shows up as a
    // difference.
    const std::vector<fs::path> sources = listing();
    EXPECT_EQ(test::caughtSentence([&] {
                  SecondaryLibraryEditor::apply(preview, LibraryConflictChoice::overwrite, projectURL);
              }),
              "Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.");
    EXPECT_EQ(document(), before);
    // The copied source's own archive, made to clone it, stays for its next use; the clone goes.
    std::vector<fs::path> after = listing();
    std::erase(after, fs::path(other.id.toString()));
    EXPECT_EQ(after, sources);
}

// The base with a program whose Tone Adjust switches samples: none of its objects can be moved or
// cleared of uses.
class SecondaryLibraryDynamicUseTest : public SecondaryLibraryEditTest {
protected:
    // The changed base has to go through the constructor, since the parent opens the workspace
    // while it is being built.
    SecondaryLibraryDynamicUseTest() : SecondaryLibraryEditTest(dynamicBase()) {}

    // Static because it is called for the parent's constructor argument, when no part of this
    // object exists yet.
    static test::PCGFixture dynamicBase() {
        test::PCGFixture fixture = test::secondaryLibraryBase();
        Record::setProgramToneAdjust(fixture.programRecord(17, 7), 0, Record::assignment(40));
        return fixture;
    }
};

TEST_F(SecondaryLibraryDynamicUseTest, MovesAndClearingOverADynamicUseAreRefused) {
    // The move is refused by the preview already, so no choice made at apply could let it through.
    EXPECT_EQ(
        test::caughtSentence([&] {
            SecondaryLibraryEditor::preview(request(LibraryEditMode::move, base, sequenceAt(2, 9), sequenceAt(2, 9)),
                                            sequenceAt(2, 3), project);
        }),
        "Vor dem Verschieben müssen dynamische Tone-Adjust-Klangquellenwechsel in Aufgaben und Lösungen "
        "geklärt werden.");
    // A copy is previewed as usual; clearing its slot's uses is not.
    const Bytes before = document();
    // The choice is passed to apply and not to the preview, so this refusal comes one step later
    // than the one for the move. The file must still be unchanged.
    EXPECT_EQ(
        test::caughtSentence([&] {
            edit(request(LibraryEditMode::copy, other, sequenceAt(1, 4)), sequenceAt(2, 3),
                 LibraryConflictChoice::clearReferences);
        }),
        "Dynamische Klangquellenwechsel zuerst in Aufgaben und Lösungen prüfen. Sie werden nicht geraten "
        "oder stillschweigend abgeschaltet.");
    EXPECT_EQ(document(), before);
}

TEST(SecondaryLibraryRequest, TheDragTextCarriesTheRequestAndNothingElseStartsADrop) {
    // The source id is left empty while the physical place and the fingerprint are filled, so the
    // round trip covers both an absent and a present optional value.
    const SecondaryLibraryRequest made{
        UUID::random(), std::nullopt, "/x/A.PCG", sequenceAt(3, 7), kitAt(1, 2), LibraryEditMode::remove, "fp"};
    const std::string text = made.dragText();
    EXPECT_TRUE(text.starts_with("KRONOS-SECONDARY-1:{"));
    EXPECT_EQ(SecondaryLibraryRequest::fromDragText(text), made);
    // The refused texts are an array in place of an object, an object with nothing but a mode, a
    // valid body under a different prefix, and a deeply nested document. Each must give an empty
    // result and not an exception, which would fail the test.
    for (const std::string& refused :
         {std::string("KRONOS-SECONDARY-1:[1]"), std::string("KRONOS-SECONDARY-1:{\"mode\":\"copy\"}"),
          "KRONOS-LIBRARY-1:" + text.substr(std::string("KRONOS-SECONDARY-1:").size()),
          "KRONOS-SECONDARY-1:" + test::deeplyNestedDocument(131'000)}) {
        // The message is cut to 120 characters because the nested document would otherwise flood
        // the test output.
        EXPECT_FALSE(SecondaryLibraryRequest::fromDragText(refused)) << refused.substr(0, 120);
    }
}

} // namespace
} // namespace tessaro
