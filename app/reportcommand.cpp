#include "app/reportcommand.h"

#include <CLI/CLI.hpp>
#include <QFileInfo>
#include <exception>
#include <iostream>

#include "app/report.h"
#include "convert/outputtarget.h"
#include "logger/chartdata.h"
#include "logger/join.h"
#include "platform/ioerror.h"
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
    app.add_option("FILE.log", inputs, "logger file, or several downloads of one station to join")
        ->required();
    std::vector<const char*> argv;
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << kProgram << ": " << e.what()
                  << "\nRun with --report --help for more information.\n";
        return 2;
    }
    try {
        // Several files are the downloads of one station, joined into one series.
        std::vector<std::filesystem::path> paths;
        std::vector<logger::JoinFile> files;
        for (const auto& name : inputs) {
            paths.push_back(platform::os::pathFromUtf8(name));
            files.push_back({paths.back(), name});
        }
        logger::ChartData data;
        if (paths.size() == 1) {
            data = logger::loadChart(paths.front());
        } else {
            logger::JoinedSeries series(files);
            data = logger::loadChart(series);
        }
        ReportInput in;
        in.data = &data;
        if (data.join) {
            for (const auto& name : data.join->names) {
                in.files.append(QString::fromStdString(name));
            }
        } else {
            in.files = {QFileInfo(QString::fromStdString(inputs.front())).fileName()};
        }
        in.calendar =
            calendar == "iso" ? logger::CalendarFormat::Iso : logger::CalendarFormat::Standard;
        in.decimalSeparator = decimal.empty() ? platform::os::userDecimalSeparator() : decimal;
        const QByteArray pdf = reportPdf(in);
        const auto target = platform::os::pathFromUtf8(output);
        std::error_code ec;
        for (const auto& p : paths) {
            if (std::filesystem::exists(target, ec) && std::filesystem::equivalent(target, p, ec)) {
                throw platform::IoError("Cannot write", target,
                                        "this is one of the logger files being reported");
            }
        }
        convert::saveBytes(target, paths.front(),
                           std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
