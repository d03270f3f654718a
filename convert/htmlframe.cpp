/*
 * Writes the fixed top of an HTML page, then its heading and the start of its table. writeHtmlHead
 * goes first; the body and table stay open, for the caller to close after the rows.
 */
#include "convert/htmlframe.h"

#include <array>
#include <string>

namespace convert {

void writeHtmlHead(platform::TextFile& page) {
    // The size must match the list: with an entry too few, the loop would also pass an empty view
    // to writeLine.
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
    for (const auto line : kLines) {
        page.writeLine(line);
    }
}

void writeHtmlTableStart(platform::TextFile& page, std::string_view heading,
                         std::string_view caption) {
    page.writeLine(std::string("<h3>").append(heading).append("</h3>"));
    // The caption element opens here and is closed by the next call, even when the caption is
    // empty.
    page.writeLine("<table border=2><caption>");
    page.writeLine(std::string("<tt><b>").append(caption).append("</b></tt></caption>"));
}

}  // namespace convert
