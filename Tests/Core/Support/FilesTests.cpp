#include "Support/Files.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

// Larger than the piece the comparison reads at a time, so that a difference in a later piece counts.
Bytes fileHoldsBytesContents() {
    Bytes bytes((std::size_t{1} << 20) * 2 + 17);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

TEST(FileHoldsBytes, ComparesTheWholeFileWithTheExpectedBytes) {
    const test::TemporaryDirectory folder;
    const Bytes large = fileHoldsBytesContents();
    Bytes laterDifference = large;
    laterDifference.back() ^= 0x01;
    const Bytes longer(large.begin(), large.end() - 1);
    struct Row {
        std::string name;
        Bytes file;
        Bytes expected;
        bool holds;
    };
    const std::vector<Row> rows = {
        {"equal", large, large, true},
        {"both empty", {}, {}, true},
        {"the last byte differs", laterDifference, large, false},
        {"the file is shorter", longer, large, false},
        {"the file is longer", large, longer, false},
        {"an empty file", {}, {1}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = folder / "File.bin";
        test::SourceFolderFixture::writeText(file, std::string(row.file.begin(), row.file.end()));
        EXPECT_EQ(fileHoldsBytes(file, row.expected), row.holds);
    }
    EXPECT_THROW(fileHoldsBytes(folder / "Missing.bin", {}), FileError);
    EXPECT_THROW(fileHoldsBytes(folder.path(), {}), FileError);
}

} // namespace
} // namespace tessaro
