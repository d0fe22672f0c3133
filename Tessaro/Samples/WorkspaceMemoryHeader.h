#pragma once

#include "Tessaro/Samples/SampleController.h"
#include "Tessaro/Samples/SourceSampleMemoryView.h"
#include "Tessaro/Samples/TargetSampleMemoryView.h"
#include "Tessaro/Session/AppSettings.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"

#include <QWidget>

namespace tessaro::app {

// The row above the work area, 86 pixels high: the open source's sample memory on the left and the
// planned target's on the right, each taking half of what the paddings (20 on either side) and the gap
// (16) leave. The target figure follows the samples' target side and the working project: a project that
// adds nothing to the target (no slot in any set list, no library entry, no whole-set base) is empty.
class WorkspaceMemoryHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 86;

    // `source` and `revision` as for SourceSampleMemoryView.
    WorkspaceMemoryHeader(TaskRunner& tasks, SampleController& samples, ProjectSession& project,
                          AppSettings& settings, std::function<std::optional<std::filesystem::path>()> source,
                          std::function<QString()> revision, SourceMemoryMeasure measure = {},
                          QWidget* parent = nullptr);

    SourceSampleMemoryView& sourceView() const noexcept { return *source_; }
    TargetSampleMemoryView& targetView() const noexcept { return *target_; }

    // Whether the working project adds nothing to the target.
    static bool targetEmpty(const ProjectSession& project);

    void retranslate();

private:
    void showTarget();

    SampleController& samples_;
    ProjectSession& project_;
    SourceSampleMemoryView* source_;
    TargetSampleMemoryView* target_;
};

} // namespace tessaro::app
