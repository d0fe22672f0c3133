/*
 * Holds a sample bank in memory as a list of multisamples and a list of KSF files and turns it
 * into scripts and a file tree on disk. Nothing is written until writeBank(), which derives both
 * scripts and the tree from the lists as they are then, so a test may edit the public members
 * first. write(), writeSource() and packagedBank() build on it. The free functions supply ready
 * banks and helpers; rewriteSamplesWithFrames() expects the bank to be on disk already.
 */
#include "Tests/Support/SourceBankFixture.h"

#include "Samples/SampleBankIdentity.h"
#include "Services/FileStager.h"
#include "Support/Bytes.h"
#include "Support/Latin1.h"
#include "Support/Paths.h"
#include "Support/Text.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>

namespace tessaro::test {

namespace fs = std::filesystem;

SourceBankFixture::SourceBankFixture(std::string_view bankUUID, std::string_view stem)
    : bankUUID(bankUUID), stem(stem) {}

// Appends without looking for an earlier multisample of the same number. Zones whose KSF already
// exists keep it, so a sample() call may come before or after this one.
SourceBankFixture& SourceBankFixture::multisample(std::uint32_t number, std::string_view name,
                                                  const std::vector<std::string>& zones,
                                                  std::string_view file) {
    // The width is a minimum: number 5 gives "MS005.KMP", 1234 gives "MS1234.KMP".
    BankMultisample added{number, std::string(name),
                          file.empty() ? fmt::format("MS{:03}.KMP", number) : std::string(file), zones};
    const std::string folder = fs::path(added.file).stem().string();
    for (std::size_t zone = 0; zone < zones.size(); ++zone) {
        const std::string path = folder + "/" + zones[zone];
        // A name repeated within `zones` is caught here too: {"A.KSF", "A.KSF"} adds one KSF,
        // numbered after the first zone.
        const bool known =
            std::ranges::any_of(samples, [&](const BankSample& each) { return each.path == path; });
        if (zones[zone] == KMPFixture::kSkippedSample || known) {
            continue;
        }
        // Multisample 5, zone 2 gets 502. Passed-over zones still use up their index, and numbers
        // stay distinct between multisamples only below 100 zones: zone 100 of multisample 1 would
        // be 200, as zone 0 of multisample 2.
        const auto sampleNumber = static_cast<std::uint32_t>(100 * number + zone);
        // Eight values per sample number keep the ramps apart: sample 502 starts at 4016 and 503
        // at 4024.
        const auto first = static_cast<std::int16_t>(sampleNumber * 8);
        samples.push_back(
            {path,
             KSFFixture(sampleNumber, fs::path(zones[zone]).stem().string(), KSFFixture::ramp(8, first)),
             false});
    }
    multisamples.push_back(std::move(added));
    return *this;
}

// The replacement goes to the end of `samples`, which also moves its entry in the scripts.
SourceBankFixture& SourceBankFixture::sample(std::string_view path, const KSFFixture& ksf, bool listed) {
    std::erase_if(samples, [&](const BankSample& each) { return each.path == path; });
    samples.push_back({std::string(path), ksf, listed});
    return *this;
}

// The reference points into `samples`, so a later multisample() or sample() call can invalidate
// it.
KSFFixture& SourceBankFixture::sampleAt(std::string_view path) {
    const auto found =
        std::ranges::find_if(samples, [&](const BankSample& each) { return each.path == path; });
    if (found == samples.end()) {
        throw std::out_of_range("no sample at " + std::string(path));
    }
    return found->ksf;
}

// Entries follow the order in which they were added, multisamples first. Unlisted samples are left
// out, as they are reached through the zones of their KMP.
KSCFixture SourceBankFixture::bankScript() const {
    KSCFixture script(bankUUID);
    for (const BankMultisample& multisample : multisamples) {
        script.entry(multisample.file).line(multisample.file);
    }
    for (const BankSample& sample : samples) {
        if (sample.listed) {
            script.entry(sample.path).line(sample.path);
        }
    }
    for (const std::string& line : extraScriptLines) {
        script.line(line);
    }
    return script;
}

// Sorts a copy by number, unlike bankScript(), which keeps the order of adding.
std::vector<std::string> SourceBankFixture::userBankLines() const {
    std::vector<BankMultisample> byNumber = multisamples;
    std::ranges::sort(byNumber, {}, &BankMultisample::number);
    const auto listed =
        std::ranges::count_if(samples, [](const BankSample& sample) { return sample.listed; });
    // A default bank with one multisample and no listed sample gives
    // "#>uuid:5f0c1a2b-3c4d-4e5f-8a6b-7c8d9e0f1a2c.1.0.Sampling Bank". The extra lines are not
    // counted here, so a test can make count and content disagree.
    std::vector<std::string> lines{
        "#KORG Script Version 1.0", "#v2",
        fmt::format("#>uuid:{}.{}.{}.Sampling Bank", bankUUID, byNumber.size(), listed)};
    for (const BankMultisample& multisample : byNumber) {
        lines.push_back(
            fmt::format("#>>uuid:{}.MS{}.1.0.{}", bankUUID, multisample.number, multisample.name));
    }
    for (const BankSample& sample : samples) {
        if (sample.listed) {
            // Number and name come from the KSF's own chunks, so a KSF edited through sampleAt()
            // is listed with what it now contains.
            KSFFixture ksf = sample.ksf;
            lines.push_back(fmt::format("#>>uuid:{}.DS{}.1.0.{}", bankUUID,
                                        BigEndian::u32(ksf.chunk("SNO1").payload, 0),
                                        Latin1::decodeName(ksf.chunk("NAME").payload)));
        }
    }
    lines.insert(lines.end(), extraUserBankLines.begin(), extraUserBankLines.end());
    return lines;
}

std::size_t SourceBankFixture::fileCount() const {
    return multisamples.size() + samples.size();
}

// Nothing is deleted first: files of an earlier, different bank in the same folder stay there.
fs::path SourceBankFixture::writeBank(const fs::path& folder, std::string_view scriptName) const {
    fs::create_directories(folder);
    const std::string name = scriptName.empty() ? stem + ".KSC" : std::string(scriptName);
    const fs::path script = bankScript().write(folder, name, lineEnd);
    const fs::path bankFolder = KSCFixture::bankFolder(script);
    if (writesUserBank) {
        std::string text;
        for (const std::string& line : userBankLines()) {
            text += line + lineEnd;
        }
        // Text that Latin-1 cannot hold throws here, after the bank script has already been
        // written.
        const std::optional<Bytes> bytes = Latin1::encode(text);
        if (!bytes) {
            throw std::invalid_argument("metadata script outside ISO Latin-1");
        }
        // Follows the script's actual name: "Other.KSC" gets "Other_UserBank.KSC".
        writeFixtureFile(folder / (fs::path(name).stem().string() + "_UserBank.KSC"), *bytes);
    }
    for (const BankMultisample& multisample : multisamples) {
        KMPFixture(multisample.number, multisample.name, multisample.zones)
            .write(bankFolder, multisample.file);
    }
    for (const BankSample& sample : samples) {
        const fs::path file = bankFolder / sample.path;
        fs::create_directories(file.parent_path());
        writeFixtureFile(file, sample.ksf.bytes());
    }
    return script;
}

fs::path SourceBankFixture::write(const fs::path& folder) const {
    fs::create_directories(folder);
    const fs::path pcg = PCGFixture::minimal().write(folder, stem + ".PCG");
    writeBank(folder);
    return pcg;
}

// The fingerprint is taken from the files on disk, so they must all be written before the source
// is recorded.
SourceVersion SourceBankFixture::writeSource(const fs::path& folder) const {
    return SourceFolderFixture::opened(write(folder));
}

// writeBank() makes no PCG, so `pcgURL` is only a path here. The tree is read back from disk, so
// leftovers of an earlier write are listed too.
SamplePackageBank SourceBankFixture::packagedBank(const fs::path& folder) const {
    const fs::path script = writeBank(folder);
    SamplePackageBank bank;
    bank.source.id = UUID::random();
    bank.pcgURL = folder / (stem + ".PCG");
    bank.bankUUID = SampleBankIdentity(bankUUID).canonicalHex();
    bank.kscFilename = script.filename().string();
    const fs::path bankFolder = KSCFixture::bankFolder(script);
    for (const auto& entry : fs::recursive_directory_iterator(bankFolder)) {
        if (entry.is_regular_file()) {
            // Paths carry the bank folder's name and forward slashes, as in "Live/MS001/A.KSF".
            const std::string relative = fs::relative(entry.path(), bankFolder).generic_string();
            bank.files.push_back({entry.path(), bankFolder.filename().string() + "/" + relative,
                                  FileStager::hashFile(entry.path())});
        }
    }
    // Directory iteration has no defined order.
    std::ranges::sort(bank.files, {}, &SamplePackageFile::relativePath);
    return bank;
}

// 44,100 frames of two bytes make the 88,200 of kOneSecondBytes.
KSFFixture oneSecondSample(std::uint32_t number, std::string_view name, std::int16_t first) {
    return KSFFixture(number, name, KSFFixture::ramp(44'100, first), 44'100);
}

// sample() replaces the eight-frame KSF that multisample() made, under the same number: 100 × 1 +
// 0.
SourceBankFixture oneSecondBank() {
    SourceBankFixture bank;
    bank.multisample(1, "Piano", {"A.KSF"});
    bank.sample("MS001/A.KSF", oneSecondSample(100, "A"));
    return bank;
}

// The multisamples can share zone names because each has its own folder. Beyond 100 zones the
// sample numbers of neighbours overlap.
SourceBankFixture regularBank(std::uint32_t multisamples, std::size_t zones) {
    std::vector<std::string> names;
    for (std::size_t zone = 0; zone < zones; ++zone) {
        names.push_back(fmt::format("S{:02}.KSF", zone));
    }
    SourceBankFixture bank;
    for (std::uint32_t number = 0; number < multisamples; ++number) {
        bank.multisample(number, fmt::format("Multisample {}", number), names);
    }
    return bank;
}

// Looks below `folder`/`stem`, so the bank must have been written under its default script name.
// `bank` itself keeps its short samples.
std::vector<fs::path> rewriteSamplesWithFrames(const SourceBankFixture& bank, const fs::path& folder,
                                               std::size_t frames) {
    std::vector<fs::path> written;
    for (const BankSample& sample : bank.samples) {
        KSFFixture ksf = sample.ksf;
        const std::uint32_t number = BigEndian::u32(ksf.chunk("SNO1").payload, 0);
        const fs::path file = folder / bank.stem / sample.path;
        KSFFixture(number, fs::path(sample.path).stem().string(),
                   KSFFixture::ramp(frames, static_cast<std::int16_t>(number)))
            .write(file.parent_path(), file.filename().string());
        written.push_back(file);
    }
    return written;
}

// Matches are filed under the name as asked for, not as found: "a.ksf" finds "A.KSF" under the key
// "a.ksf". Names without a match get no key.
SharedAudioSearch walkingSharedAudioSearch() {
    return [](const fs::path& bankFolder, const std::set<std::string>& names) {
        SharedAudioMatches matches;
        Paths::walk(bankFolder, [&](const fs::directory_entry& entry) {
            const std::string found = uppercased(entry.path().filename().string());
            for (const std::string& name : names) {
                if (uppercased(name) == found) {
                    matches.entries[name].push_back(entry.path());
                }
            }
        });
        return matches;
    };
}

KronosProject projectWithSources(const std::vector<SourceVersion>& sources) {
    KronosProject project;
    project.sources = sources;
    return project;
}

} // namespace tessaro::test
