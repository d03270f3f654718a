// The main window's Save of 1,000,000 records, offscreen: from the click on the Save
// button to the finished file, against the conversion the command line runs for the same
// file in the same process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <filesystem>

#include "app/mainwindow.h"
#include "app/windowservices.h"
#include "convert/conversion.h"
#include "genlog_lib.h"
#include "logger/recordsource.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kRecords = 1'000'000;

const fs::path& bigLog() {
    static const fs::path log = [] {
        const fs::path p = fs::temp_directory_path() / "quillognt-bench-save.log";
        bench::writeLog(p, {.records = kRecords});
        return p;
    }();
    return log;
}

fs::path output(const char* name) {
    return fs::temp_directory_path() / name;
}

// The Save dialog confirms the bench's file; no box is shown, errors are counted.
class ConfirmingServices : public QtWindowServices {
  public:
    explicit ConfirmingServices(QString saveName) : saveName_(std::move(saveName)) {}
    bool execSaveDialog() override { return true; }
    QString saveFileName() const override { return saveName_; }
    void showError(QWidget*, const QString&) override { ++errors; }
    int errors = 0;

  private:
    QString saveName_;
};

void BM_windowSave(benchmark::State& state) {
    const fs::path out = output("quillognt-bench-save-window.csv");
    ConfirmingServices services(QString::fromStdString(out.string()));
    MainWindow w(services);
    w.show();
    w.openFile(QString::fromStdString(bigLog().string()));
    auto* save = w.findChild<QPushButton*>(QStringLiteral("saveButton"));
    for (auto _ : state) {
        save->click();
    }
    if (services.errors != 0 || fs::file_size(out) == 0) {
        state.SkipWithError("the save failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRecords));
    fs::remove(out);
}
BENCHMARK(BM_windowSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// What quillognt-convert does for one file: one pass, the serial numbers from the header.
void BM_commandLineConversion(benchmark::State& state) {
    const fs::path out = output("quillognt-bench-save-cli.csv");
    const fs::path log = bigLog();
    logger::Progress quiet;
    for (auto _ : state) {
        logger::LogFileSource source({log, "big.log"});
        logger::ScanResult summary = logger::headerSummary(source.header());
        summary.recordCount = static_cast<std::int32_t>(kRecords);
        const convert::ConvertJob job = convert::jobAfterScan(
            summary, log, out, convert::OutputFormat::Csv, logger::CalendarFormat::Standard, ".");
        convert::convertSeries(job, source, quiet);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRecords));
    fs::remove(out);
}
BENCHMARK(BM_commandLineConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
