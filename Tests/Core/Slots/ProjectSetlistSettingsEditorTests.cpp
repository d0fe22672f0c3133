/*
 * Tests saving the settings of one draft set list and verifying them in an exported folder. save()
 * takes the value the caller last saw and refuses if the document holds another, so the tests pass
 * both matching and stale expectations and read the file again afterwards. For verifyExported,
 * exportedProject() builds the project in memory and writeExport() the folder on disk. The two
 * agree only when given the same start set list, and the change callback then makes the candidate
 * deviate.
 */
#include "Project/ProjectStore.h"
#include "Slots/ProjectSetlistSettingsEditor.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::expectErrorCase;
using SetlistSettingsCase = SetlistSettingsError::Case;
using Tail = std::array<std::uint8_t, 16>;

PCGSetlistSettings busyValue() {
    // The bands include -36 and 36 as well as the values around zero, so a lost sign or a clipped
    // end shows up when the settings are read back. The initialisers depend on the member order of
    // PCGSetlistSettings.
    return {true, 17, {-36, -35, -1, 0, 1, 2, 35, 36, -18}, true, 1};
}

ino_t inodeOf(const fs::path& file) {
    // Zeroed first, because a failed stat is only recorded by EXPECT and the function still
    // returns st_ino, which is then 0.
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_ino;
}

// The complete fixture project stored in a folder of its own; its set list "Live" has neutral settings.
struct SettingsProject {
    // Members are initialised in the order they are declared, and document needs both the folder
    // and the project, so it has to come last.
    test::TemporaryDirectory folder;
    KronosProject project = test::ProjectFixture::complete();
    fs::path document = test::ProjectFixture::writeDocument(project, folder.path());

    const UUID& live() const { return project.draftSetlists[0].id; }
    std::optional<PCGSetlistSettings> storedSettings() const {
        return ProjectStore::load(document).draftSetlists[0].settings;
    }
    Bytes bytes() const { return readWholeFile(document, std::size_t{1} << 26); }
};

TEST(ProjectSetlistSettingsEditorSave, ReplacesRemovesAndRewritesAnUnchangedValue) {
    SettingsProject stored;
    ProjectSetlistSettingsEditor::save(busyValue(), stored.live(), PCGSetlistSettings::neutral(),
                                       stored.document);
    EXPECT_EQ(stored.storedSettings(), busyValue());

    const ino_t before = inodeOf(stored.document);
    ProjectSetlistSettingsEditor::save(busyValue(), stored.live(), busyValue(), stored.document);
    EXPECT_NE(inodeOf(stored.document), before); // the atomic write replaced the file

    ProjectSetlistSettingsEditor::save(std::nullopt, stored.live(), busyValue(), stored.document);
    EXPECT_EQ(stored.storedSettings(), std::nullopt);
    const KronosProject reloaded = ProjectStore::load(stored.document);
    // The expected list is the original project with just this one field reset, so the comparison
    // also shows that the earlier saves left the rest of the set lists alone.
    KronosProject expected = stored.project;
    expected.draftSetlists[0].settings.reset();
    EXPECT_EQ(reloaded.draftSetlists, expected.draftSetlists);
}

TEST(ProjectSetlistSettingsEditorSave, RefusesSettingsThatChangedMeanwhile) {
    SettingsProject stored;
    // One band differs by a single step from the stored neutral settings, which is enough for a
    // refusal. The other expectation in the loop, no settings at all, must not pass for neutral
    // ones either.
    PCGSetlistSettings oneBandOff = PCGSetlistSettings::neutral();
    oneBandOff.bandHalfDB[4] = 1;
    for (const std::optional<PCGSetlistSettings>& expected :
         {std::optional<PCGSetlistSettings>(), std::optional<PCGSetlistSettings>(oneBandOff)}) {
        const Bytes before = stored.bytes();
        expectErrorCase<SetlistSettingsError>(
            [&] {
                ProjectSetlistSettingsEditor::save(busyValue(), stored.live(), expected, stored.document);
            },
            SetlistSettingsCase::changedProject);
        EXPECT_EQ(stored.bytes(), before);
    }
    // The reverse case: once the settings are removed, a caller that still expects neutral ones is
    // refused.
    ProjectSetlistSettingsEditor::save(std::nullopt, stored.live(), PCGSetlistSettings::neutral(),
                                       stored.document);
    expectErrorCase<SetlistSettingsError>(
        [&] {
            ProjectSetlistSettingsEditor::save(busyValue(), stored.live(), PCGSetlistSettings::neutral(),
                                               stored.document);
        },
        SetlistSettingsCase::changedProject);
}

TEST(ProjectSetlistSettingsEditorSave, ChecksTheValueBeforeTheSetlist) {
    SettingsProject stored;
    expectErrorCase<ProjectError>(
        [&] {
            ProjectSetlistSettingsEditor::save(busyValue(), UUID::random(), std::nullopt, stored.document);
        },
        ProjectError::Case::missingDraftSetlist);
    // Value, set list id and path are all wrong in the call below, so the invalidValue case shows
    // that the value is checked first.
    PCGSetlistSettings invalid = busyValue();
    invalid.inputTrim = 100;
    // Refused before any file is read: the document does not even exist.
    expectErrorCase<SetlistSettingsError>(
        [&] {
            ProjectSetlistSettingsEditor::save(invalid, UUID::random(), std::nullopt,
                                               stored.folder / "missing.json");
        },
        SetlistSettingsCase::invalidValue);
}

// ---- verifyExported

