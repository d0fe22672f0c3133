/*
 * Checks the proof that stereo samples named in an export report match the copies packaged with
 * it. The first tests write only a report and a plan by hand, to show when the proof stops early
 * and which requirements it refuses. The later ones use StereoPackage, which packages a provider's
 * bank, writes the matching report and plan, and then lets a test change the package or the source
 * folders before `verify`. Which copy is compared depends on whether the consumer names the bank
 * itself or the provider stands for it.
 */
#include "Export/ExportResultReport.h"
#include "Export/StereoExportProof.h"
#include "Project/PortableProjectError.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SamplePackageError.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// Used in addresses and plans only; the tests with real files take the fixture's own bank id
// instead.
constexpr std::string_view kBank = "11112222333344445555666677778800";

// Fixes the family to sampleBank and leaves the rest to the caller. The consumer is optional so
// that a requirement without a source can be made.
ExportRequirement stereoRequirement(std::optional<UUID> consumer, std::string address, bool verified = true) {
    return {"r", consumer, ExportRequirementFamily::sampleBank, std::move(address), verified, "detail"};
}

// Writes the report alone. The plan is left to the caller, so a test can omit it or give it other
// content.
void writeReport(const fs::path& folder, const std::vector<ExportRequirement>& requirements) {
    ExportResultReport report;
    report.assessment.requirements = requirements;
    test::SourceFolderFixture::writeText(folder / "ExportReport.json", JSONCoding::encodeDocument(report));
}

TEST(StereoExportProof, WithoutAVerifiedStereoRequirementNothingElseIsRead) {
    const test::TemporaryDirectory folder;
    const UUID consumer = UUID::random();
    // Two near misses: the first entry is stereo but unverified, the second verified but mono.
    // With neither counting, the absent plan is never missed.
    writeReport(folder.path(),
                {stereoRequirement(consumer, std::string(kBank) + "/multisample/stereo/4", false),
                 stereoRequirement(consumer, std::string(kBank) + "/multisample/mono/4")});
    EXPECT_NO_THROW(StereoExportProof::verify(KronosProject{}, folder.path())); // no "VerificationPlan.json"
}

TEST(StereoExportProof, RefusesRequirementsThatNameNoSelectedSample) {
    const UUID consumer = UUID::random();
    const UUID other = UUID::random();
    // Selects the bank for `other` only, so no requirement of `consumer` finds a selected sample
    // here.
    const nlohmann::json plan = {{"sampleBanks", nlohmann::json::array({{{"bankUUID", kBank},
                                                                         {"consumerSourceIDs", {other}},
                                                                         {"chosenSourceID", other}}})}};
    const std::string bank(kBank);
    // An address has four pieces: bank, kind, side and number. The first entry has five, the next
    // two end in something other than a plain number, and the fourth names no consumer.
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
        // A new folder for each entry, so the documents of one cannot affect the next.
        const test::TemporaryDirectory folder;
        writeReport(folder.path(), {requirement});
        test::SourceFolderFixture::writeText(folder / "VerificationPlan.json", plan.dump());
        test::expectErrorCase<PortableProjectError>(
            [&] { StereoExportProof::verify(KronosProject{}, folder.path()); },
            PortableProjectError::Case::invalidPackage);
    }
    const test::TemporaryDirectory empty;
    writeReport(empty.path(), {stereoRequirement(consumer, bank + "/multisample/stereo/4")});
    // The requirement is well formed this time, but the plan selects no bank at all.
    test::SourceFolderFixture::writeText(empty / "VerificationPlan.json", R"({"sampleBanks": []})");
    test::expectErrorCase<PortableProjectError>(
        [&] { StereoExportProof::verify(KronosProject{}, empty.path()); },
        PortableProjectError::Case::invalidPackage);
}

// A source bank with the stereo multisample 10/11 ("Piano-L"/"Piano-R") and the stereo drum sample 50/51.
test::SourceBankFixture stereoBank() {
    // Built anew on each call, so a test can relabel its own copy without changing another's.
    test::SourceBankFixture bank;
    bank.multisample(10, "Piano-L", {"A.KSF", "B.KSF"});
    // Both halves use the same two KSF files and differ in number and name only.
    bank.multisample(11, "Piano-R", {"A.KSF", "B.KSF"});
    bank.sample("Kick-L.KSF", test::KSFFixture(50, "Kick-L"), true);
    // The right half is given data of its own, while the left keeps the fixture's default.
    bank.sample("Kick-R.KSF", test::KSFFixture(51, "Kick-R", test::KSFFixture::ramp(2)), true);
    return bank;
}

// An export folder whose "Samples/" holds the provider's bank as the package writer writes it, and whose
// report asks for both stereo resources of that bank for `consumer`.
struct StereoPackage {
    // Comes first because `folder` is derived from it, and because members are destroyed in
    // reverse order, so the directory outlasts everything that refers to it.
    test::TemporaryDirectory workspace;
    KronosProject project;
    fs::path folder = workspace / "Export";
    SamplePackageBank bank; // the provider's, as packaged

