/*
 * Checks how the program chooses its language and how its English texts become German, French and
 * Spanish ones. The first tests turn a system locale name into a language code and that code into
 * a language number, or -1. The next hold the message and caption tables to their rules and try
 * the pattern matcher that translation needs. The last two provoke errors in the logger, archive,
 * convert and platform code, or write their texts out, and compare what say and sayError make of
 * them with a full wording for each language. An English wording changed in the core therefore has
 * to change in the message table and here as well.
 */
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <vector>

#include "archive/archive.h"
#include "convert/outputtarget.h"
#include "lang/language.h"
#include "logger/logreader.h"
#include "logger/recordsource.h"
#include "logger/timebasis.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "support/fixtures.h"

using namespace language;

// The code has to match in full: "de" gives German, while "d" and "deu" give -1. A well-formed
// code without captions, such as "it", gives the same -1 as the empty one, so a caller can't tell
// the two apart by the result.
TEST(Language, StartRuleOnTheLanguageCode) {
    const std::pair<const char*, int> cases[] = {
        {"de", German}, {"en", English}, {"fr", French}, {"es", Spanish},
        {"it", -1},     {"", -1},        {"deu", -1},    {"d", -1},
    };
    for (const auto& [code, lang] : cases) {
        EXPECT_EQ(startLanguage(code), lang) << code;
    }
}

// The code is what stands before the first '_', '-', '.' or '@', in lower case: "DE_de" gives "de"
// and "nl@euro" gives "nl". Its length is not fixed at two letters, as "fil-PH" shows. "C" and
// "POSIX" name no language and give an empty code, with an encoding behind them too, and
// startLanguage turns that into -1.
TEST(Language, LanguageCodeOfLocaleNamesOfBothSystems) {
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de"}, {"de_CH", "de"},   {"de-CH", "de"},   {"en_GB.UTF-8", "en"},
        {"en-US", "en"},       {"fr_CA", "fr"},   {"es-MX", "es"},   {"it_IT.UTF-8", "it"},
        {"DE_de", "de"},       {"nl@euro", "nl"}, {"C", ""},         {"POSIX", ""},
        {"C.UTF-8", ""},       {"", ""},          {"fil-PH", "fil"},
    };
    for (const auto& [name, code] : cases) {
        EXPECT_EQ(languageCodeOf(name), code) << name;
    }
}

#ifndef _WIN32
// Each variable gets a different language, so the answer tells which of them was read. The test
// changes the environment of the whole process and ends with LANG at French and the other two
// unset. It is built only off Windows because setenv and unsetenv are POSIX calls.
TEST(Language, SystemLanguageFollowsLcAllThenLcMessagesThenLang) {
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    ::setenv("LC_MESSAGES", "es_ES.UTF-8", 1);
    ::setenv("LC_ALL", "", 1);  // empty counts as unset
    // LC_ALL is present but empty here, so the search goes on to LC_MESSAGES and finds "es" before
    // it gets to the "fr" of LANG.
    EXPECT_EQ(systemLanguageCode(), "es");
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(systemLanguageCode(), "de");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    // With both LC variables removed, not just emptied, LANG is the one that remains.
    EXPECT_EQ(systemLanguageCode(), "fr");
}
#endif

namespace {

// The numbers of the parts (%1 to %9) a pattern names.
std::set<char> partsOf(std::string_view pattern) {
    // A set, because translations may put the parts in another order or name one twice: "%2 of %1"
    // and "%1 of %2" both give {'1', '2'}.
    std::set<char> parts;
    // The bound is written as i + 1 < size() because size() - 1 would wrap around to a huge number
    // for an empty pattern. It also keeps the look at the next character inside the text when the
    // pattern ends in '%'.
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        // One digit is read, so "%12" counts as part 1 followed by a plain 2. "%0" and a '%'
        // before any other character are ordinary text.
        if (pattern[i] == '%' && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            parts.insert(pattern[i + 1]);
        }
    }
    return parts;
}

// The error a core step throws, caught as the window catches it.
template <class Error, class Step>
Error thrown(Step step) {
    // Only an Error, or a type derived from it, is caught. Anything else leaves this function and
    // fails the test as an unexpected exception. The error is returned by value, so Error must be
    // copyable and the result outlives the exception.
    try {
        step();
    } catch (const Error& e) {
        return e;
    }
    // ADD_FAILURE records the failure and goes on, whereas FAIL would need a function returning
    // void. A value still has to be returned, so Error must also be constructible from a string, a
    // path and a string.
    ADD_FAILURE() << "the step threw nothing";
    return Error(std::string(), std::filesystem::path(), std::string());
}

}  // namespace

