#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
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

// What the replaced read(2) does on the calls of one read: every call reads at most `most` bytes; the call
// numbered `interrupt` fails with EINTR and `fail` with EIO, and before the call numbered `change` the file
// is cut to `changedSize` bytes or grown by that many.
struct ReadScript {
    std::filesystem::path file;
    std::size_t most = 0;
    int calls = 0;
    int interrupt = -1;
    int fail = -1;
    int change = -1;
    std::size_t changedSize = 0;
    bool grow = false;
};

ReadScript script;

ssize_t scriptedRead(int descriptor, void* buffer, std::size_t bytes) {
    const int call = script.calls++;
    if (call == script.interrupt) {
        errno = EINTR;
        return -1;
    }
    if (call == script.fail) {
        errno = EIO;
        return -1;
    }
    if (call == script.change) {
        if (script.grow) {
            const FileDescriptor appending(::open(script.file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
            const Bytes more(script.changedSize, 0xEE);
            writeAll(appending.get(), more, FileOperation::writing, script.file);
        } else {
            std::filesystem::resize_file(script.file, script.changedSize);
        }
    }
    return ::read(descriptor, buffer, std::min(bytes, script.most));
}

// Reading straight into the buffer keeps every rule of the read: short reads and interruptions are read
// on, an error fails with its errno, a file that shrank gives what was read before, one that grew gives
// as many bytes as it held when it was opened. Every piece is shown while it is read, each time all the
// bytes so far in the buffer that is returned.
TEST(ReadWholeFile, ReadsOnThroughShortReadsAndKeepsWhatTheFileHeldAsItChanged) {
    const test::TemporaryDirectory folder;
    const Bytes contents = fileHoldsBytesContents();
    const std::size_t size = contents.size();
    struct Row {
        std::string name;
        ReadScript script;
        std::optional<int> error;
        std::size_t expected;
    };
    const std::vector<Row> rows = {
        {"WholePieces", {.most = size}, {}, size},
        {"ShortReadsAndAnInterruption", {.most = 1'000, .interrupt = 3}, {}, size},
        {"Failure", {.most = 50'000, .fail = 2}, EIO, 0},
        {"ShrankBelowWhatWasRead", {.most = 50'000, .change = 2, .changedSize = 80'000}, {}, 100'000},
        {"ShrankWithinTheNextRead", {.most = 50'000, .change = 2, .changedSize = 120'000}, {}, 120'000},
        {"Grew", {.most = 50'000, .change = 1, .changedSize = 5'000, .grow = true}, {}, size},
    };
    for (const Row& row : rows) {
        const auto file = test::writeFixtureFile(folder / "File.bin", contents);
        script = row.script;
        script.file = file;
        std::vector<std::pair<const std::uint8_t*, std::size_t>> shown;
        struct Replaced {
            ReadFunction previous = replaceReadFunction(scriptedRead);
            ~Replaced() { replaceReadFunction(previous); }
        } replaced;
        const FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        try {
            const Bytes read = readWholeFile(descriptor.get(), file, size, [&](ByteView readSoFar) {
                shown.emplace_back(readSoFar.data(), readSoFar.size());
            });
            EXPECT_FALSE(row.error) << row.name;
            EXPECT_TRUE(
                std::equal(read.begin(), read.end(), contents.begin(), contents.begin() + row.expected) &&
                read.size() == row.expected)
                << row.name << ": " << read.size();
            ASSERT_FALSE(shown.empty()) << row.name;
            EXPECT_EQ(shown.back(), std::make_pair(read.data(), read.size())) << row.name;
            for (std::size_t piece = 1; piece < shown.size(); ++piece) {
                EXPECT_EQ(shown[piece].first, read.data()) << row.name;
                EXPECT_LT(shown[piece - 1].second, shown[piece].second) << row.name;
            }
        } catch (const FileError& error) {
            EXPECT_EQ(std::optional<int>(error.errorNumber()), row.error) << row.name;
            EXPECT_EQ(error.operation(), FileOperation::reading) << row.name;
        }
    }
    const auto file = test::writeFixtureFile(folder / "File.bin", contents);
    EXPECT_EQ(readWholeFile(file, size), contents);
    try {
        readWholeFile(file, size - 1);
        ADD_FAILURE() << "a file above the limit was read";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), EFBIG);
    }
}

} // namespace
} // namespace tessaro
