// Takes the offscreen screenshots of the guide (scripts/screenshots.sh runs it once per picture): starts Tessaro in
// a fresh temporary home on a working project of its own, opens a demonstration source built in code, takes five of
// its slots over into the project's first set list and saves the window as PNG (with --inspector only the slot
// inspector, showing the first slot taken over, selected alone; with --detail the sound detail page of the first
// slot taken over; with --sound-detail that page once the target library is prepared and planned; with
// --sound-editor that page scrolled to the program's sound editor, values changed and the advanced group open; with
// --settings the settings page, its "Projektquellen" open after a check of the whole project; with --export only
// the export sheet, its source chosen as the target and the export prepared; with --setlist-eq only the inspector
// on its "Setlist-EQ" tab, own settings of the first set list started; with --allocated only the export sheet too,
// opened once the automatic allocation has made the new project's empty target base and planned its target slots by
// itself; with --target-menu the window with the target panel's "Ziel" menu open, the popover painted where it
// stands over the window; with --review only the sound review, opened on a demonstration inventory of the slots
// taken over, one choice made and not saved; with --library the "Programs" section, the source's programs beside
// the project's target library once both lists are built and the allocation has planned; with --library-setlist the
// dialog "Zur Setlist hinzufügen …" over the target's first set list, an occupied cell chosen; with
// --library-refused the "Programs" section right after the source is opened, its target library saying why the
// source could not give the project's empty target a library; with --samples the "Samples" section, the source's
// local sample bank beside the project's needed samples, one multisample expanded; with --library-edit a source
// sound pasted onto a taken place of the target library, the conflict sheet over the window; with --program-samples
// the detail page of the first slot's program with its sample links, one link's error under its row, and the
// multisample sheet of another link over the window; with --export-tasks the export sheet of the allocated project
// scrolled to its tasks, demonstration issue cards in it, one solution staged and the card left by a jump open;
// with --combi-editor the detail page of the second slot's combi scrolled to its timbre table, a mute stored, three
// rows selected and a draft begun; with --program-change the dialog "Program wechseln …" of the combi's third
// timbre, another program with an effect chain chosen and its effects taken over; with --combi-variants the detail
// page of the second slot's combi, pasted twice more into the set list, its variant box saying that three slots
// share it; with --setlist-editing three slots pasted at position 10 and edited together, the page scrolled to
// their edit buttons and the inspector; with --easy-export the export sheet in the easy mode, its tasks solved by
// themselves; with --whole-set-save the whole-set sheet of a working set with additions, its released places typed;
// with --usage-report the usage check of the target library's first programs, its sheet over the window; with
// --drumkits the "Drumkits" section with the source's drum kits beside the target library's, one of each selected;
// with --update-available the window "Update verfügbar" of a demonstration offer over the window; with
// --update-download the download window of that offer, a third fetched).
//   TessaroAppScreenshot <output.png> [language code] [--without-source] [--without-take-over]
//                        [--during-take-over] [--inspector] [--detail] [--sound-detail] [--sound-editor]
//                        [--settings]
//                        [--export]
//                        [--setlist-editing] [--setlist-eq] [--allocated] [--target-menu] [--review]
//                        [--library] [--library-setlist] [--library-refused] [--library-edit] [--samples]
//                        [--program-samples] [--export-tasks] [--combi-editor] [--program-change]
//                        [--combi-variants] [--easy-export]
//                        [--whole-set-save] [--usage-report] [--drumkits] [--update-available]
//                        [--update-download] [--size=<width>x<height>] [--tabs=<count>]
// With --during-take-over all 128 slots of the first set list are taken over while another holder keeps
// the project's lock, and the window is saved while the take-over waits to commit, its count complete.
// The demonstration's names and texts are English, German for a German window. A window picture is taken
// once the window has looked the same for 1.5 s; one not taken within two minutes ends the program with
// exit code 3 and a line naming the step it waited at.

#include "PCG/SoundParameterCatalog.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Tessaro/Common/PanelMenuButton.h"
#include "Tessaro/Common/StudioPopover.h"
#include "Tessaro/Editors/CombiTimbreTable.h"
#include "Tessaro/Editors/CombiVariantBox.h"
#include "Tessaro/Editors/ProgramChangeDialog.h"
#include "Tessaro/Editors/SlotInspectorPanel.h"
#include "Tessaro/Editors/SoundControlEditor.h"
#include "Tessaro/Editors/SoundDetailPage.h"
#include "Tessaro/Export/EasyExportSheet.h"
#include "Tessaro/Export/WholeSetExportSheet.h"
#include "Tessaro/ExportReview/ExportIssueCard.h"
#include "Tessaro/ExportReview/ExportReviewView.h"
#include "Tessaro/ExportReview/ExportTasksCard.h"
#include "Tessaro/Library/LibrarySetlistView.h"
#include "Tessaro/Samples/MultisampleDetailSheet.h"
#include "Tessaro/Shell/ProjectActionsMenu.h"
#include "Tessaro/Shell/ProjectSourcesPanel.h"
#include "Tessaro/Shell/TessaroApp.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tessaro/Updates/AppUpdateWindows.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"
#include "Tests/App/TestFont.h"
#include "Tests/Support/EmptyTargetFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/WholeSetFixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <set>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using tessaro::test::FixtureSlotControl;
namespace PCGRecordFixture = tessaro::test::PCGRecordFixture;
using tessaro::test::PCGFixture;

// How long one picture may take, and the exit code of a picture not taken in that time.
constexpr int kDeadlineSeconds = 120;
constexpr int kDeadlineMissed = 3;

struct DemoSlot {
    std::string_view name;
    int kind; // 0 combi, 1 program
    int color;
};

// One evening's set, as a keyboard player might lay it out.
constexpr std::array<DemoSlot, 16> kOpening = {{
    {"Concert Grand", 1, 0},
    {"Warm Analog Pad", 0, 8},
    {"Tonewheel Full", 1, 2},
    {"Stage EP Suitcase", 1, 6},
    {"Strings Legato", 0, 11},
    {"Brass Section", 0, 3},
    {"Sync Lead", 1, 4},
    {"Choir Aahs", 0, 12},
    {"Fat Saw Bass", 1, 9},
    {"Rhodes + Pad", 0, 10},
    {"Clav Funk", 1, 5},
    {"Arp Sequence", 0, 13},
    {"Harpsichord", 1, 7},
    {"Flute Solo", 1, 14},
    {"Ambient Bells", 0, 15},
    {"Finale Stack", 0, 1},
}};

// The names and texts a user would have typed or a feed would send, in the language of the pictures: a
// German window shows German data, every other window English data, so that the English guide shows
// no German names.
struct DemoTexts {
    std::array<std::string_view, 4> setlists; // the source's first set lists
    std::string_view projectFolder;
    std::string_view projectSetlist; // the working project's first set list
    std::string_view taskSetlist;    // the set list the demonstration tasks name
    std::array<std::string_view, 2> padControls;
    std::string_view padExplanation;
    std::string_view grandControl;
    std::string_view grandExplanation;
    std::array<std::string_view, 3> taskMessages; // missing bank, missing local files, piano type
    std::string_view releaseNotes;
};

