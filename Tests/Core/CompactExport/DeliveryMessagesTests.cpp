#include "Tools/ExportExample/ExportExampleRun.h"
#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/InstrumentDelivery.h"
#include "Services/FileStager.h"
#include "Support/AtomicFile.h"
#include "Tests/Support/EasyExportFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// The example's project prepared for an export into its target, delivered to the instrument by the
// compact writer or in sampling mode, as the window delivers it.
struct PreparedDelivery {
    test::TemporaryDirectory folder;
    example::ExportExampleInput input = test::exampleSources(folder.path());
    example::PreparedExample prepared = example::prepareExample(input);

    void deliver(const fs::path& destination, bool sampling) const {
        InstrumentDelivery::write(prepared.projectURL, destination, [&](const fs::path& assembly) {
            if (sampling) {
                CompactInstrumentExporter::writeSamplingMode(prepared.plan, assembly);
            } else {
                ProjectExportCoordinator::write(prepared.plan, assembly, ProjectExportMode::compactSet,
                                                WholeSetExporter::exportWriters());
            }
        });
    }

    // Nothing of the failed delivery stays: no report, no record, no hidden folder beside `destination`.
    void expectNothingLeft(const fs::path& destination) const {
        EXPECT_FALSE(fs::exists(input.projectFolder / "ExportHistory" / "Reports") &&
                     !test::folderEntries(input.projectFolder / "ExportHistory" / "Reports").empty());
        const fs::path records = input.projectFolder / CompactInstrumentExporter::kRecordFolder;
        EXPECT_TRUE(!fs::exists(records) || test::folderEntries(records).empty());
        if (fs::exists(destination.parent_path())) {
            for (const std::string& name : test::folderEntries(destination.parent_path())) {
                EXPECT_FALSE(name.starts_with(".")) << name;
            }
        }
    }
};

// Set by a test: the destination that appears just before the delivery moves its folder there.
fs::path appearing;
NoReplaceRename systemRename = nullptr;

int renameAfterTheDestinationAppeared(const char* from, const char* to) {
    if (fs::path(to) == appearing) {
        fs::create_directory(appearing);
    }
    return systemRename(from, to);
}

class DeliveryMessagesTest : public testing::TestWithParam<bool> {};

// Whatever the user chose is what a message names: a folder that appears at the destination meanwhile is
// the destination sentence, a folder that cannot be made names the destination, not the hidden temporary.
TEST_P(DeliveryMessagesTest, MessagesNameWhatTheUserChose) {
    const bool sampling = GetParam();
    PreparedDelivery delivery;
    const fs::path out = delivery.folder / "Out";
    fs::create_directories(out);

    appearing = out / "Live Set";
    systemRename = replaceNoReplaceRename(renameAfterTheDestinationAppeared);
    const std::string appeared = test::caughtSentence([&] { delivery.deliver(appearing, sampling); });
    replaceNoReplaceRename(systemRename);
    EXPECT_EQ(appeared, "Der Ausgabeordner existiert bereits.");
    EXPECT_TRUE(test::folderEntries(appearing).empty()) << "the folder that appeared is left as it is";
    delivery.expectNothingLeft(appearing);

    const std::string missing =
        test::caughtSentence([&] { delivery.deliver(delivery.folder / "Gone" / "Live Set", sampling); });
    EXPECT_TRUE(missing.starts_with("Anlegen von „Live Set“ nicht möglich")) << missing;
}

INSTANTIATE_TEST_SUITE_P(CompactAndSampling, DeliveryMessagesTest, testing::Bool());

// The target saved again just as the export reads it: the sentence of a changed target, not a failure of
// the file hashing.
std::atomic<bool> touchTarget{false};
fs::path targetToTouch;

void touchOnFirstChunk(const fs::path& file, std::size_t) {
    if (touchTarget && file == targetToTouch) {
        touchTarget = false;
        ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0); // now: a new stamp, as a save gives it
        struct timespec later[2] = {{0, UTIME_OMIT}, {4102444800, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), later, 0);
    }
}

TEST(DeliveryMessages, ATargetSavedAgainAsTheWriteStartsIsAChangedTarget) {
    PreparedDelivery delivery;
    targetToTouch = delivery.prepared.plan.pcgPlan->targetURL;
    touchTarget = true;
    const auto previous = FileStager::replaceChunkReadObserver(touchOnFirstChunk);
    const std::string sentence =
        test::caughtSentence([&] { delivery.deliver(delivery.folder / "Live Set", false); });
    FileStager::replaceChunkReadObserver(previous);
    EXPECT_EQ(sentence, "Die Ziel-PCG hat sich seit der Vorbereitung geändert.");
    delivery.expectNothingLeft(delivery.folder / "Live Set");
}

} // namespace
} // namespace tessaro
