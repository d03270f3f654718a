#include "app/reportcommand.h"

#include <CLI/CLI.hpp>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <iostream>

#include "app/report.h"
#include "cli/options.h"
#include "convert/outputtarget.h"
#include "logger/chartdata.h"
#include "logger/join.h"
#include "logger/timecheck.h"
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

bool isHelpRequest(const std::vector<std::string>& args) {
    return std::any_of(args.begin() + std::min<std::size_t>(1, args.size()), args.end(),
                       [](const std::string& a) { return a == "-h" || a == "--help"; });
}

std::string windowUsage() {
    return "Usage: quillognt [FILE.log ...]\n"
           "       quillognt --report OUT.pdf [-c standard|iso] [-d CHAR] FILE.log [FILE.log ...]\n"
           "\n"
           "Opens the window of QuilLogNT, which converts data logger files (.log) into tables "
           "(.csv, .htm, .xlsx)\nand charts them. Files named here are opened as if chosen in "
           "the Open dialog; several are\njoined into one series.\n"
           "\n"
           "  --report OUT.pdf  write the PDF report of the files' whole period, without a window "
           "or a display\n"
           "                    (quillognt --report --help lists its options)\n"
           "  -h, --help        print this help and exit\n"
           "\n"
           "Converting from the command line: quillognt-convert --help\n";
}

int runReportCommand(const std::vector<std::string>& args) {
    CLI::App app{"Writes the PDF report of a logger file's whole period, without a window.",
                 kProgram};
    std::string output;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimal;
    std::vector<std::string> inputs;
    app.add_option("--report", output, "the report to write (PDF)")->required();
    cli::addCalendarOption(app, calendar);
    cli::addDecimalOption(app, decimal);
    cli::addFileArguments(app, inputs, "logger file, or several downloads of one station to join");
    // The help is the report's, whatever else the line holds: a missing file or report name
    // is no reason to withhold it.
    if (isHelpRequest(args)) {
        std::cout << app.help();
        return 0;
    }
    std::vector<const char*> argv;
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    if (const auto status = cli::parseCommandLine(app, static_cast<int>(argv.size()), argv.data(),
                                                  {kProgram,
                                                   "Run with quillognt --report --help for more "
                                                   "information."})) {
        return *status;
    }
    try {
        // Several files are the downloads of one station, joined into one series.
        std::vector<std::filesystem::path> paths;
        std::vector<logger::SourceFile> files;
        for (const auto& name : inputs) {
            paths.push_back(platform::os::pathFromUtf8(name));
            files.push_back({paths.back(), name});
        }
        logger::ChartData data;
        {
            const auto source = logger::openSeries(files);
            data = logger::loadChart(*source);
        }
        // A file that is no logger file's is reported all the same, with the converter's
        // warning on standard error, and the report says so on its first page.
        for (const auto& path : paths) {
            const logger::TimeValidity v =
                logger::validityOf(paths.size() == 1 ? data.check
                                                     : logger::checkRecords(*logger::openSeries(
                                                           {{path, platform::pathText(path)}})));
            if (!v.looksLikeLoggerFile()) {
                std::cerr << kProgram << ": warning: \"" << platform::pathText(path)
                          << "\" does not look like a logger file (" << v.withoutValidTime()
                          << " of " << v.records()
                          << " records have no valid date and time); reported all the same\n";
            }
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
        in.calendar = calendar;
        in.decimalSeparator = decimal.empty() ? platform::os::userDecimalSeparator() : decimal;
        const QByteArray pdf = reportPdf(in);
        const auto target = platform::os::pathFromUtf8(output);
        convert::saveBytes(target, paths,
                           std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
