#include "Samples/SampleReadError.h"
#include "Tessaro/Controllers/ErrorDescription.h"
#include "Tessaro/Controllers/SampleController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceBankFixture.h"

#include <QSignalSpy>
#include <fstream>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

// Plays nothing; a preview only needs a player to open on its file.
class SilentPlayer : public AudioFilePlayer {
public:
    void open(const fs::path&) override {}
    void play() override {}
    void stop() override {}
    bool isPlaying() const override { return false; }
    float volume() const override { return volume_; }
    void setVolume(float volume) override { volume_ = volume; }

private:
    float volume_ = 1;
};

// A source "Live.PCG" beside the sample bank its "Live.KSC" loads: multisamples 12 "Pad-L" and 13 "Pad-R"
// of two zones each.
class SampleControllerTest : public ::testing::Test {
protected:
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory folder;
    AppSettings settings;
    TaskRunner tasks{QStringLiteral("Bereit.")};
    WorkspaceGuard guard{tasks};
    ProjectSession project{tasks, guard, settings, folder / "data"};
    SourceSession source{tasks, project, guard, settings};
    std::vector<std::pair<QString, SampleLoader>> prepared;
    SampleController samples{tasks, source, [] { return std::make_unique<SilentPlayer>(); },
                             [this](const QString& title, SampleLoader loader) {
                                 prepared.emplace_back(title, std::move(loader));
                             }};
    fs::path pcg;

    void openSource() {
        tessaro::test::SourceBankFixture bank;
        bank.multisample(12, "Pad-L", {"A-L.KSF", "B-L.KSF"})
            .multisample(13, "Pad-R", {"A-R.KSF", "B-R.KSF"});
        bank.writeBank(folder.path());
        pcg = tessaro::test::PCGFixture::minimal().write(folder.path(), "Live.PCG");
        source.open(pcg, std::nullopt);
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
        ASSERT_TRUE(source.sourceURL());
    }

    // What the last loader ended with: "preview" or the description of its error.
    std::string loaded() {
        try {
            return prepared.back().second() != nullptr ? "preview" : "none";
        } catch (const SampleReadError& error) {
            return error.errorCase() == SampleReadError::Case::invalidReference ? "invalidReference"
                                                                                : "other SampleReadError";
        } catch (...) {
            return errorDescription(std::current_exception());
        }
    }
};

TEST(SampleNumbers, TakeASignAndDigitsWithinSixtyFourBits) {
    const std::vector<std::pair<QString, std::optional<std::int64_t>>> cases = {
        {"12", 12},
        {"+07", 7},
        {"-1", -1},
        {"0", 0},
        {"", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"1e3", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
        {"١٢", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parsedSampleNumber(text), expected) << text.toStdString();
    }
}

TEST_F(SampleControllerTest, InvalidFieldsOrNoSourceAskForNumbers) {
    samples.setStereoLeftNumber(QStringLiteral("12"));
    samples.setStereoRightNumber(QStringLiteral("13"));
    samples.openStereoPreview(); // no source open
    EXPECT_EQ(tasks.status(), QStringLiteral("Bitte gültige MNO1-Nummern und eine Zone eingeben."));
    openSource();
    tasks.setStatus(QStringLiteral("Bereit."));
    EXPECT_EQ(samples.stereoZoneNumber(), QStringLiteral("0"));
    samples.setStereoLeftNumber(QStringLiteral(" 12"));
    samples.openStereoPreview();
    EXPECT_EQ(tasks.status(), QStringLiteral("Bitte gültige MNO1-Nummern und eine Zone eingeben."));
    EXPECT_TRUE(prepared.empty());
}

TEST_F(SampleControllerTest, AStereoPairPreviewsItsZoneFromTheSourceAsOpened) {
    openSource();
    tasks.setStatus(QStringLiteral("Bereit."));
    samples.setStereoLeftNumber(QStringLiteral("+12"));
    samples.setStereoRightNumber(QStringLiteral("13"));
    samples.setStereoZoneNumber(QStringLiteral("1"));
    samples.openStereoPreview();
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0].first, QStringLiteral("Stereo 12/13, Zone 1"));
    EXPECT_EQ(tasks.status(), QStringLiteral("Bereit.")); // the status line is left alone
    EXPECT_EQ(loaded(), "preview");

    for (const QString zone : {QStringLiteral("-1"), QStringLiteral("2")}) {
        samples.setStereoZoneNumber(zone);
        samples.openStereoPreview();
        EXPECT_EQ(loaded(), "invalidReference") << zone.toStdString();
    }

    samples.setStereoZoneNumber(QStringLiteral("0"));
    samples.openStereoPreview();
    std::ofstream(folder / "Live.KGE") << "neu"; // a side file appears after the request
    EXPECT_EQ(loaded(), "Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.");
}

TEST_F(SampleControllerTest, AChosenSampleFileIsPreviewedOnlyWithAnOpenSource) {
    samples.openSampleFile(folder / "A-L.KSF");
    EXPECT_TRUE(prepared.empty());
    openSource();
    fs::path sample;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        if (entry.path().filename() == "A-L.KSF") {
            sample = entry.path();
        }
    }
    ASSERT_FALSE(sample.empty());
    samples.openSampleFile(sample);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0].first, QStringLiteral("A-L.KSF"));
    EXPECT_EQ(loaded(), "preview");
}

} // namespace
} // namespace tessaro::app