const DemoTexts& demoTexts(bool german) {
    static const DemoTexts germanTexts{
        {"Sommerfest 2024", "Hochzeit Weber", "Jazzclub", "Probe"},
        "Sommerfest 2024",
        "Mein Set",
        "Sommerfest",
        {"SW1 → Oszillator-Auswahl", "Tone Adjust 3 → OSC1 Multisample"},
        "Ein Schalter wählt zwischen zwei Multisamples.",
        "Joystick -Y → Velocity-Zonen",
        "Der Regler verschiebt die Zonengrenzen.",
        {"Die Sample-Bank „Live-Sets“ fehlt neben der Quelle.", "Lokale Sample-Dateien der Quelle fehlen.",
         "„Concert Grand“ spielt den SGX-2-Pianotyp 3."},
        "Neu in dieser Version:\n"
        "• Sets in einem Schritt auf den Kronos exportieren\n"
        "• Schnellere Suche in großen PCG-Bänken\n"
        "• Samplespeicher der Setlist auf einen Blick\n\n"
        "Behoben:\n"
        "• Combi-Timbres behalten beim Kopieren ihre Effekte"};
    static const DemoTexts englishTexts{
        {"Summer Party 2024", "Weber Wedding", "Jazz Club", "Rehearsal"},
        "Summer Party 2024",
        "My Set",
        "Summer Party",
        {"SW1 → Oscillator Select", "Tone Adjust 3 → OSC1 Multisample"},
        "A switch selects between two multisamples.",
        "Joystick -Y → Velocity Zones",
        "The controller moves the zone boundaries.",
        {"The sample bank “Live-Sets” is missing beside the source.",
         "Local sample files of the source are missing.", "“Concert Grand” plays SGX-2 piano type 3."},
        "New in this version:\n"
        "• Export sets to the Kronos in one step\n"
        "• Faster search in large PCG banks\n"
        "• The set list's sample memory at a glance\n\n"
        "Fixed:\n"
        "• Combi timbres keep their effects when copied"};
    return german ? germanTexts : englishTexts;
}

// With `templates` the source also holds what an empty target base is made from (user banks, an AL-1
// program), so that the automatic allocation can prepare one; with `librarySamples` its first program plays
// samples of an external library, which holds an export back until the user confirms them.
PCGFixture demonstrationSource(bool templates, bool librarySamples, const DemoTexts& texts) {
    PCGFixture fixture = templates ? tessaro::test::emptyTargetSource() : PCGFixture::full();
    for (std::size_t setlist = 0; setlist < texts.setlists.size(); ++setlist) {
        fixture.setSetlistName(static_cast<int>(setlist), texts.setlists[setlist]);
    }
    for (std::size_t slot = 0; slot < kOpening.size(); ++slot) {
        FixtureSlotControl control;
        control.kind = kOpening[slot].kind;
        control.bankID = 0;
        control.index = static_cast<int>(slot);
        control.colorIndex = kOpening[slot].color;
        control.volume = 110;
        fixture.setSlotControl(0, static_cast<int>(slot), control.bytes());
        fixture.setSlotName(0, static_cast<int>(slot), kOpening[slot].name);
    }
    fixture.setProgramName(0, 0, "Concert Grand");
    // Readable common settings for its sound editor: 96 BPM, TFX 2 off, a few insert effects in place.
    tessaro::test::SoundRecordFixture::FixtureCommonSettings common;
    common.tempo = 9600;
    common.effectsOn[15] = false;
    common.masterReturns = {100, 64};
    tessaro::test::SoundRecordFixture::setCommonSettings(fixture.programRecord(0, 0), common);
    const std::array<std::uint8_t, 6> effectTypes = {3, 17, 26, 52, 120, 141};
    for (std::size_t slot = 0; slot < effectTypes.size(); ++slot) {
        fixture.programRecord(0, 0)[tessaro::SoundParameterCatalog::effectTypeOffsets[slot]] = effectTypes[slot];
    }
    // The second slot's combi: a layered stage sound, two timbres through a shared insert chain.
    const std::span<std::uint8_t> combi = fixture.combiRecord(0, 1);
    tessaro::test::SoundRecordFixture::setCommonSettings(combi, {});
    const std::array<std::array<int, 6>, 16> timbres = {{
        // program index, status, MIDI channel, pan, transpose, volume
        {0, 1, 0, 64, 0, 118},  {2, 1, 0, 40, 0, 96},  {3, 1, 0, 88, 12, 90},  {6, 2, 0, 64, -12, 104},
        {8, 1, 1, 64, 0, 110},  {10, 1, 16, 0, 0, 84}, {12, 3, 2, 64, 0, 100}, {13, 0, 0, 64, 0, 100},
        {0, 0, 0, 64, 0, 100},  {0, 0, 0, 64, 0, 100}, {0, 0, 0, 64, 0, 100},  {0, 0, 0, 64, 0, 100},
        {0, 0, 0, 64, 0, 100},  {0, 0, 0, 64, 0, 100}, {0, 0, 0, 64, 0, 100},  {0, 0, 0, 64, 0, 100},
    }};
    for (std::size_t timbre = 0; timbre < timbres.size(); ++timbre) {
        const auto& [program, status, channel, pan, transpose, volume] = timbres[timbre];
        PCGRecordFixture::setTimbre(combi, static_cast<int>(timbre),
                                    {.programIndex = program, .programBankID = 0, .status = status,
                                     .midiChannel = channel, .volume = volume, .transpose = transpose,
                                     .pan = pan, .keyLow = timbre == 4 ? 36 : 0, .keyHigh = timbre == 4 ? 59 : 127});
    }
    PCGRecordFixture::setTimbreBus(combi, 1, 1);
    PCGRecordFixture::setEffectRouting(combi, 0, {.chained = true, .chainTarget = 2});
    PCGRecordFixture::setTimbreBus(combi, 2, 2);
    if (!librarySamples) {
        return fixture;
    }
    // The first slot's program plays layered multisamples on both oscillators, for the detail page.
    const std::string_view bank = "0000000000000000000000000000000a";
    for (const auto& [oscillator, zone, mode, number] :
         std::vector<std::array<int, 4>>{{0, 0, 1, 412}, {0, 1, 1, 413}, {0, 2, 1, 414}, {1, 0, 2, 12}}) {
        PCGRecordFixture::setZone(fixture.programRecord(0, 0), oscillator, zone, mode, bank,
                                  static_cast<std::uint16_t>(number));
    }
    return fixture;
}

// Review cases for the slots taken over: the combi of the second slot has a tone-selecting controller on
// timbre 2 that can be switched off keeping its sound, the program of the first slot one that cannot, and
// the fourth slot needs two EXs libraries the instrument profile does not list.
tessaro::ExportReviewInventory demonstrationReview(const tessaro::KronosProject& project,
                                                   const DemoTexts& texts) {
    const tessaro::DraftSetlist& setlist = project.draftSetlists.front();
    const auto link = [&setlist](std::size_t slot) {
        const tessaro::DraftSlot& draft = setlist.slots.at(slot);
        return tessaro::ReviewSlotLink{draft.id, setlist.id, setlist.name, static_cast<std::int64_t>(slot),
                                       draft.name};
    };
    const tessaro::UUID source = setlist.slots.front().sourceID;
    tessaro::ExportReviewInventory inventory;
    tessaro::ToneReviewCase pad;
    pad.id = "demo-pad";
    pad.sourceID = source;
    pad.owner = {tessaro::PCGObjectKind::combi, 0, 1};
    pad.program = {tessaro::PCGObjectKind::program, 0, 12};
    pad.timbre = 1;
    pad.name = "Warm Analog Pad";
    pad.controls = {std::string(texts.padControls[0]), std::string(texts.padControls[1])};
    pad.explanation = texts.padExplanation;
    pad.canDisable = true;
    pad.offsets = {412};
    pad.links = {link(1)};
    tessaro::ToneReviewCase grand;
    grand.id = "demo-grand";
    grand.sourceID = source;
    grand.owner = {tessaro::PCGObjectKind::program, 0, 0};
    grand.program = grand.owner;
    grand.name = "Concert Grand";
    grand.controls = {std::string(texts.grandControl)};
    grand.explanation = texts.grandExplanation;
    grand.links = {link(0)};
    inventory.tone = {pad, grand};
    inventory.exs = {{link(3), {12, 40}, {12, 40}}};
    return inventory;
}

