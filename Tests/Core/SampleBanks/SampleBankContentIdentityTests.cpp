/*
 * Checks when two prepared banks count as the same content. Banks are assembled in memory with
 * made-up paths and short digests, then turned into a SampleBankContentIdentity and compared. The
 * identity keys files by their path below the bank folder and normalises the scripts, so a path
 * that does not fit that folder is an error.
 */
#include "SampleBanks/SampleBankContentIdentity.h"
#include "SampleBanks/SamplePackageError.h"
#include "Tests/Support/ErrorExpectations.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

SamplePackageBank bank(std::string_view script, std::vector<SamplePackageFile> files, std::string_view ksc,
                       std::string_view userBank) {
    SamplePackageBank result;
    // A new id on each call, so two banks from this helper can be equal only if the source is left
    // out of the comparison.
    result.source.id = UUID::random();
    result.kscFilename = std::string(script);
    result.files = std::move(files);
    result.generatedKSC = bytes(ksc);
    result.generatedUserBankKSC = bytes(userBank);
    result.multisampleNumbers = {1, 2};
    result.drumSampleNumbers = {100};
    return result;
}

TEST(SampleBankContentIdentity, IgnoresWhereTheBankCameFromAndHowItsLinesEnd) {
    const SamplePackageBank live =
        bank("Live.KSC",
             {{"/a/Live/MS1.KMP", "Live/MS1.KMP", "11"}, {"/a/Live/MS1/S.KSF", "Live/MS1/S.KSF", "22"}},
             "#v2\r\n\r\nMS1.KMP\r\n", "#>uuid:x\r\n#>>uuid:y\r\n");
    // Differs from `live` in script name, folder, line ends and empty lines, but not in digests,
    // numbers or script lines.
    const SamplePackageBank set = bank(
        "Set.ksc", {{"/b/Set/MS1.KMP", "Set/MS1.KMP", "11"}, {"/b/Set/MS1/S.KSF", "Set/MS1/S.KSF", "22"}},
        "#v2\nMS1.KMP", "\n#>uuid:x\n\n#>>uuid:y");
    const SampleBankContentIdentity identity(live);
    EXPECT_EQ(identity, SampleBankContentIdentity(set));
    EXPECT_EQ(identity.files, (std::map<std::string, std::string>{{"MS1.KMP", "11"}, {"MS1/S.KSF", "22"}}));
    // "#v2\r\n\r\nMS1.KMP\r\n" loses its empty line, and the rest is joined with a single LF and
    // no line end at the close.
    EXPECT_EQ(identity.ksc, bytes("#v2\nMS1.KMP"));

    // Each copy departs from `set` in one respect. The last shows that lines are not trimmed: "#v2
    // " with a blank is another line than "#v2".
    SamplePackageBank otherDigest = set;
    otherDigest.files[1].sha256 = "23";
    SamplePackageBank fewerNumbers = set;
    fewerNumbers.multisampleNumbers = {1};
    SamplePackageBank trailingBlank = set;
    trailingBlank.generatedKSC = bytes("#v2 \nMS1.KMP");
    for (const SamplePackageBank& different : {otherDigest, fewerNumbers, trailingBlank}) {
        EXPECT_NE(identity, SampleBankContentIdentity(different));
    }
    EXPECT_TRUE(SampleBankContentIdentity(bank("Empty.KSC", {}, "", "")).files.empty());
}

TEST(SampleBankContentIdentity, RefusesFilesOutsideTheBankFolder) {
    // Live.KSC calls for paths below "Live/". The second row leaves nothing after that prefix, and
    // the third begins with the same letters but lacks the slash. In the fourth, both files yield
    // the key MS1.KMP, which is refused even though their digests agree.
    const std::vector<std::vector<SamplePackageFile>> refused = {
        {{"/a/Other/MS1.KMP", "Other/MS1.KMP", "11"}},
        {{"/a/Live", "Live/", "11"}},
        {{"/a/LiveX/MS1.KMP", "LiveX/MS1.KMP", "11"}},
        {{"/a/Live/MS1.KMP", "Live/MS1.KMP", "11"}, {"/b/Live/MS1.KMP", "Live/MS1.KMP", "11"}},
    };
    for (const std::vector<SamplePackageFile>& files : refused) {
        test::expectErrorCase<SamplePackageError>(
            [&] { SampleBankContentIdentity(bank("Live.KSC", files, "", "")); },
            SamplePackageError::Case::invalidPath);
    }
}

} // namespace
} // namespace tessaro
