#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro {

// What a search for the files that hold shared audio ("SMF1" links) found below a bank folder.
struct SharedAudioMatches {
    // Per name asked for, every entry below the folder whose last component equals it in any letter case,
    // as found (symbolic links not resolved). A name without entries may be left out.
    std::map<std::string, std::vector<std::filesystem::path>> entries;
    // False when the search could not look everywhere it should (a limit reached, a folder unreadable);
    // its findings are then not trusted at all.
    bool complete = true;

    bool operator==(const SharedAudioMatches&) const = default;
};

// Looks for the entries named `names` at any depth below `bankFolder`. May throw tessaro::Cancelled; any
// other failure is reported as an incomplete search.
using SharedAudioSearch = std::function<SharedAudioMatches(const std::filesystem::path& bankFolder,
                                                           const std::set<std::string>& names)>;

// The sample memory the user sample banks of a PCG occupy on the instrument: the bytes of sample audio
// (PCM) its load scripts load. A value; never stored.
struct SourceSampleMemory {
    std::int64_t pcmBytes = 0;
    bool isPartial = false; // something could not be measured or is ambiguous: pcmBytes is a lower bound

    bool operator==(const SourceSampleMemory&) const = default;

    // Measures the PCG at `pcgURL` without reading it: its load script "<stem>.KSC" and bank folder
    // "<stem>" beside it, or, for a set folder, every load script below the PCG's folder, each bank counted
    // once at the largest size any of its scripts loads (partial when a bank has several scripts).
    // `includeNested` true measures the set folder, false the single script; absent measures the set folder
    // when "WholeSet.json" or "CompactMappings.json" lies beside the PCG, and a set folder without scripts
    // falls back to the single script.
    // Each sample's audio counts once: a file listed directly and through multisamples, samples sharing one
    // audio file, and copies of one sample under one number that differ only in that number. A file that is
    // missing, unreadable or ambiguous, an unsupported script line and an audio link that `search` cannot
    // settle (no search given included) make the figure partial instead of failing.
    // Throws SourceArchiveError::unsafePath for a script, bank folder, entry or zone sample that resolves
    // outside the PCG's folder; FileError when the script is missing, unreadable or no regular file;
    // SampleReadError::unsupportedLayout for a script over 16 MiB, with too many lines or without
    // "#KORG Script Version 1.0" and "#>User.0.2."; the errors of listing a set folder's scripts; and
    // tessaro::Cancelled before each entry, zone, sample, shared-audio match and counted file.
    static SourceSampleMemory calculate(const std::filesystem::path& pcgURL,
                                        std::optional<bool> includeNested,
                                        const SharedAudioSearch& search = {});

    // What `measure` gives for the PCG at `pcgURL`, where a PCG without its load script "<stem>.KSC" beside
    // it has no sample bank of its own and loads nothing: the missing-file FileError of that script (which
    // calculate throws) gives 0 bytes, not partial. Every other error of `measure` passes through.
    static SourceSampleMemory withoutBankLoadsNothing(const std::filesystem::path& pcgURL,
                                                      const std::function<SourceSampleMemory()>& measure);

    // The search the application measures with: one bounded walk of `bankFolder` (SharedAudioFinder), of
    // which each name gets its one match; a name matched several times is left out, and a walk that could
    // not see everything answers nothing (incomplete). Throws tessaro::Cancelled.
    static SharedAudioMatches findSharedAudio(const std::filesystem::path& bankFolder,
                                              const std::set<std::string>& names);
};

} // namespace tessaro
