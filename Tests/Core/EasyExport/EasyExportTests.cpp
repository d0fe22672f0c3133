#include "Document/SlotBatchError.h"
#include "EasyExport/EasyExport.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ChunkReads.h"
#include "Tests/Support/EasyExportFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ReviewFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"
#include "Tools/ExportExample/ExportExampleRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace Record = test::PCGRecordFixture;
using Kind = EasyExportAction::Kind;

constexpr std::string_view kInvalidSettingsSentence =
    "Diese Klangparameter liegen außerhalb des unterstützten Formats oder Wertebereichs.";
const std::string kLayerText = "PCGObjectAddress(kind: TessaroCore.PCGObjectKind.combi, bankID: 7, index: 0)";

// The review source with user GE 2050 in KARMA modules 1 and 3 of combi 7/0 (2051 in module 2) and in
// program 17/6, which only the combi's timbres play; the project holds the combi's slot.
struct MissingGEScene {
    test::ReviewSource given;
    KronosProject project;

    MissingGEScene() {
        const std::span<std::uint8_t> combi = given.pcg.combiRecord(7, 0);
        Record::setKarmaModule(combi, 0, 2050, false);
        Record::setKarmaModule(combi, 1, 2051, false);
        Record::setKarmaModule(combi, 2, 2050, false);
        Record::setKarmaModule(given.pcg.programRecord(17, 6), 0, 2050, false);
        given.source = test::SourceFolderFixture::opened(given.pcg.write(given.folder.path(), "Live.PCG"));
        project = given.project({given.slot(0)});
    }

    ExportPreparationIssue issue(std::string address, std::string id = "R") const {
        return {{std::move(id), given.source.id, ExportRequirementFamily::karma, std::move(address), false, "Detail"},
                {},
                {},
                project};
    }
};

TEST(EasyExportMissingGE, TheSoundsUsingTheGEGetKarmaOffAndTheirGENumbersZero) {
    MissingGEScene scene;
    KronosProject project = scene.project;
    const std::vector<EasyExportAction> actions = EasyExport::disableMissingGEs({scene.issue("GE/2050")}, project);

    ASSERT_EQ(actions.size(), 1U);
    EXPECT_EQ(actions[0], (EasyExportAction{"R/disableMissingGE/" + kLayerText, Kind::disableMissingGE,
                                            scene.given.source.id, kLayerText + "/GE/2050", {"Layer"}, true}));
    EXPECT_EQ(actions[0].label(), "KARMA · GE");
    ASSERT_EQ(project.soundEdits.size(), 1U);
    const SoundControlEdit& edit = project.soundEdits[0];
    EXPECT_EQ(edit.address, test::kReviewCombi);
    EXPECT_EQ(edit.expectedRecord, ProjectSoundEditor::record(scene.given.source, test::kReviewCombi));
    EXPECT_FALSE(edit.settings.karmaEnabled);
    EXPECT_FALSE(edit.settings.karmaLatch);
    EXPECT_EQ(edit.settings.parameterChanges,
              (std::vector<SoundParameterChange>{{"combi:14512", 0}, {"combi:26416", 0}}));
    EXPECT_NO_THROW(edit.validate());
}

TEST(EasyExportMissingGE, OtherGEsAddressesAndTheBaseArePassedOver) {
    MissingGEScene scene;
    for (const std::string address : {"GE/2047", "GE/3584", "GE/2050/1", "KGE/2050", "GE/x"}) {
        KronosProject project = scene.project;
        EXPECT_TRUE(EasyExport::disableMissingGEs({scene.issue(address)}, project).empty()) << address;
        EXPECT_EQ(project, scene.project);
    }
    // A GE the combi does not hold on its own, and the GE of the base.
    KronosProject project = scene.project;
    EXPECT_TRUE(EasyExport::disableMissingGEs({scene.issue("GE/2052")}, project).empty());
    project.fullSetBaseSourceID = scene.given.source.id;
    EXPECT_TRUE(EasyExport::disableMissingGEs({scene.issue("GE/2050")}, project).empty());
}

