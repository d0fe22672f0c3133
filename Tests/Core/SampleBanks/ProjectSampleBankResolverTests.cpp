/*
 * Checks how the sample banks needed by a project's sources are matched with the sources that
 * carry them. Each test writes sources below one temporary folder, lists needs as pairs of
 * consumer and bank id, and compares the packages, selections, routes, evidence and problems that
 * prepare() returns. Compatible banks collapse into one, conflicting ones each receive a derived
 * routing id, and a need that cannot be settled becomes a text for its consumer. Needs met by
 * built-in or assumed banks drop out beforehand. The sources' order matters, because it decides
 * between equal banks and orders the results.
 */
#include "SampleBanks/ProjectSampleBankResolver.h"
#include "SampleBanks/SampleBankResourceIndex.h"
#include "SampleBanks/SamplePackageError.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/SHA256.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::SourceBankFixture;

const std::string kResolverBankHex(SourceBankFixture::kBankHex);
// The same id twice, with and without hyphens: fixtures take the first form and results show the
// second, so the two must be changed together.
const std::string kOtherUUID = "11111111-2222-4333-8444-555555555554";
const std::string kOtherBank = "11111111222243338444555555555554";

// Sources in folders of their own below one temporary folder, in the order they are added.
struct Sources {
    test::TemporaryDirectory root;
    std::vector<SourceVersion> versions;

    // Returns a copy, so a source held by a test stays valid when a later call makes the list
    // grow.
    SourceVersion add(const std::string& name, const SourceBankFixture& bank) {
        versions.push_back(bank.writeSource(root / name));
        return versions.back();
    }

    // A source without a bank of its own; its "<stem>.KSC" holds `script` when given.
    SourceVersion addWithoutBank(const std::string& name, const std::string& script = {}) {
        // The script is written before the source is opened, so that opening already sees it.
        fs::create_directories(root / name);
        const fs::path pcg = test::PCGFixture::minimal().write(root / name, "Live.PCG");
        if (!script.empty()) {
            test::writeFixtureFile(root / name / "Live.KSC", script);
        }
        versions.push_back(test::SourceFolderFixture::opened(pcg));
        return versions.back();
    }

    // Reflects the sources added so far; one added later is missing from a project taken earlier.
    KronosProject project() const { return test::projectWithSources(versions); }
};

SourceBankFixture pianoBank() {
    SourceBankFixture bank;
    bank.multisample(1, "Piano", {"A.KSF", "B.KSF"});
    return bank;
}

// Leaves number 1 exactly as in pianoBank() and adds number 2, which makes it a true superset.
SourceBankFixture largerPianoBank() {
    SourceBankFixture bank = pianoBank();
    bank.multisample(2, "Strings", {"A.KSF"});
    return bank;
}

// Uses the same bank id and number as pianoBank() but other content, so neither bank can replace
// the other.
SourceBankFixture organBank() {
    SourceBankFixture bank;
    bank.multisample(1, "Organ", {"A.KSF"});
    return bank;
}

PCGSampleRequirement need(const SourceVersion& source, const std::string& bank, std::int64_t number = 1) {
    return PCGSampleRequirement{source.id, "program/0/0", SampleBankIdentity(bank), number, false};
}

// Stands in for the lookup of assumed EXs banks and assumes none, so that each need has to be met
// by a source.
std::vector<AssumedEXsBank> noEXs(const KronosProject&, const std::vector<PCGSampleRequirement>&) {
    return {};
}

ProjectSampleBankResolver resolve(const Sources& sources, const std::vector<PCGSampleRequirement>& needs) {
    return ProjectSampleBankResolver::prepare(sources.project(), needs, noEXs);
}

