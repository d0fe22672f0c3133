#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/uio.h>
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

// A system that takes at most three bytes per call, so that calls end inside pieces and between them.
ssize_t threeBytesAtATime(int descriptor, const iovec* pieces, int count) {
    if (count == 0) {
        return 0;
    }
    iovec first = pieces[0];
    first.iov_len = std::min<std::size_t>(first.iov_len, 3);
    return ::writev(descriptor, &first, 1);
}

// A destination is taken when anything stands at its name, a link leading nowhere included; a name below
// a file stands for nothing, so the write that follows reports that path.
TEST(SomethingExists, CountsAnyEntryAtThePathItselfAndNothingBelowAFile) {
    namespace fs = std::filesystem;
    const test::TemporaryDirectory folder;
    test::writeFixtureFile(folder / "file", "x");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    EXPECT_TRUE(somethingExists(folder / "file"));
    EXPECT_TRUE(somethingExists(folder / "dangling"));
    EXPECT_TRUE(somethingExists(folder.path()));
    EXPECT_FALSE(somethingExists(folder / "missing"));
    EXPECT_FALSE(somethingExists(folder / "file" / "inside"));
}

TEST(WriteAll, WritesEveryPieceInOrderThroughShortWrites) {
    const test::TemporaryDirectory folder;
    const std::vector<std::string> texts = {"ab", "", "cdefghi", "j", "", "klmnopq"};
    std::vector<ByteView> pieces;
    for (const std::string& text : texts) {
        pieces.emplace_back(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    const auto file = folder / "File.bin";
    {
        struct Replaced {
            WriteFunction previous = replaceWriteFunction(threeBytesAtATime);
            ~Replaced() { replaceWriteFunction(previous); }
        } replaced;
        const FileDescriptor descriptor(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        writeAll(descriptor.get(), pieces, FileOperation::writing, file);
    }
    const Bytes written = readWholeFile(file, 1'024);
    EXPECT_EQ(std::string(written.begin(), written.end()), "abcdefghijklmnopq");
}

} // namespace
} // namespace tessaro
