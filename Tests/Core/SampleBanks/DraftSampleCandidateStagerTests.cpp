/*
 * Checks how the multisamples that a draft slot needs are staged into a project and linked to it.
 * The fixture prepares a PCG and a bank in memory; store() writes both, opens the source and saves
 * a project, and stage() then works on that saved document, so results are read back with
 * reload(). Staging should leave a chain from draft slot to program to multisample files, without
 * duplicates on a second run. The last two tests call the number extraction and the linking
 * directly with reports built by hand, which reaches cases a real PCG would make awkward to set
 * up.
 */
#include "SampleBanks/DraftSampleCandidateStager.h"
#include "Samples/SampleReadError.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace Record = test::PCGRecordFixture;
using test::SourceBankFixture;
using DraftSampleCandidateCase = DraftSampleCandidateError::Case;

const std::string kBankHex(SourceBankFixture::kBankHex);

std::string multisample(int number) {
    return fmt::format("{}/{}", kBankHex, number);
}

// The pointer leads into project.resources, so it is valid only while that project lives and its
// list is unchanged. Null means that no resource has this kind and address.
const Resource* resource(const KronosProject& project, std::string_view kind, std::string_view address) {
    const auto found = std::ranges::find_if(project.resources, [&](const Resource& candidate) {
        return candidate.kind == kind && candidate.originalAddress == address;
    });
    return found == project.resources.end() ? nullptr : &*found;
}

// Accepts null for either side and answers false, so a missing resource shows up as a failed
// expectation and not as a crash.
bool depends(const KronosProject& project, const Resource* owner, const Resource* required) {
    return owner && required &&
           std::ranges::find(project.dependencies, Dependency{owner->id, required->id}) !=
               project.dependencies.end();
}

// A source "Live.PCG" whose set list 0 slot 0 plays program 17/5 (drum track on itself); its zones play
// multisamples 12 and 5 of the bank saved beside it. The project holds that slot, the source opened where it
// lies.
class DraftSampleStaging : public ::testing::Test {
protected:
    DraftSampleStaging() : pcg(test::PCGFixture::minimal()) {
        pcg.addProgramBank(17).addCombiBank(7).setProgramName(17, 5, "Strings");
        pcg.setSlotControl(0, 0, test::ProjectFixture::playing(test::program(17, 5)).bytes());
        Record::setDrumTrackProgram(pcg.programRecord(17, 5), 17, 5);
        Record::setZone(pcg.programRecord(17, 5), 0, 0, 1, kBankHex, 12);
        Record::setZone(pcg.programRecord(17, 5), 0, 1, 1, kBankHex, 5);
        bank.multisample(12, "Strings", {"a.KSF"}).multisample(5, "Pad", {"b.KSF"});
    }

    // Writes the fixture to disk as it stands now, so a test must edit pcg or bank before calling
    // this. It also fills source and slot, which are not usable earlier. The change callback runs
    // after that and before the project is saved, so it may refer to source.id and its edits end
    // up in the stored document.
    test::StoredProject store(const std::function<void(KronosProject&)>& change = {}) {
        bank.writeBank(folder.path());
        const fs::path file = pcg.write(folder.path(), "Live.PCG");
        source = test::SourceFolderFixture::opened(file);
        slot = pcg.draftSlot(source.id, 0, 0);
        KronosProject project;
        project.sources = {source};
        project.draftSetlists = {{UUID::random(), "Live", {slot}, std::nullopt}};
        if (change) {
            change(project);
        }
        return test::StoredProject(project);
    }

    // Staged files go to a data folder beside the stored document; tests look there to see whether
    // anything was written.
    static SampleBatchStageResult stage(const test::StoredProject& stored, const UUID& slotID) {
        return DraftSampleCandidateStager::stage(slotID, stored.document, stored.folder / "data");
    }

    test::TemporaryDirectory folder;
    test::PCGFixture pcg;
    SourceBankFixture bank;
    SourceVersion source;
    DraftSlot slot;
};

