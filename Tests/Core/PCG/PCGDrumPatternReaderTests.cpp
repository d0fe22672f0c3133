/*
 * Checks the drum pattern container in both directions: PCGDrumPatternReader::encode turns a set
 * keyed by pattern number into bytes, and read turns bytes or a file back into the set. The
 * container DPI1 holds a number list DPN1, the pattern headers DPD1 and a container DPS1 with one
 * DPV1 of events per pattern, and these parts must agree with each other. Fixture helpers write
 * the same layout independently, and the refusal tests damage it one point at a time. Bad input to
 * read gives unsupportedLayout, a set that encode cannot store gives invalidReference. The last
 * test covers hasResourceEvents on raw event bytes.
 */
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGDrumPatternReader.h"
#include "Samples/SampleReadError.h"
#include "Support/Bytes.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::FixtureChunk;
using test::FixtureDrumPattern;
using test::PCGFixture;
using SampleReadCase = SampleReadError::Case;

FixtureDrumPattern fixturePattern(int number, std::size_t events, std::uint8_t seed) {
    return {number, test::drumPatternHeader(seed), test::drumPatternEvents(events, 1, seed)};
}

// Takes the same header and event bytes as fixturePattern for an equal count and seed, so a set
// built from these can be compared with one read from fixture bytes.
PCGDrumPattern pattern(std::size_t events, std::uint8_t seed) {
    return {test::drumPatternHeader(seed), test::drumPatternEvents(events, 1, seed)};
}

std::uint32_t wordAt(const Bytes& bytes, std::size_t offset) {
    return BigEndian::u32(bytes, offset);
}

TEST(PCGDrumPatternReader, EncodesAnEmptySetAsTheSeventyTwoBytesOfAnEmptyContainer) {
    const Bytes encoded = PCGDrumPatternReader::encode({});
    // Size 60 is the two leaves of 24 bytes each plus the 12-byte header of DPS1; with the
    // container's own header that makes 72. The last kept byte of each leaf is its payload sum, 2
    // for DPN1 and 32 for DPD1, and containers carry 0 there.
    const Bytes expected = {
        'D', 'P', 'I', '1', 0, 0, 0, 60, 0, 0, 4, 0, // container, size 60
        'D', 'P', 'N', '1', 0, 0, 0, 12, 0, 0, 1, 2,  0, 0, 0, 0, 0, 0, 0, 2,  0, 0, 0, 0, // 0, 2, 0
        'D', 'P', 'D', '1', 0, 0, 0, 12, 0, 0, 1, 32, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 0, // 0, 32, 0
        'D', 'P', 'S', '1', 0, 0, 0, 0,  0, 0, 4, 0};                                      // empty container
    EXPECT_EQ(encoded, expected);
    EXPECT_EQ(encoded.size(), PCGDrumPatternReader::kEmptyContainerBytes);
    EXPECT_TRUE(PCGDrumPatternReader::read(encoded).empty());
    EXPECT_EQ(test::drumPatternBytes({}), expected);
}

