/*
 * Checks how a zone of a program is traced to the one local multisample file that holds its audio.
 * References without local audio are turned down from the zone alone; otherwise the source's own
 * bank is tried first and the candidate PCGs after it. The tests build small banks in separate
 * folders and compare either the resolved paths or the exact sentence shown on refusal, so
 * rewording a message means changing it here too.
 */
#include "SampleBanks/ProgramMultisampleResolver.h"

#include "Support/Paths.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::SourceBankFixture;

constexpr std::string_view kSecondBankUUID = "7a0c1a2b-3c4d-4e5f-8a6b-7c8d9e0f1a2c";
// Holds 30 of the 32 hex digits of a bank id. The tests append the last two, which decide the
// case: 00 for ROM, 02 for Sampling RAM, 0c for EXs5.
constexpr std::string_view kBuiltInPrefix = "4b4f52470000000000000000" "4d5300";

// Mode 1 is the one that points directly at a multisample; another mode is passed only to provoke
// the refusal.
PCGZoneReference multisampleZone(std::string bankHex, int number, int mode = 1) {
    PCGZoneReference zone;
    zone.mode = mode;
    zone.bankIdentityHex = std::move(bankHex);
    zone.multisampleIndexCandidate = number;
    return zone;
}

// PCGs with their banks in folders of their own below one temporary folder.
struct BankFolders {
    test::TemporaryDirectory root;

    // Each bank holds just multisample 3, and the PCGs share the name Live.PCG, so two calls with
    // the default id differ only in their folder.
    fs::path bank(std::string_view folder, std::string_view uuid = SourceBankFixture::kBankUUID) {
        SourceBankFixture fixture{uuid};
        fixture.multisample(3, "Strings", {"A.KSF"});
        fs::create_directories(root / folder);
        return fixture.write(root / folder);
    }
};

std::string resolveRefusal(const PCGZoneReference& zone, const fs::path& source, const std::vector<fs::path>& candidates) {
    return test::caughtSentence([&] { ProgramMultisampleResolver::resolve(zone, source, candidates); });
}

TEST(ProgramMultisampleResolver, RefusesWhatHasNoLocalAudioWithoutReadingFiles) {
    // Neither the PCG nor its folder exists and there are no candidates, so each answer below has
    // to come from the zone itself or from the lack of a bank.
    const fs::path nowhere = "/nonexistent/Live.PCG";
    const std::string user(SourceBankFixture::kBankHex);
    EXPECT_EQ(resolveRefusal(multisampleZone(user, 3, 2), nowhere, {}), "Diese Zone verweist nicht direkt auf ein Multisample.");
    EXPECT_EQ(resolveRefusal(multisampleZone(std::string(kBuiltInPrefix) + "00", 3), nowhere, {}),
              "Interner ROM-Klang: Die Audiodaten liegen im Kronos und sind nicht in der PCG enthalten.");
    EXPECT_EQ(resolveRefusal(multisampleZone(std::string(kBuiltInPrefix) + "0c", 3), nowhere, {}),
              "EXs5: Für die Vorschau sind die lokalen Audiodateien dieser Library erforderlich.");
    EXPECT_EQ(resolveRefusal(multisampleZone(std::string(kBuiltInPrefix) + "02", 3), nowhere, {}),
              "Die Sampling-RAM-Bank ist der Quelle noch nicht eindeutig zugeordnet.");
}