// Three issues of the set as the expert export lists them: missing samples used by two combi timbres
// (one sample zone named), its source's local files, and piano type 3 the target must hold. A mute is
// staged on the first, whose card the user left by a jump.
void showDemonstrationTasks(tessaro::app::WorkspaceWindow& window, const DemoTexts& texts) {
    // The new set's prepared library is the whole-set base the slots taken over extend. A project without
    // one gets a base beside the source, adopted as shown only, never written; a project that has one is
    // left alone, since a change of the project shown would discard the staged solution again.
    tessaro::KronosProject project = *window.project().project();
    const tessaro::UUID source = project.draftSetlists.front().slots.front().sourceID;
    if (!project.fullSetBaseSourceID) {
        tessaro::SourceVersion base = project.sources.front();
        base.id = tessaro::UUID::random();
        project.sources.push_back(base);
        project.fullSetBaseSourceID = base.id;
        window.project().adoptReloadedProject(project);
    }
    const auto use = [&source, &texts](std::int64_t timbre, std::int64_t position) {
        tessaro::ExportIssueUse made;
        made.slot = {tessaro::UUID::random(), tessaro::UUID::random(), std::string(texts.taskSetlist), position,
                     "Stage Stack"};
        made.sourceID = source;
        made.owner = {tessaro::PCGObjectKind::combi, 0, 1};
        made.ownerName = "Stage Stack";
        made.program = {tessaro::PCGObjectKind::program, 0, 12};
        made.programName = "Warm Analog Pad";
        made.timbre = timbre;
        return made;
    };
    tessaro::ExportPreparationIssue samples;
    samples.requirement = {"demo-samples", source, tessaro::ExportRequirementFamily::sampleBank, "Bank/Live-Sets",
                           false, std::string(texts.taskMessages[0])};
    samples.uses = {use(0, 3), use(4, 3)};
    samples.sampleZones = {{source, {tessaro::PCGObjectKind::program, 0, 12}, "Warm Analog Pad", 0, 2, false}};
    tessaro::ExportPreparationIssue local = samples;
    local.requirement = {"demo-local", source, tessaro::ExportRequirementFamily::sampleBank, "local", false,
                         std::string(texts.taskMessages[1])};
    local.uses.clear();
    local.sampleZones.clear();
    tessaro::ExportPreparationIssue piano;
    piano.requirement = {"demo-piano", source, tessaro::ExportRequirementFamily::externalBank,
                         "SGX-2/PianoType/3", false, std::string(texts.taskMessages[2])};
    tessaro::app::ExportWorkflow& exports = window.exportWorkflow();
    exports.setExportIssues({samples, local, piano});
    exports.setWholeSetMergePreview(std::nullopt);
    exports.setReturnIssueID(samples.id());
    exports.stageExportIssue(samples, tessaro::ExportIssueAction::mute);
    exports.setExperience(tessaro::app::ExportExperience::expert);
    window.presenter().setShowExport(true);
}

// The window's picture, dimmed, with `sheet` (a window of its own, which a grab of the window leaves out)
// painted over it at `place`; the sheet's own background is filled in where no child paints.
QPixmap withSheet(QWidget& window, QWidget& sheet, const QPoint& place) {
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
    QPixmap shown(sheet.size());
    shown.fill(sheet.palette().color(QPalette::Window));
    sheet.render(&shown);
    painter.drawPixmap(place, shown);
    painter.end();
    return picture;
}

// `widget` at the top of the page's visible area, however far the content above it has grown meanwhile: run
// at every tick until the picture is taken, it ends at the same place each time.
void scrollToTop(QScrollArea& page, QWidget& widget) {
    constexpr int kMargin = 12;
    page.verticalScrollBar()->setValue(widget.mapTo(page.widget(), QPoint(0, 0)).y() - kMargin);
}

// Presses Tab `times` in `root`'s window, as a keyboard user walks its controls.
void pressTab(QWidget& root, int times) {
    QWidget& window = *root.window();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    for (int press = 0; press < times; ++press) {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
        QApplication::processEvents();
    }
}

struct Options {
    QString output;
    std::optional<QString> language;
    bool withSource = true;
    bool withTakeOver = true;
    bool duringTakeOver = false;
    bool inspectorOnly = false;
    bool detail = false;
    bool soundDetail = false;
    bool settingsPage = false;
    bool exportDialog = false;
    bool allocated = false;
    bool setlistEditing = false;
    bool setlistEQ = false;
    bool targetMenu = false;
    bool review = false;
    bool library = false;
    bool librarySetlist = false;
    bool libraryRefused = false;
    bool samples = false;
    bool programSamples = false;
    bool libraryEdit = false;
    bool soundEditor = false;
    bool combiEditor = false;
    bool programChange = false;
    bool combiVariants = false;
    bool exportTasks = false;
    bool easyExport = false;
    bool wholeSetSave = false;
    bool usageReport = false;
    bool drumkits = false;
    bool updateAvailable = false;
    bool updateDownload = false;
    bool newSet = false;
    bool newSetChoice = false;
    std::optional<QSize> size;
    int tabs = 0; // Tab pressed this often before the picture is taken
};

// The set lists' page scrolled down as far as a user scrolls to edit a selection on a 1280 × 800 screen:
// the target tiles' lower rows, the bar of their edit buttons and the top of the slot inspector.
void showEditingBelowTiles(tessaro::app::WorkspaceWindow& window) {
    QWidget& inspector = window.inspectorPanel();
    for (QWidget* parent = inspector.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
            const int top = inspector.mapTo(scroll->widget(), QPoint(0, 0)).y();
            scroll->verticalScrollBar()->setValue(top - scroll->viewport()->height() + 300);
            return;
        }
    }
}

