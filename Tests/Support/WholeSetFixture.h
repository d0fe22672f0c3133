#pragma once

#include "CompactExport/CompactSamplePlan.h"
#include "Document/KronosProject.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceBankFixture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

// The KSC every fixture base set carries beside its PCG: the two header lines alone.
inline constexpr std::string_view kBaseScript = "#KORG Script Version 1.0\r\n#v2\r\n";

// A small existing set: user program bank 17 of named sounds, set lists without names, one slot of set
// list 1 playing program 17:5.
PCGFixture wholeSetBase();

// "<folder>/Base/BASE.PCG" written from `base` with "BASE.KSC" (kBaseScript) beside it, opened as a whole-set
// workspace below "<folder>/Workspaces". Returns the workspace's "project.json".
std::filesystem::path openWholeSet(const std::filesystem::path& folder, const PCGFixture& base);

// The same with the local sample bank `bank` archived with the base: its scripts and files are written
// beside "BASE.PCG" in place of the bare "BASE.KSC" (give the bank the stem "BASE" so that its scripts are
// the base's own and its files lie in "BASE/").
std::filesystem::path openWholeSet(const std::filesystem::path& folder, const PCGFixture& base,
                                   const SourceBankFixture& bank);

// The same with the first bank of `written`, laid out by the compact bank writer, as the base's own bank:
// its two scripts and its folder taken over as "BASE.KSC", "BASE_UserBank.KSC" and "BASE/".
std::filesystem::path openWholeSet(const std::filesystem::path& folder, const PCGFixture& base,
                                   const CompactSamplePlan& written);

// Gives `file` wave-sequence and drum-kit banks 0 and 1 and makes two records of them play from user bank
// `bankHex`: step 0 of wave sequence 150 (U-A 000) multisample 1, slot 0 of key 36 of drum kit 40 (U-A
// 000) drum sample 9.
void holdUserBankSecondaries(PCGFixture& file, std::string_view bankHex);

// Merges a source into the whole-set project `projectURL`: `file` written as "<folder>/<name>.PCG" (its
// bank, written there before, beside it), recorded as opened, slot 0 of its set list 0 placed at position
// `position` of the first draft set list, and `released` saved as the released places. Returns the source.
SourceVersion addMergedSource(const std::filesystem::path& projectURL, const std::filesystem::path& folder,
                              const std::string& name, PCGFixture& file, int position,
                              const std::vector<PCGObjectAddress>& released);

// The base of the target-library tests: wholeSetBase() with EXi program bank 18 and combi bank 7. Every
// program's drum track plays the fixed program 6:0, but 17:1 plays 17:2. Combi 7:0 plays 17:0 on timbre 0
// (INT), 17:1 on timbre 1 (INT, muted), 17:3 on timbre 2 (Off) and 17:4 on timbre 3 (EXT), and carries
// the neutral common settings, so that a sound edit can be stored for it.
PCGFixture libraryBase();

// libraryBase() with wave-sequence and drum-kit banks 0–2, the user ones named "Wave <bank>:<index>" and
// "Kit <bank>:<index>", each user wave sequence one step of ROM multisample <index>. Program 17:5 plays wave sequence 150 (U-A 000) in zone 1 of oscillator 1 and
// program 17:6, a drum program, plays drum kit 40 (U-A 000).
PCGFixture secondaryLibraryBase();

// A whole-set project held in memory over a base written as "<folder>/Base/BASE.PCG": the base is its
// first source and its fullSetBaseSourceID. Planning the merge is left to the caller, which passes
// placements where the queries take them, so library records, relocations, redirects, removals and
// additions can be set up directly on `project`.
struct LibraryProjectFixture {
    LibraryProjectFixture(const std::filesystem::path& folder, const PCGFixture& base);

    // Writes `fixture` as "<folder>/<name>/<name>.PCG" and adds it as opened there.
    SourceVersion addSource(const std::string& name, const PCGFixture& fixture);
    // Releases `places` of the base for the project's additions.
    void release(std::vector<PCGObjectAddress> places);

    std::filesystem::path folder;
    SourceVersion base;
    KronosProject project;
};

// Loads the project, lets `change` edit it and commits the result in place.
void changeProject(const std::filesystem::path& projectURL,
                   const std::function<void(KronosProject&)>& change);

} // namespace tessaro::test