TEST_F(DraftSampleStaging, StagesTheLocalMultisamplesAndTiesTheDraftToThemOnce) {
    const test::StoredProject stored = store();
    const SampleBatchStageResult result = stage(stored, slot.id);
    // The addresses follow the order of the zones, 12 before 5, and are not sorted.
    EXPECT_EQ(result.multisampleAddresses, (std::vector{multisample(12), multisample(5)}));
    // Two multisamples with one sample file each: 2 + 2 = 4. The program record, which is staged
    // as well, is not part of this figure.
    EXPECT_EQ(result.stagedFileCount, 4);

    const KronosProject project = stored.reload();
    const Resource* draft = resource(project, Resource::kDraftSlotKind, slot.id.toString());
    const Resource* program = resource(project, Resource::kProgramKind, "17/5");
    // Has to stop the test on failure, because the lines below dereference both pointers.
    ASSERT_TRUE(draft && program);
    EXPECT_EQ(draft->displayName, slot.name);
    // A staged file is named after the SHA-256 of its content, so the hash in the resource is also
    // the way to find the file.
    EXPECT_EQ(program->stagedFileHash, SHA256::hexDigest(pcg.programRecord(17, 5)));
    EXPECT_TRUE(fs::exists(stored.folder / "data" / *program->stagedFileHash));
    EXPECT_TRUE(test::ProjectFixture::hasActiveLink(project, slot.id));
    EXPECT_TRUE(depends(project, draft, program));
    EXPECT_TRUE(
        depends(project, program, resource(project, Resource::kMultisampleFileKind, multisample(12))));
    EXPECT_TRUE(depends(project, program, resource(project, Resource::kMultisampleFileKind, multisample(5))));

    // A repeated run has to find the existing entries: comparing whole lists also catches
    // resources that were replaced under new ids or links that were added twice.
    stage(stored, slot.id);
    const KronosProject again = stored.reload();
    EXPECT_EQ(again.resources, project.resources);
    EXPECT_EQ(again.roots, project.roots);
    EXPECT_EQ(again.dependencies, project.dependencies);
}

TEST_F(DraftSampleStaging, ASoundWithoutLocalMultisamplesStagesNothing) {
    // Both zones are redirected to a bank other than the one beside the PCG. This must happen
    // before store(), which writes the records to disk.
    Record::setZone(pcg.programRecord(17, 5), 0, 0, 1, "4b4f524700000000000000004d530003", 0);
    Record::setZone(pcg.programRecord(17, 5), 0, 1, 1, "4b4f524700000000000000004d530003", 1);
    const test::StoredProject stored = store();
    stored.expectRefused<DraftSampleCandidateError>([&] { stage(stored, slot.id); },
                                                    DraftSampleCandidateCase::noNormalKMPs);
    // The refusal comes before the data folder is created, so no stray files are left behind.
    EXPECT_FALSE(fs::exists(stored.folder / "data"));
}

TEST_F(DraftSampleStaging, AnEarlierProgramResourceWithAnotherIdentityIsRefused) {
    // The entry occupies the source, kind and address that staging needs for program 17/5, but
    // carries no staged content. It must be reported as a conflict and not be quietly taken over.
    const test::StoredProject stored = store([&](KronosProject& project) {
        project.resources.push_back({UUID::random(), source.id, Resource::kProgramKind, "17/5", "Strings",
                                     std::nullopt, std::nullopt});
    });
    stored.expectRefused<SampleChainStageError>([&] { stage(stored, slot.id); },
                                                SampleChainStageError::Case::conflictingProjectResource);
}

TEST_F(DraftSampleStaging, AnUnknownSlotIsRefusedBeforeAnythingIsRead) {
    const test::StoredProject stored = store();
    // The random id belongs to no draft slot of the project, although the project does hold one.
    stored.expectRefused<ProjectError>([&] { stage(stored, UUID::random()); },
                                       ProjectError::Case::missingDraftSlot);
}

