/*
 * Composes a KSC script as a list of text lines and lays out the folders that go with it. Text
 * stays UTF-8 in the list and is encoded only when bytes runs, so a character that cannot be
 * written is reported there and not when the line is added. The static helpers derive folders from
 * path names alone, and neither the script nor the KMP file has to exist yet.
 */
#include "Tests/Support/KSCFixture.h"

#include "Support/Latin1.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <stdexcept>

namespace tessaro::test {

namespace fs = std::filesystem;

KSCFixture::KSCFixture(std::string_view bankUUID)
    : lines{"#KORG Script Version 1.0", "#v2", "#uuid:" + std::string(bankUUID)} {}

KSCFixture& KSCFixture::entry(std::string_view name) {
    lines.push_back("#>User.0.2." + std::string(name));
    return *this;
}

KSCFixture& KSCFixture::line(std::string_view text) {
    lines.emplace_back(text);
    return *this;
}

Bytes KSCFixture::bytes(std::string_view lineEnd) const {
    std::string text;
    for (const std::string& each : lines) {
        text += each;
        // The last line gets its ending too.
        text += lineEnd;
    }
    std::optional<Bytes> encoded = Latin1::encode(text);
    if (!encoded) {
        throw std::invalid_argument("script text outside ISO Latin-1");
    }
    // The move avoids a copy, which returning the dereferenced optional would make.
    return std::move(*encoded);
}

fs::path KSCFixture::write(const fs::path& folder, std::string_view name, std::string_view lineEnd) const {
    return writeFixtureFile(folder / name, bytes(lineEnd));
}

fs::path KSCFixture::bankFolder(const fs::path& script) {
    // Works on a copy of the path: "Bank.KSC" gives the folder "Bank" beside it.
    const fs::path folder = fs::path(script).replace_extension();
    fs::create_directories(folder);
    return folder;
}

KMPFixture KSCFixture::multisample(std::uint32_t number, std::string_view name) {
    return KMPFixture(number, name, {"SMP00001.KSF"});
}

fs::path KSCFixture::writeKMP(const fs::path& script, const KMPFixture& kmp, std::string_view name) {
    return kmp.write(bankFolder(script), name);
}

fs::path KSCFixture::writeSampleStandIn(const fs::path& kmpFile, std::string_view name) {
    // One level deeper than the bank folder: "Bank/MS000001.KMP" puts the sample into
    // "Bank/MS000001/".
    const fs::path folder = fs::path(kmpFile).replace_extension();
    fs::create_directories(folder);
    return writeFixtureFile(folder / name, "KSF");
}

} // namespace tessaro::test
