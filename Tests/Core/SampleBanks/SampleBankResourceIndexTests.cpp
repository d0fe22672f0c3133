/*
 * Tests SampleBankResourceIndex, which gives the multisamples and drum samples of a prepared bank
 * fingerprints that can be compared across banks, and SampleBankRoute, a small record stored as
 * JSON. Banks are written to temporary folders and prepared through ProjectSamplePackage; several
 * tests then edit the resulting SamplePackageBank in memory before indexing it. The index compares
 * the bank's files with their digests, so the temporary folder must outlive the indexing.
 */
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SampleBankResourceIndex.h"
#include "SampleBanks/SampleBankRoute.h"
#include "SampleBanks/SamplePackageError.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::SourceBankFixture;
using Kind = SampleBankResourceIndex::Kind;
using Side = SampleBankResourceIndex::Side;

const std::string kIndexBankUUID(SourceBankFixture::kBankUUID);

SamplePackageBank prepared(const SourceBankFixture& bank, const fs::path& folder) {
    const SourceVersion source = bank.writeSource(folder);
    // front() refers into the temporary package, but returning by value copies the bank before the
    // package goes. The file entries in the copy still point into `folder`.
    return ProjectSamplePackage::prepare(test::projectWithSources({source}), {source.id}).banks.front();
}

SourceBankFixture indexedPianoBank() {
    SourceBankFixture bank;
    bank.multisample(1, "Piano", {"A.KSF", "B.KSF", std::string(test::KMPFixture::kSkippedSample)});
    bank.multisample(2, "Organ", {"A.KSF"});
    bank.sample("Kick.KSF", test::KSFFixture(40, "Kick", test::KSFFixture::ramp(4)), true);
    return bank;
}

Bytes withLine(const SamplePackageBank& bank, const std::string& line) {
    // Works on a copy and leaves the bank unchanged. The new line stands on its own only because a
    // generated script already ends with CR LF.
    Bytes script = bank.generatedUserBankKSC;
    script.insert(script.end(), line.begin(), line.end());
    script.insert(script.end(), {'\r', '\n'});
    return script;
}

