/*
 * Checks what a library edit is told before anything is applied: whether the target fits, whether
 * it is taken, which free place is proposed, which uses a deletion would break and which name
 * would be replaced. A request can arrive as drag text, so parsing and the check of a drop come
 * first, then previews of the resulting request. Projects are changed directly in memory to set up
 * each situation. Where planned additions matter, makePreview receives them as an argument; the
 * fixture's own helper goes through preview instead.
 */
#include "Document/ProjectError.h"
#include "Library/LibraryEditRequest.h"
#include "TargetLibrary/LibraryEditPreview.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/HostileDocuments.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::combi;
using test::program;

// Expected in two situations: the request belongs to another project, or its physical source no
// longer holds the requested sound.
constexpr const char* kStale = "Das Zielset hat sich seit der Prüfung geändert. Bitte die Aktion mit dem "
                               "aktuellen Stand erneut starten.";

class LibraryEditPreviewTest : public testing::Test {
protected:
    // Builds requests for sounds of the base only. Tests that need another project, path or
    // fingerprint change the returned value.
    LibraryEditRequest request(LibraryEditMode mode, const PCGObjectAddress& address,
                               std::optional<PCGObjectAddress> physicalSource = std::nullopt) const {
        LibraryEditRequest made;
        made.projectID = library.project.id;
        made.sourceID = library.base.id;
        made.sourcePath = *library.base.pcgLocationHint;
        made.address = address;
        made.physicalSource = physicalSource;
        made.mode = mode;
        return made;
    }

    LibraryEditPreview preview(const LibraryEditRequest& made, std::optional<PCGObjectAddress> target) const {
        return LibraryEditor::preview(made, target, library.project, std::nullopt);
    }

    // Must stand before `library`, whose initializer already uses the folder's path.
    test::TemporaryDirectory folder;
    test::LibraryProjectFixture library{folder.path(), test::libraryBase()};
};

