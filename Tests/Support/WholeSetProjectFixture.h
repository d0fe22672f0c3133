#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Support/UUID.h"
#include "Target/TargetUsageAddress.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace tessaro::test {

inline PCGSecondaryAddress sequenceAt(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::waveSequence, bank, index};
}
inline PCGSecondaryAddress kitAt(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::drumKit, bank, index};
}

// A target slot of either kind, written as at(prg(17, 5)) or at(kitAt(1, 3)) in tables of slots.
struct UsageAt : TargetUsageAddress {
    UsageAt(const PCGObjectAddress& address) : TargetUsageAddress{address} {}
    UsageAt(const PCGSecondaryAddress& address) : TargetUsageAddress{address} {}
};

// An existing set to release places of. User programs 17 and 18 and combis 7 hold named sounds ("Sound")
// except the Init program 17:0 and the Init combi 7:0; wave sequences of bank 1 and drum kits of banks 1
// and 2 are named except the Init wave sequence 1:0 and the Init drum kit 1:0. Combi 7:1 plays, by
// timbre: 0 INT program 17:5, 1 INT the Init program 17:0, 2 Off 17:6, 3 EXT 17:7, 4 BTH 18:3. Program
// 18:1's drum track (off) plays 18:2; program 18:10 plays wave sequence 1:5 (number 155), program 18:11
// drum kit 2:0 (number 56). Every other drum track plays program 0:0, which the file does not hold.
PCGFixture wholeSetReleaseBase();

// The full preset whose every combi timbre plays a user program, INT and BTH in turn, the user banks in
// turn every 128 timbres: every user program has uses to weigh. The benchmarks' full-size base.
PCGFixture fullPresetPlayingUserPrograms();

// A whole-set project of one source, the base with id `baseID`, archived at
// "Sources/<id>/files/Base.PCG", and one set list "Live" holding `slots`.
KronosProject wholeSetProject(const UUID& baseID, std::vector<DraftSlot> slots);

// A whole-set project stored in a temporary folder, its base written where the project archives it.
struct StoredWholeSet {
    StoredWholeSet(const KronosProject& project, const PCGFixture& base);

    // The project as stored, reading `base` written beside the stored one: for what reads the base only.
    KronosProject withBase(const PCGFixture& base, std::string_view name = "Changed.PCG") const;

    StoredProject stored;
    std::filesystem::path basePCG;
};

// The base of the clean-up tests: libraryBase() (programs 17 HD-1 named "Sound", 18 EXi; set list 1 slot 0
// playing 17:5; combi 7:0 "Layer" playing 17:0 INT, 17:1 INT muted, 17:3 Off, 17:4 EXT; 17:1's drum track
// playing 17:2) with program 17:10's drum track playing 17:11, program 17:12's playing itself, combi bank
// 10, and the combis, by timbre:
//   7:1 "Pad": 0 BTH 17:6, 1 EXT 17:6, 2 EX2 17:6, 3 INT 17:8, 4 Off 17:6, 5 INT 17:6;
//   10:0 "Far": 0 INT 17:6.
PCGFixture cleanupBase();

// A whole-set workspace over `base` opened in a temporary folder, with source "A" whose program 17:3 is a
// library sound placed at target slot 17:7.
struct OpenedCleanupSet {
    explicit OpenedCleanupSet(const PCGFixture& base);

    KronosProject load() const;
    Bytes document() const;
    // Loads the project, lets `change` edit it and commits the result in place; returns the new project.
    KronosProject change(const std::function<void(KronosProject&)>& edit) const;
    // The project's base source, and a stored combi timbre edit of a base combi against its raw block.
    SourceVersion base() const;
    CombiTimbreEdit timbreEdit(const PCGObjectAddress& combi, int timbre) const;
    // Replaces the side file "BASE.KSC" of the archived base by other content.
    void touchBaseScript() const;

    TemporaryFolderOverride temporary;
    TemporaryDirectory folder;
    PCGFixture baseFile;
    std::filesystem::path projectURL;
};

} // namespace tessaro::test
