/*
 * Checks that verify accepts a compact set on disk when it matches its manifest and refuses it
 * when it does not. CompactFolderFixture holds the sounds, policies and lists in memory; a test
 * changes it before write, or changes the written folder afterwards. The second way often needs
 * the checksum list renewed, as a stale digest would cause a refusal by itself and hide the rule
 * under test. Many refusals share one error case, so a test has to keep its set correct apart from
 * a single deviation.
 */
#include "CompactExport/CompactInstrumentExporter.h"
#include "Project/ExportFileChecksum.h"
#include "Samples/CompactExportError.h"
#include "Services/FileHashEvidence.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/HostileDocuments.h"
#include "Tests/Support/KGEFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ReviewListFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::CompactFolderFixture;
namespace Record = test::PCGRecordFixture;

// Changes nothing but the slot's bytes in the PCG. A caller also adds the slot to the fixture's
// slots, so that the set counts it as an entry.
std::array<std::uint8_t, 6> packageSlotPlaying(int bankID, int index) {
    test::FixtureSlotControl control;
    control.kind = 1;
    control.bankID = bankID;
    control.index = index;
    return control.bytes();
}

const std::string kAssumedBank = "0123456789abcdef0123456789abcdee"; // a user bank id, stereo bit clear

// Program 17:0 also plays multisample 17 of a bank the set assumes installed as EXs library 3.
void assumeEXsBank(CompactFolderFixture& fixture, const std::string& recordedFingerprint) {
    Record::setZone(fixture.pcg.programRecord(17, 0), 0, 2, 1, kAssumedBank, 17);
    const UUID source = UUID::random();
    fixture.assumedEXs = std::vector<AssumedEXsBank>{
        {source,
         std::string(64, 'a'),
         kAssumedBank,
         3,
         {"#>>uuid:" + kAssumedBank + ".MS17.1.0.Grand C4", "#>uuid:" + kAssumedBank + ".12.40.EXs3 Grand"}}};
    // The bank entry above records 64 times a as its source's fingerprint. Passing the same string
    // gives a valid set; passing 64 times b makes the source look changed, and verify refuses the
    // set.
    fixture.sourceFingerprints[source] = recordedFingerprint;
    fixture.review = test::assumingEXsReport();
}

// A set whose every entry was left out: no sound, no bank, only the sound-check list saying so.
void leaveEverythingOut(CompactFolderFixture& fixture, std::vector<std::string> omitted) {
    fixture.programs.clear();
    fixture.combis.clear();
    fixture.slots.clear();
    // A fresh report replaces any earlier one. If the omitted list is empty, the set has neither
    // an entry nor a reason for having none, and is refused.
    fixture.review = ExportReviewReport{};
    fixture.review->omittedEntries = std::move(omitted);
}