// Guards the tables that translation reads. A translation that lacks a part the English pattern
// has would drop a file name or a number from the message, and one with an extra part would show
// the bare "%3" to the user, since fillPattern leaves a part it has no value for as it stands.
TEST(Language, EveryMessageHasFourCaptionsWithTheSameParts) {
    std::set<std::string_view> keys;
    for (const auto& m : messages()) {
        // insert reports false in second when the key is already there, so a key used twice is
        // named in the failure.
        EXPECT_TRUE(keys.insert(m.key).second) << "twice: " << m.key;
        // A system's cause is never taken for one of the program's: no pattern starts
        // with a part.
        EXPECT_FALSE(m.text[English].starts_with('%') && m.key != "aboutFile") << m.key;
        // The language constants serve directly as indexes into the texts, here and in the tests
        // below, where the expected wordings are listed as English, German, French, Spanish.
        // Renumbering the constants would pair languages with the wrong texts.
        for (int lang : {English, German, French, Spanish}) {
            const std::string_view t = m.text[static_cast<std::size_t>(lang)];
            EXPECT_FALSE(t.empty()) << m.key << " " << lang;
            EXPECT_EQ(partsOf(t), partsOf(m.text[English])) << m.key << " " << lang;
        }
    }
    // Viewing each table as a span gives them one common type, so tables of different lengths can
    // go through the same loop.
    for (const std::span<const Caption> table :
         {std::span<const Caption>(kCaptions), std::span<const Caption>(kChartTexts),
          std::span<const Caption>(kPeriodTexts), std::span<const Caption>(kQualityTexts)}) {
        for (const auto& c : table) {
            // Captions are checked for being filled in but not for their parts, and the failure
            // names the control the text belongs to.
            for (const auto& t : c.text) {
                EXPECT_FALSE(t.empty()) << c.control;
            }
        }
    }
}

// These are the two halves of a translation: matchPattern takes the variable parts out of an
// English text, and fillPattern puts them into the pattern of another language.
TEST(Language, PatternsMatchWholeTextsAndCarryTheirParts) {
    std::vector<std::string> parts;
    // Each part runs up to the fixed text that follows it in the pattern: %1 ends at the closing
    // quote, although it contains a space, a colon and an equals sign itself, and %2 ends before "
    // skips".
    EXPECT_TRUE(matchPattern("the clock check \"%1\" names a time that %2 skips",
                             "the clock check \"2025-03-30 02:30=0\" names a time that "
                             "Europe/Berlin skips",
                             parts));
    // The parts are compared before the next call, since the calls below are handed the same
    // vector.
    EXPECT_EQ(parts, (std::vector<std::string>{"2025-03-30 02:30=0", "Europe/Berlin"}));
    // One character left over, here the full stop, is enough to refuse the match. Without that
    // rule a short pattern could claim a longer message and lose its end.
    EXPECT_FALSE(matchPattern("is empty", "is empty.", parts));
    // A part has to hold at least one character, so an empty name between the quotes is no match.
    EXPECT_FALSE(matchPattern("unknown time zone \"%1\"", "unknown time zone \"\"", parts));
    // Values go in by the number of the part, not by its place in the pattern: %2 takes "b" though
    // it comes first. Two values are given, so %3 stays in the text as written.
    EXPECT_EQ(fillPattern("%2 / %1 / %3", {"a", "b"}), "b / a / %3");
}