TEST(LibraryEditRequestDrag, TheDragTextCarriesTheRequestAndAnythingElseIsIgnored) {
    LibraryEditRequest request;
    request.projectID = UUID::random();
    request.sourceID = UUID::random();
    request.sourcePath = "/Cards/Live/LIVE.PCG";
    request.address = combi(7, 3);
    request.physicalSource = combi(8, 1);
    request.mode = LibraryEditMode::remove;
    request.sourceFingerprint = "ab12";
    const std::string text = request.dragText();
    ASSERT_TRUE(text.starts_with("KRONOS-LIBRARY-1:{"));
    // The drag text has to stay on a single line, so the JSON is written without line breaks.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The prefix is 17 characters long, so the JSON starts at position 17. The remove mode is
    // written as "delete", which differs from the enumerator's name.
    EXPECT_EQ(nlohmann::json::parse(text.substr(17)).at("mode"), "delete");
    EXPECT_EQ(LibraryEditRequest::fromDragText(text), request);

    // The smallest request that is accepted: source ID, physical source and fingerprint are left
    // out and stay empty after parsing.
    const std::string minimal =
        R"(KRONOS-LIBRARY-1:{"projectID":")" + request.projectID.toString() +
        R"(","sourcePath":"/a.PCG","address":{"kind":"program","bankID":17,"index":2},"mode":"copy"})";
    const std::optional<LibraryEditRequest> decoded = LibraryEditRequest::fromDragText(minimal);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->mode, LibraryEditMode::copy);
    EXPECT_FALSE(decoded->sourceID);

    // The padding goes in before the closing brace, where JSON allows spaces. The text is still
    // well formed, so only its size can be the reason it is ignored.
    std::string oversized = minimal;
    oversized.insert(oversized.size() - 1, std::string(LibraryDragText::kMaximumBytes, ' '));
    // Within the size cap, yet once deep enough to crash the window it was dropped on.
    const std::string deep = "KRONOS-LIBRARY-1:" + test::deeplyNestedDocument(131'000);
    // Keeps the case honest: if the text exceeded the cap, it would be ignored for its size and
    // the nesting would go untested.
    ASSERT_LE(deep.size(), LibraryDragText::kMaximumBytes);
    // Here the nesting sits in a second "mode" member of an otherwise valid request, 1,000 arrays
    // deep, so a limit on the outer document alone would not catch it.
    std::string deepMember = minimal;
    deepMember.insert(deepMember.size() - 1,
                      R"(,"mode":)" + std::string(1'000, '[') + std::string(1'000, ']'));
    // In order: an unknown mode, a missing closing brace, no prefix, a prefix in lower case, then
    // the three texts built above.
    for (const std::string& ignored :
         {std::string(minimal).replace(minimal.find(R"("copy")"), 6, R"("copyx")"),
          minimal.substr(0, minimal.size() - 1), minimal.substr(17), "kronos-library-1:" + minimal.substr(17),
          oversized, deep, deepMember}) {
        // The message is cut to 120 characters, since some of these texts are longer than the size
        // cap.
        EXPECT_FALSE(LibraryEditRequest::fromDragText(ignored)) << ignored.substr(0, 120);
    }
}

TEST_F(LibraryEditPreviewTest, ADropMayOnlyNameThisProjectsSourcesOrTheOpenFiles) {
    LibraryEditRequest made = request(LibraryEditMode::copy, program(17, 3));
    EXPECT_NO_THROW(made.checkDrop(library.project, {}));
    // A path that no source of the project has. With no open files given, nothing vouches for it.
    made.sourcePath = (folder / "Other" / "OTHER.PCG").string();
    test::expectErrorCase<ProjectError>([&] { made.checkDrop(library.project, {}); },
                                        ProjectError::Case::missingSource);
    // The same path passes once it is among the open files. An empty entry in that list is
    // skipped, and paths are compared in normalized form: Other/../Other/OTHER.PCG counts as
    // Other/OTHER.PCG.
    EXPECT_NO_THROW(
        made.checkDrop(library.project, {std::nullopt, folder / "Other" / ".." / "Other" / "OTHER.PCG"}));
    // The path is still unknown and no open files are passed, yet the stale sentence appears
    // instead of the missing source, so the project ID is checked first.
    made.projectID = UUID::random();
    EXPECT_EQ(test::caughtSentence([&] { made.checkDrop(library.project, {}); }), kStale);
    // The foreign project ID survives the round trip through text, and preview refuses it on its
    // own, without checkDrop having run.
    const std::optional<LibraryEditRequest> dropped = LibraryEditRequest::fromDragText(made.dragText());
    ASSERT_TRUE(dropped);
    EXPECT_EQ(test::caughtSentence([&] { preview(*dropped, program(17, 10)); }), kStale);
}

TEST_F(LibraryEditPreviewTest, ACopyIntoAFreeCompatibleSlotMeetsNothing) {
    library.release({program(17, 10), program(17, 11)});
    const LibraryEditPreview result =
        preview(request(LibraryEditMode::copy, program(17, 3)), program(17, 10));
    EXPECT_FALSE(result.occupied);
    EXPECT_TRUE(result.compatible);
    EXPECT_TRUE(result.references.empty());
    // The target is itself free and fits, so it is also the proposal.
    EXPECT_EQ(result.proposedFree, program(17, 10));
    EXPECT_EQ(result.sourceName, "Sound");
    // The preview keeps the whole project it was made from; apply compares the stored project with
    // it.
    EXPECT_EQ(result.expected, library.project);
    EXPECT_TRUE(result.allocations.empty());
}

TEST_F(LibraryEditPreviewTest, AnEXiPlaceForAnHD1SoundIsIncompatibleAndTheLowestTrulyFreeHD1PlaceIsProposed) {
    // Six HD-1 places are released, but 17:10 holds an entry, 17:11 a relocated base sound, 17:12
    // the copied sound itself and 17:13 a planned addition. That leaves 17:14 and 17:15, and the
    // lower one is proposed. 18:0 is released too but belongs to an EXi bank.
    library.release({program(17, 10), program(17, 11), program(17, 12), program(17, 13), program(17, 14),
                     program(17, 15), program(18, 0)});
    library.project.libraryEntries.push_back(
        LibraryEntry::make(UUID::random(), program(0, 1), program(17, 10), "E"));
    library.project.libraryRelocations.push_back({program(17, 20), program(17, 11)});
    const std::vector<WholeSetMergePlacement> allocations{
        {library.base.id, program(17, 40), program(17, 13)}};
    const LibraryEditPreview result =
        LibraryEditor::makePreview(request(LibraryEditMode::copy, program(17, 12), program(17, 12)),
                                   program(18, 0), library.project, std::nullopt, allocations);
    // 18:0 is released and holds nothing, yet it is reported as occupied as well as incompatible.
    EXPECT_FALSE(result.compatible);
    EXPECT_TRUE(result.occupied);
    EXPECT_EQ(result.proposedFree, program(17, 14));
    EXPECT_EQ(result.allocations, allocations);
    EXPECT_FALSE(result.allocationProof);
}

// A copy onto a taken place names the sound it would replace there, as the project names it: a library
// entry's, an addition planned there, the base's own or one relocated into it. A free place, a place whose
// sound moved away and a deletion name none.
TEST(LibraryEditPreviewReplaced, NamesTheSoundThatTakesThePlace) {
    test::TemporaryDirectory folder;
    test::PCGFixture base = test::libraryBase();
    // Distinct names, so each expected name below can come from one sound only.
    base.setProgramName(17, 5, "Fuenf");
    base.setProgramName(17, 20, "Gewandert");
    test::LibraryProjectFixture library{folder.path(), base};
    test::PCGFixture other = test::soundBankFixture({17}, {});
    other.setProgramName(17, 2, "Geplant");
    const SourceVersion added = library.addSource("Other", other);
    library.release({program(17, 10), program(17, 12)});
    library.project.libraryEntries.push_back(
        LibraryEntry::make(added.id, program(17, 1), program(17, 30), "Eintrag"));
    library.project.libraryRelocations.push_back({program(17, 20), program(17, 31)});
    const std::vector<WholeSetMergePlacement> planned{{added.id, program(17, 2), program(17, 12)}};

    LibraryEditRequest copy;
    copy.projectID = library.project.id;
    copy.sourceID = library.base.id;
    copy.sourcePath = *library.base.pcgLocationHint;
    copy.address = program(17, 3);
    copy.mode = LibraryEditMode::copy;
    // Hands the planned additions to makePreview, so the answer for 17:12 depends on the list
    // above and not on a planning run.
    const auto replaced = [&](const PCGObjectAddress& place) {
        return LibraryEditor::makePreview(copy, place, library.project, std::nullopt, planned).replacedName;
    };
    EXPECT_EQ(replaced(program(17, 5)), "Fuenf");
    EXPECT_EQ(replaced(program(17, 30)), "Eintrag");
    EXPECT_EQ(replaced(program(17, 12)), "Geplant");
    EXPECT_EQ(replaced(program(17, 31)), "Gewandert");
    // 17:20 still has a record named "Gewandert" in the base, but that sound now lives at 17:31,
    // so a copy onto 17:20 replaces nothing.
    EXPECT_EQ(replaced(program(17, 20)), std::nullopt);
    EXPECT_EQ(replaced(program(17, 10)), std::nullopt);
    // Aimed at 17:5, which gave "Fuenf" for a copy, so the missing name follows from the mode and
    // not from an empty place.
    LibraryEditRequest remove = copy;
    remove.mode = LibraryEditMode::remove;
    remove.address = program(17, 5);
    remove.physicalSource = program(17, 5);
    EXPECT_EQ(LibraryEditor::makePreview(remove, std::nullopt, library.project, std::nullopt, planned).replacedName,
              std::nullopt);
}

TEST_F(LibraryEditPreviewTest, ADeleteListsTheSoundsUsesEvenOnAReleasedPlace) {
    // Releasing the place does not stop combi 7:0 from playing 17:0 on timbre 0, so the use must
    // still be listed, or the deletion would silently break that combi.
    library.release({program(17, 0)});
    const LibraryEditPreview result =
        preview(request(LibraryEditMode::remove, program(17, 0), program(17, 0)), std::nullopt);
    EXPECT_TRUE(result.compatible);
    EXPECT_FALSE(result.occupied);
    ASSERT_EQ(result.references.size(), 1u);
    EXPECT_EQ(result.references[0].owner, (LibraryObjectID{library.base.id, combi(7, 0)}));
    EXPECT_EQ(result.references[0].timbre, 0);
}

TEST_F(LibraryEditPreviewTest, RefusedRequestsNameTheirReason) {
    library.release({program(17, 10)});
    LibraryEditRequest fingerprinted = request(LibraryEditMode::copy, program(17, 3));
    // A fingerprint is optional, but once given it must match the source; this one does not.
    fingerprinted.sourceFingerprint = "0000";
    // The rows vary one thing at a time: a physical source in bank 0, outside the USER banks; a
    // physical source 17:4 that does not hold sound 17:3; a combi place for a program; a target in
    // bank 0; and a fingerprint that does not match.
    const struct {
        LibraryEditRequest request;
        std::optional<PCGObjectAddress> target;
        std::string sentence;
    } rows[] = {
        {request(LibraryEditMode::move, program(17, 3), program(0, 3)), program(17, 10),
         "Dieser Platz liegt außerhalb der bearbeitbaren USER-Banken. Hier ist Verschieben/Löschen bisher "
         "nicht "
         "unterstützt."},
        {request(LibraryEditMode::move, program(17, 3), program(17, 4)), program(17, 10), kStale},
        {request(LibraryEditMode::copy, program(17, 3)), combi(7, 1),
         "Ein Program lässt sich nur auf einen Program-Platz einfügen, eine Combi nur auf einen Combi-Platz."},
        {request(LibraryEditMode::copy, program(17, 3)), program(0, 3),
         "Dieser Platz liegt außerhalb der bearbeitbaren USER-Banken. Einfügen ist nur auf USER-Plätzen "
         "möglich."},
        {fingerprinted, program(17, 10), "Die Quellversion oder eine gesicherte Datei hat sich verändert."},
    };
    // The expected sentence is repeated in the message so a failure shows which row it came from.
    for (const auto& row : rows) {
        EXPECT_EQ(test::caughtSentence([&] { preview(row.request, row.target); }), row.sentence)
            << row.sentence;
    }
}

} // namespace
} // namespace tessaro
