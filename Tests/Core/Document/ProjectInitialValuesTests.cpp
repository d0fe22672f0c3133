/*
 * Builds the project records with default or minimal arguments and checks what they hold before
 * anything is filled in. Optionals are read through their conversion to bool and joined by ||
 * under one EXPECT_FALSE, so a single engaged optional fails its whole group. Lists are joined by
 * && in the same way.
 */
#include "Document/KronosProject.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

// Optional fields start absent, not as empty collections or texts: an absent list and an empty one are
// different values and are stored differently.
TEST(ProjectInitialValues, RecordsStartWithTheirOptionalsAbsentAndListsEmpty) {
    const KronosProject empty;
    EXPECT_EQ(empty.schemaVersion, 22);
    // A fresh project gets an id of its own, so the comparison copies it over; without that the
    // two would differ in the id.
    EXPECT_EQ(empty, (KronosProject{.id = empty.id}));
    EXPECT_TRUE(empty.sources.empty() && empty.draftSetlists.empty() && empty.libraryEntries.empty() &&
                empty.combiEdits.empty());
    EXPECT_FALSE(empty.emptyTarget);
    EXPECT_FALSE(empty.exportSettings || empty.fullSetBaseSourceID || empty.secondaryLibrary ||
                 empty.exportReview || empty.externalLibraryProfile);
    // Two default projects must already be told apart by id.
    EXPECT_NE(KronosProject{}.id, KronosProject{}.id);

    const SourceVersion source{.id = UUID::random(), .metadataFingerprint = "f", .locationHint = "/Sets"};
    EXPECT_FALSE(source.pcgLocationHint || source.archiveRelativePath || source.contentFingerprint ||
                 source.combiVariant);
    const DraftSlot slot;
    EXPECT_FALSE(slot.directObject || slot.targetPosition);
    EXPECT_FALSE(DraftSetlist{}.settings);
    const Resource resource;
    EXPECT_FALSE(resource.stagedFileHash || resource.pinnedTargetAddress);

    const ExportReviewSettings review;
    EXPECT_TRUE(review.toneChoices.empty() && review.omittedSlots.empty());
    EXPECT_FALSE(review.automaticToneIDs || review.assumeEXsAvailable || review.easyActions);
    // The confirmed piano types stay absent even though the constructor is handed an empty third
    // argument.
    EXPECT_FALSE(ExternalLibraryProfile("fingerprint", "Kronos", {}).confirmedPianoTypes);
    EXPECT_FALSE(LibraryRedirect{}.sourceID);
    const SecondaryLibraryState library;
    EXPECT_TRUE(library.entries.empty() && library.relocations.empty() && library.redirects.empty() &&
                library.removed.empty() && library.disabledUses.empty());
    const SoundCommonSettings settings;
    EXPECT_FALSE(settings.nameOverride || settings.disabledSampleZones || settings.disabledEXiSampleZones ||
                 settings.frozenToneOffsets || settings.forcedToneOffsets || settings.disabledDrumTrack ||
                 settings.forcedEXiTone || settings.parameterChanges || settings.effectOverrides);
}

} // namespace
} // namespace tessaro
