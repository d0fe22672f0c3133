/*
 * Exercises KSCText, the text layer for bank scripts: reading a file, splitting it into lines,
 * composing a script in Latin-1 and judging file names. Composing is stricter than splitting,
 * since it refuses separator characters that lines() leaves inside a line.
 */
#include "Samples/KSCText.h"
#include "Samples/SampleReadError.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::expectErrorCase;

TEST(KSCText, AScriptWithoutReadPermissionIsRefusedNamingIt) {
    if (!test::permissionsBind()) {
        GTEST_SKIP() << "file permissions do not bind the superuser";
    }
    const test::TemporaryDirectory folder;
    const std::filesystem::path script =
        test::writeFixtureFile(folder / "Set.KSC", std::string_view("#KORG Script Version 1.0\r\n"));
    std::filesystem::permissions(script, std::filesystem::perms::none);
    // Caught by hand because the error number and the text are examined, which EXPECT_THROW does
    // not offer. Without the ADD_FAILURE a successful read would pass unnoticed.
    try {
        KSCText::readScript(script);
        ADD_FAILURE() << "an unreadable script was read";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), EACCES);
        EXPECT_NE(error.description().find("Set.KSC"), std::string::npos) << error.description();
    }
}

TEST(KSCText, LinesSplitAtEveryNewlineCharacter) {
    using Lines = std::vector<std::string_view>;
    // CR and LF each end a line, so a CRLF pair leaves an empty line between the two texts.
    EXPECT_EQ(KSCText::lines("a\r\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(KSCText::lines("a\vb\fc\rd\ne"), (Lines{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(KSCText::lines("a\u0085b\u2028c\u2029d"), (Lines{"a", "b", "c", "d"}));
    // The literal is split because a hex escape takes in all hex digits that follow: in one piece,
    // the b would become part of the escape.
    EXPECT_EQ(KSCText::lines("a\x1e"
                             "b"),
              (Lines{"a\x1e"
                     "b"})); // a separator for writing, not a newline
    EXPECT_EQ(KSCText::lines(""), (Lines{""}));
    EXPECT_EQ(KSCText::lines("é\n"), (Lines{"é", ""}));
}

TEST(KSCText, LineCountIsBounded) {
    // Text with n breaks has n + 1 lines. One break fewer than the limit therefore lands exactly
    // on it, and as many breaks as the limit go one over.
    const std::string atLimit(KSCText::kMaximumScriptLines - 1, '\n');
    EXPECT_EQ(KSCText::lines(atLimit).size(), KSCText::kMaximumScriptLines);
    const std::string overLimit(KSCText::kMaximumScriptLines, '\n');
    expectErrorCase<SampleReadError>([&] { KSCText::lines(overLimit); },
                                     SampleReadError::Case::unsupportedLayout);
}

TEST(KSCText, ComposedScriptEndsEveryLineWithCRLFInLatin1) {
    const Bytes script = KSCText::composeScript({"#v2", "Grüße"});
    // ü and ß become the single bytes FC and DF, and the last line gets its CRLF too.
    const Bytes expected{'#', 'v', '2', '\r', '\n', 'G', 'r', 0xFC, 0xDF, 'e', '\r', '\n'};
    EXPECT_EQ(script, expected);
}

TEST(KSCText, ComposingRefusesSeparatorsAndCharactersOutsideLatin1) {
    // U+0085 would fit Latin-1 but ends a line, the euro sign lies outside Latin-1, and FF FE is
    // not valid UTF-8. The string with a NUL is given its length, or it would stop after the a.
    for (const std::string& name : {std::string("a\nb"),
                                    std::string("a\x1e"
                                                "b"),
                                    std::string("a\0b", 3), std::string("a\x1c"), std::string("a\u2028"),
                                    std::string("a\u0085"), std::string("1 €"), std::string("\xff\xfe")}) {
        SCOPED_TRACE(name);
        expectErrorCase<KSCTextError>(
            [&] {
                KSCText::composeScript({"#v2", name});
            },
            KSCTextError::Case::unsupportedText);
    }
    EXPECT_EQ(
        KSCTextError::unsupportedText().description(),
        "Ein Sample- oder Multisamplename lässt sich nicht unverändert in die KSC-Datei schreiben. Nicht "
        "unterstützte Zeichen oder Zeilenumbrüche im Namen bitte prüfen.");
}

TEST(KSCText, BareFileNames) {
    EXPECT_TRUE(KSCText::isBareFileName("MS000001.KMP"));
    EXPECT_TRUE(KSCText::isBareFileName("Grüße .ksf"));
    // Besides folder parts, a colon, a NUL and the separator 1D are refused; blanks and non-ASCII
    // letters are accepted above.
    for (const std::string& name :
         {std::string(""), std::string("."), std::string(".."), std::string("a/b.KMP"), std::string("/b.KMP"),
          std::string("a\\b.KMP"), std::string("C:b.KMP"), std::string("a\0.KMP", 6),
          std::string("a\x1d.KMP")}) {
        EXPECT_FALSE(KSCText::isBareFileName(name)) << name;
    }
}

} // namespace
} // namespace tessaro