// The routing id written down independently of the resolver.
std::string expectedRoutingID(const std::string& bank, const std::string& fingerprint, int attempt) {
    std::string text = "kronos-bank-routing-v1";
    // Appended on its own because a zero byte inside the literal would end the string there and be
    // lost.
    text.push_back('\0');
    text += bank + "/" + fingerprint + "/" + std::to_string(attempt);
    const SHA256::Digest digest =
        SHA256::hash(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // The first 16 bytes of the digest are made into a version 4 UUID. With 0xFF in each place,
    // byte 6 becomes 0x4F and byte 8 becomes 0xBF. The lowest bit of the last byte is cleared as
    // well, so 0xFF becomes 0xFE.
    Bytes id(digest.begin(), digest.begin() + 16);
    id[6] = (id[6] & 0x0F) | 0x40;
    id[8] = (id[8] & 0x3F) | 0x80;
    id[15] &= 0xFE;
    return hexLower(id);
}

// Prepares a package from this source alone and takes its first bank, so the source must carry
// one. Other sources in the project do not influence the value.
std::string fingerprintOf(const SourceVersion& source, const KronosProject& project) {
    return SampleBankResourceIndex(ProjectSamplePackage::prepare(project, {source.id}).banks.front())
        .fingerprint;
}

// The entry is filed under the bank id the consumer asked for, even when the bank is delivered
// under a routing id.
ExportRequirement evidence(const SourceVersion& consumer, const std::string& detail) {
    return {consumer.id.toString() + "/sampleBank/provider-" + kResolverBankHex,
            consumer.id,
            ExportRequirementFamily::sampleBank,
            "provider/" + kResolverBankHex,
            true,
            detail};
}

TEST(ProjectSampleBankResolver, ASourceCarryingItsOwnBankIsServedUnderTheNeededId) {
    Sources sources;
    // The same need is given twice and must lead to one selection, one route and one evidence
    // entry.
    const SourceVersion x = sources.add("X", pianoBank());
    const ProjectSampleBankResolver result =
        resolve(sources, {need(x, kResolverBankHex), need(x, kResolverBankHex, 1)});

    ASSERT_EQ(result.packages.size(), 1u);
    const SamplePackageBank& bank = result.packages.front().banks.at(0);
    EXPECT_EQ(bank.source, x);
    EXPECT_EQ(bank.bankUUID, kResolverBankHex);
    // Stays empty because the bank keeps its id; it is filled only when a routing id replaces the
    // original.
    EXPECT_EQ(bank.originalBankUUID, std::nullopt);
    EXPECT_EQ(result.packages.front().collectionKSC, bank.generatedUserBankKSC);
    // The fields are target id, original id, consumers, providers and the chosen source.
    EXPECT_EQ(result.selections,
              (std::vector<SampleBankSelection>{{kResolverBankHex, kResolverBankHex, {x.id}, {x.id}, x.id}}));
    EXPECT_EQ(result.routes, (std::vector<SampleBankRoute>{{x.id, kResolverBankHex, kResolverBankHex}}));
    EXPECT_EQ(result.evidence,
              (std::vector<ExportRequirement>{
                  evidence(x, "Benötigte Samplebank eindeutig aus der zugehörigen Quelle ausgewählt")}));
    EXPECT_TRUE(result.problems.empty());
    EXPECT_TRUE(result.aliases.empty());
}

TEST(ProjectSampleBankResolver, ABankHoldingAnotherStandsInForIt) {
    const std::string detail =
        "Vollständige kompatible Bank deckt unveränderte bisherige Nummern und zusätzliche "
        "Ressourcen ab; einmalige Übernahme";
    for (const bool identical : {false, true}) {
        SCOPED_TRACE(identical ? "identical banks" : "a superset");
        Sources sources;
        const SourceVersion x = sources.add("X", pianoBank());
        const SourceVersion y = sources.add("Y", identical ? pianoBank() : largerPianoBank());
        // Y's need comes first on purpose: with identical banks X is still chosen, so project
        // order decides and not the order of needs. In the other round Y wins because its bank
        // covers X's and not the reverse.
        const ProjectSampleBankResolver result =
            resolve(sources, {need(y, kResolverBankHex), need(x, kResolverBankHex)});

        const SourceVersion& chosen = identical ? x : y;
        const SourceVersion& alias = identical ? y : x;
        ASSERT_EQ(result.packages.size(), 1u);
        EXPECT_EQ(result.packages.front().banks.at(0).source, chosen);
        ASSERT_EQ(result.aliases.size(), 1u);
        EXPECT_EQ(result.aliases.front().source, alias);
        std::vector<UUID> consumers{x.id, y.id};
        // Consumers are listed by ascending id, and the ids are random, so the expected order must
        // be worked out. Providers stay in project order.
        std::ranges::sort(consumers);
        EXPECT_EQ(result.selections,
                  (std::vector<SampleBankSelection>{
                      {kResolverBankHex, kResolverBankHex, consumers, {x.id, y.id}, chosen.id}}));
        ASSERT_EQ(result.routes.size(), 2u);
        for (const SampleBankRoute& route : result.routes) {
            EXPECT_EQ(route.targetBankUUID, kResolverBankHex);
        }
        for (const ExportRequirement& entry : result.evidence) {
            EXPECT_EQ(entry.detail, detail);
        }
        EXPECT_TRUE(result.problems.empty());
    }
}

TEST(ProjectSampleBankResolver, ConflictingBanksGetRoutingIdsAndAForeignReferenceCannotChoose) {
    Sources sources;
    const SourceVersion x = sources.add("X", pianoBank());
    const SourceVersion y = sources.add("Y", organBank());
    const SourceVersion z = sources.addWithoutBank("Z");
    const KronosProject project = sources.project();
    // Attempt 0 is the first id tried. The fingerprint goes into the hash, which is why two banks
    // with the same original id get different targets.
    const std::string forX = expectedRoutingID(kResolverBankHex, fingerprintOf(x, project), 0);
    const std::string forY = expectedRoutingID(kResolverBankHex, fingerprintOf(y, project), 0);

    const ProjectSampleBankResolver result =
        resolve(sources, {need(x, kResolverBankHex), need(y, kResolverBankHex), need(z, kResolverBankHex)});
    ASSERT_EQ(result.packages.size(), 2u);
    EXPECT_EQ(result.packages[0].banks.at(0).bankUUID, forX);
    EXPECT_EQ(result.packages[0].banks.at(0).originalBankUUID, kResolverBankHex);
    EXPECT_EQ(result.packages[1].banks.at(0).bankUUID, forY);
    EXPECT_EQ(result.selections,
              (std::vector<SampleBankSelection>{{forX, kResolverBankHex, {x.id}, {x.id}, x.id},
                                                {forY, kResolverBankHex, {y.id}, {y.id}, y.id}}));
    EXPECT_EQ(result.routes,
              (std::vector<SampleBankRoute>{{x.id, kResolverBankHex, forX}, {y.id, kResolverBankHex, forY}}));
    const std::string routed =
        "Abweichende Quellbank erhält eine eigene Ziel-UUID; Nummern und Originaldaten "
        "bleiben erhalten";
    EXPECT_EQ(result.evidence, (std::vector<ExportRequirement>{evidence(x, routed), evidence(y, routed)}));
    // X and Y each use their own bank, so the conflict does not touch them. Z has none and would
    // have to pick one of two differing banks, so it alone gets a problem and no route.
    EXPECT_EQ(result.problems,
              (std::map<UUID, std::string>{
                  {z.id, "Bank " + kResolverBankHex +
                             ": Mehrere unterschiedliche Banken passen zum Fremdverweis; die "
                             "Herkunft kann nicht sicher gewählt werden."}}));

    // Without the foreign reference the same conflict leaves no problem behind.
    EXPECT_TRUE(resolve(sources, {need(x, kResolverBankHex), need(y, kResolverBankHex)}).problems.empty());
}

TEST(ProjectSampleBankResolver, ARoutingIdAlreadyDeclaredBySomeSourceIsSkipped) {
    Sources sources;
    const SourceVersion x = sources.add("X", pianoBank());
    const SourceVersion y = sources.add("Y", organBank());
    const std::string taken = expectedRoutingID(kResolverBankHex, fingerprintOf(x, sources.project()), 0);
    // Regroups the 32 digits as 8-4-4-4-12, the hyphenated form used in the script.
    const std::string grouped = taken.substr(0, 8) + "-" + taken.substr(8, 4) + "-" + taken.substr(12, 4) +
                                "-" + taken.substr(16, 4) + "-" + taken.substr(20);
    // W is no consumer and carries no bank; merely declaring the id in its script is enough to
    // make it unavailable.
    sources.addWithoutBank("W", "#KORG Script Version 1.0\r\n#v2\r\n#uuid:" + grouped + "\r\n");

    const ProjectSampleBankResolver result =
        resolve(sources, {need(x, kResolverBankHex), need(y, kResolverBankHex)});
    ASSERT_EQ(result.routes.size(), 2u);
    // With attempt 0 taken, the count goes up by one and the hash yields a new id.
    EXPECT_EQ(result.routes[0].targetBankUUID,
              expectedRoutingID(kResolverBankHex, fingerprintOf(x, sources.project()), 1));
}

TEST(ProjectSampleBankResolver, AForeignReferenceIsServedByTheOneSourceCarryingTheBank) {
    Sources sources;
    const SourceVersion x = sources.add("X", pianoBank());
    const SourceVersion z = sources.addWithoutBank("Z");
    const ProjectSampleBankResolver result = resolve(sources, {need(z, kResolverBankHex)});
    // Z is the consumer and X the provider. As only one source carries the bank, no choice is
    // needed and the original id stays.
    EXPECT_EQ(result.selections,
              (std::vector<SampleBankSelection>{{kResolverBankHex, kResolverBankHex, {z.id}, {x.id}, x.id}}));
    EXPECT_EQ(result.routes, (std::vector<SampleBankRoute>{{z.id, kResolverBankHex, kResolverBankHex}}));
    EXPECT_TRUE(result.problems.empty());
}

TEST(ProjectSampleBankResolver, UnservedBanksBecomeProblemLinesOfTheirConsumers) {
    Sources sources;
    // Names the bank once with hyphens and once without, and both count as the same id. The third
    // line has no label and adds nothing to the message, which lists the labels alphabetically:
    // Pads before Strings.
    const std::string labels = "#>uuid:" + std::string(SourceBankFixture::kBankUUID) +
                               ".0.0.Strings\r\n#>uuid:" + kResolverBankHex +
                               ".0.0.Pads\r\n#>uuid:" + kResolverBankHex + ".0\r\n";
    const SourceVersion z = sources.addWithoutBank("Z", labels);
    // Y's folder holds two scripts declaring the other bank with different content.
    SourceBankFixture other(kOtherUUID);
    other.multisample(1, "One", {"A.KSF"});
    const SourceVersion y = sources.add("Y", other);
    SourceBankFixture differing(kOtherUUID);
    differing.multisample(1, "Two", {"A.KSF"});
    // Goes into a subfolder of Y, so that Y itself offers two contradicting versions of one id.
    differing.writeBank(sources.root / "Y" / "Sub");
    // X carries an unambiguous copy of Y's first bank. It still ends up with the same problem as Y
    // and Z, because one unproven provider blocks the bank for every consumer.
    const SourceVersion x = sources.add("X", [] {
        SourceBankFixture copy(kOtherUUID);
        copy.multisample(1, "One", {"A.KSF"});
        return copy;
    }());

    const ProjectSampleBankResolver result = resolve(
        sources, {need(z, kResolverBankHex), need(z, kOtherBank), need(y, kOtherBank), need(x, kOtherBank)});
    const std::string unproven =
        "Bank " + kOtherBank +
        ": Quellbank nicht vollständig nachgewiesen: Die benötigten Banken verwenden dieselbe "
        "UUID, unterscheiden sich aber in Dateien, Nummern oder Metadaten. Automatisches "
        "Zusammenführen ist gesperrt.";
    // Ascending bank ids: "1111…" before "5f0c…".
    EXPECT_EQ(result.problems.at(z.id),
              unproven + "\nBank " + kResolverBankHex +
                  ": Keine passende lokale Quellbank verfügbar. KSC-Bezeichnung: Pads, "
                  "Strings. Die Bezeichnung allein bestätigt keine Verfügbarkeit am "
                  "Zielgerät.");
    EXPECT_EQ(result.problems.at(y.id), unproven);
    EXPECT_EQ(result.problems.at(x.id), unproven);
    EXPECT_TRUE(result.packages.empty() && result.routes.empty() && result.selections.empty());

    // V is added while the arguments are evaluated. Since resolve() takes sources by reference and
    // asks for the project only inside, V is part of it. It has no script, so the sentence about
    // labels is left out.
    const ProjectSampleBankResolver bare =
        resolve(sources, {need(sources.addWithoutBank("V"), kResolverBankHex)});
    EXPECT_EQ(bare.problems.begin()->second,
              "Bank " + kResolverBankHex + ": Keine passende lokale Quellbank verfügbar.");
}

TEST(ProjectSampleBankResolver, NeedsOnBuiltInOrAssumedBanksAreLeftAlone) {
    Sources sources;
    const SourceVersion x = sources.add("X", pianoBank());
    // X really carries this bank, yet the assumption takes precedence and nothing is packaged for
    // it.
    const AssumedEXsBank assumed{
        x.id, x.metadataFingerprint, kResolverBankHex, 5, {"#>uuid:" + kResolverBankHex + ".1.0.EXs5 Piano"}};
    const std::vector<PCGSampleRequirement> needs{
        need(x, "4b4f524700000000000000004d530000"), need(x, "4b4f524700000000000000004d530003"),
        need(x, "4b4f524700000000000000004d53000c"), need(x, kResolverBankHex)};
    std::vector<PCGSampleRequirement> seen;
    const ProjectSampleBankResolver result = ProjectSampleBankResolver::prepare(
        sources.project(), needs, [&](const KronosProject&, const std::vector<PCGSampleRequirement>& given) {
            seen = given;
            return std::vector<AssumedEXsBank>{assumed};
        });
    // The callback receives the complete list, including the needs on built-in banks; sorting out
    // happens elsewhere.
    EXPECT_EQ(seen, needs);
    // Comparing with an otherwise default result proves in one step that there are no packages,
    // routes, evidence or problems.
    ProjectSampleBankResolver expected;
    expected.assumedEXs = {assumed};
    EXPECT_EQ(result, expected);
}

// Asks the running resolution to stop once a sample file is read: inside a provider's preparation.
std::stop_source* stopOnSample = nullptr;

void stopWhenASampleIsRead(const fs::path& file, std::size_t) {
    if (file.extension() == ".KSF" && stopOnSample != nullptr) {
        stopOnSample->request_stop();
    }
}

// A cancellation has to leave prepare() as an exception. If it were caught like a failing
// provider, the user would see a bank problem that does not exist.
TEST(ProjectSampleBankResolver, ACancellationInsideAProviderIsNoBankProblem) {
    Sources sources;
    const SourceVersion x = sources.add("X", pianoBank());
    std::stop_source stop;
    stopOnSample = &stop;
    const auto previous = FileStager::replaceChunkReadObserver(stopWhenASampleIsRead);
    // Makes the token the current one for the code below. Declared after the stop source, it is
    // also destroyed before it.
    const CancellationScope scope(stop.get_token());
    // EXPECT and not ASSERT, so that the test carries on after a failure and the lines below still
    // restore the observer and clear the pointer.
    EXPECT_THROW(resolve(sources, {need(x, kResolverBankHex)}), Cancelled);
    FileStager::replaceChunkReadObserver(previous);
    stopOnSample = nullptr;
}

TEST(SampleBankSelection, StoresItsFiveKeysAndRequiresThemAll) {
    const SampleBankSelection selection{
        kOtherBank, kResolverBankHex, {UUID::random()}, {UUID::random(), UUID::random()}, UUID::random()};
    const nlohmann::json json = selection;
    EXPECT_EQ(json.size(), 5u);
    EXPECT_EQ(json.get<SampleBankSelection>(), selection);
    // Removes one key at a time from a complete object, so each failure can be put down to that
    // key alone.
    for (const std::string key :
         {"bankUUID", "originalBankUUID", "consumerSourceIDs", "providerSourceIDs", "chosenSourceID"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW(missing.get<SampleBankSelection>(), nlohmann::json::exception) << key;
    }
}

} // namespace
} // namespace tessaro
