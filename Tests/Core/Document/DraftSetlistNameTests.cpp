/*
 * Fixes which texts are accepted as a draft setlist name and how the name of a copy is formed.
 * DraftSetlistName::checked trims the text and then returns it or throws a ProjectError whose case
 * tells why; copyName puts "Kopie von " in front and shortens the result to the 24-character
 * field.
 */
#include "Document/DraftSetlistName.h"
#include "Document/ProjectError.h"
#include "Tests/Support/ErrorExpectations.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::caughtErrorCase;

// Trimming removes tabs and line breaks at the ends as well as spaces, so these are refused only
// inside a name.
TEST(DraftSetlistNameTests, TrimsAndAcceptsWhatTheNameFieldHolds) {
    EXPECT_EQ(DraftSetlistName::checked("  Live  "), "Live");
    EXPECT_EQ(DraftSetlistName::checked("\n\tÜbung Größe\r\n"), "Übung Größe");
    EXPECT_EQ(DraftSetlistName::checked(std::string(24, 'x')), std::string(24, 'x'));
    // Latin-1 needs one byte where UTF-8 needs two: 24 umlauts still fit.
    std::string umlauts;
    for (int i = 0; i < 24; ++i) {
        umlauts += "ä";
    }
    EXPECT_EQ(DraftSetlistName::checked(umlauts), umlauts);
}

TEST(DraftSetlistNameTests, RefusesNamesTheExportCouldNotStore) {
    struct Row {
        std::string name;
        ProjectError::Case expected;
    };
    // Trimming comes first: " \n " ends up empty and counts as invalid, not as unstorable. The row
    // with a zero byte gives its length, 5, because a plain literal would end at the zero.
    const std::vector<Row> rows{
        {" \n ", ProjectError::Case::invalidDraftSetlistName},
        {"", ProjectError::Case::invalidDraftSetlistName},
        {std::string(25, 'x'), ProjectError::Case::draftSetlistNameTooLong},
        {"Live ☃", ProjectError::Case::draftSetlistNameNotStorable},
        {std::string("Li\0ve", 5), ProjectError::Case::draftSetlistNameNotStorable},
        {"\xff\xfe", ProjectError::Case::draftSetlistNameNotStorable},
        {"Live\nSet", ProjectError::Case::draftSetlistNameNotStorable}, // a name is one line
        {" Live\rSet ", ProjectError::Case::draftSetlistNameNotStorable},
        // The instrument shows no control character; one inside a name would reach the written PCG.
        {"Live\tSet", ProjectError::Case::draftSetlistNameNotStorable},
        {"Live\x01", ProjectError::Case::draftSetlistNameNotStorable},
        {"Live\x7F", ProjectError::Case::draftSetlistNameNotStorable},
        {"Li\xC2\x85ve", ProjectError::Case::draftSetlistNameNotStorable}, // U+0085, a C1 control
    };
    for (const Row& row : rows) {
        EXPECT_EQ(caughtErrorCase<ProjectError>([&] { DraftSetlistName::checked(row.name); }), row.expected)
            << row.name;
    }
    EXPECT_EQ(ProjectError::draftSetlistNameTooLong().description(),
              "Der Setlist-Name ist zu lang: Der Kronos speichert höchstens 24 Zeichen.");
}

// The prefix takes 10 of the 24 characters, which leaves 14 for the old name:
// "Abcdefghijklmnopqrst" keeps the letters up to n.
TEST(DraftSetlistNameTests, CopyNameIsCutToTheField) {
    EXPECT_EQ(DraftSetlistName::copyName("Live"), "Kopie von Live");
    EXPECT_EQ(DraftSetlistName::copyName("Abcdefghijklmnopqrst"), "Kopie von Abcdefghijklmn");
    // A cut that ends in a space leaves no trailing blank.
    EXPECT_EQ(DraftSetlistName::copyName("Abcdefghijklm opqrst"), "Kopie von Abcdefghijklm");
    // With the prefix this name has 22 characters, so the cut does not remove the snowman and the
    // name must be refused.
    EXPECT_EQ(caughtErrorCase<ProjectError>([] { DraftSetlistName::copyName("Schneemann ☃"); }),
              ProjectError::Case::draftSetlistNameNotStorable);
}

} // namespace
} // namespace tessaro
