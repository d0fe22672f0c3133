#pragma once

#include <cstdint>
#include <filesystem>

// Copies of a bank's multisample (KMP) and sample (KSF) files under new numbers, for exports that move a
// bank's files into a new bank. The copy equals its source in every byte but the payload of "MNO1" or
// "SNO1". The source is only read; the copy is streamed into a hidden temporary beside the target, read
// back and checked, and only then moved into place without replacing anything, so the target either does
// not exist or is complete and right. Stateless; safe from any thread.
namespace tessaro::KorgSampleNumberWriter {

// Writes `target` (whose folder must exist and which must not) as a copy of the KMP `source` with the
// multisample number `number` (0 to 4,294,967,295).
// Throws, in the order checked: SampleReadError::unsupportedLayout for a number out of range (nothing
// read); the errors of KMPReader for a source that is no readable multisample; FileError EEXIST when
// source and target are one file (also through a link) or something is at the target, checked before any
// byte is written and again at the move; the FileError of a temporary that cannot be created;
// SampleReadError::unsupportedLayout when the chunks do not run exactly to the end of the file, "MNO1" is
// missing, repeated or not 4 bytes long, the source changes (size, modification time or file) while it is
// copied, or the copy reads back with another number; the errors of KMPReader on the copy; FileError for
// any other failure of the file system; tessaro::Cancelled before each chunk and each piece of 1 MiB.
// No temporary survives a call.
void writeMultisample(const std::filesystem::path& source, const std::filesystem::path& target,
                      std::int64_t number);

// The same for the KSF `source`, its "SNO1" chunk and KSFReader.
void writeSample(const std::filesystem::path& source, const std::filesystem::path& target,
                 std::int64_t number);

} // namespace tessaro::KorgSampleNumberWriter