    StereoPackage(const std::vector<SourceVersion>& sources, const UUID& provider, const UUID& consumer,
                  const std::optional<fs::path>& providerScript = std::nullopt) {
        project = test::projectWithSources(sources);
        // Packages the provider's bank only, even if the project holds the consumer as well. The
        // script is passed when the bank is not the one beside the provider's PCG.
        const ProjectSamplePackage package = ProjectSamplePackage::prepare(project, {provider}, providerScript);
        fs::create_directories(folder);
        package.write(folder / "Samples");
        // Kept because its directory name and file list are what the path helpers below work from.
        // at(0) throws if nothing was packaged.
        bank = package.banks.at(0);
        const std::string id(test::SourceBankFixture::kBankHex);
        // Names the piano pair by its right half, 11, and the kick pair by its left half, 50, so
        // the partner has to be found from either side.
        writeReport(folder, {stereoRequirement(consumer, id + "/multisample/stereo/11"),
                             stereoRequirement(consumer, id + "/drumsample/stereo/50")});
        // Provider and consumer are separate entries: the package comes from `chosenSourceID`, and
        // the requirements belong to the source in `consumerSourceIDs`. Both may be the same
        // source.
        const nlohmann::json plan = {{"sampleBanks", nlohmann::json::array({{{"bankUUID", id},
                                                                             {"consumerSourceIDs", {consumer}},
                                                                             {"chosenSourceID", provider}}})}};
        test::SourceFolderFixture::writeText(folder / "VerificationPlan.json", plan.dump());
    }

    fs::path packaged(const std::string& relative) const {
        return folder / "Samples" / bank.directoryName / relative;
    }

    // Compares the last path component only, so the caller needs no knowledge of the folders
    // inside the bank.
    fs::path packagedSample(std::string_view name) const {
        for (const SamplePackageFile& file : bank.files) {
            if (fs::path(file.relativePath).filename() == name) {
                return packaged(file.relativePath);
            }
        }
        // A name that is not in the package ends the test here, before it could write to a wrong
        // path.
        throw std::out_of_range(std::string(name));
    }

    void verify() const { StereoExportProof::verify(project, folder); }
};

TEST(StereoExportProof, ComparesEveryStereoPairWithThePackagedCopy) {
    const test::TemporaryDirectory sources;
    // Written once and shared by the blocks below. Each block makes its own package, so a change
    // to one package does not reach the next.
    const SourceVersion source = stereoBank().writeSource(sources / "A");
    {
        const StereoPackage package({source}, source.id, source.id);
        EXPECT_NO_THROW(package.verify());
    }
    {
        // The bank's own script names the drum sample's right half otherwise in the package: the files
        // are intact, but the pair no longer has the content the sound was made with.
        const StereoPackage package({source}, source.id, source.id);
        const fs::path script = package.packaged(package.bank.userBankFilename);
        std::string text = test::fileText(script);
        // Both strings are 16 characters long, so the script keeps its size. If the entry were not
        // found, replace would throw std::out_of_range for npos, so the test cannot go on with an
        // unchanged script.
        text.replace(text.find(".DS51.1.0.Kick-R"), 16, ".DS51.1.0.kick-r");
        test::writeFixtureFile(script, text);
        test::expectErrorCase<PortableProjectError>([&] { package.verify(); },
                                                    PortableProjectError::Case::invalidPackage);
    }
    {
        // A packaged half whose bytes changed is refused by the bank index itself.
        const StereoPackage package({source}, source.id, source.id);
        const fs::path sample = package.packagedSample("Kick-R.KSF");
        // Reads with a limit of 1 << 20, that is 1,048,576 bytes.
        Bytes bytes = readWholeFile(sample, std::size_t{1} << 20);
        // Flips the lowest bit of the last byte. The size stays the same, so only a check of the
        // content can notice.
        bytes.back() ^= 0x01;
        test::writeFixtureFile(sample, bytes);
        test::expectErrorCase<SamplePackageError>([&] { package.verify(); },
                                                  SamplePackageError::Case::changedFile);
    }
}

TEST(StereoExportProof, AConsumerNamingTheBankIsComparedWithItsOwnCopy) {
    const test::TemporaryDirectory sources;
    const SourceVersion provider = stereoBank().writeSource(sources / "Provider");
    // The consumer's copy of the bank labels its left piano half otherwise.
    test::SourceBankFixture relabelled = stereoBank();
    // Only the case of the first letter changes, from "Piano-L" to "piano-L". It must happen
    // before the bank is written below.
    relabelled.multisamples.front().name = "piano-L";
    const SourceVersion consumer = relabelled.writeSource(sources / "Consumer");

    // The package holds the provider's copy, while the report and plan name the consumer, whose
    // own labels differ.
    const StereoPackage package({provider, consumer}, provider.id, consumer.id);
    test::expectErrorCase<PortableProjectError>([&] { package.verify(); },
                                                PortableProjectError::Case::invalidPackage);
    // Without its load script the consumer names no bank: the provider stands for it, and its copy matches.
    fs::remove(sources / "Consumer" / "Live.KSC");
    // Package, report and plan are the same as in the refused call. Only the consumer's folder has
    // changed, so the proof looks at the source folders each time it runs.
    EXPECT_NO_THROW(package.verify());
}

TEST(StereoExportProof, FindsTheProvidersBankInAScriptBelowItsFolder) {
    // The provider's PCG has another bank beside it; the stereo bank's script lies in a sub-folder.
    const test::TemporaryDirectory sources;
    // Gets an explicit bank id, different from the default that the stereo bank uses, so the two
    // cannot be taken for each other.
    test::SourceBankFixture beside("11111111-2222-4333-8444-555555555554");
    beside.multisample(1, "Other", {"A.KSF"});
    const fs::path pcg = beside.write(sources / "A");
    const fs::path script = stereoBank().writeBank(sources / "A" / "Sub", "Stereo.KSC");
    const SourceVersion source = test::SourceFolderFixture::opened(pcg);

    // The script's path goes to the packaging step only. `verify` receives just the project and
    // the export folder, so the proof has to find the bank in "Sub" by itself.
    const StereoPackage package({source}, source.id, source.id, script);
    EXPECT_NO_THROW(package.verify());
}

} // namespace
} // namespace tessaro
