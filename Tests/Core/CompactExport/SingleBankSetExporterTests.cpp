/*
 * Checks the export of a compact set as a folder with one merged bank, and the read-back that
 * proves such a folder. `SingleBankSource` provides a source set and an empty output folder,
 * `SingleBankSetExporter::write` makes the export, and `manifestOf` loads its manifest. The
 * read-back tests change a copy or the export itself and call `verify`, which has to accept or
 * refuse the result. The last two tests call smaller functions of the exporter directly, for
 * comparing references and for reading a source's basic facts.
 */
#include "CompactExport/SingleBankPCG.h"
#include "CompactExport/SingleBankSetExporter.h"
#include "CompactExport/SingleBankSetManifest.h"
#include "Document/WholeSetExportError.h"
#include "PCG/PCGErrors.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectExportError.h"
#include "Samples/CompactExportError.h"
#include "Samples/SampleBankIdentity.h"
#include "Services/FileHashEvidence.h"
#include "Support/Files.h"
#include "Support/SHA256.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/SingleBankFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// A compact set "Source/Set" (stem "Set": its manifest names no stem) and the output folder "Out" beside it.
struct SingleBankSource {
    // Owns the folders that `written` and `out` point into, so the object has to live as long as a
    // test uses either path.
    test::TemporaryDirectory workspace;
    test::CompactFolderFixture::Written written;
    fs::path out;

    SingleBankSource() {
        test::CompactFolderFixture fixture;
        // With no stem in the manifest the set goes by "Set", which is why the exports go to a
        // folder of that name.
        fixture.destinationStem.reset();
        written = fixture.write(workspace / "Source");
        out = workspace / "Out";
        fs::create_directories(out);
    }

    // Works once for each source, because an existing "Set" is refused. A refusal throws through
    // this call, so tests can catch it here.
    fs::path writeSet() const {
        SingleBankSetExporter::write(written.folder, out / "Set");
        return out / "Set";
    }

    // Shows whether a finished or refused write left anything in the output folder besides the
    // set.
    std::set<std::string> outEntries() const { return test::folderEntries(out); }
};

SingleBankSetManifest manifestOf(const fs::path& folder) {
    // Malformed JSON throws here, so a test never goes on with a half-read manifest.
    return nlohmann::json::parse(test::fileText(folder / SingleBankSetManifest::kDocumentName))
        .get<SingleBankSetManifest>();
}

TEST(SingleBankSetExporter, WritesACompactSetAsOneSamplingBankWithProofsOfItsScripts) {
    const SingleBankSource source;
    const fs::path set = source.writeSet();
    EXPECT_EQ(source.outEntries(), std::set<std::string>{"Set"});

    const SingleBankSetManifest manifest = manifestOf(set);
    EXPECT_EQ(manifest.stem, "Set");
    ASSERT_EQ(manifest.routes.size(), 1u);
    EXPECT_EQ(manifest.routes[0].ksc, "Samples/B0000000.KSC");
    // Neither digest is present for this source. That fits the later check that no
    // "Verification/OriginalTarget.PCG" was written.
    EXPECT_FALSE(manifest.baselinePCGSHA256.has_value());
    EXPECT_FALSE(manifest.reviewSHA256.has_value());

    // The set's own script first, then the merged bank's, then every other script of the source by path.
    std::vector<std::string> others;
    // The expected rest is taken from the source folder itself, so the test holds when the fixture
    // gains or loses scripts.
    for (const std::string& path : ExportFileChecksum::inventoryPaths(source.written.folder)) {
        if (path.ends_with(".KSC") && path != "Set.KSC" && path != "Samples/B0000000.KSC") {
            others.push_back(path);
        }
    }
    std::vector<std::string> expected{"Set.KSC", "Samples/B0000000.KSC"};
    expected.insert(expected.end(), others.begin(), others.end());
    std::vector<std::string> scripts;
    for (std::size_t k = 0; k < manifest.scripts.size(); ++k) {
        const SingleBankScript& script = manifest.scripts[k];
        scripts.push_back(script.sourcePath);
        // A proof is named by its script's place: 0 is "Set.KSC", 1 is "Samples/B0000000.KSC". A
        // change to the order of scripts therefore changes what each proof file must contain.
        EXPECT_EQ(script.proof, "Verification/SourceBank-" + std::to_string(k) + ".bin");
        EXPECT_EQ(test::fileText(set / script.proof),
                  test::fileText(source.written.folder / script.sourcePath));
    }
    EXPECT_EQ(scripts, expected);

    // Only the merged bank is loaded: no user-bank script, no bank folder, no manifest of the source.
    for (const std::string& path : ExportFileChecksum::inventoryPaths(set)) {
        // Source scripts kept as proofs end in ".bin", so they do not trip this check.
        EXPECT_FALSE(path.ends_with("_UserBank.KSC")) << path;
        EXPECT_FALSE(path.starts_with("Samples/")) << path;
        EXPECT_NE(path, "CompactMappings.json");
        EXPECT_NE(path, "Verification/OriginalTarget.PCG");
    }
    EXPECT_EQ(test::fileText(set / "Verification/BeforeConsolidation.PCG"),
              test::fileText(source.written.folder / "Set.PCG"));
    const std::string readme = test::fileText(set / "README-Sampling.txt");
    EXPECT_TRUE(readme.starts_with("Set – gemeinsame Sampling-Bank\n"
                                   "Lade Set.PCG mit der gleichnamigen KSC (Clear Sampling Mode Data).\n"))
        << readme;
    EXPECT_TRUE(
        readme.ends_with("\nDie Dateien wurden strukturell geprüft; Lade- und Hörprüfung am Instrument "
                         "bleiben erforderlich."))
        << readme;
    // Five line breaks make six lines, as the last one ends without a break. Two lines are fixed
    // by the start and one by the end, which leaves three whose wording is not compared.
    EXPECT_EQ(std::count(readme.begin(), readme.end(), '\n'), 5);

    // The read-back gets only the exported folder, so it has to prove the set without the source.
    SingleBankSetExporter::verify(set);
}

