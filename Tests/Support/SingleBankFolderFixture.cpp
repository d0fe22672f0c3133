/*
 * Writes sample banks and load scripts to disk for the single-bank tests and edits the manifest of
 * a finished set. A bank's script and folder share one path apart from the extension, and the
 * samples, multisamples and script entries are made in the same pass so that their names and
 * numbers agree. The id helpers give one bank id in two spellings.
 */
#include "Tests/Support/SingleBankFolderFixture.h"

#include "CompactExport/SingleBankSetManifest.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSCFixture.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tessaro::test {

namespace fs = std::filesystem;

// The script "A/Bank.KSC" gives the folder "A/Bank" below root, beside the script.
fs::path SingleBankFixture::folder(const fs::path& root) const {
    return fs::path(root / script).replace_extension();
}

fs::path SingleBankFixture::write(const fs::path& root) const {
    const fs::path bankFolder = folder(root);
    fs::create_directories(bankFolder);
    KSCFixture ksc(bankUUID);
    // With 2 multisamples and 3 samples, S000 and S001 go into the folders MS000 and MS001, while
    // S002 lies in the bank folder and gets a script entry of its own.
    for (int index = 0; index < samples; ++index) {
        const std::string sampleName = fmt::format("S{:03d}.KSF", index);
        const auto number = static_cast<std::uint32_t>(firstSample + index);
        const KSFFixture sample(number, sampleName,
                                KSFFixture::ramp(frames, static_cast<std::int16_t>(index)));
        if (index < multisamples) {
            const std::string multisampleName = fmt::format("MS{:03d}", index);
            KMPFixture(static_cast<std::uint32_t>(firstMultisample + index), multisampleName, {sampleName})
                .write(bankFolder, multisampleName + ".KMP");
            fs::create_directories(bankFolder / multisampleName);
            sample.write(bankFolder / multisampleName, sampleName);
            // Only the KMP is listed; its sample is named inside the KMP and gets no script line.
            ksc.entry(multisampleName + ".KMP");
        } else {
            sample.write(bankFolder, sampleName);
            ksc.entry(sampleName);
        }
    }
    // Runs only when there are more multisamples than samples. With 1 sample and 3 multisamples,
    // MS001 and MS002 name the skipped-sample marker instead of a file, and no KSF is written for
    // them.
    for (int index = samples; index < multisamples; ++index) {
        const std::string multisampleName = fmt::format("MS{:03d}", index);
        KMPFixture(static_cast<std::uint32_t>(firstMultisample + index), multisampleName,
                   {std::string(KMPFixture::kSkippedSample)})
            .write(bankFolder, multisampleName + ".KMP");
        ksc.entry(multisampleName + ".KMP");
    }
    for (const std::string& line : extraLines) {
        ksc.line(line);
    }
    return ksc.write(fs::path(root / script).parent_path(), fs::path(script).filename().string());
}

// Seed 1 gives "5eed0001-0000-4000-8000-000000000020", or a final 21 for stereo. Seeds must stay
// within 0 to 65535, since a larger one adds a digit and breaks the grouping.
std::string singleBankUUID(int seed, bool stereo) {
    return fmt::format("5eed{:04x}-0000-4000-8000-0000000000{:02x}", seed, stereo ? 0x21 : 0x20);
}

// Must stay digit for digit equal to singleBankUUID without its hyphens; change both together.
std::string singleBankHex(int seed, bool stereo) {
    return fmt::format("5eed{:04x}000040008000{}00{:02x}", seed, "00000000", stereo ? 0x21 : 0x20);
}

void writeCollectionScript(const fs::path& file, const std::vector<std::string>& lines) {
    std::string text = "#KORG Script Version 1.0\r\n#v2\r\n";
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    fs::create_directories(file.parent_path());
    writeFixtureFile(file, text);
}

void changeSingleBankManifest(const fs::path& folder,
                              const std::function<void(SingleBankSetManifest&)>& change) {
    const fs::path file = folder / SingleBankSetManifest::kDocumentName;
    auto manifest = nlohmann::json::parse(fileText(file)).get<SingleBankSetManifest>();
    change(manifest);
    writeFixtureFile(file, nlohmann::json(manifest).dump(2));
    // Resealing comes after the rewrite because the checksums have to cover the changed manifest.
    resealCompactSet(folder);
}

} // namespace tessaro::test
