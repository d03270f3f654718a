#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class IoError;
}

namespace language {

// Interface languages, the index of every caption entry.
enum : int { English = 0, German = 1, French = 2, Spanish = 3 };

using Entry = std::array<std::string_view, 4>;

// The captions that follow the interface language, one entry per control, in the order
// in which a language switch applies them.
struct Caption {
    std::string_view control;
    Entry text;
};

inline constexpr std::array<Caption, 11> kCaptions = {{
    {"openButton", {"Open", "Öffnen", "Ouvrir", "Abrir"}},
    {"saveButton", {"Save", "Speichern", "Enregistrer", "Guardar"}},
    {"closeButton", {"Close", "Beenden", "Quitter", "Salir"}},
    {"fileGroup", {"File", "Datei", "Fichier", "Fichero"}},
    {"dataGroup", {"Data", "Daten", "Données", "Datos"}},
    {"calendarGroup",
     {"Calendar Format", "Kalender Format", "Format Calendrier", "Formato Calendario"}},
    {"formatGroup", {"Output Format", "Ausgabe Format", "Format", "Formato"}},
    {"startCaption", {"Start Date:", "Start Datum:", "Date début:", "Fecha de inicio:"}},
    {"countCaption", {"Count Data:", "Anzahl Daten:", "Nombre données:", "Suma de Datos:"}},
    {"conversionCaption", {"Conversion", "Konvertierung", "Conversion", "Conversión"}},
    {"archiveButton", {"Archive", "Archiv", "Archives", "Archivo"}},
}};

// The texts of the chart window, of its button in the main window and the main window's
// notes, by name, in the same order of languages. The check's report itself stays in the form the
// command line prints.
inline constexpr std::array<Caption, 80> kChartTexts = {{
    {"chart", {"Chart", "Diagramm", "Graphique", "Gráfico"}},
    {"reset", {"Reset zoom", "Zoom zurücksetzen", "Réinitialiser le zoom", "Restablecer zoom"}},
    {"png", {"Save PNG", "PNG speichern", "Enregistrer PNG", "Guardar PNG"}},
    {"svg", {"Save SVG", "SVG speichern", "Enregistrer SVG", "Guardar SVG"}},
    {"report",
     {"Save check", "Prüfung speichern", "Enregistrer le contrôle", "Guardar verificación"}},
    {"check",
     {"Check of the record times", "Prüfung der Aufzeichnungszeiten",
      "Contrôle des heures d'enregistrement", "Verificación de las horas de registro"}},
    {"usage",
     {"Wheel: zoom · drag: zoom to a range · right drag: pan",
      "Mausrad: zoomen · ziehen: Bereich zoomen · rechts ziehen: verschieben",
      "Molette : zoom · glisser : zoomer sur une plage · glisser clic droit : déplacer",
      "Rueda: zoom · arrastrar: ampliar un rango · arrastrar con botón derecho: desplazar"}},
    {"gap", {"Gap", "Lücke", "Lacune", "Hueco"}},
    {"back", {"Time back", "Zeit zurück", "Retour en arrière", "Hora atrás"}},
    // The chart's mark where a later download of a joined series begins.
    {"boundary",
     {"Next download", "Nächster Download", "Téléchargement suivant", "Siguiente descarga"}},
    // The chart's mark of a joined series' record whose time an earlier download had too.
    {"conflict", {"Conflict", "Konflikt", "Conflit", "Conflicto"}},
    {"empty",
     {"No record with a valid time", "Kein Datensatz mit gültiger Zeit",
      "Aucun enregistrement avec une heure valide", "Ningún registro con hora válida"}},
    {"pngFilter",
     {"PNG picture (*.png)", "PNG-Bild (*.png)", "Image PNG (*.png)", "Imagen PNG (*.png)"}},
    {"svgFilter",
     {"SVG picture (*.svg)", "SVG-Bild (*.svg)", "Image SVG (*.svg)", "Imagen SVG (*.svg)"}},
    {"txtFilter",
     {"Text file (*.txt)", "Textdatei (*.txt)", "Fichier texte (*.txt)",
      "Archivo de texto (*.txt)"}},
    // The devices, which tell apart panes and readings of the same heading.
    {"baseDevice", {"base", "Grundgerät", "principal", "principal"}},
    {"extensionDevice", {"extension", "Erweiterung", "extension", "extensión"}},
    // What the join of a series did: the count row's tooltip in the main window.
    {"joinFigures",
     {"Joined %1 downloads: %2 records, %3 duplicates dropped, %4 conflicts",
      "%1 Downloads verbunden: %2 Datensätze, %3 doppelte verworfen, %4 Konflikte",
      "%1 téléchargements joints : %2 enregistrements, %3 doublons écartés, %4 conflits",
      "%1 descargas unidas: %2 registros, %3 duplicados descartados, %4 conflictos"}},
    // A typed output name whose extension says another format than the one selected.
    {"formatQuestion",
     {"The name %1 says %2, but %3 is selected. Which format shall be written?",
      "Der Name %1 sagt %2, gewählt ist aber %3. Welches Format soll geschrieben werden?",
      "Le nom %1 indique %2, mais %3 est choisi. Quel format faut-il écrire ?",
      "El nombre %1 indica %2, pero está elegido %3. ¿Qué formato se debe escribir?"}},
    {"writeFormat", {"Write %1", "%1 schreiben", "Écrire en %1", "Escribir %1"}},
    {"cancel", {"Cancel", "Abbrechen", "Annuler", "Cancelar"}},
    // The main window's note beside the summary of a file that does not look like a
    // logger file.
    {"notLogger",
     {"This file does not look like a logger file: its first record, or most of its records, "
      "have no valid date and time.",
      "Diese Datei sieht nicht wie eine Loggerdatei aus: ihr erster Datensatz oder die meisten "
      "Datensätze haben kein gültiges Datum und keine gültige Zeit.",
      "Ce fichier ne ressemble pas à un fichier d'enregistreur : son premier enregistrement, ou "
      "la plupart, n'ont ni date ni heure valides.",
      "Este archivo no parece un archivo de registrador: su primer registro, o la mayoría, no "
      "tienen fecha y hora válidas."}},
    // The report.
    {"pdf", {"Save report", "Bericht speichern", "Enregistrer le rapport", "Guardar informe"}},
    {"pdfFilter",
     {"PDF report (*.pdf)", "PDF-Bericht (*.pdf)", "Rapport PDF (*.pdf)", "Informe PDF (*.pdf)"}},
    {"reportTitle",
     {"Logger report", "Loggerbericht", "Rapport de l'enregistreur", "Informe del registrador"}},
    {"station", {"Station", "Station", "Station", "Estación"}},
    {"files", {"Files", "Dateien", "Fichiers", "Archivos"}},
    {"series", {"Series", "Messreihe", "Série", "Serie"}},
    {"period", {"Period", "Zeitraum", "Période", "Período"}},
    {"timeBasis", {"Time basis", "Zeitbasis", "Base de temps", "Base de tiempo"}},
    {"clockChecks",
     {"Clock corrected (logger time = seconds ahead)", "Uhr korrigiert (Loggerzeit = Sekunden vor)",
      "Horloge corrigée (heure de l'enregistreur = secondes d'avance)",
      "Reloj corregido (hora del registrador = segundos de adelanto)"}},
    {"axisLogger",
     {"Logger time", "Loggerzeit", "Heure de l'enregistreur", "Hora del registrador"}},
    {"axisUtc", {"UTC", "UTC", "UTC", "UTC"}},
    {"axisTimes", {"Times in UTC", "Zeiten in UTC", "Heures en UTC", "Horas en UTC"}},
    {"records", {"Records", "Datensätze", "Enregistrements", "Registros"}},
    {"interval",
     {"Interval (minutes)", "Intervall (Minuten)", "Intervalle (minutes)", "Intervalo (minutos)"}},
    {"gaps", {"Gaps", "Lücken", "Lacunes", "Huecos"}},
    {"missing",
     {"Missing records", "Fehlende Datensätze", "Enregistrements manquants",
      "Registros que faltan"}},
    {"backs",
     {"Steps back in time", "Zeitsprünge zurück", "Retours en arrière",
      "Saltos atrás en el tiempo"}},
    {"invalid",
     {"Records without a valid time", "Datensätze ohne gültige Zeit",
      "Enregistrements sans heure valide", "Registros sin hora válida"}},
    {"column", {"Column", "Spalte", "Colonne", "Columna"}},
    {"minimum", {"Minimum", "Minimum", "Minimum", "Mínimo"}},
    {"mean", {"Mean", "Mittelwert", "Moyenne", "Media"}},
    {"maximum", {"Maximum", "Maximum", "Maximum", "Máximo"}},
    {"at", {"at", "am", "le", "el"}},
    {"wholePeriod",
     {"The whole period", "Der ganze Zeitraum", "Toute la période", "Todo el período"}},
    {"shownRange",
     {"The range shown in the chart window", "Der im Diagrammfenster gezeigte Bereich",
      "La plage affichée dans la fenêtre du graphique",
      "El rango mostrado en la ventana del gráfico"}},
    {"gapList",
     {"Gaps and steps back", "Lücken und Zeitsprünge zurück", "Lacunes et retours en arrière",
      "Huecos y saltos atrás"}},
    {"page", {"Page %1 of %2", "Seite %1 von %2", "Page %1 sur %2", "Página %1 de %2"}},
    {"none", {"None", "Keine", "Aucun", "Ninguno"}},
    {"duplicates", {"Duplicates", "Doppelte", "Doublons", "Duplicados"}},
    {"conflicts", {"Conflicts", "Konflikte", "Conflits", "Conflictos"}},
    // The report's table of conflicting records.
    {"when", {"Time", "Zeit", "Heure", "Hora"}},
    {"inAgainst", {"In / against", "In / gegen", "Dans / contre", "En / frente a"}},
    {"conflictValues",
     {"Values (earlier \u2192 this)", "Werte (früher \u2192 dieser)",
      "Valeurs (antérieur \u2192 celui-ci)", "Valores (anterior \u2192 este)"}},
    {"beyondPrecision",
     {"They differ only beyond the table's precision",
      "Sie unterscheiden sich nur jenseits der Genauigkeit der Tabelle",
      "Ils ne diffèrent qu'au-delà de la précision du tableau",
      "Solo difieren más allá de la precisión de la tabla"}},
    {"noValidTime",
     {"no record with a valid date and time", "kein Datensatz mit gültigem Datum und Uhrzeit",
      "aucun enregistrement avec une date et une heure valides",
      "ningún registro con fecha y hora válidas"}},
    {"noGapsNoBacks",
     {"No gaps and no steps back", "Keine Lücken und keine Zeitsprünge zurück",
      "Aucune lacune et aucun retour en arrière", "Sin huecos ni saltos atrás"}},
    {"from", {"From", "Von", "De", "Desde"}},
    {"to", {"To", "Bis", "À", "Hasta"}},
    {"consumption",
     {"Consumption over the period", "Verbrauch im Zeitraum", "Consommation sur la période",
      "Consumo en el período"}},
    {"counterBack",
     {"none: the counter goes back at %1", "keiner: der Zähler geht am %1 zurück",
      "aucune : le compteur recule le %1", "ninguno: el contador retrocede el %1"}},
    {"counterWrap",
     {"none: the counter wraps around at %1", "keiner: der Zähler läuft am %1 über",
      "aucune : le compteur repasse par zéro le %1", "ninguno: el contador da la vuelta el %1"}},
    {"made",
     {"Report made %1", "Bericht erstellt am %1", "Rapport établi le %1", "Informe hecho el %1"}},
    // The archive window.
    {"archive", {"Archive", "Archiv", "Archives", "Archivo"}},
    {"archiveFile",
     {"Archive file:", "Archivdatei:", "Fichier des archives :", "Fichero del archivo:"}},
    {"change", {"Change…", "Ändern…", "Changer…", "Cambiar…"}},
    {"import", {"Import…", "Importieren…", "Importer…", "Importar…"}},
    {"importHint",
     {"Import logger files: choose them, or drop them on the list",
      "Loggerdateien importieren: auswählen oder auf die Liste ziehen",
      "Importer des fichiers d'enregistreur : les choisir, ou les déposer sur la liste",
      "Importar archivos de registrador: elegirlos o soltarlos sobre la lista"}},
    {"load", {"Load", "Laden", "Charger", "Cargar"}},
    {"serials", {"Serial numbers", "Seriennummern", "Numéros de série", "Números de serie"}},
    {"downloads", {"Downloads", "Downloads", "Téléchargements", "Descargas"}},
    {"archiveFilter",
     {"Archive (*.sqlite)", "Archiv (*.sqlite)", "Archives (*.sqlite)", "Archivo (*.sqlite)"}},
    {"periodBackwards",
     {"The period ends before it starts.", "Der Zeitraum endet, bevor er beginnt.",
      "La période se termine avant de commencer.", "El período termina antes de empezar."}},
    {"leftOutOfPeriod",
     {"%1 records without a valid date and time are left out of the period",
      "%1 Datensätze ohne gültiges Datum und Uhrzeit fehlen im Zeitraum",
      "%1 enregistrements sans date et heure valides sont laissés hors de la période",
      "%1 registros sin fecha y hora válidas quedan fuera del período"}},
    // The archive window: its location, a file or a server alike, and the file an import
    // is at.
    {"archiveLabel", {"Archive:", "Archiv:", "Archives :", "Archivo:"}},
    {"importingFile",
     {"Importing %1…", "%1 wird importiert…", "Importation de %1…", "Importando %1…"}},
    // The time basis of the current series: the chart window's choice, and the main
    // window's note of it.
    {"localBasis", {"local", "lokal", "locale", "local"}},
    {"basisNote", {"Time basis: %1", "Zeitbasis: %1", "Base de temps : %1", "Base de tiempo: %1"}},
    {"clockCheckCount",
     {"clock checks: %1", "Uhrprüfungen: %1", "contrôles d'horloge : %1",
      "controles del reloj: %1"}},
}};

// The quality flags of the current series: the chart window's "Quality control…" command,
// its dialog of tests, the chart's marks and readout, the report's counts and stretches,
// and the main window's note that flags are on.
inline constexpr std::array<Caption, 26> kQualityTexts = {{
    {"qualityControl",
     {"Quality control…", "Qualitätskontrolle…", "Contrôle qualité…", "Control de calidad…"}},
    {"qualityOpen",
     {"Open settings file…", "Einstellungsdatei öffnen…", "Ouvrir un fichier de réglages…",
      "Abrir un archivo de ajustes…"}},
    {"qualityEdit",
     {"Edit tests…", "Prüfungen bearbeiten…", "Modifier les tests…", "Editar las pruebas…"}},
    {"qualityOff",
     {"No quality control", "Keine Qualitätskontrolle", "Sans contrôle qualité",
      "Sin control de calidad"}},
    {"qualityFilter",
     {"Quality settings (*.toml)", "Qualitätseinstellungen (*.toml)",
      "Réglages de qualité (*.toml)", "Ajustes de calidad (*.toml)"}},
    {"qualityTitle",
     {"Quality tests", "Qualitätsprüfungen", "Tests de qualité", "Pruebas de calidad"}},
    {"qualityHint",
     {"Numbers in the column's unit, at most three decimals; an empty field is not tested.",
      "Zahlen in der Einheit der Spalte, höchstens drei Nachkommastellen; ein leeres Feld "
      "wird nicht geprüft.",
      "Nombres dans l'unité de la colonne, trois décimales au plus ; un champ vide n'est pas "
      "testé.",
      "Números en la unidad de la columna, como máximo tres decimales; un campo vacío no se "
      "prueba."}},
    {"flagSuspect", {"Suspect", "Verdächtig", "Suspect", "Sospechoso"}},
    {"flagFail", {"Fail", "Fehlerhaft", "Erroné", "Erróneo"}},
    {"flagGood", {"Good", "Gut", "Bon", "Bueno"}},
    {"flagNotEvaluated", {"Not evaluated", "Nicht bewertet", "Non évalué", "No evaluado"}},
    {"qualityRange",
     {"Range (low, high)", "Bereich (unten, oben)", "Plage (bas, haut)", "Rango (bajo, alto)"}},
    {"qualitySpike", {"Spike", "Spitze", "Pic", "Pico"}},
    {"qualityRate",
     {"Rate per minute", "Änderung pro Minute", "Variation par minute", "Variación por minuto"}},
    {"qualityFlat",
     {"Flat (records)", "Unverändert (Datensätze)", "Plat (enregistrements)", "Plano (registros)"}},
    {"qualityTolerance",
     {"Flat tolerance", "Toleranz für unverändert", "Tolérance du plat", "Tolerancia del plano"}},
    {"qualityBack",
     {"Counter steps back", "Zähler geht zurück", "Le compteur recule", "El contador retrocede"}},
    {"qualitySave", {"Save…", "Speichern…", "Enregistrer…", "Guardar…"}},
    {"qualityNote",
     {"Quality flags on", "Qualitätsflags an", "Contrôle qualité", "Calidad activada"}},
    {"qualityNoteTip",
     {"Quality flags: %1", "Qualitätsflags: %1", "Indicateurs qualité : %1",
      "Indicadores de calidad: %1"}},
    // The report: the counts on page 1, the stretches on the list pages.
    {"qualityCounts",
     {"Quality flags (%1)", "Qualitätsflags (%1)", "Indicateurs qualité (%1)",
      "Indicadores de calidad (%1)"}},
    {"flaggedStretches",
     {"Flagged stretches", "Markierte Abschnitte", "Séquences signalées", "Tramos señalados"}},
    {"flagQuantity", {"Column", "Spalte", "Colonne", "Columna"}},
    {"flagCode", {"Flag", "Flag", "Indicateur", "Indicador"}},
    {"flagRecords", {"Records", "Datensätze", "Enreg.", "Registros"}},
    {"noFlagged",
     {"No value flagged suspect or fail", "Kein Wert verdächtig oder fehlerhaft",
      "Aucune valeur suspecte ou erronée", "Ningún valor sospechoso o erróneo"}},
}};

// The chart text of `key` in language `lang`; the key must be one of kChartTexts or
// kQualityTexts.
constexpr std::string_view chartText(std::string_view key, int lang) {
    for (const auto& t : kChartTexts) {
        if (t.control == key) {
            return t.text[static_cast<std::size_t>(lang)];
        }
    }
    for (const auto& t : kQualityTexts) {
        if (t.control == key) {
            return t.text[static_cast<std::size_t>(lang)];
        }
    }
    return key;
}

// The period table: the main window's choice beside Save of the table to write (every
// record, or one row per hour, day or month, complete from a percent), and the report's
// daily values.
inline constexpr std::array<Caption, 13> kPeriodTexts = {{
    {"periodChoice",
     {"Table to save: every record, or hourly, daily or monthly values",
      "Zu speichernde Tabelle: jeder Datensatz, oder Stunden-, Tages- oder Monatswerte",
      "Table à enregistrer : chaque enregistrement, ou valeurs horaires, journalières ou "
      "mensuelles",
      "Tabla a guardar: cada registro, o valores horarios, diarios o mensuales"}},
    {"everyRecord", {"Records", "Einzeln", "Relevés", "Registros"}},
    {"everyHour", {"Hourly", "Stündlich", "Par heure", "Por hora"}},
    {"everyDay", {"Daily", "Täglich", "Par jour", "Por día"}},
    {"everyMonth", {"Monthly", "Monatlich", "Par mois", "Por mes"}},
    {"completeChoice",
     {"A period's mean, minimum and maximum are given from this percent of its expected records",
      "Mittelwert, Minimum und Maximum eines Zeitraums ab diesem Anteil seiner erwarteten "
      "Datensätze",
      "Moyenne, minimum et maximum d'une période à partir de ce pourcentage de ses "
      "enregistrements attendus",
      "Media, mínimo y máximo de un período a partir de este porcentaje de sus registros "
      "esperados"}},
    {"dailyValues", {"Daily values", "Tageswerte", "Valeurs journalières", "Valores diarios"}},
    {"utcDays", {"days in UTC", "Tage in UTC", "jours en UTC", "días en UTC"}},
    {"date", {"Date", "Datum", "Date", "Fecha"}},
    {"complete", {"Complete", "Vollständig", "Complet", "Completo"}},
    {"consumption", {"Consumption", "Verbrauch", "Consommation", "Consumo"}},
    {"setBack", {"Set back", "Zurückgesetzt", "Remis à zéro", "Reiniciado"}},
    {"dailyConsumption",
     {"Daily consumption", "Tagesverbrauch", "Consommation journalière", "Consumo diario"}},
}};

// The period text of `key` in language `lang`; the key must be one of kPeriodTexts.
constexpr std::string_view periodsText(std::string_view key, int lang) {
    for (const auto& t : kPeriodTexts) {
        if (t.control == key) {
            return t.text[static_cast<std::size_t>(lang)];
        }
    }
    return key;
}

// The log book of an archive series: the chart's command and dialog, the archive
// window's list and the report's table.
inline constexpr std::array<Caption, 21> kLogBookTexts = {{
    {"noteCommand",
     {"Note or flag…", "Notiz oder Markierung…", "Note ou marque…", "Nota o marca…"}},
    {"noteHint",
     {"Drag over a stretch, then give it a note or a flag in the log book",
      "Über einen Abschnitt ziehen, dann ihm eine Notiz oder Markierung im Logbuch geben",
      "Glisser sur une plage, puis lui donner une note ou une marque dans le journal de bord",
      "Arrastrar sobre un tramo y darle una nota o una marca en el libro de registro"}},
    {"dialogTitle",
     {"Log book entry", "Logbucheintrag", "Entrée du journal de bord",
      "Entrada del libro de registro"}},
    {"period", {"Period:", "Zeitraum:", "Période :", "Período:"}},
    {"quantity", {"Quantity:", "Größe:", "Grandeur :", "Magnitud:"}},
    {"flag", {"Flag:", "Markierung:", "Marque :", "Marca:"}},
    {"text", {"Text:", "Text:", "Texte :", "Texto:"}},
    {"noFlag", {"none", "keine", "aucune", "ninguna"}},
    {"all", {"all", "alle", "toutes", "todas"}},
    {"logBook", {"Log book", "Logbuch", "Journal de bord", "Libro de registro"}},
    {"numberHead", {"No.", "Nr.", "N°", "N.º"}},
    {"periodHead", {"Period", "Zeitraum", "Période", "Período"}},
    {"quantityHead", {"Quantity", "Größe", "Grandeur", "Magnitud"}},
    {"flagHead", {"Flag", "Markierung", "Marque", "Marca"}},
    {"textHead", {"Text", "Text", "Texte", "Texto"}},
    {"whoHead", {"Who", "Wer", "Qui", "Quién"}},
    {"whenHead", {"When (UTC)", "Wann (UTC)", "Quand (UTC)", "Cuándo (UTC)"}},
    {"withdrawnHead", {"Withdrawn", "Zurückgezogen", "Retirée", "Retirada"}},
    {"withdrawnBy", {"%1 by %2: %3", "%1 von %2: %3", "%1 par %2 : %3", "%1 por %2: %3"}},
    {"notWithdrawn", {"no", "nein", "non", "no"}},
    {"noEntries", {"No entries", "Keine Einträge", "Aucune entrée", "Ninguna entrada"}},
}};

// The log book's text of `key` in language `lang`; the key must be one of kLogBookTexts.
constexpr std::string_view logBookText(std::string_view key, int lang) {
    for (const auto& t : kLogBookTexts) {
        if (t.control == key) {
            return t.text[static_cast<std::size_t>(lang)];
        }
    }
    return key;
}

// The window's messages: what the core throws (its I/O errors, refused time bases and
// clock checks) and the texts of its dialogs, keyed by role names. The English text is
// the core's own wording, %1, %2, ... where its parts go (a file's name, a number, the
// system's cause), so the core's message in English is said in another language by
// matching it against these and carrying its parts over as they are.
struct Message {
    std::string_view key;
    Entry text;
};
std::span<const Message> messages();

// The message of `key` in language `lang`, with its parts not filled in; the key itself
// where there is no such message.
std::string_view messageText(std::string_view key, int lang);

// The parts of `text` where the English `pattern` matches it whole, in the order of their
// numbers; nothing where it does not match.
bool matchPattern(std::string_view pattern, std::string_view text, std::vector<std::string>& parts);
// `pattern` with %1, %2, ... replaced by `parts`.
std::string fillPattern(std::string_view pattern, const std::vector<std::string>& parts);

// An English message of the core in language `lang`: the text as it is in English and
// where no message matches it, so a message without a translation stays readable.
std::string say(std::string_view english, int lang);

// An I/O error in language `lang`: what was done and to which file in that language, the
// program's own statement or cause translated, the system's cause in the system's words.
std::string sayError(const platform::IoError& error, int lang);

// The interface language a start picks for a language code ("de", "en", "fr", "es");
// -1 for any other.
int startLanguage(std::string_view code);

// The language code of a locale name such as "de_CH.UTF-8" or "de-CH", in lower case;
// empty for the C and POSIX locales and an empty name.
std::string languageCodeOf(std::string_view localeName);

// The language code of the system's default locale.
std::string systemLanguageCode();

}  // namespace language
