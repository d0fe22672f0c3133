#include "Support/AtomicFile.h"
#include "Support/Base64.h"
#include "Support/Bytes.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/Latin1.h"
#include "Support/ParallelWork.h"
#include "Support/PartitionedHashSet.h"
#include "Support/SHA256.h"
#include "Support/ScratchMemory.h"
#include "Support/TaskLocal.h"
#include "Support/Text.h"
#include "Support/UUID.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaro {
namespace {

TEST(Bytes, BigEndianReadsAndWritesAndRefusesOutOfBounds) {
    Bytes bytes(6, 0);
    BigEndian::putU32(bytes, 1, 0x00020003);
    EXPECT_EQ(BigEndian::u32(bytes, 1), 0x00020003u);
    EXPECT_EQ(BigEndian::u16(bytes, 2), 0x0200u);
    EXPECT_THROW(BigEndian::u32(bytes, 3), std::out_of_range);
    EXPECT_THROW(slice(bytes, 7, 0), std::out_of_range);
    EXPECT_TRUE(fits(6, 6, 0));
    EXPECT_FALSE(fits(6, 1, SIZE_MAX)); // no overflow on huge counts
    EXPECT_EQ(hexLower(Bytes{0x00, 0xAB, 0x7f}), "00ab7f");
}

TEST(Latin1, DecodesEncodesAndRefusesCharactersOutsideIt) {
    const Bytes bytes{'G', 0xE4, 'r', 0xDF, 0xA0};
    EXPECT_EQ(Latin1::decode(bytes), "G\u00e4r\u00df\u00a0");
    EXPECT_EQ(Latin1::encode("G\u00e4r\u00df\u00a0"), bytes);
    EXPECT_EQ(Latin1::encode("\u20ac"), std::nullopt);   // euro sign
    EXPECT_EQ(Latin1::encode("\xff\xfe"), std::nullopt); // malformed UTF-8
    // ASCII is taken as it is; a character beyond it anywhere, also past the first eight bytes, is not.
    const std::string ascii = "Samples/B0000001.KSC\x7f";
    EXPECT_EQ(Latin1::encode(ascii), Bytes(ascii.begin(), ascii.end()));
    Bytes accented(ascii.begin(), ascii.end());
    accented.push_back(0xE4);
    EXPECT_EQ(Latin1::encode(ascii + "\u00e4"), accented);
    EXPECT_EQ(Latin1::encode(ascii + "\xc3"), std::nullopt); // cut off in a character
}

TEST(Latin1, DecodesLongTextsWithCharactersBeyondASCIIAnywhere) {
    // Texts are decoded in words of eight bytes: every length around the word size, with one or two
    // characters from 0x80 on at every place (the first, the last, across a word's end).
    for (std::size_t length = 1; length <= 26; ++length) {
        for (std::size_t place = 0; place < length; ++place) {
            Bytes bytes(length, 'a');
            std::string expected(length, 'a');
            bytes[place] = 0xFF;
            expected.replace(place, 1, "\u00ff");
            EXPECT_EQ(Latin1::decode(bytes), expected) << length << " bytes, 0xFF at " << place;
            if (place + 1 < length) {
                bytes[place + 1] = 0x80;
                expected.replace(place + 2, 1, "\u0080");
                EXPECT_EQ(Latin1::decode(bytes), expected) << length << " bytes, 0xFF 0x80 at " << place;
            }
        }
    }
    EXPECT_EQ(Latin1::decode(Bytes(17, 0xE9)).size(), 34U);
    EXPECT_EQ(Latin1::decodeField(Bytes(512, 'x')), std::string(512, 'x')); // no zero byte: the whole field
}

TEST(Latin1, FieldsDecodedIntoARoomEndAtTheirZeroByteAnywhere) {
    // Fields are copied in blocks of 16 bytes while a block holds neither a zero byte nor a character from
    // 0x80 on: every length around two blocks, with a zero byte or such a character at every place (or none),
    // decodes as decodeField does and stays within the room of twice the field's size.
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t place = 0; place <= length; ++place) {
            for (const std::uint8_t mark : {std::uint8_t{0}, std::uint8_t{0xE9}}) {
                Bytes field(length, 'a');
                if (place < length) {
                    field[place] = mark;
                }
                std::string room(2 * length + 1, '#');
                const std::size_t written = Latin1::decodeFieldTo(field, room.data());
                EXPECT_EQ(room.substr(0, written), Latin1::decodeField(field))
                    << length << " bytes, " << int{mark} << " at " << place;
                EXPECT_EQ(room.back(), '#') << length << " bytes, " << int{mark} << " at " << place;
            }
        }
    }
    // A character from 0x80 on and the zero byte in one block, in either order, or in blocks of their own.
    for (const std::size_t length : {std::size_t{16}, std::size_t{33}, std::size_t{40}}) {
        for (std::size_t high = 0; high < length; ++high) {
            for (std::size_t end = 0; end < length; ++end) {
                Bytes field(length, 'a');
                field[high] = 0xE9;
                field[end] = 0;
                std::string room(2 * length + 1, '#');
                const std::size_t written = Latin1::decodeFieldTo(field, room.data());
                EXPECT_EQ(room.substr(0, written), Latin1::decodeField(field))
                    << length << " bytes, 0xE9 at " << high << ", zero at " << end;
                EXPECT_EQ(room.back(), '#') << length << " bytes, 0xE9 at " << high << ", zero at " << end;
            }
        }
    }
}

