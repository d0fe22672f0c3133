/*
 * Leaves a review report and its readable text in a folder and computes the digest that ties the
 * two together. The report form encodes its document and hands it to the text form, which writes
 * whatever it is given, so tests can also store a malformed document.
 */
#include "Tests/Support/ReviewListFixture.h"

#include "Document/WholeSetExportError.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <nlohmann/json.hpp>

namespace tessaro::test {

std::string writeReviewList(const std::filesystem::path& folder, const ExportReviewReport& report,
                            std::string_view text) {
    return writeReviewListText(folder, JSONCoding::encodeDocument(nlohmann::json(report)), text);
}

std::string writeReviewListText(const std::filesystem::path& folder, std::string_view document,
                                std::string_view text) {
    writeFixtureFile(folder / ExportReviewReport::kDocumentName, document);
    writeFixtureFile(folder / ExportReviewReport::kTextName, text);
    // The digest covers the document followed directly by the text, with no separator, so swapping
    // the two would give another value.
    const std::string both = std::string(document) + std::string(text);
    return WholeSetExporter::hash(ByteView(reinterpret_cast<const std::uint8_t*>(both.data()), both.size()));
}

ExportReviewReport assumingEXsReport() {
    ExportReviewReport report;
    report.assumeEXsAvailable = true;
    // The assumption is recorded twice, as the report's flag and as an easy action, and the two
    // should change together.
    report.easyActions = std::vector<EasyExportAction>{
        {"assume-exs", EasyExportAction::Kind::assumeEXs, std::nullopt, "", {"EXs 3"}, true}};
    return report;
}

} // namespace tessaro::test
