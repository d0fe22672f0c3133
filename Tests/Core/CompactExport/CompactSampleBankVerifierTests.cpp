/*
 * Reads written compact sample banks back from disk: intact or merely rearranged sets must pass,
 * and sets at odds with their mappings must be refused with invalidOutput. A BankReadBackCase
 * holds the three inputs of the read-back, which are the folder, the bank mappings and the
 * references. writtenBanks fills it from a fixture, a test then changes files, mappings or
 * references, and readBack hands the present state of all three to
 * CompactInstrumentExporter::verifySampleBanks. Disk and mappings are separate state, so a helper
 * that changes one must bring the other along unless the test wants them to disagree.
 */
#include "CompactExport/CompactInstrumentExporter.h"
#include "Samples/CompactExportError.h"
#include "Samples/KorgSampleNumberWriter.h"
#include "Tests/Support/BoundedStack.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::CompactFolderFixture;

// One written set whose banks and references a test may change before reading the banks back.
struct BankReadBackCase {
    fs::path folder;
    std::vector<CompactBankMapping> banks;
    std::vector<CompactPCGReference> references;

    fs::path bankFolder() const { return folder / "Samples" / "B0000000"; }
    // Uses at(), so a set without banks throws std::out_of_range here instead of giving a dangling
    // reference.
    CompactBankMapping& bank() { return banks.at(0); }

    // Looks a mapping up by its path inside the bank folder, for example "MS001/A.KSF" for
    // "Samples/B0000000/MS001/A.KSF". The result refers into bank().files, so adding to that
    // vector may invalidate it.
    CompactFileMapping& file(std::string_view name) {
        const std::string path = "Samples/B0000000/" + std::string(name);
        for (CompactFileMapping& each : bank().files) {
            if (each.path == path) {
                return each;
            }
        }
        throw std::out_of_range("no file " + path);
    }

    // Gives the copied multisample or sample a new number in its file and its mapping; the
    // number-normalised hash stays the same.
    void renumber(std::string_view name, std::int64_t number, bool updateMapping = true) {
        CompactFileMapping& mapping = file(name);
        const fs::path location = folder / mapping.path;
        const fs::path moved = location.string() + ".old";
        // The file is moved aside first because the number writer takes a source and a
        // destination, and the destination has to be the path the mapping names.
        fs::rename(location, moved);
        if (mapping.kind == CompactFileKind::multisample) {
            KorgSampleNumberWriter::writeMultisample(moved, location, number);
        } else {
            KorgSampleNumberWriter::writeSample(moved, location, number);
        }
        fs::remove(moved);
        // Passing false leaves the old targetNumber in the mapping, so file and mapping disagree
        // on purpose.
        if (updateMapping) {
            mapping.targetNumber = number;
        }
    }

    // Replaces a copied file with other content and records its new normalised hash.
    void replaceKSF(std::string_view name, const test::KSFFixture& ksf) {
        // targetNumber stays as it was, so the new content must carry the number already on
        // record; otherwise the read-back would meet a wrong number besides the change under test.
        CompactFileMapping& mapping = file(name);
        fs::remove(folder / mapping.path);
        ksf.write((folder / mapping.path).parent_path(), fs::path(mapping.path).filename().string());
        mapping.invariantSHA256 = CompactSamplePlan::normalizedHash(folder / mapping.path, "SNO1");
    }

    // Does for a multisample what replaceKSF does for a sample; the hash is normalised over the
    // MNO1 chunk instead of SNO1.
    void replaceKMP(std::string_view name, const test::KMPFixture& kmp) {
        CompactFileMapping& mapping = file(name);
        fs::remove(folder / mapping.path);
        kmp.write((folder / mapping.path).parent_path(), fs::path(mapping.path).filename().string());
        mapping.invariantSHA256 = CompactSamplePlan::normalizedHash(folder / mapping.path, "MNO1");
    }

    // Passes the members as they are now, so changes made after writing count. The returned lines
    // are those of the collection script, header included.
    std::vector<std::string> readBack() const {
        return CompactInstrumentExporter::verifySampleBanks(folder, banks, references);
    }
};

BankReadBackCase writtenBanks(const fs::path& workspace, const CompactFolderFixture& fixture = {}) {
    CompactFolderFixture::Written written = fixture.write(workspace);
    return {written.folder, written.manifest.banks, written.bankReferences};
}

// Loads the script's lines, lets the callback edit them in place and writes them all back, by
// default with CRLF line ends.
void withScript(const fs::path& script, const std::function<void(std::vector<std::string>&)>& change,
                std::string_view lineEnd = "\r\n") {
    std::vector<std::string> lines = test::scriptFileLines(script);
    change(lines);
    test::writeScriptLines(script, lines, lineEnd);
}

TEST(CompactSampleBankVerification, AWrittenBankReadsBackAsItsCollectionLines) {
    test::TemporaryDirectory workspace;
    const BankReadBackCase written = writtenBanks(workspace.path());
    EXPECT_EQ(written.readBack(), test::scriptFileLines(written.folder / "Samples" / "Collection.KSC"));
    // Without banks the result is the bare two-line header, although the folder still holds a
    // written bank.
    EXPECT_EQ(CompactInstrumentExporter::verifySampleBanks(written.folder, {}, {}),
              (std::vector<std::string>{"#KORG Script Version 1.0", "#v2"}));
}

