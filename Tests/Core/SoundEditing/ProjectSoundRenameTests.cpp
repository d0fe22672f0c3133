/*
 * Tests renaming a sound through ProjectSoundName, which keeps the new name as an override in a
 * stored sound edit and leaves the source's record alone. The fixture archives one source for a
 * project document in a temporary folder; tests store a project there, rename against the loaded
 * state and look at the document again. Refused renames must leave its bytes as they were. The
 * last test needs no files and checks how a catalog entry takes on the overridden name.
 */
#include "Document/DraftSlotEditError.h"
#include "Document/ProjectError.h"
#include "Document/ProjectExportSettingsBuilders.h"
#include "Document/ProjectSoundName.h"
#include "Document/SlotBatchError.h"
#include "PCG/SoundEditError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "SoundEditing/ProjectSoundNameSources.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::bytesOf;
using test::PCGFixture;
using test::prg;

// A project whose one archived source holds program 17/5 "Piano" and 17/6.
class SoundRename : public ::testing::Test {
protected:
    SoundRename() : fixture(PCGFixture::minimal()) {
        fixture.addProgramBank(17);
        for (const int index : {5, 6}) {
            test::SoundRecordFixture::setCommonSettings(fixture.programRecord(17, index), {});
        }
        fixture.setProgramName(17, 5, "Piano");
        // The path has to be set before the capture, which archives the source for this document.
        // The document itself does not exist until a test calls store().
        document = projectFolder / "project.json";
        source = ProjectSourceArchive::capture(
            test::SourceFolderFixture::opened(fixture.write(sourceFolder.path(), "Live.PCG")), document,
            false, {});
    }

    // Returns what loading the document gives, so callers work with the project as it survives
    // being written and read.
    KronosProject store(KronosProject project) const {
        ProjectRepository::writeSnapshot(project, document);
        return ProjectStore::load(document);
    }

    KronosProject withSource() const {
        KronosProject project;
        project.sources = {source};
        return project;
    }

    // Passes the freshly loaded project as the one the caller has seen, so a rename made here does
    // not fail as stale. The test for staleness calls ProjectSoundName::rename directly instead.
    KronosProject rename(std::string_view name, const PCGObjectAddress& address = prg(17, 5)) const {
        return ProjectSoundName::rename(source.id, address, name, document, ProjectStore::load(document));
    }

    template <typename ErrorType>
    void expectRefused(std::string_view name, typename ErrorType::Case expected,
                       const PCGObjectAddress& address = prg(17, 5)) const {
        // Comparing the whole document shows that a refusal wrote nothing, not even an equivalent
        // project in other bytes. It needs a document, so store() has to come first.
        const Bytes before = readWholeFile(document, ProjectStore::maximumDocumentBytes);
        test::expectErrorCase<ErrorType>([&] { rename(name, address); }, expected);
        EXPECT_EQ(readWholeFile(document, ProjectStore::maximumDocumentBytes), before) << name;
    }

    test::TemporaryDirectory sourceFolder;
    test::TemporaryDirectory projectFolder;
    PCGFixture fixture;
    std::filesystem::path document;
    SourceVersion source;
};

TEST_F(SoundRename, ATrimmedNameIsStoredAsTheOverride) {
    store(withSource());
    const KronosProject renamed = rename("  Pad  ");
    EXPECT_EQ(renamed, ProjectStore::load(document));
    ASSERT_EQ(renamed.soundEdits.size(), 1U);
    EXPECT_EQ(renamed.soundEdits[0].settings.nameOverride, "Pad");
    EXPECT_EQ(renamed.soundEdits[0].expectedRecord, bytesOf(fixture.programRecord(17, 5)));
    EXPECT_EQ(ProjectSoundName::name(source.id, prg(17, 5), &renamed, "Piano"), "Pad");

    // 24 characters just fit the name field; the next test shows that 25 do not.
    EXPECT_NO_THROW(rename(std::string(24, 'x')));
}

TEST_F(SoundRename, ANameWithoutARecordFormIsRefused) {
    store(withSource());
    expectRefused<DraftSlotEditError>(std::string(25, 'x'), DraftSlotEditError::Case::outOfRange);
    std::string latin1;
    for (int i = 0; i < 25; ++i) {
        latin1 += "ä";
    }
    // The letter has a form in the record, so the error is about the length, 25 characters against
    // 24, and not about the text.
    expectRefused<DraftSlotEditError>(latin1, DraftSlotEditError::Case::outOfRange);
    // The trailing line break is refused, not trimmed away as the spaces around "  Pad  " are.
    for (const std::string_view name : {"Pad €", "Soft\tPad", "Pad\n"}) {
        expectRefused<DraftSlotEditError>(name, DraftSlotEditError::Case::textNotRepresentable);
    }
}

