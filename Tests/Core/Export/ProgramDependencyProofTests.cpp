/*
 * Checks the fingerprint that stands for a program together with what it depends on, and the
 * errors for programs that cannot be proved. Tests shape the raw record of program 17/0, write it
 * to a PCG file, open that as a source and ask a proof object for the fingerprint. A flag says
 * whether the program is used in performance, which brings its drum track and KARMA settings into
 * the proof. The plain case is compared with a digest computed by hand, the rest by comparing
 * fingerprints or by the expected error. verifySources comes after the fingerprints, as a final
 * check that nothing has changed since.
 */
#include "Export/ProgramDependencyProof.h"
#include "PCG/TargetPlanError.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/FingerprintError.h"
#include "Samples/SampleReadError.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <span>
#include <string>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
namespace Record = test::PCGRecordFixture;

// The program under test: bank 17, index 0.
const PCGObjectAddress kProgram{PCGObjectKind::program, 17, 0};
// The two bank ids differ in their last digit alone. The cases below accept a zone on the first
// and refuse the same zone on the second.
constexpr std::string_view kROMBank = "4b4f524700000000000000004d530000";
constexpr std::string_view kEXsBank = "4b4f524700000000000000004d530004";

// A project with one source in a folder of its own, holding bank 17 and, for the EXi test, bank
// 24.
struct ProofSetup {
    test::TemporaryDirectory folder;
    SourceVersion source;
    KronosProject project;

    // shape has to run before the file is written and opened, so that the source's own
    // fingerprints already cover the shaped records.
    explicit ProofSetup(const std::function<void(PCGFixture&)>& shape) {
        PCGFixture pcg = PCGFixture::minimal();
        pcg.addProgramBank(17).addProgramBank(24, PCGProgramEngine::exi);
        shape(pcg);
        source = test::SourceFolderFixture::opened(pcg.write(folder.path(), "One.PCG"));
        project.sources = {source};
    }
    // Makes a new proof on each call. A test that goes on to call verifySources has to keep one
    // object, as the check concerns what that proof has read.
    ProgramDependencyProof proof() const { return ProgramDependencyProof(project, {}); }
};

