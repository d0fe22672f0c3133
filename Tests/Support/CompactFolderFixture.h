#pragma once

#include "CompactExport/CompactPCGReferences.h"
#include "CompactExport/CompactSamplePlan.h"
#include "CompactExport/CompactSetManifest.h"
#include "Export/KarmaWaveformPolicy.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Review/ExportReviewReport.h"
#include "Samples/AssumedEXsBank.h"
#include "Support/Bytes.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceBankFixture.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

// A small valid compact set folder, written from a sample plan the way the compact export writes one, so
// that a read-back test changes one thing and sees exactly that judged. By default:
//   source bank  multisample 1 "Piano" (A.KSF), the stereo pair 4 "Pad-L" (L.KSF) and 5 "Pad-R" (R.KSF),
//                the listed drum sample "Kick.KSF" (number 7)
//   PCG          program 17:0 plays Piano (mono) and Pad-L (stereo), program 17:1 plays drum kit 1:0
//                whose key 0 sounds Kick; combi 7:0 plays 17:0 on timbre 0; set list 0 plays 17:0, 7:0
//                and 17:1 in slots 0–2; every drum track plays the general-MIDI program 6:0
//   set          "Live.PCG", the three collection scripts, "Samples/B0000000…", "README.txt",
//                "CompactMappings.json" and "Checksums.json"
// Everything is public so that a test can change it before writing.
class CompactFolderFixture {
public:
    static const PCGObjectAddress kZoneProgram; // 17:0
    static const PCGObjectAddress kDrumProgram; // 17:1
    static const PCGObjectAddress kCombi;       // 7:0

    CompactFolderFixture();

    // Adds the drum kit 1:1, which no placed program plays, as a library object the set carries, with key
    // 0 sounding the listed drum sample "Snare.KSF" (number 8).
    CompactFolderFixture& carryLibraryDrumKit();

    struct Written {
        std::filesystem::path folder; // the set folder
        CompactSamplePlan plan;
        CompactSetManifest manifest;
        // The sample references of the written PCG into the set's banks, as the read-back collects them.
        std::vector<CompactPCGReference> bankReferences;
    };

    // Writes the source bank into `workspace`/"Source" and the set into `workspace`/"Set".
    Written write(const std::filesystem::path& workspace) const;
    // The sample plan the set is written from, with the source bank written into `sourceFolder`.
    CompactSamplePlan plan(const std::filesystem::path& sourceFolder) const;

    SourceBankFixture bank;
    PCGFixture pcg;
    std::vector<PCGObjectAddress> programs;
    std::vector<PCGObjectAddress> combis;
    std::vector<CompactSlotMapping> slots;
    std::vector<PCGSecondaryAddress> libraryObjects;
    std::optional<Bytes> kge; // written as "<stem>.KGE" and hashed into the manifest
    std::optional<std::string> destinationStem = "Live";
    std::optional<KarmaWaveformPolicy> karmaWaveformPolicy;
    std::optional<ExportReviewReport> review; // written as the sound-check list, its digest in the manifest
    std::optional<std::vector<AssumedEXsBank>> assumedEXs;
    std::map<UUID, std::string> sourceFingerprints;

private:
    // plan() for the PCG serialised as `pcgBytes`: write() serialises it once for all its steps.
    CompactSamplePlan planFor(const std::filesystem::path& sourceFolder, const Bytes& pcgBytes) const;
};

// Lists every file of the set folder in "Checksums.json" anew, after a test changed one.
void resealCompactSet(const std::filesystem::path& folder);
// Changes "CompactMappings.json" through `change`, then reseals.
void changeCompactManifest(const std::filesystem::path& folder,
                           const std::function<void(CompactSetManifest&)>& change);
// Makes the sample `head` (a path of `bank`'s files in the set folder `folder`) the first of a chain of
// `links` more samples that each share the audio of the next: "C0000001.KSF" … written beside the bank's
// samples, the last one holding the audio. The new samples take the numbers after the bank's samples and
// are listed in `bank`'s files with their normalised hashes, so that the bank reads back; the writer never
// makes such a chain. Returns the last sample's file name. Writing the manifest is the caller's
// (changeCompactManifest does it and reseals).
std::string addSharedAudioChain(const std::filesystem::path& folder, CompactBankMapping& bank,
                                std::string_view head, std::size_t links);
// The file name of the chain's link `index` (from 1).
std::string sharedAudioLinkName(std::size_t index);
// The non-empty lines of a load script, read as ISO Latin-1 and split at CR and LF.
std::vector<std::string> scriptFileLines(const std::filesystem::path& script);
// Writes `lines` as ISO Latin-1 with `lineEnd` after each, the last one too unless `endLast` is false.
void writeScriptLines(const std::filesystem::path& script, const std::vector<std::string>& lines,
                      std::string_view lineEnd = "\r\n", bool endLast = true);

} // namespace tessaro::test
