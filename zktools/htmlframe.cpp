/*
 * Writes the opening of an HTML page in two steps that share only the file: the head creates it,
 * then a table start is appended, so the head must come first. The line texts come from two
 * functions that do no file work.
 */
#include "zktools/htmlframe.h"

#include "zktools/textfile.h"

namespace zktools {

const std::array<std::string_view, 9>& htmlHeaderLines() {
    // Static storage keeps the returned reference valid after the call.
    static constexpr std::array<std::string_view, 9> kLines = {
        R"(<!doctype html public "-//w3c//dtd html 4.0 transitional//en">)",
        "<html>",
        "<head>",
        R"(  <meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">)",
        R"(  <meta name="Author" content="Vanteril">)",
        R"(  <meta name="GENERATOR" content="Vanteril UXE-HTML-Generator">)",
        "  <title>ORVI UXE Monitor</title>",
        "</head>",
        R"(<body text="#000000" bgcolor="#BBBBBB" link="#0000EE" vlink="#551A8B" alink="#FF0000">)",
    };
    return kLines;
}

std::array<std::string, 3> htmlTableStartLines(std::string_view heading, std::string_view caption) {
    // The caption element opens in the second string and closes in the third, so their order
    // matters; the table itself stays open.
    return {std::string("<h3>").append(heading).append("</h3>"),
            std::string("<table border=2><caption>"),
            std::string("<tt><b>").append(caption).append("</b></tt></caption>")};
}

void HtmlHeader(const std::filesystem::path& name) {
    TextFile f(name, TextFile::Mode::Create);
    for (const auto line : htmlHeaderLines()) {
        f.writeLine(line);
    }
    f.close();
}

void HtmlTableStart(const std::filesystem::path& name, std::string_view heading,
                    std::string_view caption) {
    TextFile f(name, TextFile::Mode::AppendExisting);
    // The loop keeps the returned temporary array alive until its last pass.
    for (const auto& line : htmlTableStartLines(heading, caption)) {
        f.writeLine(line);
    }
    f.close();
}

}  // namespace zktools