// Rebuilds the digest of a program without dependencies. After the seed, each part is preceded by
// its length: "engine" has 6 characters, "hd1" has 3, "program" has 7 and the record 4960 bytes.
// The lengths keep neighbouring parts from running into each other. The record must really be 4960
// bytes long, as that number is fixed here.
std::string expectedPlainDigest(ByteView record, std::string_view seed) {
    SHA256 digest;
    const auto text = [&](std::string_view part) {
        digest.update(ByteView(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
    };
    text(seed);
    text("6:engine:3:hd1");
    text("7:program:4960:");
    digest.update(record);
    const auto bytes = digest.finish();
    return hexLower(ByteView(bytes.data(), bytes.size()));
}

TEST(ProgramDependencyProofTests, PlainHD1ProgramDigestsSeedEngineAndRecordOnly) {
    ProofSetup setup([](PCGFixture&) {});
    // Built apart from the setup and without bank 24, so a match also shows that the other banks
    // of the file stay out of the digest.
    PCGFixture copy = PCGFixture::minimal();
    copy.addProgramBank(17);
    const Bytes record(copy.programRecord(17, 0).begin(), copy.programRecord(17, 0).end());
    // The zero byte is appended to a std::string because a literal converted to one ends at its
    // first zero. The inequality below shows that this byte counts.
    const std::string seedWithZero = std::string("kronos-resource-dependency-proof-v2") + '\0';

    auto proof = setup.proof();
    const std::string fingerprint = proof.fingerprint(kProgram, setup.source.id, false);
    EXPECT_EQ(fingerprint, expectedPlainDigest(record, seedWithZero));
    EXPECT_NE(fingerprint, expectedPlainDigest(record, "kronos-resource-dependency-proof-v2"));
    // Not played from a set list of the project, so the flag computed by the proof agrees.
    EXPECT_EQ(proof.fingerprint(kProgram, setup.source.id), fingerprint);
    EXPECT_NO_THROW(proof.verifySources());
}

TEST(ProgramDependencyProofTests, TheNameIsPartOfTheRecord) {
    // The two sources also have different ids, but ids are not part of a plain digest, so the
    // difference comes from the names in the records.
    ProofSetup a([](PCGFixture& pcg) { pcg.setProgramName(17, 0, "Alpha"); });
    ProofSetup b([](PCGFixture& pcg) { pcg.setProgramName(17, 0, "Beta"); });
    EXPECT_NE(a.proof().fingerprint(kProgram, a.source.id, false),
              b.proof().fingerprint(kProgram, b.source.id, false));
}

// One shaped record and its expected outcome. The name becomes part of the test's name, so it has
// to be unique and made of letters and digits. performance is passed on as the flag of
// fingerprint.
struct ProofCase {
    std::string name;
    std::function<void(std::span<std::uint8_t>)> shape;
    bool performance;
    std::optional<SampleReadError::Case> refused; // absent: the program fingerprints
};

class ProgramDependencyProofCases : public testing::TestWithParam<ProofCase> {};

TEST_P(ProgramDependencyProofCases, RefusesWhatItCannotProve) {
    const ProofCase& c = GetParam();
    ProofSetup setup([&](PCGFixture& pcg) {
        // A drum track on the program itself, so that performance use needs no second program.
        Record::setDrumTrackProgram(pcg.programRecord(17, 0), 17, 0);
        // Runs after the default drum track is set, so a case can replace it, as DrumTrackIndex128
        // and DrumTrackBank31 do.
        c.shape(pcg.programRecord(17, 0));
    });
    auto proof = setup.proof();
    const auto run = [&] { return proof.fingerprint(kProgram, setup.source.id, c.performance); };
    // An accepted program is checked by the length of its fingerprint alone, 64 hex digits, since
    // its value is not the point of these cases.
    if (c.refused)
        test::expectErrorCase<SampleReadError>(run, *c.refused);
    else
        EXPECT_EQ(run().size(), 64u);
}

using SampleReadCase = SampleReadError::Case;
// Several cases sit on both sides of a limit: GE 2047 passes and 2048 does not, pattern 999 passes
// and 1000 does not, sample 16382 passes and 16383 does not. GE 2048 passes again without
// performance use, because the KARMA settings are then not part of the proof. Moving a limit in
// the proof means moving both cases of its pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramDependencyProofCases,
    testing::Values(
        ProofCase{"EXsZone", [](auto r) { Record::setZone(r, 0, 0, 1, kEXsBank, 5); }, false,
                  SampleReadCase::unsupportedLayout},
        ProofCase{"ROMZone", [](auto r) { Record::setZone(r, 0, 0, 1, kROMBank, 5); }, false, std::nullopt},
        ProofCase{"Mode3", [](auto r) { Record::setOscillatorMode(r, 3); }, false,
                  SampleReadCase::unsupportedLayout},
        ProofCase{"ZoneType3", [](auto r) { Record::setZone(r, 0, 1, 3, kROMBank, 0); }, false,
                  SampleReadCase::unsupportedLayout},
        ProofCase{"UserGEInPerformance", [](auto r) { Record::setKarmaGE(r, 2048); }, true,
                  SampleReadCase::unsupportedLayout},
        ProofCase{"UserGEWithoutPerformance", [](auto r) { Record::setKarmaGE(r, 2048); }, false,
                  std::nullopt},
        ProofCase{"PresetGEInPerformance", [](auto r) { Record::setKarmaGE(r, 2047); }, true, std::nullopt},
        ProofCase{"KarmaWaveformSwitchInPerformance", [](auto r) { r[1833] |= 0x80; }, true,
                  SampleReadCase::unsupportedLayout},
        ProofCase{"Pattern999", [](auto r) { Record::setDrumPattern(r, 999, false); }, true, std::nullopt},
        ProofCase{"Pattern1000", [](auto r) { Record::setDrumPattern(r, 1000, false); }, true,
                  SampleReadCase::invalidReference},
        ProofCase{"PatternBank2", [](auto r) { r[1294] = 2; }, true, SampleReadCase::invalidReference},
        ProofCase{"UserPatternWithoutDPI1", [](auto r) { Record::setDrumPattern(r, 3, true); }, true,
                  SampleReadCase::unsupportedLayout},
        ProofCase{"DrumTrackIndex128", [](auto r) { Record::setDrumTrackProgram(r, 17, 128); }, true,
                  SampleReadCase::invalidReference},
        ProofCase{"DrumTrackBank31", [](auto r) { Record::setDrumTrackProgram(r, 31, 0); }, true,
                  SampleReadCase::invalidReference},
        ProofCase{"Sample16382", [](auto r) { Record::setZone(r, 0, 0, 1, kROMBank, 16382); }, false,
                  std::nullopt},
        ProofCase{"Sample16383", [](auto r) { Record::setZone(r, 0, 0, 1, kROMBank, 16383); }, false,
                  SampleReadCase::invalidReference},
        ProofCase{"UnroutedUserBank",
                  [](auto r) { Record::setZone(r, 0, 0, 1, "00112233445566778899aabbccddeeff", 1); }, false,
                  SampleReadCase::unsupportedLayout}),
    [](const auto& info) { return info.param.name; });

TEST(ProgramDependencyProofTests, EXiPianoTypesAreRefused) {
    // The setup creates bank 24 with the EXi engine, so changing its first record is enough. The
    // flag is false below, so the refusal comes from the program's own instrument and not from a
    // drum track.
    ProofSetup setup([](PCGFixture& pcg) {
        Record::setEXiInstrument(pcg.programRecord(24, 0), 0, 8);
        Record::setEXiTypeDetail(pcg.programRecord(24, 0), 0, 1);
    });
    auto proof = setup.proof();
    test::expectErrorCase<SampleReadError>(
        [&] {
            proof.fingerprint({PCGObjectKind::program, 24, 0}, setup.source.id, false);
        },
        SampleReadCase::unsupportedLayout);
}

TEST(ProgramDependencyProofTests, DrumTrackNodesAndGMEntriesShapeTheDigest) {
    // Same record, drum track on itself (node 0) versus on GM 6/0: different entries.
    ProofSetup self([](PCGFixture& pcg) { Record::setDrumTrackProgram(pcg.programRecord(17, 0), 17, 0); });
    ProofSetup gm([](PCGFixture& pcg) { Record::setDrumTrackProgram(pcg.programRecord(17, 0), 6, 0); });
    // Points at program 17/1 of the same bank, so the drum track leads to a second program instead
    // of back to the first.
    ProofSetup other([](PCGFixture& pcg) { Record::setDrumTrackProgram(pcg.programRecord(17, 0), 17, 1); });
    const auto selfPrint = self.proof().fingerprint(kProgram, self.source.id, true);
    const auto otherPrint = other.proof().fingerprint(kProgram, other.source.id, true);
    EXPECT_NE(selfPrint, other.proof().fingerprint(kProgram, other.source.id, false));
    EXPECT_NE(selfPrint, otherPrint);
    // Without performance use the drum track is not looked at: only the record decides.
    PCGFixture plain = PCGFixture::minimal();
    // Repeats the record of gm, with the same drum track setting, because those bytes belong to
    // the record and count even when the track is not followed.
    plain.addProgramBank(17);
    Record::setDrumTrackProgram(plain.programRecord(17, 0), 6, 0);
    const Bytes record(plain.programRecord(17, 0).begin(), plain.programRecord(17, 0).end());
    EXPECT_EQ(gm.proof().fingerprint(kProgram, gm.source.id, false),
              expectedPlainDigest(record, std::string("kronos-resource-dependency-proof-v2") + '\0'));
    // Source and record are the same on both sides, so the difference can come from nothing but
    // the entry added for the GM program.
    EXPECT_NE(gm.proof().fingerprint(kProgram, gm.source.id, true),
              gm.proof().fingerprint(kProgram, gm.source.id, false));
}

TEST(ProgramDependencyProofTests, ChangedOrMissingSourcesAreRefused) {
    ProofSetup setup([](PCGFixture&) {});
    // The file stays as it was and the project's stored fingerprint is altered instead, so the two
    // disagree from the first read.
    auto changed = setup.project;
    changed.sources[0].metadataFingerprint = std::string(64, '0');
    ProgramDependencyProof stale(changed, {});
    test::expectErrorCase<FingerprintError>([&] { stale.fingerprint(kProgram, setup.source.id, false); },
                                            FingerprintError::Case::sourceChanged);
    auto proof = setup.proof();
    // No source of the project has this id, which is a different error from a source that has
    // changed.
    test::expectErrorCase<TargetPlanError>([&] { proof.fingerprint(kProgram, UUID::random(), false); },
                                           TargetPlanError::Case::missingSourcePCG);

    // A source that changes after it was read fails the final check.
    proof.fingerprint(kProgram, setup.source.id, false);
    // Writes over the same file and renames program 17/1, not the fingerprinted 17/0. The final
    // check therefore has to look at the source as a whole, not just at the record that was used.
    PCGFixture edited = PCGFixture::minimal();
    edited.addProgramBank(17).addProgramBank(24, PCGProgramEngine::exi).setProgramName(17, 1, "Changed");
    edited.write(setup.folder.path(), "One.PCG");
    test::expectErrorCase<FingerprintError>([&] { proof.verifySources(); },
                                            FingerprintError::Case::sourceChanged);
}

TEST(ProgramDependencyProofTests, UserBankSamplesAreProvedByContentAndCheckedAtTheEnd) {
    test::TemporaryDirectory folder;
    test::SourceBankFixture bank;
    // The bank holds multisample 12 and nothing under 13. The two zones below ask for one of each,
    // so the first can be proved and the second cannot.
    bank.multisample(12, "Strings", {"a.KSF"});
    bank.writeBank(folder.path());
    PCGFixture pcg = PCGFixture::minimal();
    pcg.addProgramBank(17);
    Record::setZone(pcg.programRecord(17, 0), 0, 0, 1, test::SourceBankFixture::kBankHex, 12);
    Record::setZone(pcg.programRecord(17, 0), 0, 1, 1, test::SourceBankFixture::kBankHex, 13);
    const SourceVersion source = test::SourceFolderFixture::opened(pcg.write(folder.path(), "Live.PCG"));
    KronosProject project;
    project.sources = {source};
    const SampleBankIdentity identity(test::SourceBankFixture::kBankHex);
    // Prepares the bank for the one requirement on multisample 12. The callback returns no assumed
    // EXs banks, so none of them plays a part here.
    const auto sampling = ProjectSampleBankResolver::prepare(
        project, {{source.id, "program/17/0", identity, 12, false}},
        [](const KronosProject&, const std::vector<PCGSampleRequirement>&) {
            return std::vector<AssumedEXsBank>{};
        });

    ProgramDependencyProof proof(project, sampling);
    // Multisample 13 is not in the bank: the zone cannot be proved.
    test::expectErrorCase<SampleReadError>([&] { proof.fingerprint(kProgram, source.id, false); },
                                           SampleReadCase::invalidReference);
    // The bank is listed as a dependency, and once, even though the fingerprint above was refused.
    ASSERT_EQ(proof.dependencyBanks().size(), 1u);
    // rfind with position 0 tests for a prefix: the proof of a multisample starts with the bank's
    // UUID, the number and the flag, as in UUID/12/false/, and more follows.
    EXPECT_EQ(proof.bank(identity, 12, false, source.id)
                  .rfind(proof.dependencyBanks()[0].bankUUID + "/12/false/", 0),
              0u);
    // Passes while the files are untouched, so the failure below can be put down to the link.
    EXPECT_NO_THROW(proof.verifySources());

    // The same bytes reached through a link are no longer the packaged file.
    const fs::path sample = proof.dependencyBanks()[0].files.back().sourceURL;
    // Copy, remove, then link: the content under the old path stays the same and just the kind of
    // file changes. The check therefore cannot rest on the bytes alone.
    fs::copy_file(sample, folder / "moved.KSF");
    fs::remove(sample);
    fs::create_symlink(folder / "moved.KSF", sample);
    test::expectErrorCase<SamplePackageError>([&] { proof.verifySources(); },
                                              SamplePackageError::Case::changedFile);
}

} // namespace
} // namespace tessaro
