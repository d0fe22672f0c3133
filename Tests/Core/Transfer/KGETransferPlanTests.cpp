/*
 * Tests how KARMA GE records travel from source KGE files into a target KGE.
 * KGETransferPlan::records splits one file into user records, and KGETransferPlan::prepare
 * compares the referenced records of each source with the target and yields requirements, copies
 * and the resulting bytes. The planning fixture writes small source folders, collects them in
 * project and references, and hands both to prepare. The order in which sources are added matters,
 * because claims on a GE number and the choice of a base file for an empty target depend on it.
 */
#include "Document/DraftDependencyError.h"
#include "Samples/KGEBankReader.h"
#include "Samples/SampleReadError.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KGEFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/KGETransferPlan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace KGE = test::KGEFixture;
constexpr KGE::RecordCounts kFull = KGE::kFullGEBanks;

// The tests compare requirement texts whole, so these literals must match the planner's wording
// exactly. They also tell the outcomes apart: accepted, not released, claimed by another source,
// and missing.
constexpr std::string_view kAccepted =
    "User-GE-Name und vollständiger Rohdatensatz bleiben am ursprünglichen GE-Platz erhalten";
constexpr std::string_view kNotReleased =
    "User-GE benötigt seinen ausdrücklich freigegebenen ursprünglichen Zielplatz";
constexpr std::string_view kClaimed =
    "Mehrere Quellen benötigen unterschiedliche GEs am selben Platz; sichere "
    "GE-Umnummerierung ist noch nicht belegt";
constexpr std::string_view kMissing = "User-GE fehlt in einer gültigen KGE-Quelldatei";

// A KGE with every GE bank full whose GE `number` is filled with `fill` (none: the fixture's pattern).
Bytes kge(std::optional<std::pair<std::uint32_t, std::uint8_t>> ge = std::nullopt) {
    // Built anew on each call with the same pattern, so two results differ only in the GE that was
    // filled. The tests rely on this to tell equal records from differing ones.
    Bytes bytes = KGE::build(kFull);
    if (ge) {
        KGE::setGE(bytes, kFull, ge->first, ge->second);
    }
    return bytes;
}

class KGETransferPlanning : public ::testing::Test {
protected:
    // A source "<name>/Live.PCG" whose KGE is `bytes` (none: no KGE file).
    SourceVersion source(std::string_view name, const std::optional<Bytes>& bytes) {
        // Only the folder and, if given, the KGE are created. Live.PCG itself is not written; its
        // path just tells the planner where to look for the KGE beside it.
        const fs::path pcg = folder / name / "Live.PCG";
        fs::create_directories(pcg.parent_path());
        if (bytes) {
            test::writeFixtureFile(folder / name / "Live.KGE", *bytes);
        }
        SourceVersion version{UUID::random(), "", (folder / name).string(), pcg.string()};
        // Sources are kept in the order of these calls, which is the order the expected
        // requirements follow.
        project.sources.push_back(version);
        return version;
    }

    void target(const Bytes& bytes) { test::writeFixtureFile(folder / "Target.KGE", bytes); }

    // The default releases no number, so a record that differs from the target cannot be accepted.
    KGETransferPlan prepare(const std::set<std::int64_t>& available = {}) {
        return KGETransferPlan::prepare(project, folder / "Target.PCG", references, available);
    }

    static std::vector<std::string> details(const KGETransferPlan& plan) {
        std::vector<std::string> texts;
        for (const ExportRequirement& requirement : plan.requirements) {
            texts.push_back(requirement.detail);
        }
        return texts;
    }

    test::TemporaryDirectory folder;
    KronosProject project;
    // Keyed by random IDs, so this map's order varies from run to run. Expected orders therefore
    // rest on project.sources and on the ascending order of the number sets.
    std::map<UUID, std::set<std::int64_t>> references;
};

