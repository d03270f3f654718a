/*
 * Checks the opening part of an HTML page, from its head to the table caption, against exact
 * bytes. A page is written through a TextFile into a temporary folder and closed before it is read
 * back, so the comparison sees the finished file. The last test covers a page that cannot be
 * created.
 */
#include <gtest/gtest.h>

#include "convert/htmlframe.h"
#include "platform/ioerror.h"
#include "platform/textfile.h"
#include "support/fixtures.h"

using namespace platform;
using namespace convert;

namespace {
const std::string kHead = fx::kHtmlHead;
}

TEST(HtmlFrame, HeaderAndTableStartWriteTheirLinesOntoThePage) {
    fx::TempDir dir;
    const auto p = dir / "page.htm";
    // Were the page opened for appending, these bytes would still stand before the head and the
    // exact comparison would fail.
    fx::writeFile(p, "old content that must go\r\n");
    TextFile page(p);
    writeHtmlHead(page);
    page.close();
    EXPECT_EQ(fx::readFile(p), kHead);
    TextFile again(p);
    writeHtmlHead(again);
    writeHtmlTableStart(again, "OrviQuil Logger Converter V3.5", "");
    again.close();
    EXPECT_EQ(fx::readFile(p), kHead +
                                   "<h3>OrviQuil Logger Converter V3.5</h3>\r\n"
                                   "<table border=2><caption>\r\n"
                                   "<tt><b></b></tt></caption>\r\n");
}

TEST(HtmlFrame, TextsGoInTheCodePageAsGiven) {
    fx::TempDir dir;
    const auto p = dir / "page.htm";
    TextFile page(p);
    writeHtmlHead(page);
    writeHtmlTableStart(page, "Grüße Ω", "°C");
    page.close();
    const std::string bytes = fx::readFile(p);
    // Windows's conversion takes "O" for the omega, it has no "?" there.
    EXPECT_NE(bytes.find(fx::kWindows ? "<h3>Gr\xFC\xDF"
                                        "e O</h3>\r\n"
                                      : "<h3>Gr\xFC\xDF"
                                        "e ?</h3>\r\n"),
              std::string::npos)
        << bytes;
    // The literal is split after the B0 escape because C is a hexadecimal digit and would be read
    // into it.
    EXPECT_NE(bytes.find("<tt><b>\xB0"
                         "C</b></tt></caption>\r\n"),
              std::string::npos);
}

TEST(HtmlFrame, APageInAMissingFolderIsAnError) {
    fx::TempDir dir;
    EXPECT_THROW(TextFile(dir / "no-folder" / "page.htm"), IoError);
    EXPECT_FALSE(std::filesystem::exists(dir / "no-folder"));
}