TEST(Latin1, NameFieldsStopAtZeroAndLoseSurroundingSpaces) {
    struct Row {
        Bytes field;
        std::string name;
    };
    const std::vector<Row> rows = {
        {Bytes(24, ' '), ""},
        {{' ', '\t', 'P', 'i', 'a', 0xA0, ' ', 0, 'x'}, "Pia"},
        {{'A', 'b', 'c', 'd', 'e', 0, 'f', 'g'}, "Abcde"},
        {{0xA0, 'K', 0xE4, 's', 'e', 0xA0}, "K\u00e4se"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Latin1::decodeName(row.field), row.name);
        // Compared without decoding, the name matches exactly its own text.
        EXPECT_TRUE(Latin1::nameEquals(row.field, row.name));
        EXPECT_FALSE(Latin1::nameEquals(row.field, row.name + " "));
        if (!row.name.empty()) {
            EXPECT_FALSE(Latin1::nameEquals(row.field, row.name.substr(0, row.name.size() - 1)));
        }
    }
    EXPECT_FALSE(Latin1::nameEquals(Bytes{'K', 0xE4}, "K\xC3"));     // the character cut off
    EXPECT_FALSE(Latin1::nameEquals(Bytes{'K', 0xE4}, "K\xC3\xA5")); // another character
    EXPECT_EQ(Latin1::decodeField(Bytes{' ', 'a', ' ', 0, 'b'}), " a ");
}

TEST(Text, TrimsEverySpaceSeparatorButNoLineBreak) {
    EXPECT_EQ(trimmedSpaces("\u2003\u00a0 Live\t\u3000"), "Live");
    EXPECT_EQ(trimmedSpaces("\nLive\n"), "\nLive\n");
    EXPECT_EQ(trimmedSpaces("  "), "");
    EXPECT_EQ(uppercased("u-ff stra\u00dfe"), "U-FF STRASSE");
    // Plain ASCII upper-cases only a–z, every other character (NUL included) stays; one character beyond
    // ASCII takes the whole text through the full mapping.
    std::string ascii;
    std::string upper;
    for (int character = 0; character < 0x80; ++character) {
        ascii.push_back(static_cast<char>(character));
        upper.push_back(
            static_cast<char>(character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character));
    }
    EXPECT_EQ(uppercased(ascii), upper);
    EXPECT_EQ(uppercased("x.k\u017ff"), "X.KSF");
    // Lower-casing is locale-neutral unless a language is named: Turkish keeps the dotless i apart.
    EXPECT_EQ(lowercased("KLAV\u0130ER IST"), "klavi\u0307er ist");
    EXPECT_EQ(lowercased("KLAV\u0130ER IST", "tr"), "klavier \u0131st");
    EXPECT_EQ(lowercased("\u00c9T\u00c9", "de"), "\u00e9t\u00e9");
}