TEST(ProgramMultisampleResolver, TakesTheSourcesOwnBankBeforeAnyCandidate) {
    BankFolders folders;
    const fs::path own = folders.bank("own");
    const fs::path candidate = folders.bank("other");

    // Both folders carry the wanted id and number. The own bank settles the matter, so the second
    // match does not make the result ambiguous.
    const ResolvedProgramMultisample found = ProgramMultisampleResolver::resolve(
        multisampleZone(std::string(SourceBankFixture::kBankHex), 3), own, {candidate});
    EXPECT_EQ(found.pcgURL, Paths::resolved(own));
    EXPECT_EQ(found.bankUUID, SourceBankFixture::kBankHex);
    EXPECT_EQ(found.multisample.number, 3);
    EXPECT_EQ(found.multisample.name, "Strings");
    EXPECT_EQ(found.id(), Paths::resolved(folders.root / "own" / "Live" / "MS003.KMP"));

    // Sampling RAM is the source's own bank whatever its script's id.
    EXPECT_EQ(ProgramMultisampleResolver::resolve(multisampleZone(std::string(kBuiltInPrefix) + "02", 3), own, {}).pcgURL,
              Paths::resolved(own));
}

TEST(ProgramMultisampleResolver, SearchesTheCandidatesForTheOneBankOfTheZone) {
    BankFolders folders;
    // The own bank gets a different id, since otherwise it would match first and the candidates
    // would not be consulted.
    const fs::path own = folders.bank("own", kSecondBankUUID);
    const fs::path first = folders.bank("first");
    const fs::path second = folders.bank("second");
    fs::create_directories(folders.root / "links");
    fs::create_symlink(first, folders.root / "links" / "Live.PCG");
    const PCGZoneReference zone = multisampleZone(std::string(SourceBankFixture::kBankHex), 3);

    // An upper-case, hyphenated id in the zone and the same PCG through a link count once.
    const ResolvedProgramMultisample found = ProgramMultisampleResolver::resolve(
        multisampleZone("5F0C1A2B-3C4D-4E5F-8A6B-7C8D9E0F1A2C", 3), own, {first, folders.root / "links" / "Live.PCG"});
    EXPECT_EQ(found.pcgURL, Paths::resolved(first));
    // Two separate files with the same bank id are ambiguous even though their content is alike;
    // only paths that resolve to the same file are merged.
    EXPECT_EQ(resolveRefusal(zone, own, {first, second}),
              "Mehrere Quellen verwenden diese Bankkennung. Die Quelle ist nicht eindeutig.");
    EXPECT_EQ(resolveRefusal(zone, own, {}), "Die passende lokale Samplebank wurde nicht gefunden.");
    // Must come after the ambiguity check, which needs both scripts. With this one gone, the
    // second PCG no longer matches and the first is the only hit, although it is listed last.
    fs::remove(folders.root / "second" / "Live.KSC");
    EXPECT_EQ(ProgramMultisampleResolver::resolve(zone, own, {second, first}).pcgURL, Paths::resolved(first))
        << "an unreadable script only fails to match";
    // The bank is found but holds only number 3, so the message names the number and not a missing
    // bank.
    EXPECT_EQ(resolveRefusal(multisampleZone(std::string(SourceBankFixture::kBankHex), 12), own, {first}),
              "Multisample 12 fehlt in der zugehörigen lokalen Bank.");
}

TEST(ProgramMultisampleResolver, PassesOnAMultisampleLinkedOutOfTheBank) {
    BankFolders folders;
    const fs::path own = folders.bank("own");
    const fs::path kmp = folders.root / "own" / "Live" / "MS003.KMP";
    // The file is moved out of the bank and a link takes its place. The content stays reachable,
    // so it is the location outside the bank that causes the refusal, and the archive error has to
    // arrive unchanged.
    fs::rename(kmp, folders.root / "MS003.KMP");
    fs::create_symlink(folders.root / "MS003.KMP", kmp);
    test::expectErrorCase<SourceArchiveError>(
        [&] { ProgramMultisampleResolver::resolve(multisampleZone(std::string(SourceBankFixture::kBankHex), 3), own, {}); },
        SourceArchiveError::Case::unsafePath);
    EXPECT_EQ(resolveRefusal(multisampleZone(std::string(SourceBankFixture::kBankHex), 3), own, {}),
              "Der Quellenbestand enthält einen unsicheren Pfad oder Dateilink.");
}

} // namespace
} // namespace tessaro
