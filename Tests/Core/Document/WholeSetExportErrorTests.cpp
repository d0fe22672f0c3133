/*
 * Fixes the sentences and the equality of the whole-set export errors, and the text form of the
 * exporter's hash, against literal expected values.
 */
#include "Document/WholeSetExportError.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

TEST(WholeSetExportError, EachCaseHasItsSentenceAndEqualsOnlyItself) {
    struct Case {
        WholeSetExportError error;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {WholeSetExportError::missingBase(), "Der vollständige ursprüngliche Zielbestand fehlt."},
        {WholeSetExportError::additionsNeedMerge(),
         "Das Zielset enthält Ergänzungen aus anderen Quellen. Ihr vollständiger Merge-Export ist noch nicht "
         "freigegeben; ein Export nur des bisherigen Bestands würde diese Klänge verlieren."},
        {WholeSetExportError::invalidOutput(),
         "Die Rückleseprüfung des vollständigen Zielsets ist fehlgeschlagen."},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].error.description(), cases[i].sentence);
        EXPECT_STREQ(cases[i].error.what(), cases[i].sentence.c_str());
        // Comparing the three errors with one another gives nine pairs, of which the three on the
        // diagonal must be equal; two cases that compared equal by mistake would show up beside
        // it.
        for (std::size_t j = 0; j < cases.size(); ++j) {
            EXPECT_EQ(cases[i].error == cases[j].error, i == j) << i << " " << j;
        }
    }
}

TEST(WholeSetExporter, HashesAsLowerCaseHexadecimalSHA256) {
    EXPECT_EQ(WholeSetExporter::hash({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The letters are listed one by one because a string literal would bring its terminating zero
    // along and change the digest.
    const Bytes abc = {'a', 'b', 'c'};
    EXPECT_EQ(WholeSetExporter::hash(abc),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace tessaro