TEST(SingleBankSetExporter, RefusesADestinationBeforeWritingAnything) {
    const SingleBankSource source;
    // The folder's name has to be the set's stem, "Set". The check comes before any writing, as
    // the empty output folder shows.
    EXPECT_EQ(test::caughtSentence(
                  [&] { SingleBankSetExporter::write(source.written.folder, source.out / "Live"); }),
              "Die Rückleseprüfung des vollständigen Zielsets ist fehlgeschlagen.");
    EXPECT_TRUE(source.outEntries().empty());

    // Even an empty folder of that name blocks the export, and no second folder may appear beside
    // it.
    fs::create_directories(source.out / "Set");
    EXPECT_EQ(test::caughtSentence([&] { source.writeSet(); }), "Der Ausgabeordner existiert bereits.");
    EXPECT_EQ(source.outEntries(), std::set<std::string>{"Set"});

    EXPECT_EQ(test::caughtSentence([&] {
                  // The name is right and the path is free, so only its place inside the source
                  // can be the reason for this refusal.
                  SingleBankSetExporter::write(source.written.folder, source.written.folder / "Set");
              }),
              "Der Ausgabeordner muss außerhalb des Arbeitsprojekts und aller Quellordner liegen.");
    EXPECT_FALSE(fs::exists(source.written.folder / "Set"));
}

