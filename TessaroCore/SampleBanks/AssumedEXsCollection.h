#pragma once

#include "Document/KronosProject.h"
#include "Samples/AssumedEXsBank.h"
#include "Samples/PCGSampleRequirement.h"

#include <vector>

namespace tessaro {

// Which needed sample banks an export leaves to EXs libraries installed on the instrument. Stateless;
// safe from any thread.
namespace AssumedEXsCollection {

// Only when the project's review settings assume the EXs libraries available: for every user bank of
// `needs` that no source of the project provides as files (ascending bank id), one record per needing
// source (ascending source id) whose load scripts name the bank as one EXs library and list every sample
// the source needs from it; a bank whose evidence is missing in any needing source, or whose sources name
// different libraries, is left out without error. Throws ProjectError missingSource for a need of an
// unknown source or one without a PCG path, FingerprintError sourceChanged when a source's files changed
// (checked before and after its scripts are read), SampleReadError unsupportedLayout for a load script
// above KSCText::kMaximumScriptBytes, and the errors of reading files and of ProjectSamplePackage::bankFiles.
std::vector<AssumedEXsBank> collect(const KronosProject& project,
                                    const std::vector<PCGSampleRequirement>& needs);

} // namespace AssumedEXsCollection

} // namespace tessaro