TEST(PCGDrumPatternReader, EncodesPatternsInNumberOrder) {
    // The keys are listed out of order and include an empty pattern, so both the sorting and the
    // block without events are exercised.
    const PCGDrumPatternSet patterns = {{7, pattern(2, 70)}, {3, pattern(1, 30)}, {0, pattern(0, 0)}};
    const Bytes encoded = PCGDrumPatternReader::encode(patterns);

    // "DPN1" at 12: its three words, then the numbers 0, 3, 7 as 16-bit values.
    const Bytes numbers(encoded.begin() + 36, encoded.begin() + 42);
    EXPECT_EQ(numbers, (Bytes{0x00, 0x00, 0x00, 0x03, 0x00, 0x07}));
    // The first "DPV1" behind "DPN1" (30 bytes), "DPD1" (24 + 96) and the "DPS1" header belongs to 0, with a
    // payload of its three words only; the next one to 3.
    const std::size_t first = 12 + 30 + 120 + 12;
    EXPECT_EQ(std::string(encoded.begin() + first, encoded.begin() + first + 4), "DPV1");
    EXPECT_EQ(wordAt(encoded, first + 4), 12u);
    // The three words of a DPV1 are event count, event size and pattern number, which puts the
    // count 12 bytes and the number 20 bytes after the tag.
    EXPECT_EQ(wordAt(encoded, first + 12), 0u);
    EXPECT_EQ(wordAt(encoded, first + 20), 0u);
    // An empty pattern still takes 24 bytes, the chunk header and the three words, so the block of
    // pattern 3 starts at first + 24.
    EXPECT_EQ(wordAt(encoded, first + 24 + 12), 1u); // event count of pattern 3
    EXPECT_EQ(wordAt(encoded, first + 24 + 20), 3u);

    // The independent fixture writer gives the same bytes for the same patterns in ascending order, and
    // reading gives the set back, the empty pattern with empty events.
    EXPECT_EQ(encoded, test::drumPatternBytes(
                           {fixturePattern(0, 0, 0), fixturePattern(3, 1, 30), fixturePattern(7, 2, 70)}));
    const PCGDrumPatternSet read = PCGDrumPatternReader::read(encoded);
    EXPECT_EQ(read, patterns);
    EXPECT_TRUE(read.at(0).events.empty());
}

TEST(PCGDrumPatternReader, ReadsTheLargestSetAndEveryNumber) {
    PCGDrumPatternSet patterns;
    // Event counts cycle through 0 to 4. The seed wraps at 256, but numbers that share a seed
    // differ in event count: 0, 256 and 512 hold 0, 1 and 2 events, so mixing them up would show.
    for (int number = 0; number <= 999; ++number) {
        patterns.emplace(number,
                         pattern(static_cast<std::size_t>(number % 5), static_cast<std::uint8_t>(number)));
    }
    EXPECT_EQ(PCGDrumPatternReader::read(PCGDrumPatternReader::encode(patterns)), patterns);
}

struct BrokenChunk {
    std::string what;
    std::function<Bytes()> build;
};

// The change is made on the fixture tree before it is serialised, inside a PCG1 root because
// serializePCG writes a whole file. Cutting off 16 + 12 bytes leaves the container alone, the form
// that read(bytes) takes. The default patterns are 2 with two events and 5 with one; the
// replacement chunks below rely on those numbers and counts.
Bytes withChunk(const std::function<void(FixtureChunk&)>& change,
                const std::vector<FixtureDrumPattern>& patterns = {fixturePattern(2, 2, 20),
                                                                   fixturePattern(5, 1, 50)}) {
    FixtureChunk chunk = test::drumPatternChunk(patterns);
    change(chunk);
    Bytes out = test::serializePCG(FixtureChunk::node("PCG1", {chunk}));
    return Bytes(out.begin() + 16 + 12, out.end()); // without the file header and the root's header
}

// Keeps the numbers in the order given, which lets the cases below write duplicates and descending
// lists that a PCGDrumPatternSet could not hold.
Bytes numbered(std::vector<int> numbers) {
    std::vector<FixtureDrumPattern> patterns;
    for (const int number : numbers) {
        patterns.push_back(fixturePattern(number, 1, static_cast<std::uint8_t>(number)));
    }
    return test::drumPatternBytes(patterns);
}