// Every message the window meets, as the core throws it, in each language: the program's
// words translated, the file named as given, the system's cause as the system said it.
TEST(Language, TheCoresMessagesInEachLanguage) {
    // The files have to exist before the table of cases is built, because its steps run while it
    // is being filled. Neither missing.log nor the folder "none" is created, which is what the two
    // system errors depend on.
    fx::TempDir dir;
    fx::writeFile(dir / "empty.log", "");
    // 40 bytes are more than none and fewer than the 58 of the header, so this file gets past the
    // check for an empty one and meets the one for a short one.
    fx::writeFile(dir / "short.log", std::string(40, '\0'));
    fx::writeFile(dir / "a.log", fx::logFile({}, {fx::Rec{}}));
    // Differs from a.log in its base device number alone, so the join below has just that to
    // object to.
    fx::writeFile(dir / "other.log", fx::logFile({.baseNr = "222-22"}, {fx::Rec{}}));
    const std::string missing = platform::pathText(dir / "missing.log");
    const std::string noFolder = platform::pathText(dir / "none" / "out.csv");
    const auto readAll = [](const std::filesystem::path& p) {
        // The step keeps its own copy of the path, so it doesn't depend on how long the argument
        // of readAll lives, which is a temporary in several of the calls.
        return [p] {
            // Opening and reading the header make up one step, so the test doesn't care which of
            // the two throws.
            logger::LogReader r(p);
            r.readHeader();
        };
    };
    // The system's causes, as it words them (on Windows its own messages, "Path not found."
    // for a missing folder); each is carried over whole.
    const platform::IoError notThere = thrown<platform::IoError>(readAll(dir / "missing.log"));
    // The first path is the file to write and the second the logger file it is made from. The
    // latter exists, so the error can only come from the missing folder of the first.
    const platform::IoError noFolderThere = thrown<platform::IoError>(
        [&] { convert::saveBytes(dir / "none" / "out.csv", dir / "a.log", "x"); });
    // The cause is the part behind the colon, without the program's own words. It is put unchanged
    // into the expected text of each language below.
    const std::string cause = notThere.cause();
    const std::string folderCause = noFolderThere.cause();
    // The expected texts below are built from these same causes and so could not show a wrong one.
    // Where the wording can be had from the error number, it is checked here on its own.
    if (!fx::kWindows) {
        EXPECT_EQ(cause, platform::os::errorText(ENOENT));
        EXPECT_EQ(folderCause, platform::os::errorText(ENOENT));
    }
    const auto q = [](const std::filesystem::path& p) { return platform::pathText(p); };
    // Each entry pairs an error with its wording in the four languages. The entries of a braced
    // list are evaluated in order, so the refused attempt to save a.log over itself comes before
    // the join that reads a.log again. That refusal must leave the file unchanged, or the join
    // would fail for another reason.
    const std::vector<std::pair<platform::IoError, std::array<std::string, 4>>> ioCases = {
        {thrown<platform::IoError>(readAll(dir / "empty.log")),
         {"\"" + q(dir / "empty.log") + "\" is empty", "\"" + q(dir / "empty.log") + "\" ist leer",
          "\"" + q(dir / "empty.log") + "\" est vide",
          "\"" + q(dir / "empty.log") + "\" está vacío"}},
        {thrown<platform::IoError>(readAll(dir / "short.log")),
         {"\"" + q(dir / "short.log") +
              "\" is 40 bytes: too short for a logger file, whose header alone is 58 bytes",
          "\"" + q(dir / "short.log") +
              "\" hat 40 Bytes: zu kurz für eine Loggerdatei, deren Kopf allein 58 Bytes hat",
          "\"" + q(dir / "short.log") +
              "\" fait 40 octets : trop court pour un fichier d'enregistreur, dont l'en-tête "
              "seul fait 58 octets",
          "\"" + q(dir / "short.log") +
              "\" tiene 40 bytes: demasiado corto para un archivo de registrador, cuya cabecera "
              "sola tiene 58 bytes"}},
        {thrown<platform::IoError>(readAll(dir.path())),
         {"\"" + q(dir.path()) + "\" is a folder, not a logger file",
          "\"" + q(dir.path()) + "\" ist ein Ordner, keine Loggerdatei",
          "\"" + q(dir.path()) + "\" est un dossier, pas un fichier d'enregistreur",
          "\"" + q(dir.path()) + "\" es una carpeta, no un archivo de registrador"}},
        {notThere,
         {"Cannot open \"" + missing + "\": " + cause,
          "\"" + missing + "\" kann nicht geöffnet werden: " + cause,
          "Impossible d'ouvrir \"" + missing + "\" : " + cause,
          "No se puede abrir \"" + missing + "\": " + cause}},
        {noFolderThere,
         {"Cannot create \"" + noFolder + "\": " + folderCause,
          "\"" + noFolder + "\" kann nicht angelegt werden: " + folderCause,
          "Impossible de créer \"" + noFolder + "\" : " + folderCause,
          "No se puede crear \"" + noFolder + "\": " + folderCause}},
        {thrown<platform::IoError>([&] { convert::saveBytes(dir / "a.log", dir / "a.log", "x"); }),
         {"Cannot write \"" + q(dir / "a.log") +
              "\": this is the logger file being converted; choose another name",
          "\"" + q(dir / "a.log") +
              "\" kann nicht geschrieben werden: das ist die Loggerdatei, die konvertiert wird; "
              "wählen Sie einen anderen Namen",
          "Impossible d'écrire \"" + q(dir / "a.log") +
              "\" : c'est le fichier d'enregistreur en cours de conversion ; choisissez un "
              "autre nom",
          "No se puede escribir \"" + q(dir / "a.log") +
              "\": es el archivo de registrador que se convierte; elija otro nombre"}},
        {thrown<platform::IoError>([&] { platform::os::makeFolders(dir / "a.log" / "sub"); }),
         {"Cannot create the folder \"" + q(dir / "a.log" / "sub") + "\": the file \"" +
              q(dir / "a.log") + "\" is in the way",
          "Der Ordner \"" + q(dir / "a.log" / "sub") +
              "\" kann nicht angelegt werden: die Datei \"" + q(dir / "a.log") + "\" ist im Weg",
          "Impossible de créer le dossier \"" + q(dir / "a.log" / "sub") + "\" : le fichier \"" +
              q(dir / "a.log") + "\" occupe la place",
          "No se puede crear la carpeta \"" + q(dir / "a.log" / "sub") + "\": el archivo \"" +
              q(dir / "a.log") + "\" ocupa el lugar"}},
        // Downloads of two stations refused by the join, the serial numbers carried over.
        {thrown<platform::IoError>([&] {
             // The first file sets the base device, 12345-67, and the second, with 222-22, is
             // refused. The message gives the refused file by its full path but the first one by
             // the short name passed beside its path, hence "as in a.log".
             logger::openSeries({{dir / "a.log", "a.log"}, {dir / "other.log", "other.log"}});
         }),
         {"Cannot join \"" + q(dir / "other.log") +
              "\": base device 222-22, not 12345-67 as in a.log",
          "\"" + q(dir / "other.log") +
              "\" kann nicht angefügt werden: Basisgerät 222-22, nicht 12345-67 wie in a.log",
          "Impossible de joindre \"" + q(dir / "other.log") +
              "\" : appareil de base 222-22, pas 12345-67 comme dans a.log",
          "No se puede unir \"" + q(dir / "other.log") +
              "\": dispositivo base 222-22, no 12345-67 como en a.log"}},
        // The archive window's archives: one that is not there, one of a later program.
        {thrown<platform::IoError>(
             [&] { archive::openArchive(platform::pathText(dir / "none.sqlite"), false); }),
         {"\"" + q(dir / "none.sqlite") + "\" is no archive: there is no such file",
          "\"" + q(dir / "none.sqlite") + "\" ist kein Archiv: diese Datei gibt es nicht",
          "\"" + q(dir / "none.sqlite") +
              "\" n'est pas un fichier d'archives : ce fichier n'existe pas",
          "\"" + q(dir / "none.sqlite") + "\" no es un archivo: no existe tal fichero"}},
        {platform::IoError::about(
             "st.sqlite", "is an archive of a newer version (9) than this program reads (3)"),
         {"\"st.sqlite\" is an archive of a newer version (9) than this program reads (3)",
          "\"st.sqlite\" ist ein Archiv einer neueren Version (9) als der, die dieses Programm "
          "liest (3)",
          "\"st.sqlite\" est un fichier d'archives d'une version plus récente (9) que celle que "
          "lit "
          "ce programme (3)",
          "\"st.sqlite\" es un archivo de una versión más reciente (9) que la que lee este "
          "programa (3)"}},
        // A server's own words stay as it said them.
        {platform::IoError::at("Cannot open the archive", "postgresql://host/db",
                               "connection refused"),
         {"Cannot open the archive \"postgresql://host/db\": connection refused",
          "Das Archiv \"postgresql://host/db\" kann nicht geöffnet werden: connection refused",
          "Impossible d'ouvrir les archives \"postgresql://host/db\" : connection refused",
          "No se puede abrir el archivo \"postgresql://host/db\": connection refused"}},
        // What has no translation yet stays whole in English, never half translated.
        {platform::IoError("Cannot frobnicate", "x.log", "it is the archive itself"),
         {"Cannot frobnicate \"x.log\": it is the archive itself",
          "Cannot frobnicate \"x.log\": it is the archive itself",
          "Cannot frobnicate \"x.log\": it is the archive itself",
          "Cannot frobnicate \"x.log\": it is the archive itself"}},
        {platform::IoError::about("x.log", "is purple"),
         {"\"x.log\" is purple", "\"x.log\" is purple", "\"x.log\" is purple",
          "\"x.log\" is purple"}},
    };
    for (const auto& [error, texts] : ioCases) {
        // what() is compared on its own because sayError in English could give the right text even
        // if the error itself had changed. Programs that print what() directly rely on this one.
        EXPECT_EQ(error.what(), texts[0]);  // the command line's text, byte for byte
        for (int lang : {English, German, French, Spanish}) {
            // English goes through sayError too, which shows that translating into English changes
            // nothing. The two made-up messages near the end of the table expect the same English
            // text in all four places.
            EXPECT_EQ(sayError(error, lang), texts[static_cast<std::size_t>(lang)])
                << error.what() << " in " << lang;
        }
    }

    // The time basis and the clock checks: what the window's basis and checks refuse.
    const auto basisError = [](auto step) {
        // Works like thrown, but for one error type and with the text as its result, because say
        // translates from the text alone and needs no error object.
        try {
            step();
        } catch (const logger::TimeBasisError& e) {
            return std::string(e.what());
        }
        // The failure is recorded and an empty text returned, so the rest of the table is still
        // built and checked.
        ADD_FAILURE() << "the step threw nothing";
        return std::string();
    };
    // The refusals differ in kind. "UTC+1:7" is malformed, having one digit for the minutes, while
    // "UTC+15" is well formed and fails on the range of 14 hours. A week is 7 * 86400 = 604800
    // seconds, so -604801 is the first value beyond the limit on the negative side. The format
    // hints are translated, as in JJJJ-MM-TT for YYYY-MM-DD, but the quoted input comes back
    // exactly as typed.
    const std::vector<std::pair<std::string, std::array<std::string, 4>>> basisCases = {
        {basisError([] { logger::TimeBasis::parse("UTC+1:7"); }),
         {"malformed offset \"UTC+1:7\" (UTC+HH:MM or UTC-HH:MM)",
          "fehlerhafter Versatz \"UTC+1:7\" (UTC+HH:MM oder UTC-HH:MM)",
          "décalage mal formé \"UTC+1:7\" (UTC+HH:MM ou UTC-HH:MM)",
          "desfase mal formado \"UTC+1:7\" (UTC+HH:MM o UTC-HH:MM)"}},
        {basisError([] { logger::parseClockCheck("2025-13-01 00:00"); }),
         {"malformed clock check \"2025-13-01 00:00\" (YYYY-MM-DD HH:MM=SECONDS)",
          "fehlerhafte Uhrprüfung \"2025-13-01 00:00\" (JJJJ-MM-TT HH:MM=SEKUNDEN)",
          "contrôle d'horloge mal formé \"2025-13-01 00:00\" (AAAA-MM-JJ HH:MM=SECONDES)",
          "comprobación de reloj mal formada \"2025-13-01 00:00\" (AAAA-MM-DD HH:MM=SEGUNDOS)"}},
        {basisError([] { logger::TimeBasis::parse("UTC+15"); }),
         {"offset \"UTC+15\" beyond any zone's (at most UTC-14:00 to UTC+14:00)",
          "Versatz \"UTC+15\" jenseits jeder Zone (höchstens UTC-14:00 bis UTC+14:00)",
          "décalage \"UTC+15\" au-delà de tout fuseau (au plus UTC-14:00 à UTC+14:00)",
          "desfase \"UTC+15\" más allá de cualquier zona (como mucho UTC-14:00 a UTC+14:00)"}},
        {basisError([] { logger::TimeBasis::parse("+01:00"); }),
         {"malformed time basis \"+01:00\": write UTC+01:00",
          "fehlerhafte Zeitbasis \"+01:00\": schreiben Sie UTC+01:00",
          "base de temps mal formée \"+01:00\" : écrivez UTC+01:00",
          "base de tiempo mal formada \"+01:00\": escriba UTC+01:00"}},
        {basisError([] { logger::TimeBasis::parse("posixrules"); }),
         {"\"posixrules\" is a file of the zone folder, not a time zone (name the zone, such as "
          "Europe/Berlin)",
          "\"posixrules\" ist eine Datei des Zonenordners, keine Zeitzone (nennen Sie die Zone, "
          "etwa Europe/Berlin)",
          "\"posixrules\" est un fichier du dossier des fuseaux, pas un fuseau horaire (nommez "
          "le fuseau, par exemple Europe/Berlin)",
          "\"posixrules\" es un archivo de la carpeta de zonas, no una zona horaria (indique la "
          "zona, por ejemplo Europe/Berlin)"}},
        {basisError([] { logger::parseClockCheck("2025-01-01 00:00=-604801"); }),
         {"the clock check \"2025-01-01 00:00=-604801\" is more than a week off (at most 604800 "
          "seconds either way)",
          "die Uhrprüfung \"2025-01-01 00:00=-604801\" weicht mehr als eine Woche ab (höchstens "
          "604800 Sekunden in jede Richtung)",
          "le contrôle d'horloge \"2025-01-01 00:00=-604801\" s'écarte de plus d'une semaine (au "
          "plus 604800 secondes dans un sens ou dans l'autre)",
          "la comprobación de reloj \"2025-01-01 00:00=-604801\" se desvía más de una semana "
          "(como mucho 604800 segundos en cada sentido)"}},
        {basisError([] {
             // Each check parses without error on its own. The refusal arises from the pair, which
             // gives two deviations, 1 and 2 seconds, for the same moment.
             logger::refuseChecksAtOneTime(
                 std::vector<logger::ClockCheck>{logger::parseClockCheck("2025-01-01 00:00=1"),
                                                 logger::parseClockCheck("2025-01-01 00:00=2")});
         }),
         {"two clock checks at one time: \"2025-01-01 00:00=1\" and \"2025-01-01 00:00=2\"",
          "zwei Uhrprüfungen zur selben Zeit: \"2025-01-01 00:00=1\" und \"2025-01-01 00:00=2\"",
          "deux contrôles d'horloge à la même heure : \"2025-01-01 00:00=1\" et "
          "\"2025-01-01 00:00=2\"",
          "dos comprobaciones de reloj a la misma hora: \"2025-01-01 00:00=1\" y "
          "\"2025-01-01 00:00=2\""}},
    };
    for (const auto& [english, texts] : basisCases) {
        // The thrown text is compared first, so a changed English wording shows up as such and not
        // just as three missing translations.
        EXPECT_EQ(english, texts[0]);
        for (int lang : {English, German, French, Spanish}) {
            // say has nothing but the English text to go by: it must find the pattern that fits,
            // take out the parts and fill them into the other language's pattern. An unknown text
            // would come back in English and fail here.
            EXPECT_EQ(say(english, lang), texts[static_cast<std::size_t>(lang)]) << english;
        }
    }
    // This case stands apart from the table because it is expected only where zone rules are
    // available to look the name up in. The refusals above are expected on each system.
    if (logger::zoneRulesAvailable()) {
        const std::string unknown = basisError([] { logger::TimeBasis::parse("Mars/Olympus"); });
        EXPECT_EQ(unknown, "unknown time zone \"Mars/Olympus\"");
        EXPECT_EQ(say(unknown, German), "unbekannte Zeitzone \"Mars/Olympus\"");
        EXPECT_EQ(say(unknown, French), "fuseau horaire inconnu \"Mars/Olympus\"");
        EXPECT_EQ(say(unknown, Spanish), "zona horaria desconocida \"Mars/Olympus\"");
    }
}