TEST(SingleBankSetExporter, ReadBackRefusesEveryBrokenFact) {
    const SingleBankSource source;
    const fs::path set = source.writeSet();
    // Two cases store these bytes as the original target. They come from the set itself, so what
    // breaks the set is the fact missing from the manifest, not an unreadable PCG.
    const Bytes original = readWholeFile(set / "Verification/BeforeConsolidation.PCG", std::size_t{1} << 26);

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> cases{
        {"a file the list leaves out",
         [](const fs::path& folder) {
             // The checksum list is left as it was on purpose, since the file it does not know is
             // the fault being tried.
             test::writeFixtureFile(folder / "Notes.txt", "left by a file browser");
         }},
        {"a checksum list that lists itself",
         [](const fs::path& folder) {
             // The inventory is taken while the old list lies in the folder, so the new list names
             // its own file.
             std::vector<ExportFileChecksum> files = ExportFileChecksum::inventory(folder);
             test::writeFixtureFile(folder / ExportFileChecksum::kDocumentName,
                                    ExportFileChecksum::encodeDocument(files));
         }},
        {"an original target without its digest",
         [&](const fs::path& folder) {
             test::writeFixtureFile(folder / "Verification/OriginalTarget.PCG", original);
             test::resealCompactSet(folder);
         }},
        {"an original target's digest without assumed banks",
         [&](const fs::path& folder) {
             test::writeFixtureFile(folder / "Verification/OriginalTarget.PCG", original);
             test::changeSingleBankManifest(folder, [&](SingleBankSetManifest& manifest) {
                 // The digest now fits the added file, but the manifest still names no assumed
                 // banks, and an original target is accepted only together with them.
                 manifest.baselinePCGSHA256 = SHA256::hexDigest(original);
             });
         }},
        {"assumed banks without a sound-check list",
         [](const fs::path& folder) {
             test::changeSingleBankManifest(folder, [](SingleBankSetManifest& manifest) {
                 // One assumed bank is added and nothing else, so the parts that have to come with
                 // it are absent.
                 manifest.assumedEXs = std::vector<AssumedEXsBank>{AssumedEXsBank{}};
             });
         }},
        {"the second proof in the first place",
         [](const fs::path& folder) {
             test::changeSingleBankManifest(folder, [](SingleBankSetManifest& manifest) {
                 // Script 0 now names "SourceBank-1.bin" and script 1 "SourceBank-0.bin". Both
                 // files exist, but the proof's number has to equal the script's place.
                 std::swap(manifest.scripts[0].proof, manifest.scripts[1].proof);
             });
         }},
        {"audio bytes counted twice",
         [](const fs::path& folder) {
             // The total no longer equals what the planned files add up to.
             test::changeSingleBankManifest(folder,
                                            [](SingleBankSetManifest& manifest) { manifest.pcmBytes += 6; });
         }},
    };
    for (const Case& broken : cases) {
        SCOPED_TRACE(broken.name);
        const test::TemporaryDirectory copy;
        // Each case changes its own copy, so one export serves all of them and no change reaches
        // the next case.
        fs::copy(set, copy / "Set", fs::copy_options::recursive);
        broken.change(copy / "Set");
        test::expectErrorCase<CompactExportError>([&] { SingleBankSetExporter::verify(copy / "Set"); },
                                                  CompactExportError::Case::invalidOutput);
    }
}