TEST(PCGDrumPatternReader, RefusesEveryDepartureFromTheLayout) {
    // Each entry aims at one rule, so the rest of its container should stay consistent; otherwise
    // an earlier check could refuse it and the intended rule would go untested.
    const std::vector<BrokenChunk> cases = {
        {"a number-list sum off by one",
         [] { return withChunk([](FixtureChunk& c) { ++c.find("DPN1")->keptBytes[3]; }); }},
        {"a header byte changed without its sum",
         [] { return withChunk([](FixtureChunk& c) { c.find("DPD1")->payload[20] ^= 0x40; }); }},
        {"an event byte changed without its sum",
         [] { return withChunk([](FixtureChunk& c) { c.find("DPV1", 1)->payload[13] ^= 0x80; }); }},
        {"numbers 5, 5",
         [] {
             return numbered({5, 5});
         }},
        {"numbers 9, 4",
         [] {
             return numbered({9, 4});
         }},
        {"number 1,000", [] { return numbered({1000}); }},
        {"one byte after DPS1",
         [] {
             Bytes bytes = test::drumPatternBytes({fixturePattern(2, 1, 2)});
             bytes.push_back(0);
             // The size field is raised along with the extra byte, so the container still spans
             // the buffer and the refusal has to come from the stray byte behind DPS1.
             BigEndian::putU32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 12));
             return bytes;
         }},
        {"one DPV1 more than numbers",
         [] {
             return withChunk([](FixtureChunk& c) {
                 // An empty block numbered 6 follows those of 2 and 5, though DPN1 lists just two
                 // numbers.
                 c.find("DPS1")->children.push_back(test::drumPatternLeaf("DPV1", {0, 8, 6}));
             });
         }},
        {"one DPV1 fewer than numbers",
         [] { return withChunk([](FixtureChunk& c) { c.find("DPS1")->children.pop_back(); }); }},
        {"an event count past the end of its DPV1",
         [] {
             return withChunk([](FixtureChunk& c) {
                 // Two events of 8 bytes need 16, but 8 are present. Event size 8 and pattern
                 // number 5 stay right, so the count alone is wrong.
                 c.find("DPS1")->children.back() = test::drumPatternLeaf("DPV1", {2, 8, 5}, Bytes(8, 1));
             });
         }},
        {"a DPV1 of another pattern number",
         [] {
             return withChunk([](FixtureChunk& c) {
                 // Count and size match the 8 bytes; the number 6 disagrees with the 5 that DPN1
                 // lists at this place.
                 c.find("DPS1")->children.back() = test::drumPatternLeaf("DPV1", {1, 8, 6}, Bytes(8, 1));
             });
         }},
        {"an event size of 4",
         [] {
             return withChunk([](FixtureChunk& c) {
                 // Two events of 4 bytes fill the 8 bytes exactly, so a plain length check would
                 // pass and the event size itself has to be compared with 8.
                 c.find("DPS1")->children.back() = test::drumPatternLeaf("DPV1", {2, 4, 5}, Bytes(8, 1));
             });
         }},
        {"a header count that differs from the numbers",
         [] {
             // The count says 3 while the 64 bytes hold two headers of 32, matching the two
             // numbers in DPN1.
             return withChunk([](FixtureChunk& c) {
                 *c.find("DPD1") = test::drumPatternLeaf("DPD1", {3, 32, 0}, Bytes(64, 0));
             });
         }},
        {"a header of 31 bytes",
         [] {
             // Two headers of 31 bytes give the 62 bytes present, so the block is consistent in
             // itself and fails on the fixed header size of 32.
             return withChunk([](FixtureChunk& c) {
                 *c.find("DPD1") = test::drumPatternLeaf("DPD1", {2, 31, 0}, Bytes(62, 0));
             });
         }},
        {"a number list with a non-zero third word",
         [] {
             // The numbers 2 and 5 and the first two words are as usual, which leaves the third
             // word as the difference.
             return withChunk([](FixtureChunk& c) {
                 *c.find("DPN1") = test::drumPatternLeaf("DPN1", {2, 2, 1}, Bytes{0, 2, 0, 5});
             });
         }},
        {"a leaf marked as container",
         [] { return withChunk([](FixtureChunk& c) { c.find("DPN1")->keptBytes[2] = 0x04; }); }},
        {"a container marked as leaf",
         [] { return withChunk([](FixtureChunk& c) {
                  c.find("DPS1")->keptBytes = {0, 0, 1, 0};
              }); }},
        {"DPD1 and DPN1 swapped",
         [] { return withChunk([](FixtureChunk& c) { std::swap(c.children[0], c.children[1]); }); }},
        {"a DPV1 reaching past DPS1",
         [] { return withChunk([](FixtureChunk& c) { c.find("DPV1", 1)->sizeOverride = 40; }); }},
        {"a container size one short of the buffer",
         [] {
             Bytes bytes = numbered({2, 5});
             // Here the buffer stays whole and the size field shrinks by one, so the mismatch runs
             // the other way from the stray byte case above.
             BigEndian::putU32(bytes, 4, BigEndian::u32(bytes, 4) - 1);
             return bytes;
         }},
        {"another tag",
         [] {
             Bytes bytes = test::drumPatternBytes({});
             bytes[3] = '2';
             return bytes;
         }},
        {"71 bytes",
         [] {
             // An empty container takes 72 bytes, the least a container can have, so 71 is the
             // nearest length below it.
             Bytes bytes = test::drumPatternBytes({});
             bytes.pop_back();
             return bytes;
         }},
    };
    for (const BrokenChunk& broken : cases) {
        SCOPED_TRACE(broken.what);
        const Bytes bytes = broken.build();
        test::expectErrorCase<SampleReadError>([&] { PCGDrumPatternReader::read(bytes); },
                                               SampleReadCase::unsupportedLayout);
    }
}