// A search of sound names must not depend on the interface language: lower-casing in Turkish turns "INIT"
// into "ınıt", which "init" no longer finds. Case folding is the same everywhere.
TEST(Text, ComparesWithoutRegardToCaseTheSameInEveryLanguage) {
    EXPECT_EQ(caseFolded("INIT Prog"), "init prog");
    EXPECT_EQ(caseFolded("Stra\u00dfe"), "strasse");
    EXPECT_TRUE(containsIgnoringCase("INIT PROG", "init"));
    EXPECT_TRUE(containsIgnoringCase("Grand Piano", "PIANO"));
    EXPECT_TRUE(containsIgnoringCase("STRASSE", "stra\u00dfe"));
    EXPECT_TRUE(containsIgnoringCase("Pad", ""));
    EXPECT_FALSE(containsIgnoringCase("Pad", "pad "));
}

TEST(Text, TrimsLineBreaksTooForNamesThatMustNotBeBlankAndCountsCharactersAsSeen) {
    EXPECT_EQ(trimmedWhitespaceAndNewlines(" \n\u2028\u00a0Mein Set\r\n\t"), "Mein Set");
    EXPECT_EQ(trimmedWhitespaceAndNewlines("\u0085 \n"), "");
    // Plain ASCII is trimmed byte by byte: tab, line breaks (LF, VT, FF, CR) and space leave, every other
    // character (NUL included) stays.
    for (int character = 0; character < 0x80; ++character) {
        const std::string edge(1, static_cast<char>(character));
        const std::string padded = edge + "Live" + edge;
        const bool space = character == '\t' || character == ' ';
        EXPECT_EQ(trimmedSpaces(padded), space ? "Live" : padded) << character;
        EXPECT_EQ(trimmedWhitespaceAndNewlines(padded),
                  space || (character >= 0x0A && character <= 0x0D) ? "Live" : padded)
            << character;
    }
    EXPECT_EQ(characterCount("e\u0301t\u00e9"), 3u); // a combining accent joins its letter
    EXPECT_EQ(characterCount(""), 0u);
    // Cut after whole characters: an accent stays with its letter.
    EXPECT_EQ(leadingCharacters("e\u0301t\u00e9", 1), "e\u0301");
    EXPECT_EQ(leadingCharacters("Live ", 80), "Live ");
    EXPECT_EQ(leadingCharacters("Live", 0), "");
}

TEST(Text, SplitKeepsEmptyPieces) {
    using Pieces = std::vector<std::string_view>;
    EXPECT_EQ(splitKeepingEmpty("", ":"), Pieces{""});
    EXPECT_EQ(splitKeepingEmpty("a::b:", ":"), (Pieces{"a", "", "b", ""}));
    EXPECT_EQ(splitKeepingEmpty("x · y", " · "), (Pieces{"x", "y"}));
    EXPECT_EQ(splitKeepingEmpty("none", ","), Pieces{"none"});
}

TEST(Text, AddressPiecesAndDecimalNumbers) {
    using Pieces = std::vector<std::string_view>;
    EXPECT_EQ(nonEmptyPieces("/bank//multisample/12/", '/'), (Pieces{"bank", "multisample", "12"}));
    EXPECT_EQ(nonEmptyPieces("", '/'), Pieces{});
    EXPECT_EQ(decimalNumber("0012"), 12);
    for (const std::string_view refused : {"", "-1", "+1", "1a", " 1", "99999999999999999999"}) {
        EXPECT_EQ(decimalNumber(refused), std::nullopt) << refused;
    }
}

