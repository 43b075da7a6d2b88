// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail view over Pictures/, a folder of 500 pictures (made by
// tools/make-preview-fixtures.sh --bench; bench/thumbnail-bench.sh runs
// this). The view scrolls down and back up a few lines every 16 ms while a
// probe timer due every 5 ms notes how late each of its ticks comes: the
// lateness is how long the interface thread was kept from its events.
// Prints the worst, the 99th percentile and the median stall in
// milliseconds; beside them the interface thread's own CPU time per probe
// interval, which tells work done on that thread (painting, the queue)
// from time the system gave to other threads and processes on a busy
// machine; and how many thumbnails were made and how many requests waited
// at most.
//
//   thumbnail_bench IMAGE
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/VolumeSource.h"
#include "fs/tree/FileSystemNode.h"
#include "settings/ScanSettings.h"
#include "ui/pages/DriveList.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/PartitionMainFrame.h"
#include "ui/pages/RecModeController.h"
#include "ui/preview/ThumbThreadCache.h"
#include "ui/widgets/CStateTreeCtrl.h"

namespace {

using namespace korvix;
using namespace korvix::ui;

class QuietProgress final : public IDIRBuildCallback {
public:
    int BeginStage(const char16_t*, int) override { return 0; }
    int StepBy(int) override { return 0; }
    int SetPosition(int) override { return 0; }
    int EndStage() override { return 0; }
    int CheckCancel() override { return 0; }
    std::u16string GetText(int) override { return {}; }
};

constexpr int kProbeMs = 5;
constexpr int kScrollMs = 16;
constexpr int kScrollStep = 24;  // pixels per step: a quick drag

double ThreadCpuMs() {
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: thumbnail_bench IMAGE\n");
        return 2;
    }
    QApplication app(argc, argv);
    std::string error;
    QuietProgress progress;
    auto opened = core::OpenVolumeTree({argv[1]}, {}, DefaultScanSettings(), progress, {}, error);
    if (!opened) {
        std::fprintf(stderr, "thumbnail_bench: %s\n", error.c_str());
        return 1;
    }
    DriveList drives;
    CPartitionMainFrame frame(QStringList{});
    frame.resize(1000, 760);
    frame.show();
    auto* page = new CPartitionFileBrowserPage(frame.Controller(), std::move(opened->tree), *opened->source, drives, {},
                                              std::move(opened->fullScan));
    frame.Controller().Push(page);
    QApplication::processEvents();
    for (QTreeWidgetItemIterator it(&page->TreeView()); *it; ++it)
        if ((*it)->text(0) == u"Pictures") page->TreeView().setCurrentItem(*it);
    page->RunCommand(kCmdThumbnail);
    ThumbThreadCache* view = page->ThumbnailsOf(page->FileList());
    QApplication::processEvents();
    QScrollBar* bar = view->verticalScrollBar();
    std::printf("items %d, columns %d, scroll range %d px\n", view->Model() ? view->Model()->GetItemCount() : 0,
                view->Columns(), bar->maximum());

    std::vector<double> stalls;
    std::vector<double> cpu;
    double lastCpu = ThreadCpuMs();
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        stalls.push_back(std::max(0.0, static_cast<double>(now - lastTick) / 1e6 - kProbeMs));
        lastTick = now;
        const double nowCpu = ThreadCpuMs();
        cpu.push_back(nowCpu - lastCpu);
        lastCpu = nowCpu;
    });
    int direction = 1;
    int passes = 0;
    QTimer scroller;
    scroller.setTimerType(Qt::PreciseTimer);
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        bar->setValue(bar->value() + direction * kScrollStep);
        if (direction > 0 && bar->value() >= bar->maximum()) direction = -1, ++passes;
        else if (direction < 0 && bar->value() <= 0) direction = 1, ++passes;
        if (passes == 2) {
            scroller.stop();
            // Then the top row settles.
            QTimer::singleShot(3000, &app, [] { QCoreApplication::exit(0); });
        }
    });
    probe.start(kProbeMs);
    scroller.start(kScrollMs);
    QApplication::exec();
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    std::printf("%zu probe ticks over %.1f s\n", stalls.size(), seconds);
    std::printf("interface stall: worst %.1f ms, 99th percentile %.1f ms, median %.2f ms\n",
                Percentile(stalls, 1.0), Percentile(stalls, 0.99), Percentile(stalls, 0.5));
    std::printf("interface thread CPU per probe interval: worst %.1f ms, 99th percentile %.1f ms, median %.2f ms\n",
                Percentile(cpu, 1.0), Percentile(cpu, 0.99), Percentile(cpu, 0.5));
    std::printf("thumbnails made %zu, most requests waiting %zu\n", view->PicturesMade(), view->MostQueued());
    return 0;
}
