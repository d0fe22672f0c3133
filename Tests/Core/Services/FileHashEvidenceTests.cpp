/*
 * Checks the evidence an operation keeps about file digests: how long it lives, who shares it, and
 * which files get a stamp to be remembered under. FileHashScope opens that evidence for the
 * current thread, and FileHashEvidence maps a stamp to a digest. The tests write files into a
 * temporary folder, fix the answer to "is this volume trusted" with VolumeTrustOverride, and
 * compare the stamps they get. The override has to be alive when a stamp is taken, because trust
 * is decided at that moment.
 */
#include "Services/FileHashEvidence.h"
#include "Support/Files.h"
#include "Support/TaskLocal.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// Owns one read-only descriptor and closes it on destruction. Copying is deleted because two
// owners would close the same descriptor twice.
class OpenFile {
public:
    explicit OpenFile(const fs::path& path) : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() { ::close(descriptor_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

TEST(FileHashScope, NestedScopesAndHandedOnWorkShareTheOuterEvidence) {
    EXPECT_EQ(FileHashScope::current(), nullptr);
    {
        const FileHashScope outer;
        FileHashEvidence* evidence = FileHashScope::current();
        ASSERT_NE(evidence, nullptr);
        // The digest comes first and the identity it is looked up by second. Both are strings, so
        // swapped arguments would still compile.
        evidence->insertHash("digest", "identity");
        {
            // An inner scope joins the evidence already open, and its end must leave that evidence
            // in place for the outer one.
            const FileHashScope inner;
            EXPECT_EQ(FileHashScope::current(), evidence);
        }
        EXPECT_EQ(FileHashScope::current(), evidence);

        const TaskContext context = TaskContext::capture();
        FileHashEvidence* seenElsewhere = nullptr;
        // Starts as non-null, so the null expected below can come only from the new thread, which
        // does not inherit the scope by itself.
        FileHashEvidence* seenWithoutContext = evidence;
        std::thread([&] {
            seenWithoutContext = FileHashScope::current();
            // Binding the captured context hands the scope on. The thread is joined before `outer`
            // ends, so the evidence pointer stays valid throughout.
            const TaskContext::Binding binding(context);
            seenElsewhere = FileHashScope::current();
        }).join();
        EXPECT_EQ(seenElsewhere, evidence);
        EXPECT_EQ(seenWithoutContext, nullptr);
    }
    EXPECT_EQ(FileHashScope::current(), nullptr);

    const FileHashScope later;
    EXPECT_EQ(FileHashScope::current()->hash("identity"), std::nullopt) << "nothing outlives its scope";
}

TEST(FileHashEvidence, EmptiesTheDigestMemoWhenFullBeforeStoringTheNextEntry) {
    FileHashEvidence evidence;
    for (std::size_t index = 0; index < FileHashEvidence::kMaximumEntries; ++index) {
        evidence.insertHash(fmt::format("digest {}", index), fmt::format("identity {}", index));
    }
    EXPECT_EQ(evidence.hash("identity 0"), "digest 0");
    // Index 19999 is the last one stored when the limit is 20,000. With a smaller limit it would
    // never have been inserted and this check would fail.
    EXPECT_EQ(evidence.hash("identity 19999"), "digest 19999");
    // One entry beyond the limit drops the whole memo, the oldest and the latest entry alike, and
    // is stored after the emptying, so it survives.
    evidence.insertHash("newest", "identity new");
    EXPECT_EQ(evidence.hash("identity 0"), std::nullopt);
    EXPECT_EQ(evidence.hash("identity 19999"), std::nullopt);
    EXPECT_EQ(evidence.hash("identity new"), "newest");
}

TEST(FileHashScope, IdentityIsGivenOnlyForReadOnlyRegularFilesOnTrustedVolumes) {
    const test::TemporaryDirectory folder;
    struct Row {
        const char* name;
        fs::perms permissions;
        bool trustedVolume;
        bool hasIdentity;
    };
    using enum fs::perms;
    const std::vector<Row> rows = {
        {"read-only", owner_read | group_read | others_read, true, true},
        {"owner may write", owner_read | owner_write, true, false},
        {"group may write", owner_read | group_write, true, false},
        {"others may write", owner_read | others_write, true, false},
        {"untrusted volume", owner_read, false, false},
    };
    for (const Row& row : rows) {
        const fs::path path = folder / row.name;
        std::ofstream(path) << "content";
        fs::permissions(path, row.permissions);
        const test::VolumeTrustOverride trust(row.trustedVolume);
        const OpenFile file(path);
        EXPECT_EQ(FileHashScope::identity(file.get(), path).has_value(), row.hasIdentity) << row.name;
    }

    const test::VolumeTrustOverride trust(true);
    fs::create_directory(folder / "directory");
    // No write permission is set, so the file type alone is what denies the directory an identity.
    fs::permissions(folder / "directory", fs::perms::owner_read | fs::perms::owner_exec);
    const OpenFile directory(folder / "directory");
    EXPECT_EQ(FileHashScope::identity(directory.get(), folder / "directory"), std::nullopt);

    const OpenFile file(folder / "read-only");
    struct stat status {};
    ASSERT_EQ(::fstat(file.get(), &status), 0);
    // The identity joins device, inode, size, modification time and change time. The 7 is the size
    // of "content" in bytes.
    EXPECT_EQ(FileHashScope::identity(file.get(), folder / "read-only"),
              fmt::format("{}:{}:7:{}:{}:{}:{}", status.st_dev, status.st_ino, status.st_mtim.tv_sec,
                          status.st_mtim.tv_nsec, status.st_ctim.tv_sec, status.st_ctim.tv_nsec));

    try {
        FileHashScope::identity(-1, folder / "closed");
        ADD_FAILURE() << "an unreadable status must fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), EBADF);
    }
}

// An operation remembers what lies on each volume, not whether it trusts it: the rule decides every stamp
// afresh, inside a scope as outside, and the stamps are the same.
TEST(FileHashScope, StampsInsideAnOperationAreTheStampsOutsideIt) {
    const test::TemporaryDirectory folder;
    const fs::path path = folder / "file";
    std::ofstream(path) << "content";
    // Read-only, because a writable file has no identity and the three ways to a stamp could not
    // be compared below.
    fs::permissions(path, fs::perms::owner_read);
    const OpenFile file(path);
    const test::VolumeTrustOverride trusted(true);
    const std::optional<std::string> outside = FileHashScope::operationStampAt(path);
    ASSERT_TRUE(outside.has_value());

    const FileHashScope scope;
    EXPECT_EQ(FileHashScope::operationStampAt(path), outside);
    EXPECT_EQ(FileHashScope::operationStamp(file.get(), path), outside);
    EXPECT_EQ(FileHashScope::identity(file.get(), path), outside);
    {
        // The scope has already met this volume, yet the stamp must vanish while trust is
        // withdrawn and return, unchanged, once this override ends.
        const test::VolumeTrustOverride untrusted(false);
        EXPECT_EQ(FileHashScope::operationStampAt(path), std::nullopt);
        EXPECT_EQ(FileHashScope::identity(file.get(), path), std::nullopt);
    }
    EXPECT_EQ(FileHashScope::operationStampAt(path), outside);
    // A missing path yields no stamp, whereas an unusable descriptor throws.
    EXPECT_EQ(FileHashScope::operationStampAt(folder / "missing"), std::nullopt);
    EXPECT_THROW(FileHashScope::identity(-1, folder / "closed"), FileError);
}

TEST(FileHashScope, TrustsOnlyLocalVolumesWithNanosecondTimes) {
    EXPECT_TRUE(FileHashScope::isTrustedVolume(EXT4_SUPER_MAGIC));
    EXPECT_TRUE(FileHashScope::isTrustedVolume(XFS_SUPER_MAGIC));
    EXPECT_TRUE(FileHashScope::isTrustedVolume(BTRFS_SUPER_MAGIC));
    EXPECT_FALSE(FileHashScope::isTrustedVolume(TMPFS_MAGIC));
    EXPECT_FALSE(FileHashScope::isTrustedVolume(NFS_SUPER_MAGIC));
    EXPECT_FALSE(FileHashScope::isTrustedVolume(OVERLAYFS_SUPER_MAGIC));
    EXPECT_FALSE(FileHashScope::isTrustedVolume(MSDOS_SUPER_MAGIC));
}

} // namespace
} // namespace tessaro
