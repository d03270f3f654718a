// The chart window on 1,000,000 records, offscreen: from the click on the chart button
// to the first full paint (reading the file included), and a repaint at full view and
// zoomed in, each with the reduction redone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <filesystem>

#include "app/chartview.h"
#include "app/chartwindow.h"
#include "app/windowservices.h"
#include "genlog_lib.h"

namespace fs = std::filesystem;

namespace {

const fs::path& gappedLog() {
    return bench::gappedLog("quillognt-bench-gapped-gui.log");
}

// Counts the chart's paint events, to show that every timed paint happened.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

ChartWindow* newWindow() {
    static QtWindowServices services;  // no dialog or box is shown here
    auto* w = new ChartWindow(
        nullptr, [] { return logger::CalendarFormat::Standard; }, services);
    w->resize(1024, 700);
    w->setSeries({{gappedLog(), "gapped.log"}});
    return w;
}

void BM_openChart(benchmark::State& state) {
    gappedLog();
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ChartWindow* w = newWindow();
        state.ResumeTiming();
        w->showAndRaise();      // what the button does: reads the file, lays out
        w->chart()->repaint();  // the first full paint, synchronously
        state.PauseTiming();
        bytes = w->data()->bytesHeld();
        delete w;
        state.ResumeTiming();
    }
    state.counters["bytes_per_record"] = static_cast<double>(bytes) / 1'000'000;
}
BENCHMARK(BM_openChart)->Unit(benchmark::kMillisecond)->Iterations(5);

// The argument is the zoom: the share of the file in view, in per mille.
void BM_repaint(benchmark::State& state) {
    ChartWindow* w = newWindow();
    w->showAndRaise();
    QApplication::processEvents();
    ChartView* view = w->chart();
    PaintCounter counter;
    view->installEventFilter(&counter);
    const double start = view->rangeStart();
    const double span = (view->rangeEnd() - start) * static_cast<double>(state.range(0)) / 1000;
    bool shift = false;
    for (auto _ : state) {
        // A new range each time, so every repaint reduces the records again.
        shift = !shift;
        view->setRange(start + (shift ? 1 : 0), start + span + (shift ? 1 : 0));
        view->repaint();
    }
    state.counters["width"] = view->width();
    state.counters["paints_per_iteration"] =
        static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
    delete w;
}
BENCHMARK(BM_repaint)->Arg(1000)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
