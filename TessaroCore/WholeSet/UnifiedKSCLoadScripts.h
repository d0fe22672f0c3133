#pragma once

#include "Project/ExportFileChecksum.h"
#include "Support/Bytes.h"
#include "WholeSet/WholeSetExportManifest.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// A whole set's own load scripts, "<stem>.KSC" and "<stem>_UserBank.KSC", extended by the metadata lines
// of the added banks' collection script so that one script loads the original sample stock and every
// added bank. The original bytes stay untouched before the appended block and are kept as proofs under
// "Verification/". Paths are relative to the set folder and resolved with the safe resolver, whose
// refusals pass through.
namespace UnifiedKSCLoadScripts {

// The first two lines of every script, and what a set without "<stem>.KSC" starts from (31 bytes).
inline constexpr std::string_view kHeaderLine = "#KORG Script Version 1.0";
inline constexpr std::string_view kVersionLine = "#v2";
inline constexpr std::string_view kDefaultBaseline = "#KORG Script Version 1.0\r\n#v2\r\n";

// The bytes to append: nothing without a collection or for a collection of the two header lines alone;
// else its bank ("#>uuid:") and sample ("#>>uuid:") lines in file order, each ended by CR LF (blank lines
// and any line ends of the collection do not matter). WholeSetExportError invalidOutput for a wrong
// header or any other line; KSCTextError unsupportedText for a line holding NUL or 0x1C–0x1E; the
// errors of reading pass through.
Bytes appendedBytes(const std::filesystem::path& root, const std::optional<std::string>& collection);

// `data` followed by `suffix`, with CR LF between them when `data` does not end in a line end; `data`
// unchanged for an empty suffix.
Bytes combined(ByteView data, ByteView suffix);

// Extends the set's scripts in the staging folder `root` (which holds "Verification/"): keeps each
// original as "Verification/LoadScript-<0|1>.bin", then writes it back with the appended bytes. A missing
// "<stem>.KSC" starts from kDefaultBaseline; a missing "<stem>_UserBank.KSC" is left out. Returns one or
// two records, "<stem>.KSC" first. WholeSetExportError invalidOutput for a script that does not begin
// with the KSC header, or a sample entry of "<stem>.KSC" that is not a bare name of a file in "<stem>/";
// the suffix is computed before anything is written.
std::vector<WholeSetLoadScript> write(const std::filesystem::path& root, std::string_view stem,
                                      const std::optional<std::string>& collection);

// Proves the records of a written set folder: each script is its kept original plus the appended
// bytes, the original is the base's own script as `originals` records it (or kDefaultBaseline where the
// base had none), and the records name the right proofs. Returns every script and proof path proven.
// WholeSetExportError invalidOutput for any mismatch.
std::set<std::string> verify(const std::vector<WholeSetLoadScript>& scripts,
                             const std::filesystem::path& root, std::string_view pcg,
                             const std::optional<std::string>& collection,
                             const std::vector<ExportFileChecksum>& originals);

} // namespace UnifiedKSCLoadScripts

} // namespace tessaro
