/*
 * Fills a bank with plausible sounds, set lists and comments. One generator with a constant seed
 * supplies the choices, and each draw advances it, so adding, dropping or moving a draw changes
 * what comes after it. Programs and combis come first and their names are kept by bank and index;
 * set-list slots are filled last, because most of them are named after the sound they play. Texts
 * are Latin-1, one byte per character, so cutting them to a field's size cannot split a character.
 */
#include "Tests/Support/InstrumentBankFixture.h"

#include "Tests/Support/PCGRecordFixture.h"

#include <array>
#include <fmt/format.h>
#include <map>
#include <string>
#include <utility>

namespace tessaro::test {

namespace {

// A fixed sequence of draws (splitmix64), so that every build of the bank holds the same bytes.
class BankDraws {
public:
    std::uint64_t next() {
        // The sums and products wrap modulo 2^64, which is well defined for unsigned values.
        std::uint64_t value = (state_ += 0x9E3779B97F4A7C15ULL);
        value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
        value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
        return value ^ (value >> 31);
    }

    // Gives 0 to `bound` - 1; `bound` must be positive.
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }

    template <typename List>
    const auto& pick(const List& list) {
        return list[static_cast<std::size_t>(below(static_cast<int>(list.size())))];
    }

private:
    std::uint64_t state_ = 0x5EED5EED5EED5EEDULL;
};

// Latin-1 bytes: "\xFC" is ü, "\xE9" é, "\xE0" à, "\xF1" ñ.
constexpr std::array<std::string_view, 16> kCharacters = {
    "Warm",   "Bright", "Vintage", "Stereo", "Layered",  "Soft", "Wide",     "Analog",
    "Dreamy", "Punchy", "Airy",    "Deep",   "Sweeping", "Dark", "Sch\xF6n", "Cristal"};
constexpr std::array<std::string_view, 24> kInstruments = {
    "Grand Piano", "Strings",   "Brass Section", "Pad",      "Lead Synth", "Tonewheel Organ",
    "E.Piano",     "Choir",     "Finger Bass",   "Bells",    "Poly Synth", "Nylon Guitar",
    "Flute",       "Tenor Sax", "Harp",          "Drum Kit", "Fl\xFCgel",  "Orgue \xE0 tuyaux",
    "Clavinet",    "Vibes",     "Accordion",     "Marimba",  "Cello Solo", "Se\xF1or Trumpet"};
// The empty entry stands twice, so about a quarter of the names get no suffix.
constexpr std::array<std::string_view, 8> kSuffixes = {"", "", "2", "Split", "Layer", "KARMA", "Live", "FX"};
constexpr std::array<std::string_view, 12> kSetNames = {
    "Saturday Main Set", "Wedding Reception", "Jazz Standards", "Rock Covers",
    "Church Service",    "Musical Rehearsal", "Studio Session", "Caf\xE9 Evening",
    "Big Band Charts",   "Summer Tour",       "Ballads",        "Dance Floor"};
constexpr std::array<std::string_view, 10> kCommentPhrases = {
    "Intro soft, bring in strings at bar 9. ",
    "Chorus: SW1 on, ribbon for the filter sweep. ",
    "Transpose down for the second singer. ",
    "Count in four, then the pad alone. ",
    "Bridge: switch to slot below, hold the sustain. ",
    "Outro ritardando, let the bells ring out. ",
    "Watch the drummer for the break after verse two. ",
    "Solo 16 bars, then back to the riff. ",
    "Capo 3 on guitar, so play in C, sounds E\xE9. ",
    "Fade with the volume pedal, no hard stop. "};

// Up to 24 Latin-1 characters; every fifth name is padded with blanks to the whole field, as some
// editors leave them.
std::string soundName(BankDraws& draws) {
    std::string name = fmt::format("{} {}", draws.pick(kCharacters), draws.pick(kInstruments));
    const std::string_view suffix = draws.pick(kSuffixes);
    if (!suffix.empty()) {
        name += fmt::format(" {}", suffix);
    }
    // "Sweeping Tonewheel Organ Layer" has 30 characters and is cut to the 24 of "Sweeping
    // Tonewheel Organ".
    name.resize(std::min<std::size_t>(name.size(), PCGLayout::kNameBytes));
    if (draws.below(5) == 0) {
        name.resize(PCGLayout::kNameBytes, ' ');
    }
    return name;
}

std::string slotComment(BankDraws& draws) {
    std::string comment;
    const int phrases = 1 + draws.below(8);
    for (int phrase = 0; phrase < phrases; ++phrase) {
        comment += draws.pick(kCommentPhrases);
    }
    // A long comment is cut at the field's end, even in the middle of a phrase.
    comment.resize(std::min<std::size_t>(comment.size(), PCGLayout::kSlotCommentBytes));
    return comment;
}

// Serves both to fill banks and to choose programs, so a chosen program has a name in `programs`.
// Program banks 6 to 16 keep what PCGFixture::full gave them.
constexpr std::array<int, 20> kFilledProgramBanks = {0,  1,  2,  3,  4,  5,  17, 18, 19, 20,
                                                     21, 22, 23, 24, 25, 26, 27, 28, 29, 30};

FixtureSlotControl slotControl(BankDraws& draws) {
    FixtureSlotControl control;
    const int kind = draws.below(20);
    // Of the 20 possible draws, 0 gives a song (2), 1 to 8 a combi (0) and 9 to 19 a program (1).
    control.kind = kind == 0 ? 2 : (kind <= 8 ? 0 : 1);
    // Combis come from banks 0 to 13, the ones filled below; a song takes no draw here.
    control.bankID =
        control.kind == 1 ? draws.pick(kFilledProgramBanks) : (control.kind == 0 ? draws.below(14) : 0);
    control.index = control.kind == 2 ? draws.below(20) : draws.below(128);
    control.colorIndex = draws.below(16);
    control.fontIndex = draws.below(5);
    // About a quarter of the slots draw 0 to 60 seconds, so even there 0 can come up.
    control.holdSeconds = draws.below(4) == 0 ? draws.below(61) : 0;
    control.volume = 60 + draws.below(68);
    control.keyboardTrack = draws.below(16);
    // Zero stands three times, so about three in five slots are not transposed.
    const std::array<int, 5> transposes = {0, 0, 0, -12, 12};
    control.transposeField = FixtureSlotControl::fieldForTranspose(draws.pick(transposes));
    return control;
}

} // namespace