TEST_F(SoundRename, TheStoredNameClearsTheOverride) {
    store(withSource());
    const Bytes untouched = readWholeFile(document, ProjectStore::maximumDocumentBytes);
    // No edit exists yet and the name equals the stored one, so there is nothing to write and the
    // document keeps its exact bytes.
    EXPECT_EQ(rename("Piano"), ProjectStore::load(document));
    EXPECT_EQ(readWholeFile(document, ProjectStore::maximumDocumentBytes), untouched);

    rename("Pad");
    // The leading space is trimmed before the comparison, so this counts as the stored name.
    EXPECT_TRUE(rename(" Piano").soundEdits.empty()) << "an edit changing nothing is dropped";

    // With another setting the edit stays, without its override.
    KronosProject louder = ProjectStore::load(document);
    const Bytes record = bytesOf(fixture.programRecord(17, 5));
    SoundControlEdit volume{source.id, prg(17, 5), record, SoundCommonSettings::read(record)};
    volume.settings.masterVolume = 90;
    volume.settings.nameOverride = "Pad";
    louder.soundEdits = {volume};
    store(louder);
    const KronosProject renamed = rename("Piano");
    ASSERT_EQ(renamed.soundEdits.size(), 1U);
    EXPECT_FALSE(renamed.soundEdits[0].settings.nameOverride);
    EXPECT_EQ(renamed.soundEdits[0].settings.masterVolume, 90);
}

TEST_F(SoundRename, AnEditMadeAgainstOtherBytesIsRefused) {
    KronosProject project = withSource();
    Bytes other = bytesOf(fixture.programRecord(17, 5));
    // The stored edit now expects a record that the source does not hold. Renaming must not carry
    // such an edit on, even though only its name would change.
    other[30] = 1;
    project.soundEdits = {{source.id, prg(17, 5), other, SoundCommonSettings::read(other)}};
    project.soundEdits[0].settings.nameOverride = "Alt";
    store(project);
    expectRefused<SoundEditError>("Pad", SoundEditError::Case::changedSource);
}

TEST_F(SoundRename, OnlyRenamableSoundsOfTheSeenProjectAreRenamed) {
    store(withSource());
    expectRefused<ProjectError>("Pad", ProjectError::Case::missingSource, prg(6, 0));
    const Bytes before = readWholeFile(document, ProjectStore::maximumDocumentBytes);
    KronosProject seen = ProjectStore::load(document);
    // This change is made in memory only, so the project the caller claims to have seen differs
    // from the stored one.
    seen.removedCombis.push_back(test::cmb(9, 0));
    test::expectErrorCase<SlotBatchError>(
        [&] { ProjectSoundName::rename(source.id, prg(17, 5), "Pad", document, seen); },
        SlotBatchError::Case::staleProject);
    // The project passed here is current, so the unknown source ID is what gets refused.
    test::expectErrorCase<ProjectError>(
        [&] {
            ProjectSoundName::rename(UUID::random(), prg(17, 5), "Pad", document,
                                     ProjectStore::load(document));
        },
        ProjectError::Case::missingSource);
    EXPECT_EQ(readWholeFile(document, ProjectStore::maximumDocumentBytes), before);
}

TEST_F(SoundRename, ARenamedBaseSoundLeavesTheReleasedSlots) {
    KronosProject project = withSource();
    project.fullSetBaseSourceID = source.id;
    // The base set releases 17/5 and 17/7, while 17/6 is removed. A removed program cannot be
    // renamed; a renamed one is in use and has to leave the released slots, which turns {17/5,
    // 17/7} into {17/7}.
    project.exportSettings = ProjectExportSettingsBuilders::forWholeSetRelease(
        source, *source.archiveRelativePath, {prg(17, 5), prg(17, 7)}, {});
    project.removedPrograms = {prg(17, 6)};
    store(project);
    EXPECT_FALSE(ProjectSoundName::canRename(source.id, prg(17, 6), ProjectStore::load(document)));
    expectRefused<ProjectError>("Pad", ProjectError::Case::missingSource, prg(17, 6));

    const KronosProject renamed = rename("Pad");
    EXPECT_EQ(renamed.exportSettings->availableAddresses, std::vector{prg(17, 7)});
}

TEST(SoundNameEntry, TheEntryCarriesTheShownName) {
    KronosProject project;
    const UUID source = UUID::random();
    // The expected record is empty: showing the name takes the override alone and does not compare
    // the edit with any source.
    SoundControlEdit edit{source, prg(17, 5), {}, {}};
    edit.settings.nameOverride = "Pad";
    project.soundEdits = {edit};
    const PCGCatalogEntry stored{prg(17, 5), "Piano", PCGProgramEngine::hd1};
    EXPECT_EQ(ProjectSoundName::entry(stored, source, &project),
              (PCGCatalogEntry{prg(17, 5), "Pad", PCGProgramEngine::hd1}));
    // Without a source ID no edit can be matched, so the entry comes back unchanged even though
    // the project overrides that address.
    EXPECT_EQ(ProjectSoundName::entry(stored, std::nullopt, &project), stored);
}

} // namespace
} // namespace tessaro
