#pragma once

#include "Review/ExportReviewReport.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaro::test {

// The title line every sound-check text begins with, in German.
inline constexpr std::string_view kReviewListTitle = "Klangprüfliste · Exportentscheidungen\n\n";

// Writes `report` as "Klangpruefliste.json" (the stored document form) and `text` as "Klangpruefliste.txt"
// into `folder`, as an exporter leaves them, and returns the digest a manifest records for them.
std::string writeReviewList(const std::filesystem::path& folder, const ExportReviewReport& report,
                            std::string_view text = kReviewListTitle);

// The same for a document given as its text, whatever it holds.
std::string writeReviewListText(const std::filesystem::path& folder, std::string_view document,
                                std::string_view text = kReviewListTitle);

// A report that assumes the EXs libraries available, as the easy export records it.
ExportReviewReport assumingEXsReport();

} // namespace tessaro::test
