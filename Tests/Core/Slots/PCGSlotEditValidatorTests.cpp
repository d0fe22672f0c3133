/*
 * Pins down which differences between two versions of a slot PCGSlotEditValidator::validate lets
 * through. A table row builds one slot, copies it and edits the copy, so the pair differs by that
 * row's edit alone. verdict() then reduces a normal return or either of two error types to one
 * enum value that the row can name. The second test covers slots that carry their own object
 * instead of a place in a source file.
 */
#include "Document/DraftSlotEditError.h"
#include "Slots/PCGSlotEditValidator.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/ProjectFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessaro {
namespace {

using test::FixtureSlotControl;
using test::PCGLayout::kSlotCommentOffset;
using test::PCGLayout::kSlotControlOffset;

// Several fields share a byte: byte 1 holds the bank in its low five bits and part of the
// transpose value above them, and byte 5 mixes lower transpose bits, a font flag and the keyboard
// track. Edits have to be masked, or they change a neighbouring field as well.
constexpr std::size_t kByte0 = kSlotControlOffset;
constexpr std::size_t kByte1 = kSlotControlOffset + 1;
constexpr std::size_t kByte2 = kSlotControlOffset + 2;
constexpr std::size_t kByte3 = kSlotControlOffset + 3;
constexpr std::size_t kByte4 = kSlotControlOffset + 4;
constexpr std::size_t kByte5 = kSlotControlOffset + 5;

// A program slot with colour 1, so that byte 0 reads 0x05 as in the instrument's own files.
DraftSlot original() {
    FixtureSlotControl control = test::programSlotControl(17, 42, 100);
    control.colorIndex = 1;
    control.holdSeconds = 10;
    control.keyboardTrack = 3;
    control.transposeField = FixtureSlotControl::fieldForTranspose(5);
    return test::ProjectFixture::sourceSlot(UUID::random(), "Piano", 2, 7, control);
}

// Zeroes the record from the comment offset to its end before copying, so nothing of a longer,
// older comment survives behind the new text. The copy is not bounded, so the comment must fit in
// that space.
void setComment(DraftSlot& slot, std::string_view comment) {
    std::fill(slot.rawSlot.begin() + kSlotCommentOffset, slot.rawSlot.end(), 0);
    std::copy(comment.begin(), comment.end(), slot.rawSlot.begin() + kSlotCommentOffset);
}

enum class Verdict { accepted, invalidSlot, unsupportedEdit, unknownCommentTail };

Verdict verdict(const DraftSlot& before, const DraftSlot& after) {
    const auto error = test::caughtError<PCGSlotEditError, DraftSlotEditError>(
        [&] { PCGSlotEditValidator::validate(before, after); });
    if (!error) {
        return Verdict::accepted;
    }
    if (const auto* edit = std::get_if<PCGSlotEditError>(&*error)) {
        // Any case other than invalidSlot is reported as unsupportedEdit, so a further case added
        // to PCGSlotEditError would show up under that name.
        return edit->errorCase() == PCGSlotEditError::Case::invalidSlot ? Verdict::invalidSlot
                                                                        : Verdict::unsupportedEdit;
    }
    EXPECT_EQ(std::get<DraftSlotEditError>(*error).errorCase(), DraftSlotEditError::Case::unknownCommentTail);
    return Verdict::unknownCommentTail;
}

TEST(PCGSlotEditValidator, AcceptsOnlyTheEditableFields) {
    struct Row {
        const char* name;
        std::function<void(DraftSlot&)> editOriginal; // applied to both slots
        std::function<void(DraftSlot&)> edit;         // applied to the edited slot only
        Verdict expected;
    };
    const auto none = [](DraftSlot&) {};
    const auto flip = [](std::size_t offset, std::uint8_t bits) {
        // Offset and bits are captured by value because both parameters are gone once flip has
        // returned. XOR changes the byte whatever it held: 0x3C turns byte 0 from 0x05 into 0x39
        // and leaves its two lowest bits alone.
        return [=](DraftSlot& slot) { slot.rawSlot[offset] ^= bits; };
    };
    // The program to combi row takes byte 0 from 0x05 to 0x04, so only its lowest bit changes and
    // the colour stays 1. Hold time is tried on both sides of its limit, 60 and 61.
    const std::vector<Row> rows = {
        {"unchanged", none, none, Verdict::accepted},
        {"new name", none, [](DraftSlot& s) { test::setSlotName(s, "Grand", "Grand"); }, Verdict::accepted},
        {"new name with blanks before it", none,
         [](DraftSlot& s) { test::setSlotName(s, "Grand", "  Grand"); }, Verdict::accepted},
        {"name ending in a blank", none, [](DraftSlot& s) { test::setSlotName(s, "Grand ", "Grand "); },
         Verdict::invalidSlot},
        {"name that disagrees with the field", none, [](DraftSlot& s) { s.name = "Organ"; },
         Verdict::invalidSlot},
        {"colour", none, flip(kByte0, 0x3C), Verdict::accepted},
        {"font bits of byte 0", none, flip(kByte0, 0xC0), Verdict::accepted},
        {"font 4 flag", none, flip(kByte5, 0x10), Verdict::accepted},
        {"upper transpose bits", none,
         [](DraftSlot& s) { s.rawSlot[kByte1] = (s.rawSlot[kByte1] & 0x1F) | 0x20; }, Verdict::accepted},
        {"lower transpose bits", none, flip(kByte5, 0xE0), Verdict::accepted},
        {"hold time", none, [](DraftSlot& s) { s.rawSlot[kByte3] = 60; }, Verdict::accepted},
        {"volume", none, [](DraftSlot& s) { s.rawSlot[kByte4] = 0; }, Verdict::accepted},
        {"program to combi", none, [](DraftSlot& s) { s.rawSlot[kByte0] = 0x04; }, Verdict::unsupportedEdit},
        {"bank id", none, flip(kByte1, 0x01), Verdict::unsupportedEdit},
        {"object index", none, flip(kByte2, 0x01), Verdict::unsupportedEdit},
        {"keyboard track", none, flip(kByte5, 0x01), Verdict::unsupportedEdit},
        {"hold time above 60", none, [](DraftSlot& s) { s.rawSlot[kByte3] = 61; }, Verdict::invalidSlot},
        {"comment as the editor writes it", none, [](DraftSlot& s) { setComment(s, "Intro"); },
         Verdict::accepted},
        {"comment with bytes after its end", none,
         [](DraftSlot& s) {
             // The text fills comment bytes 0 to 4 and byte 5 is the zero that ends it, which puts
             // the x in byte 6 behind the end.
             setComment(s, "Intro");
             s.rawSlot[kSlotCommentOffset + 6] = 'x';
         },
         Verdict::unsupportedEdit},
        {"comment of the full 512 bytes", none,
         [](DraftSlot& s) { std::fill(s.rawSlot.begin() + kSlotCommentOffset, s.rawSlot.end(), 'c'); },
         Verdict::accepted},
        {"original comment with a tail, comment changed",
         [](DraftSlot& s) {
             // The tail exists only in the original, since the edit's own setComment wipes it from
             // the copy. The refusal is therefore about losing those bytes, not about the form of
             // the new comment.
             setComment(s, "Old");
             s.rawSlot[kSlotCommentOffset + 10] = 'x';
         },
         [](DraftSlot& s) { setComment(s, "New"); }, Verdict::unknownCommentTail},
        {"original comment with a tail, name changed",
         [](DraftSlot& s) {
             setComment(s, "Old");
             s.rawSlot[kSlotCommentOffset + 10] = 'x';
         },
         [](DraftSlot& s) { test::setSlotName(s, "Grand", "Grand"); }, Verdict::accepted},
        {"other id", none, [](DraftSlot& s) { s.id = UUID::random(); }, Verdict::invalidSlot},
        {"other source", none, [](DraftSlot& s) { s.sourceID = UUID::random(); }, Verdict::invalidSlot},
        {"other slot", none, [](DraftSlot& s) { s.sourceSlot = 8; }, Verdict::invalidSlot},
        {"direct object on one side", none,
         [](DraftSlot& s) {
             s.directObject = DirectSlotObject{{PCGObjectKind::program, 17, 42}, Bytes(4960, 0)};
         },
         Verdict::invalidSlot},
        {"target position differs", none, [](DraftSlot& s) { s.targetPosition = 9; }, Verdict::accepted},
        {"record of 541 bytes", none, [](DraftSlot& s) { s.rawSlot.pop_back(); }, Verdict::invalidSlot},
        {"both outside the set lists", [](DraftSlot& s) { s.sourceSetlist = 128; }, none,
         Verdict::invalidSlot},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The order matters: editOriginal runs before the copy and reaches both slots, edit runs
        // after it and reaches one. Calling original() twice instead would draw different random
        // ids.
        DraftSlot before = original();
        row.editOriginal(before);
        DraftSlot after = before;
        row.edit(after);
        EXPECT_EQ(verdict(before, after), row.expected);
    }
}

TEST(PCGSlotEditValidator, AcceptsADirectSlotOnlyWhenItsRecordPlaysTheObject) {
    DraftSlot direct = original();
    direct.sourceSetlist = -1;
    direct.sourceSlot = -1;
    direct.directObject = DirectSlotObject{{PCGObjectKind::program, 17, 42}, Bytes(4960, 0)};
    DraftSlot renamed = direct;
    test::setSlotName(renamed, "Grand", "Grand");
    EXPECT_EQ(verdict(direct, renamed), Verdict::accepted);

    // The record still names index 42 while the object now says 43. Both slots get the same
    // object, so the refusal comes from record and object disagreeing, not from a difference
    // between the slots.
    direct.directObject->address.index = 43;
    renamed.directObject = direct.directObject;
    EXPECT_EQ(verdict(direct, renamed), Verdict::invalidSlot);
}

} // namespace
} // namespace tessaro