// What the archive window and the chart's time basis and clock checks meet beyond the
// above, thrown by the core where a test can make it: one conflict or duplicate, a file not
// imported and why, an archive that cannot be made or written, a password the server asks
// for, the time bases and clock checks refused. The system's cause and the archive's
// words behind a reason are said as their own messages are.
TEST(Language, TheArchivesMessagesInEachLanguage) {
    fx::TempDir dir;
    // A logger file with a header and no records: it can be read, so the import gets as far as
    // finding that there is nothing to store.
    fx::writeFile(dir / "none.log", fx::logFile({}, {}));
    const auto q = [](const std::filesystem::path& p) { return platform::pathText(p); };
    const auto whatOf = [](auto step) {
        // Catches any standard exception, since just the text matters here and the steps need not
        // agree on one error type.
        try {
            step();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        ADD_FAILURE() << "the step threw nothing";
        return std::string();
    };
    // The folder "kein" is never created, so the path serves both for the error the archive throws
    // itself and for the expected texts of the one written out by hand.
    const std::string noFolder = q(dir / "kein" / "a.sqlite");
    // With true the archive may be created, and the complaint is then about the folder. With
    // false, as in the test above, a missing file is already the error.
    const std::string notMade = whatOf([&] { archive::openArchive(noFolder, true); });
    const auto importEmpty = [&] {
        // The opened archive is a temporary that lives until the end of this statement, so it is
        // released before the step runs again. The step runs twice: the first run creates a.sqlite
        // and the second opens the one already there, and both must end in the same refusal.
        archive::openArchive(q(dir / "a.sqlite"), true)
            ->importLoggerFile({dir / "none.log", "none.log"});
    };
    // This run keeps the bare text for say, and the next one catches the error object for
    // sayError. Both ways have to lead to the same German sentence.
    const std::string empty = whatOf(importEmpty);
    // The window says the file's error as a statement about it.
    EXPECT_EQ(sayError(thrown<platform::IoError>(importEmpty), German),
              "\"" + q(dir / "none.log") + "\" nicht importiert: sie enthält keine Datensätze");
    // The path of the password file depends on the system and the user, so it is asked for here
    // and put into both the message and its translations.
    const std::string password = platform::os::serverPasswordFile();
    // An empty first text means that the English is not compared separately. The import lines vary
    // the counts because each number picks its own singular or plural: 1 and 0 give "1 doublon, 0
    // conflits" in French. The "not imported" lines are nested, with a reason and often a whole
    // second message in brackets, and each layer has to be translated. In the one for C:\Mess, the
    // reason, the message and its clause about the folder all change language, while "Zugriff
    // verweigert" stays in the French and Spanish texts.
    const std::vector<std::pair<std::string, std::array<std::string, 4>>> cases = {
        {"imported \"b.log\" into 12345-67: 12 read, 8 new, 3 duplicates, 1 conflict",
         {"", "\"b.log\" in 12345-67 importiert: 12 gelesen, 8 neu, 3 doppelt, 1 Konflikt",
          "\"b.log\" importé dans 12345-67 : 12 lus, 8 nouveaux, 3 doublons, 1 conflit",
          "\"b.log\" importado en 12345-67: 12 leídos, 8 nuevos, 3 duplicados, 1 conflicto"}},
        {"imported \"b.log\" into 12345-67: 12 read, 8 new, 1 duplicate, 0 conflicts",
         {"", "\"b.log\" in 12345-67 importiert: 12 gelesen, 8 neu, 1 doppelt, 0 Konflikte",
          "\"b.log\" importé dans 12345-67 : 12 lus, 8 nouveaux, 1 doublon, 0 conflits",
          "\"b.log\" importado en 12345-67: 12 leídos, 8 nuevos, 1 duplicado, 0 conflictos"}},
        {"imported \"b.log\" into 12345-67: 12 read, 8 new, 1 duplicate, 1 conflict",
         {"", "\"b.log\" in 12345-67 importiert: 12 gelesen, 8 neu, 1 doppelt, 1 Konflikt",
          "\"b.log\" importé dans 12345-67 : 12 lus, 8 nouveaux, 1 doublon, 1 conflit",
          "\"b.log\" importado en 12345-67: 12 leídos, 8 nuevos, 1 duplicado, 1 conflicto"}},
        // The archive could not be opened for the import: each file's line.
        {archive::notImported(
             "a.log", platform::IoError("Cannot create the archive", dir / "kein" / "a.sqlite",
                                        "there is no folder \"" + q(dir / "kein") + "\"")),
         {"",
          "\"a.log\" nicht importiert: Das Archiv \"" + noFolder +
              "\" kann nicht angelegt werden: es gibt keinen Ordner \"" + q(dir / "kein") + "\"",
          "\"a.log\" non importé : Impossible de créer les archives \"" + noFolder +
              "\" : il n'y a pas de dossier \"" + q(dir / "kein") + "\"",
          "\"a.log\" no importado: No se puede crear el archivo \"" + noFolder +
              "\": no existe la carpeta \"" + q(dir / "kein") + "\""}},
        {archive::notImported("a.log",
                              platform::IoError("Cannot write to the archive", "C:\\Mess\\a.sqlite",
                                                "its folder \"C:\\Mess\" may not be written: "
                                                "Zugriff verweigert")),
         {"",
          "\"a.log\" nicht importiert: dieser Benutzer darf das Archiv nicht schreiben (In "
          "das Archiv \"C:\\Mess\\a.sqlite\" kann nicht geschrieben werden: sein Ordner "
          "\"C:\\Mess\" darf nicht geschrieben werden: Zugriff verweigert)",
          "\"a.log\" non importé : cet utilisateur ne peut pas écrire dans les archives "
          "(Impossible d'écrire dans les archives \"C:\\Mess\\a.sqlite\" : son dossier "
          "\"C:\\Mess\" ne peut pas être écrit : Zugriff verweigert)",
          "\"a.log\" no importado: este usuario no puede escribir en el archivo (No se puede "
          "escribir en el archivo \"C:\\Mess\\a.sqlite\": su carpeta \"C:\\Mess\" no se "
          "puede escribir: Zugriff verweigert)"}},
        {notMade,
         {"Cannot create the archive \"" + noFolder + "\": there is no folder \"" +
              q(dir / "kein") + "\"",
          "Das Archiv \"" + noFolder + "\" kann nicht angelegt werden: es gibt keinen Ordner \"" +
              q(dir / "kein") + "\"",
          "Impossible de créer les archives \"" + noFolder + "\" : il n'y a pas de dossier \"" +
              q(dir / "kein") + "\"",
          "No se puede crear el archivo \"" + noFolder + "\": no existe la carpeta \"" +
              q(dir / "kein") + "\""}},
        {empty,
         {"\"" + q(dir / "none.log") + "\" not imported: it holds no records",
          "\"" + q(dir / "none.log") + "\" nicht importiert: sie enthält keine Datensätze",
          "\"" + q(dir / "none.log") + "\" non importé : il ne contient aucun enregistrement",
          "\"" + q(dir / "none.log") + "\" no importado: no contiene ningún registro"}},
        {"\"x.log\" not imported: it does not look like a logger file (3 of 4 records have no "
         "valid date and time)",
         {"",
          "\"x.log\" nicht importiert: sie sieht nicht wie eine Loggerdatei aus (3 von 4 "
          "Datensätzen haben kein gültiges Datum mit Uhrzeit)",
          "\"x.log\" non importé : il ne ressemble pas à un fichier d'enregistreur (3 "
          "enregistrements sur 4 n'ont pas de date et d'heure valides)",
          "\"x.log\" no importado: no parece un archivo de registrador (3 de 4 registros no "
          "tienen fecha y hora válidas)"}},
        {"\"a.log\" not imported: the archive's disk is full (Cannot use the archive \"a.sqlite\": "
         "database or disk is full)",
         {"",
          "\"a.log\" nicht importiert: der Datenträger des Archivs ist voll (Das Archiv "
          "\"a.sqlite\" kann nicht benutzt werden: database or disk is full)",
          "\"a.log\" non importé : le disque des archives est plein (Impossible d'utiliser les "
          "archives \"a.sqlite\" : database or disk is full)",
          "\"a.log\" no importado: el disco del archivo está lleno (No se puede usar el archivo "
          "\"a.sqlite\": database or disk is full)"}},
        {"\"a.log\" not imported: the archive server cannot be reached (Cannot open the archive "
         "\"postgresql://db/st\": Connection refused)",
         {"",
          "\"a.log\" nicht importiert: der Archivserver ist nicht erreichbar (Das Archiv "
          "\"postgresql://db/st\" kann nicht geöffnet werden: Connection refused)",
          "\"a.log\" non importé : le serveur d'archives est injoignable (Impossible d'ouvrir "
          "les archives \"postgresql://db/st\" : Connection refused)",
          "\"a.log\" no importado: no se puede llegar al servidor del archivo (No se puede "
          "abrir el archivo \"postgresql://db/st\": Connection refused)"}},
        {"Cannot open the archive \"postgresql://db/st\": the server asks for a password: put "
         "it in " +
             password + " (or PGPASSWORD)",
         {"",
          "Das Archiv \"postgresql://db/st\" kann nicht geöffnet werden: der Server verlangt "
          "ein Passwort: tragen Sie es in " +
              password + " ein (oder in PGPASSWORD)",
          "Impossible d'ouvrir les archives \"postgresql://db/st\" : le serveur demande un mot "
          "de passe : mettez-le dans " +
              password + " (ou PGPASSWORD)",
          "No se puede abrir el archivo \"postgresql://db/st\": el servidor pide una "
          "contraseña: póngala en " +
              password + " (o en PGPASSWORD)"}},
        // The log book's refusals in the window, and a station gone meanwhile.
        {"entry 4 was withdrawn on 2027-01-02T10:00:00Z by tech",
         {"", "Eintrag 4 wurde am 2027-01-02T10:00:00Z von tech zurückgezogen",
          "l'entrée 4 a été retirée le 2027-01-02T10:00:00Z par tech",
          "la entrada 4 fue retirada el 2027-01-02T10:00:00Z por tech"}},
        {"the archive \"a.sqlite\" holds no station \"12345-67\"",
         {"", "das Archiv \"a.sqlite\" enthält keine Station \"12345-67\"",
          "les archives \"a.sqlite\" ne contiennent aucune station \"12345-67\"",
          "el archivo \"a.sqlite\" no contiene ninguna estación \"12345-67\""}},
        // A damaged archive, where and what.
        {"the archive \"a.sqlite\" is damaged: station 12345-67, download 3 (\"b.log\"): its "
         "records do not match their digest",
         {"",
          "das Archiv \"a.sqlite\" ist beschädigt: Station 12345-67, Download 3 (\"b.log\"): "
          "seine Datensätze passen nicht zu ihrer Prüfsumme",
          "les archives \"a.sqlite\" sont endommagées : station 12345-67, téléchargement 3 "
          "(\"b.log\") : ses enregistrements ne correspondent pas à leur empreinte",
          "el archivo \"a.sqlite\" está dañado: estación 12345-67, descarga 3 (\"b.log\"): sus "
          "registros no coinciden con su huella"}},
        {"the archive \"a.sqlite\" is damaged: station 12345-67: its series' figures do not "
         "match their digest",
         {"",
          "das Archiv \"a.sqlite\" ist beschädigt: Station 12345-67: die Kennzahlen seiner "
          "Reihe passen nicht zu ihrer Prüfsumme",
          "les archives \"a.sqlite\" sont endommagées : station 12345-67 : les chiffres de sa "
          "série ne correspondent pas à leur empreinte",
          "el archivo \"a.sqlite\" está dañado: estación 12345-67: las cifras de su serie no "
          "coinciden con su huella"}},
        // The system's words in a cause stay as it said them.
        {"Cannot write to the archive \"a.sqlite\": Zugriff verweigert",
         {"", "In das Archiv \"a.sqlite\" kann nicht geschrieben werden: Zugriff verweigert",
          "Impossible d'écrire dans les archives \"a.sqlite\" : Zugriff verweigert",
          "No se puede escribir en el archivo \"a.sqlite\": Zugriff verweigert"}},
    };
    // The window says the damage as the archive threw it, the words before the place too.
    EXPECT_EQ(sayError(platform::IoError::aboutPlace("the archive", "a.sqlite",
                                                     "is damaged: station 12345-67, download 3 "
                                                     "(\"b.log\"): it has no digest"),
                       German),
              "das Archiv \"a.sqlite\" ist beschädigt: Station 12345-67, Download 3 (\"b.log\"): "
              "er hat keine Prüfsumme");
    for (const auto& [english, texts] : cases) {
        // Filled in for the texts the archive code throws in this test. For the others the
        // translations do the checking: a message that fits no pattern stays in English and so
        // differs from the German, French and Spanish expected below.
        if (!texts[0].empty()) {
            EXPECT_EQ(english, texts[0]);  // the command line's text, byte for byte
        }
        // English is asked for separately, against the message itself, since the first text may be
        // empty.
        EXPECT_EQ(say(english, English), english);
        // English is left out of this loop for the same reason: its place in the array often holds
        // no wording to compare with.
        for (int lang : {German, French, Spanish}) {
            EXPECT_EQ(say(english, lang), texts[static_cast<std::size_t>(lang)]) << english;
        }
    }
}
