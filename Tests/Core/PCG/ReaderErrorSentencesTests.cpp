/*
 * Checks the German sentences that reader errors show, before and after a file name is attached to
 * them. An error starts without a name and gives a general sentence; attachFile adds the last path
 * component and rewords the text in place. namingFile does this for whatever a wrapped call
 * throws, and the final test damages real files to see that each reader's refusal carries the
 * right name. The order of naming matters, because the first name attached is the one that stays.
 */
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "Samples/KGEBankReader.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/KSCText.h"
#include "Samples/KSFReader.h"
#include "Samples/SampleReadError.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/KGEFixture.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSCFixture.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {
namespace {

// The sentences of every reader's errors, and the readers that name the files they refuse.

// One case (or finding) of a reader family: an error of it, and the sentence it shows while no file is
// named.
struct ReaderErrorCase {
    std::string name;
    // Held by base pointer so that errors of different types fit in one table. The pointer is
    // shared because the vector is built from a braced list, which copies its elements.
    std::shared_ptr<FileContentError> error;
    std::string withoutFile;
};

const std::string kKSCTextSentence = "Ein Sample- oder Multisamplename lässt sich nicht unverändert in die "
                                     "KSC-Datei schreiben. Nicht unterstützte Zeichen oder Zeilenumbrüche "
                                     "im Namen bitte prüfen.";

// The error type is deduced and handed to make_shared, so the object keeps its full type behind
// the base pointer; copying it into a FileContentError would cut off what the derived type adds.
template <typename ErrorType>
ReaderErrorCase readerErrorCase(std::string name, ErrorType error, std::string withoutFile) {
    return {std::move(name), std::make_shared<ErrorType>(std::move(error)), std::move(withoutFile)};
}

// Ends in a space because the particular finding is appended directly.
const std::string kDamagedPCG = "Die PCG-Datei ist beschädigt: ";
// Six of the set-list cases below share this sentence while no file is named. Once a name is
// attached they have to differ from each other.
const std::string kUnsupportedPCG =
    "Die PCG-Datei hat einen nicht unterstützten Aufbau: Eine Bank, ein Datensatz "
    "oder eine Setlist weicht vom Format des Kronos ab.";
const std::string kDamagedSample =
    "Die Sample-Datei ist beschädigt oder hat einen nicht unterstützten Aufbau.";

// Builds new errors on each call, so none of them carries a file name from an earlier use. A new
// error case needs a row here to be covered by the sentence test.
std::vector<ReaderErrorCase> everyReaderErrorCase() {
    return {
        readerErrorCase("PCG invalidChunk", PCGReadError::invalidChunk(16),
                        kDamagedPCG + "Der Block bei Byte 16 ist ungültig oder reicht über das Ende seines "
                                      "Bereichs hinaus."),
        readerErrorCase("PCG unexpectedChild", PCGReadError::unexpectedChild("CBK1"),
                        kDamagedPCG +
                            "Der Block „CBK1“ steht an einer Stelle, an der er nicht vorkommen darf."),
        readerErrorCase("PCG unsupportedSize", PCGReadError::unsupportedSize(),
                        "Die Datei ist keine PCG-Datei: Ihre Größe liegt außerhalb von 28 Byte bis 128 MiB."),
        readerErrorCase(
            "PCG attributes missing", PCGReadError::attributesMissing(),
            "Die Datei lässt sich nicht sicher lesen: Das Dateisystem meldet für sie keine Größe, "
            "Dateinummer oder Änderungszeit."),
        readerErrorCase("PCG unsupportedHeader", PCGReadError::unsupportedHeader(),
                        "Die Datei ist keine PCG-Datei des Kronos: Der Dateikopf stimmt nicht."),
        readerErrorCase("PCG tooManyChunks", PCGReadError::tooManyChunks(),
                        kDamagedPCG + "Sie enthält zu viele oder zu tief verschachtelte Blöcke."),
        readerErrorCase("set lists unsupportedLayout", PCGSetListError::unsupportedLayout(), kUnsupportedPCG),
        readerErrorCase("set lists checksum", PCGSetListError::checksumMismatch("PBK1"), kUnsupportedPCG),
        readerErrorCase("set lists bank missing", PCGSetListError::bankMissing("SBK1"), kUnsupportedPCG),
        readerErrorCase("set lists bank header", PCGSetListError::invalidBank("CBK1"), kUnsupportedPCG),
        readerErrorCase("set lists name mirror", PCGSetListError::nameMirror(3), kUnsupportedPCG),
        readerErrorCase("set lists slot settings", PCGSetListError::invalidSlot(3, 9), kUnsupportedPCG),
        readerErrorCase("set lists duplicateObject", PCGSetListError::duplicateObject(),
                        kDamagedPCG + "Eine Program- oder Combi-Bank kommt mehrfach vor."),
        readerErrorCase("KMP, KSF, KSC unsupportedLayout", SampleReadError::unsupportedLayout(),
                        kDamagedSample),
        readerErrorCase("KMP, KSF, KSC changed while read", SampleReadError::changedWhileRead(),
                        "Die Sample-Datei hat sich während des Lesens geändert."),
        readerErrorCase(
            "KMP, KSF, KSC invalidReference", SampleReadError::invalidReference(),
            "In der Sample-Datei lässt sich ein Verweis nicht auflösen: Ein Dateiname, eine Nummer "
            "oder eine Kennung fehlt oder ist ungültig."),
        readerErrorCase("KGE unsupportedLayout", KGEReadError::unsupportedLayout(),
                        "Die KGE-Datei ist ungültig: Größe, Dateikopf oder GE-Bänke weichen vom Format des "
                        "Kronos ab."),
        readerErrorCase("KSC unsupportedText", KSCTextError::unsupportedText(), kKSCTextSentence),
        readerErrorCase("JSON nestedTooDeeply", JSONDocumentError(JSONDocumentError::Case::nestedTooDeeply),
                        "Das JSON-Dokument ist zu tief verschachtelt und wird nicht gelesen."),
    };
}

TEST(ReaderErrorSentences, EveryCaseNamesTheFileInASentenceOfItsOwn) {
    std::set<std::string> sentences;
    for (const ReaderErrorCase& row : everyReaderErrorCase()) {
        SCOPED_TRACE(row.name);
        // The row is const but the error it points to is not, so the name can be attached through
        // it.
        FileContentError& error = *row.error;
        EXPECT_EQ(error.description(), row.withoutFile);
        EXPECT_TRUE(error.fileName().empty());

        // The path has directories on purpose: only the last component may reach the reader of the
        // message, which the check for "/Volumes" below confirms.
        error.attachFile(std::filesystem::path("/Volumes/Stick/Sets") / "Full.PCG");
        const std::string& sentence = error.description();
        EXPECT_EQ(error.fileName(), "Full.PCG");
        // The name either opens the sentence or follows "In", the two forms the wording allows.
        EXPECT_TRUE(sentence.starts_with("„Full.PCG“") || sentence.starts_with("In „Full.PCG“")) << sentence;
        EXPECT_TRUE(sentence.ends_with(".")) << sentence;
        // An internal type name in the text would mean that a technical description had slipped
        // into the user's sentence.
        EXPECT_EQ(sentence.find("TessaroCore."), std::string::npos) << sentence;
        EXPECT_EQ(sentence.find("/Volumes"), std::string::npos) << sentence;
        // what() has to follow the change made by attachFile; a text fixed at construction would
        // still lack the file name.
        EXPECT_STREQ(error.what(), sentence.c_str());
        // The insertion fails when an earlier row gave the same text, so this compares the
        // sentences across all rows, including those that were equal without a file.
        EXPECT_TRUE(sentences.insert(sentence).second) << "said twice: " << sentence;
    }
}

TEST(ReaderErrorSentences, TheDesignsOwnSentencesStayWordForWord) {
    KSCTextError text = KSCTextError::unsupportedText();
    text.attachFile("Bank_UserBank.KSC");
    // Here the general sentence stays whole and the name is put in front of it with a colon.
    EXPECT_EQ(text.description(), "„Bank_UserBank.KSC“: " + kKSCTextSentence);

    PCGSetListError checksum = PCGSetListError::checksumMismatch("PBK1");
    checksum.attachFile("Full.PCG");
    // The checksum case goes further than a prefix: with a name it also tells which block failed,
    // where the unnamed sentence speaks only of an unsupported layout.
    EXPECT_EQ(checksum.description(),
              "„Full.PCG“ ist beschädigt: Die Prüfsumme des Blocks „PBK1“ stimmt nicht.");
}

TEST(ReaderErrorSentences, TheFirstFileNamedStaysAndNamingChangesNeitherCaseNorEquality) {
    SampleReadError error = SampleReadError::invalidReference();
    error.attachFile("Bank/MS000001.KMP");
    // The second name is ignored. This lets an inner reader name the multisample at fault while
    // the reader of the script around it attaches its own name afterwards without effect.
    error.attachFile("Bank.KSC");
    EXPECT_EQ(error.fileName(), "MS000001.KMP");
    EXPECT_EQ(error.errorCase(), SampleReadError::Case::invalidReference);
    // The left side has a file name and the right side has none, so the name takes no part in
    // equality.
    EXPECT_EQ(error, SampleReadError::invalidReference());
    EXPECT_NE(error, SampleReadError::unsupportedLayout());

    PCGSetListError slot = PCGSetListError::invalidSlot(0, 1);
    slot.attachFile("Full.PCG");
    // Slot settings are a finding within the unsupported layout, and equality ignores the finding
    // as well as the name; only the sentence tells them apart, with numbers padded to three
    // digits.
    EXPECT_EQ(slot, PCGSetListError::unsupportedLayout());
    EXPECT_EQ(slot.description(),
              "„Full.PCG“ ist beschädigt: Setlist 000, Slot 001 hat ungültige Einstellungen.");
}

TEST(ReaderErrorSentences, NamingFileNamesOnlyFileContentErrorsAndRethrowsThemUnchanged) {
    try {
        // The lambda declares an int result although it only throws, while the Cancelled case
        // below has a void one, so the helper is used with both kinds of callable.
        namingFile("Sets/Full.PCG", []() -> int { throw PCGReadError::invalidChunk(28); });
        FAIL() << "nothing thrown";
    } catch (const PCGReadError& error) {
        // Catching the concrete type and reading its case and offset shows that the rethrown error
        // is still a PCGReadError with its data, not a plain FileContentError.
        EXPECT_EQ(error.errorCase(), PCGReadError::Case::invalidChunk);
        EXPECT_EQ(error.offset(), 28u);
        EXPECT_EQ(error.description(),
                  "„Full.PCG“ ist beschädigt: Der Block bei Byte 28 ist ungültig oder reicht "
                  "über das Ende seines Bereichs hinaus.");
    }
    // Cancelled is no FileContentError, so it passes through without a name; a normal result is
    // handed back as it is.
    EXPECT_THROW(namingFile("Full.PCG", [] { throw Cancelled(); }), Cancelled);
    EXPECT_EQ(namingFile("Full.PCG", [] { return 7; }), 7);
}

// The sentence of the FileContentError that `read` throws; empty when it throws none.
std::string readerRefusal(const std::function<void()>& read) {
    // Other exception types are not caught here and make the calling test fail.
    try {
        read();
    } catch (const FileContentError& error) {
        return error.description();
    }
    return {};
}

// Takes the bytes by value, so the caller's copy stays whole. The size has to be below the current
// one, because resize would otherwise append zeros.
Bytes truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(ReaderErrorSentences, EachReaderNamesTheDamagedFile) {
    const test::TemporaryDirectory folder;
    // Everything but one checksum is valid, so the refusal can be traced to that block.
    const std::filesystem::path pcg =
        test::PCGFixture::minimal().addProgramBank(17).corruptChecksum("PBK1").write(folder.path(),
                                                                                     "Full.PCG");
    const std::filesystem::path shortPCG =
        test::writeFixtureFile(folder / "Short.PCG", std::string_view("KORG"));
    const std::filesystem::path ksf =
        test::writeFixtureFile(folder / "Piano.KSF", truncated(test::KSFFixture().bytes(), 90));
    Bytes kge = test::KGEFixture::build();
    // Flipping one bit changes the fourth byte whatever its value and leaves the length alone, so
    // the refusal comes from the content and not from the size.
    kge[3] ^= 0x20;
    const std::filesystem::path kgeFile = test::writeFixtureFile(folder / "Live.KGE", kge);

    // A script whose listed multisample is damaged names the multisample, not the script.
    const std::filesystem::path script =
        test::KSCFixture().entry("MS000001.KMP").write(folder.path(), "Bank.KSC");
    test::writeFixtureFile(test::KSCFixture::bankFolder(script) / "MS000001.KMP",
                           truncated(test::KSCFixture::multisample(1).bytes(), 60));
    test::KSCFixture noUUID;
    // The line is taken out before the entry is added, so the entry itself stays in the script.
    noUUID.lines.pop_back();
    const std::filesystem::path brokenScript = noUUID.entry("MS000001.KMP").write(folder.path(), "Other.KSC");

    // Constructing the snapshot is enough to trigger the refusal; nothing is asked of it
    // afterwards.
    EXPECT_EQ(readerRefusal([&] {
                  const PCGInspectionSnapshot opened(pcg, PCGInspectionSnapshot::SlotSummaries::omit);
              }),
              "„Full.PCG“ ist beschädigt: Die Prüfsumme des Blocks „PBK1“ stimmt nicht.");
    EXPECT_EQ(readerRefusal([&] { PCGChunkReader::read(shortPCG); }),
              "„Short.PCG“ ist keine PCG-Datei: Ihre Größe liegt außerhalb von 28 Byte bis 128 MiB.");
    EXPECT_EQ(readerRefusal([&] { KSFReader::read(ksf); }),
              "„Piano.KSF“ ist beschädigt oder hat einen nicht unterstützten Aufbau.");
    EXPECT_EQ(readerRefusal([&] { KGEBankReader::read(kgeFile); }),
              "„Live.KGE“ ist keine gültige KGE-Datei: Größe, Dateikopf oder GE-Bänke weichen vom Format des "
              "Kronos ab.");
    // Reading starts at the script, yet the expected name is the multisample's, since the name
    // attached first stays.
    EXPECT_EQ(readerRefusal([&] { KSCSamplingReader::read(script); }),
              "„MS000001.KMP“ ist beschädigt oder hat einen nicht unterstützten Aufbau.");
    EXPECT_EQ(readerRefusal([&] { KSCSamplingReader::read(brokenScript); }),
              "„Other.KSC“ ist beschädigt oder hat einen nicht unterstützten Aufbau.");
}

} // namespace
} // namespace tessaro
