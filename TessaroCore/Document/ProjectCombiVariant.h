#pragma once

namespace tessaro {

struct KronosProject;

// Own combi variants of the working project's sources.
namespace ProjectCombiVariant {

// Checks every source version that carries a combi-variant origin, in the order of the project's
// sources, against its parent: the parent exists and is another version, the origin names a supported
// combi, both versions are archived with equal metadata and content fingerprints, a parent that is a
// variant itself names the same combi, the chain of parents has no cycle, and the variant's set-list
// slots (apart from direct programs) and timbre edits all concern that combi. The first broken rule
// fails with CombiVariantError invalidOrigin. Expects unique source ids, which project validation checks
// beforehand.
void validate(const KronosProject& project);

} // namespace ProjectCombiVariant

} // namespace tessaro
