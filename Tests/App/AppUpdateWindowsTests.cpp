/*
 * Clicks real buttons and feeds byte counts to the update windows, then checks what the user reads
 * and what the callbacks receive. The two dialogs are first built alone from an offer and a
 * callback; the last test reaches both through AppUpdateWindows, which registers itself as driver
 * at the fake updater's layer. The shared offer of 3 MiB fixes the numbers behind the progress
 * checks. In the dialog tests that count answers, the counter is declared before the dialog, so it
 * outlives the callback that writes to it.
 */
#include "Tessaro/Updates/AppUpdateWindows.h"
#include "Tests/App/UpdateTestSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

using test::FakeUpdater;

// The last field is the download size in bytes; the full progress bar and the "3,0 MB" in the
// amount text both derive from it.
AppUpdateOffer offer(QString notes = QStringLiteral("Neu: Sets in einem Schritt exportieren.")) {
    return {QStringLiteral("2.0"), 6, std::move(notes), QStringLiteral("1.5"), 3 * 1024 * 1024};
}

// Each button answers once with its choice and closes the window; closing it otherwise is "Später".
TEST(AppUpdateAvailableDialog, ShowsTheOfferAndAnswersOnceWithTheChoice) {
    using Click = std::function<void(AppUpdateAvailableDialog&)>;
    // Each action takes the dialog as an argument because a fresh one is built for every row. The
    // last row uses no button, yet expects the same answer as "Später".
    const std::vector<std::tuple<std::string, Click, AppUpdateChoice>> cases = {
        {"Installieren", [](AppUpdateAvailableDialog& d) { d.installButton().click(); },
         AppUpdateChoice::install},
        {"Später", [](AppUpdateAvailableDialog& d) { d.laterButton().click(); }, AppUpdateChoice::later},
        {"Diese Version überspringen", [](AppUpdateAvailableDialog& d) { d.skipButton().click(); },
         AppUpdateChoice::skipVersion},
        {"closed", [](AppUpdateAvailableDialog& d) { d.close(); }, AppUpdateChoice::later},
    };
    for (const auto& [name, click, expected] : cases) {
        SCOPED_TRACE(name);
        // A list instead of a single value: a button both answers and closes the window, and the
        // closing must not add `later` behind, say, `install`.
        std::vector<AppUpdateChoice> answers;
        AppUpdateAvailableDialog dialog(offer(),
                                        [&answers](AppUpdateChoice choice) { answers.push_back(choice); });
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Update verfügbar"));
        EXPECT_EQ(dialog.heading().text(), QStringLiteral("Tessaro 2.0 ist verfügbar."));
        EXPECT_EQ(dialog.notes().toPlainText(), QStringLiteral("Neu: Sets in einem Schritt exportieren."));
        EXPECT_EQ(dialog.installButton().text(), QStringLiteral("Installieren"));
        EXPECT_EQ(dialog.laterButton().text(), QStringLiteral("Später"));
        EXPECT_EQ(dialog.skipButton().text(), QStringLiteral("Diese Version überspringen"));
        EXPECT_TRUE(dialog.installButton().isDefault());
        click(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(answers, std::vector<AppUpdateChoice>{expected});
    }
}

// The feed is not trusted to bring markup: what it says is shown as it is written.
TEST(AppUpdateAvailableDialog, ShowsWhatTheFeedSaysAsPlainText) {
    // Had the notes been set as HTML, toPlainText() would return only "Hier klicken", so comparing
    // it with the raw text shows that the tags were kept as characters.
    AppUpdateOffer marked = offer(QStringLiteral("<a href=\"https://evil.example\">Hier klicken</a>"));
    marked.version = QStringLiteral("<b>9</b>");
    AppUpdateAvailableDialog dialog(marked, [](AppUpdateChoice) {});
    // text() returns the tags whatever the format is, so the format needs its own check; a QLabel
    // left at its default would guess rich text from the tags.
    EXPECT_EQ(dialog.heading().textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.heading().text(), QStringLiteral("Tessaro <b>9</b> ist verfügbar."));
    EXPECT_EQ(dialog.notes().toPlainText(), marked.notes);
    EXPECT_TRUE(dialog.notes().isReadOnly());

    AppUpdateAvailableDialog withoutNotes(offer(QString()), [](AppUpdateChoice) {});
    EXPECT_EQ(withoutNotes.notes().toPlainText(),
              QStringLiteral("Für diese Version liegen keine Versionshinweise vor."));
}

TEST(AppUpdateDownloadDialog, FillsWithTheBytesAndCancelsOnceUnlessFinished) {
    int cancels = 0;
    AppUpdateDownloadDialog dialog(offer(), [&cancels] { ++cancels; });
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Update wird geladen"));
    EXPECT_EQ(dialog.progressBar().minimum(), 0);
    EXPECT_EQ(dialog.progressBar().value(), 0);
    // 1536 * 1024 bytes are 1.5 MiB, half of the offer's 3 MiB. The bar is compared with half its
    // own maximum, so its scale may change freely.
    dialog.showProgress(1536 * 1024);
    EXPECT_EQ(dialog.progressBar().value(), dialog.progressBar().maximum() / 2);
    EXPECT_EQ(dialog.amount().text(), QStringLiteral("1,5\u00A0MB von 3,0\u00A0MB geladen"));
    dialog.showProgress(9 * 1024 * 1024); // never beyond full
    EXPECT_EQ(dialog.progressBar().value(), dialog.progressBar().maximum());
    EXPECT_EQ(dialog.cancelButton().text(), QStringLiteral("Abbrechen"));
    dialog.cancelButton().click();
    // The dialog is already hidden here, but click() still reaches an enabled button, so the
    // callback itself must be limited to one call.
    dialog.cancelButton().click();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(dialog.isVisible());

    // Shares the counter, which stands at 1: closing after finish() must not count as a
    // cancellation.
    AppUpdateDownloadDialog finished(offer(), [&cancels] { ++cancels; });
    finished.show();
    finished.finish();
    EXPECT_FALSE(finished.isVisible());
    finished.close();
    EXPECT_EQ(cancels, 1);
}

// The windows stand over the workspace window as the updater's driver for as long as they live.
TEST(AppUpdateWindows, ShowOverTheWindowAndLeaveTheUpdaterWhenGone) {
    // Declared in order of dependence: the updater is built with the registry, and the windows
    // with both the workspace window and the updater.
    WorkspaceExitRegistry exits;
    FakeUpdater fake(exits);
    QWidget window;
    window.show();
    auto windows = std::make_unique<AppUpdateWindows>(window, fake.updater);
    EXPECT_EQ(fake.layer->driver, windows.get());

    std::optional<AppUpdateChoice> chosen;
    windows->showUpdateFound(offer(), [&chosen](AppUpdateChoice choice) { chosen = choice; });
    ASSERT_NE(windows->availableDialog(), nullptr);
    EXPECT_TRUE(windows->availableDialog()->isVisible());
    EXPECT_EQ(windows->availableDialog()->parentWidget(), &window);
    // The offer must not lock the workspace window beneath it.
    EXPECT_FALSE(windows->availableDialog()->isModal());
    windows->availableDialog()->installButton().click();
    EXPECT_EQ(chosen, AppUpdateChoice::install);

    bool cancelled = false;
    windows->showDownloadStarted(offer(), [&cancelled] { cancelled = true; });
    ASSERT_NE(windows->downloadDialog(), nullptr);
    windows->showDownloadProgress(3 * 1024 * 1024);
    EXPECT_EQ(windows->downloadDialog()->progressBar().value(),
              windows->downloadDialog()->progressBar().maximum());
    // Taking the download window away is not the user's cancellation, so the callback stays
    // silent.
    windows->dismissDownload();
    EXPECT_FALSE(cancelled);

    // Destroying the windows has to clear the driver, or the layer would keep a pointer to a dead
    // object.
    windows = nullptr;
    EXPECT_EQ(fake.layer->driver, nullptr);
}

} // namespace
} // namespace tessaro::app
