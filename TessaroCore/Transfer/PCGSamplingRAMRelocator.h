#pragma once

#include "Document/SourceVersion.h"
#include "Samples/SampleBankIdentity.h"

#include <cstdint>
#include <span>

namespace tessaro {

// Binding references to the instrument's sampling RAM to the user sample bank that a source's own load
// scripts describe, and rewriting one 128-bit bank id inside a record. Stateless; any thread.
namespace PCGSamplingRAMRelocator {

// The mono user bank that the sampling-RAM references of `source` are to be bound to: the bank of its load
// script "<stem>.KSC" beside its PCG, which must be a mono user bank whose multisample files are all
// present and whose numbers are exactly those that "<stem>_UserBank.KSC" lists for that bank. Reads the
// source's files afresh on every call and writes nothing. Throws, in this order of checking:
// DraftDependencyError::missingPCGPath without a stored PCG path; FingerprintError::sourceChanged when the
// files no longer give the source's metadata fingerprint, before any script is read and again after;
// SampleReadError::invalidReference for a ROM, sampling-RAM, EXs or stereo bank, a missing multisample
// file or a user-bank script that lists one number more or fewer. Errors of the fingerprint, of the two
// script readers and of the bank-id parser pass through.
SampleBankIdentity bank(const SourceVersion& source);

// Replaces the 128-bit bank id that starts at bit `atBit` of `record` (bit i of the id in bit (atBit + i)
// mod 8 of byte (atBit + i) div 8, counted from each byte's least significant bit), which must hold
// exactly `expected`, by the canonical id of `bank` with the stereo bit of `expected`; bits of the first
// and last byte outside the field keep their values. Returns the identity now written: a user bank,
// stereo exactly when `expected` was. Throws SampleReadError::invalidReference, leaving the record
// unchanged, when `expected` is neither a sampling-RAM nor a user bank, `bank` is not a mono user bank,
// the field does not lie wholly inside the record (atBit negative or atBit + 128 beyond its bits), or any
// one of the 128 bits differs from `expected`.
SampleBankIdentity replaceAny(std::span<std::uint8_t> record, std::int64_t atBit,
                              const SampleBankIdentity& expected, const SampleBankIdentity& bank);

} // namespace PCGSamplingRAMRelocator

} // namespace tessaro