TEST(CompactSampleBankVerification, ScriptsMayOrderTheBankLineEitherWayAndCarryBlankAndCommentLines) {
    test::TemporaryDirectory workspace;
    BankReadBackCase written = writtenBanks(workspace.path());
    const fs::path userBank = written.folder / "Samples" / "B0000000_UserBank.KSC";
    std::vector<std::string> lines = test::scriptFileLines(userBank);
    // The rotation moves the last line to index 2 and shifts the sample lines down by one: header,
    // header, S1, S2, bank becomes header, header, bank, S1, S2.
    std::rotate(lines.begin() + 2, lines.end() - 1, lines.end()); // the bank line right after the header
    lines.insert(lines.begin() + 3, "");
    test::writeScriptLines(userBank, lines, "\n", false);
    withScript(written.folder / "Samples" / "B0000000.KSC", [](std::vector<std::string>& bank) {
        // Index 3 lies behind the two header lines and the #uuid line, so the comment and the
        // blank line stand directly before the first file name.
        bank.insert(bank.begin() + 3, "# Kommentar");
        bank.insert(bank.begin() + 4, "");
        bank.push_back("#>Bank1.Comment");
    });

    std::vector<std::string> expected{"#KORG Script Version 1.0", "#v2"};
    // The expected lines keep the changed order of the user bank script but lose its blank line.
    // Nothing added to the bank script shows up in the result.
    expected.insert(expected.end(), lines.begin() + 2, lines.end());
    expected.erase(std::remove(expected.begin(), expected.end(), ""), expected.end());
    EXPECT_EQ(written.readBack(), expected);
}

TEST(CompactSampleBankVerification, SamplesOfEqualContentMayShareOneNumber) {
    test::TemporaryDirectory workspace;
    CompactFolderFixture fixture;
    fixture.bank.multisample(2, "Organ", {"A.KSF"});
    // The twin keeps A.KSF's audio and name; only its number (200, big-endian) differs.
    test::KSFFixture twin = fixture.bank.sampleAt("MS001/A.KSF");
    twin.chunk("SNO1").payload = {0, 0, 0, 200};
    fixture.bank.sample("MS002/A.KSF", twin);
    // The zone gives multisample 2 a reference in the PCG. Without one the plan would not carry
    // it, and the lookup of MS002/A.KSF below would throw.
    test::PCGRecordFixture::setZone(fixture.pcg.programRecord(17, 0), 0, 2, 1,
                                    test::SourceBankFixture::kBankHex, 2);

    BankReadBackCase written = writtenBanks(workspace.path(), fixture);
    EXPECT_EQ(written.file("MS001/A.KSF").targetNumber, written.file("MS002/A.KSF").targetNumber);
    EXPECT_NO_THROW(written.readBack());
}

// A chain of samples sharing each other's audio is walked without recursion, so the stack it needs does
// not grow with the chain. On a stack of 64 KiB a walk one call deep per link overflowed at about 250
// links (75 in the sanitised build), as it overflowed the 8 MiB of a program's main thread at some ten
// thousand; the read-back without it runs on half that stack in either build.
TEST(CompactSampleBankVerification, ALongChainOfSharedAudioReadsBackAndALoopOrMissingEndInItIsRefused) {
    constexpr std::size_t kLinks = 1'000;
    constexpr std::size_t kStackBytes = 64 * 1024;
    test::TemporaryDirectory workspace;
    BankReadBackCase written = writtenBanks(workspace.path());
    // The helper returns the name of the chain's last link, in the form that file() and replaceKSF
    // accept.
    const std::string last =
        test::addSharedAudioChain(written.folder, written.bank(), "Samples/B0000000/MS001/A.KSF", kLinks);
    EXPECT_NO_THROW(test::runWithStack(kStackBytes, [&] { written.readBack(); }));

    // The replacement keeps the last link's number, since replaceKSF does not update the mapping's
    // targetNumber.
    const auto number = static_cast<std::uint32_t>(written.file(last).targetNumber);
    // Sharing the audio of link 1 closes the chain into a loop, while Missing.KSF leaves it
    // without an end. The second pass overwrites the file of the first, so the two faults do not
    // add up.
    for (const std::string& end : {test::sharedAudioLinkName(1), std::string("Missing.KSF")}) {
        SCOPED_TRACE(end);
        written.replaceKSF(last, test::KSFFixture(number, "End").shareAudioOf(end));
        // The refusal has to fit on the small stack as well, so finding the fault may not recurse
        // along the chain either.
        test::expectErrorCase<CompactExportError>(
            [&] { test::runWithStack(kStackBytes, [&] { written.readBack(); }); },
            CompactExportError::Case::invalidOutput);
    }
}

