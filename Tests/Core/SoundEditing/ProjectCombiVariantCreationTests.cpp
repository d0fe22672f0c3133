/*
 * Checks how a draft slot that plays a combi gets a variant, a copy of its source that the slot
 * then uses alone. The first test reads the combi's address from the slot record. The next ones
 * create variants and compare the project before and after: sources, archived files, edits,
 * resources, dependencies and roots. The last one makes creation fail at different points, using a
 * replaced link function to interfere halfway, and checks that no archive folder stays behind.
 */
#include "Document/CombiVariantError.h"
#include "Document/ProjectCombiVariant.h"
#include "Document/ProjectError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "SoundEditing/ProjectCombiVariantCreation.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Tests/Support/CombiVariantFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ProjectFixture.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::cmb;
using test::CombiVariantScene;
using test::prg;

// Every file below `folder` by its path relative to it, with its bytes.
std::map<std::string, Bytes> filesBelow(const fs::path& folder) {
    // Keyed by path, so two folders compare equal whatever order the directory iterator lists them
    // in. Folders themselves are left out, and an empty one makes no difference.
    std::map<std::string, Bytes> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            // The limit for one file is 2^28 bytes, which is 256 MiB.
            files.emplace(fs::relative(entry.path(), folder).generic_string(),
                          readWholeFile(entry.path(), std::size_t{1} << 28));
        }
    }
    return files;
}

// The ID must belong to one of the project's sources, since the search result is used directly.
// The reference holds as long as the project's list of sources is not changed.
const SourceVersion& versionWithID(const KronosProject& project, const UUID& id) {
    return *std::find_if(project.sources.begin(), project.sources.end(),
                         [&](const SourceVersion& source) { return source.id == id; });
}

