#include "Export/ExportResultReport.h"
#include "Export/StereoExportProof.h"
#include "Project/PortableProjectError.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBank = "11112222333344445555666677778800";

ExportRequirement stereoRequirement(std::optional<UUID> consumer, std::string address, bool verified = true) {
    return {"r", consumer, ExportRequirementFamily::sampleBank, std::move(address), verified, "detail"};
}

void writeReport(const fs::path& folder, const std::vector<ExportRequirement>& requirements) {
    ExportResultReport report;
    report.assessment.requirements = requirements;
    test::SourceFolderFixture::writeText(folder / "ExportReport.json", JSONCoding::encodeDocument(report));
}

TEST(StereoExportProof, WithoutAVerifiedStereoRequirementNothingElseIsRead) {
    const test::TemporaryDirectory folder;
    const UUID consumer = UUID::random();
    writeReport(folder.path(),
                {stereoRequirement(consumer, std::string(kBank) + "/multisample/stereo/4", false),
                 stereoRequirement(consumer, std::string(kBank) + "/multisample/mono/4")});
    EXPECT_NO_THROW(StereoExportProof::verify(KronosProject{}, folder.path())); // no "VerificationPlan.json"
}

TEST(StereoExportProof, RefusesRequirementsThatNameNoSelectedSample) {
    const UUID consumer = UUID::random();
    const UUID other = UUID::random();
    const nlohmann::json plan = {{"sampleBanks", nlohmann::json::array({{{"bankUUID", kBank},
                                                                         {"consumerSourceIDs", {other}},
                                                                         {"chosenSourceID", other}}})}};
    const std::string bank(kBank);
    const std::vector<ExportRequirement> refused = {
        stereoRequirement(consumer, bank + "/multisample/stereo/4/5"),
        stereoRequirement(consumer, bank + "/multisample/stereo/x4"),
        stereoRequirement(consumer, bank + "/multisample/stereo/-4"),
        stereoRequirement(std::nullopt, bank + "/multisample/stereo/4"),
        // the bank is selected, but only for another consumer; doubled slashes are no extra pieces
        stereoRequirement(consumer, bank + "//multisample/stereo/4"),
    };
    for (const ExportRequirement& requirement : refused) {
        SCOPED_TRACE(requirement.address);
        const test::TemporaryDirectory folder;
        writeReport(folder.path(), {requirement});
        test::SourceFolderFixture::writeText(folder / "VerificationPlan.json", plan.dump());
        test::expectErrorCase<PortableProjectError>(
            [&] { StereoExportProof::verify(KronosProject{}, folder.path()); },
            PortableProjectError::Case::invalidPackage);
    }
    const test::TemporaryDirectory empty;
    writeReport(empty.path(), {stereoRequirement(consumer, bank + "/multisample/stereo/4")});
    test::SourceFolderFixture::writeText(empty / "VerificationPlan.json", R"({"sampleBanks": []})");
    test::expectErrorCase<PortableProjectError>(
        [&] { StereoExportProof::verify(KronosProject{}, empty.path()); },
        PortableProjectError::Case::invalidPackage);
}

} // namespace
} // namespace tessaro
