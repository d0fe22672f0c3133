/*
 * Checks how SampleBankIdentity reads a bank id of 32 hex digits: the two hex forms it reports,
 * the stereo side, the domain the bank belongs to, and which texts it refuses. Accepted ids run
 * through one table and refused ones through a helper that turns the exception into a comparable
 * value. The printers at the top make failed comparisons readable.
 */
#include "Samples/SampleBankIdentity.h"
#include "Samples/SampleReadError.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace tessaro {

// GoogleTest finds PrintTo by argument-dependent lookup in the namespace of the printed type, so
// both overloads stand in tessaro itself; inside the unnamed namespace below they would not be
// found.
static void PrintTo(const SampleBankIdentity::Domain& domain, std::ostream* stream) {
    // Indexed by the value of `kind`, so the order has to match the enumerators, and a new kind
    // needs a name here to keep the index within the array.
    static constexpr const char* kNames[] = {"exs", "rom", "samplingRAM", "user"};
    *stream << kNames[static_cast<int>(domain.kind)];
    if (domain.kind == SampleBankIdentity::Domain::Kind::exs) {
        *stream << ' ' << domain.exsNumber;
    }
}

// For the built-in id ending in 05 this prints the raw hex, then in brackets the canonical hex
// ending in 04, "stereo" and "exs 1". The domain part goes through the overload above.
static void PrintTo(const SampleBankIdentity& identity, std::ostream* stream) {
    *stream << identity.rawHex() << " (" << identity.canonicalHex()
            << (identity.stereo() ? ", stereo, " : ", mono, ") << testing::PrintToString(identity.domain())
            << ')';
}

