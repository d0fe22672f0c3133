#pragma once

#include "CompactExport/SingleBankSetManifest.h"
#include "Project/ExportFileChecksum.h"
#include "Samples/SingleBankFile.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// How the local sample banks of a written set folder merge into one sampling bank that the instrument
// loads in Sampling Mode through the set's own "<stem>.KSC": the banks in order, where each bank's numbers
// start, every consolidated file with its new path, number and byte patches, the bank's id and its load
// script. A pure plan: it reads the folder and writes nothing. Any thread.
struct SingleBankSamplePlan {
    // The consolidated bank holds multisample numbers 0–3999, sample numbers 0–15999 and at most 16,000
    // zones over all multisamples.
    static constexpr std::int64_t kMaximumMultisamples = 4000;
    static constexpr std::int64_t kMaximumSamples = 16000;
    static constexpr std::int64_t kMaximumZones = 16000;

    std::string baselineKSC; // "<stem>.KSC"
    std::string uuid;        // 32 lower-case digits, no hyphens, stereo bit clear
    std::vector<SingleBankRoute> routes;
    // Bank by bank: the multisamples by number, then the samples by path.
    std::vector<SingleBankFile> files;
    Bytes ksc;                  // the consolidated load script, ISO Latin-1, CR LF after every line
    std::uint64_t pcmBytes = 0; // audio bytes of the samples that carry their own

    // The plan for the set folder `root` whose files are "<stem>.PCG" and "<stem>.KSC"; `inventory` lists
    // every file below `root` with its digest, in ascending path order. The bank scripts (those with a
    // "#uuid:" line) are taken with "<stem>.KSC" first, the rest by path; each bank starts at the even
    // numbers after the one before. The bank id is derived from the files, their sources, digests and new
    // numbers, so the same folder always gives the same plan.
    //
    // Throws CompactExportError unresolved for an incomplete or stereo bank, one bank id loaded from two
    // scripts, no bank at all, a bank beyond the instrument's limits and an ambiguous shared-audio link;
    // SampleReadError invalidReference for multisample files that differ from those the script lists, a
    // multisample outside its bank folder, a sample outside the bank folder and its multisamples' folders,
    // a zone without a sample of its multisample's folder, circular shared-audio links and a `root` that is
    // gone at the end; the errors of the bank-id parser (also for the id of a kept "#>uuid:" or "#>>uuid:"
    // line), the safe path resolver, the KSC, KMP and KSF readers and the binding patches;
    // KSCTextError unsupportedText for a line the script cannot hold; FileError; tessaro::Cancelled.
    static SingleBankSamplePlan prepare(const std::filesystem::path& root, std::string_view stem,
                                        std::span<const ExportFileChecksum> inventory);

    // The load scripts whose metadata lines the consolidated script carries over: "<stem>.KSC", the
    // script of every route, then every ".KSC" of the inventory (any letter case) by path, each once.
    // Reads nothing and never fails.
    static std::vector<std::string> scriptPaths(std::string_view stem,
                                                std::span<const SingleBankRoute> routes,
                                                std::span<const ExportFileChecksum> inventory);

    bool operator==(const SingleBankSamplePlan&) const = default;
};

} // namespace tessaro