void writePlan(const fs::path& directory, std::int64_t startSetlist) {
    // The extra "other" member makes the reader find startSetlist among data it has no use for.
    // The file is closed when the temporary stream ends with the statement.
    std::ofstream(directory / "VerificationPlan.json")
        << "{\"other\": [1, 2], \"startSetlist\": " << startSetlist << "}";
}

// A project whose first draft set list has settings, the second none, exported from set list `start` on.
KronosProject exportedProject(std::int64_t start) {
    KronosProject project = test::ProjectFixture::complete();
    project.draftSetlists[0].settings = busyValue();
    project.draftSetlists.push_back(DraftSetlist{UUID::random(), "Plain", {}, std::nullopt});
    project.exportSettings->startSetlist = start;
    // This path has to match the place where writeExport() puts the base file below the export
    // folder.
    project.exportSettings->basePCGRelativePath = "ExportBase/Base.PCG";
    return project;
}

// An export folder whose base has tails with bytes the settings do not own, and whose candidate carries
// the settings of exportedProject(start), changed by `change` afterwards.
void writeExport(const fs::path& directory, std::int64_t start,
                 const std::function<void(test::PCGFixture&)>& change) {
    constexpr Tail kBaseTail = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A, 0xF0, 0xFC, 7, 8, 9};
    const int first = static_cast<int>(start);
    test::PCGFixture base = test::PCGFixture::minimal();
    base.setSetlistTail(first, kBaseTail).setSetlistTail(first + 1, kBaseTail);
    fs::create_directories(directory / "ExportBase");
    base.write(directory / "ExportBase", "Base.PCG");

    // Starting from a copy of the base keeps every other byte equal, so the candidate differs just
    // by the settings applied below and by what the callback changes.
    test::PCGFixture candidate = base;
    // applying() lays the settings over the base tail, so bytes they do not own keep the base's
    // values. The result is copied into an array of 16 bytes and must not be longer than that.
    const Bytes applied = busyValue().applying(kBaseTail);
    Tail tail{};
    std::copy(applied.begin(), applied.end(), tail.begin());
    candidate.setSetlistTail(first, tail);
    change(candidate);
    candidate.write(directory, "Candidate.PCG");
    writePlan(directory, start);
}

TEST(ProjectSetlistSettingsEditorVerifyExported, ReadsNothingWithoutOwnSettings) {
    KronosProject project = test::ProjectFixture::complete();
    project.draftSetlists[0].settings.reset();
    // Without export settings a project that has set list settings is refused, as a later test
    // shows. Here there is nothing to compare, so neither the missing export settings nor the
    // missing folder may matter.
    project.exportSettings.reset();
    EXPECT_NO_THROW(ProjectSetlistSettingsEditor::verifyExported(project, "/nonexistent/export"));
}

TEST(ProjectSetlistSettingsEditorVerifyExported, AcceptsACandidateCarryingTheSettings) {
    test::TemporaryDirectory directory;
    // The set list without settings may differ: it is not compared.
    writeExport(directory.path(), 3,
                [](test::PCGFixture& candidate) { candidate.setSetlistTail(4, Tail{}); });
    EXPECT_NO_THROW(ProjectSetlistSettingsEditor::verifyExported(exportedProject(3), directory.path()));
}

TEST(ProjectSetlistSettingsEditorVerifyExported, RefusesInconsistentFolders) {
    test::TemporaryDirectory directory;
    writeExport(directory.path(), 3, [](test::PCGFixture& candidate) {
        // last(16) is a view into the candidate's record, so the change below reaches the
        // candidate itself. Byte 10 goes from the base's 0x5A to 0x5B, and the settings cannot
        // explain that difference.
        auto tail = candidate.setlistRecord(3).last(16);
        tail[10] ^= 1; // a byte the settings do not own
    });
    expectErrorCase<SetlistSettingsError>(
        [&] { ProjectSetlistSettingsEditor::verifyExported(exportedProject(3), directory.path()); },
        SetlistSettingsCase::invalidValue);
    // The project says the export starts at set list 2, while the plan in the folder says 3.
    expectErrorCase<SetlistSettingsError>(
        [&] { ProjectSetlistSettingsEditor::verifyExported(exportedProject(2), directory.path()); },
        SetlistSettingsCase::invalidValue);
    KronosProject withoutExport = exportedProject(3);
    withoutExport.exportSettings.reset();
    expectErrorCase<SetlistSettingsError>(
        [&] { ProjectSetlistSettingsEditor::verifyExported(withoutExport, directory.path()); },
        SetlistSettingsCase::invalidValue);
}

TEST(ProjectSetlistSettingsEditorVerifyExported, RefusesSetlistsRunningPast128BeforeReadingAPCG) {
    test::TemporaryDirectory directory;
    writePlan(directory.path(), 120);
    KronosProject project = exportedProject(120);
    // Nine set lists from 120 on would need numbers 120 to 128, one past the last valid number,
    // 127.
    while (project.draftSetlists.size() < 9) {
        project.draftSetlists.push_back(DraftSetlist{UUID::random(), "More", {}, std::nullopt});
    }
    expectErrorCase<SetlistSettingsError>(
        [&] { ProjectSetlistSettingsEditor::verifyExported(project, directory.path()); },
        SetlistSettingsCase::invalidValue);
    // Eight set lists end exactly at 127 and pass the range check. The folder holds just the plan,
    // so the next step fails with a FileError, which shows that the refusal above came before any
    // PCG file was opened.
    project.draftSetlists.pop_back();
    EXPECT_THROW(ProjectSetlistSettingsEditor::verifyExported(project, directory.path()), FileError);
}

} // namespace
} // namespace tessaro
