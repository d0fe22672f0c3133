#include "Tests/Support/ReviewListFixture.h"

#include "Document/WholeSetExportError.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <nlohmann/json.hpp>

namespace tessaro::test {

std::string writeReviewList(const std::filesystem::path& folder, const ExportReviewReport& report,
                            std::string_view text) {
    const std::string document = JSONCoding::encodeDocument(nlohmann::json(report));
    writeFixtureFile(folder / ExportReviewReport::kDocumentName, document);
    writeFixtureFile(folder / ExportReviewReport::kTextName, text);
    const std::string both = document + std::string(text);
    return WholeSetExporter::hash(ByteView(reinterpret_cast<const std::uint8_t*>(both.data()), both.size()));
}

ExportReviewReport assumingEXsReport() {
    ExportReviewReport report;
    report.assumeEXsAvailable = true;
    report.easyActions = std::vector<EasyExportAction>{
        {"assume-exs", EasyExportAction::Kind::assumeEXs, std::nullopt, "", {"EXs 3"}, true}};
    return report;
}

} // namespace tessaro::test
