/*
 * Builds a compact set folder on disk from an in-memory source bank and PCG, then lets a test
 * alter what was written. The constructor fills the bank, the PCG records and the lists of placed
 * objects; write() plans the samples, rewrites the PCG against that plan and writes banks, scripts
 * and manifest from the result. The checksum document comes last because it lists the files as
 * they stand. A later change to the folder therefore needs resealCompactSet(), which
 * changeCompactManifest() calls itself and the chain and script helpers leave to their caller.
 */
#include "Tests/Support/CompactFolderFixture.h"

#include "CompactExport/CompactInstrumentExporter.h"
#include "Project/ExportFileChecksum.h"
#include "Samples/KSCText.h"
#include "Samples/KSFReader.h"
#include "Services/FileStager.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/ReviewListFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace tessaro::test {

namespace {

namespace fs = std::filesystem;
namespace Record = PCGRecordFixture;

constexpr std::size_t kMostFixtureBytes = 64 * 1024 * 1024;

// The view carries an explicit length, so zero bytes inside binary data don't cut it short.
void writeFixtureBytes(const fs::path& file, ByteView bytes) {
    writeFixtureFile(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string fixtureText(const fs::path& file) {
    const Bytes bytes = readWholeFile(file, kMostFixtureBytes);
    return std::string(bytes.begin(), bytes.end());
}

// Swaps the 32nd hex digit: "c" is binary 1100 and "d" is 1101, so only the lowest bit changes. An
// id with another last digit would become a different bank.
std::string stereoSide(std::string_view monoHex) {
    return std::string(monoHex.substr(0, 31)) + "d"; // the fixture bank id ends in "c": its stereo bit set
}

// Whatever isn't a program is written as kind 0, a combi, so the caller may pass only these two
// kinds.
std::array<std::uint8_t, 6> slotPlaying(const PCGObjectAddress& object) {
    FixtureSlotControl control;
    control.kind = object.kind == PCGObjectKind::program ? 1 : 0;
    control.bankID = static_cast<int>(object.bankID);
    control.index = static_cast<int>(object.index);
    return control.bytes();
}

} // namespace

const PCGObjectAddress CompactFolderFixture::kZoneProgram = program(17, 0);
const PCGObjectAddress CompactFolderFixture::kDrumProgram = program(17, 1);
const PCGObjectAddress CompactFolderFixture::kCombi{PCGObjectKind::combi, 7, 0};

CompactFolderFixture::CompactFolderFixture() : pcg(PCGFixture::minimal()) {
    bank.multisample(1, "Piano", {"A.KSF"});
    bank.multisample(4, "Pad-L", {"L.KSF"});
    bank.multisample(5, "Pad-R", {"R.KSF"});
    bank.sample("Kick.KSF", KSFFixture(7, "Kick", KSFFixture::ramp(8, 700)), true);

    const std::string monoHex(SourceBankFixture::kBankHex);
    pcg.addProgramBank(17).addCombiBank(7).addDrumKitBank(1);
    const auto zones = pcg.programRecord(17, 0);
    Record::setZone(zones, 0, 0, 1, monoHex, 1);
    // The zone names just the left multisample 4; the stereo bit in the bank id is what brings in
    // 5 as its right side.
    Record::setZone(zones, 0, 1, 1, stereoSide(monoHex), 4);
    Record::setDrumTrackProgram(zones, 6, 0);
    const auto drums = pcg.programRecord(17, 1);
    Record::setOscillatorMode(drums, 2);
    // Kit numbers run on across the banks, so 40 is the first kit of bank 1 and has to match the
    // record filled below.
    Record::setZone(drums, 0, 0, 0, monoHex, 40); // drum kit 1:0
    Record::setDrumTrackProgram(drums, 6, 0);
    PCGSecondaryFixture::setDrumKitSample(pcg.drumKitRecord(1, 0), 0, 0, monoHex, 7);
    setCombiTimbres(pcg, 7, 0, {{0, 1, 17, 0}});
    pcg.setSlotControl(0, 0, slotPlaying(kZoneProgram));
    pcg.setSlotControl(0, 1, slotPlaying(kCombi));
    pcg.setSlotControl(0, 2, slotPlaying(kDrumProgram));

    // These lists must agree with the slots and timbres set above: sample references are collected
    // from `programs`, so a program placed in a slot but not listed here would bring no samples
    // into the set.
    programs = {kZoneProgram, kDrumProgram};
    combis = {kCombi};
    slots = {{0, 0}, {0, 1}, {0, 2}};
}

// The entry in `libraryObjects` is what makes the kit's sample count as needed, since no listed
// program leads to it. A second call would add the sample and the entry again.
CompactFolderFixture& CompactFolderFixture::carryLibraryDrumKit() {
    bank.sample("Snare.KSF", KSFFixture(8, "Snare", KSFFixture::ramp(8, 800)), true);
    PCGSecondaryFixture::setDrumKitSample(pcg.drumKitRecord(1, 1), 0, 0, SourceBankFixture::kBankHex, 8);
    libraryObjects.push_back({PCGSecondaryKind::drumKit, 1, 1});
    return *this;
}

CompactSamplePlan CompactFolderFixture::plan(const fs::path& sourceFolder) const {
    return planFor(sourceFolder, pcg.bytes());
}

// Writes the source bank first, because the needs refer to the id of the packaged source. Bank and
// PCG must fit together: the needs come from the PCG, the samples from the bank.
CompactSamplePlan CompactFolderFixture::planFor(const fs::path& sourceFolder, const Bytes& pcgBytes) const {
    fs::create_directories(sourceFolder);
    const SamplePackageBank packaged = bank.packagedBank(sourceFolder);
    std::vector<PCGSampleRequirement> needs;
    for (const CompactPCGReference& reference :
         CompactPCGReferences::collect(pcgBytes, programs, libraryObjects)) {
        // Only user-bank references become needs, and of these not the ones an assumed EXs bank
        // covers. The cover is judged by number and drum flag too, not by the bank alone.
        if (reference.bank.domain() == SampleBankIdentity::Domain::user() &&
            !AssumedEXsBank::covers(assumedEXs.value_or(std::vector<AssumedEXsBank>{}),
                                    reference.bank.canonicalHex(), reference.drum, reference.number)) {
            needs.push_back(
                {packaged.source.id, reference.owner, reference.bank, reference.number, reference.drum});
        }
    }
    return CompactSamplePlan::prepare(std::vector<SamplePackageBank>{packaged}, needs);
}

CompactFolderFixture::Written CompactFolderFixture::write(const fs::path& workspace) const {
    const Bytes pcgBytes = pcg.bytes();
    // The plan is made here, before the set folder exists, and from the same bytes the rewrite
    // below starts from.
    Written written{workspace / "Set", planFor(workspace / "Source", pcgBytes), {}, {}};
    const fs::path& folder = written.folder;
    fs::create_directories(folder);
    // Without a destination stem the files are named "Set", while the manifest keeps the stem
    // absent.
    const std::string stem = destinationStem.value_or("Set");

    // Here whole banks count as assumed, by id alone, for the rewrite and for the references
    // collected at the end.
    std::set<std::string> assumedBanks;
    for (const AssumedEXsBank& assumed : assumedEXs.value_or(std::vector<AssumedEXsBank>{})) {
        assumedBanks.insert(assumed.bankUUID);
    }
    // From here on `rewrite.data` is the set's PCG; `pcgBytes` still holds the references into the
    // source bank.
    const CompactPCGReferences::Rewrite rewrite =
        CompactPCGReferences::transform(pcgBytes, programs, written.plan, assumedBanks, libraryObjects);
    writeFixtureBytes(folder / (stem + ".PCG"), rewrite.data);
    const std::vector<std::string> collection =
        CompactInstrumentExporter::writeSampleBanks(written.plan, folder);
    fs::create_directories(folder / "Samples"); // a set without banks still has its collection script
    // One script is written under three names, so all three start out byte for byte the same.
    const Bytes script = KSCText::composeScript(collection);
    writeFixtureBytes(folder / "Samples" / "Collection.KSC", script);
    writeFixtureBytes(folder / (stem + "_UserBank.KSC"), script);
    writeFixtureBytes(folder / (stem + ".KSC"), script);
    writeFixtureFile(folder / "README.txt", "Kompaktes Set\n");
    if (kge) {
        writeFixtureBytes(folder / (stem + ".KGE"), *kge);
    }

    CompactSetManifest& manifest = written.manifest;
    // The list is written before the manifest, which has to carry its digest.
    if (review) {
        manifest.reviewSHA256 = writeReviewList(folder, *review);
    }
    manifest.assumedEXs = assumedEXs;
    manifest.sourceFingerprints = sourceFingerprints;
    manifest.projectID = UUID::random();
    manifest.exportID = UUID::random();
    manifest.programs = programs;
    // Only the manifest's copy is sorted; the fixture's own lists keep their order. The slots go
    // in as listed.
    std::sort(manifest.programs.begin(), manifest.programs.end());
    manifest.combis = combis;
    std::sort(manifest.combis.begin(), manifest.combis.end());
    manifest.slots = slots;
    for (const CompactBankPlan& each : written.plan.banks) {
        manifest.banks.push_back(each.mapping);
    }
    manifest.patches = rewrite.patches;
    // Taken over the rewritten bytes together with their patches; the bytes before the rewrite
    // would not belong to these patches.
    manifest.invariantPCGSHA256 = CompactPCGReferences::invariant(rewrite.data, rewrite.patches);
    manifest.programUsageVersion = 1;
    manifest.karmaWaveformPolicy = karmaWaveformPolicy;
    manifest.destinationStem = destinationStem;
    if (kge) {
        manifest.kgeSHA256 = FileStager::hashFile(folder / (stem + ".KGE"));
    }
    writeFixtureFile(folder / "CompactMappings.json", nlohmann::json(manifest).dump(2));
    // Must stay behind the last file written, or the checksums would miss it.
    resealCompactSet(folder);

    // Collected from the rewritten PCG, so that the references point at the set's banks and not at
    // the source bank.
    for (const CompactPCGReference& reference :
         CompactPCGReferences::collect(rewrite.data, programs, libraryObjects)) {
        if (reference.bank.domain() == SampleBankIdentity::Domain::user() &&
            !assumedBanks.contains(reference.bank.canonicalHex())) {
            written.bankReferences.push_back(reference);
        }
    }
    return written;
}

// The old document is removed before the inventory is taken, so it can't be listed itself.
// Removing a missing file is no error, which lets write() use this for the first sealing too.
void resealCompactSet(const fs::path& folder) {
    const fs::path document = folder / ExportFileChecksum::kDocumentName;
    fs::remove(document);
    writeFixtureFile(document, ExportFileChecksum::encodeDocument(ExportFileChecksum::inventory(folder)));
}

// If parsing or `change` throws, nothing has been written and the folder keeps its old seal.
void changeCompactManifest(const fs::path& folder, const std::function<void(CompactSetManifest&)>& change) {
    const fs::path file = folder / "CompactMappings.json";
    auto manifest = nlohmann::json::parse(fixtureText(file)).get<CompactSetManifest>();
    change(manifest);
    writeFixtureFile(file, nlohmann::json(manifest).dump(2));
    resealCompactSet(folder);
}

// Pads to seven digits: index 12 gives "C0000012.KSF".
std::string sharedAudioLinkName(std::size_t index) {
    return fmt::format("C{:07}.KSF", index);
}

std::string addSharedAudioChain(const fs::path& folder, CompactBankMapping& bank, std::string_view head,
                                std::size_t links) {
    const auto headFile = std::find_if(bank.files.begin(), bank.files.end(),
                                       [head](const CompactFileMapping& file) { return file.path == head; });
    // Checked before any file is touched, so a refused call leaves folder and mapping as they
    // were.
    if (headFile == bank.files.end() || headFile->kind != CompactFileKind::sample || links == 0) {
        throw std::invalid_argument("no sample " + std::string(head) + " to start a chain at");
    }
    // One above the highest sample number; multisamples don't count. With samples 0, 1 and 2 the
    // chain's numbers start at 3.
    std::int64_t nextNumber = 0;
    for (const CompactFileMapping& file : bank.files) {
        if (file.kind == CompactFileKind::sample) {
            nextNumber = std::max(nextNumber, file.targetNumber + 1);
        }
    }
    const std::string bankFolder = "Samples/" + bank.stem + "/";
    // Each sample (the head as link 0) is rewritten or written with the next one's name in its link.
    const auto write = [&](const fs::path& location, std::uint32_t number, std::string_view name,
                           std::size_t link) {
        KSFFixture sample(number, name, KSFFixture::ramp(8, static_cast<std::int16_t>(link)));
        // With two links the head names C0000001.KSF, that one names C0000002.KSF, and the last
        // names none and so ends the chain.
        if (link < links) {
            sample.shareAudioOf(sharedAudioLinkName(link + 1));
        }
        fs::remove(location);
        sample.write(location.parent_path(), location.filename().string());
        return CompactSamplePlan::normalizedHash(location, "SNO1");
    };
    // Read before the head is overwritten, since its number and name have to survive the rewrite.
    const KSFInfo headSample = KSFReader::read(folder / headFile->path);
    // Must come before the loop: push_back() may move the vector's storage and leave `headFile`
    // dangling.
    headFile->invariantSHA256 =
        write(folder / headFile->path, headSample.sampleNumber, headSample.displayName, 0);
    for (std::size_t link = 1; link <= links; ++link) {
        const std::string name = sharedAudioLinkName(link);
        const auto number = static_cast<std::uint32_t>(nextNumber++);
        const std::string hash =
            write(folder / (bankFolder + name), number, fs::path(name).stem().string(), link);
        bank.files.push_back({bankFolder + name, name, CompactFileKind::sample, number, number, "", hash});
    }
    // The new entries were appended, so the order by path has to be restored.
    std::ranges::sort(bank.files, {}, &CompactFileMapping::path);
    return sharedAudioLinkName(links);
}

std::vector<std::string> scriptFileLines(const fs::path& script) {
    const std::string text = Latin1::decode(readWholeFile(script, kMostFixtureBytes));
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            // CR and LF both end a line, so CRLF yields an empty one in between, which is dropped
            // here along with blank lines: "A\r\n\r\nB" gives "A" and "B".
            if (!line.empty()) {
                lines.push_back(line);
            }
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    // Keeps a last line that has no line end.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

void writeScriptLines(const fs::path& script, const std::vector<std::string>& lines, std::string_view lineEnd,
                      bool endLast) {
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        text += lines[index];
        // Lines "A" and "B" without `endLast` give "A\r\nB"; with it, "A\r\nB\r\n". No lines give
        // an empty file.
        if (endLast || index + 1 < lines.size()) {
            text += lineEnd;
        }
    }
    // Encoded before the old script is removed, so text outside Latin-1 throws and leaves that
    // script in place.
    const std::optional<Bytes> latin1 = Latin1::encode(text);
    if (!latin1) {
        throw std::invalid_argument("not ISO Latin-1");
    }
    fs::remove(script);
    writeFixtureBytes(script, *latin1);
}

} // namespace tessaro::test
