/*
 * Checks DraftSlotEditor, whose setters each take a slot and return a changed copy, down to the
 * single bits of the slot record. Setters refuse a bad value first and a record of the wrong size
 * second, and they write only their own bits, so unusual data elsewhere in the record survives an
 * edit. Decoding with settings is stricter: it also refuses field values that the setters leave
 * alone. The text tests cover the Latin-1 conversion, the zero padding and the treatment of zero
 * bytes.
 */
#include "Document/DraftSlotEditError.h"
#include "Document/DraftSlotEditor.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace tessaro {
namespace {

using test::FixtureSlotControl;
using test::PCGLayout::kNameBytes;
using test::PCGLayout::kSlotCommentOffset;
using test::PCGLayout::kSlotControlOffset;
using DraftSlotEditCase = DraftSlotEditError::Case;

// Holds three fields: the type in the low two bits, the colour in the next four and fonts 0 to 3
// in the top two.
constexpr std::size_t kByte24 = kSlotControlOffset;
// The low five bits hold the bank, the top three the upper half of the transpose field.
constexpr std::size_t kByte25 = kSlotControlOffset + 1;
constexpr std::size_t kByte27 = kSlotControlOffset + 3;
constexpr std::size_t kByte28 = kSlotControlOffset + 4;
// The top three bits hold the lower half of the transpose field, bit 0x10 marks font 4, and the
// keyboard track lies below it.
constexpr std::size_t kByte29 = kSlotControlOffset + 5;

// A slot whose record is zero apart from its name and the control bytes `control` gives.
DraftSlot slotWith(const FixtureSlotControl& control = {}, std::string_view name = "Piano") {
    return test::ProjectFixture::sourceSlot(UUID::random(), name, 0, 0, control);
}

// Gives the upper three of the six transpose bits as a number from 0 to 7; the shift drops the
// bank bits.
int upperTranspose(const DraftSlot& slot) {
    return slot.rawSlot[kByte25] >> 5;
}
int lowerTranspose(const DraftSlot& slot) {
    return slot.rawSlot[kByte29] >> 5;
}

// Every byte of `after` equals `before` except those listed.
void expectOnlyChanged(const DraftSlot& before, const DraftSlot& after,
                       const std::vector<std::size_t>& bytes) {
    // The assertion leaves this helper when the sizes differ, so the loop cannot read past the
    // shorter record. The calling test carries on.
    ASSERT_EQ(before.rawSlot.size(), after.rawSlot.size());
    for (std::size_t offset = 0; offset < before.rawSlot.size(); ++offset) {
        // A listed byte may change but need not: the chained test lists byte 29, although the
        // lower transpose bits for -24 are zero as before.
        if (std::find(bytes.begin(), bytes.end(), offset) == bytes.end()) {
            EXPECT_EQ(before.rawSlot[offset], after.rawSlot[offset]) << "byte " << offset;
        }
    }
}

TEST(DraftSlotEditor, ChainedSettersWriteTheirBitsAndKeepTheRest) {
    const DraftSlot zero = slotWith(); // a program slot: byte 24 = 0x01
    ASSERT_EQ(zero.rawSlot[kByte24], 0x01);
    const DraftSlot edited =
        DraftSlotEditor::volume(100, DraftSlotEditor::color(15, DraftSlotEditor::transpose(-24, zero)));

    // Colour 15 shifted left by two is 0x3C, and the program type adds 0x01.
    EXPECT_EQ(edited.rawSlot[kByte24], 0x3D);
    // -24 is 40 in six-bit two's complement, binary 101000: the upper half is 5, the lower 0.
    EXPECT_EQ(upperTranspose(edited), 5);
    EXPECT_EQ(lowerTranspose(edited), 0);
    EXPECT_EQ(edited.rawSlot[kByte28], 100);
    expectOnlyChanged(zero, edited, {kByte24, kByte25, kByte28, kByte29});
    EXPECT_EQ(DraftSlotEditor::settings(edited), (PCGSlotSettings{15, 0, 0, 100, -24, 0}));
    EXPECT_EQ(zero.rawSlot[kByte24], 0x01) << "the given slot is never changed";
}

TEST(DraftSlotEditor, TransposeSplitsTheSixBitFieldAcrossTwoBytes) {
    FixtureSlotControl control;
    // Bank 17 and keyboard track 9 put set bits next to both halves of the transpose field, so a
    // setter that wrote whole bytes would be noticed.
    control.bankID = 17;
    control.keyboardTrack = 9;
    const DraftSlot slot = slotWith(control);
    // Each row gives the semitones and the two halves. -1 is 63, binary 111111, so 7 and 7; 24 is
    // 011000, so 3 and 0; 8 is 001000, so 1 and 0.
    const std::vector<std::tuple<int, int, int>> rows = {
        {-1, 7, 7}, {-24, 5, 0}, {24, 3, 0}, {8, 1, 0}, {0, 0, 0}};
    for (const auto& [semitones, upper, lower] : rows) {
        SCOPED_TRACE(semitones);
        const DraftSlot edited = DraftSlotEditor::transpose(semitones, slot);
        EXPECT_EQ(upperTranspose(edited), upper);
        EXPECT_EQ(lowerTranspose(edited), lower);
        EXPECT_EQ(edited.rawSlot[kByte25] & 0x1F, 17) << "the bank bits stay";
        EXPECT_EQ(edited.rawSlot[kByte29] & 0x1F, 9) << "keyboard track and font 4 stay";
        EXPECT_EQ(DraftSlotEditor::settings(edited).transpose, semitones);
    }

    FixtureSlotControl broken;
    broken.transposeField = 30; // −34
    // The transpose in this record lies outside -24 to 24, so decoding throws.
    const DraftSlot invalid = slotWith(broken);
    test::expectErrorCase<DraftSlotEditError>([&] { DraftSlotEditor::settings(invalid); },
                                              DraftSlotEditCase::invalidSlot);
    // The setter can still repair the record, because it overwrites the field without decoding the
    // old settings first.
    EXPECT_EQ(DraftSlotEditor::settings(DraftSlotEditor::transpose(0, invalid)).transpose, 0);
}

TEST(DraftSlotEditor, FontFourLivesInByte29AndColourKeepsTypeAndFont) {
    FixtureSlotControl control;
    control.fontIndex = 2;
    const DraftSlot slot = slotWith(control);
    // Two bits in byte 24 can count only to 3. Font 4 therefore clears them and sets bit 0x10 in
    // byte 29.
    const DraftSlot four = DraftSlotEditor::font(4, slot);
    EXPECT_EQ(four.rawSlot[kByte24] >> 6, 0);
    EXPECT_EQ(four.rawSlot[kByte29] & 0x10, 0x10);
    EXPECT_EQ(DraftSlotEditor::settings(four).fontIndex, 4);
    // Going back to a lower font has to clear the bit in byte 29 as well, or the two bytes would
    // name different fonts.
    const DraftSlot one = DraftSlotEditor::font(1, four);
    EXPECT_EQ(one.rawSlot[kByte24] >> 6, 1);
    EXPECT_EQ(one.rawSlot[kByte29] & 0x10, 0);

    const DraftSlot coloured = DraftSlotEditor::color(15, DraftSlotEditor::color(3, one));
    // 0x40 is font 1, 0x3C is colour 15 and 0x01 is the program type.
    EXPECT_EQ(coloured.rawSlot[kByte24], 0x40 | 0x3C | 0x01);
    EXPECT_EQ(DraftSlotEditor::holdSeconds(60, coloured).rawSlot[kByte27], 60);
}

TEST(DraftSlotEditor, RefusesOutOfRangeValuesBeforeLookingAtTheRecord) {
    // A valid record is 542 bytes; the other two are one byte short and one byte long.
    const DraftSlot good = slotWith();
    DraftSlot shortRecord = good;
    shortRecord.rawSlot.pop_back();
    DraftSlot longRecord = good;
    longRecord.rawSlot.push_back(0);
    using Setter = std::function<DraftSlot(const DraftSlot&)>;
    // 2^32 becomes 0 when cut to 32 bits, which would pass as a volume, so the range has to be
    // checked on the 64-bit value.
    const std::vector<std::pair<std::string, Setter>> outOfRange = {
        {"volume 128", [](const DraftSlot& s) { return DraftSlotEditor::volume(128, s); }},
        {"volume -1", [](const DraftSlot& s) { return DraftSlotEditor::volume(-1, s); }},
        {"hold 61", [](const DraftSlot& s) { return DraftSlotEditor::holdSeconds(61, s); }},
        {"colour 16", [](const DraftSlot& s) { return DraftSlotEditor::color(16, s); }},
        {"font 5", [](const DraftSlot& s) { return DraftSlotEditor::font(5, s); }},
        {"transpose 25", [](const DraftSlot& s) { return DraftSlotEditor::transpose(25, s); }},
        {"transpose -25", [](const DraftSlot& s) { return DraftSlotEditor::transpose(-25, s); }},
        {"volume 2^32", [](const DraftSlot& s) { return DraftSlotEditor::volume(std::int64_t{1} << 32, s); }},
        {"25-character name",
         [](const DraftSlot& s) { return DraftSlotEditor::name(std::string(25, 'x'), s); }},
        {"513-character comment",
         [](const DraftSlot& s) { return DraftSlotEditor::comment(std::string(513, 'x'), s); }},
    };
    for (const auto& [label, setter] : outOfRange) {
        SCOPED_TRACE(label);
        // The wrong sizes must give the same outOfRange as the good record, which shows that the
        // value is checked before the record.
        for (const DraftSlot* slot : std::vector<const DraftSlot*>{&good, &shortRecord, &longRecord}) {
            // Before C++20 a lambda cannot capture a structured binding by name, so the capture
            // introduces a reference of its own.
            test::expectErrorCase<DraftSlotEditError>([&, &setter = setter] { setter(*slot); },
                                                      DraftSlotEditCase::outOfRange);
        }
    }
    // These values are all valid, so the size of the record is the only possible cause of a
    // refusal.
    const std::vector<std::pair<std::string, Setter>> inRange = {
        {"volume", [](const DraftSlot& s) { return DraftSlotEditor::volume(1, s); }},
        {"hold", [](const DraftSlot& s) { return DraftSlotEditor::holdSeconds(1, s); }},
        {"colour", [](const DraftSlot& s) { return DraftSlotEditor::color(1, s); }},
        {"font", [](const DraftSlot& s) { return DraftSlotEditor::font(1, s); }},
        {"transpose", [](const DraftSlot& s) { return DraftSlotEditor::transpose(1, s); }},
        {"name", [](const DraftSlot& s) { return DraftSlotEditor::name("A", s); }},
        {"comment", [](const DraftSlot& s) { return DraftSlotEditor::comment("A", s); }},
        {"settings",
         [](const DraftSlot& s) {
             // settings returns no slot; the lambda hands back its argument so that decoding fits
             // the same signature as the setters.
             DraftSlotEditor::settings(s);
             return s;
         }},
    };
    for (const auto& [label, setter] : inRange) {
        SCOPED_TRACE(label);
        // The good record comes first to prove that the setter works with this value at all.
        EXPECT_NO_THROW(setter(good));
        test::expectErrorCase<DraftSlotEditError>([&, &setter = setter] { setter(shortRecord); },
                                                  DraftSlotEditCase::invalidSlot);
        test::expectErrorCase<DraftSlotEditError>([&, &setter = setter] { setter(longRecord); },
                                                  DraftSlotEditCase::invalidSlot);
    }
}

TEST(DraftSlotEditor, TypeThreeIsRefusedByDecodingButNotBySetters) {
    FixtureSlotControl control;
    control.kind = 3;
    const DraftSlot song = slotWith(control);
    test::expectErrorCase<DraftSlotEditError>([&] { DraftSlotEditor::settings(song); },
                                              DraftSlotEditCase::invalidSlot);
    // 0x0B is colour 2 shifted left by two, 0x08, plus the untouched type 3.
    EXPECT_EQ(DraftSlotEditor::color(2, song).rawSlot[kByte24], 0x0B);
}

TEST(DraftSlotEditor, NamesAreTrimmedLatin1OfAtMost24Bytes) {
    struct Row {
        // The slot keeps its name as UTF-8 while the record holds Latin-1, so é takes two bytes
        // here and one in the field below.
        std::string text;
        std::string storedName;
        std::string field; // the 24 name bytes up to the padding
    };
    const std::vector<Row> rows = {
        {"  Piano  ", "Piano", "Piano"},
        {"\t\xC2\xA0Piano\xC2\xA0", "Piano", "Piano"}, // tab and no-break spaces are blanks
        {"   ", "", ""},
        {"", "", ""},
        {"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xE9"}, // a precomposed é is the one byte 0xE9
        {std::string(24, 'N'), std::string(24, 'N'), std::string(24, 'N')},
        {"Line\nBreak", "Line\nBreak", "Line\nBreak"}, // line breaks are not blanks
    };
    // The old name is longer than "Piano", so the padding check would find letters left behind by
    // a shorter name.
    const DraftSlot slot = slotWith({}, "Old Name");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const DraftSlot named = DraftSlotEditor::name(row.text, slot);
        EXPECT_EQ(named.name, row.storedName);
        const std::string field(named.rawSlot.begin(), named.rawSlot.begin() + kNameBytes);
        // The rest of the field must be zero. A name of 24 bytes fills it completely and has no
        // zero after it.
        EXPECT_EQ(field, row.field + std::string(kNameBytes - row.field.size(), '\0'));
        EXPECT_TRUE(DraftSlotEditor::nameMatchesRecord(named));
        expectOnlyChanged(slot, named, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                        12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
    }
    // The euro sign is valid UTF-8 but has no place in Latin-1.
    test::expectErrorCase<DraftSlotEditError>([&] { DraftSlotEditor::name("5 \xE2\x82\xAC", slot); },
                                              DraftSlotEditCase::textNotRepresentable);
    // An unencodable text is reported before its length.
    test::expectErrorCase<DraftSlotEditError>(
        [&] { DraftSlotEditor::name(std::string(30, 'x') + "\xE2\x82\xAC", slot); },
        DraftSlotEditCase::textNotRepresentable);
}

TEST(DraftSlotEditor, CommentsReplaceOnlyACleanCommentField) {
    const DraftSlot slot = slotWith();
    // 512 characters fill the comment field to the end of the record, leaving no room for a
    // closing zero.
    const DraftSlot full = DraftSlotEditor::comment(std::string(512, 'c'), slot);
    EXPECT_TRUE(std::all_of(full.rawSlot.begin() + kSlotCommentOffset, full.rawSlot.end(),
                            [](std::uint8_t byte) { return byte == 'c'; }));
    const DraftSlot shorter = DraftSlotEditor::comment("  Intro ", full); // a full field passes, untrimmed
    // Eight characters, both outer blanks included, then a zero where the long comment used to
    // continue.
    EXPECT_EQ(std::string(shorter.rawSlot.begin() + kSlotCommentOffset,
                          shorter.rawSlot.begin() + kSlotCommentOffset + 9),
              std::string("  Intro \0", 9));
    // The comparison is with the slot before either edit, so both comments together may have
    // touched only the comment field.
    expectOnlyChanged(slot, shorter, [] {
        std::vector<std::size_t> comment;
        for (std::size_t offset = kSlotCommentOffset; offset < kSlotCommentOffset + 512; ++offset) {
            comment.push_back(offset);
        }
        return comment;
    }());
    test::expectErrorCase<DraftSlotEditError>([&] { DraftSlotEditor::comment("\xE2\x82\xAC", slot); },
                                              DraftSlotEditCase::textNotRepresentable);

    DraftSlot tail = slotWith();
    std::copy_n("ABC", 3, tail.rawSlot.begin() + kSlotCommentOffset);
    EXPECT_NO_THROW(DraftSlotEditor::comment("New", tail)) << "only zero bytes after ABC";
    // "ABC" ends at the zero in the fourth byte, so this X lies behind the end of the comment. The
    // setter refuses to overwrite such data instead of dropping it.
    tail.rawSlot[kSlotCommentOffset + 4] = 'X';
    test::expectErrorCase<DraftSlotEditError>([&] { DraftSlotEditor::comment("New", tail); },
                                              DraftSlotEditCase::unknownCommentTail);
    EXPECT_NO_THROW(DraftSlotEditor::volume(5, tail)) << "other fields keep the unknown data";
}

// A zero byte used to pass: a name holding it was cut short when read back, so the next commit refused the
// project ("Die Slot-Daten sind ungültig."), and a comment holding it left data after its end that
// refused every later comment edit (unknownCommentTail).
TEST(DraftSlotEditor, ZeroBytesInNamesAndCommentsAreRefusedWhereTheyAreEntered) {
    using Setter = DraftSlot (*)(std::string_view, const DraftSlot&);
    struct Row {
        const char* field;
        Setter setter;
        std::string text;
        DraftSlotEditCase expected;
    };
    // The lengths are explicit because a plain literal would end at its first zero. The row with a
    // zero and a euro sign expects textNotRepresentable: the encoding is checked before the zero
    // byte.
    const std::vector<Row> rows = {
        {"name", DraftSlotEditor::name, std::string("Pi\0ano", 6), DraftSlotEditCase::outOfRange},
        {"name", DraftSlotEditor::name, std::string("Piano\0", 6), DraftSlotEditCase::outOfRange},
        {"name", DraftSlotEditor::name, std::string("\0", 1), DraftSlotEditCase::outOfRange},
        {"name", DraftSlotEditor::name, std::string("\0\xE2\x82\xAC", 4),
         DraftSlotEditCase::textNotRepresentable},
        {"comment", DraftSlotEditor::comment, std::string("Intro\0Outro", 11), DraftSlotEditCase::outOfRange},
        {"comment", DraftSlotEditor::comment, std::string("\0", 1), DraftSlotEditCase::outOfRange},
    };
    const DraftSlot slot = slotWith();
    // A zero byte is refused at the end of a text too; it is not trimmed from a name like a blank.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.field) + " " + std::to_string(row.text.size()));
        test::expectErrorCase<DraftSlotEditError>([&] { row.setter(row.text, slot); }, row.expected);
    }
    // What remains possible afterwards: the slot keeps a name its record holds and its comment stays
    // editable.
    const DraftSlot edited = DraftSlotEditor::comment("Outro", DraftSlotEditor::comment("Intro", slot));
    // An ordinary space inside the name is kept, so the slot's name and its record still agree
    // after both comment edits.
    EXPECT_TRUE(DraftSlotEditor::nameMatchesRecord(DraftSlotEditor::name("Pi ano", edited)));
}

} // namespace
} // namespace tessaro
