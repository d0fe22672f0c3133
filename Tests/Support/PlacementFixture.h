#pragma once

#include "Document/KronosProject.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaro::test {

// A working project planned into a target set on disk: source PCGs opened where they lie, each as
// "<name>/<name>.PCG", the target "target/Target.PCG", and the project document "project/project.json"
// once stored.
class PlacementRun {
public:
    // Writes `fixture` and adds it to the project as opened there (fingerprint and both location hints).
    SourceVersion addSource(const std::string& name, const PCGFixture& fixture);
    // Writes `fixture` over the source's file again, keeping what the project recorded.
    void rewriteSource(const SourceVersion& source, const PCGFixture& fixture) const;
    // Appends slot `slot` of set list `setlist` of `source` (as `fixture` holds it) to the project's draft
    // set list `draftSetlist`; missing set lists are made, named "Set <n>".
    DraftSlot addSlot(const SourceVersion& source, PCGFixture& fixture, int setlist, int slot,
                      std::size_t draftSetlist = 0);
    // Adds slot `slot` of set list `setlist` of `source` as a sound of the target library placed at
    // `target`, so that its object's demand comes pinned there.
    void addLibraryEntry(const SourceVersion& source, PCGFixture& fixture, int setlist, int slot,
                         const PCGObjectAddress& target);
    // Writes the target and records it as opened.
    void writeTarget(const PCGFixture& fixture);
    // Stores the project and returns the request that plans it into the target with `available` released
    // and the set lists laid from set list 0 on; nothing else released, nothing fixed in advance.
    ProjectPlacementRequest store(std::vector<PCGObjectAddress> available);

    TemporaryDirectory folder;
    KronosProject project;
    SourceVersion target;
    std::filesystem::path targetPCG;
    std::filesystem::path document; // set by store()
};

// A source bank for placement runs: HD-1 program banks `programBanks` and combi bank 7 as
// soundBankFixture makes them, each program named "<tag>P<bank>:<index>" so that records of different
// sources differ, and set list 0 whose slot n plays program `programs[n]` (named "Slot <n>").
PCGFixture placementSource(const std::string& tag, const std::vector<int>& programBanks,
                           const std::vector<PCGObjectAddress>& programs);

// The bytes of the file at `path` with the byte at `offset` changed, written back in place.
void changeOneByte(const std::filesystem::path& path, std::size_t offset);

// Every program slot 0–127 of each bank, bank by bank.
std::vector<PCGObjectAddress> programSlots(const std::vector<int>& banks);

} // namespace tessaro::test
