#pragma once

#include "Document/SourceVersion.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaro {

// One SHA-256 value over a source PCG and the side files that travel with it. It changes when any of
// them changes in size or content, appears or disappears, and depends on nothing else: not on folders,
// file names (beyond the role a name gives a file), dates or the order of the list. Stateless; safe
// from any thread.
namespace SourceFingerprint {

// The PCG first, then those of "<stem>.KSC", "<stem>.KGE" and "<stem>_UserBank.KSC" that exist, in this
// order; the side-file names are spelled exactly so, whatever the case of the PCG's extension. Throws
// FingerprintError::unsupportedInput when the extension is not "PCG" in any case or nothing exists at
// `pcg`. Reads no file contents.
std::vector<std::filesystem::path> metadataFiles(const std::filesystem::path& pcg);

// The fingerprint of the files as 64 lower-case hexadecimal digits. Throws
// FingerprintError::unsupportedInput, before any file is opened, for an empty list or a file whose
// extension is not "PCG", "KSC" or "KGE" in any case. Passes on FileError when a file's attributes
// cannot be read and every error of FileStager::hashFile (read errors, cancellation) unchanged. Within a
// bound FileHashScope the fingerprint of files that have stamps (FileHashScope::operationStamp) is
// calculated once while their stamps stay the same, and FingerprintError::sourceChanged is thrown when a
// stamp moved while the files were read.
std::string calculate(const std::vector<std::filesystem::path>& files);

// The fingerprint of `files` together with the SHA-256 digest of each file it was calculated from, in
// the order of `files`: a copy proven against these digests is a copy of exactly the fingerprinted
// files. Never served from the memo of whole fingerprints. Errors as for calculate().
struct Calculation {
    std::string fingerprint;
    std::vector<std::string> digests;
};
Calculation calculateWithDigests(const std::vector<std::filesystem::path>& files);

// What one check saw at a path where a side file of a PCG may lie: something there (a link counting by
// what it leads to), surely nothing (no such entry, or a part of the path that is no folder), or not told,
// when the check did not look at the path on its own or the look failed otherwise.
enum class SideFileLook : std::uint8_t { notTold, absent, present };

// The looks of one check at "<stem>.KSC", "<stem>.KGE" and "<stem>_UserBank.KSC".
struct SideFileLooks {
    SideFileLook ksc = SideFileLook::notTold;
    SideFileLook kge = SideFileLook::notTold;
    SideFileLook userBank = SideFileLook::notTold;
};

// Returns when the files of `pcg` still give `source.metadataFingerprint`; throws
// FingerprintError::sourceChanged when they do not, and passes on every error of the two above. Returns
// what the check saw of the side files: inside a FileHashScope that remembers the files' fingerprint
// under the stamps it looked at, each side file's look; otherwise, and whenever a look left any doubt,
// every side file not told.
SideFileLooks verify(const SourceVersion& source, const std::filesystem::path& pcg);

// verify() for the target set an export writes into: a change is FingerprintError::targetChanged().
void verifyTarget(const SourceVersion& target, const std::filesystem::path& pcg);

// verify() for one of the sources of a project whose export writes into the target with id `target`:
// that source, when the project holds the target among its sources (as the window picks it), is checked
// as the target (verifyTarget), every other as a source.
void verifyBesideTarget(const SourceVersion& source, const std::filesystem::path& pcg, const UUID& target);

} // namespace SourceFingerprint

} // namespace tessaro