namespace {

using Domain = SampleBankIdentity::Domain;

// "KORG", eight zero bytes, "MS", a zero byte: the built-in banks differ only in the last byte.
const std::string kBuiltIn = "4b4f524700000000000000004d5300";

// Returns the case with which the constructor refuses `text`. An exception of another type is not
// caught here and fails the test.
SampleReadError::Case refusal(const std::string& text) {
    try {
        SampleBankIdentity identity(text);
        ADD_FAILURE() << "accepted as " << testing::PrintToString(identity);
    } catch (const SampleReadError& error) {
        return error.errorCase();
    }
    // Reached only when the text was accepted. The value differs from the invalidReference that
    // the caller expects, so its comparison fails as well.
    return SampleReadError::Case::unsupportedLayout;
}

TEST(SampleBankIdentity, ClassifiesDomainAndStereoSide) {
    struct Row {
        std::string text;
        // The digits as given, but in lower case and without hyphens.
        std::string rawHex;
        // The raw form with the lowest bit of the last byte cleared, so both sides of a bank share
        // it: 05 becomes 04, and 04 stays.
        std::string canonicalHex;
        bool stereo;
        Domain domain;
    };
    // An odd last byte marks the stereo side. Among the built-in banks, the pair 00/01 is ROM,
    // 02/03 sampling RAM, and from 04 on half the even byte less one is the EXS number: 0c is 12,
    // so 6 - 1 = 5, and fe is 254, so 127 - 1 = 126.
    const std::vector<Row> rows = {
        {kBuiltIn + "00", kBuiltIn + "00", kBuiltIn + "00", false, Domain::rom()},
        {kBuiltIn + "01", kBuiltIn + "01", kBuiltIn + "00", true, Domain::rom()},
        {kBuiltIn + "02", kBuiltIn + "02", kBuiltIn + "02", false, Domain::samplingRAM()},
        {kBuiltIn + "03", kBuiltIn + "03", kBuiltIn + "02", true, Domain::samplingRAM()},
        {kBuiltIn + "04", kBuiltIn + "04", kBuiltIn + "04", false, Domain::exs(1)},
        {kBuiltIn + "05", kBuiltIn + "05", kBuiltIn + "04", true, Domain::exs(1)},
        {kBuiltIn + "0c", kBuiltIn + "0c", kBuiltIn + "0c", false, Domain::exs(5)},
        {kBuiltIn + "fe", kBuiltIn + "fe", kBuiltIn + "fe", false, Domain::exs(126)},
        {kBuiltIn + "FF", kBuiltIn + "ff", kBuiltIn + "fe", true, Domain::exs(126)},
        // The grouped UUID form in upper case, and hyphens wherever they stand.
        {"4B4F5247-0000-0000-0000-00004D530003", kBuiltIn + "03", kBuiltIn + "02", true,
         Domain::samplingRAM()},
        {"-4b4f5247000000000000--00004d53-000d-", kBuiltIn + "0d", kBuiltIn + "0c", true, Domain::exs(5)},
        // Zero apart from a bank byte of 2 or more is an ordinary user bank.
        {std::string(30, '0') + "02", std::string(30, '0') + "02", std::string(30, '0') + "02", false,
         Domain::user()},
        {std::string(30, '0') + "03", std::string(30, '0') + "03", std::string(30, '0') + "02", true,
         Domain::user()},
        {"01234567-89AB-CDEF-0FED-CBA987654321", "0123456789abcdef0fedcba987654321",
         "0123456789abcdef0fedcba987654320", true, Domain::user()},
        // One byte off the built-in pattern, first, in the middle and last of the fifteen.
        {"4c4f524700000000000000004d530002", "4c4f524700000000000000004d530002",
         "4c4f524700000000000000004d530002", false, Domain::user()},
        {"4b4f524700000000000000004d540005", "4b4f524700000000000000004d540005",
         "4b4f524700000000000000004d540004", true, Domain::user()},
        {"4b4f524700000000000000004d530100", "4b4f524700000000000000004d530100",
         "4b4f524700000000000000004d530100", false, Domain::user()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const SampleBankIdentity identity(row.text);
        EXPECT_EQ(identity.rawHex(), row.rawHex);
        EXPECT_EQ(identity.canonicalHex(), row.canonicalHex);
        EXPECT_EQ(identity.stereo(), row.stereo);
        EXPECT_EQ(identity.domain(), row.domain);
    }
}

TEST(SampleBankIdentity, RefusesTextsThatNameNoBank) {
    const std::string valid = kBuiltIn + "03";
    // Several of these are exactly 32 characters long, so a length check alone would let them
    // through. The two non-ASCII bytes replace two digits for the same reason. Being well formed
    // is not enough either: with fifteen zero bytes in front, a last byte of 0 or 1 is refused,
    // with or without hyphens.
    const std::vector<std::string> texts = {
        "",
        valid.substr(1),                              // 31 digits
        valid + "0",                                  // 33 digits
        " " + valid,                                  // blank around
        valid + "\n",                                 // line end after
        valid.substr(0, 10) + " " + valid.substr(11), // blank inside, still 32 characters
        "{" + valid.substr(1, 30) + "}",              // braces, 32 characters
        kBuiltIn + "0g",                              // a letter beyond f
        kBuiltIn + "+3",                              // a sign a number parser would take
        "0x" + valid.substr(2),
        kBuiltIn.substr(0, 28) + "\xC3\xA4" + "03", // a non-ASCII letter in place of one byte
        std::string(32, '0'),
        std::string(31, '0') + "1",
        "00000000-0000-0000-0000-000000000001",
        "-------",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(refusal(text), SampleReadError::Case::invalidReference) << '"' << text << '"';
    }
}

TEST(SampleBankIdentity, SidesOfOneBankShareCanonicalFormButDiffer) {
    // The two ids differ in the lowest bit of the last byte alone, 20 against 21. Equality
    // therefore has to look at the raw form, not the canonical one.
    const SampleBankIdentity mono("0123456789abcdef0fedcba987654320");
    const SampleBankIdentity stereo("0123456789abcdef0fedcba987654321");
    EXPECT_NE(mono, stereo);
    EXPECT_EQ(mono.canonicalHex(), stereo.canonicalHex());
    EXPECT_EQ(mono.domain(), stereo.domain());

    // Case and hyphens are not part of the identity: both spellings end in the bank byte 0c.
    EXPECT_EQ(SampleBankIdentity("4B4F5247-0000-0000-0000-00004D53000C"),
              SampleBankIdentity(kBuiltIn + "0c"));
    // The number counts when domains are compared, not just the kind.
    EXPECT_NE(Domain::exs(5), Domain::exs(6));
}

TEST(SampleBankIdentity, RefusalShowsTheSentenceOfAnUnresolvedReference) {
    try {
        SampleBankIdentity identity("");
        FAIL() << "accepted an empty text";
    } catch (const SampleReadError& error) {
        EXPECT_EQ(error, SampleReadError::invalidReference());
        EXPECT_NE(error, SampleReadError::unsupportedLayout());
        // Compares the characters, not the pointers, so a change to the wording of the message has
        // to be repeated here.
        EXPECT_STREQ(error.what(),
                     "In der Sample-Datei lässt sich ein Verweis nicht auflösen: Ein Dateiname, "
                     "eine Nummer oder eine Kennung fehlt oder ist ungültig.");
    }
}

} // namespace
} // namespace tessaro