TEST(UUID, RandomIdentifiersAreVersionFourAndRoundTripAsUpperCaseText) {
    const UUID first = UUID::random();
    EXPECT_NE(first, UUID::random());
    const std::string text = first.toString();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(UUID::fromString(text), first);
    EXPECT_EQ(UUID::fromString("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3")->toString(),
              "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
    for (const char* bad : {"", "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D", "0A1B2C3D4E5F-4A6B-8C7D-8E9FA0B1C2D3X",
                            "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2DG"}) {
        EXPECT_EQ(UUID::fromString(bad), std::nullopt) << bad;
    }
    // Every character in a digit's place: only 0–9, a–f and A–F are digits.
    for (int c = 0; c < 256; ++c) {
        std::string text = "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";
        text[35] = static_cast<char>(c);
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        EXPECT_EQ(UUID::fromString(text).has_value(), digit) << c;
    }
}

// The parser and the formatter take sixteen characters at a time: every character in every place is
// judged as the plain rule judges it (a hyphen at 8, 13, 18 and 23, a hex digit of either case anywhere
// else), and every byte value in every place is written and read back as two upper-case digits.
TEST(UUID, EveryCharacterInEveryPlaceFollowsThePlainRule) {
    const std::string valid = "0a1B2c3D-4e5F-4A6b-8C7d-8E9fA0b1C2d3";
    const auto plainDigit = [](int c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (std::size_t position = 0; position < valid.size(); ++position) {
        const bool hyphen = position == 8 || position == 13 || position == 18 || position == 23;
        for (int c = 0; c < 256; ++c) {
            std::string text = valid;
            text[position] = static_cast<char>(c);
            const bool accepted = hyphen ? c == '-' : plainDigit(c);
            ASSERT_EQ(UUID::fromString(text).has_value(), accepted) << position << " " << c;
        }
    }
    for (int first = 0; first < 256; ++first) {
        UUID::Value value{};
        std::string expected;
        for (std::size_t index = 0; index < value.size(); ++index) {
            value[index] = static_cast<std::uint8_t>(first + 37 * static_cast<int>(index));
            if (index == 4 || index == 6 || index == 8 || index == 10) {
                expected += '-';
            }
            expected += fmt::format("{:02X}", value[index]);
        }
        ASSERT_EQ(UUID(value).toString(), expected);
        ASSERT_EQ(UUID::fromString(expected), UUID(value)) << expected;
        std::string lower = expected;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        ASSERT_EQ(UUID::fromString(lower), UUID(value)) << lower;
    }
}

// Identifiers come from blocks of random bytes: none may repeat across blocks, threads or a fork, whose
// child inherits the block its parent is still handing out.
TEST(UUID, RandomIdentifiersNeverRepeatAcrossBlocksThreadsOrAFork) {
    std::set<UUID> seen;
    std::vector<UUID> fromThread;
    std::thread other([&fromThread] {
        for (int count = 0; count < 600; ++count) {
            fromThread.push_back(UUID::random());
        }
    });
    for (int count = 0; count < 600; ++count) { // more than two blocks
        EXPECT_TRUE(seen.insert(UUID::random()).second);
    }
    other.join();
    for (const UUID& id : fromThread) {
        EXPECT_TRUE(seen.insert(id).second);
    }

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const UUID::Value made = UUID::random().value();
        const bool written =
            ::write(pipeEnds[1], made.data(), made.size()) == static_cast<ssize_t>(made.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    UUID::Value fromChild{};
    const ssize_t received = ::read(pipeEnds[0], fromChild.data(), fromChild.size());
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(received, static_cast<ssize_t>(fromChild.size()));
    EXPECT_NE(UUID(fromChild), UUID::random());
}

TEST(SHA256, MatchesKnownDigests) {
    EXPECT_EQ(SHA256::hexDigest({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc";
    SHA256 incremental;
    incremental.update(ByteView(reinterpret_cast<const std::uint8_t*>(abc.data()), 1));
    incremental.update(ByteView(reinterpret_cast<const std::uint8_t*>(abc.data()) + 1, 2));
    EXPECT_EQ(hexLower(incremental.finish()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Base64, RoundTripsAndDecodesStrictly) {
    const std::vector<std::pair<std::string, std::string>> rows = {{"", ""},
                                                                   {"f", "Zg=="},
                                                                   {"fo", "Zm8="},
                                                                   {"foo", "Zm9v"},
                                                                   {"foob", "Zm9vYg=="},
                                                                   {"fooba", "Zm9vYmE="},
                                                                   {"\xff\xfe\x01", "//4B"}};
    for (const auto& [plain, encoded] : rows) {
        const Bytes bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64::encode(bytes), encoded);
        EXPECT_EQ(Base64::decode(encoded), bytes);
    }
    for (const char* bad :
         {"Zg=", "Zg=a", "Z===", "Zm9v\n", "Zm-v", "=Zm9", "====", "Zm=vZm9v", "Zm9v*m9v", "Zm9vYm\xc3="}) {
        EXPECT_EQ(Base64::decode(bad), std::nullopt) << bad;
    }
}

// Long texts go through the wide coders in blocks of 24 bytes and 32 characters: every length around a
// block's end round-trips and encodes as its three-byte groups do one by one, and any character outside
// the alphabet is refused wherever it stands in a block.
TEST(Base64, LongTextsCodeLikeShortOnesAndRefuseEveryForeignCharacter) {
    Bytes bytes(300);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        bytes[index] = static_cast<std::uint8_t>(index * 7 + 3);
    }
    std::string groupByGroup;
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string encoded = Base64::encode(part);
        ASSERT_EQ(Base64::decode(encoded), part) << length;
        if (length % 3 == 0 && length > 0) {
            groupByGroup += Base64::encode(ByteView(part).last(3));
            ASSERT_EQ(encoded, groupByGroup) << length;
        }
    }
    const std::string text = Base64::encode(bytes); // 400 characters, no padding
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int character = 0; character < 256; ++character) {
        if (alphabet.find(static_cast<char>(character)) != std::string_view::npos) {
            continue;
        }
        for (const std::size_t position : {0, 5, 31, 32, 63, 100, 250, 398, 399}) {
            if (character == '=' && position == 399) {
                continue; // padding there is allowed
            }
            std::string bad = text;
            bad[position] = static_cast<char>(character);
            ASSERT_EQ(Base64::decode(bad), std::nullopt) << character << " at " << position;
        }
    }
}

TEST(Error, GenericDescriptionNamesTypeAndCase) {
    EXPECT_EQ(genericErrorDescription("StagingError", 2),
              "Der Vorgang konnte nicht abgeschlossen werden. (TessaroCore.StagingError-Fehler 2.)");
}

TEST(Cancellation, NestedScopesAndCapturedContextSeeTheStopRequest) {
    EXPECT_NO_THROW(throwIfCancelled()); // nothing bound
    std::stop_source outer;
    CancellationScope outerScope(outer.get_token());
    {
        std::stop_source inner;
        CancellationScope innerScope(inner.get_token());
        EXPECT_FALSE(isCancelled());
        outer.request_stop();
        EXPECT_THROW(throwIfCancelled(), Cancelled);

        // Work handed to another thread sees the operation's cancellation only through the context.
        const TaskContext context = TaskContext::capture();
        bool seenWithContext = false;
        bool seenWithout = true;
        std::thread([&] {
            seenWithout = isCancelled();
            TaskContext::Binding binding(context);
            seenWithContext = isCancelled();
        }).join();
        EXPECT_TRUE(seenWithContext);
        EXPECT_FALSE(seenWithout);
    }
}

// Every index runs once, on the threads the machine offers, each with the caller's cancellation and
// unflushed folders; of several failures the lowest index is reported.
TEST(ParallelWork, RunsEveryIndexOnceWithTheOperationsBindingsAndReportsTheLowestFailure) {
    std::stop_source source;
    const CancellationScope cancellation(source.get_token());
    const UnflushedFolderScope unflushed("/tmp/unflushed");

    constexpr std::size_t kCount = 200;
    std::vector<std::atomic<int>> runs(kCount);
    std::atomic<bool> everyBodyCovered{true};
    std::mutex threadsLock;
    std::set<std::thread::id> threads;
    forEachInParallel(kCount, [&](std::size_t index) {
        runs[index].fetch_add(1);
        everyBodyCovered = everyBodyCovered && UnflushedFolderScope::covers("/tmp/unflushed/x");
        const std::lock_guard lock(threadsLock);
        threads.insert(std::this_thread::get_id());
    });
    for (const std::atomic<int>& count : runs) {
        EXPECT_EQ(count.load(), 1);
    }
    EXPECT_TRUE(everyBodyCovered);
    EXPECT_LE(threads.size(), parallelWorkers());

    try {
        forEachInParallel(kCount, [&](std::size_t index) {
            if (index == 7 || index == 40) {
                throw std::runtime_error("failed at " + std::to_string(index));
            }
        });
        ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "failed at 7");
    }

    source.request_stop();
    std::atomic<std::size_t> passed{0};
    EXPECT_THROW(forEachInParallel(kCount,
                                   [&](std::size_t) {
                                       throwIfCancelled();
                                       ++passed;
                                   }),
                 Cancelled);
    EXPECT_EQ(passed.load(), 0u);
}

// The step beside the bodies runs once, on the calling thread, in one worker and in several; its failure
// is the one reported over a body's, and on one worker no body runs after it.
TEST(ParallelWork, RunsTheStepBesideOnTheCallingThreadAndReportsItsFailureFirst) {
    constexpr std::size_t kCount = 200;
    for (const std::size_t workers : {std::size_t{1}, parallelWorkers()}) {
        SCOPED_TRACE(workers);
        std::vector<std::atomic<int>> runs(kCount);
        int besideRuns = 0;
        std::thread::id besideThread;
        forEachInParallelBeside(
            kCount, [&](std::size_t index) { runs[index].fetch_add(1); }, workers,
            [&] {
                ++besideRuns;
                besideThread = std::this_thread::get_id();
            });
        EXPECT_EQ(besideRuns, 1);
        EXPECT_EQ(besideThread, std::this_thread::get_id());
        EXPECT_TRUE(
            std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& count) { return count == 1; }));

        std::atomic<std::size_t> bodies{0};
        try {
            forEachInParallelBeside(
                kCount,
                [&](std::size_t index) {
                    ++bodies;
                    if (index == 0) {
                        throw std::runtime_error("body failed");
                    }
                },
                workers, [] { throw std::runtime_error("beside failed"); });
            ADD_FAILURE() << "no failure reported";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "beside failed");
        }
        if (workers == 1) {
            EXPECT_EQ(bodies.load(), 0u);
        }
    }
}

