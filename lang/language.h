#pragma once

#include <array>
#include <string_view>

namespace Language {

// Interface languages, the index of every caption entry.
enum : int { English = 0, German = 1, French = 2, Spanish = 3 };

using Entry = std::array<std::string_view, 4>;

// The captions that follow the interface language, one entry per control, in the order
// in which a language switch applies them.
struct Caption {
    std::string_view control;
    Entry text;
};

inline constexpr std::array<Caption, 10> kCaptions = {{
    {"BitBtn1", {"Open", "Öffnen", "Ouvrir", "Abrir"}},
    {"BitBtn2", {"Save", "Speichern", "Enregistrer", "Guardar"}},
    {"BitBtn3", {"Close", "Beenden", "Quitter", "Salir"}},
    {"GroupBox1", {"File", "Datei", "Fichier", "Fichero"}},
    {"GroupBox2", {"Data", "Daten", "Données", "Datos"}},
    {"RadioGroup1",
     {"Calendar Format", "Kalender Format", "Format Calendrier", "Formato Calendario"}},
    {"RadioGroup2", {"Output Format", "Ausgabe Format", "Format", "Formato"}},
    {"StaticText2", {"Start Date:", "Start Datum:", "Date début:", "Fecha de inicio:"}},
    {"StaticText3", {"Count Data:", "Anzahl Daten:", "Nombre données:", "Suma de Datos:"}},
    {"StaticText5", {"Conversion", "Konvertierung", "Conversion", "Conversión"}},
}};

// The language a start picks from a Windows-style language identifier: only its low
// eight bits count (7 German, 9 English, 12 French, 10 Spanish). -1 when none matches.
int startLanguage(unsigned langId);

// The system's default language identifier: on Windows the system's own; elsewhere the
// locale (LC_ALL, else LC_MESSAGES, else LANG) mapped to the Windows primary language id
// of its language, 0 when it names none.
unsigned systemDefaultLangId();

// The same mapping for one locale name such as "de_CH.UTF-8"; exposed for tests.
unsigned langIdFromLocaleName(std::string_view locale);

}  // namespace Language
