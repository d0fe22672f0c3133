#pragma once

#include "CompactExport/CompactPCGReferences.h"
#include "CompactExport/SingleBankSamplePlan.h"
#include "Support/Bytes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// Moving the sample references of a set's PCG into the one consolidated sampling bank of a
// SingleBankSamplePlan. Stateless; any thread; works on copies of the bytes it is given.
namespace SingleBankPCG {

// Every sample reference of every program the file catalogues and of every wave sequence and drum kit it
// holds, in the order of CompactPCGReferences::collect; a wave sequence or drum kit that no program plays
// and whose references cannot be read (an empty place) is passed over. Throws the errors of the PCG
// readers and of collect, PlayedSecondaryError for a played one that cannot be read.
std::vector<CompactPCGReference> references(ByteView data);

// The PCG with every reference into a bank of the plan's routes rewritten to the consolidated bank (with
// the reference's own stereo bit) and its number shifted by the route's offset, the bank checksums renewed
// and the result validated; one patch per rewritten reference, in reference order. References to ROM, EXs
// and banks outside the plan stay as they are; a sampling-RAM reference belongs to the set's own bank,
// which starts at 0 and so keeps its bytes.
//
// Throws the bank-id parser's error for a plan id that is no bank id; CompactExportError unresolved for a
// sampling-RAM reference when the plan's first route is not "<stem>.KSC" and for a reference whose number
// the plan has no file of; SampleReadError invalidReference for a sampling-RAM reference whose route does
// not start at 0 and, from the bank rewrite, for a bank field that no longer holds the id read;
// CompactExportError invalidOutput for a number too wide for its field and when anything outside the
// patched fields and checksums changed; the errors of references() and of the set-list validation.
CompactPCGReferences::Rewrite transform(ByteView data, const SingleBankSamplePlan& plan);

// What transform() gave for a PCG: the digest of its data (64 lower-case hexadecimal digits), its patches
// and, while the writer still holds them, the data itself.
struct RememberedRewrite {
    std::string sha256;
    std::vector<CompactPCGPatch> patches;
    std::weak_ptr<const Bytes> data{};

    // The data is the bytes the digest was taken of, so the digest and the patches tell two results apart.
    bool operator==(const RememberedRewrite& other) const {
        return sha256 == other.sha256 && patches == other.patches;
    }
};

// Remembers `rewrite` in the running operation's FileHashScope as transform()'s result for the PCG of
// digest `dataSHA256` under `plan`, so that a read-back later in the operation compares the written PCG with
// the data while its writer still holds them, or with their digest, instead of rewriting the same bytes
// again. The key holds every field of the plan transform()
// reads (the baseline script, the bank id, the routes and each file's bank, number and kind). Nothing is
// remembered without a scope.
void rememberRewrite(std::string_view dataSHA256, const SingleBankSamplePlan& plan,
                     RememberedRewrite rewrite);

// The result rememberRewrite() kept for this digest and plan in the running operation; absent without a
// scope, for another digest and for a plan that differs in any field transform() reads.
std::optional<RememberedRewrite> rememberedRewrite(std::string_view dataSHA256,
                                                   const SingleBankSamplePlan& plan);

} // namespace SingleBankPCG

} // namespace tessaro