PCGFixture instrumentFilledBank() {
    PCGFixture fixture = PCGFixture::full();
    BankDraws draws;
    std::map<std::pair<int, int>, std::string> programs;
    std::map<std::pair<int, int>, std::string> combis;
    for (const int bankID : kFilledProgramBanks) {
        for (int index = 0; index < 128; ++index) {
            const std::string name = soundName(draws);
            fixture.setProgramName(bankID, index, name);
            PCGRecordFixture::setDrumTrackProgram(fixture.programRecord(bankID, index), 6, 0);
            programs[{bankID, index}] = name;
        }
    }
    for (int bankID = 0; bankID < 14; ++bankID) {
        for (int index = 0; index < 128; ++index) {
            const std::string name = soundName(draws);
            fixture.setCombiName(bankID, index, name);
            combis[{bankID, index}] = name;
            std::vector<FixtureTimbreProgram> timbres;
            // Two to eight timbres, numbered from 0 without gaps.
            const int played = 2 + draws.below(7);
            for (int timbre = 0; timbre < played; ++timbre) {
                // Braces evaluate from left to right, which fixes the order of these draws: first
                // the choice of 2 or 1, then the bank, then the index.
                timbres.push_back(
                    {timbre, draws.below(4) == 0 ? 2 : 1, draws.pick(kFilledProgramBanks), draws.below(128)});
            }
            setCombiTimbres(fixture, bankID, index, timbres);
        }
    }
    for (int bank = 0; bank < 15; ++bank) {
        // Bank 0 gets more entries than the other 14: 40 + 14 * 16 = 264 drum kits and 150 + 14 *
        // 32 = 598 wave sequences in all.
        for (int index = 0; index < (bank == 0 ? 40 : 16); ++index) {
            fixture.setDrumKitName(bank, index, fmt::format("{} Kit {}", draws.pick(kCharacters), index + 1));
        }
        for (int index = 0; index < (bank == 0 ? 150 : 32); ++index) {
            fixture.setWaveSequenceName(bank, index, soundName(draws));
        }
    }
    for (int setlist = 0; setlist < static_cast<int>(PCGLayout::kSetlists); ++setlist) {
        // The modulo keeps the number at two digits: 107 would show as 07.
        fixture.setSetlistName(setlist, fmt::format("{} {:02}", draws.pick(kSetNames), setlist % 100));
        for (int slot = 0; slot < static_cast<int>(PCGLayout::kSlots); ++slot) {
            // Drawn before the name, which depends on the control's kind, bank and index.
            const FixtureSlotControl control = slotControl(draws);
            fixture.setSlotControl(setlist, slot, control.bytes());
            std::string name;
            if (control.kind == 2) {
                name = fmt::format("Song {:02} Backing Track", control.index);
            } else if (draws.below(8) == 0) {
                name = fmt::format("{} {}", slot + 1, draws.pick(kInstruments));
            } else {
                // `at` throws for a sound that was not named above, so the ranges in `slotControl`
                // have to stay within those of the filling loops. A name padded with blanks is
                // taken over with its padding.
                name = (control.kind == 1 ? programs : combis).at({control.bankID, control.index});
            }
            fixture.setSlotName(setlist, slot, name);
            if (draws.below(3) == 0) {
                fixture.setSlotComment(setlist, slot, slotComment(draws));
            }
        }
    }
    return fixture;
}

} // namespace tessaro::test
