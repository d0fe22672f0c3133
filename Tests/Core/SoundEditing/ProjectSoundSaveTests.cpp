/*
 * Covers saving the sound editor's settings into a stored project. The save gets the new edit, the
 * edit the editor loaded (or none) and the document; it compares the loaded edit with the stored
 * one before replacing it. Tests store a project, save against it and reload it to see whether the
 * edit was added, replaced or dropped. Refused and cancelled saves must leave the document as it
 * was.
 */
#include "Document/ProjectError.h"
#include "PCG/SoundEditError.h"
#include "Project/ProjectRepository.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Cancellation.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/ReviewFixture.h"

#include <gtest/gtest.h>

#include <stop_token>

namespace tessaro {
namespace {

using test::ReviewSource;

// The settings are read from the record itself, so the edit changes nothing until a test alters a
// setting. Saved as it is, it stands for going back to the source's sound.
SoundControlEdit pianoEdit(ReviewSource& given) {
    const Bytes record = test::bytesOf(given.pcg.programRecord(17, 5));
    return {given.source.id, test::kReviewPiano, record, SoundCommonSettings::read(record)};
}

TEST(ProjectSoundSave, StoresOneEditAndDropsOneThatChangesNothing) {
    ReviewSource given;
    const test::StoredProject stored(given.project({given.slot(1)}));
    SoundControlEdit louder = pianoEdit(given);
    louder.settings.tempo = 12'100;

    // No edit is stored yet, so the loaded state is given as nullopt. Later saves have to pass the
    // edit stored by the save before them.
    ProjectSoundEditor::save(louder, std::nullopt, stored.document);
    KronosProject saved = stored.reload();
    ASSERT_EQ(saved.soundEdits.size(), 1U);
    EXPECT_EQ(saved.soundEdits[0], louder);

    // A second save replaces it rather than adding one; settings equal to the source's remove it.
    SoundControlEdit faster = louder;
    faster.settings.tempo = 13'000;
    ProjectSoundEditor::save(faster, louder, stored.document);
    saved = stored.reload();
    ASSERT_EQ(saved.soundEdits.size(), 1U);
    EXPECT_EQ(saved.soundEdits[0].settings.tempo, 13'000);

    // The new settings equal the source's and no freeze is stored, so no reason is left to keep
    // the edit.
    ProjectSoundEditor::save(pianoEdit(given), faster, stored.document);
    EXPECT_TRUE(stored.reload().soundEdits.empty());
}

TEST(ProjectSoundSave, KeepsTheStoredToneFreezesOfTheEditItReplaces) {
    ReviewSource given;
    KronosProject project = given.project({given.slot(1)});
    SoundControlEdit frozen = pianoEdit(given);
    // The freeze is all that sets this edit apart from the source's settings, so it alone decides
    // whether the edit survives the save.
    frozen.settings.frozenToneOffsets = std::vector<std::int64_t>{ReviewSource::kProgramSwitch};
    project.soundEdits = {frozen};
    const test::StoredProject stored(project);

    // The editor saves the source's settings ("Original-Klangeinstellungen"): the freeze stays, and
    // with it the edit.
    ProjectSoundEditor::save(pianoEdit(given), frozen, stored.document);
    const KronosProject saved = stored.reload();
    ASSERT_EQ(saved.soundEdits.size(), 1U);
    EXPECT_EQ(saved.soundEdits[0].settings.frozenToneOffsets,
              std::vector<std::int64_t>{ReviewSource::kProgramSwitch});
}

TEST(ProjectSoundSave, RefusesWhatChangedSinceTheEditorLoaded) {
    ReviewSource given;
    KronosProject project = given.project({given.slot(1)});
    // This edit is already in the document. Cases below that pass it as the loaded one get past
    // the comparison with the stored edit, so their errors come from what they spoil themselves.
    SoundControlEdit elsewhere = pianoEdit(given);
    elsewhere.settings.masterVolume = 90;
    project.soundEdits = {elsewhere};
    const test::StoredProject stored(project);
    SoundControlEdit mine = pianoEdit(given);
    mine.settings.tempo = 9'000;

    // Another stored edit than the one loaded, also none where one is stored.
    stored.expectRefused<SoundEditError>([&] { ProjectSoundEditor::save(mine, std::nullopt, stored.document); },
                                         SoundEditError::Case::changedProject);
    EXPECT_EQ(test::caughtSentence([&] { ProjectSoundEditor::save(mine, std::nullopt, stored.document); }),
              "Die Klangeinstellungen wurden inzwischen geändert. Bitte neu laden.");

    // A record the source no longer holds.
    SoundControlEdit stale = mine;
    // A single flipped bit makes the expected record differ from the one in the source.
    stale.expectedRecord[30] ^= 0x01;
    stored.expectRefused<SoundEditError>([&] { ProjectSoundEditor::save(stale, elsewhere, stored.document); },
                                         SoundEditError::Case::changedSource);

    // A source the project lacks.
    SoundControlEdit foreign = mine;
    foreign.sourceID = UUID::random();
    stored.expectRefused<ProjectError>([&] { ProjectSoundEditor::save(foreign, std::nullopt, stored.document); },
                                       ProjectError::Case::missingSource);

    // Settings outside the format are refused before anything is read.
    SoundControlEdit invalid = mine;
    invalid.settings.tempo = 30'100;
    stored.expectRefused<SoundEditError>([&] { ProjectSoundEditor::save(invalid, elsewhere, stored.document); },
                                         SoundEditError::Case::invalidSettings);
}

TEST(ProjectSoundSave, ACancelledSaveWritesNothing) {
    ReviewSource given;
    const test::StoredProject stored(given.project({given.slot(1)}));
    SoundControlEdit mine = pianoEdit(given);
    mine.settings.tempo = 9'000;
    std::stop_source stop;
    stop.request_stop();
    // The save takes no stop token as an argument; it finds the request through this scope, which
    // therefore has to be alive during the call.
    const CancellationScope scope(stop.get_token());
    const Bytes before = stored.bytes();
    EXPECT_THROW(ProjectSoundEditor::save(mine, std::nullopt, stored.document), Cancelled);
    // The exception alone would not show that the document was spared, so its bytes are compared
    // too.
    EXPECT_EQ(stored.bytes(), before);
}

} // namespace
} // namespace tessaro