TEST(EasyExportMissingGE, AStoredEditIsExtendedAndTwoAreRefused) {
    MissingGEScene scene;
    const Bytes current = ProjectSoundEditor::record(scene.given.source, test::kReviewCombi);
    SoundCommonSettings settings = SoundCommonSettings::read(current);
    settings.tempo = 9'000;
    settings.karmaEnabled = true;
    settings.parameterChanges = std::vector<SoundParameterChange>{{"combi:14512", 2'100}};
    KronosProject project = scene.project;
    project.soundEdits = {{scene.given.source.id, test::kReviewCombi, current, settings}};

    // The stored edit set module 1 to 2100 itself: only module 3 still holds 2050.
    KronosProject extended = project;
    ASSERT_EQ(EasyExport::disableMissingGEs({scene.issue("GE/2050"), scene.issue("GE/2100", "S")}, extended)
                  .size(),
              2U);
    ASSERT_EQ(extended.soundEdits.size(), 1U);
    EXPECT_EQ(extended.soundEdits[0].settings.tempo, 9'000);
    EXPECT_FALSE(extended.soundEdits[0].settings.karmaEnabled);
    EXPECT_EQ(extended.soundEdits[0].settings.parameterChanges,
              (std::vector<SoundParameterChange>{{"combi:26416", 0}, {"combi:14512", 0}}));

    project.soundEdits.push_back(project.soundEdits[0]);
    EXPECT_EQ(test::caughtSentence([&] { EasyExport::disableMissingGEs({scene.issue("GE/2050")}, project); }),
              kInvalidSettingsSentence);
}

// A sound whose record holds settings out of range cannot be given KARMA off: the refusal says which sound
// of which file holds which value, so that the user can find it.
TEST(EasyExportMissingGE, ASoundWithATempoOfZeroIsNamedWithItsFileAndTheSetting) {
    MissingGEScene scene;
    const std::span<std::uint8_t> combi = scene.given.pcg.combiRecord(7, 0);
    combi[test::SoundRecordFixture::kTempoOffset] = 0;
    combi[test::SoundRecordFixture::kTempoOffset + 1] = 0;
    scene.given.source = test::SourceFolderFixture::opened(scene.given.pcg.write(scene.given.folder.path(), "Live.PCG"));
    KronosProject project = scene.given.project({scene.given.slot(0)});
    scene.project = project;
    EXPECT_EQ(test::caughtSentence([&] { EasyExport::disableMissingGEs({scene.issue("GE/2050")}, project); }),
              "Combi U-A 000 in „Live.PCG“: Das gespeicherte Tempo 0.00 BPM liegt außerhalb von 40.00–300.00 BPM.");
}

// The export example's project (test::exampleSources), imported with its target and bank U-A kept as
// export settings. Program 17/5 may use a user GE, and send KARMA waveform changes.
struct EasyProject {
    test::TemporaryDirectory folder;
    fs::path projectURL;

    explicit EasyProject(std::uint16_t ge = 0, bool waveformSend = false) {
        import(test::exampleSources(folder.path(), ge, waveformSend));
    }
    // The project of the example files `sources` makes in the scene's folder.
    explicit EasyProject(example::ExportExampleInput (*sources)(const fs::path&)) {
        import(sources(folder.path()));
    }

    void import(example::ExportExampleInput input) {
        input.easy = true;
        projectURL = example::importExample(input).first;
    }

    // The id of the stored project's slot named `name`.
    UUID slotID(std::string_view name) const {
        const KronosProject project = stored();
        for (const DraftSlot& slot : project.draftSetlists.at(0).slots) {
            if (slot.name == name) {
                return slot.id;
            }
        }
        throw std::out_of_range(std::string(name));
    }

    KronosProject stored() const { return ProjectStore::load(projectURL); }
    std::string document() const { return test::fileText(projectURL); }
    nlohmann::json review() const { return nlohmann::json::parse(document()).at("exportReview"); }

    // The easy export's work files left in the project's folder.
    std::set<std::string> leftovers() const {
        std::set<std::string> found;
        for (const std::string& name : test::folderEntries(projectURL.parent_path())) {
            if (name.starts_with(".easy-")) {
                found.insert(name);
            }
        }
        return found;
    }

    // The first work copy found, or empty.
    std::optional<fs::path> workCopy() const {
        for (const std::string& name : leftovers()) {
            if (name.ends_with(".json")) {
                return projectURL.parent_path() / name;
            }
        }
        return std::nullopt;
    }
};

TEST(EasyExport, AnExportableProjectIsReadyInOnePassAndStoresTheEXsAssumptionOnce) {
    EasyProject scene;
    const KronosProject before = scene.stored();
    const EasyExportResult result = EasyExport::resolve(scene.projectURL, before);

    EXPECT_TRUE(result.ready) << result.problem.value_or("");
    EXPECT_FALSE(result.problem);
    EXPECT_EQ(result.policy, KarmaWaveformPolicy::preserve());
    const EasyExportAction assume{"easy/assumeEXs", Kind::assumeEXs, std::nullopt, "EXs", {}, true};
    EXPECT_EQ(result.actions, std::vector<EasyExportAction>{assume});
    EXPECT_EQ(result.project, scene.stored());
    EXPECT_EQ(scene.review().at("assumeEXsAvailable"), true);
    EXPECT_EQ(scene.review().at("easyActions"),
              nlohmann::json::parse(R"([{"address":"EXs","id":"easy/assumeEXs","kind":"assumeEXs","names":[],)"
                                    R"("soundMayChange":true}])"));
    EXPECT_TRUE(scene.leftovers().empty());

    const std::string document = scene.document();
    const EasyExportResult again = EasyExport::resolve(scene.projectURL, result.project);
    EXPECT_TRUE(again.ready);
    EXPECT_EQ(again.project, result.project);
    EXPECT_EQ(scene.document(), document);
    EXPECT_TRUE(scene.leftovers().empty());
}

TEST(EasyExport, ClearingTheAssumptionDropsTheKeyAndOnlyTheEXsActions) {
    EasyProject scene;
    KronosProject project = scene.stored();
    project.exportReview = ExportReviewSettings{};
    project.exportReview->assumeEXsAvailable = true;
    const EasyExportAction omit{"x/omitAddition", Kind::omitAddition, std::nullopt, "a", {"Slot"}, true};
    project.exportReview->easyActions = std::vector<EasyExportAction>{
        {"easy/assumeEXs", Kind::assumeEXs, std::nullopt, "EXs", {}, true}, omit};
    ProjectRepository::replace(project, scene.projectURL, scene.stored());

    const KronosProject cleared = EasyExport::clearEXsAssumption(scene.projectURL, project);
    EXPECT_EQ(cleared, scene.stored());
    EXPECT_FALSE(scene.review().contains("assumeEXsAvailable"));
    EXPECT_EQ(cleared.exportReview->easyActions, std::vector<EasyExportAction>{omit});

    const std::string document = scene.document();
    EXPECT_EQ(EasyExport::clearEXsAssumption(scene.projectURL, cleared), cleared);
    EXPECT_EQ(scene.document(), document);
    test::expectErrorCase<SlotBatchError>([&] { EasyExport::clearEXsAssumption(scene.projectURL, project); },
                                          SlotBatchError::Case::staleProject);
}

TEST(EasyExport, AMissingUserGEIsSwitchedOffAndTheNextPassIsReady) {
    EasyProject scene(2050);
    const EasyExportResult result = EasyExport::resolve(scene.projectURL, scene.stored());

    EXPECT_TRUE(result.ready) << result.problem.value_or("");
    ASSERT_EQ(result.actions.size(), 2U);
    EXPECT_EQ(result.actions[1].kind, Kind::disableMissingGE);
    EXPECT_EQ(result.actions[1].address,
              "PCGObjectAddress(kind: TessaroCore.PCGObjectKind.program, bankID: 17, index: 5)/GE/2050");
    const KronosProject stored = scene.stored();
    ASSERT_EQ(stored.soundEdits.size(), 1U);
    EXPECT_EQ(stored.soundEdits[0].settings.parameterChanges,
              (std::vector<SoundParameterChange>{{"hd1:14512", 0}}));
    EXPECT_EQ(stored.exportReview->easyActions, result.actions);
    EXPECT_TRUE(scene.leftovers().empty());
}

// One run is one operation: a second pass, planned from a new work copy, and the final checks take the
// digests of the source and the target that an earlier step of the run took while their stamps stayed the
// same, so a run fixing a GE in two passes hashes them as often as a run ready in one.
TEST(EasyExport, ARunHashesItsSourceAndTargetOnceHoweverManyPassesItPlans) {
    const test::VolumeTrustOverride trust(true);
    const auto hashReads = [](EasyProject& scene, std::size_t passes) {
        const test::ChunkReads reads;
        const EasyExportResult result = EasyExport::resolve(scene.projectURL, scene.stored());
        EXPECT_TRUE(result.ready) << result.problem.value_or("");
        EXPECT_EQ(result.actions.size(), passes);
        return std::pair{reads.count("Live.PCG"), reads.count("Target.PCG")};
    };
    EasyProject onePass;
    EasyProject twoPasses(2050);
    const auto [source, target] = hashReads(onePass, 1);
    EXPECT_GT(source, 0);
    EXPECT_GT(target, 0);
    EXPECT_EQ(hashReads(twoPasses, 2), std::pair(source, target));
}

// The run's one operation reads its files once only while their stamps hold: an archived source changed
// after the start check, while the first pass plans, is read afresh by the final check, which refuses the
// run; nothing is written and no work file stays.
TEST(EasyExport, AnArchivedSourceChangedDuringTheRunFailsTheFinalCheck) {
    const test::VolumeTrustOverride trust(true);
    EasyProject scene(2050);
    const KronosProject expected = scene.stored();
    const std::string document = scene.document();
    const fs::path copy = scene.projectURL.parent_path() / *expected.sources.front().archiveRelativePath;
    std::atomic<bool> changed{false};
    const test::ChunkReads reads([&](const fs::path& file) {
        if (file.filename() == "Target.PCG" && !changed.exchange(true)) {
            Bytes bytes = readWholeFile(copy, std::size_t{1} << 28);
            bytes[bytes.size() / 2] ^= 0xFF; // same size, other content
            fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
            test::writeFixtureFile(copy, bytes);
        }
    });

    test::expectErrorCase<SourceArchiveError>([&] { EasyExport::resolve(scene.projectURL, expected); },
                                              SourceArchiveError::Case::changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(scene.document(), document);
    EXPECT_TRUE(scene.leftovers().empty());
}

TEST(EasyExport, AChangeOfTheWaveformPolicyAloneIsProgress) {
    EasyProject scene(0, true);
    const EasyExportResult result = EasyExport::resolve(scene.projectURL, scene.stored());
    EXPECT_TRUE(result.ready) << result.problem.value_or("");
    EXPECT_EQ(result.policy, KarmaWaveformPolicy::omitWaveformChanges());
    ASSERT_EQ(result.actions.size(), 2U);
    EXPECT_EQ(result.actions[1].kind, Kind::disableKarma);
}

TEST(EasyExport, RunsThatCannotFinishSayWhyAndKeepWhatTheySolved) {
    EasyProject withoutSettings;
    KronosProject project = withoutSettings.stored();
    project.exportSettings.reset();
    ProjectRepository::replace(project, withoutSettings.projectURL, withoutSettings.stored());
    const EasyExportResult missing = EasyExport::resolve(withoutSettings.projectURL, project);
    EXPECT_FALSE(missing.ready);
    EXPECT_EQ(missing.problem, "Für die leere OS3-Zielbasis bitte zuerst eine Kronos-Quelle öffnen. Eine "
                               "bestehende Ziel-PCG ist nicht erforderlich.");
    EXPECT_EQ(withoutSettings.stored().exportReview->assumeEXsAvailable, true);
    EXPECT_TRUE(withoutSettings.leftovers().empty());

    // No released place can take the sounds: the planning fails and says why.
    EasyProject full;
    project = full.stored();
    project.exportSettings->availableAddresses.clear();
    ProjectRepository::replace(project, full.projectURL, full.stored());
    const EasyExportResult failed = EasyExport::resolve(full.projectURL, project);
    EXPECT_FALSE(failed.ready);
    EXPECT_EQ(failed.problem,
              "Zu wenige kompatible Programplätze freigegeben. Bitte HD-1-/EXi-Banktypen und Platzbedarf prüfen.");
    EXPECT_EQ(full.stored().exportReview->assumeEXsAvailable, true);
    EXPECT_TRUE(full.leftovers().empty());
}

TEST(EasyExport, AProjectOtherThanTheStoredOneIsRefusedBeforeAnyFileExists) {
    EasyProject scene;
    KronosProject seen = scene.stored();
    seen.draftSetlists[0].name = "Anders";
    const std::string document = scene.document();
    EXPECT_EQ(test::caughtSentence([&] { EasyExport::resolve(scene.projectURL, seen); }),
              "Das Projekt wurde inzwischen geändert. Bitte erneut prüfen.");
    EXPECT_EQ(scene.document(), document);
    EXPECT_TRUE(scene.leftovers().empty());
}

// Whether `condition` holds within a minute of polling.
bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Keeps the lock wait of the commit long enough for a run that reaches it while a test holds the lock.
class LongLockWait {
public:
    LongLockWait() : previous_(ProjectRepository::replaceLockWaitLimit(std::chrono::minutes(2))) {}
    ~LongLockWait() { ProjectRepository::replaceLockWaitLimit(previous_); }
    LongLockWait(const LongLockWait&) = delete;
    LongLockWait& operator=(const LongLockWait&) = delete;

private:
    std::chrono::milliseconds previous_;
};

TEST(EasyExport, ACancelledRunWritesNothingAndLeavesNoWorkFiles) {
    // Pass 1 switches the GE off, pass 2 the waveform changes, pass 3 would be ready.
    EasyProject scene(2050, true);
    const KronosProject expected = scene.stored();
    const std::string document = scene.document();
    const LongLockWait wait;
    std::stop_source stop;
    std::future<void> run;
    // Holding the project's lock keeps the run from committing until it has been cancelled.
    ProjectRepository::withLock(scene.projectURL, [&](const fs::path&) {
        run = std::async(std::launch::async, [&] {
            const CancellationScope scope(stop.get_token());
            EasyExport::resolve(scene.projectURL, expected);
        });
        EXPECT_TRUE(eventually([&] {
            try {
                const std::optional<fs::path> copy = scene.workCopy();
                return copy && test::fileText(*copy).find("hd1:14512") != std::string::npos;
            } catch (const std::exception&) {
                return false; // replaced or removed meanwhile
            }
        }));
        stop.request_stop();
        run.wait();
    });
    EXPECT_THROW(run.get(), Cancelled);
    EXPECT_EQ(scene.document(), document);
    EXPECT_TRUE(scene.leftovers().empty());
}

TEST(EasyExport, AnotherWriterBeforeTheCommitWinsAndTheRunWritesNothing) {
    EasyProject scene;
    const KronosProject expected = scene.stored();
    KronosProject other = expected;
    other.draftSetlists[0].name = "Anders";
    const Bytes written = ProjectRepository::encode(other);
    const LongLockWait wait;
    std::future<void> run;
    ProjectRepository::withLock(scene.projectURL, [&](const fs::path& resolved) {
        run = std::async(std::launch::async, [&] { EasyExport::resolve(scene.projectURL, expected); });
        // The run has passed its start check once its work copy exists.
        EXPECT_TRUE(eventually([&] { return scene.workCopy().has_value(); }));
        std::ofstream(resolved, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
    });
    EXPECT_EQ(test::caughtSentence([&] { run.get(); }),
              "Das Arbeitsprojekt wurde inzwischen geändert. Bitte den aktuellen Stand laden und die Aktion "
              "erneut ausführen.");
    EXPECT_EQ(scene.stored(), other);
    EXPECT_TRUE(scene.leftovers().empty());
}

// An omission names only the slots whose sound needs what is missing: the drum slot's kit has no released
// place, the pad slot plays its own local multisample and goes to the target as it is.
TEST(EasyExport, AnOmissionLeavesOutOnlyTheSlotsThatNeedTheMissingObject) {
    EasyProject scene(&test::drumAndPadSources);
    const EasyExportResult result = EasyExport::resolve(scene.projectURL, scene.stored());

    EXPECT_TRUE(result.ready) << result.problem.value_or("");
    std::vector<EasyExportAction> omissions;
    std::ranges::copy_if(result.actions, std::back_inserter(omissions),
                         [](const EasyExportAction& action) { return action.kind == Kind::omitAddition; });
    ASSERT_EQ(omissions.size(), 1U);
    EXPECT_EQ(omissions[0].names, std::vector<std::string>{"Drum Slot"});
    EXPECT_EQ(scene.stored().exportReview->omittedSlots, std::vector<UUID>{scene.slotID("Drum Slot")});
}

// A combi's timbre programs name another program as their drum track, which no slot plays and so no
// export carries: the easy run releases those drum tracks instead of leaving the combi's slot out.
TEST(EasyExport, ATimbreProgramsDrumTrackIsReleasedAndItsSlotStays) {
    EasyProject scene(&test::timbreDrumTrackSources);
    const EasyExportResult result = EasyExport::resolve(scene.projectURL, scene.stored());

    EXPECT_TRUE(result.ready) << result.problem.value_or("");
    const KronosProject stored = scene.stored();
    EXPECT_TRUE(stored.exportReview->omittedSlots.empty());
    const auto released = std::ranges::find(result.actions, Kind::releaseDrumTracks, &EasyExportAction::kind);
    ASSERT_NE(released, result.actions.end());
    EXPECT_EQ(released->names, (std::vector<std::string>{"LP17:005", "LP17:006"}));
    EXPECT_FALSE(released->soundMayChange);
    ASSERT_EQ(stored.soundEdits.size(), 2U);
    for (const SoundControlEdit& edit : stored.soundEdits) {
        EXPECT_EQ(edit.settings.disabledDrumTrack, true);
    }
}

} // namespace
} // namespace tessaro