void addPackageFile(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Demands the invalidOutput case and not just any exception, so a file that cannot be read or a
// document that cannot be parsed does not pass as this refusal.
void expectInvalidPackage(const fs::path& folder) {
    test::expectErrorCase<CompactExportError>([&] { CompactInstrumentExporter::verify(folder); },
                                              CompactExportError::Case::invalidOutput);
}

TEST(CompactPackageVerification, AWrittenSetReadsBackAsItsManifest) {
    // Each change runs before write, so the variant tests only whether such content is allowed.
    // Several have a refused counterpart among the sets that need what they do not carry.
    const std::vector<std::pair<std::string, std::function<void(CompactFolderFixture&)>>> variants{
        {"as written", [](CompactFolderFixture&) {}},
        {"named after the default stem", [](CompactFolderFixture& f) { f.destinationStem.reset(); }},
        {"a slot playing a general-MIDI program",
         [](CompactFolderFixture& f) {
             // The set does not carry program 6:5 and need not, while 17:5 in the same slot is
             // refused.
             f.pcg.setSlotControl(0, 3, packageSlotPlaying(6, 5));
             f.slots.push_back({0, 3});
         }},
        {"an off timbre pointing anywhere",
         [](CompactFolderFixture& f) {
             // The second value switches the timbre off, so it does not matter that the set lacks
             // program 30:99. With 1 there, a missing program makes the set invalid.
             test::setCombiTimbres(f.pcg, 7, 0, {{1, 0, 30, 99}});
         }},
        {"a waveform filter kept by the preserve policy",
         [](CompactFolderFixture& f) {
             // The same filter on the same module is refused under the omit policy.
             f.karmaWaveformPolicy = KarmaWaveformPolicy::preserve();
             Record::setKarmaModule(f.pcg.combiRecord(7, 0), 2, 0, true);
         }},
        {"a preset GE without a KGE",
         [](CompactFolderFixture& f) {
             // 0x07FF is a preset GE and needs no KGE, whereas 0x0805 is a user GE and has to be
             // found in one.
             Record::setKarmaModule(f.pcg.programRecord(17, 0), 0, 0x07FF, false);
         }},
        {"a user GE the KGE holds",
         [](CompactFolderFixture& f) {
             Record::setKarmaModule(f.pcg.programRecord(17, 0), 0, 0x0805, false);
             f.kge = test::KGEFixture::build(test::KGEFixture::kFullGEBanks);
         }},
        {"a sound-check list", [](CompactFolderFixture& f) { f.review = ExportReviewReport{}; }},
        {"a sample of an assumed EXs bank",
         [](CompactFolderFixture& f) { assumeEXsBank(f, std::string(64, 'a')); }},
        {"every entry left out",
         [](CompactFolderFixture& f) { leaveEverythingOut(f, {"Set 1 · Slot 1 · Pad"}); }},
        // The set carries a library drum kit no placed program plays, its sample packed by the plan.
        {"a carried library drum kit", [](CompactFolderFixture& f) { f.carryLibraryDrumKit(); }},
    };
    for (const auto& [name, change] : variants) {
        SCOPED_TRACE(name);
        test::TemporaryDirectory workspace;
        CompactFolderFixture fixture;
        change(fixture);
        const CompactFolderFixture::Written written = fixture.write(workspace.path());
        EXPECT_EQ(CompactInstrumentExporter::verify(written.folder), written.manifest);
    }
}

// The set's author writes the checksum list too, so the manifest reaches the parser.
TEST(CompactPackageVerification, RefusesADocumentNestedTooDeeplyNamingIt) {
    test::TemporaryDirectory workspace;
    const CompactFolderFixture::Written written = CompactFolderFixture().write(workspace.path());
    for (const char* name : {"CompactMappings.json", "Checksums.json"}) {
        for (const std::size_t levels : test::kHostileNestingLevels) {
            SCOPED_TRACE(levels);
            const fs::path copy = workspace / "Copy";
            fs::remove_all(copy);
            fs::copy(written.folder, copy, fs::copy_options::recursive);
            test::writeFixtureFile(copy / name, test::deeplyNestedDocument(levels));
            // Renewing the checksums gives the altered manifest a matching digest, so it gets as
            // far as the parser. For Checksums.json itself, a reseal would write the list anew and
            // replace the nested document.
            if (std::string_view(name) != "Checksums.json") {
                test::resealCompactSet(copy);
            }
            try {
                CompactInstrumentExporter::verify(copy);
                ADD_FAILURE() << "the set verified";
            } catch (const JSONDocumentError& error) {
                EXPECT_EQ(error.fileName(), name);
            }
        }
    }
}

// A sound-check list the manifest does not promise was once refused with the whole set's sentence; one
// nested too deeply behind a matching digest is named like every other document.
TEST(CompactPackageVerification, RefusesAForeignOrDeepSoundCheckListInItsOwnWords) {
    test::TemporaryDirectory workspace;
    CompactFolderFixture fixture;
    fixture.review = ExportReviewReport{};
    const fs::path folder = fixture.write(workspace.path()).folder;
    const std::string deep = test::deeplyNestedDocument(test::kHostileNestingLevels.front());
    const std::string digest = test::writeReviewListText(folder, deep);
    // The checksum list now agrees with the new text, but the manifest still promises the digest
    // of the earlier one, so the whole set's sentence is expected.
    test::resealCompactSet(folder);
    EXPECT_EQ(test::caughtSentence([&] { CompactInstrumentExporter::verify(folder); }),
              "Der kompakte Export hat seine vollständige Rückleseprüfung nicht bestanden.");

    // Once the manifest promises the new digest, the list gets as far as being parsed, and the
    // refusal names the file.
    test::changeCompactManifest(folder,
                                [&](CompactSetManifest& manifest) { manifest.reviewSHA256 = digest; });
    EXPECT_EQ(test::caughtSentence([&] { CompactInstrumentExporter::verify(folder); }),
              "„Klangpruefliste.json“ ist zu tief verschachtelt und wird nicht gelesen.");
}

TEST(CompactPackageVerification, ScriptsMayEndLinesInCRLFOrLFWithOrWithoutALastLineEnd) {
    test::TemporaryDirectory workspace;
    const CompactFolderFixture::Written written = CompactFolderFixture().write(workspace.path());
    // The lines of Live.KSC go into all three scripts, which works only because they list the same
    // content. Their line ends differ from here on, so the checksums have to be renewed before
    // verify.
    const std::vector<std::string> lines = test::scriptFileLines(written.folder / "Live.KSC");
    test::writeScriptLines(written.folder / "Live.KSC", lines, "\n", false);
    test::writeScriptLines(written.folder / "Live_UserBank.KSC", lines, "\r\n", false);
    test::writeScriptLines(written.folder / "Samples" / "Collection.KSC", lines, "\n", true);
    test::resealCompactSet(written.folder);
    EXPECT_EQ(CompactInstrumentExporter::verify(written.folder), written.manifest);
}

TEST(CompactPackageVerification, RefusesEverySetThatIsNotExactlyWhatItsManifestPromises) {
    using Tampering = std::function<void(const fs::path& folder)>;
    const std::vector<std::pair<std::string, Tampering>> tamperings{
        {"a manifest marked ready for the instrument",
         [](const fs::path& folder) {
             test::changeCompactManifest(folder, [](CompactSetManifest& m) { m.instrumentReady = true; });
         }},
        {"a checksum list listing itself",
         [](const fs::path& folder) {
             const fs::path document = folder / "Checksums.json";
             // Removed first so that the inventory covers the other files only. The entry added
             // for the list itself is then the single deviation.
             fs::remove(document);
             std::vector<ExportFileChecksum> entries = ExportFileChecksum::inventory(folder);
             entries.push_back({"Checksums.json", std::string(64, '0')});
             addPackageFile(document, ExportFileChecksum::encodeDocument(entries));
         }},
        {"a stray file not listed",
         [](const fs::path& folder) { addPackageFile(folder / "Notes.txt", "x"); }},
        {"a stray file listed",
         [](const fs::path& folder) {
             addPackageFile(folder / "Samples" / "Notes.txt", "x");
             // With matching checksums the file is still refused: being listed does not make it
             // part of the set.
             test::resealCompactSet(folder);
         }},
        {"a slot at position 128",
         [](const fs::path& folder) {
             test::changeCompactManifest(folder, [](CompactSetManifest& m) { m.slots.push_back({0, 128}); });
         }},
        {"a patch fewer than bank references",
         [](const fs::path& folder) {
             const Bytes pcg = readWholeFile(folder / "Live.PCG", 1 << 26);
             test::changeCompactManifest(folder, [&](CompactSetManifest& m) {
                 m.patches.pop_back();
                 // The bytes of the dropped patch now count towards the invariant, so it is taken
                 // again. With the old value the set would fail on that digest, and the missing
                 // patch would go untested.
                 m.invariantPCGSHA256 = CompactPCGReferences::invariant(pcg, m.patches);
             });
         }},
        {"a user-bank script with two lines swapped",
         [](const fs::path& folder) {
             std::vector<std::string> lines = test::scriptFileLines(folder / "Live_UserBank.KSC");
             // The swapped lines hold the same entries, so this shows that order counts; the
             // reseal rules out the checksum as the cause.
             std::swap(lines[2], lines[3]);
             test::writeScriptLines(folder / "Live_UserBank.KSC", lines);
             test::resealCompactSet(folder);
         }},
    };
    // Each tampering changes a copy of one written set: the read-back sees only the folder.
    test::TemporaryDirectory workspace;
    const fs::path original = CompactFolderFixture().write(workspace / "Original").folder;
    // Unless the untouched set verifies, a refusal below would prove nothing about the tampering.
    ASSERT_NO_THROW(CompactInstrumentExporter::verify(original));
    for (const auto& [name, tamper] : tamperings) {
        SCOPED_TRACE(name);
        const test::TemporaryDirectory copy(workspace.path());
        const fs::path folder = copy / original.filename();
        fs::copy(original, folder, fs::copy_options::recursive);
        tamper(folder);
        expectInvalidPackage(folder);
    }
}

TEST(CompactPackageVerification, WithinAnOperationASetChangedAfterItsReadBackIsReadBackAgain) {
    test::TemporaryDirectory workspace;
    const CompactFolderFixture::Written written = CompactFolderFixture().write(workspace / "Original");
    // One scope spans the whole test, so whatever an earlier verify left remembered is still there
    // for the later ones. The cases below make sure that it does not outlive a change to the
    // folder.
    const FileHashScope operation;
    EXPECT_EQ(CompactInstrumentExporter::verify(written.folder), written.manifest);
    // A move leaves the files as they were.
    const fs::path moved = workspace / "Moved";
    fs::rename(written.folder, moved);
    EXPECT_EQ(CompactInstrumentExporter::verify(moved), written.manifest);

    using Tampering = std::function<void(const fs::path& folder)>;
    const std::vector<std::pair<std::string, Tampering>> tamperings{
        {"a stray file",
         [](const fs::path& folder) { addPackageFile(folder / "Samples" / "Notes.txt", "x"); }},
        {"a listed file removed",
         [](const fs::path& folder) {
             fs::remove(folder / "README.txt");
             // The checksum list is renewed to match what is left, so the refusal has to come from
             // the missing README.txt and not from a stale entry.
             test::resealCompactSet(folder);
         }},
        {"a file rewritten with its size and modification time",
         [](const fs::path& folder) {
             const fs::path file = folder / "README.txt";
             const fs::file_time_type modified = fs::last_write_time(file);
             Bytes bytes = readWholeFile(file, 1 << 20);
             // Flipping one bit keeps the length, and the saved time is put back afterwards, so
             // neither size nor modification time gives the change away. The checksum list is not
             // renewed and still holds the digest of the earlier bytes.
             bytes.front() ^= 0x01;
             std::ofstream(file, std::ios::binary | std::ios::trunc)
                 .write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()));
             fs::last_write_time(file, modified);
         }},
        {"the writer's lock left behind",
         [&](const fs::path& folder) {
             addPackageFile(folder / ".writer.lock", "");
             // Naming the lock lets the set verify with that file present. The plain verify that
             // follows must still refuse the folder, so a result reached with a permitted extra
             // file may not answer for a call without it.
             EXPECT_EQ(CompactInstrumentExporter::verify(folder, ".writer.lock"), written.manifest);
         }},
    };
    for (const auto& [name, tamper] : tamperings) {
        SCOPED_TRACE(name);
        const test::TemporaryDirectory copy(workspace.path());
        const fs::path folder = copy / "Set";
        fs::copy(moved, folder, fs::copy_options::recursive);
        // The copy is read back before the tampering so that there is an earlier result to go
        // stale; without this, each case would test only a first reading.
        ASSERT_EQ(CompactInstrumentExporter::verify(folder), written.manifest);
        tamper(folder);
        expectInvalidPackage(folder);
    }
}