TEST(PCGDrumPatternReader, RefusesToEncodeWhatTheLayoutCannotHold) {
    // Numbers 0 to 1,000 make 1,001 entries. The keys of a map are distinct, so a set this large
    // necessarily has one outside 0 to 999.
    PCGDrumPatternSet tooMany;
    for (int number = 0; number <= 1000; ++number) {
        tooMany.emplace(number, pattern(0, 0));
    }
    const std::vector<std::pair<std::string, PCGDrumPatternSet>> cases = {
        {"key 1,000", {{1000, pattern(1, 1)}}},
        {"key -1", {{-1, pattern(1, 1)}}},
        {"a 31-byte header", {{4, {Bytes(31, 0), Bytes(8, 1)}}}},
        {"12 bytes of events", {{4, {Bytes(32, 0), Bytes(12, 1)}}}},
        {"1,001 patterns", tooMany},
    };
    for (const auto& [what, patterns] : cases) {
        SCOPED_TRACE(what);
        // C++17 does not let a lambda capture a structured binding by name, so the init-capture
        // binds a reference to it explicitly.
        test::expectErrorCase<SampleReadError>(
            [&, &patterns = patterns] { PCGDrumPatternReader::encode(patterns); },
            SampleReadCase::invalidReference);
    }
}

TEST(PCGDrumPatternReader, ReadsTheOneContainerBesideTheBanksOfAFile) {
    test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal().addProgramBank(17);
    fixture.addChunk("PCG1", test::drumPatternChunk({fixturePattern(12, 3, 9)}));
    const auto path = fixture.write(folder.path());
    const PCGDrumPatternSet expected = {{12, pattern(3, 9)}};
    EXPECT_EQ(PCGDrumPatternReader::read(path), expected);

    const PCGFile file = PCGChunkReader::read(path);
    // Comparing addresses shows that container returns a reference into the tree and not a copy,
    // so file has to outlive its use. The chunk was added last and is therefore the root's last
    // child.
    EXPECT_EQ(&PCGDrumPatternReader::container(file.root), &file.root.children.back());
    EXPECT_EQ(PCGDrumPatternReader::read(file.data, file.root), expected);
}

