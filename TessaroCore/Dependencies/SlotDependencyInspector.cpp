/*
 * Builds the report of what one slot needs: links between objects, findings for what was
 * recognised and blockers for what stays open. inspect checks the slot against the PCG, then an
 * Inspection reads the side files, fills a work list with the slot's program or the combi's timbre
 * programs and walks it. From a program the path leads through its zones to multisamples, samples
 * and shared audio, or to wave sequences. Side files, programs and samples that cannot be read
 * become blockers and the walk goes on, whereas a slot that does not match the file ends the
 * inspection with an error.
 */
#include "Dependencies/SlotDependencyInspector.h"

#include "Document/ProjectCombiEditor.h"
#include "Document/ProjectSoundEditor.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGSideFiles.h"
#include "PCG/PCGWaveSequenceBankReader.h"
#include "PCG/TargetPlanError.h"
#include "Samples/KGEBankReader.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/KSFReader.h"
#include "Samples/SharedAudioFinder.h"
#include "Samples/UserBankKSCReader.h"
#include "Services/FileHashEvidence.h"
#include "Support/Cancellation.h"
#include "Support/PathNormalization.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tessaro::SlotDependencyInspector {

namespace {

namespace fs = std::filesystem;

constexpr int kPositions = 128;
constexpr std::int64_t kHighestIndex = 127;
constexpr std::int64_t kHighestProgramBank = 30;
constexpr int kFirstUserGE = 2048; // below are the instrument's preset GEs

// Zone modes of a program's oscillator zone.
constexpr int kUnusedZone = 0;
constexpr int kMultisampleZone = 1;
constexpr int kWaveSequenceZone = 2;

std::string addressText(std::int64_t bank, std::int64_t index) {
    return fmt::format("{}/{}", bank, index);
}

std::string addressText(const PCGObjectAddress& address) {
    return addressText(address.bankID, address.index);
}

// A side file's content, or nothing when it cannot be read: the inspection records that as a blocker and
// goes on. Cancellation is no reading failure and passes on.
template <typename Read>
auto attempt(Read read) -> std::optional<decltype(read())> {
    // Only Error and types derived from it become an empty result; a failed allocation, for
    // example, still leaves the inspection. When the read itself returns an optional, the result
    // is nested and the caller has to flatten it.
    try {
        return read();
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Whether something is at `path`, a link counting by what it leads to; a path whose state cannot be told
// counts as present, so that its reading fails visibly. What the caller's check saw there is taken as is.
bool somethingIsAt(const fs::path& path, SourceFingerprint::SideFileLook seen) {
    if (seen != SourceFingerprint::SideFileLook::notTold) {
        return seen == SourceFingerprint::SideFileLook::present;
    }
    std::error_code error;
    return fs::status(path, error).type() != fs::file_type::not_found;
}

// The object must have a supported address, stand in the file's catalog and be what the slot
// itself refers to. The last condition matters because the inspection follows the slot's reference
// and is not given the library object.
void checkLibraryObject(const PCGSlotSummary& slot, const PCGObjectAddress& object, const PCGFile& file) {
    if (!object.isSupportedSource()) {
        throw TargetPlanError::invalidSourceAddress();
    }
    const std::vector<PCGCatalogEntry> catalog = PCGCatalogReader::entries(file.root, file.data);
    if (std::ranges::none_of(catalog,
                             [&](const PCGCatalogEntry& entry) { return entry.address == object; }) ||
        !slot.reference || slot.reference->address() != object) {
        throw TargetPlanError::invalidSourceAddress();
    }
}

void checkSetlistSlot(const PCGSlotSummary& slot, const std::vector<PCGSlotSummary>& slots) {
    if (slot.setlist < 0 || slot.setlist >= kPositions || slot.slot < 0 || slot.slot >= kPositions) {
        throw PCGSetListError::unsupportedLayout();
    }
    // The range check has to come first: set list 0, slot 130 would give entry 130, which belongs
    // to set list 1, slot 2. The whole summary is then compared, so a slot whose content differs
    // from the file's is refused even at a valid place.
    const auto index = static_cast<std::size_t>(slot.setlist * kPositions + slot.slot);
    if (index >= slots.size() || slots[index] != slot) {
        throw PCGSetListError::unsupportedLayout();
    }
}

// One inspection: the report under construction and what it has seen, across all programs it examines.
class Inspection {
public:
    // The slot, the source id, the aliases and the file are kept by reference and the edits as
    // spans, so the caller's arguments must outlive the run. The side-file looks and the paths are
    // copies.
    Inspection(const PCGSlotSummary& slot, const fs::path& pcgURL, const UUID& sourceVersionID,
               std::span<const CombiTimbreEdit> combiEdits, std::span<const SoundControlEdit> soundEdits,
               const std::unordered_set<PCGObjectAddress>& aliases, const PCGFile& file,
               const SourceFingerprint::SideFileLooks& sideFiles)
        : slot_(slot), source_(sourceVersionID), combiEdits_(combiEdits), soundEdits_(soundEdits),
          aliases_(aliases), file_(file), sideFiles_(sideFiles),
          folder_(lexicallyStandardized(pcgURL).parent_path()), kscURL_(PCGSideFiles::loadScript(pcgURL)),
          kgeURL_(PCGSideFiles::karmaGE(pcgURL)), userBankURL_(PCGSideFiles::userBankScript(pcgURL)),
          report_(slot.name.str()) {}

    // Callable only on an expiring object, because the report is moved out: one Inspection gives
    // one report.
    SlotDependencyReport run() && {
        // Returns before any side file is opened, as there is no object whose needs could be
        // followed.
        if (!slot_.reference) {
            report_.addBlocker("Song oder unbekannter Slot-Verweis");
            return std::move(report_).finish();
        }
        const PCGObjectReference& reference = *slot_.reference;
        const std::string target = addressText(reference.bankID, reference.index);
        report_.addLink({key("slot", fmt::format("{}/{}", slot_.setlist, slot_.slot)),
                         key(std::string(toString(reference.kind)), target), "slot-target"});
        // The side files come before the walk: multisampleZone looks into ksc_ and userBank_, and
        // empty ones there mean that the script is absent or unreadable, not that it is still to
        // be read.
        readKGE();
        readKSC();
        readUserBank();
        if (reference.kind == PCGObjectKind::combi) {
            listTimbrePrograms(reference, target);
        } else {
            // Set only for a slot that plays its program directly. For a combi it stays empty,
            // which keeps the timbre programs out of examinePerformance.
            slotProgram_ = reference.address();
            enqueue(reference.address());
        }
        // The list grows while it is walked: a slot program's drum-track program joins it.
        for (std::size_t next = 0; next < programs_.size(); ++next) {
            throwIfCancelled();
            // The address is copied because examine may append to programs_, and a reference into
            // the vector would dangle once it reallocates.
            examine(PCGObjectAddress(programs_[next]));
        }
        // Added whatever the walk found, so a report on a slot with a reference has at least this
        // blocker.
        report_.addBlocker("KARMA, vollständiger Klangexport und Instrumenttest fehlen");
        return std::move(report_).finish();
    }

private:
    DependencyNodeKey key(std::string kind, std::string address) const {
        return {source_, std::move(kind), std::move(address)};
    }

    // Appends a program to the programs to examine unless it is listed already.
    bool enqueue(const PCGObjectAddress& program) {
        // listed_ also holds the programs already examined. A program that names itself as its
        // drum track is therefore not examined again, and two timbres playing program 0/12 lead to
        // one examination, although each timbre has its own link.
        if (!listed_.insert(program).second) {
            return false;
        }
        programs_.push_back(program);
        return true;
    }

    // A missing file and an unreadable one give different blockers. The index is not kept: the
    // number of its bank blocks is all that goes into the report.
    void readKGE() {
        if (!somethingIsAt(kgeURL_, sideFiles_.kge)) {
            report_.addBlocker("KGE-Datei fehlt; KARMA-Voraussetzungen ungeklärt");
            return;
        }
        const std::optional<KGEIndex> kge = attempt([&] { return KGEBankReader::read(kgeURL_); });
        if (!kge) {
            report_.addBlocker("KGE-Bankblöcke nicht lesbar");
            return;
        }
        report_.addFinding(
            "karma-file", kgeURL_.string(),
            fmt::format("{} GE-/Template-Bankblöcke; Referenzen noch unbekannt", kge->banks.size()));
    }

    // A missing and an unreadable script both leave ksc_ empty and share one blocker. A script
    // that lists missing KMP files is kept all the same, so multisampleZone can still resolve
    // multisamples through it.
    void readKSC() {
        // A missing script is told by one look at its path: a failed read costs an exception on every
        // slot of a source without one.
        if (somethingIsAt(kscURL_, sideFiles_.ksc)) {
            ksc_ = attempt([&] { return KSCSamplingReader::read(kscURL_); });
        }
        if (!ksc_) {
            report_.addBlocker("Normale KSC nicht eindeutig lesbar");
        } else if (!ksc_->missingKMPFilenames.empty()) {
            report_.addBlocker(fmt::format("Normale KSC: {} gelistete KMP-Dateien fehlen",
                                           ksc_->missingKMPFilenames.size()));
        }
    }

    void readUserBank() {
        // Unlike the other two side files, a missing user-bank script is no blocker by itself. A
        // zone that needs it is reported later, in multisampleZone.
        if (!somethingIsAt(userBankURL_, sideFiles_.userBank)) {
            return;
        }
        userBank_ = attempt([&] { return UserBankKSCReader::read(userBankURL_); });
        if (!userBank_) {
            report_.addBlocker("UserBank-KSC-Metadaten nicht eindeutig lesbar");
        }
    }

    // The programs that the combi's sounding timbres play, as the project's combi edits leave them.
    void listTimbrePrograms(const PCGObjectReference& combi, const std::string& address) {
        report_.addFinding("combi", address, combi.objectName ? combi.objectName->str() : std::string());
        // A combi among the aliases keeps its finding, but its timbres are neither linked nor
        // followed.
        if (!aliases_.contains(combi.address())) {
            const DependencyNodeKey combiKey = key("combi", address);
            // Not wrapped in attempt: an error thrown here ends the inspection instead of becoming
            // a blocker.
            for (const PCGTimbreReference& timbre : ProjectCombiEditor::effectiveTimbres(
                     file_.root, file_.data, source_, combi.bankID, combi.index, combiEdits_)) {
                if (!timbre.requiresImportedProgram()) {
                    continue;
                }
                const PCGObjectAddress program{PCGObjectKind::program, timbre.programBankID,
                                               timbre.programIndex};
                report_.addLink({combiKey,
                                 key(isBuiltInProgramBank(program.bankID) ? "builtin-program" : "program",
                                     addressText(program)),
                                 fmt::format("timbre-{}", timbre.timbre)});
                // Built-in programs are listed too, so that examine records their finding. The
                // link above has already chosen the node kind by bank.
                enqueue(program);
            }
        }
        report_.addBlocker("Combi-Timbre-Zonen, KARMA und Drum Track nicht vollständig geprüft");
    }

    // Works through the exits from cheap to costly: a built-in address, an alias, an unreadable
    // record and, for the slot's own program, a drum track out of range. Only a program that
    // passes them all has its zones resolved.
    void examine(const PCGObjectAddress& address) {
        const std::string text = addressText(address);
        // Only indices 0–127 of a built-in bank end here; another index goes on to the record
        // reading like that of an ordinary program.
        if (isBuiltInProgramBank(address.bankID) && address.index >= 0 && address.index <= kHighestIndex) {
            report_.addFinding("builtin-program", text, "Feste GM-Instrumentadresse");
            return;
        }
        report_.addFinding("program", text, "");
        if (aliases_.contains(address)) {
            return;
        }
        if (!readProgramAsExported(address)) {
            report_.addBlocker(unreadableFields(text));
            return;
        }
        // For a combi slotProgram_ is empty and equals no address, so its timbre programs go
        // straight to the zones. The same holds for a drum-track program that joined the list, so
        // drum tracks are followed one step and not in a chain.
        if (address == slotProgram_ && !examinePerformance(program_, text)) {
            return;
        }
        resolveZones(program_, text);
    }

    static std::string unreadableFields(const std::string& address) {
        return fmt::format("Program {}: gemeinsame Ressourcenfelder nicht lesbar", address);
    }

    // Reads into program_ the program's record as the project exports it: with the one stored sound edit
    // of this source and program applied, after checking that it validates and was made against these
    // very bytes. False when the record cannot be read or the edit cannot be applied to it. Each program
    // of the inspection is read into the same buffer.
    bool readProgramAsExported(const PCGObjectAddress& address) {
        // The record is read first because the edit is applied in place to the bytes just read. A
        // failure in either step may leave program_ holding something else than the exported
        // record, so the caller must not use it after false. Only whether a value came back
        // counts, not the value.
        return attempt([&] {
                   PCGProgramMetadata::read(address, file_.data, file_.root, program_);
                   ProjectSoundEditor::applyInPlace(soundEdits_, source_, address, program_.bytes);
                   return true;
               })
            .has_value();
    }

    // The slot program's drum track, drum pattern and KARMA GE. False when the drum track's reference is
    // out of range, which ends the program's examination.
    bool examinePerformance(const PCGProgramMetadata& program, const std::string& address) {
        const PCGObjectAddress drumTrack = program.drumTrackProgram();
        // Index 127 and bank 30 are the last ones accepted; index 128 or bank 31 gives the
        // blocker, and the program's zones are then not looked at either.
        if (drumTrack.index > kHighestIndex || drumTrack.bankID > kHighestProgramBank) {
            report_.addBlocker(unreadableFields(address));
            return false;
        }
        const bool builtIn = isBuiltInProgramBank(drumTrack.bankID);
        report_.addLink({key("program", address),
                         key(builtIn ? "builtin-program" : "program", addressText(drumTrack)),
                         "drum-track-program"});
        // A built-in drum track gets its link but is not listed, so it has no finding of its own
        // unless a timbre or the slot names it.
        if (!builtIn) {
            enqueue(drumTrack);
        }
        const std::string pattern = std::to_string(program.drumPattern());
        report_.addFinding(program.drumPatternIsUser() ? "user-drum-pattern" : "preset-drum-pattern", pattern,
                           fmt::format("Drum Track von Program {}", address));
        // Only the first of the program's GEs is reported. Number 2047 counts as preset, 2048 as
        // user.
        const int ge = program.karmaGEs().front();
        report_.addFinding(ge < kFirstUserGE ? "preset-karma-ge" : "user-karma-ge", std::to_string(ge),
                           fmt::format("Program {}", address));
        return true;
    }

    void resolveZones(const PCGProgramMetadata& program, const std::string& address) {
        // Only the zones of the oscillators the program plays are decoded; a record of the wrong length
        // is refused before its mode is read.
        const bool whole = program.bytes.size() == PCGProgramReader::kRecordBytes;
        const int mode = whole ? program.oscillatorMode() : 0;
        // Mode 0 plays one oscillator, mode 1 two. Another mode gives zero, and then the filter in
        // the loop lets no zone through. A record of the wrong length is treated as mode 0 here
        // and left to the zone reader to refuse.
        const int oscillators = mode == 0 ? 1 : mode == 1 ? 2 : 0;
        std::optional<std::vector<PCGZoneReference>> zones;
        // For another engine `zones` stays empty, so it ends in the same blocker as an HD-1 record
        // that cannot be decoded.
        if (program.engine == PCGProgramEngine::hd1) {
            zones = attempt([&] {
                return PCGProgramReader::zones(program.bytes, static_cast<std::size_t>(oscillators));
            });
        }
        if (!zones) {
            report_.addBlocker(fmt::format("Program {}: HD-1-Profil nicht lesbar oder EXi", address));
            return;
        }
        const DependencyNodeKey programKey = key("program", address);
        for (const PCGZoneReference& zone : *zones) {
            if (zone.mode == kUnusedZone || zone.oscillator >= oscillators) {
                continue;
            }
            // Oscillator and zone are part of the relation, so two zones that play the same
            // multisample remain distinct links.
            const std::string relation = fmt::format("osc-{}-zone-{}", zone.oscillator, zone.zone);
            if (zone.mode == kMultisampleZone) {
                multisampleZone(zone, programKey, relation, address);
            } else if (zone.mode == kWaveSequenceZone && zone.waveSequenceIndexCandidate) {
                waveSequenceZone(*zone.waveSequenceIndexCandidate, programKey, relation, address);
            } else {
                // A wave-sequence zone without an index candidate also ends here, and the blocker
                // then names mode 2.
                report_.addBlocker(fmt::format("Program {}: unbekannter Zonenmodus {}", address, zone.mode));
            }
        }
        report_.addBlocker(
            fmt::format("Program {}: weitere Klangparameter und Abhängigkeiten ungeprüft", address));
    }

    void multisampleZone(const PCGZoneReference& zone, const DependencyNodeKey& programKey,
                         const std::string& relation, const std::string& address) {
        // Tries the possible homes of the multisample in a fixed order: a KORG-MS bank, the normal
        // KSC, the user bank. The first match returns, so a multisample found through the KSC is
        // not looked up in the user bank.
        if (const std::optional<int> code = zone.korgMSBankCode()) {
            const std::string bank = fmt::format("KORG-MS/{}", *code);
            report_.addLink({programKey, key("korg-ms-bank", bank), relation});
            // The finding appears once per bank code, while the link above and the blocker below
            // are added for every zone that uses the code.
            if (bankCodesSeen_.insert(*code).second) {
                report_.addFinding("korg-ms-bank", bank, "Gerätebank-Code; ROM-/EXs-Zuordnung ungeprüft");
            }
            report_.addBlocker(
                fmt::format("KORG-MS-Bankcode {}: Voraussetzung am Zielgerät ungeprüft", *code));
            return;
        }
        const auto number = static_cast<std::uint32_t>(zone.multisampleIndexCandidate);
        const std::string multisample =
            fmt::format("{}/{}", comparableBankUUID(zone.bankIdentityHex), number);
        // Needed twice: it allows the KMP lookup, and at the end it decides whether the blocker
        // speaks of an unresolvable multisample or of an unknown bank.
        const bool kscLoadsBank = ksc_ && ksc_->bankUUID == zone.bankIdentityHex;
        // A failed lookup gives nothing and is not reported here; the search goes on in the user
        // bank, and only the end of the method adds the blocker.
        const std::optional<ResolvedKMP> resolved = kscLoadsBank ? attempt([&] {
            return KSCSamplingReader::resolveKMP(number, zone.bankIdentityHex, source_, kscURL_, *ksc_);
        })
                                                                 : std::nullopt;
        if (resolved) {
            report_.addLink({programKey, key("multisample", multisample), relation});
            // The set is keyed by the resolved reference, so a multisample shared by several zones
            // or programs is linked each time but its samples are walked once.
            if (multisamplesSeen_.insert(resolved->reference).second) {
                report_.addFinding("multisample", multisample, resolved->fileURL.filename().string());
                walkMultisample(*resolved, multisample);
            }
            return;
        }
        const SampleBankAddress userAddress(zone.bankIdentityHex, number);
        // Without a user bank this is a default-made iterator that must not be compared with a
        // map's end. The condition below therefore tests userBank_ first, and that order has to
        // stay.
        const auto known = userBank_
                               ? userBank_->multisamples.find(userAddress)
                               : std::unordered_map<SampleBankAddress, UserBankMultisample>::const_iterator();
        if (userBank_ && known != userBank_->multisamples.end()) {
            report_.addLink({programKey, key("userbank-multisample", multisample), relation});
            if (userMultisamplesSeen_.insert(userAddress).second) {
                report_.addFinding("userbank-multisample", multisample, known->second.displayName);
            }
            report_.addBlocker(
                fmt::format("UserBank-Multisample {}: KMP/KSF-Audiodaten nicht zugeordnet", multisample));
            return;
        }
        report_.addBlocker(kscLoadsBank
                               ? fmt::format("Program {}: Multisample {} nicht auflösbar", address, number)
                               : fmt::format("Program {}: externe oder unbekannte Samplebank {}", address,
                                             zone.bankIdentityHex));
    }

    // The samples of a resolved multisample, each read once per inspection, and their shared audio.
    void walkMultisample(const ResolvedKMP& kmp, const std::string& multisample) {
        // The samples lie in a folder named like the KMP file without its extension: for
        // PIANO.KMP, a zone file A.KSF is looked for as PIANO/A.KSF.
        const fs::path sampleFolder = fs::path(kmp.fileURL).replace_extension();
        const DependencyNodeKey multisampleKey = key("multisample", multisample);
        for (const KMPZoneFile& zone : kmp.contents.zones) {
            if (!zone.filename) {
                report_.addBlocker(
                    fmt::format("Multisample {}: übersprungene Samplezone {}", multisample, zone.zone));
                continue;
            }
            const std::string& name = *zone.filename;
            const fs::path file = sampleFolder / name;
            const std::string sample = lexicallyStandardized(file).string();
            DependencyNodeKey sampleKey = key("sample", sample);
            // Linked before the check for known samples, so a second multisample using the same
            // file still shows its link.
            report_.addLink({multisampleKey, sampleKey, fmt::format("sample-zone-{}", zone.zone)});
            // The key is entered before the file is read. A sample that cannot be read is thus
            // reported once and not tried again.
            if (!samplesSeen_.insert(sampleKey).second) {
                continue;
            }
            const std::optional<KSFInfo> info = attempt([&] { return KSFReader::read(file); });
            if (!info) {
                report_.addBlocker(fmt::format("KSF {}: nicht lesbar", name));
                continue;
            }
            report_.addFinding("sample", sample,
                               fmt::format("{} Frames \u00B7 {} Hz", info->frameCount, info->sampleRate));
            if (info->smfFilename) {
                sharedAudio(*info->smfFilename, sampleKey, name);
            }
        }
    }

    // The one file that holds the audio of sample `sampleKey`, which names it `target`; `name` is the
    // sample's own name in the multisample.
    void sharedAudio(const std::string& target, const DependencyNodeKey& sampleKey, const std::string& name) {
        // The finder is kept for the rest of the inspection, so later samples with shared audio
        // search through the same one.
        if (!finder_) {
            finder_.emplace(folder_);
        }
        const std::optional<fs::path> match = finder_->uniqueMatch(target);
        if (!match) {
            report_.addBlocker(fmt::format("KSF {}: SMF1-Ziel fehlt oder ist mehrdeutig", name));
            return;
        }
        const std::optional<KSFInfo> shared = attempt([&] { return KSFReader::read(*match); });
        if (!shared) {
            report_.addBlocker(fmt::format("KSF {}: nicht lesbar", name));
            return;
        }
        // Only one step is followed. A match that again names another file is a blocker, so files
        // that name each other cannot cause a loop.
        if (shared->smfFilename) {
            report_.addBlocker(fmt::format("KSF {}: verschachtelter SMF1-Verweis", name));
            return;
        }
        const std::string audio = lexicallyStandardized(*match).string();
        // The audio file is a node of kind sample, like a zone's own file, although its finding is
        // called shared-audio. It is not entered in samplesSeen_, so a zone that names the file
        // directly still has it examined as a sample.
        report_.addLink({sampleKey, key("sample", audio), "shared-audio"});
        report_.addFinding("shared-audio", audio, fmt::format("SMF1 von {}", name));
    }

    // Records the zone's number as a candidate first and the sequence it resolves to second,
    // joined by a link. The candidate thus stays in the report when no sequence is found.
    void waveSequenceZone(int number, const DependencyNodeKey& programKey, const std::string& relation,
                          const std::string& address) {
        const std::string candidate = fmt::format("OS3/{}", number);
        const DependencyNodeKey candidateKey = key("wave-sequence-candidate", candidate);
        report_.addLink({programKey, candidateKey, relation});
        // The report itself is asked for duplicates here, where multisamples and samples use sets
        // of their own. The link above is added for each zone.
        if (!report_.hasFinding("wave-sequence-candidate", candidate)) {
            report_.addFinding("wave-sequence-candidate", candidate,
                               "Numerischer Zonenwert; Bank- und Sampleverweise ungeprüft");
        }
        // resolve gives an optional and attempt wraps it in another. value_or flattens the two, so
        // a reading error and a number without a sequence are treated alike.
        const std::optional<PCGWaveSequenceAddress> sequence =
            attempt([&] {
                return PCGWaveSequenceBankReader::resolve(file_.root, file_.data, number);
            }).value_or(std::nullopt);
        if (sequence) {
            const std::string found = sequence->address();
            report_.addLink({candidateKey, key("wave-sequence", found), "observed-bank-order"});
            if (!report_.hasFinding("wave-sequence", found)) {
                report_.addFinding("wave-sequence", found, sequence->name);
            }
        }
        // Added for a resolved sequence as well, because its own contents are not followed.
        report_.addBlocker(
            fmt::format("Program {}: WaveSequence {} nicht vollständig aufgelöst", address, number));
    }

    const PCGSlotSummary& slot_;
    const UUID& source_;
    std::span<const CombiTimbreEdit> combiEdits_;
    std::span<const SoundControlEdit> soundEdits_;
    const std::unordered_set<PCGObjectAddress>& aliases_;
    const PCGFile& file_;
    const SourceFingerprint::SideFileLooks sideFiles_;
    const fs::path folder_;
    const fs::path kscURL_;
    const fs::path kgeURL_;
    const fs::path userBankURL_;

    SlotDependencyReportBuilder report_;
    std::optional<KSCSamplingIndex> ksc_;
    std::optional<UserBankKSCIndex> userBank_;
    std::optional<SharedAudioFinder> finder_; // walked when the first sample names shared audio
    PCGProgramMetadata program_;              // the program examined last, as exported
    // Empty when the slot plays a combi.
    std::optional<PCGObjectAddress> slotProgram_;
    std::vector<PCGObjectAddress> programs_; // to examine, in order
    // Every program ever put into programs_, including those already examined.
    std::unordered_set<PCGObjectAddress> listed_;
    // This and the following sets hold back repeated findings and reads, not links, across all
    // programs of the inspection.
    std::unordered_set<KMPReference> multisamplesSeen_;
    std::unordered_set<DependencyNodeKey> samplesSeen_;
    std::unordered_set<SampleBankAddress> userMultisamplesSeen_;
    std::set<int> bankCodesSeen_;
};

} // namespace

SlotDependencyReport inspect(const PCGSlotSummary& slot, const fs::path& pcgURL, const UUID& sourceVersionID,
                             std::span<const CombiTimbreEdit> combiEdits,
                             std::span<const SoundControlEdit> soundEdits,
                             const std::optional<PCGObjectAddress>& libraryObject,
                             const std::unordered_set<PCGObjectAddress>& aliases) {
    // The read and the inspection share one memo.
    const FileHashScope hashes;
    // The shared file is held by a temporary that lives until the return statement is complete,
    // which covers the reference the Inspection keeps to it.
    return inspect(slot, pcgURL, *PCGChunkReader::readShared(pcgURL), sourceVersionID, combiEdits, soundEdits,
                   libraryObject, aliases);
}

SlotDependencyReport inspect(const PCGSlotSummary& slot, const fs::path& pcgURL, const PCGFile& file,
                             const UUID& sourceVersionID, std::span<const CombiTimbreEdit> combiEdits,
                             std::span<const SoundControlEdit> soundEdits,
                             const std::optional<PCGObjectAddress>& libraryObject,
                             const std::unordered_set<PCGObjectAddress>& aliases,
                             const SourceFingerprint::SideFileLooks& sideFiles) {
    // Multisamples and samples reached from several programs are parsed once.
    const FileHashScope hashes;
    // Parsed for a library object too, although only a set-list slot is compared with the table,
    // so an error in reading the table ends either kind of inspection.
    const auto slots = namingFile(pcgURL, [&] { return PCGSetListReader::readShared(file.root, file.data); });
    if (libraryObject) {
        checkLibraryObject(slot, *libraryObject, file);
    } else {
        checkSetlistSlot(slot, *slots);
    }
    return Inspection(slot, pcgURL, sourceVersionID, combiEdits, soundEdits, aliases, file, sideFiles).run();
}

} // namespace tessaro::SlotDependencyInspector
