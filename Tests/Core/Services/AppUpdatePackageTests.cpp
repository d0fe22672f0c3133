/*
 * These tests check the update package code from feed to installed program: reading a feed,
 * checking a signature over the package bytes, unpacking a ustar archive and putting the unpacked
 * folder in place of the old one. Feeds, keys and archives are built in memory by the fixtures,
 * and whatever is unpacked goes below a temporary folder of that test. Two helpers turn a thrown
 * AppUpdateError into its case, so a table of bad inputs can be compared with one expected
 * refusal. Damaged inputs are made by altering a good one, which ties the refusal to that
 * alteration.
 */
#include "Services/AppUpdatePackage.h"

#include "Support/Base64.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/UpdatePackageFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::TarEntry;
using UpdateCase = AppUpdateError::Case;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Gives the case of the refusal, or nullopt when the feed was read. Only AppUpdateError is caught:
// an exception of another type leaves the helper and fails the test, so it cannot pass for a
// refusal.
std::optional<UpdateCase> feedRefusal(std::string_view text) {
    try {
        AppUpdatePackage::readFeed(bytesOf(text));
    } catch (const AppUpdateError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// Works like feedRefusal, but what unpack wrote before it threw stays on disk, so callers can
// check the destination afterwards.
std::optional<UpdateCase> unpackRefusal(const Bytes& archive, const fs::path& destination) {
    try {
        AppUpdatePackage::unpack(archive, destination);
    } catch (const AppUpdateError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// A file that cannot be opened reads as an empty string here. Compare with non-empty text, or a
// missing file would pass for an empty one.
std::string contentsOf(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(AppUpdateFeed, ReadsTheItemAndRefusesEveryMalformedFeed) {
    const Bytes signature(64, 7);
    const std::string feed = test::updateFeed("1.4", 42, "https://updates.example/Tessaro-42.tar", 4096, signature);
    const AppUpdateFeedItem item = AppUpdatePackage::readFeed(bytesOf(feed));
    EXPECT_EQ(item, (AppUpdateFeedItem{"1.4", 42, "https://updates.example/Tessaro-42.tar", 4096, signature}));

    // Despite its name, this is the Base64 text of the valid 64-byte signature. The entries below
    // that use it are therefore refused for another field, while "AAAA" is valid Base64 that
    // decodes to just 3 bytes.
    const std::string key = Base64::encode(signature);
    const std::vector<std::string> refused = {
        "",
        "[]",
        "{\"version\":\"1.4\",\"build\":42,\"url\":\"https://u/p\",\"length\":4096}",
        "{\"version\":\"1.4\",\"build\":\"42\",\"url\":\"https://u/p\",\"length\":4096,\"signature\":\"" + key + "\"}",
        "{\"version\":\"1.4\",\"build\":0,\"url\":\"https://u/p\",\"length\":4096,\"signature\":\"" + key + "\"}",
        "{\"version\":\"1.4\",\"build\":42,\"url\":\"https://u/p\",\"length\":0,\"signature\":\"" + key + "\"}",
        "{\"version\":\"1.4\",\"build\":42,\"url\":\"https://u/p\",\"length\":-5,\"signature\":\"" + key + "\"}",
        "{\"version\":\"1.4\",\"build\":42,\"url\":\"https://u/p\",\"length\":9999999999999,\"signature\":\"" +
            key + "\"}",
        "{\"version\":\"1.4\",\"build\":42,\"url\":\"https://u/p\",\"length\":4096,\"signature\":\"AAAA\"}",
        "{\"version\":\"\",\"build\":42,\"url\":\"https://u/p\",\"length\":4096,\"signature\":\"" + key + "\"}",
    };
    for (const std::string& text : refused) {
        EXPECT_EQ(feedRefusal(text), UpdateCase::feedUnreadable) << text;
    }
    // A feed over 64 KiB is refused whatever it holds.
    std::string padded = feed;
    // The extra member goes in before the last character, the closing brace, so the text is still
    // a complete object. Its value alone is as long as the limit, so the whole feed is certain to
    // exceed it.
    padded.insert(padded.size() - 1, ",\"notes\":\"" + std::string(AppUpdatePackage::maximumFeedBytes, 'x') + "\"");
    EXPECT_EQ(feedRefusal(padded), UpdateCase::feedUnreadable);
}

TEST(AppUpdateSignature, VerifiesOnlyTheExactBytesUnderTheMatchingKey) {
    const test::UpdateSigningKey key;
    const test::UpdateSigningKey other;
    const Bytes package = test::ustarArchive({{"bin/Tessaro", bytesOf("new program"), '0', 0755}});
    const Bytes signature = key.sign(package);
    EXPECT_TRUE(AppUpdatePackage::verifySignature(package, signature, key.publicKeyBase64()));
    EXPECT_FALSE(AppUpdatePackage::verifySignature(package, other.sign(package), key.publicKeyBase64()));
    Bytes changed = package;
    // In the ustar layout the header fills bytes 0 to 511 and the 11 bytes of "new program" end at
    // 522. Byte 600 is thus padding: the signature must cover the whole archive, not just the
    // contents of its files.
    changed[600] ^= 1;
    EXPECT_FALSE(AppUpdatePackage::verifySignature(changed, signature, key.publicKeyBase64()));
    Bytes longer = package;
    longer.push_back(0);
    EXPECT_FALSE(AppUpdatePackage::verifySignature(longer, signature, key.publicKeyBase64()));
    // An unusable key has to give false and not an exception, both when it decodes to the wrong
    // length and when it does not decode at all.
    EXPECT_FALSE(AppUpdatePackage::verifySignature(package, signature, Base64::encode(Bytes(31, 1))));
    EXPECT_FALSE(AppUpdatePackage::verifySignature(package, signature, "not base64"));
}

TEST(AppUpdatePackage, UnpacksFilesAndFoldersWithTheirExecutableMark) {
    const test::TemporaryDirectory folder;
    // The archive has no entry for "share/" or "share/tessaro/", so unpack has to create missing
    // parent folders itself. The 700 bytes take two 512-byte blocks, and the 324 bytes of padding
    // must not reach the file.
    const Bytes archive = test::ustarArchive({
        {"./", {}, '5', 0755},
        {"bin/", {}, '5', 0755},
        {"bin/Tessaro", bytesOf("program"), '0', 0755},
        {"share/tessaro/notes.txt", Bytes(700, 'n'), '0', 0644},
    });
    const fs::path destination = folder.path() / "unpacked";
    AppUpdatePackage::unpack(archive, destination);
    EXPECT_EQ(contentsOf(destination / "bin/Tessaro"), "program");
    EXPECT_EQ(contentsOf(destination / "share/tessaro/notes.txt"), std::string(700, 'n'));
    struct stat status {};
    ASSERT_EQ(::stat((destination / "bin/Tessaro").c_str(), &status), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(status.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((destination / "share/tessaro/notes.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(AppUpdatePackage, RefusesUnsafeOrDamagedArchivesBeforeWritingAnything) {
    const test::TemporaryDirectory folder;
    const TarEntry good{"bin/Tessaro", bytesOf("program"), '0', 0755};
    Bytes badChecksum = test::ustarArchive({good});
    // Turns the first letter of the stored path from 'b' into 'c'. The path would still be
    // acceptable, but the header's bytes now add up to one more than its checksum field says.
    badChecksum[0] = 'c';
    Bytes truncated = test::ustarArchive({good});
    // Cuts off the 1024 bytes of end blocks and the 512-byte data block, leaving a header that
    // promises 7 bytes which are not there.
    truncated.resize(truncated.size() - 1024 - 512);
    Bytes withoutEnd = test::ustarArchive({good});
    // Takes away one of the two closing zero blocks; the one that is left is not enough.
    withoutEnd.resize(withoutEnd.size() - 512);
    const std::vector<std::pair<std::string, Bytes>> refused = {
        {"climbing path", test::ustarArchive({good, {"../x", bytesOf("x")}})},
        {"climbing inside", test::ustarArchive({good, {"bin/../../x", bytesOf("x")}})},
        {"absolute path", test::ustarArchive({good, {"/tmp/x", bytesOf("x")}})},
        {"symbolic link", test::ustarArchive({good, {"bin/link", {}, '2', 0777, "/etc/passwd"}})},
        {"hard link", test::ustarArchive({good, {"bin/hard", {}, '1', 0644, "bin/Tessaro"}})},
        {"path twice", test::ustarArchive({good, good})},
        {"through a file", test::ustarArchive({good, {"bin/Tessaro/x", bytesOf("x")}})},
        {"checksum", badChecksum},
        {"cut data", truncated},
        {"no end blocks", withoutEnd},
    };
    for (const auto& [name, archive] : refused) {
        // Each case gets a destination of its own that does not exist yet. In the two-entry
        // archives a good entry comes first, so a destination left behind would show that unpack
        // wrote before it had checked the entire archive.
        const fs::path destination = folder.path() / name;
        EXPECT_EQ(unpackRefusal(archive, destination), UpdateCase::packageInvalid) << name;
        EXPECT_FALSE(fs::exists(destination)) << name;
    }
    EXPECT_FALSE(fs::exists(folder.path().parent_path() / "x"));
}

TEST(AppUpdatePackage, ReplacesThePrefixWithTheStagedFolder) {
    const test::TemporaryDirectory folder;
    const fs::path prefix = folder.path() / "Tessaro";
    fs::create_directories(prefix / "bin");
    std::ofstream(prefix / "bin/Tessaro") << "old";
    const fs::path staging = AppUpdatePackage::stagingFolder(prefix);
    EXPECT_EQ(staging, folder.path() / ".Tessaro.update");
    // The old program stays in the prefix while the new one is unpacked beside it; only
    // replacePrefix touches the prefix.
    AppUpdatePackage::unpack(test::ustarArchive({{"bin/Tessaro", bytesOf("new"), '0', 0755}}), staging);
    AppUpdatePackage::replacePrefix(prefix, staging);
    EXPECT_EQ(contentsOf(prefix / "bin/Tessaro"), "new");
    EXPECT_FALSE(fs::exists(staging));
    // Hidden names are counted too, so the one entry left must be the prefix, with no copy of the
    // old folder beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(AppUpdateError, KeepsTheNoNewerVersionCodeAndNumbersTheOthersAfterIt) {
    EXPECT_EQ(AppUpdateError(UpdateCase::noNewerVersion).code(), 1001);
    EXPECT_EQ(AppUpdateError(UpdateCase::installFailed).code(), 1006);
}

} // namespace
} // namespace tessaro