// Each entry names one tampering and applies it to a fresh copy. Where a change would also upset
// numbers or hashes, the entry adjusts those too, so that the refusal comes from the rule it
// names.
TEST(CompactSampleBankVerification, RefusesEveryBankThatIsNotExactlyWhatItsMappingPromises) {
    const std::vector<std::pair<std::string, std::function<void(BankReadBackCase&)>>> tamperings{
        {"a stem of seven characters", [](BankReadBackCase& c) { c.bank().stem = "B000000"; }},
        {"a stem of another letter", [](BankReadBackCase& c) { c.bank().stem = "C0000000"; }},
        {"a multisample whose number is not its mapping's",
         [](BankReadBackCase& c) { c.renumber("MS001.KMP", 7, false); }},
        {"a multisample no reference needs",
         [](BankReadBackCase& c) {
             // Dropping the references to multisample 2 leaves the files untouched; the bank then
             // carries a multisample that nothing asks for.
             std::erase_if(c.references,
                           [](const CompactPCGReference& r) { return !r.drum && r.number == 2; });
         }},
        {"a left side with an odd number",
         [](BankReadBackCase& c) {
             // The stereo pair swaps its numbers, MS004 from 0 to 1 and MS005 from 1 to 0. Files,
             // number mappings and stereo references all follow, so they agree with one another
             // and what remains is the odd number on the left side.
             c.renumber("MS004.KMP", 1);
             c.renumber("MS005.KMP", 0);
             for (CompactNumberMapping& mapping : c.bank().multisamples) {
                 mapping.target = mapping.target == 0 ? 1 : mapping.target == 1 ? 0 : mapping.target;
             }
             for (CompactPCGReference& reference : c.references) {
                 if (reference.bank.stereo()) {
                     reference.number = 1;
                 }
             }
         }},
        {"a partner named in another letter case",
         [](BankReadBackCase& c) {
             // Number 1 is the one MS005.KMP already has, so the name differs from "Pad-R" just in
             // the case of its last letter.
             test::KMPFixture partner(1, "Pad-r", {"R.KSF"});
             c.replaceKMP("MS005.KMP", partner);
         }},
        {"a sample nothing reaches",
         [](BankReadBackCase& c) {
             const test::KSFFixture stray(0, "Stray", test::KSFFixture::ramp(8, 900));
             stray.write(c.bankFolder(), "Stray.KSF");
             // The stray sample gets a mapping with its true number and hash, so it is not simply
             // an unlisted file in the folder.
             c.bank().files.push_back(
                 {"Samples/B0000000/Stray.KSF", "Stray.KSF", CompactFileKind::sample, 0, 0, "",
                  CompactSamplePlan::normalizedHash(c.bankFolder() / "Stray.KSF", "SNO1")});
         }},
        {"two samples sharing each other's audio",
         [](BankReadBackCase& c) {
             const std::int64_t a = c.file("MS001/A.KSF").targetNumber;
             const std::int64_t l = c.file("MS004/L.KSF").targetNumber;
             // A.KSF points to L.KSF and L.KSF back to A.KSF, which leaves no file holding the
             // audio. Both keep their numbers.
             c.replaceKSF("MS001/A.KSF",
                          test::KSFFixture(a, "A", test::KSFFixture::ramp(8)).shareAudioOf("L.KSF"));
             c.replaceKSF("MS004/L.KSF",
                          test::KSFFixture(l, "L", test::KSFFixture::ramp(8)).shareAudioOf("A.KSF"));
         }},
        {"a direct sample inside a folder",
         [](BankReadBackCase& c) { c.bank().directSamples = {"a/b.KSF"}; }},
        {"the bank line between sample lines",
         [](BankReadBackCase& c) {
             withScript(c.folder / "Samples" / "B0000000_UserBank.KSC", [](std::vector<std::string>& lines) {
                 // The bank line is written last; swapping it with its neighbour leaves one sample
                 // line behind it. At the very start or end it would be accepted.
                 std::swap(lines.back(), lines[lines.size() - 2]);
             });
         }},
        {"a file name listed twice in the bank script",
         [](BankReadBackCase& c) {
             withScript(c.folder / "Samples" / "B0000000.KSC",
                        [](std::vector<std::string>& lines) { lines.insert(lines.begin() + 4, lines[3]); });
         }},
    };
    // Each tampering changes a copy of one written set and of its mappings: the read-back sees only those.
    test::TemporaryDirectory workspace;
    const BankReadBackCase original = writtenBanks(workspace / "Original");
    // Proves that the untouched set passes; without this, a broken fixture would make every
    // refusal below look right.
    ASSERT_NO_THROW(original.readBack());
    for (const auto& [name, tamper] : tamperings) {
        SCOPED_TRACE(name);
        const test::TemporaryDirectory copy(workspace.path());
        BankReadBackCase written = original;
        // Mapping paths are relative to the folder, so the copied mappings fit the copied files
        // once folder points there. Leaving it out would tamper with the original and spoil the
        // later entries.
        written.folder = copy / original.folder.filename();
        fs::copy(original.folder, written.folder, fs::copy_options::recursive);
        tamper(written);
        test::expectErrorCase<CompactExportError>([&] { written.readBack(); },
                                                  CompactExportError::Case::invalidOutput);
    }
}

} // namespace
} // namespace tessaro