TEST(ProjectCombiVariantAddress, ReadsTheCombiFromTheSlotRecordOrRefusesTheSlot) {
    using Control = test::FixtureSlotControl;
    struct Row {
        const char* name;
        Bytes record;
        std::optional<PCGObjectAddress> combi; // none: refused
    };
    // A whole slot record has 542 bytes; this one is a single byte short.
    Bytes shortRecord = test::ProjectFixture::slotRecord("Pad", test::combiSlotControl(7, 0, 127));
    shortRecord.pop_back();
    // The accepted rows reach up to bank 13 and index 127, and the refused ones start right after
    // at bank 14 and index 128. Their kind stays 0, the combi kind, so that the bank or index
    // alone is at fault. A transposition of -12 does not affect the address.
    const std::vector<Row> rows = {
        {"combi 7:3", test::ProjectFixture::slotRecord("Pad", test::combiSlotControl(7, 3, 127)), cmb(7, 3)},
        {"transposed down", test::ProjectFixture::slotRecord("Pad", test::combiSlotControl(13, 127, 90, -12)),
         cmb(13, 127)},
        {"program", test::ProjectFixture::slotRecord("Lead", test::ProjectFixture::playing(prg(17, 5))), {}},
        {"song", test::ProjectFixture::slotRecord("Song", Control{.kind = 2}), {}},
        {"541 bytes", shortRecord, {}},
        {"bank 14", test::ProjectFixture::slotRecord("Pad", Control{.kind = 0, .bankID = 14}), {}},
        {"bank 31", test::ProjectFixture::slotRecord("Pad", Control{.kind = 0, .bankID = 31}), {}},
        {"index 128",
         test::ProjectFixture::slotRecord("Pad", Control{.kind = 0, .bankID = 7, .index = 128}),
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DraftSlot slot;
        // Just the raw record is set, so the address has to come from those bytes and not from
        // other fields of the slot.
        slot.rawSlot = row.record;
        if (row.combi) {
            EXPECT_EQ(ProjectCombiVariant::address(slot), *row.combi);
        } else {
            test::expectErrorCase<CombiVariantError>([&] { ProjectCombiVariant::address(slot); },
                                                     CombiVariantError::Case::unsupportedSlot);
        }
    }
}

TEST(ProjectCombiVariantCreate, GivesTheSlotAnArchivedCopyOfItsSourceWithTheCombisEditsAndSamples) {
    CombiVariantScene scene;
    // Copies of the project and the slot from before the call, to measure the changes against.
    const KronosProject before = scene.project;
    const DraftSlot pad = scene.live().slots[0];

    const UUID variantID =
        ProjectCombiVariant::create(pad.id, scene.live().id, scene.bankSource, scene.document, {});

    const KronosProject after = ProjectStore::load(scene.document); // validates, variants included
    // Has to hold before the last source can be taken as the variant; new entries are added at the
    // end.
    ASSERT_EQ(after.sources.size(), before.sources.size() + 1);
    const SourceVersion& variant = after.sources.back();
    const SourceVersion& parent = versionWithID(after, scene.bankSource);
    EXPECT_EQ(variant.id, variantID);
    // The variant remembers the source it was made from and the combi it was made for.
    EXPECT_EQ(variant.combiVariant, (CombiVariantOrigin{scene.bankSource, cmb(7, 0)}));
    // Both fingerprints match the parent's because the archived files are identical; the two
    // differ in ID and folder.
    EXPECT_EQ(variant.metadataFingerprint, parent.metadataFingerprint);
    EXPECT_EQ(variant.contentFingerprint, parent.contentFingerprint);
    const fs::path project = scene.folder / "Projekt";
    EXPECT_EQ(*variant.archiveRelativePath, "Sources/" + variantID.toString() + "/files/" +
                                                fs::path(*parent.archiveRelativePath).filename().string());
    const auto variantFiles = filesBelow(project / "Sources" / variantID.toString() / "files");
    // Two empty folders would also compare equal, so the copy must first be shown to hold files.
    EXPECT_FALSE(variantFiles.empty());
    EXPECT_EQ(variantFiles, filesBelow(project / "Sources" / scene.bankSource.toString() / "files"));

    // Only this slot moved.
    const DraftSetlist& live = after.draftSetlists[0];
    EXPECT_EQ(live.slots[0].sourceID, variantID);
    EXPECT_EQ(live.slots[1].sourceID, scene.bankSource);
    EXPECT_EQ(live.slots[2].sourceID, scene.bankSource);

    // The combi's timbre edits, and the sound edits of programs and of this combi, exist once more.
    std::vector<PCGObjectAddress> timbres;
    for (const CombiTimbreEdit& edit : after.combiEdits) {
        if (edit.sourceID == variantID) {
            timbres.push_back(cmb(edit.bank, edit.index));
            // With the source ID set back, the copied edit must equal one that was stored before.
            // This compares all of its other fields at once.
            CombiTimbreEdit same = edit;
            same.sourceID = scene.bankSource;
            EXPECT_NE(std::find(before.combiEdits.begin(), before.combiEdits.end(), same),
                      before.combiEdits.end());
        }
    }
    EXPECT_EQ(timbres, std::vector<PCGObjectAddress>{cmb(7, 0)});
    std::vector<PCGObjectAddress> sounds;
    for (const SoundControlEdit& edit : after.soundEdits) {
        if (edit.sourceID == variantID) {
            sounds.push_back(edit.address);
        }
    }
    EXPECT_EQ(sounds, (std::vector<PCGObjectAddress>{prg(17, 5), cmb(7, 0)}));
    // One timbre edit and two sound edits more than before: the parent's own edits were copied,
    // not moved.
    EXPECT_EQ(after.combiEdits.size(), before.combiEdits.size() + 1);
    EXPECT_EQ(after.soundEdits.size(), before.soundEdits.size() + 2);

    // The slot's samples: its link and the bank's staged file cloned for the variant, the other
    // source's file shared, the root moved to the clone; the parent's resources stay.
    ASSERT_EQ(after.resources.size(), before.resources.size() + 2);
    // The old resources keep their content and their place at the front, which the positions used
    // below rely on.
    EXPECT_TRUE(std::equal(before.resources.begin(), before.resources.end(), after.resources.begin()));
    // Clones come in stored order: the staged file was stored before the link.
    const Resource& file = after.resources[after.resources.size() - 2];
    const Resource& link = after.resources.back();
    EXPECT_EQ(link.kind, Resource::kDraftSlotKind);
    EXPECT_EQ(link.originalAddress, pad.id.toString());
    EXPECT_EQ(link.sourceID, variantID);
    EXPECT_EQ(file.sourceID, variantID);
    EXPECT_EQ(file.originalAddress, "7/0");
    // The clone starts without a pinned target address.
    EXPECT_FALSE(file.pinnedTargetAddress);
    EXPECT_NE(file.id, scene.stagedFile);
    const std::vector<Dependency> added(after.dependencies.begin() +
                                            static_cast<std::ptrdiff_t>(before.dependencies.size()),
                                        after.dependencies.end());
    // The new link points to the cloned file, but to the other source's file under its existing
    // ID, because that one is shared.
    EXPECT_EQ(added, (std::vector<Dependency>{{link.id, file.id}, {link.id, scene.otherFile}}));
    // The number of roots is unchanged while the last one names the new link, so the root was
    // moved and not added.
    EXPECT_EQ(after.roots.size(), before.roots.size());
    EXPECT_EQ(after.roots.back().resourceID, link.id);
    EXPECT_EQ(after.roots.back().role, ProjectRoot::kDraftSlotSamplesRole);
    EXPECT_TRUE(test::ProjectFixture::hasActiveLink(after, pad.id));
}

// A slot whose link has no root, and a further variant made of a variant's slot.
TEST(ProjectCombiVariantCreate, ALinkWithoutRootStaysAndAVariantCanHaveAVariant) {
    CombiVariantScene scene;
    KronosProject project = scene.project;
    const DraftSlot unrooted = scene.live().slots[1];
    // This overload also takes the project and brings it up to date, so the checks can read it
    // without loading the document.
    const UUID first = ProjectCombiVariant::create(unrooted.id, scene.live().id, scene.bankSource,
                                                   scene.document, project, {});
    // Without a root the slot's samples are not in use, and nothing is cloned for them.
    EXPECT_EQ(project.resources, scene.project.resources);
    EXPECT_EQ(project.roots, scene.project.roots);

    // The slot stands on the first variant by now, so that is the source the caller must expect.
    const UUID second =
        ProjectCombiVariant::create(unrooted.id, scene.live().id, first, scene.document, project, {});
    // The origin is the first variant itself, not the source that variant came from.
    EXPECT_EQ(project.sources.back().combiVariant, (CombiVariantOrigin{first, cmb(7, 0)}));
    EXPECT_EQ(project.draftSetlists[0].slots[1].sourceID, second);
    project.validate();
}

// The link function is the archive's one hook inside the work: the tests below use it to change the
// document, or to cancel, while a variant is being made.
fs::path gDocumentToTouch;
// The hook is a plain function pointer and cannot capture anything, so its instructions reach it
// through these two globals.
std::stop_source* gStopWhileLinking = nullptr;

// Still creates the real link after interfering, so the archive carries on and the disturbance has
// to be noticed by a later check.
int linkAndTouch(const char* existing, const char* newPath) {
    if (!gDocumentToTouch.empty()) {
        KronosProject project = ProjectStore::load(gDocumentToTouch);
        project.draftSetlists[1].name = "Anders";
        ProjectRepository::writeSnapshot(project, gDocumentToTouch);
        // Clearing the path limits the change to the first link, however many files are linked.
        gDocumentToTouch.clear();
    }
    if (gStopWhileLinking != nullptr) {
        gStopWhileLinking->request_stop();
    }
    return ::link(existing, newPath);
}

TEST(ProjectCombiVariantCreate, RefusalsLeaveTheDocumentAndTheArchivesAsTheyWere) {
    CombiVariantScene scene;
    const DraftSlot pad = scene.live().slots[0];
    const DraftSlot lead = scene.live().slots[3];
    const std::size_t archives = scene.archiveFolders();
    // Runs a refused operation and compares the document's bytes and the number of archive folders
    // with the state before it.
    const auto refused = [&](const std::function<void()>& operation) {
        const Bytes before = readWholeFile(scene.document, ProjectStore::maximumDocumentBytes);
        operation();
        EXPECT_EQ(readWholeFile(scene.document, ProjectStore::maximumDocumentBytes), before);
        EXPECT_EQ(scene.archiveFolders(), archives);
    };
    const auto create = [&](const DraftSlot& slot, const UUID& expected) {
        ProjectCombiVariant::create(slot.id, scene.live().id, expected, scene.document, {});
    };
    refused([&] {
        test::expectErrorCase<CombiVariantError>([&] { create(lead, scene.bankSource); },
                                                 CombiVariantError::Case::unsupportedSlot);
    });
    refused([&] {
        // The slot plays a combi, but from the bank's source and not from the one the caller
        // expects, so the caller's view is out of date.
        test::expectErrorCase<CombiVariantError>([&] { create(pad, scene.otherSource); },
                                                 CombiVariantError::Case::staleProject);
    });
    DraftSlot vanished = pad;
    vanished.id = UUID::random();
    refused([&] {
        test::expectErrorCase<ProjectError>([&] { create(vanished, scene.bankSource); },
                                            ProjectError::Case::missingDraftSlot);
    });
    EXPECT_EQ(std::string(ProjectError::missingDraftSlot().what()), "Ein benötigter Projekteintrag fehlt.");

    // The link function is shared by everything that archives sources, so the previous one is kept
    // and put back at the end.
    const auto previous = ProjectSourceArchive::replaceLinkFunction(&linkAndTouch);
    gDocumentToTouch = scene.document;
    // The helper above does not fit this case, since the hook itself changes the document. The old
    // bytes are kept to undo that change afterwards.
    const Bytes untouched = readWholeFile(scene.document, ProjectStore::maximumDocumentBytes);
    test::expectErrorCase<CombiVariantError>([&] { create(pad, scene.bankSource); },
                                             CombiVariantError::Case::staleProject);
    EXPECT_EQ(scene.archiveFolders(), archives);
    // The name written in the meantime is still there: the refused creation did not write its own
    // version over it.
    EXPECT_EQ(ProjectStore::load(scene.document).draftSetlists[1].name, "Anders");
    // Brings back the document without the other change, so that the cancelled attempt below
    // starts from the original state.
    ProjectRepository::writeSnapshot(ProjectStore::load(untouched, scene.document), scene.document);

    std::stop_source stop;
    gStopWhileLinking = &stop;
    // The stop is not yet requested when the work begins; the first link requests it. Cancelling
    // thus happens after the archive has been started, and its folder must still be gone.
    refused([&] {
        const CancellationScope scope(stop.get_token());
        EXPECT_THROW(create(pad, scene.bankSource), Cancelled);
    });
    // The pointer refers to a local variable and must not outlive it.
    gStopWhileLinking = nullptr;
    ProjectSourceArchive::replaceLinkFunction(previous);
}

} // namespace
} // namespace tessaro
