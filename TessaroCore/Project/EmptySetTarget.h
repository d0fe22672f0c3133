#pragma once

#include "Document/EmptySetTargetError.h"
#include "Document/KronosProject.h"
#include "Support/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tessaro {

// A new empty target set, made from the sources' own records: every user bank of the first source's
// layout filled with one silenced template record per kind ("Init HD-1", "Init EXi", "Init Combi",
// "Init WaveSequence", "Init Drumkit"), 128 empty set lists named "Init Set List", no user drum pattern
// and no global settings. It lives in the project layer so that the target planning and the library can
// use its record functions and its base check. Every function but prepare() only reads or computes.
namespace EmptySetTarget {

inline constexpr std::size_t kNameBytes = 24;
inline constexpr std::uint32_t kFirstUserBankCode = 0x20000; // bank codes below are internal or preset
inline constexpr std::size_t kDivisionBytes = 44;            // the "DIV1" payload of a base

// A name field of `length` bytes: the name in ISO Latin-1, cut after `length` bytes, zero padded. A name
// with a character outside ISO Latin-1 fails with DraftSlotEditError textNotRepresentable.
Bytes label(std::string_view name, std::size_t length);

// A program (`combi` false) or combi record made silent: tempo 120, KARMA off, all sixteen effects off,
// master returns 127 and master volume 0, named `name`, preset drum pattern 0, every KARMA module's GE
// and waveform send cleared; a program's drum track plays bank 6 index 0 and its Tone Adjust is cleared,
// a combi's sixteen timbres play bank 6 index 0 and are off. The flag, not the length, chooses which. A
// program record that is not 4,960 bytes or a combi record that is not 7,810 bytes fails with
// SoundEditError invalidSettings; a name as label() refuses it.
Bytes quiet(ByteView record, std::string_view name, bool combi);

// The bytes of a complete empty base PCG from the source PCGs, in the project's source order. The first
// source gives the header and the bank layout; each template comes from the first source that has one.
// EmptySetTargetError unsupportedTemplate for no source, a missing template, a layout the base cannot
// carry or a wave-sequence or drum-kit template still holding samples; errors of reading and validating
// the sources pass through, and tessaro::Cancelled, tested before each source is read. A source the
// shared inspection cache holds (PCGInspectionCache::cached) is taken from there instead of being read
// again. Writes nothing; the bytes are a base once verifyBase() has passed on the file written from them.
Bytes makePCG(const std::vector<std::filesystem::path>& sources);

// Returns when the PCG at `pcg` is an empty base as makePCG() builds it: no "GLB1", a "DIV1" whose bank
// masks name exactly the user banks present, the kept header bytes of the flag table, every program and
// combi silent, no sample reference in a wave sequence or drum kit, 128 empty set lists and no user drum
// pattern. EmptySetTargetError unsupportedTemplate for every broken rule; errors of the readers pass
// through (a file without "DPI1" fails with the drum-pattern reader's error).
void verifyBase(const std::filesystem::path& pcg);

// Gives a project whose target is a new empty set its base: when `emptyTarget` is false the project is
// returned as loaded; when export settings exist, their base must still give its fingerprint
// (FingerprintError sourceChanged) and pass verifyBase(), and the project is returned unchanged.
// Otherwise a base is made from the sources that are no combi variants and have a PCG path
// (EmptySetTargetError missingSource when none), written as "EmptyTarget-<UUID>/Empty.PCG" beside the
// project file, verified, and export settings releasing every user place of it are committed against the
// document bytes read at the start. A project file changed meanwhile gives EmptySetTargetError
// changedProject (or ProjectRepositoryError changedProject inside the lock), a source changed on disk
// FingerprintError sourceChanged. On every failure the new folder is removed again. Returns the project
// as committed.
KronosProject prepare(const std::filesystem::path& projectURL);

// True when `pcg` names a base that prepare() wrote, "Empty.PCG" in a folder "EmptyTarget-<UUID>", however
// the project that holds it was moved since: a set the user builds anew, not one they own already. Reads
// nothing.
bool isOwnBase(const std::filesystem::path& pcg);

// True when `source`, a source of the project whose document is `projectURL`, is such a base: by its PCG
// path, or, once archived into the project (where its path is the archive's), by the path its archive was
// made from. Reads the archive's manifest only for an archived "Empty.PCG"; its errors (ProjectSourceArchive
// readManifest's) pass through.
bool isOwnBase(const SourceVersion& source, const std::filesystem::path& projectURL);

} // namespace EmptySetTarget

} // namespace tessaro
