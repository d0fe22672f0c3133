#pragma once

#include "Support/Error.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace tessaro {

// Delivers an export to the instrument: a writer builds the complete export folder in private, then only
// what the instrument loads (PCG, KSC, KGE, KMP, KSF and the few other instrument files) is placed at the
// folder the user chose, and everything else (manifests, reports, read-mes, checksums, verification
// material) is archived in the working project under "ExportHistory/Reports/<UUID>/" with
// "InstrumentFiles.json", the delivered files and their SHA-256 digests. Stateless; runs on the caller's
// thread and polls cancellation (tessaro::Cancelled).
namespace InstrumentDelivery {

// A set name the delivery does not accept. One case.
class NameError : public Error {
public:
    enum class Case { invalid };

    static NameError invalid() { return NameError(Case::invalid); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const NameError& other) const noexcept { return case_ == other.case_; }

private:
    explicit NameError(Case errorCase);

    Case case_;
};

inline constexpr std::string_view kInstrumentFilesName = "InstrumentFiles.json";
// The hidden temporary ".<UUID>.delivery.tmp" a delivery builds beside its destination.
inline constexpr std::string_view kTemporarySuffix = ".delivery.tmp";

// Whether a character may stand in a set name: A–Z, a–z, 0–9, blank, "-" and "_".
bool isNameCharacter(char32_t character);

// Accepts a set name of 1–120 UTF-8 bytes made of name characters that neither begins nor ends with a
// blank; NameError invalid otherwise.
void validateName(std::string_view name);

// Whether the file at `path` (relative to the export folder, "/"-separated) goes to the instrument: not
// below a first folder "Verification", and with the extension PCG, KSC, KGE, KMP, KSF, SNG, WAV, AIF, AIFF
// or MID in any letter case.
bool instrumentFile(std::string_view path);

// Writes the export that `produce` makes (it is given a folder that does not exist yet, whose parent
// does, and must create the complete export folder there) and delivers it: the instrument files to
// `destination` (its last component is the set name; it must not exist), with the folder of every KMP
// beside it, and the rest with "InstrumentFiles.json" to "ExportHistory/Reports/<new UUID>/" beside
// the project document `projectURL`. The export is assembled in the hidden sibling
// ".<UUID>.delivery.tmp" of the destination, which is removed on every way out (a TemporaryFolder: the
// one a killed delivery left is cleared by the next delivery beside it, and at the next start, since the
// destination's folder is remembered with ExportLeftovers). The reports folder is a locked temporary as
// well until the instrument folder has arrived, and so are the records of compact sets `produce` writes
// (CompactRecordScope): a delivery that fails or is killed leaves no report and no record behind, once
// the next delivery or start has swept. Every copy is proven by its digest, both halves are listed
// again, and the project document must be unchanged before the instrument folder is moved into place.
//
// In this order: NameError invalid; the errors of loading the project; ProjectExportError
// unsafeDestination for a destination in or below the project's folder or a source's folder;
// destinationExists; the file error of creating the temporary; the errors of `produce`; CompactExportError
// invalidOutput when no file is the set name + ".PCG"; ProjectExportError unsafeDestination when
// "ExportHistory/Reports" leads out of the project folder; CompactExportError invalidOutput for a copy
// with another digest or a listing that changed; PCGProjectWriteError stalePlan for a changed project
// document; destinationExists when something appeared at the destination before the move; the errors of
// the file system, the safe resolver and hashing; tessaro::Cancelled. File errors about the hidden
// temporary name the destination.
void write(const std::filesystem::path& projectURL, const std::filesystem::path& destination,
           const std::function<void(const std::filesystem::path&)>& produce);

// Removes the reports folders of "ExportHistory/Reports" in `projectFolder` whose delivery was killed
// before it arrived (their lock is free); returns how many.
std::size_t removeAbandonedReports(const std::filesystem::path& projectFolder) noexcept;

} // namespace InstrumentDelivery

} // namespace tessaro
