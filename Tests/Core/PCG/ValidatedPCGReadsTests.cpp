/*
 * Exercises the memo that keeps decoded slot summaries, whole files and bank lists, and the scope
 * that binds one memo to the running operation. The first tests call the memo directly on tiny
 * files and check what it finds, charges and drops at its limits. The others bind it through a
 * scope and go through the readers, which look in it before they decode. Invented summaries,
 * pointer identity and the cost counter tell a remembered result from a fresh one, since equal
 * contents would not. Pointer comparisons need both objects alive, so older results are held while
 * newer ones are made.
 */
#include "PCG/PCGBankInventory.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/ValidatedPCGReads.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

namespace tessaro {
namespace {

using test::FixtureChunk;
using test::FixtureSlotControl;
using test::PCGFixture;

// Bytes and the tree parsed from them, kept together because the tree holds offsets into exactly
// these bytes and the memo compares both.
struct ValidatedFile {
    Bytes data;
    PCGChunk root;
};

// The bytes move into the result before they are parsed, so the tree is read from the copy that
// the caller will keep.
ValidatedFile parseValidated(Bytes data) {
    ValidatedFile file{std::move(data), {}};
    file.root = PCGChunkReader::read(file.data);
    return file;
}

ValidatedFile parseValidated(const PCGFixture& fixture) {
    return parseValidated(fixture.bytes());
}

// A tiny file that only the memo looks at: the root with two leaves, the first of `payloadBytes` bytes
// of `fill`.
ValidatedFile tinyFile(std::size_t payloadBytes, std::uint8_t fill = 0) {
    return parseValidated(test::serializePCG(FixtureChunk::node(
        "PCG1", {FixtureChunk::leaf("DATA", Bytes(payloadBytes, fill)), FixtureChunk::leaf("MORE")})));
}

// Summaries no decoder would produce: finding them proves that a result came from the memo.
std::vector<PCGSlotSummary> marker(std::size_t count = 1) {
    std::vector<PCGSlotSummary> slots(count);
    slots.front().name = "from the memo";
    return slots;
}

// The charge for an entry that owns its bytes: the file size plus a fixed amount per summary. An
// entry that shares a remembered file's bytes costs the second term alone.
std::size_t costOf(const ValidatedFile& file, std::size_t summaries) {
    return file.data.size() + summaries * ValidatedPCGReads::kSummaryCost;
}

TEST(ValidatedPCGReads, RemembersExactlyTheTreeAndBytesOfEachEntry) {
    ValidatedPCGReads reads;
    const ValidatedFile first = tinyFile(40, 1);
    const ValidatedFile second = tinyFile(40, 2); // same length, other bytes
    // One summary against two: the list size tells below which entry a lookup returned, as both
    // files have the same tree.
    reads.insert(first.root, first.data, marker());
    reads.insert(second.root, second.data, marker(2));

    ASSERT_NE(reads.lookup(first.root, first.data), nullptr);
    EXPECT_EQ(reads.lookup(first.root, first.data)->size(), 1u);
    EXPECT_EQ(reads.lookup(second.root, second.data)->size(), 2u);
    EXPECT_EQ(reads.cost(), costOf(first, 1) + costOf(second, 2));

    // The bytes passed with this tree are still those of the first entry, so a lookup that
    // compared bytes only would wrongly hit.
    PCGChunk otherKeptByte = first.root;
    otherKeptByte.children.front().headerBytes[1] = 7;
    // Same children, other order: the comparison has to respect the position of each chunk.
    PCGChunk otherOrder = first.root;
    std::swap(otherOrder.children.front(), otherOrder.children.back());
    EXPECT_EQ(reads.lookup(otherKeptByte, first.data), nullptr);
    EXPECT_EQ(reads.lookup(otherOrder, first.data), nullptr);
    const ValidatedFile sameTreeOtherBytes = tinyFile(40, 3);
    const ValidatedFile longer = tinyFile(41, 1);
    EXPECT_EQ(reads.lookup(sameTreeOtherBytes.root, sameTreeOtherBytes.data), nullptr);
    EXPECT_EQ(reads.lookup(longer.root, longer.data), nullptr);
}

TEST(ValidatedPCGReads, InsertingAnEntryTwiceKeepsTheFirstAndCountsItOnce) {
    ValidatedPCGReads reads;
    const ValidatedFile file = tinyFile(40);
    reads.insert(file.root, file.data, marker(1));
    // Three summaries instead of one: had the second insert replaced the first, the size would be
    // 3, and had it been added, the cost would rise by the file size and three summaries.
    reads.insert(file.root, file.data, marker(3));

    EXPECT_EQ(reads.lookup(file.root, file.data)->size(), 1u);
    EXPECT_EQ(reads.cost(), costOf(file, 1));
}

TEST(ValidatedPCGReads, EmptiesItselfWhenAnEntryWouldPassTheLimit) {
    const ValidatedFile first = tinyFile(100, 1);
    const ValidatedFile second = tinyFile(100, 2);
    // Too large to join the first two, yet small enough to fit alone: its extra 100 payload bytes
    // are less than the whole second entry it displaces.
    const ValidatedFile third = tinyFile(200, 3);
    // Room for the first two entries exactly.
    ValidatedPCGReads reads(costOf(first, 1) + costOf(second, 1));
    reads.insert(first.root, first.data, marker());
    reads.insert(second.root, second.data, marker());
    // Reaching the limit exactly is allowed; only passing it empties the memo.
    EXPECT_EQ(reads.cost(), reads.limit());

    reads.insert(third.root, third.data, marker());
    EXPECT_EQ(reads.lookup(first.root, first.data), nullptr);
    EXPECT_EQ(reads.lookup(second.root, second.data), nullptr);
    EXPECT_NE(reads.lookup(third.root, third.data), nullptr);
    // The counter must restart from the new entry. If the dropped entries stayed counted, the memo
    // would empty itself too early from then on.
    EXPECT_EQ(reads.cost(), costOf(third, 1));
}

TEST(ValidatedPCGReads, AnEntryAboveTheLimitIsNotStoredAndEmptiesNothing) {
    const ValidatedFile kept = tinyFile(100, 1);
    const ValidatedFile big = tinyFile(400, 2);
    // One unit less than the big file costs with its single summary, so it can never fit, while
    // the kept file, 300 payload bytes smaller, does.
    ValidatedPCGReads reads(costOf(big, 0) + ValidatedPCGReads::kSummaryCost - 1);
    reads.insert(kept.root, kept.data, marker());

    reads.insert(big.root, big.data, marker());
    EXPECT_EQ(reads.lookup(big.root, big.data), nullptr);
    // The size of a new entry has to be tested against the whole limit before anything is dropped;
    // otherwise a hopeless insert would throw away the useful entry.
    EXPECT_NE(reads.lookup(kept.root, kept.data), nullptr);
    EXPECT_EQ(reads.cost(), costOf(kept, 1));
    // The default limit is 96 MiB: 96 * 1,048,576 = 100,663,296.
    EXPECT_EQ(ValidatedPCGReads().limit(), 100'663'296u);
}

TEST(PCGReadScope, NestedScopesShareTheOuterMemoAndNothingOutlivesTheOuter) {
    EXPECT_EQ(PCGReadScope::current(), nullptr);
    {
        PCGReadScope outer;
        EXPECT_EQ(PCGReadScope::current(), &outer.reads());
        {
            PCGReadScope inner;
            // An inner scope binds no memo of its own, and its end must leave the outer binding in
            // place, which the check after the block confirms.
            EXPECT_EQ(&inner.reads(), &outer.reads());
            EXPECT_EQ(PCGReadScope::current(), &outer.reads());
        }
        EXPECT_EQ(PCGReadScope::current(), &outer.reads());

        ValidatedPCGReads* seenByWorker = nullptr;
        // Starts non-null, and the worker's variable null, so that each expected value can only
        // come from its thread having run.
        ValidatedPCGReads* seenByStranger = &outer.reads();
        // The capture is evaluated here, on the thread that has the scope, and not inside the
        // worker. The binding then installs that context for the worker's lifetime.
        std::thread worker([&, context = TaskContext::capture()] {
            const TaskContext::Binding binding(context);
            seenByWorker = PCGReadScope::current();
        });
        // No context is handed over, so this thread sees no memo: the binding belongs to a thread
        // and is not global.
        std::thread stranger([&] { seenByStranger = PCGReadScope::current(); });
        // Both threads must end before their results are read and before the outer scope, which
        // owns the memo, is left.
        worker.join();
        stranger.join();
        EXPECT_EQ(seenByWorker, &outer.reads());
        EXPECT_EQ(seenByStranger, nullptr);
    }
    EXPECT_EQ(PCGReadScope::current(), nullptr);
    PCGReadScope next;
    EXPECT_EQ(next.reads().cost(), 0u); // a fresh memo for the next operation
}

TEST(PCGReadScope, SetListReadsGoThroughTheBoundMemo) {
    const ValidatedFile file = parseValidated(PCGFixture::minimal());
    PCGReadScope scope;
    ValidatedPCGReads& reads = scope.reads();

    const std::vector<PCGSlotSummary> first = PCGSetListReader::read(file.root, file.data);
    const auto stored = reads.lookup(file.root, file.data);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, first);
    // This entry was made from bytes that no remembered file holds, so it is charged for the file
    // as well as for its 16,384 summaries.
    EXPECT_EQ(reads.cost(), file.data.size() + 16'384 * ValidatedPCGReads::kSummaryCost);
    EXPECT_EQ(PCGSetListReader::read(file.root, file.data), first);
    EXPECT_EQ(reads.lookup(file.root, file.data), stored); // the second read stored nothing new
}

TEST(PCGReadScope, ARememberedTreeAndBytesAreNotDecodedAgain) {
    // A file that fails validation, remembered as if it had passed: only a read that trusts the memo
    // can succeed on it.
    PCGFixture fixture = PCGFixture::minimal();
    fixture.setSlotControl(0, 0, FixtureSlotControl{.kind = 3}.bytes());
    const ValidatedFile file = parseValidated(fixture);
    PCGReadScope scope;
    scope.reads().insert(file.root, file.data, marker());

    // Validation looks in the memo too: the bad slot control would make it throw if it decoded
    // this file.
    EXPECT_NO_THROW(PCGSetListReader::validate(file.root, file.data));
    EXPECT_EQ(PCGSetListReader::read(file.root, file.data), marker());

    PCGChunk otherTree = file.root;
    // One changed header byte in the tree is enough to miss the entry. The real decoding then runs
    // and meets the bad slot control.
    otherTree.headerBytes[0] = 1;
    EXPECT_THROW(PCGSetListReader::validate(otherTree, file.data), PCGSetListError);
}

TEST(PCGReadScope, ValidationAndFailedReadsStoreNothing) {
    const ValidatedFile valid = parseValidated(PCGFixture::minimal());
    PCGFixture broken = PCGFixture::minimal();
    broken.corruptChecksum("SBK1");
    const ValidatedFile invalid = parseValidated(broken);
    PCGReadScope scope;

    // Validation yields no summaries to keep, so it may use an entry but does not create one.
    PCGSetListReader::validate(valid.root, valid.data);
    EXPECT_EQ(scope.reads().lookup(valid.root, valid.data), nullptr);
    EXPECT_THROW(PCGSetListReader::read(invalid.root, invalid.data), PCGSetListError);
    // Zero covers both calls above: neither the validated file nor the failed read has left a
    // charge behind.
    EXPECT_EQ(scope.reads().cost(), 0u);

    // A read after the validation decodes and stores.
    EXPECT_EQ(PCGSetListReader::read(valid.root, valid.data).size(), 16'384u);
    EXPECT_NE(scope.reads().lookup(valid.root, valid.data), nullptr);
}

TEST(PCGReadScope, WithoutABoundMemoEveryReadDecodes) {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.setSlotControl(0, 0, FixtureSlotControl{.kind = 3}.bytes());
    const ValidatedFile file = parseValidated(fixture);
    {
        PCGReadScope scope;
        // The entry dies with this scope. The calls after the block would succeed on it if the
        // memo, or its binding, lived on.
        scope.reads().insert(file.root, file.data, marker());
    }
    EXPECT_THROW(PCGSetListReader::validate(file.root, file.data), PCGSetListError);
    EXPECT_THROW(PCGSetListReader::read(file.root, file.data), PCGSetListError);
}

// Makes a separate object with equal contents, so that tests can tell a hit on the remembered
// object from one on an equal copy.
std::shared_ptr<const PCGFile> shared(const ValidatedFile& file) {
    return std::make_shared<const PCGFile>(PCGFile{file.data, file.root});
}

TEST(ValidatedPCGReads, SummariesOfARememberedFileShareItsBytes) {
    ValidatedPCGReads reads;
    const ValidatedFile parsed = tinyFile(40, 1);
    const std::shared_ptr<const PCGFile> file = shared(parsed);
    // The key is matched as a whole string: "1:3" finds nothing although it differs from "1:2" in
    // one character.
    reads.insertFile("1:2", file);
    EXPECT_EQ(reads.file("1:2").get(), file.get());
    EXPECT_EQ(reads.file("1:3"), nullptr);

    reads.insert(file->root, file->data, marker(2));
    EXPECT_EQ(reads.cost(), 2 * ValidatedPCGReads::kSummaryCost); // the bytes are the file memo's
    EXPECT_EQ(reads.lookup(file->root, file->data)->size(), 2u);
    EXPECT_EQ(reads.lookup(parsed.root, parsed.data)->size(), 2u); // an equal copy is found too
    // Equal bytes held elsewhere are copied, as ever.
    reads.insert(parsed.root, parsed.data, marker(3));
    // An equal entry is already there, so this insert adds nothing. A new one would have added the
    // file size and three summaries to the cost.
    EXPECT_EQ(reads.cost(), 2 * ValidatedPCGReads::kSummaryCost);
}

TEST(ValidatedPCGReads, ForgettingTheFilesForgetsTheSummariesThatShareThem) {
    const std::shared_ptr<const PCGFile> first = shared(tinyFile(100, 1));
    const std::shared_ptr<const PCGFile> second = shared(tinyFile(100, 2));
    const ValidatedFile copied = tinyFile(50, 3);
    // The second argument limits the remembered files, apart from the summaries. At one byte less
    // than both sizes together, either file fits alone but not the two at once.
    ValidatedPCGReads reads(ValidatedPCGReads::kLimit, first->data.size() + second->data.size() - 1);
    reads.insertFile("first", first);
    // These summaries refer to the bytes of the remembered file, while the next insert has to keep
    // bytes of its own. That difference decides which of them survives below.
    reads.insert(first->root, first->data, marker());
    reads.insert(copied.root, copied.data, marker());

    const std::shared_ptr<const PCGFile> tooBig = shared(tinyFile(400, 4));
    reads.insertFile("big", tooBig);
    EXPECT_EQ(reads.file("big"), nullptr);
    // A file above the limit by itself is turned away before anything is dropped, as with
    // summaries.
    EXPECT_EQ(reads.file("first").get(), first.get());

    reads.insertFile("second", second);
    EXPECT_EQ(reads.file("first"), nullptr);
    EXPECT_EQ(reads.file("second").get(), second.get());
    // The test still holds the first file, so the miss comes from the memo having dropped the
    // entry, not from the object being gone.
    EXPECT_EQ(reads.lookup(first->root, first->data), nullptr);
    EXPECT_NE(reads.lookup(copied.root, copied.data), nullptr);
    // Only the entry with its own bytes is still charged, and its file size counts in full.
    EXPECT_EQ(reads.cost(), costOf(copied, 1));
}

namespace fs = std::filesystem;

// Replaces the whole mode rather than adding to it, so group and others lose their rights too.
// Passing false gives the owner write access back, which a rewrite needs.
void makeReadOnly(const fs::path& file, bool readOnly = true) {
    fs::permissions(file, readOnly ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
}

TEST(PCGReadScope, AReadOnlyFileIsReadOncePerOperation) {
    const test::VolumeTrustOverride trusted(true);
    const test::TemporaryDirectory folder;
    const fs::path path = PCGFixture::minimal().write(folder.path(), "Bank.PCG");
    makeReadOnly(path);
    const PCGFile plain = PCGChunkReader::read(path);

    // Declared outside the scope to keep the first file alive. Once freed, its address could be
    // reused by the next read and the last comparison would mean nothing.
    std::shared_ptr<const PCGFile> first;
    {
        const PCGReadScope scope;
        first = PCGChunkReader::readShared(path);
        EXPECT_EQ(first->data, plain.data);
        EXPECT_EQ(first->root, plain.root);
        EXPECT_EQ(PCGChunkReader::readShared(path).get(), first.get());
        // The summaries of the remembered file are found by address and cost no second copy of it.
        const auto slots = PCGSetListReader::readShared(first->root, first->data);
        EXPECT_EQ(PCGSetListReader::readShared(first->root, first->data).get(), slots.get());
        // Unlike a read from loose bytes, there is no file size in this sum: the summaries use the
        // bytes that the file memo already holds.
        EXPECT_EQ(scope.reads().cost(), 16'384 * ValidatedPCGReads::kSummaryCost);
    }
    const PCGReadScope next;
    EXPECT_NE(PCGChunkReader::readShared(path).get(), first.get()); // a fresh memo for the next operation
}

// Within an operation a file on a trusted volume is read once, writable or not: its stamp shows any
// change. Without a scope, or on a volume whose stamps prove nothing, every call reads it afresh.
TEST(PCGReadScope, AFileIsReadOnceOnlyWhereItsStampShowsEveryChange) {
    struct Case {
        const char* name;
        bool readOnly;
        bool trustedVolume;
        bool scope;
        bool readOnce;
    };
    for (const Case& each :
         {Case{"read-only", true, true, true, true}, Case{"writable", false, true, true, true},
          Case{"untrusted volume", true, false, true, false}, Case{"no scope", true, true, false, false}}) {
        SCOPED_TRACE(each.name);
        const test::VolumeTrustOverride trust(each.trustedVolume);
        const test::TemporaryDirectory folder;
        const fs::path path = PCGFixture::minimal().write(folder.path(), "Bank.PCG");
        makeReadOnly(path, each.readOnly);
        // Lets a row run without a scope, yet keeps a scope bound until the end of the round.
        // Being declared last, it is destroyed before the folder and the volume override.
        std::optional<PCGReadScope> scope;
        if (each.scope) {
            scope.emplace();
        }
        const auto first = PCGChunkReader::readShared(path);
        const auto second = PCGChunkReader::readShared(path);
        // Both results are alive here, so equal addresses mean one shared read and different ones
        // mean two.
        EXPECT_EQ(first.get() == second.get(), each.readOnce);
        EXPECT_EQ(first->data, second->data);
    }
}

// A remembered file's banks are listed once per operation; a file the memo does not hold, or no longer
// holds, gets a list of its own each time, since its address may come to stand for another file.
TEST(PCGReadScope, ARememberedFileListsItsBanksOnce) {
    const test::VolumeTrustOverride trusted(true);
    const test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(17).addProgramBank(30, PCGProgramEngine::exi).addCombiBank(13);
    const fs::path path = fixture.write(folder.path(), "Bank.PCG");
    makeReadOnly(path);
    // Read before any scope exists, as the reference that the remembered list must equal.
    const PCGBankInventory plain = PCGBankInventory::read(path);
    {
        const PCGReadScope scope;
        const auto file = PCGChunkReader::readShared(path);
        const auto banks = PCGBankInventory::readShared(*file, path);
        EXPECT_EQ(*banks, plain);
        EXPECT_EQ(PCGBankInventory::readShared(*file, path).get(), banks.get());

        const PCGFile copy = *file; // equal, but not the remembered object
        EXPECT_NE(PCGBankInventory::readShared(copy, path).get(), banks.get());
        // Asking for the copy's list must not have stored it. The memo goes by the object's
        // address, and this copy ends with the block.
        EXPECT_EQ(scope.reads().inventory(copy), nullptr);
    }
    const PCGFile unscoped = PCGChunkReader::read(path);
    // Both temporary lists live until the comparison is done, so different addresses really mean
    // two lists.
    EXPECT_NE(PCGBankInventory::readShared(unscoped, path).get(),
              PCGBankInventory::readShared(unscoped, path).get());

    // Forgetting the files forgets their lists.
    const std::shared_ptr<const PCGFile> first = shared(tinyFile(100, 1));
    // Room for the first file and one byte more, so the second file, of equal size, pushes it out.
    ValidatedPCGReads reads(ValidatedPCGReads::kLimit, first->data.size() + 1);
    reads.insertFile("first", first);
    // The list does not describe this tiny file. The memo keeps what it is given for the object,
    // so any list serves here.
    reads.insertInventory(*first, std::make_shared<const PCGBankInventory>(plain));
    EXPECT_NE(reads.inventory(*first), nullptr);
    reads.insertFile("second", shared(tinyFile(100, 2)));
    EXPECT_EQ(reads.inventory(*first), nullptr);
}

TEST(PCGReadScope, AFileChangedSinceItWasRememberedIsReadAgain) {
    const test::VolumeTrustOverride trusted(true);
    const test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    const fs::path path = fixture.write(folder.path(), "Bank.PCG");
    makeReadOnly(path);
    const PCGReadScope scope;
    const auto before = PCGChunkReader::readShared(path);

    // Rewriting the file means making it writable first, which its identity records.
    makeReadOnly(path, false);
    fixture.addProgramBank(17).setProgramName(17, 0, "Changed");
    // The new bank makes the contents differ from those remembered under the same path, so a stale
    // answer would fail the checks below.
    test::writeFixtureFile(path, fixture.bytes());
    makeReadOnly(path);
    const auto after = PCGChunkReader::readShared(path);
    EXPECT_EQ(after->data, fixture.bytes());
    EXPECT_NE(after->data, before->data);
    // The new version is remembered in its turn: the change costs one more read, not one for each
    // later call.
    EXPECT_EQ(PCGChunkReader::readShared(path).get(), after.get());
}

} // namespace
} // namespace tessaro