TEST(SampleBankResourceIndex, CopiesOfOneBankInTwoFoldersIndexAlike) {
    test::TemporaryDirectory first;
    test::TemporaryDirectory second;
    const SampleBankResourceIndex a(prepared(indexedPianoBank(), first.path()));
    // The extra folder level gives each file another absolute path, which must not enter the
    // index.
    const SampleBankResourceIndex b(prepared(indexedPianoBank(), second / "Deeper"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.multisamples.size(), 2u);
    EXPECT_EQ(a.drumSamples.size(), 4u); // 100, 101, 200 and 40
    EXPECT_TRUE(a.stereoMultisamples.empty());
    EXPECT_TRUE(a.covers(b) && b.covers(a));
}

TEST(SampleBankResourceIndex, NamesFromTheMetadataScriptEnterTheFingerprints) {
    test::TemporaryDirectory first;
    test::TemporaryDirectory second;
    test::TemporaryDirectory third;
    const SampleBankResourceIndex original(prepared(indexedPianoBank(), first.path()));

    SamplePackageBank renamedBank = prepared(indexedPianoBank(), second.path());
    const std::string script(renamedBank.generatedUserBankKSC.begin(),
                             renamedBank.generatedUserBankKSC.end());
    std::string changed = script;
    // "MS1.1.0.Piano" has 13 characters, so just that text is swapped. Should the line ever read
    // otherwise, find returns npos and replace throws, so the test cannot pass on an unchanged
    // script.
    changed.replace(changed.find("MS1.1.0.Piano"), 13, "MS1.1.0.Grand");
    renamedBank.generatedUserBankKSC = Bytes(changed.begin(), changed.end());
    const SampleBankResourceIndex grand(renamedBank);
    EXPECT_NE(grand.multisamples.at(1), original.multisamples.at(1));
    EXPECT_EQ(grand.multisamples.at(2), original.multisamples.at(2));
    EXPECT_NE(grand.fingerprint, original.fingerprint);
    // Covering compares entries by their fingerprints as well as by number: multisample 1 exists
    // in both banks, but under another name it no longer counts as held.
    EXPECT_FALSE(grand.covers(original));

    std::string kick = script;
    kick.replace(kick.find("DS40.1.0.Kick"), 13,
                 "DS40.2.0.Kick"); // a third field other than "1" is no error here
    SamplePackageBank relabelled = prepared(indexedPianoBank(), third.path());
    relabelled.generatedUserBankKSC = Bytes(kick.begin(), kick.end());
    const SampleBankResourceIndex other(relabelled);
    EXPECT_NE(other.drumSamples.at(40), original.drumSamples.at(40));
    EXPECT_EQ(other.drumSamples.at(100), original.drumSamples.at(100));
    // Kick is a listed sample and not a zone of Piano or Organ, so relabelling it leaves the
    // multisample fingerprints alone.
    EXPECT_EQ(other.multisamples, original.multisamples);
}

TEST(SampleBankResourceIndex, PairsLeftAndRightHalvesWithEqualZones) {
    test::TemporaryDirectory folder;
    SourceBankFixture bank;
    // Only 10 and 11 pair up among the multisamples: the names match ignoring case apart from the
    // L and R ending, and both have two zones. Pad-L has no partner, and Str-L has one zone
    // against two in Str-R.
    bank.multisample(10, "Piano-L", {"A.KSF", "B.KSF"});
    bank.multisample(11, "piano-r", {"A.KSF", "B.KSF"});
    bank.multisample(12, "Pad-L", {"A.KSF"});
    bank.multisample(13, "Str-L", {"A.KSF"});
    bank.multisample(14, "Str-R", {"A.KSF", "B.KSF"});
    bank.sample("Kick-L.KSF", test::KSFFixture(50, "Kick-L"), true);
    // Kick-R has audio data of its own and still pairs with Kick-L, so the halves need not contain
    // the same sound.
    bank.sample("Kick-R.KSF", test::KSFFixture(51, "Kick-R", test::KSFFixture::ramp(2)), true);
    bank.sample("Snare-L.KSF", test::KSFFixture(52, "Snare-L"), true);
    bank.sample("Snare-R.KSF", test::KSFFixture(53, "Snare-R", {}, 44'100), true);
    const SampleBankResourceIndex index(prepared(bank, folder.path()));

    // One pair gives two entries, one under each number, so that a lookup from either half finds
    // the shared value.
    ASSERT_EQ(index.stereoMultisamples.size(), 2u);
    const std::string stereo = index.stereoMultisamples.at(10);
    EXPECT_EQ(index.stereoMultisamples.at(11), stereo);
    // The hashed text puts the left half first and ties each fingerprint to its number, so the
    // same two sounds under other numbers give another stereo value.
    EXPECT_EQ(stereo, SampleBankResourceIndex::hash("stereo:10:" + index.multisamples.at(10) +
                                                    "\n11:" + index.multisamples.at(11)));
    ASSERT_EQ(index.stereoDrumSamples.size(), 2u);
    EXPECT_EQ(index.stereoDrumSamples.at(50), index.stereoDrumSamples.at(51));
    EXPECT_EQ(index.resource(11, Kind::multisample, Side::stereo), stereo);
    // Multisample 12 is in the index as a mono resource; asking for its stereo side yields no
    // value and does not fall back to mono.
    EXPECT_EQ(index.resource(12, Kind::multisample, Side::stereo), std::nullopt);
    EXPECT_EQ(index.resource(52, Kind::drumSample, Side::stereo), std::nullopt);
}

TEST(SampleBankResourceIndex, CoversBanksWhoseEntriesItHoldsAndAnswersSingleResources) {
    test::TemporaryDirectory small;
    test::TemporaryDirectory large;
    SourceBankFixture smaller = indexedPianoBank();
    // Organ has to leave both lists of the fixture, its multisample here and its zone samples in
    // the next step. What remains is multisample 1 with samples 100, 101 and 40.
    smaller.multisamples.pop_back();
    std::erase_if(smaller.samples,
                  [](const test::BankSample& sample) { return sample.path.starts_with("MS002"); });
    const SampleBankResourceIndex subset(prepared(smaller, small.path()));
    const SampleBankResourceIndex superset(prepared(indexedPianoBank(), large.path()));
    EXPECT_TRUE(superset.covers(subset));
    EXPECT_FALSE(subset.covers(superset));
    EXPECT_TRUE(subset.covers(subset));

    SamplePackageBank empty;
    empty.kscFilename = "Empty.KSC";
    const SampleBankResourceIndex nothing(empty);
    EXPECT_TRUE(nothing.multisamples.empty() && nothing.drumSamples.empty());
    // A bank with no content is valid and gets the hash of an empty text as its fingerprint. Any
    // index covers it, as there is no entry that could be missing.
    EXPECT_EQ(nothing.fingerprint, SampleBankResourceIndex::hash(""));
    EXPECT_TRUE(subset.covers(nothing));

    // An entry of drumSamples is a collection of strings, and a single resource is the hash of its
    // string. For a multisample the stored value is returned as it is.
    const std::string kick = *superset.drumSamples.at(40).begin();
    EXPECT_EQ(superset.resource(40, Kind::drumSample, Side::mono), SampleBankResourceIndex::hash(kick));
    EXPECT_EQ(superset.resource(1, Kind::multisample, Side::mono), superset.multisamples.at(1));
    EXPECT_EQ(superset.resource(3, Kind::multisample, Side::mono), std::nullopt);
    // The well-known SHA-256 digest of "abc" in lowercase hex, which shows that hash adds nothing
    // of its own to the text.
    EXPECT_EQ(SampleBankResourceIndex::hash("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SampleBankResourceIndex, RefusesBanksThatDoNotHoldWhatTheyClaim) {
    test::TemporaryDirectory folder;
    const SamplePackageBank bank = prepared(indexedPianoBank(), folder.path());
    struct Row {
        std::string name;
        std::function<void(SamplePackageBank&)> change;
        SamplePackageError::Case expected;
    };
    const std::vector<Row> rows = {
        {"a sample line of four parts",
         [](SamplePackageBank& b) {
             // Split at the dots, the line has the four parts id, MS9, 1 and 0; the fifth, the
             // name, is missing.
             b.generatedUserBankKSC = withLine(b, "#>>uuid:" + kIndexBankUUID + ".MS9.1.0");
         },
         SamplePackageError::Case::incompleteBank},
        {"a multisample named twice",
         [](SamplePackageBank& b) {
             b.generatedUserBankKSC = withLine(b, "#>>uuid:" + kIndexBankUUID + ".MS1.1.0.Again");
         },
         SamplePackageError::Case::incompleteBank},
        {"a multisample line with other fields",
         [](SamplePackageBank& b) {
             b.generatedUserBankKSC = withLine(b, "#>>uuid:" + kIndexBankUUID + ".MS7.2.0.X");
         },
         SamplePackageError::Case::incompleteBank},
        {"a KMP the script does not name",
         [](SamplePackageBank& b) {
             std::string text(b.generatedUserBankKSC.begin(), b.generatedUserBankKSC.end());
             // erase with a position alone removes everything up to the end of the script, so any
             // line after MS2 goes as well. The KMP of multisample 2 stays among the files and is
             // left without a name.
             text.erase(text.find("#>>uuid:" + kIndexBankUUID + ".MS2"));
             b.generatedUserBankKSC = Bytes(text.begin(), text.end());
         },
         SamplePackageError::Case::incompleteBank},
        {"a zone sample missing from the files",
         [](SamplePackageBank& b) {
             // The file remains on disk and its KMP still refers to it. The refusal shows that the
             // index goes by the bank's file list and does not search the folder.
             std::erase_if(b.files,
                           [](const SamplePackageFile& f) { return f.relativePath == "Live/MS001/B.KSF"; });
         },
         SamplePackageError::Case::incompleteBank},
        {"numbers other than the bank's", [](SamplePackageBank& b) { b.drumSampleNumbers.insert(999); },
         SamplePackageError::Case::incompleteBank},
        {"a file outside the bank folder",
         [](SamplePackageBank& b) { b.files.front().relativePath = "Other/X.KMP"; },
         SamplePackageError::Case::invalidPath},
        {"a changed digest", [](SamplePackageBank& b) { b.files.back().sha256 = std::string(64, '0'); },
         SamplePackageError::Case::changedFile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row keeps the prepared bank and its folder intact for the rows
        // that follow.
        SamplePackageBank changed = bank;
        row.change(changed);
        // The braces matter: SampleBankResourceIndex(changed); would declare a new variable called
        // `changed` and never index the bank.
        test::expectErrorCase<SamplePackageError>([&] { SampleBankResourceIndex{changed}; }, row.expected);
    }
}

TEST(SampleBankRoute, StoresExactlyItsThreeKeys) {
    const SampleBankRoute route{UUID::random(), "5f0c1a2b3c4d4e5f8a6b7c8d9e0f1a2c",
                                "5f0c1a2b3c4d4e5f8a6b7c8d9e0f1a2c"};
    // Initialised with = because braces can make nlohmann::json wrap the value in a one-element
    // array, which would break the count of keys below.
    const nlohmann::json json = route;
    EXPECT_EQ(json.size(), 3u);
    EXPECT_EQ(json.at("sourceID"), route.sourceID.toString());
    EXPECT_EQ(json.get<SampleBankRoute>(), route);

    // Both faulty objects start as copies of the valid one, so each has a single defect: a key
    // that is absent, or a number where text belongs. Neither may be read with a default value in
    // its place.
    nlohmann::json missing = json;
    missing.erase("targetBankUUID");
    EXPECT_THROW(missing.get<SampleBankRoute>(), nlohmann::json::exception);
    nlohmann::json mistyped = json;
    mistyped["originalBankUUID"] = 12;
    EXPECT_THROW(mistyped.get<SampleBankRoute>(), nlohmann::json::exception);
}

} // namespace
} // namespace tessaro