TEST(KGERecordSplit, TakesEveryUserGEOutOfTheCheckedBytes) {
    test::TemporaryDirectory folder;
    const Bytes bytes = kge({{2178, 0x5A}});
    const fs::path file = test::writeFixtureFile(folder / "Full.KGE", bytes);
    const KGETransferPlan::Split split = KGETransferPlan::records(file);
    EXPECT_EQ(split.bytes, bytes);
    // User GEs are numbered 2048 to 3583: 3583 - 2048 + 1 = 1536 records, or 12 banks of 128.
    ASSERT_EQ(split.records.size(), 1536U);
    EXPECT_EQ(split.records.begin()->first, 2048);
    EXPECT_EQ(split.records.rbegin()->first, 3583);
    const KGETransferPlan::Record& record = split.records.at(2178);
    // 2178 - 2048 = 130 = 128 + 2, the third record of the second bank, so these offsets also
    // prove that the step from one bank to the next is counted correctly.
    EXPECT_EQ(record.nameOffset, 4'320);
    EXPECT_EQ(record.dataOffset, 376'728);
    EXPECT_EQ(record.name, Bytes(32, 0x5A));
    EXPECT_EQ(record.data, Bytes(2'512, 0x5A));
}

TEST(KGERecordSplit, RefusesGEBanksWithoutExactly128RecordsAndFilesTheReaderRefuses) {
    test::TemporaryDirectory folder;
    const fs::path short127 = test::writeFixtureFile(folder / "Short.KGE", KGE::build({127, 0, 127, 0}));
    test::expectErrorCase<KGEReadError>([&] { KGETransferPlan::records(short127); },
                                        KGEReadError::Case::unsupportedLayout);
    EXPECT_NO_THROW(KGEBankReader::read(short127)); // valid for the reader, not for the split
    Bytes broken = KGE::build(kFull);
    // One damaged byte makes the reader itself refuse the file, and the split reports the same
    // error case as for a bank of the wrong size.
    broken[33] = 'X';
    const fs::path file = test::writeFixtureFile(folder / "Broken.KGE", broken);
    test::expectErrorCase<KGEReadError>([&] { KGETransferPlan::records(file); },
                                        KGEReadError::Case::unsupportedLayout);
}

TEST(KGERecordCopy, StoresExactlyItsTwoKeys) {
    const KGERecordCopy copy{*UUID::fromString("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), 2178};
    const nlohmann::json json = copy;
    // Comparing parsed objects ignores key order but fails on any additional key.
    EXPECT_EQ(json,
              nlohmann::json::parse(R"({"number":2178,"sourceID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"})"));
    EXPECT_EQ(json.get<KGERecordCopy>(), copy);
    EXPECT_THROW(nlohmann::json::parse(R"({"number":2178})").get<KGERecordCopy>(), nlohmann::json::exception);
}

TEST_F(KGETransferPlanning, ADifferingReleasedGEIsCopiedOverTheTargetRecordOnce) {
    target(kge());
    const SourceVersion live = source("A", kge({{2178, 0x11}}));
    // 12 and 2047 lie below the first user number, 2048, and yield no requirement; 2047 pins the
    // boundary.
    references[live.id] = {2178, 12, 2047};
    const KGETransferPlan plan = prepare({2178});
    ASSERT_EQ(plan.requirements.size(), 1U);
    const ExportRequirement& requirement = plan.requirements.front();
    EXPECT_EQ(requirement.id, live.id.toString() + "/karma/GE2178");
    EXPECT_EQ(requirement.sourceID, live.id);
    EXPECT_EQ(requirement.family, ExportRequirementFamily::karma);
    EXPECT_EQ(requirement.address, "GE/2178");
    EXPECT_TRUE(requirement.verified);
    EXPECT_EQ(requirement.detail, kAccepted);
    EXPECT_EQ(plan.copies, (std::vector<KGERecordCopy>{{live.id, 2178}}));
    // Target and source hold the same pattern apart from GE 2178, so this is the target with that
    // one record replaced.
    EXPECT_EQ(plan.bytes, kge({{2178, 0x11}}));
}

TEST_F(KGETransferPlanning, ADifferingGEWhoseNumberIsNotReleasedLeavesTheTargetRecord) {
    target(kge());
    const SourceVersion live = source("A", kge({{2178, 0x11}}));
    references[live.id] = {2178};
    // Releasing the neighbour 2179 does not help 2178: a release counts for its exact number.
    const KGETransferPlan plan = prepare({2179});
    EXPECT_EQ(details(plan), std::vector<std::string>{std::string(kNotReleased)});
    EXPECT_FALSE(plan.requirements.front().verified);
    EXPECT_TRUE(plan.copies.empty());
    EXPECT_EQ(plan.bytes, kge());
}

TEST_F(KGETransferPlanning, SourcesSharingANumberAgreeOrAreRefusedByTheFirstClaim) {
    target(kge());
    const SourceVersion first = source("A", kge({{2178, 0x11}}));
    source("B", kge({{2178, 0x11}}));
    const SourceVersion other = source("C", kge({{2178, 0x22}}));
    const SourceVersion asTarget = source("D", kge());
    // All four sources want GE 2178: A and B with 0x11, C with 0x22, and D with the target's own
    // content.
    for (const SourceVersion& version : project.sources) {
        references[version.id] = {2178};
    }
    const KGETransferPlan plan = prepare({2178});
    // D equals the target and claims the number first, so A and B, though released, conflict with it.
    EXPECT_EQ(details(plan), (std::vector<std::string>{std::string(kClaimed), std::string(kClaimed),
                                                       std::string(kClaimed), std::string(kAccepted)}));
    EXPECT_TRUE(plan.copies.empty());

    // A source without an entry in references produces no requirement, although it stays in the
    // project.
    references.erase(asTarget.id);
    references.erase(other.id);
    const KGETransferPlan agreeing = prepare({2178});
    EXPECT_EQ(details(agreeing), (std::vector<std::string>{std::string(kAccepted), std::string(kAccepted)}));
    // A claims the number with 0x11 and B brings identical bytes, so both are accepted but the
    // copy is listed once, under A.
    EXPECT_EQ(agreeing.copies, (std::vector<KGERecordCopy>{{first.id, 2178}}));
}

TEST_F(KGETransferPlanning, MissingSourceKGEsAreListedFirstAndOnlyUserNumbersCount) {
    target(kge());
    const SourceVersion live = source("A", kge());
    const SourceVersion lost = source("B", std::nullopt);
    references[live.id] = {2048, 100};
    references[lost.id] = {3583, 2300, 5};
    const KGETransferPlan plan = prepare();
    // B was added after A, yet its missing records come first, in ascending order. GE 2048 is
    // accepted without any release because it already equals the target's record. 5 and 100 are
    // not user numbers and vanish.
    EXPECT_EQ(details(plan), (std::vector<std::string>{std::string(kMissing), std::string(kMissing),
                                                       std::string(kAccepted)}));
    EXPECT_EQ(plan.requirements[0].address, "GE/2300");
    EXPECT_EQ(plan.requirements[1].address, "GE/3583");
    EXPECT_EQ(plan.requirements[2].address, "GE/2048");
    EXPECT_EQ(plan.bytes, kge());
}

TEST_F(KGETransferPlanning, ReleasedNumbersOutsideTheUserRangeFailBeforeAnyRead) {
    project.sources.push_back(SourceVersion{UUID::random(), "", ""}); // no PCG path: would fail later
    references[project.sources.front().id] = {2178};
    // The nearest numbers outside 2048 to 3583. The valid 2178 beside them does not save the
    // request.
    for (const std::int64_t number : {2047, 3584}) {
        test::expectErrorCase<SampleReadError>(
            [&] {
                prepare({2178, number});
            },
            SampleReadError::Case::invalidReference);
    }
    // With valid numbers only, the same project gets as far as the missing path, which proves that
    // the range check above came first.
    test::expectErrorCase<DraftDependencyError>([&] { prepare({2178}); },
                                                DraftDependencyError::Case::missingPCGPath);
}

TEST_F(KGETransferPlanning, ATargetKGEWith127RecordsCountsAsMissing) {
    target(KGE::build({127, 0, 127, 0}));
    const SourceVersion live = source("A", kge({{2178, 0x11}}));
    references[live.id] = {2178};
    const KGETransferPlan plan = prepare({2178});
    // The number is released and the source record is readable, but there is no usable target file
    // to copy into. The requirement is refused and the plan carries no bytes.
    EXPECT_EQ(details(plan), std::vector<std::string>{std::string(kNotReleased)});
    EXPECT_TRUE(plan.copies.empty());
    EXPECT_EQ(plan.bytes, std::nullopt);
}

TEST_F(KGETransferPlanning, AnEmptyTargetTakesTheFirstReferencingSourcesKGE) {
    project.emptyTarget = true;
    const SourceVersion unused = source("A", kge({{2300, 0x33}}));
    const SourceVersion broken = source("B", KGE::build({127, 0, 127, 0}));
    const SourceVersion first = source("C", kge({{2178, 0x11}}));
    const SourceVersion second = source("D", kge({{2178, 0x22}}));
    // 5 is not a user number, so A does not count as referencing a user GE, and its otherwise
    // valid KGE must not become the base.
    references[unused.id] = {5};
    // B does reference a user GE, but its banks of 127 records make the file unusable. It is
    // reported as missing and the choice moves on to C.
    references[broken.id] = {2200};
    references[first.id] = {2178};
    references[second.id] = {2178};
    const KGETransferPlan plan = prepare({2178});
    EXPECT_EQ(details(plan), (std::vector<std::string>{std::string(kMissing), std::string(kAccepted),
                                                       std::string(kClaimed)}));
    // C's whole file becomes the target, so its GE 2178 is already in place and needs no copy. D
    // wants 0x22 at the same number and is refused.
    EXPECT_TRUE(plan.copies.empty());
    EXPECT_EQ(plan.bytes, kge({{2178, 0x11}}));

    references = {{unused.id, {5}}};
    EXPECT_EQ(prepare().bytes, std::nullopt); // an empty target carries no KGE when no GE travels
}

} // namespace
} // namespace tessaro