// The threads serving these calls are shared by all of them: calls made from bodies and from several
// threads at once all finish, every index run once, and a failure inside a nested call is reported like
// any other.
TEST(ParallelWork, NestedAndSimultaneousCallsAllFinish) {
    constexpr std::size_t kOuter = 24;
    constexpr std::size_t kInner = 40;
    const auto nestedSums = [&] {
        std::vector<std::size_t> sums(kOuter);
        forEachInParallel(kOuter, [&](std::size_t outer) {
            std::atomic<std::size_t> sum{0};
            forEachInParallel(kInner, [&](std::size_t inner) { sum += inner; });
            sums[outer] = sum;
        });
        return sums;
    };
    std::vector<std::thread> callers;
    std::atomic<int> wrongSums{0};
    for (int caller = 0; caller < 4; ++caller) {
        callers.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                for (std::size_t sum : nestedSums()) {
                    wrongSums += sum != kInner * (kInner - 1) / 2 ? 1 : 0;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(wrongSums.load(), 0);

    try {
        forEachInParallel(kOuter, [&](std::size_t outer) {
            forEachInParallel(kInner, [&](std::size_t inner) {
                if (outer >= 5 && inner == 30) {
                    throw std::runtime_error("failed at " + std::to_string(outer));
                }
            });
        });
        ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "failed at 5");
    }
}

// A child made by fork() has none of the threads its parent kept for parallel work.
TEST(ParallelWork, ForkedChildRunsItsOwnCalls) {
    const auto sumOfIndexes = [] {
        std::atomic<std::size_t> sum{0};
        forEachInParallel(100, [&](std::size_t index) { sum += index; });
        return sum.load();
    };
    ASSERT_EQ(sumOfIndexes(), 4'950u); // the parent's helpers are started
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(sumOfIndexes() == 4'950u && sumOfIndexes() == 4'950u ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(sumOfIndexes(), 4'950u);
}

TEST(TaskLocal, BindingsNestAndRestore) {
    static TaskLocal<int> local;
    int outer = 1;
    int inner = 2;
    EXPECT_EQ(local.current(), nullptr);
    {
        TaskLocal<int>::Binding outerBinding(local, &outer);
        {
            TaskLocal<int>::Binding innerBinding(local, &inner);
            EXPECT_EQ(local.current(), &inner);
        }
        EXPECT_EQ(local.current(), &outer);
    }
    EXPECT_EQ(local.current(), nullptr);
}

// Enough keys for many groups, so that keys meet in groups other than the first.
constexpr std::size_t kManySetKeys = 5'000;

PartitionedHashSet<int> partitionedSetOf(const std::vector<int>& keys) {
    return PartitionedHashSet<int>(keys.size(), [&](std::size_t index) { return keys[index]; });
}

TEST(PartitionedHashSet, TellsRepeatsAndKeepsTheFirstPositionOfEachKey) {
    struct Case {
        std::string name;
        std::vector<int> keys;
        bool distinct;
        std::size_t size;
    };
    std::vector<int> many(kManySetKeys);
    for (std::size_t index = 0; index < kManySetKeys; ++index) {
        many[index] = static_cast<int>(index * 7919);
    }
    std::vector<int> manyWithRepeat = many;
    manyWithRepeat.push_back(many[4'321]);
    const std::vector<Case> cases{
        {"empty", {}, true, 0},
        {"one group, distinct", {3, 1, 2}, true, 3},
        {"one group, a repeat", {3, 1, 3}, false, 2},
        {"many groups, distinct", many, true, kManySetKeys},
        {"many groups, the last repeating an early one", manyWithRepeat, false, kManySetKeys},
    };
    for (const Case& c : cases) {
        const PartitionedHashSet<int> set = partitionedSetOf(c.keys);
        EXPECT_EQ(set.distinct(), c.distinct) << c.name;
        EXPECT_EQ(set.size(), c.size) << c.name;
    }
    const PartitionedHashSet<int> set = partitionedSetOf(manyWithRepeat);
    EXPECT_EQ(set.position(many[4'321]), 4'321u);
    EXPECT_EQ(set.position(-1), PartitionedHashSet<int>::npos);
}

// Lists this long are split among threads: a key repeated in another thread's part of the list is still a
// repeat, the set keeps its first position, and batch answers land at their questions' places.
TEST(PartitionedHashSet, ListsSplitAmongThreadsAnswerAsOneList) {
    constexpr std::size_t kKeys = 300'000;
    std::vector<int> keys(kKeys);
    for (std::size_t index = 0; index < kKeys; ++index) {
        keys[index] = static_cast<int>(index * 7919);
    }
    EXPECT_TRUE(partitionedSetOf(keys).distinct());
    keys[250'000] = keys[10];
    keys[kKeys - 1] = keys[10];
    const PartitionedHashSet<int> set = partitionedSetOf(keys);
    EXPECT_FALSE(set.distinct());
    EXPECT_EQ(set.size(), kKeys - 2);
    EXPECT_EQ(set.position(keys[10]), 10u);
    const ScratchArray<std::uint32_t> answers =
        set.positions(kKeys, [&](std::size_t index) { return keys[kKeys - 1 - index]; });
    const std::vector<std::uint32_t> positions(answers.begin(), answers.end());
    std::vector<std::uint32_t> expected(kKeys);
    for (std::size_t index = 0; index < kKeys; ++index) {
        const std::size_t asked = kKeys - 1 - index;
        expected[index] = static_cast<std::uint32_t>(keys[asked] == keys[10] ? 10 : asked);
    }
    EXPECT_EQ(positions, expected);
    EXPECT_FALSE(
        set.containsAll(kKeys, [&](std::size_t index) { return index == 200'000 ? -1 : keys[index]; }));
}

TEST(PartitionedHashSet, AnswersBatchesInQuestionOrder) {
    std::vector<int> keys(kManySetKeys);
    for (std::size_t index = 0; index < kManySetKeys; ++index) {
        keys[index] = static_cast<int>(index) * 2; // even numbers only
    }
    const PartitionedHashSet<int> set = partitionedSetOf(keys);
    const std::vector<int> questions{8, 9, 9'998, 0, 10'000, 4'000};
    const std::vector<std::uint32_t> expected{4, PartitionedHashSet<int>::npos, 4'999,
                                              0, PartitionedHashSet<int>::npos, 2'000};
    const ScratchArray<std::uint32_t> answers =
        set.positions(questions.size(), [&](std::size_t index) { return questions[index]; });
    EXPECT_EQ(std::vector<std::uint32_t>(answers.begin(), answers.end()), expected);
    EXPECT_FALSE(set.containsAll(questions.size(), [&](std::size_t index) { return questions[index]; }));
    EXPECT_TRUE(
        set.containsAll(keys.size(), [&](std::size_t index) { return keys[kManySetKeys - 1 - index]; }));
    EXPECT_TRUE(set.containsAll(0, [](std::size_t) { return -1; }));
}

// A large table given back is cut for smaller ones and whole again once they are given back, so that a
// later table as large as the first needs no fresh pages; the parts never overlap.
TEST(ScratchMemory, CutsLargeBlocksToSizeAndJoinsThemAgain) {
    detail::scratchPool.freeKept();                      // what earlier tests left for a next operation
    constexpr std::size_t kWords = std::size_t{1} << 20; // eight megabytes: mapped on its own
    const ScratchScope scope;
    const std::uint64_t* whole = nullptr;
    {
        const ScratchArray<std::uint64_t> first(kWords);
        whole = first.data();
    }
    {
        ScratchArray<std::uint64_t> low(kWords / 2);
        ScratchArray<std::uint64_t> high(kWords / 2);
        ASSERT_EQ(low.data(), whole);
        EXPECT_EQ(high.data(), whole + kWords / 2);
        std::fill(low.begin(), low.end(), 1);
        std::fill(high.begin(), high.end(), 2);
        EXPECT_EQ(low[kWords / 2 - 1], 1u);
        EXPECT_EQ(high[0], 2u);
    }
    const ScratchArray<std::uint64_t> again(kWords);
    EXPECT_EQ(again.data(), whole);
    EXPECT_TRUE(detail::scratchPool.kept.empty());
}

TEST(ScratchMemory, HandsLargeBlocksOutAgainOnlyWithinAScope) {
    detail::scratchPool.freeKept();                      // what earlier tests left for a next operation
    constexpr std::size_t kWords = std::size_t{1} << 17; // a megabyte: well above what the pool keeps
    const void* first = nullptr;
    {
        const ScratchScope scope;
        {
            const ScratchArray<std::uint64_t> given(kWords);
            first = given.data();
        }
        const ScratchArray<std::uint64_t> smaller(kWords / 2);
        EXPECT_EQ(smaller.data(), first);
        const ScratchArray<std::uint64_t> larger(kWords * 4); // four megabytes: mapped on its own
        EXPECT_NE(larger.data(), first);
    }
    // Only the mapped block outlives the scope, and only a later scope hands it out again.
    ASSERT_EQ(detail::scratchPool.kept.size(), 1u);
    EXPECT_EQ(detail::scratchPool.kept[0].bytes, kWords * 4 * sizeof(std::uint64_t));
    { const ScratchArray<std::uint64_t> outside(kWords * 4); }
    EXPECT_EQ(detail::scratchPool.kept.size(), 1u);
    detail::scratchPool.freeKept();
}

// The tables of one validation of a million entries stay mapped for the next one, which then finds its
// pages without faulting them in again; only up to the limit, and only blocks mapped on their own.
TEST(ScratchMemory, KeepsMappedBlocksForTheNextScopeUpToTheLimit) {
    detail::scratchPool.freeKept(); // what earlier tests left for a next operation
    constexpr std::size_t kBeyondLimit = detail::ScratchPool::kIdleBytes + (std::size_t{8} << 20);
    constexpr std::size_t kSmall = std::size_t{8} << 20;
    const void* large = nullptr;
    {
        const ScratchScope scope;
        const ScratchArray<std::uint8_t> table(kBeyondLimit); // never touched: mapping it costs nothing
        large = table.data();
        const ScratchArray<std::uint8_t> allocated(std::size_t{1} << 20);
    }
    ASSERT_EQ(detail::scratchPool.kept.size(), 1u);
    EXPECT_EQ(detail::scratchPool.kept[0].data, large);
    EXPECT_EQ(detail::scratchPool.kept[0].bytes, detail::ScratchPool::kIdleBytes);
    {
        const ScratchScope scope;
        ScratchArray<std::uint8_t> again(kSmall);
        EXPECT_EQ(again.data(), large);
        again[kSmall - 1] = 7; // a page the system took back comes again as fresh memory
        EXPECT_EQ(again[kSmall - 1], 7);
    }
    detail::scratchPool.freeKept();
    EXPECT_TRUE(detail::scratchPool.kept.empty());
}

} // namespace
} // namespace tessaro