// Feeds multisampleNumbers() with bare findings, where only kind and address matter.
TEST(DraftSampleNumbers, KeepsEachLocalNumberOnceAndRefusesUnreadableAddresses) {
    const auto report = [](const std::vector<std::pair<std::string, std::string>>& findings) {
        SlotDependencyReport built;
        for (const auto& [kind, address] : findings) {
            built.findings.push_back({kind, address, ""});
        }
        return built;
    };
    // Only findings of the kind multisample are looked at, which is why the address x of the
    // sample finding does no harm. The repeated 12 is dropped and the order of first appearance
    // stays, giving 12, 5.
    EXPECT_EQ(DraftSampleCandidateStager::multisampleNumbers(report({{"multisample", multisample(12)},
                                                                     {"sample", "x"},
                                                                     {"multisample", multisample(5)},
                                                                     {"multisample", multisample(12)}}),
                                                             kBankHex),
              (std::vector<std::int64_t>{12, 5}));
    // In turn: another bank, an empty number, a number that is not numeric, a surplus part, no
    // separator, and a negative number.
    const std::vector<std::string> malformed{"00112233445566778899aabbccddeeff/1",
                                             kBankHex + "/",
                                             kBankHex + "/x",
                                             kBankHex + "/1/2",
                                             kBankHex,
                                             kBankHex + "/-1"};
    for (const std::string& address : malformed) {
        SCOPED_TRACE(address);
        test::expectErrorCase<DraftSampleCandidateError>(
            [&] {
                // The readable address in front does not help: one malformed address refuses the
                // whole report, so no partial list is returned.
                DraftSampleCandidateStager::multisampleNumbers(
                    report({{"multisample", multisample(3)}, {"multisample", address}}), kBankHex);
            },
            DraftSampleCandidateCase::malformedMultisampleAddress);
    }
    test::expectErrorCase<DraftSampleCandidateError>(
        [&] {
            // The address itself is well formed, but its kind does not count as a local
            // multisample. Nothing is left, and an empty result is an error here.
            DraftSampleCandidateStager::multisampleNumbers(report({{"userbank-multisample", multisample(7)}}),
                                                           kBankHex);
        },
        DraftSampleCandidateCase::noNormalKMPs);
}

TEST(DraftSampleLink, SkipsLinksItCannotResolveAndRefusesDemandsWithoutRecords) {
    const SourceVersion source{UUID::random(), "", ""};
    DraftSlot slot;
    slot.id = UUID::random();
    slot.sourceID = source.id;
    // Set list 0 and slot 3 give the address 0/3, from which the first link of the report starts.
    slot.sourceSetlist = 0;
    slot.sourceSlot = 3;
    const UUID programID = UUID::random();
    const UUID sampleID = UUID::random();
    TargetDemandCollection analysis;
    analysis.demands.push_back(
        {programID, source.id, test::program(17, 5), "Strings", PCGProgramEngine::hd1});
    // The key takes the source first, while this helper takes it last.
    const auto node = [&](std::string kind, std::string address, const UUID& from) {
        return DependencyNodeKey{from, std::move(kind), std::move(address)};
    };
    const UUID other = UUID::random();
    // Only the first and fourth link can be resolved. The wave sequence and multisample 2 have no
    // entry in files, and the third link names multisample 1 of another source, which must not be
    // mistaken for the own one despite the equal address.
    analysis.report.links = {
        {node("slot", "0/3", source.id), node("program", "17/5", source.id), "slot-target"},
        {node("program", "17/5", source.id), node("wave-sequence", "0/7", source.id), "osc-0-wave-sequence"},
        {node("program", "17/5", source.id), node("multisample", multisample(1), other), "osc-0-zone-0"},
        {node("program", "17/5", source.id), node("multisample", multisample(1), source.id), "osc-0-zone-1"},
        {node("program", "17/5", source.id), node("multisample", multisample(2), source.id), "osc-0-zone-2"},
    };
    const SampleChainStager::ResourceMap files{
        {SampleChainStager::resourceKey(Resource::kMultisampleFileKind, multisample(1)), sampleID}};
    KronosProject project;
    DraftSampleCandidateStager::linkDraft(slot, source, analysis, files, {{test::program(17, 5), "ab"}},
                                          project);
    // One resource for the draft and one for the program, the latter under the id its demand
    // already had. The sample resource is only linked to, since files already knows its id.
    ASSERT_EQ(project.resources.size(), 2U);
    EXPECT_EQ(project.dependencies,
              (std::vector<Dependency>{{project.resources[0].id, programID}, {programID, sampleID}}));

    // The same demand without an entry for its program in the record map is an error, unlike the
    // unresolved links above, which are passed over.
    test::expectErrorCase<SampleReadError>(
        [&] { DraftSampleCandidateStager::linkDraft(slot, source, analysis, files, {}, project); },
        SampleReadError::Case::invalidReference);
}

} // namespace
} // namespace tessaro
