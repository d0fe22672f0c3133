/*
 * Decides whether two program copies are interchangeable; the paths come last, so they are
 * resolved, and can throw, only when all the other compared fields are equal.
 */
#include "Transfer/PCGMultiSourceProgramCopy.h"

#include "Support/Paths.h"

namespace tessaro {

bool sameProgram(const PCGMultiSourceProgramCopy& first, const PCGMultiSourceProgramCopy& second) {
    return first.source.id == second.source.id && first.sourceAddress == second.sourceAddress &&
           first.targetAddress == second.targetAddress && first.expectedSource == second.expectedSource &&
           first.expectedTarget == second.expectedTarget &&
           Paths::resolved(first.sourceURL) == Paths::resolved(second.sourceURL);
}

} // namespace tessaro
