#pragma once

#include "Samples/SampleBindingPatch.h"
#include "Samples/SingleBankFile.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The bindings between the files of a merged sample bank, as byte patches: a KMP's or KSF's number
// ("MNO1", "SNO1"), the KSF file name of each KMP zone ("RLP1" entries, bytes 6–17 of every 18) and the
// shared-audio file name of "SMF1" (bytes 0–11). Computing, applying, undoing and validating them reads
// only chunk headers and those small payloads, except process(), which streams the file once. Sources are
// only read. Stateless; safe from any thread.
namespace tessaro::KorgSampleBindingWriter {

// Whether process() writes a file's patches in (`before` expected, `after` written) or takes them out
// again (`after` expected, `before` written).
enum class PatchDirection { apply, restore };

// The patches that give the KMP or KSF at `file` (a KSF when its extension is "KSF" in any case) the
// number `number` (its low 32 bits) and rename each zone and shared-audio name through `names`, a map from
// the lower-cased old name to the new one; ascending by offset. A number patch is made also when the
// number stays. Throws the reader's error for a file that is no readable KSF or KMP;
// SampleReadError::unsupportedLayout for a short header, a chunk past the end, a number chunk that is not
// 4 bytes, an "RLP1" or "SMF1" payload over 2,304 bytes or shorter than a name entry it must hold;
// SampleReadError::invalidReference for a name that is not ASCII or not in `names`, and whatever
// filename() throws for its new name; FileError.
std::vector<SampleBindingPatch> patches(const std::filesystem::path& file, std::int64_t number,
                                        const std::map<std::string, std::string>& names);

// The same for a KMP or KSF its reader accepted, from bytes read before instead of the file: `head` is the
// file's beginning (the whole of a KMP; for a KSF at least its chunk headers and small chunks, which its
// first SampleFile::kHeadBytes hold) and `size` the file's size. `file` names the file in errors and tells
// a KSF by its extension. Reads nothing. The layout and name errors of patches(), and
// SampleReadError::unsupportedLayout for a field beyond `head`.
std::vector<SampleBindingPatch> patches(const std::filesystem::path& file, ByteView head, std::uint64_t size,
                                        std::int64_t number, const std::map<std::string, std::string>& names);

// A renaming for patches(): the lower-cased old name and the new one. The views must outlive the call.
struct NameChange {
    std::string_view oldName;
    std::string_view newName;
};

// patches() from bytes read before with the renamings as a list instead of a map: where several change one
// old name, the last counts, as the last assignment to a map would. A bank's thousands of files each rename
// a few names, for which a list is cheaper than a map.
std::vector<SampleBindingPatch> patches(const std::filesystem::path& file, ByteView head, std::uint64_t size,
                                        std::int64_t number, std::span<const NameChange> names);

// The 12-byte name field for `name`: its ASCII bytes, padded with NUL bytes. Throws
// SampleReadError::invalidReference unless the name is a bare file name without "/" or "\", ASCII
// without NUL, of 1 to 12 bytes.
Bytes filename(std::string_view name);

// Reads `input` once, `patches` (ascending, not overlapping) applied or undone on the way, and returns the
// SHA-256 of the produced bytes as 64 lower-case hexadecimal digits. With a `target`, the produced bytes
// are streamed into a hidden temporary beside it, read back and compared by digest, and moved into place
// without replacing anything; inside a FileHashScope the copy's digest is then remembered under its new
// stamp (FileStager::rememberWritten). Without a target, inside a FileHashScope, a file whose stamp
// (FileHashScope::operationStamp) stayed the same since a pass with the same patches and direction is not
// read again: the remembered digest is returned.
// Throws FileError EEXIST when something is at `target`, before anything is read, and again at the move;
// the FileError of a temporary that cannot be created; SampleReadError::invalidReference for patches out
// of order or overlapping, empty, of unequal lengths or reaching past the end, and for bytes at a patch
// that are not the expected ones; SampleReadError::unsupportedLayout for an input that ends early;
// StagingError::copyVerificationFailed when the written copy reads back with another digest; FileError;
// tessaro::Cancelled before each piece of 1 MiB. No target and no temporary survive a failure.
std::string process(const std::filesystem::path& input, const std::optional<std::filesystem::path>& target,
                    const std::vector<SampleBindingPatch>& patches, PatchDirection direction);

// Checks that `record`'s patches describe the exported `file` exactly: each binding field of the file has
// one patch whose `after` it holds, numbers agree with the record's original and target numbers, and each
// name's old form names exactly one partner among `files` (same bank; a zone's KSF in the folder of the
// record's source KMP, a shared-audio KSF by its name in any case) whose exported name is the new one. The
// file is a KSF when the record's `path` ends in ".KSF" (this case only). Throws
// SampleReadError::unsupportedLayout for a broken chunk layout as patches() does,
// SampleReadError::invalidReference for every mismatch, and FileError.
void validate(const std::filesystem::path& file, const SingleBankFile& record,
              const std::vector<SingleBankFile>& files);

} // namespace tessaro::KorgSampleBindingWriter
