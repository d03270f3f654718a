#include "app/reportcommand.h"

#include <CLI/CLI.hpp>
#include <QFileInfo>
#include <exception>
#include <iostream>

#include "app/report.h"
#include "convert/outputtarget.h"
#include "logger/chartdata.h"
#include "platform/platform.h"

namespace {

constexpr const char* kProgram = "quillognt";

}  // namespace

bool isReportCommand(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--report" || args[i].starts_with("--report=")) {
            return true;
        }
    }
    return false;
}

int runReportCommand(const std::vector<std::string>& args) {
    CLI::App app{"Writes the PDF report of a logger file's whole period, without a window.",
                 kProgram};
    std::string output;
    std::string calendar = "standard";
    std::string decimal;
    std::vector<std::string> inputs;
    app.add_option("--report", output, "the report to write (PDF)")->required();
    app.add_option("-c,--calendar", calendar, "calendar format: day.month.year or year-month-day")
        ->check(CLI::IsMember({"standard", "iso"}));
    app.add_option("-d,--decimal-separator", decimal, "one character (default: the locale's)");
    app.add_option("FILE.log", inputs, "logger file")->required();
    std::vector<const char*> argv;
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        if (inputs.size() != 1) {
            throw CLI::ValidationError("FILE.log", "one logger file is reported at a time");
        }
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << kProgram << ": " << e.what()
                  << "\nRun with --report --help for more information.\n";
        return 2;
    }
    try {
        const auto input = platform::os::pathFromUtf8(inputs.front());
        const logger::ChartData data = logger::loadChart(input);
        ReportInput in;
        in.data = &data;
        in.files = {QFileInfo(QString::fromStdString(inputs.front())).fileName()};
        in.calendar =
            calendar == "iso" ? logger::CalendarFormat::Iso : logger::CalendarFormat::Standard;
        in.decimalSeparator = decimal.empty() ? platform::os::userDecimalSeparator() : decimal;
        const QByteArray pdf = reportPdf(in);
        convert::saveBytes(platform::os::pathFromUtf8(output), input,
                           std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