std::optional<Options> parsed(int argc, char* argv[]) {
    if (argc < 2) {
        return std::nullopt;
    }
    Options options;
    options.output = QString::fromLocal8Bit(argv[1]);
    for (int index = 2; index < argc; ++index) {
        const std::string_view argument(argv[index]);
        if (argument == "--without-source") {
            options.withSource = false;
            options.withTakeOver = false;
        } else if (argument == "--inspector") {
            options.inspectorOnly = true;
        } else if (argument == "--detail") {
            options.detail = true;
        } else if (argument == "--sound-detail") {
            options.soundDetail = true;
        } else if (argument == "--sound-editor") {
            options.soundEditor = true;
        } else if (argument == "--combi-editor") {
            options.combiEditor = true;
        } else if (argument == "--program-change") {
            options.programChange = true;
        } else if (argument == "--combi-variants") {
            options.combiVariants = true;
        } else if (argument == "--settings") {
            options.settingsPage = true;
        } else if (argument == "--setlist-editing") {
            options.setlistEditing = true;
        } else if (argument == "--setlist-eq") {
            options.setlistEQ = true;
            options.inspectorOnly = true;
        } else if (argument == "--export") {
            options.exportDialog = true;
        } else if (argument == "--allocated") {
            options.allocated = true;
        } else if (argument == "--target-menu") {
            options.targetMenu = true;
        } else if (argument == "--review") {
            options.review = true;
        } else if (argument == "--library") {
            options.library = true;
        } else if (argument == "--samples") {
            options.samples = true;
        } else if (argument == "--program-samples") {
            options.programSamples = true;
        } else if (argument == "--library-setlist") {
            options.librarySetlist = true;
        } else if (argument == "--library-refused") {
            options.libraryRefused = true;
        } else if (argument == "--library-edit") {
            // Edited once the automatic allocation has made the project's whole-set base.
            options.libraryEdit = true;
            options.allocated = true;
        } else if (argument == "--export-tasks") {
            options.exportTasks = true;
            options.allocated = true;
        } else if (argument == "--easy-export") {
            options.easyExport = true;
            options.allocated = true;
        } else if (argument == "--usage-report") {
            // Checked once the automatic allocation has made the project's whole-set base.
            options.usageReport = true;
            options.libraryEdit = true;
            options.allocated = true;
        } else if (argument == "--drumkits") {
            // Shown once the automatic allocation has made the project's whole-set base.
            options.drumkits = true;
            options.libraryEdit = true;
            options.allocated = true;
        } else if (argument == "--new-set-export" || argument == "--new-set-choice") {
            // A new user's first export: the new set's library prepared by itself, then Export.
            options.newSet = true;
            options.newSetChoice = argument == "--new-set-choice";
            options.allocated = true;
        } else if (argument == "--whole-set-save") {
            options.wholeSetSave = true;
            options.allocated = true;
        } else if (argument == "--update-available") {
            options.updateAvailable = true;
        } else if (argument == "--update-download") {
            options.updateDownload = true;
        } else if (argument == "--without-take-over") {
            options.withTakeOver = false;
        } else if (argument == "--during-take-over") {
            options.duringTakeOver = true;
        } else if (argument.starts_with("--tabs=")) {
            options.tabs = QString::fromLocal8Bit(argument.substr(7)).toInt();
        } else if (argument.starts_with("--size=")) {
            const QStringList parts = QString::fromLocal8Bit(argument.substr(7)).split(QLatin1Char('x'));
            if (parts.size() != 2) {
                return std::nullopt;
            }
            options.size = QSize(parts[0].toInt(), parts[1].toInt());
        } else if (!argument.starts_with("--") && argument != "system") {
            options.language = QString::fromLocal8Bit(argv[index]);
        }
    }
    return options;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::optional<Options> options = parsed(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: TessaroAppScreenshot <output.png> [language code] [--without-source] "
                     "[--without-take-over] [--during-take-over] [--inspector] [--detail] [--sound-detail] "
                     "[--sound-editor] [--settings] [--export] [--allocated] [--target-menu] [--review] [--library] "
                     "[--library-setlist] [--library-refused] [--library-edit] [--samples] [--program-samples] "
                     "[--export-tasks] [--combi-editor] [--program-change] [--combi-variants] [--easy-export] "
                     "[--whole-set-save] [--usage-report] [--drumkits] [--update-available] "
                     "[--update-download] [--size=<width>x<height>] [--tabs=<count>]\n");
        return 2;
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // The window tests' font, so that a picture does not depend on the fonts of the machine it is made on.
    if (!tessaro::app::test::useTestFont()) {
        return 1;
    }
    // A text cursor that blinks would show in some pictures and not in others, and the window would never
    // look the same for long enough to be taken.
    QApplication::setCursorFlashTime(0);
    if (options->language) {
        QSettings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro"))
            .setValue(QStringLiteral("app.language.v1"), *options->language);
    }
    const std::filesystem::path root = home.path().toStdString();
    const bool librarySamples = !options->allocated && !options->exportDialog;
    const DemoTexts& texts = demoTexts(options->language && options->language->startsWith(QStringLiteral("de")));
    PCGFixture demonstration = demonstrationSource(options->allocated, librarySamples, texts);
    if (options->drumkits) {
        const std::array<std::string_view, 6> kits = {"Studio Kit", "Jazz Brushes", "Rock Stadium",
                                                      "Vintage 808", "Latin Percussion", "Orchestral Perc"};
        for (std::size_t index = 0; index < kits.size(); ++index) {
            demonstration.setDrumKitName(index < 3 ? 0 : 1, static_cast<int>(index % 3) + 4, kits[index]);
        }
    }
    if (options->programSamples) {
        // The first program plays two multisamples of the source's own bank, one it lacks, a ROM sound, an
        // EXs library and a wave sequence.
        tessaro::test::SourceBankFixture bank(tessaro::test::SourceBankFixture::kBankUUID, "Live-Sets");
        bank.multisample(1, "Concert Grand",
                         {"Grand-C1.KSF", "Grand-C2.KSF", "Grand-C3.KSF", "Grand-C4.KSF", "Grand-C5.KSF",
                          "Grand-C6.KSF"})
            .multisample(2, "Stage EP", {"EP-C2.KSF", "EP-C4.KSF"});
        bank.writeBank(root);
        std::span<std::uint8_t> record = demonstration.programRecord(0, 0);
        PCGRecordFixture::setOscillatorMode(record, 1);
        const std::string_view user = tessaro::test::SourceBankFixture::kBankHex;
        for (const auto& [oscillator, zone, mode, bankHex, number] :
             std::vector<std::tuple<int, int, int, std::string_view, int>>{
                 {0, 0, 1, user, 1},
                 {0, 1, 1, user, 2},
                 {0, 2, 1, user, 7},
                 {0, 3, 1, "4b4f524700000000000000004d530000", 812},
                 {1, 0, 1, "4b4f524700000000000000004d53001a", 40},
                 {1, 1, 2, user, 12}}) {
            PCGRecordFixture::setZone(record, oscillator, zone, mode, bankHex, static_cast<std::uint16_t>(number));
        }
    }
    if (options->programChange) {
        // The organ program plays through IFX 1, a link holding no effect and IFX 3; the combi keeps two
        // effects in slots nothing uses.
        std::span<std::uint8_t> organ = demonstration.programRecord(0, 2);
        tessaro::test::SoundRecordFixture::setCommonSettings(organ, {});
        organ[PCGRecordFixture::kProgramBusOffset] = 1;
        PCGRecordFixture::setEffectRouting(organ, 0, {.chained = true, .chainTarget = 2});
        PCGRecordFixture::setEffectRouting(organ, 1, {.chained = true, .chainTarget = 3});
        PCGRecordFixture::setEffectType(organ, 0, 52);
        PCGRecordFixture::setEffectType(organ, 2, 17);
        demonstration.setProgramName(0, 2, "Tonewheel Full");
        std::span<std::uint8_t> combi = demonstration.combiRecord(0, 1);
        PCGRecordFixture::setEffectType(combi, 5, 26);
        PCGRecordFixture::setEffectType(combi, 8, 120);
    }
    const std::filesystem::path source = demonstration.write(root, "Live-Sets.PCG");
    if (options->samples) {
        // The source's local sample bank: a few multisamples of a stage set.
        tessaro::test::SourceBankFixture bank(tessaro::test::SourceBankFixture::kBankUUID, "Live-Sets");
        bank.multisample(1, "Concert Grand", {"Grand-C2.KSF", "Grand-C3.KSF", "Grand-C4.KSF", "Grand-C5.KSF"})
            .multisample(2, "Stage EP", {"EP-C2.KSF", "EP-C4.KSF"})
            .multisample(5, "Warm Pad", {"Pad-L.KSF", "Pad-R.KSF"})
            .multisample(12, "Choir Aahs", {"Choir-A.KSF", "Choir-B.KSF", "Choir-C.KSF"})
            .multisample(15, "Fat Saw Bass", {"Saw-1.KSF"});
        bank.writeBank(root);
    }
    const std::filesystem::path project =
        tessaro::ProjectWorkspaceEditor::create(root / texts.projectFolder, texts.projectSetlist);

    // The program's own arguments: the working project.
    std::string projectOption = "--project";
    std::string projectPath = project.string();
    std::vector<char*> arguments = {argv[0], projectOption.data(), projectPath.data(), nullptr};
    int argumentCount = 3;

    // The other holder of the project's lock, for --during-take-over.
    std::mutex lockMutex;
    std::condition_variable lockChanged;
    bool lockHeld = false;
    bool lockReleased = false;
    std::thread holder;
    const auto releaseLock = [&] {
        {
            const std::lock_guard lock(lockMutex);
            lockReleased = true;
        }
        lockChanged.notify_all();
        if (holder.joinable()) {
            holder.join();
        }
    };

    int result = 1;
    QTimer poll;
    enum class Step {
        project,
        source,
        takeOver,
        detail,
        soundDetailPlanning,
        soundEditor,
        soundEditorShown,
        combiEditor,
        combiEditorMuted,
        combiEditorShown,
        programChange,
        programChangeShown,
        programChangePrepared,
        combiVariantsPasted,
        combiVariantsShown,
        takingOver,
        settings,
        exportMode,
        allocating,
        exportPrepared,
        exportShown,
        exportTasksShown,
        easyShown,
        easyFolded,
        wholeSetShown,
        editing,
        editingShown,
        targetMenu,
        reviewShown,
        library,
        librarySetlist,
        libraryRefused,
        samples,
        programSamplesDetail,
        programSamplesMissing,
        programSamplesSheet,
        libraryEditAllocating,
        drumkits,
        drumkitsShown,
        libraryEdit,
        libraryEditSheet,
        updateShown,
        newSetPrepared,
        newSetShown,
        done
    } step = Step::project;
    // The window's refreshes wait 0.6 s after a change before their background work starts, and the lists,
    // the allocation's sentence and the sample-memory figures change once more when it ends. A picture is
    // taken once the window has looked the same for a while, so that each run shows the settled window,
    // not whichever of these states the step happened to meet.
    QImage lastLook;
    QElapsedTimer lookedSince;
    QElapsedTimer lastGrab;
    const auto settledLook = [&](const std::function<QPixmap()>& picture) {
        constexpr int kGrabEveryMilliseconds = 250;
        constexpr int kSameForMilliseconds = 1500;
        if (lastGrab.isValid() && lastGrab.elapsed() < kGrabEveryMilliseconds) {
            return false;
        }
        lastGrab.start();
        QImage look = picture().toImage();
        if (!lookedSince.isValid() || look != lastLook) {
            lastLook = std::move(look);
            lookedSince.start();
            return false;
        }
        return lookedSince.elapsed() >= kSameForMilliseconds;
    };
    const auto settled = [&](QWidget& shown) { return settledLook([&shown] { return shown.grab(); }); };
    const auto save = [&](tessaro::app::WorkspaceWindow& window) {
        QWidget& shown = options->inspectorOnly ? static_cast<QWidget&>(window.inspectorPanel()) : window;
        if (!settled(shown)) {
            return; // the step runs again at the next tick
        }
        step = Step::done;
        pressTab(shown, options->tabs);
        result = shown.grab().save(options->output, "PNG") ? 0 : 1;
        window.close();
        if (window.isVisible()) {
            // Unsaved edits (the set-list EQ's own settings) ask before the window closes; the picture is
            // taken, so the tool leaves without an answer.
            QCoreApplication::exit(result); // quit() would ask the window again
        }
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        tessaro::app::WorkspaceWindow* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<tessaro::app::WorkspaceWindow*>(widget)) {
                window = found;
            }
        }
        if (window == nullptr || (window->tasks().loading() && step != Step::takingOver)) {
            return;
        }
        switch (step) {
        case Step::project:
            if (!window->project().project()) {
                return;
            }
            if (options->size) {
                window->resize(*options->size);
            }
            if (!options->withSource) {
                save(*window);
                return;
            }
            step = Step::source;
            window->source().open(source, std::nullopt);
            return;
        case Step::source:
            if (!window->source().sourceURL()) {
                return;
            }
            if (options->libraryRefused) {
                step = Step::libraryRefused;
                window->navigation().selectSection(tessaro::app::WorkspaceSection::programs);
                return;
            }
            if (!options->withTakeOver) {
                save(*window);
                return;
            }
            if (options->duringTakeOver) {
                holder = std::thread([&] {
                    tessaro::ProjectRepository::withLock(project, [&](const std::filesystem::path&) {
                        std::unique_lock lock(lockMutex);
                        lockHeld = true;
                        lockChanged.notify_all();
                        lockChanged.wait(lock, [&] { return lockReleased; });
                    });
                });
                std::unique_lock lock(lockMutex);
                lockChanged.wait(lock, [&] { return lockHeld; });
                lock.unlock();
                step = Step::takingOver;
                window->source().selectSourcePage(tessaro::app::SelectionScope::all, false);
                window->setlists().addSelectedSlot();
                return;
            }
            if (options->allocated && !window->project().project()->fullSetBaseSourceID) {
                // The new set's library is prepared once the source's lists are there; then the take-over.
                // Taken over earlier, the slots would race the preparation, and the pictures would show
                // the allocation's first plan on some runs and its plan into the prepared library on others.
                return;
            }
            step = Step::takeOver;
            for (const int slot : {0, 1, 4, 8, 9}) {
                window->source().selectSource(slot, Qt::ControlModifier);
            }
            window->setlists().addSelectedSlot();
            return;
        case Step::takeOver:
            if (options->updateAvailable || options->updateDownload) {
                // The offer a release feed would make, its notes as the feed writes them.
                const tessaro::app::AppUpdateOffer offer{
                    QStringLiteral("0.2.0"), 2,
                    QString::fromUtf8(texts.releaseNotes.data(),
                                      static_cast<qsizetype>(texts.releaseNotes.size())),
                    QStringLiteral("0.1.0"), 48 * 1024 * 1024};
                tessaro::app::AppUpdateWindows& updates = *window->updateWindows();
                if (options->updateDownload) {
                    updates.showDownloadStarted(offer, [] {});
                    updates.showDownloadProgress(offer.length / 3);
                } else {
                    updates.showUpdateFound(offer, [](tessaro::app::AppUpdateChoice) {});
                }
                step = Step::updateShown;
                return;
            }
            if (options->soundDetail) {
                step = Step::soundDetailPlanning;
                return;
            }
            if (options->programChange) {
                step = Step::programChange;
                window->soundDetails().openDraftDetail(*window->project().currentDraftSetlist()->slot(1));
                return;
            }
            if (options->combiEditor) {
                step = Step::combiEditor;
                window->soundDetails().openDraftDetail(*window->project().currentDraftSetlist()->slot(1));
                return;
            }
            if (options->combiVariants) {
                // The second slot's combi pasted at 10 and 11, so that three slots share it.
                step = Step::combiVariantsPasted;
                tessaro::app::SetlistController& setlists = window->setlists();
                setlists.selectTargetPosition(1, Qt::NoModifier);
                setlists.copyTargetSlots(false);
                setlists.selectTargetPosition(10, Qt::NoModifier);
                setlists.pasteTargetSlots();
                return;
            }
            if (options->soundEditor) {
                step = Step::soundEditor;
                window->soundDetails().openDraftDetail(*window->project().currentDraftSetlist()->slot(0));
                return;
            }
            if (options->detail) {
                step = Step::detail;
                window->soundDetails().openDraftDetail(*window->project().currentDraftSetlist()->slot(0));
                return;
            }
            if (options->exportDialog) {
                // The new project has an own empty target; the set goes into the source's set instead.
                step = Step::exportMode;
                window->exportWorkflow().switchTargetMode();
                return;
            }
            if (options->newSet) {
                step = Step::newSetPrepared;
                return;
            }
            if (options->allocated) {
                step = options->libraryEdit ? Step::libraryEditAllocating : Step::allocating;
                return;
            }
            if (options->setlistEditing) {
                // Three positions copied and pasted at 10, then edited together.
                step = Step::editing;
                tessaro::app::SetlistController& setlists = window->setlists();
                setlists.selectTargetPosition(0, Qt::NoModifier);
                setlists.selectTargetPosition(2, Qt::ShiftModifier);
                setlists.copyTargetSlots(false);
                setlists.selectTargetPosition(10, Qt::NoModifier);
                setlists.pasteTargetSlots();
                return;
            }
            if (options->setlistEQ) {
                // Own settings of the first set list, shaped a little and not stored yet.
                window->slotInspector().setInspectorTab(tessaro::app::SlotInspector::kEQTab);
                tessaro::app::SetlistSettingsEditor& eq = window->setlistSettings();
                eq.startOwnSettings();
                const std::array<double, 9> bands = {4, 3, 1, 0, -2, -3, 0, 3, 6};
                for (std::size_t band = 0; band < bands.size(); ++band) {
                    eq.setBand(static_cast<int>(band), bands[band]);
                }
                eq.setInputTrim(90);
                step = Step::editingShown;
                return;
            }
            if (options->targetMenu) {
                step = Step::targetMenu;
                window->projectActions().showPopover();
                return;
            }
            if (options->review) {
                step = Step::reviewShown;
                tessaro::app::ExportWorkflow& exports = window->exportWorkflow();
                exports.setReviewInventoryProject(window->project().project());
                exports.setReviewInventory(demonstrationReview(*window->project().project(), texts));
                exports.openReview(window->presenter(), tessaro::app::ExportReviewPanel::sounds);
                return;
            }
            if (options->library) {
                step = Step::library;
                window->navigation().selectSection(tessaro::app::WorkspaceSection::programs);
                return;
            }
            if (options->programSamples) {
                step = Step::programSamplesDetail;
                window->soundDetails().openDraftDetail(*window->project().currentDraftSetlist()->slot(0));
                return;
            }
            if (options->samples) {
                step = Step::samples;
                window->navigation().selectSection(tessaro::app::WorkspaceSection::samples);
                return;
            }
            if (options->librarySetlist) {
                // Opened from the occupied tile 002, a sound then chosen for it: the warning and "Ersetzen".
                step = Step::librarySetlist;
                window->setlists().beginLibrarySetlist(std::nullopt, 2);
                return;
            }
            if (options->settingsPage) {
                step = Step::settings;
                window->navigation().selectSection(tessaro::app::WorkspaceSection::settings);
                window->projectSourcesPanel().header().click();
                window->checks().auditWholeProject();
                return;
            }
            if (options->inspectorOnly) {
                // The first slot taken over alone, so that the inspector shows its own settings.
                window->setlists().selectTargetPosition(0, Qt::NoModifier);
                step = Step::editingShown;
                return;
            }
            save(*window);
            return;
        case Step::settings:
            save(*window);
            return;
        case Step::library: {
            const tessaro::app::LibraryController& library = window->library();
            if (library.loading(tessaro::app::LibrarySide::source) ||
                library.loading(tessaro::app::LibrarySide::target) ||
                library.rows(tessaro::app::LibrarySide::target).empty() ||
                window->exportWorkflow().automaticAllocationBusy()) {
                return;
            }
            save(*window);
            return;
        }
        case Step::libraryRefused:
            if (window->library().emptyText(tessaro::app::LibrarySide::target).startsWith(
                    QStringLiteral("Leere Zielbibliothek aus"))) {
                save(*window);
            }
            return;
        case Step::samples: {
            const tessaro::app::SampleBrowserSide& shown = window->samples().side(false);
            if (shown.loading || shown.banks.empty() || window->samples().side(true).loading) {
                return;
            }
            const std::string expanded = shown.banks.front().multisamples.front().fileURL.string();
            if (!shown.expanded.contains(expanded)) {
                window->samples().setExpanded(false, expanded, true);
                return;
            }
            save(*window);
            return;
        }
        case Step::programSamplesDetail: {
            // The link of a multisample the bank lacks, so that its error stands under its row.
            tessaro::app::ProgramSampleLinks& links = window->programSampleLinks();
            if (!links.showsProgram() || links.references().references.size() < 3) {
                return;
            }
            step = Step::programSamplesMissing;
            links.resolve(links.references().references[2], true);
            return;
        }
        case Step::programSamplesMissing: {
            tessaro::app::ProgramSampleLinks& links = window->programSampleLinks();
            if (links.pending()) {
                return;
            }
            step = Step::programSamplesSheet;
            links.resolve(links.references().references[0], false);
            return;
        }
        case Step::programSamplesSheet: {
            auto* sheet = window->findChild<tessaro::app::MultisampleDetailSheet*>();
            if (sheet == nullptr || !sheet->isVisible() || window->programSampleLinks().pending()) {
                return;
            }
            // The sheet is a window of its own: painted over the dimmed window, right of the links, with the
            // page scrolled down to them.
            window->detailPage().verticalScrollBar()->setValue(window->detailPage().verticalScrollBar()->maximum());
            const auto picture = [window, sheet] {
                const QPoint place(window->width() - sheet->width() - 24, window->height() - sheet->height() - 64);
                return withSheet(*window, *sheet, place);
            };
            if (!settledLook(picture)) {
                return;
            }
            step = Step::done;
            result = picture().save(options->output, "PNG") ? 0 : 1;
            sheet->reject();
            window->close();
            return;
        }
        case Step::libraryEditAllocating: {
            tessaro::app::ExportWorkflow& exports = window->exportWorkflow();
            const bool allocated = exports.placementReport() || exports.wholeSetMergePreview();
            if (allocated && !exports.automaticAllocationBusy() && !window->tasks().loading()) {
                if (options->usageReport) {
                    // The usage check asks a whole existing set: the archived source the slots come from.
                    tessaro::test::changeProject(project, [](tessaro::KronosProject& stored) {
                        stored.emptyTarget = false;
                        stored.fullSetBaseSourceID = stored.draftSetlists.front().slots.front().sourceID;
                    });
                    window->project().adoptReloadedProject(tessaro::ProjectStore::load(project));
                }
                if (options->drumkits) {
                    step = Step::drumkits;
                    window->navigation().selectSection(tessaro::app::WorkspaceSection::drumkits);
                    return;
                }
                step = Step::libraryEdit;
                window->navigation().selectSection(tessaro::app::WorkspaceSection::programs);
            }
            return;
        }
        case Step::drumkits: {
            // A source kit and a kit of the target library selected, both listings read.
            tessaro::app::SecondaryLibraryEditing* editing = window->secondarySection().editing();
            if (editing == nullptr || editing->inputs().sourceBusy || editing->inputs().targetBusy ||
                window->tasks().loading() || editing->model(tessaro::app::LibrarySide::source).lines().size() < 5 ||
                editing->model(tessaro::app::LibrarySide::target).lines().size() < 3) {
                return;
            }
            editing->setSelection(tessaro::app::LibrarySide::source,
                                  {editing->model(tessaro::app::LibrarySide::source).lines()[4].row->id()});
            editing->setSelection(tessaro::app::LibrarySide::target,
                                  {editing->model(tessaro::app::LibrarySide::target).lines()[2].row->id()});
            step = Step::drumkitsShown;
            return;
        }
        case Step::drumkitsShown:
            save(*window);
            return;
        case Step::libraryEdit: {
            // A source sound copied onto the target library's first place, which a sound holds already:
            // the action bars below the panes and the conflict sheet over the window.
            tessaro::app::LibraryController& library = window->library();
            if (library.loading(tessaro::app::LibrarySide::source) ||
                library.loading(tessaro::app::LibrarySide::target) ||
                library.rows(tessaro::app::LibrarySide::target).empty() ||
                library.model(tessaro::app::LibrarySide::source).lines().size() < 3 ||
                window->exportWorkflow().automaticAllocationBusy() || window->tasks().loading()) {
                return;
            }
            if (options->usageReport) {
                // The first eight places of the target library, some used by the base's combis.
                std::vector<tessaro::TargetUsageAddress> addresses;
                for (const tessaro::app::LibraryPaneLine& line :
                     library.model(tessaro::app::LibrarySide::target).lines()) {
                    if (addresses.size() < 8) {
                        addresses.push_back(tessaro::TargetUsageAddress::primary(
                            line.row->physicalAddress.value_or(line.row->entry.address)));
                    }
                }
                step = Step::libraryEditSheet;
                window->targetUsage().inspectTargetUsage(addresses);
                return;
            }
            tessaro::app::LibraryEditing& editing = window->libraryEditing();
            library.setSelection(tessaro::app::LibrarySide::source,
                                 {library.model(tessaro::app::LibrarySide::source).lines()[2].row->id()});
            editing.copyLibrary(false);
            library.setSelection(tessaro::app::LibrarySide::target,
                                 {library.model(tessaro::app::LibrarySide::target).lines()[0].row->id()});
            step = Step::libraryEditSheet;
            editing.pasteLibrary();
            return;
        }
        case Step::libraryEditSheet: {
            QDialog* dialog = window->sheets().openDialog();
            if (dialog == nullptr && window->tasks().loading()) {
                return;
            }
            // The usage sheet's cards are shown once the events after its opening have run.
            static int usageTicks = 0;
            if (options->usageReport && dialog != nullptr && ++usageTicks < 3) {
                return;
            }
            const QPixmap picture =
                dialog != nullptr
                    ? withSheet(*window, *dialog, QPoint((window->width() - dialog->width()) / 2, 60))
                    : window->grab();
            step = Step::done;
            result = picture.save(options->output, "PNG") ? 0 : 1;
            window->close();
            return;
        }
        case Step::newSetPrepared: {
            // The new set's library is prepared without being asked and the allocation has planned into it.
            tessaro::app::ExportWorkflow& exports = window->exportWorkflow();
            if (!window->project().project()->fullSetBaseSourceID || exports.automaticAllocationBusy() ||
                !exports.wholeSetMergePreview() || window->tasks().loading()) {
                return;
            }
            exports.beginExportChoice(window->presenter());
            if (!options->newSetChoice) {
                exports.setExperience(tessaro::app::ExportExperience::expert);
            }
            step = Step::newSetShown;
            return;
        }
        case Step::newSetShown: {
            // The sheet where the screen shows it, over the dimmed window.
            QDialog* dialog = window->sheets().openDialog();
            static int shownTicks = 0;
            if (dialog == nullptr || window->tasks().loading() ||
                window->exportWorkflow().automaticAllocationBusy() || ++shownTicks < 4) {
                return;
            }
            // The offscreen screen is smaller than the window and pushes the sheet into its corner: painted
            // centred over the window, as a sheet opens on a screen the window fits.
            const QPixmap picture = withSheet(*window, *dialog,
                                              QPoint((window->width() - dialog->width()) / 2,
                                                     (window->height() - dialog->height()) / 2));
            step = Step::done;
            result = picture.save(options->output, "PNG") ? 0 : 1;
            dialog->reject();
            window->close();
            return;
        }
        case Step::targetMenu: {
            // The popover is a window of its own, which the offscreen screen pushes aside: painted over the
            // window's picture below its button, as a screen as wide as the window shows it.
            tessaro::app::StudioPopover* popover = window->projectActions().popover();
            if (popover == nullptr) {
                return;
            }
            const QWidget& button = window->projectActions().button();
            QPoint place = button.mapTo(window, QPoint(0, button.height() + 6));
            place.setX(std::min(place.x(), window->width() - popover->width() - 8));
            QPixmap picture = window->grab();
            QPainter painter(&picture);
            painter.drawPixmap(place, popover->grab());
            painter.end();
            step = Step::done;
            result = picture.save(options->output, "PNG") ? 0 : 1;
            popover->close();
            window->close();
            return;
        }
        case Step::editing:
            window->slotInspector().setApplyBatchColor(true);
            window->slotInspector().setDraftColor(8);
            step = Step::editingShown;
            return;
        case Step::editingShown:
            if (options->setlistEditing) {
                showEditingBelowTiles(*window);
            }
            save(*window);
            return;
        case Step::exportMode: {
            tessaro::app::ExportWorkflow& exports = window->exportWorkflow();
            exports.setPlacementTarget(window->project().project()->sources.front().id);
            exports.setText(tessaro::app::ExportText::programs, QStringLiteral("U-A:000-127"));
            exports.setText(tessaro::app::ExportText::combis, QStringLiteral("U-A:000-127"));
            exports.setText(tessaro::app::ExportText::startSetlist, QStringLiteral("0"));
            exports.setPreserveBaseSetlistSettings(true);
            exports.beginExportChoice(window->presenter());
            exports.setExperience(tessaro::app::ExportExperience::expert);
            exports.prepareProjectExport();
            step = Step::exportPrepared;
            return;
        }
        case Step::allocating: {
            // Nothing is started here: the allocation makes the base and plans after the take-over, as a
            // placement into released slots or, over the prepared empty library, as a merge into its base.
            tessaro::app::ExportWorkflow& exports = window->exportWorkflow();
            const bool allocated = exports.placementReport() || exports.wholeSetMergePreview();
            if (allocated && !exports.automaticAllocationBusy()) {
                if (options->exportTasks) {
                    showDemonstrationTasks(*window, texts);
                    step = Step::exportTasksShown;
                    return;
                }
                exports.beginExportChoice(window->presenter());
                if (options->easyExport) {
                    exports.startEasyExport();
                    step = Step::easyShown;
                    return;
                }
                if (options->wholeSetSave) {
                    // The archived source the slots come from as the whole existing set they extend, stored
                    // so that nothing read back later takes it away again.
                    tessaro::test::changeProject(project, [](tessaro::KronosProject& stored) {
                        stored.emptyTarget = false;
                        stored.fullSetBaseSourceID = stored.draftSetlists.front().slots.front().sourceID;
                    });
                    window->project().adoptReloadedProject(tessaro::ProjectStore::load(project));
                }
                exports.setExperience(tessaro::app::ExportExperience::expert);
                step = options->wholeSetSave ? Step::wholeSetShown : Step::exportPrepared;
            }
            return;
        }
        case Step::easyShown: {
            // The easy sheet once the solutions are in and, without a whole-set base, its plan prepared.
            tessaro::app::ExportWorkflow& exports = window->exportWorkflow();
            auto* sheet = window->findChild<tessaro::app::EasyExportSheet*>();
            const bool based = window->project().project()->fullSetBaseSourceID.has_value();
            if (sheet == nullptr || !exports.easyResult() ||
                (!based && exports.easyResult()->ready && !exports.exportPlan() &&
                 !exports.exportPreparationError() && !exports.compactExportProblem())) {
                return;
            }
            if (!exports.easyResult()->actions.empty()) {
                sheet->actionsFold().setChecked(true);
            }
            step = Step::easyFolded;
            return;
        }
        case Step::wholeSetShown: {
            auto* sheet = window->findChild<tessaro::app::WholeSetExportSheet*>();
            if (sheet == nullptr || !sheet->isVisible() || window->exportWorkflow().automaticAllocationBusy()) {
                return;
            }
            // Places typed for new sounds, not yet taken over.
            window->wholeSet().setMergeText(tessaro::app::MergeTargetText::programs, QStringLiteral("U-FF:100-127"));
            window->wholeSet().setMergeText(tessaro::app::MergeTargetText::waveSequences,
                                            QStringLiteral("U-G:20-31"));
            sheet->releasesFold().setChecked(true);
            step = Step::easyFolded;
            return;
        }
        case Step::easyFolded: {
            // One more tick, so that the opened section is laid out.
            QDialog* dialog = window->sheets().openDialog();
            if (dialog == nullptr) {
                return;
            }
            // The released places of the whole-set sheet at the top of its scrolling area.
            if (auto* sheet = dialog->findChild<tessaro::app::WholeSetExportSheet*>(); sheet && sheet->isVisible()) {
                QWidget& fold = sheet->releasesFold();
                for (QScrollArea* scroll : dialog->findChildren<QScrollArea*>()) {
                    if (scroll->isAncestorOf(&fold)) {
                        scroll->verticalScrollBar()->setValue(fold.mapTo(scroll->widget(), QPoint(0, 0)).y() - 12);
                    }
                }
            }
            step = Step::done;
            pressTab(*dialog, options->tabs);
            result = dialog->grab().save(options->output, "PNG") ? 0 : 1;
            dialog->reject();
            window->close();
            return;
        }
        case Step::exportTasksShown: {
            QDialog* dialog = window->sheets().openDialog();
            if (dialog == nullptr || window->tasks().loading()) {
                return;
            }
            // Both export sheets carry the card; the one of the sheet shown counts.
            tessaro::app::ExportTasksCard* card = nullptr;
            for (tessaro::app::ExportTasksCard* candidate : dialog->findChildren<tessaro::app::ExportTasksCard*>()) {
                if (candidate->isVisible()) {
                    card = candidate;
                }
            }
            if (card == nullptr) {
                std::fprintf(stderr, "waiting: no visible tasks card\n");
                return;
            }
            // The first issue card at the top of the scrolling area, its heading to its solutions in view.
            const std::vector<tessaro::app::ExportIssueCard*> cards = card->issueCards();
            QWidget* shown = cards.empty() ? static_cast<QWidget*>(card) : cards.front();
            for (QScrollArea* scroll : dialog->findChildren<QScrollArea*>()) {
                if (scroll->isAncestorOf(shown)) {
                    scroll->verticalScrollBar()->setValue(shown->mapTo(scroll->widget(), QPoint(0, 0)).y() - 8);
                }
            }
            step = Step::done;
            pressTab(*dialog, options->tabs);
            result = dialog->grab().save(options->output, "PNG") ? 0 : 1;
            dialog->reject();
            window->close();
            return;
        }
        case Step::exportPrepared:
            // One more tick, so that the dialog has laid out the preview and the summary.
            if (window->sheets().openDialog() != nullptr) {
                step = Step::exportShown;
            }
            return;
        case Step::exportShown:
            // The sheet once the preparation and its compact-set figures are in, or, for a set merged into
            // its base, the merge's preview.
            if (QDialog* dialog = window->sheets().openDialog();
                dialog != nullptr && !window->tasks().loading() &&
                (window->exportWorkflow().exportPlan() || window->exportWorkflow().wholeSetMergePreview())) {
                step = Step::done;
                pressTab(*dialog, options->tabs);
                result = dialog->grab().save(options->output, "PNG") ? 0 : 1;
                dialog->reject();
                window->close();
            }
            return;
        case Step::reviewShown:
            // The review with its rows, one choice made: the way out is locked until it is saved.
            if (QDialog* dialog = window->sheets().openDialog(); dialog != nullptr) {
                auto* view = dialog->findChild<tessaro::app::ExportReviewView*>();
                if (view == nullptr || !view->session().inventory()) {
                    return;
                }
                if (!view->session().dirty()) {
                    view->session().choose(view->session().inventory()->tone.front().id,
                                           tessaro::ToneReviewChoice::disable);
                    return;
                }
                step = Step::done;
                pressTab(*dialog, options->tabs);
                result = dialog->grab().save(options->output, "PNG") ? 0 : 1;
                window->close();
            }
            return;
        case Step::librarySetlist:
            if (QDialog* dialog = window->sheets().openDialog(); dialog != nullptr) {
                auto* view = dialog->findChild<tessaro::app::LibrarySetlistView*>();
                if (view == nullptr || view->mutableState() == nullptr) {
                    return;
                }
                tessaro::app::LibrarySetlistDialogState& state = *view->mutableState();
                if (!state.sound()) {
                    const std::vector<tessaro::SoundBrowserRow> rows = state.rows();
                    if (rows.empty()) {
                        return;
                    }
                    state.setSoundID(rows[std::min<std::size_t>(3, rows.size() - 1)].id());
                    view->refresh();
                    return;
                }
                step = Step::done;
                pressTab(*dialog, options->tabs);
                result = dialog->grab().save(options->output, "PNG") ? 0 : 1;
                window->close();
            }
            return;
        case Step::soundDetailPlanning: {
            // Once the target library is prepared and its lists built, the page names the planned place.
            const tessaro::app::LibraryController& library = window->library();
            if (library.loading(tessaro::app::LibrarySide::target) ||
                library.rows(tessaro::app::LibrarySide::target).empty() ||
                window->exportWorkflow().automaticAllocationBusy()) {
                return;
            }
            step = Step::detail;
            window->soundDetails().openDraftDetail(*window->project().currentDraftSetlist()->slot(0));
            return;
        }
        case Step::soundEditor: {
            // The program's sound editor scrolled into view: the tempo and an effect changed and not saved,
            // the advanced group open.
            if (!window->soundDetails().detail()) {
                return;
            }
            tessaro::app::SoundEditorController& editor = window->soundEditor();
            editor.setTempo(12800);
            editor.setEffectEnabled(2, false);
            editor.setShowAdvancedSound(true);
            step = Step::soundEditorShown;
            return;
        }
        case Step::combiEditor: {
            // The combi's table: timbre 4 muted and stored, then timbres 2–4 selected.
            const std::optional<tessaro::app::SoundDetail>& shown = window->soundDetails().detail();
            if (!shown) {
                return;
            }
            window->combiEditor().toggleMute(*shown, shown->timbres.at(3));
            step = Step::combiEditorMuted;
            return;
        }
        case Step::combiEditorMuted: {
            tessaro::app::CombiEditorController& editor = window->combiEditor();
            editor.beginCombiSelection(1, false, false);
            editor.finishCombiSelection(*window->soundDetails().detail(), 1, false);
            editor.beginCombiSelection(3, true, false);
            editor.finishCombiSelection(*window->soundDetails().detail(), 3, false);
            // A draft of the edited timbre, shown in its row before it is saved.
            tessaro::app::CombiTimbreValues draft = editor.working();
            draft.volume = 112;
            editor.setWorking(draft);
            step = Step::combiEditorShown;
            return;
        }
        case Step::programChange: {
            // The third timbre's program change, opened from the panel below the timbre table.
            const std::optional<tessaro::app::SoundDetail>& shown = window->soundDetails().detail();
            if (!shown) {
                return;
            }
            window->combiEditor().loadCombiEditor(2);
            window->combiEditor().openProgramChange(*shown, shown->timbres.at(2), window->presenter());
            step = Step::programChangeShown;
            return;
        }
        case Step::programChangeShown: {
            QDialog* dialog = window->sheets().openDialog();
            auto* view = dialog != nullptr ? dialog->findChild<tessaro::app::ProgramChangeDialog*>() : nullptr;
            if (view == nullptr) {
                return;
            }
            tessaro::app::ProgramChangeSession& session = view->session();
            if (!session.options().copyEffects) {
                session.select({tessaro::PCGObjectKind::program, 0, 2});
                session.setCopyEffects(true);
                return;
            }
            if (!session.preparing() && !session.programsLoading()) {
                // One more tick, so that the preview's new rows are shown and laid out.
                step = Step::programChangePrepared;
            }
            return;
        }
        case Step::programChangePrepared: {
            QDialog* dialog = window->sheets().openDialog();
            if (dialog == nullptr) {
                return;
            }
            step = Step::done;
            pressTab(*dialog, options->tabs);
            result = dialog->grab().save(options->output, "PNG") ? 0 : 1;
            dialog->reject();
            window->close();
            return;
        }
        case Step::combiVariantsPasted:
            if (window->project().currentDraftSetlist()->slots.size() < 7) {
                // One paste at a time: the second waits for the first to be stored.
                window->setlists().selectTargetPosition(11, Qt::NoModifier);
                window->setlists().pasteTargetSlots();
                return;
            }
            step = Step::combiVariantsShown;
            window->soundDetails().openDraftDetail(*window->project().currentDraftSetlist()->slot(1));
            return;
        case Step::combiVariantsShown:
            if (!window->soundDetails().detail() || window->combiVariantBox().isHidden()) {
                return;
            }
            scrollToTop(window->detailPage(), window->combiVariantBox());
            save(*window);
            return;
        case Step::combiEditorShown:
            scrollToTop(window->detailPage(), window->combiTable());
            save(*window);
            return;
        case Step::soundEditorShown:
            scrollToTop(window->detailPage(), window->soundControlEditor());
            save(*window);
            return;
        case Step::detail:
            if (window->soundDetails().detail()) {
                save(*window);
            }
            return;
        case Step::takingOver:
            // The slot count complete, not the count of the source's files archived before it.
            if (const auto& progress = window->tasks().progress();
                progress && progress->done == progress->total &&
                progress->total == window->source().selectedSourceSlots().size()) {
                step = Step::done;
                result = window->grab().save(options->output, "PNG") ? 0 : 1;
                releaseLock();
                window->close();
            }
            return;
        case Step::updateShown: {
            tessaro::app::AppUpdateWindows& updates = *window->updateWindows();
            QDialog* dialog = options->updateDownload ? static_cast<QDialog*>(updates.downloadDialog())
                                                      : static_cast<QDialog*>(updates.availableDialog());
            step = Step::done;
            result = dialog != nullptr && dialog->grab().save(options->output, "PNG") ? 0 : 1;
            window->close();
            return;
        }
        case Step::done:
            return;
        }
    });
    poll.start(50);
    // Every step waits for the window; one that never comes would leave the program running until the script
    // gives up. After the deadline the program says where it stood and ends.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        std::fprintf(stderr, "TessaroAppScreenshot: %s not taken within %d s, still at step %d\n",
                     qPrintable(options->output), kDeadlineSeconds, static_cast<int>(step));
        result = kDeadlineMissed;
        releaseLock();
        QCoreApplication::exit(kDeadlineMissed);
    });
    deadline.start(kDeadlineSeconds * 1000);
    const int code = tessaro::app::start(argumentCount, arguments.data());
    releaseLock();
    return result != 0 ? result : code;
}