TEST(SingleBankSetExporter, AReadBackInTheWritingOperationStillProvesBothPCGs) {
    const SingleBankSource source;
    // The write and every read-back below share one memo, which holds the write's own rewrite.
    const FileHashScope operation;
    const fs::path set = source.writeSet();
    SingleBankSetExporter::verify(set);

    // Flipping the lowest bit always changes the byte and keeps the file's length, so a check of
    // size alone would not notice. The file must not be empty.
    const auto flipLastByte = [](const fs::path& file) {
        Bytes bytes = readWholeFile(file, std::size_t{1} << 26);
        bytes.back() ^= 0x01;
        fs::remove(file);
        test::writeFixtureFile(file, bytes);
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> cases{
        {"a PCG that is not the rewrite",
         [&](const fs::path& folder) {
             flipLastByte(folder / "Set.PCG");
             test::resealCompactSet(folder);
         }},
        {"a proof of other bytes under the written digest",
         [&](const fs::path& folder) {
             // The manifest keeps the old digest, under which the memo knows a rewrite. The
             // read-back must still hash the proof as it now is and not rely on that entry.
             flipLastByte(folder / SingleBankSetExporter::kBeforePCGProof);
             test::resealCompactSet(folder);
         }},
    };
    for (const Case& broken : cases) {
        SCOPED_TRACE(broken.name);
        const test::TemporaryDirectory copy;
        fs::copy(set, copy / "Set", fs::copy_options::recursive);
        // The untouched copy has to pass first. This shows that the change causes the refusal, and
        // that a folder verified once in this operation is not accepted again unread.
        SingleBankSetExporter::verify(copy / "Set");
        broken.change(copy / "Set");
        test::expectErrorCase<CompactExportError>([&] { SingleBankSetExporter::verify(copy / "Set"); },
                                                  CompactExportError::Case::invalidOutput);
    }

    // A proof of other bytes under their own digest is no rewrite the operation made: it is rewritten
    // afresh, and the flipped byte breaks its last set list.
    const test::TemporaryDirectory copy;
    fs::copy(set, copy / "Set", fs::copy_options::recursive);
    const fs::path proof = copy / "Set" / SingleBankSetExporter::kBeforePCGProof;
    flipLastByte(proof);
    test::changeSingleBankManifest(copy / "Set", [&](SingleBankSetManifest& manifest) {
        // The digest is taken after the flip, so proof and manifest agree and the refusal can only
        // come from reading the PCG, hence the other error type.
        manifest.beforePCGSHA256 = SHA256::hexDigest(readWholeFile(proof, std::size_t{1} << 26));
    });
    EXPECT_THROW(SingleBankSetExporter::verify(copy / "Set"), PCGSetListError);

    // While the writer still holds the rewrite's bytes, the read-back compares the PCG with them.
    const test::TemporaryDirectory held;
    fs::copy(set, held / "Set", fs::copy_options::recursive);
    const SingleBankSetManifest manifest = manifestOf(held / "Set");
    // Rebuilt from the manifest, with the script text and the audio total left at their defaults.
    SingleBankSamplePlan plan;
    plan.baselineKSC = manifest.stem + ".KSC";
    plan.uuid = manifest.bankUUID;
    plan.routes = manifest.routes;
    plan.files = manifest.files;
    const auto rewritten =
        std::make_shared<const Bytes>(readWholeFile(held / "Set" / "Set.PCG", std::size_t{1} << 26));
    // The pointer is passed as a copy, so this test keeps a share of the bytes until it ends, as a
    // writer still holding them would.
    SingleBankPCG::rememberRewrite(manifest.beforePCGSHA256, plan,
                                   {SHA256::hexDigest(*rewritten), manifest.pcgPatches, rewritten});
    SingleBankSetExporter::verify(held / "Set");
    flipLastByte(held / "Set" / "Set.PCG");
    test::resealCompactSet(held / "Set");
    test::expectErrorCase<CompactExportError>([&] { SingleBankSetExporter::verify(held / "Set"); },
                                              CompactExportError::Case::invalidOutput);
}

TEST(SingleBankSetExporter, ReadBackTakesABankIdInAnyWrittenForm) {
    const SingleBankSource source;
    const fs::path set = source.writeSet();
    // The merged bank's proof with its "#uuid:" line in grouped form and upper-case digits.
    const SingleBankSetManifest manifest = manifestOf(set);
    // Place 1 holds the merged bank's script, since place 0 is the set's own.
    const fs::path proof = set / manifest.scripts[1].proof;
    std::vector<std::string> lines = test::scriptFileLines(proof);
    for (std::string& line : lines) {
        if (line.starts_with("#uuid:")) {
            std::string id = manifest.routes[0].bankUUID;
            for (char& c : id) {
                // The cast to `unsigned char` is needed because `std::toupper` is undefined for
                // negative values.
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            line = "#uuid:" + id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" +
                   id.substr(16, 4) + "-" + id.substr(20);
        }
    }
    test::writeScriptLines(proof, lines);
    test::changeSingleBankManifest(set, [&](SingleBankSetManifest& changed) {
        // Computed after the lines were rewritten, so the digest fits the new text and only the
        // form of the id is on trial.
        changed.scripts[1].sha256 = SHA256::hexDigest(readWholeFile(proof, std::size_t{1} << 20));
    });
    SingleBankSetExporter::verify(set);
}

TEST(SingleBankSetExporter, KeepsABaselineReferenceOnlyWhenEveryFieldIsTheSame) {
    const CompactPCGReference reference{
        "program/17/0", SampleBankIdentity(test::singleBankHex(3)), 4, false, 128, 256, 16};
    CompactPCGReference narrower = reference;
    narrower.width = 14;
    // The near match stands first, so the search has to go on past it. One differing field, width
    // 14 against 16, is enough to make a reference count as lost.
    EXPECT_TRUE(
        SingleBankSetExporter::preservesBaselineReference(reference, std::vector{narrower, reference}));
    EXPECT_FALSE(SingleBankSetExporter::preservesBaselineReference(reference, std::vector{narrower}));
    EXPECT_FALSE(SingleBankSetExporter::preservesBaselineReference(reference, {}));
}

TEST(SingleBankSetExporter, RefusesACompleteSetWithoutTheWholeSetReader) {
    const SingleBankSource source;
    // The presence of "WholeSet.json" is enough to make the source a complete set; without a
    // reader it is refused and not treated as a compact set.
    test::writeFixtureFile(source.written.folder / "WholeSet.json", "{}");
    test::expectErrorCase<WholeSetExportError>(
        [&] { SingleBankSetExporter::sourceInfo(source.written.folder); },
        WholeSetExportError::Case::invalidOutput);
    // With a reader its answer is taken over: the stem is "Whole", while the folder itself would
    // give "Set".
    EXPECT_EQ(
        SingleBankSetExporter::sourceInfo(source.written.folder,
                                          [](const fs::path&) {
                                              return SingleBankSetExporter::SourceInfo{"Whole", {}, {}, "00"};
                                          })
            .stem,
        "Whole");
}

} // namespace
} // namespace tessaro
