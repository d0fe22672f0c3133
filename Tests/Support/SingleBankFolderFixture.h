#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tessaro::test {

// One local sample bank of a written set folder, as the single-bank tests merge it. Multisample i
// ("MS%03d.KMP", number firstMultisample + i) has one zone sounding "S%03d.KSF" (sample i) in its own
// folder; the samples after the multisamples lie directly in the bank folder. Sample i has the number
// firstSample + i and `frames` frames of audio. The script lists every multisample and every sample of the
// bank folder, then `extraLines`.
struct SingleBankFixture {
    std::string script;   // relative to the set folder: "Live.KSC", "A/Bank.KSC"
    std::string bankUUID; // as the "#uuid:" line holds it (grouped form)
    int multisamples = 0;
    int samples = 0;
    int firstMultisample = 0;
    int firstSample = 0;
    std::size_t frames = 3;
    std::vector<std::string> extraLines{};

    // Writes the script and the bank folder below `root`; returns the script's path.
    std::filesystem::path write(const std::filesystem::path& root) const;
    // The bank folder below `root`: the script's path without its extension.
    std::filesystem::path folder(const std::filesystem::path& root) const;
};

// A mono user bank id in grouped form, distinct per `seed`; `stereo` sets bit 0 of its last byte.
std::string singleBankUUID(int seed, bool stereo = false);
// The same id as 32 lower-case digits.
std::string singleBankHex(int seed, bool stereo = false);

// A load script that loads no bank of its own (a collection script): the header lines and `lines`.
void writeCollectionScript(const std::filesystem::path& file, const std::vector<std::string>& lines = {});

} // namespace tessaro::test

namespace tessaro {
struct SingleBankSetManifest;
}

namespace tessaro::test {

// Changes "SingleBankSet.json" of a written sampling-mode set through `change`, then lists every file of
// the folder in "Checksums.json" anew, so that only the changed fact is judged.
void changeSingleBankManifest(const std::filesystem::path& folder,
                              const std::function<void(SingleBankSetManifest&)>& change);

} // namespace tessaro::test
