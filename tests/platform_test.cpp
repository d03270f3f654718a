#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zktools/platform.h"

#ifndef _WIN32
namespace {

// Sets the locale variables for one case and puts the old ones back.
class LocaleEnv {
  public:
    explicit LocaleEnv(const char* lcAll) {
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("LC_ALL", lcAll, 1);
    }
    ~LocaleEnv() {
        for (const auto& [name, v] : saved_) {
            v ? ::setenv(name, v->c_str(), 1) : ::unsetenv(name);
        }
    }

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

bool installed(const char* locale) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const bool ok = std::setlocale(LC_NUMERIC, locale) != nullptr;
    std::setlocale(LC_NUMERIC, before.c_str());
    return ok;
}

}  // namespace

TEST(Platform, DecimalSeparatorFollowsTheNumericLocale) {
    {
        LocaleEnv env("C");
        EXPECT_EQ(zktools::platform::userDecimalSeparator(), ".");
    }
    {
        // A locale that is not installed counts as ".", as the C library sees it.
        LocaleEnv env("de_QQ.UTF-8");
        EXPECT_EQ(zktools::platform::userDecimalSeparator(), ".");
    }
    for (const char* german : {"de_DE.UTF-8", "de_DE.utf8"}) {
        if (installed(german)) {
            LocaleEnv env(german);
            EXPECT_EQ(zktools::platform::userDecimalSeparator(), ",");
        }
    }
    // The look-up leaves the process's own numeric locale as it was.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}
#endif