TEST(CompactPackageVerification, RefusesSoundsThatNeedWhatTheSetDoesNotCarry) {
    // These sets are written whole, with manifest and checksums taken from the changed content.
    // The refusal therefore has to come from following what the sounds refer to.
    const std::vector<std::pair<std::string, std::function<void(CompactFolderFixture&)>>> sets{
        {"a slot playing a user program the set lacks",
         [](CompactFolderFixture& f) {
             f.pcg.setSlotControl(0, 3, packageSlotPlaying(17, 5));
             f.slots.push_back({0, 3});
         }},
        {"a timbre playing a user program the set lacks",
         [](CompactFolderFixture& f) {
             test::setCombiTimbres(f.pcg, 7, 0, {{1, 1, 17, 5}});
         }},
        {"a waveform filter left on under the omit policy",
         [](CompactFolderFixture& f) {
             f.karmaWaveformPolicy = KarmaWaveformPolicy::omitWaveformChanges();
             Record::setKarmaModule(f.pcg.combiRecord(7, 0), 2, 0, true);
         }},
        {"a user GE the KGE does not hold",
         [](CompactFolderFixture& f) {
             // Having a KGE is not enough: 0x0805 is found in this same build, 0x0E10 is not.
             Record::setKarmaModule(f.pcg.programRecord(17, 0), 0, 0x0E10, false);
             f.kge = test::KGEFixture::build(test::KGEFixture::kFullGEBanks);
         }},
        {"an assumed EXs bank of a source changed since",
         [](CompactFolderFixture& f) { assumeEXsBank(f, std::string(64, 'b')); }},
        {"no entry and no omitted entry", [](CompactFolderFixture& f) { leaveEverythingOut(f, {}); }},
    };
    for (const auto& [name, change] : sets) {
        SCOPED_TRACE(name);
        test::TemporaryDirectory workspace;
        CompactFolderFixture fixture;
        change(fixture);
        expectInvalidPackage(fixture.write(workspace.path()).folder);
    }
}

TEST(CompactPackageVerification, AUserGEWithoutAKGEFailsReadingIt) {
    test::TemporaryDirectory workspace;
    CompactFolderFixture fixture;
    // This GE is accepted when the fixture has a KGE. Here none is written, so verify fails on
    // reading the file, with a FileError instead of the invalidOutput case that
    // expectInvalidPackage demands.
    Record::setKarmaModule(fixture.pcg.programRecord(17, 0), 0, 0x0805, false);
    const fs::path folder = fixture.write(workspace.path()).folder;
    EXPECT_THROW(CompactInstrumentExporter::verify(folder), FileError);
}

} // namespace
} // namespace tessaro