TEST(PCGDrumPatternReader, RefusesAFileWithoutOrWithMoreThanOneContainer) {
    test::TemporaryDirectory folder;
    const FixtureChunk patterns = test::drumPatternChunk({fixturePattern(1, 1, 1)});
    // Two conditions have to hold: one container in the whole tree, and that one a direct child of
    // the root. The third case has a well-placed container and fails on the nested extra; the
    // fourth has a single one and fails on its place.
    const std::vector<std::pair<std::string, std::function<void(PCGFixture&)>>> cases = {
        {"none", [](PCGFixture&) {}},
        {"two beside the banks",
         [&](PCGFixture& f) {
             f.addChunk("PCG1", patterns);
             f.addChunk("PCG1", patterns);
         }},
        {"one beside the banks and one inside a nested root",
         [&](PCGFixture& f) {
             f.addChunk("PCG1", patterns);
             f.addChunk("PCG1", FixtureChunk::node("PCG1", {patterns}));
         }},
        {"only one, inside a nested root",
         [&](PCGFixture& f) { f.addChunk("PCG1", FixtureChunk::node("PCG1", {patterns})); }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        PCGFixture fixture = PCGFixture::minimal();
        change(fixture);
        const auto path = fixture.write(folder.path());
        test::expectErrorCase<SampleReadError>([&] { PCGDrumPatternReader::read(path); },
                                               SampleReadCase::unsupportedLayout);
        // The same file goes through container as well, since callers can reach it without read
        // and must get the same refusal.
        const PCGFile file = PCGChunkReader::read(path);
        test::expectErrorCase<SampleReadError>([&] { PCGDrumPatternReader::container(file.root); },
                                               SampleReadCase::unsupportedLayout);
    }
}

TEST(PCGDrumPatternReader, RefusesAContainerOutsideTheBytesGiven) {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addChunk("PCG1", test::drumPatternChunk({fixturePattern(1, 1, 1)}));
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);
    // The tree comes from the full data while the buffer is cut inside the container, so offset
    // and size from the tree must be checked against the bytes passed.
    for (const Bytes& cut : test::cutsInside(data, PCGDrumPatternReader::container(root))) {
        test::expectErrorCase<SampleReadError>([&] { PCGDrumPatternReader::read(cut, root); },
                                               SampleReadCase::unsupportedLayout);
    }
}

struct EventCase {
    std::string what;
    Bytes events;
    bool resource;
};

// The type is byte 0 and the sub-code byte 5 of the 8 bytes; the 9s fill positions that should not
// affect the result.
Bytes event(std::uint8_t type, std::uint8_t subCode = 0x7F) {
    return {type, 9, 9, 9, 9, subCode, 9, 9};
}

Bytes joined(std::initializer_list<Bytes> events) {
    Bytes all;
    for (const Bytes& one : events) {
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

TEST(PCGDrumPattern, TellsProgramAndBankChangesAndUnknownEventsApart) {
    // Types outside the plain list count as resource events, as types 0 and 2 show. Type 11
    // depends on its sub-code: 0x00 and 0x20 count, 0x10 and the default 0x7F do not. A cut-off
    // last event is still judged by its type, so the single byte 2 counts, whereas a type 11 of
    // five bytes ends before index 5 and does not.
    const std::vector<EventCase> cases = {
        {"no events", {}, false},
        {"types 1 and 14 only", joined({event(1), event(14), event(1)}), false},
        {"every plain type",
         joined({event(1), event(3), event(9), event(10), event(11), event(13), event(14)}), false},
        {"one event of type 2", joined({event(1), event(2)}), true},
        {"type 0", event(0), true},
        {"type 11 with sub-code 0x20", event(11, 0x20), true},
        {"type 11 with sub-code 0x00", event(11, 0x00), true},
        {"type 11 with sub-code 0x10", event(11, 0x10), false},
        {"sub-code 0x20 on another type", event(13, 0x20), false},
        {"a last type-11 event of five bytes, its sub-code missing",
         joined({event(1), Bytes{11, 0, 0, 0, 0}}), false},
        {"a last event of one byte of type 2", joined({event(1), Bytes{2}}), true},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly as many bytes as the events: anything read beyond them is caught by the sanitizers.
        const PCGDrumPattern subject{Bytes(32, 0), c.events};
        EXPECT_EQ(subject.hasResourceEvents(), c.resource);
    }
}

} // namespace
} // namespace tessaro
