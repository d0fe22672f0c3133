#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SourceSampleMemory.h"
#include "Tests/Support/KSCFixture.h"
#include "Tests/Support/KSFFixture.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

// One multisample of a source bank: the KMP `file` in the bank folder, one zone per entry of `zones`
// (a KSF name in the KMP's own folder, or KMPFixture::kSkippedSample).
struct BankMultisample {
    std::uint32_t number = 0;
    std::string name;
    std::string file;
    std::vector<std::string> zones;
};

// One KSF of a source bank at `path` below the bank folder ("MS005/A.KSF"); `listed` ones are named in
// the bank script as entries of their own (drum samples).
struct BankSample {
    std::string path;
    KSFFixture ksf;
    bool listed = false;
};

// A source PCG with the local sample bank an instrument saves beside it:
//   "<stem>.PCG"           a minimal valid bank file
//   "<stem>.KSC"           header, "#uuid:", then per KMP and listed KSF a "#>User.0.2." line and the entry
//   "<stem>_UserBank.KSC"  header, the bank line, one "#>>uuid:" line per multisample and listed sample
//   "<stem>/…"             the KMP files, each KMP's KSF files in the folder named like it
// Everything is public so that a test can change one line or one file before writing.
class SourceBankFixture {
public:
    // A mono user bank id (its last bit clear), in the two forms.
    static constexpr std::string_view kBankUUID = "5f0c1a2b-3c4d-4e5f-8a6b-7c8d9e0f1a2c";
    static constexpr std::string_view kBankHex = "5f0c1a2b3c4d4e5f8a6b7c8d9e0f1a2c";

    explicit SourceBankFixture(std::string_view bankUUID = kBankUUID, std::string_view stem = "Live");

    // Multisample `number` named `name` in "MS<number, three digits>.KMP" (or `file`). Every zone name not
    // yet in `samples` gets a KSF of its own in the KMP's folder: sample number 100 × number + its zone
    // index, display name the file's stem, eight frames of audio that differ from every other sample's.
    SourceBankFixture& multisample(std::uint32_t number, std::string_view name,
                                   const std::vector<std::string>& zones, std::string_view file = {});
    // A KSF at `path` below the bank folder, replacing one at the same path.
    SourceBankFixture& sample(std::string_view path, const KSFFixture& ksf, bool listed = false);
    // The KSF at `path` (throws std::out_of_range when none).
    KSFFixture& sampleAt(std::string_view path);

    KSCFixture bankScript() const;
    std::vector<std::string> userBankLines() const;
    // The number of files of the bank tree: every KMP and KSF.
    std::size_t fileCount() const;

    // Writes the two scripts (the metadata script only when `writesUserBank`) and the bank tree into
    // `folder`, with `scriptName` ("<stem>.KSC" by default) as the bank script's name; returns its path.
    std::filesystem::path writeBank(const std::filesystem::path& folder,
                                    std::string_view scriptName = {}) const;
    // writeBank() beside a new "<stem>.PCG"; returns the PCG's path.
    std::filesystem::path write(const std::filesystem::path& folder) const;
    // write(), then the source as it is recorded when its PCG is opened.
    SourceVersion writeSource(const std::filesystem::path& folder) const;
    // writeBank(), then the bank as a prepared package holds it, without the package's own checks: every
    // file of the bank folder (ascending path, hashed now), the bank's canonical id and script name, and
    // a source with a new id. For planners that must meet banks the package would refuse.
    SamplePackageBank packagedBank(const std::filesystem::path& folder) const;

    std::string bankUUID; // the grouped form written into the scripts
    std::string stem;
    std::vector<BankMultisample> multisamples;
    std::vector<BankSample> samples;
    std::vector<std::string> extraScriptLines;   // appended to the bank script
    std::vector<std::string> extraUserBankLines; // appended to the metadata script
    std::string lineEnd = "\r\n";
    bool writesUserBank = true;
};

// Sample memory fixtures: one second of 16-bit mono audio at 44,100 Hz takes 88,200 bytes.
inline constexpr std::int64_t kOneSecondBytes = 88'200;
// A KSF of one second at 44,100 Hz whose frame i is `first` + i.
KSFFixture oneSecondSample(std::uint32_t number, std::string_view name, std::int16_t first = 1);
// A bank of one multisample "MS001.KMP" (number 1, "Piano") whose one zone plays "MS001/A.KSF", sample 100
// of one second.
SourceBankFixture oneSecondBank();

// A bank of `multisamples` multisamples numbered from 0, "Multisample <n>", each of `zones` zones playing
// "S00.KSF", "S01.KSF", … in its own folder.
SourceBankFixture regularBank(std::uint32_t multisamples, std::size_t zones);

// Writes every sample of `bank`, as written into `folder` before, again with `frames` frames of audio
// (frame i is its sample number + i), one file at a time so that large banks never sit in memory whole.
// Returns the paths written, in the order of `bank.samples`.
std::vector<std::filesystem::path> rewriteSamplesWithFrames(const SourceBankFixture& bank,
                                                            const std::filesystem::path& folder,
                                                            std::size_t frames);

// A shared-audio search for tests: every entry at any depth below the folder whose name equals one asked
// for in any letter case, links not followed; always complete.
SharedAudioSearch walkingSharedAudioSearch();

// A project whose sources are exactly `sources`, in that order.
KronosProject projectWithSources(const std::vector<SourceVersion>& sources);

} // namespace tessaro::test
