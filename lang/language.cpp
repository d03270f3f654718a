/*
 * Turns finished English messages into German, French or Spanish and finds the language to begin
 * with. say recognises a sentence by matching it against the table's English patterns, lifts out
 * the variable parts and fills the translated pattern with them; sayError does so for a file
 * error, choosing the frame by the error's action. The English texts are thus lookup keys as well
 * as wording: change one here, and a sentence still built in the old words stays English. The
 * table is constant, so no call depends on an earlier one. languageCodeOf cuts a locale name to
 * the code that startLanguage looks up.
 */
#include "lang/language.h"

#include <algorithm>

#include "platform/ioerror.h"
#include "platform/platform.h"

namespace language {

namespace {

// The window's messages. A file step's error is its action's frame ("Cannot create
// \"%1\": %2", the file then the cause) or, where no step failed, "\"%1\" %2" with one
// of the statements; the program's own causes are translated, the system's kept.
constexpr Message kMessages[] = {
    // What was being done, to which file (%1), and why (%2).
    {"cannotOpen",
     {"Cannot open \"%1\": %2", "\"%1\" kann nicht geöffnet werden: %2",
      "Impossible d'ouvrir \"%1\" : %2", "No se puede abrir \"%1\": %2"}},
    {"cannotRead",
     {"Cannot read \"%1\": %2", "\"%1\" kann nicht gelesen werden: %2",
      "Impossible de lire \"%1\" : %2", "No se puede leer \"%1\": %2"}},
    {"cannotClose",
     {"Cannot close \"%1\": %2", "\"%1\" kann nicht geschlossen werden: %2",
      "Impossible de fermer \"%1\" : %2", "No se puede cerrar \"%1\": %2"}},
    {"cannotCreate",
     {"Cannot create \"%1\": %2", "\"%1\" kann nicht angelegt werden: %2",
      "Impossible de créer \"%1\" : %2", "No se puede crear \"%1\": %2"}},
    {"cannotWrite",
     {"Cannot write \"%1\": %2", "\"%1\" kann nicht geschrieben werden: %2",
      "Impossible d'écrire \"%1\" : %2", "No se puede escribir \"%1\": %2"}},
    {"cannotReplace",
     {"Cannot replace \"%1\": %2", "\"%1\" kann nicht ersetzt werden: %2",
      "Impossible de remplacer \"%1\" : %2", "No se puede reemplazar \"%1\": %2"}},
    {"cannotCreateFolder",
     {"Cannot create the folder \"%1\": %2", "Der Ordner \"%1\" kann nicht angelegt werden: %2",
      "Impossible de créer le dossier \"%1\" : %2", "No se puede crear la carpeta \"%1\": %2"}},
    {"cannotFind",
     {"Cannot find \"%1\": %2", "\"%1\" wurde nicht gefunden: %2",
      "Impossible de trouver \"%1\" : %2", "No se encuentra \"%1\": %2"}},
    {"cannotJoin",
     {"Cannot join \"%1\": %2", "\"%1\" kann nicht angefügt werden: %2",
      "Impossible de joindre \"%1\" : %2", "No se puede unir \"%1\": %2"}},
    {"cannotImport",
     {"Cannot import \"%1\": %2", "\"%1\" kann nicht importiert werden: %2",
      "Impossible d'importer \"%1\" : %2", "No se puede importar \"%1\": %2"}},
    {"cannotOpenArchive",
     {"Cannot open the archive \"%1\": %2", "Das Archiv \"%1\" kann nicht geöffnet werden: %2",
      "Impossible d'ouvrir les archives \"%1\" : %2", "No se puede abrir el archivo \"%1\": %2"}},
    {"cannotUseArchive",
     {"Cannot use the archive \"%1\": %2", "Das Archiv \"%1\" kann nicht benutzt werden: %2",
      "Impossible d'utiliser les archives \"%1\" : %2", "No se puede usar el archivo \"%1\": %2"}},
    {"lostServer",
     {"Lost the archive server \"%1\": %2",
      "Die Verbindung zum Archivserver \"%1\" ist abgebrochen: %2",
      "Connexion perdue avec le serveur d'archives \"%1\" : %2",
      "Se perdió la conexión con el servidor del archivo \"%1\": %2"}},
    {"cannotBackUpTo",
     {"Cannot back up to \"%1\": %2", "Keine Sicherung nach \"%1\" möglich: %2",
      "Impossible de sauvegarder dans \"%1\" : %2", "No se puede guardar la copia en \"%1\": %2"}},
    {"cannotReadZones",
     {"Cannot read the zone rules \"%1\": %2",
      "Die Zonenregeln \"%1\" können nicht gelesen werden: %2",
      "Impossible de lire les règles des fuseaux horaires \"%1\" : %2",
      "No se pueden leer las reglas de zonas horarias \"%1\": %2"}},
    // A file (%1) and what is said of it (%2), one of the statements below.
    {"aboutFile", {"\"%1\" %2", "\"%1\" %2", "\"%1\" %2", "\"%1\" %2"}},
    {"isFolder",
     {"is a folder, not a logger file", "ist ein Ordner, keine Loggerdatei",
      "est un dossier, pas un fichier d'enregistreur",
      "es una carpeta, no un archivo de registrador"}},
    {"isEmpty", {"is empty", "ist leer", "est vide", "está vacío"}},
    {"tooShort",
     {"is %1 bytes: too short for a logger file, whose header alone is %2 bytes",
      "hat %1 Bytes: zu kurz für eine Loggerdatei, deren Kopf allein %2 Bytes hat",
      "fait %1 octets : trop court pour un fichier d'enregistreur, dont l'en-tête seul fait %2 "
      "octets",
      "tiene %1 bytes: demasiado corto para un archivo de registrador, cuya cabecera sola tiene "
      "%2 bytes"}},
    {"tooShortOne",
     {"is %1 byte: too short for a logger file, whose header alone is %2 bytes",
      "hat %1 Byte: zu kurz für eine Loggerdatei, deren Kopf allein %2 Bytes hat",
      "fait %1 octet : trop court pour un fichier d'enregistreur, dont l'en-tête seul fait %2 "
      "octets",
      "tiene %1 byte: demasiado corto para un archivo de registrador, cuya cabecera sola tiene "
      "%2 bytes"}},
    {"noArchive",
     {"is no archive: there is no such file", "ist kein Archiv: diese Datei gibt es nicht",
      "n'est pas un fichier d'archives : ce fichier n'existe pas",
      "no es un archivo: no existe tal fichero"}},
    {"newerArchive",
     {"is an archive of a newer version (%1) than this program reads (%2)",
      "ist ein Archiv einer neueren Version (%1) als der, die dieses Programm liest (%2)",
      "est un fichier d'archives d'une version plus récente (%1) que celle que lit ce programme "
      "(%2)",
      "es un archivo de una versión más reciente (%1) que la que lee este programa (%2)"}},
    {"foreignDatabase",
     {"is a database, but no archive of this program",
      "ist eine Datenbank, aber kein Archiv dieses Programms",
      "est une base de données, mais pas les archives de ce programme",
      "es una base de datos, pero no un archivo de este programa"}},
    {"emptyArchive",
     {"is an empty archive", "ist ein leeres Archiv", "est un fichier d'archives vide",
      "es un archivo vacío"}},
    {"noSuchSeries",
     {"holds no series %1", "enthält keine Messreihe %1", "ne contient aucune série %1",
      "no contiene ninguna serie %1"}},
    // The program's own causes.
    {"nameInTheWay",
     {"a file of that name is in the way", "eine Datei dieses Namens ist im Weg",
      "un fichier de ce nom occupe la place", "un archivo con ese nombre ocupa el lugar"}},
    {"fileInTheWay",
     {"the file \"%1\" is in the way", "die Datei \"%1\" ist im Weg",
      "le fichier \"%1\" occupe la place", "el archivo \"%1\" ocupa el lugar"}},
    {"changedWhileRead",
     {"the file changed while it was read", "die Datei hat sich beim Lesen geändert",
      "le fichier a changé pendant sa lecture", "el archivo cambió mientras se leía"}},
    {"isTheLoggerFile",
     {"this is the logger file being converted; choose another name",
      "das ist die Loggerdatei, die konvertiert wird; wählen Sie einen anderen Namen",
      "c'est le fichier d'enregistreur en cours de conversion ; choisissez un autre nom",
      "es el archivo de registrador que se convierte; elija otro nombre"}},
    {"isTheArchive",
     {"it is the archive itself", "das ist das Archiv selbst",
      "c'est le fichier des archives lui-même", "es el propio archivo"}},
    {"backupExists",
     {"the file exists; name a new one", "die Datei gibt es schon; nennen Sie eine neue",
      "le fichier existe ; nommez-en un nouveau", "el fichero existe; indique uno nuevo"}},
    {"joinLimit",
     {"a join takes at most %1 downloads", "eine Verbindung nimmt höchstens %1 Downloads",
      "une jonction prend au plus %1 téléchargements",
      "una unión admite como máximo %1 descargas"}},
    {"otherBase",
     {"base device %1, not %2 as in %3", "Basisgerät %1, nicht %2 wie in %3",
      "appareil de base %1, pas %2 comme dans %3", "dispositivo base %1, no %2 como en %3"}},
    {"otherExtension",
     {"extension device %1, not %2 as in %3", "Erweiterungsgerät %1, nicht %2 wie in %3",
      "extension %1, pas %2 comme dans %3", "extensión %1, no %2 como en %3"}},
    {"otherBaseChannel",
     {"base channel %1 (type byte %2), not %3 (type byte %4) as in %5",
      "Basiskanal %1 (Typbyte %2), nicht %3 (Typbyte %4) wie in %5",
      "canal de base %1 (octet de type %2), pas %3 (octet de type %4) comme dans %5",
      "canal base %1 (byte de tipo %2), no %3 (byte de tipo %4) como en %5"}},
    {"otherExtensionChannel",
     {"extension channel %1 (type byte %2), not %3 (type byte %4) as in %5",
      "Erweiterungskanal %1 (Typbyte %2), nicht %3 (Typbyte %4) wie in %5",
      "canal d'extension %1 (octet de type %2), pas %3 (octet de type %4) comme dans %5",
      "canal de extensión %1 (byte de tipo %2), no %3 (byte de tipo %4) como en %5"}},
    {"otherBaseUnit",
     {"base unit %1 (scale byte %2), not %3 (scale byte %4) as in %5",
      "Einheit des Grundgeräts %1 (Skalenbyte %2), nicht %3 (Skalenbyte %4) wie in %5",
      "unité de base %1 (octet d'échelle %2), pas %3 (octet d'échelle %4) comme dans %5",
      "unidad base %1 (byte de escala %2), no %3 (byte de escala %4) como en %5"}},
    {"otherExtensionUnit",
     {"extension unit %1 (scale byte %2), not %3 (scale byte %4) as in %5",
      "Einheit der Erweiterung %1 (Skalenbyte %2), nicht %3 (Skalenbyte %4) wie in %5",
      "unité d'extension %1 (octet d'échelle %2), pas %3 (octet d'échelle %4) comme dans %5",
      "unidad de extensión %1 (byte de escala %2), no %3 (byte de escala %4) como en %5"}},
    {"wildcardInFolder",
     {"* and ? are wildcards in the file name only, not in the folders before it",
      "* und ? sind Platzhalter nur im Dateinamen, nicht in den Ordnern davor",
      "* et ? sont des jokers dans le nom du fichier seulement, pas dans les dossiers qui le "
      "précèdent",
      "* y ? son comodines solo en el nombre del archivo, no en las carpetas anteriores"}},
    {"noMatch",
     {"no file matches this name", "keine Datei passt zu diesem Namen",
      "aucun fichier ne correspond à ce nom", "ningún archivo coincide con este nombre"}},
    {"noWorkbooks",
     {"this build of QuilLogNT writes no workbooks (.xlsx)",
      "diese Ausgabe von QuilLogNT schreibt keine Arbeitsmappen (.xlsx)",
      "cette version de QuilLogNT n'écrit pas de classeurs (.xlsx)",
      "esta versión de QuilLogNT no escribe libros (.xlsx)"}},
    {"noServerClient",
     {"this build has no PostgreSQL client library",
      "diese Ausgabe hat keine PostgreSQL-Clientbibliothek",
      "cette version n'a pas la bibliothèque cliente de PostgreSQL",
      "esta versión no tiene la biblioteca cliente de PostgreSQL"}},
    {"importsInTheWay",
     {"other imports kept getting in the way: %1",
      "andere Importe kamen immer wieder dazwischen: %1",
      "d'autres importations ont sans cesse gêné : %1",
      "otras importaciones se interpusieron una y otra vez: %1"}},
    {"databaseLocked",
     {"database is locked", "die Datenbank ist gesperrt", "la base de données est verrouillée",
      "la base de datos está bloqueada"}},
    // The time basis and the clock checks.
    {"malformedOffset",
     {"malformed offset \"%1\" (UTC+HH:MM or UTC-HH:MM)",
      "fehlerhafter Versatz \"%1\" (UTC+HH:MM oder UTC-HH:MM)",
      "décalage mal formé \"%1\" (UTC+HH:MM ou UTC-HH:MM)",
      "desfase mal formado \"%1\" (UTC+HH:MM o UTC-HH:MM)"}},
    {"unknownZone",
     {"unknown time zone \"%1\"", "unbekannte Zeitzone \"%1\"", "fuseau horaire inconnu \"%1\"",
      "zona horaria desconocida \"%1\""}},
    {"malformedClockCheck",
     {"malformed clock check \"%1\" (YYYY-MM-DD HH:MM=SECONDS)",
      "fehlerhafte Uhrprüfung \"%1\" (JJJJ-MM-TT HH:MM=SEKUNDEN)",
      "contrôle d'horloge mal formé \"%1\" (AAAA-MM-JJ HH:MM=SECONDES)",
      "comprobación de reloj mal formada \"%1\" (AAAA-MM-DD HH:MM=SEGUNDOS)"}},
    {"skippedClockCheck",
     {"the clock check \"%1\" names a time that %2 skips",
      "die Uhrprüfung \"%1\" nennt eine Zeit, die %2 überspringt",
      "le contrôle d'horloge \"%1\" nomme une heure que %2 saute",
      "la comprobación de reloj \"%1\" indica una hora que %2 omite"}},
    // The refusals of a basis's spelling and of a clock check's size and time.
    {"offsetBeyondZones",
     {"offset \"%1\" beyond any zone's (at most UTC-14:00 to UTC+14:00)",
      "Versatz \"%1\" jenseits jeder Zone (höchstens UTC-14:00 bis UTC+14:00)",
      "décalage \"%1\" au-delà de tout fuseau (au plus UTC-14:00 à UTC+14:00)",
      "desfase \"%1\" más allá de cualquier zona (como mucho UTC-14:00 a UTC+14:00)"}},
    {"offsetWithoutUtc",
     {"malformed time basis \"%1\": write UTC%2",
      "fehlerhafte Zeitbasis \"%1\": schreiben Sie UTC%2",
      "base de temps mal formée \"%1\" : écrivez UTC%2",
      "base de tiempo mal formada \"%1\": escriba UTC%2"}},
    {"zoneFolderFile",
     {"\"%1\" is a file of the zone folder, not a time zone (name the zone, such as "
      "Europe/Berlin)",
      "\"%1\" ist eine Datei des Zonenordners, keine Zeitzone (nennen Sie die Zone, etwa "
      "Europe/Berlin)",
      "\"%1\" est un fichier du dossier des fuseaux, pas un fuseau horaire (nommez le fuseau, "
      "par exemple Europe/Berlin)",
      "\"%1\" es un archivo de la carpeta de zonas, no una zona horaria (indique la zona, por "
      "ejemplo Europe/Berlin)"}},
    {"clockCheckTooFar",
     {"the clock check \"%1\" is more than a week off (at most 604800 seconds either way)",
      "die Uhrprüfung \"%1\" weicht mehr als eine Woche ab (höchstens 604800 Sekunden in jede "
      "Richtung)",
      "le contrôle d'horloge \"%1\" s'écarte de plus d'une semaine (au plus 604800 secondes "
      "dans un sens ou dans l'autre)",
      "la comprobación de reloj \"%1\" se desvía más de una semana (como mucho 604800 "
      "segundos en cada sentido)"}},
    {"clockChecksAtOneTime",
     {"two clock checks at one time: \"%1\" and \"%2\"",
      "zwei Uhrprüfungen zur selben Zeit: \"%1\" und \"%2\"",
      "deux contrôles d'horloge à la même heure : \"%1\" et \"%2\"",
      "dos comprobaciones de reloj a la misma hora: \"%1\" y \"%2\""}},
    // The archive window's import log.
    {"imported",
     {"imported \"%1\" into %2: %3 read, %4 new, %5 duplicates, %6 conflicts",
      "\"%1\" in %2 importiert: %3 gelesen, %4 neu, %5 doppelt, %6 Konflikte",
      "\"%1\" importé dans %2 : %3 lus, %4 nouveaux, %5 doublons, %6 conflits",
      "\"%1\" importado en %2: %3 leídos, %4 nuevos, %5 duplicados, %6 conflictos"}},
    {"alreadyImported",
     {"\"%1\" is already in the archive as \"%2\" (%3): nothing added",
      "\"%1\" ist schon im Archiv als \"%2\" (%3): nichts hinzugefügt",
      "\"%1\" est déjà dans les archives sous \"%2\" (%3) : rien n'est ajouté",
      "\"%1\" ya está en el archivo como \"%2\" (%3): no se añade nada"}},
    // The log book's refusals that the chart's dialog may meet.
    {"noRecordInPeriod",
     {"the series of %1 holds no record in that period",
      "die Reihe von %1 hat in diesem Zeitraum keinen Datensatz",
      "la série de %1 n'a aucun enregistrement dans cette période",
      "la serie de %1 no tiene ningún registro en ese período"}},
    {"seriesLacksQuantity",
     {"the series of %1 has no %2", "die Reihe von %1 hat kein %2", "la série de %1 n'a pas de %2",
      "la serie de %1 no tiene %2"}},
    // The main window's Open and Save dialogs.
    {"logFilter",
     {"Logger File (*.log)", "Loggerdatei (*.log)", "Fichier d'enregistreur (*.log)",
      "Archivo de registrador (*.log)"}},
    {"outputFilter",
     {"Output File (*.htm *.csv *.xlsx)", "Ausgabedatei (*.htm *.csv *.xlsx)",
      "Fichier de sortie (*.htm *.csv *.xlsx)", "Archivo de salida (*.htm *.csv *.xlsx)"}},
    // A quality settings file refused, or a table of it left out: the file (%1), the key
    // (%2) and why, the keys and TOML's own words as the file writes them.
    {"qcUnknownKey",
     {"\"%1\": %2: unknown key", "\"%1\": %2: unbekannter Schlüssel", "\"%1\" : %2 : clé inconnue",
      "\"%1\": %2: clave desconocida"}},
    {"qcTable",
     {"\"%1\": %2: a table expected", "\"%1\": %2: eine Tabelle erwartet",
      "\"%1\" : %2 : une table attendue", "\"%1\": %2: se esperaba una tabla"}},
    {"qcNumber",
     {"\"%1\": %2: a number expected", "\"%1\": %2: eine Zahl erwartet",
      "\"%1\" : %2 : un nombre attendu", "\"%1\": %2: se esperaba un número"}},
    {"qcRange",
     {"\"%1\": %2: a number out of range", "\"%1\": %2: eine Zahl außerhalb des Bereichs",
      "\"%1\" : %2 : un nombre hors limites", "\"%1\": %2: un número fuera de rango"}},
    {"qcDecimals",
     {"\"%1\": %2: a number with more than three decimals",
      "\"%1\": %2: eine Zahl mit mehr als drei Nachkommastellen",
      "\"%1\" : %2 : un nombre à plus de trois décimales",
      "\"%1\": %2: un número con más de tres decimales"}},
    {"qcPair",
     {"\"%1\": %2: a pair [low, high] expected", "\"%1\": %2: ein Paar [unten, oben] erwartet",
      "\"%1\" : %2 : une paire [bas, haut] attendue",
      "\"%1\": %2: se esperaba un par [bajo, alto]"}},
    {"qcLowHigh",
     {"\"%1\": %2: low above high", "\"%1\": %2: unten über oben",
      "\"%1\" : %2 : bas au-dessus de haut", "\"%1\": %2: bajo por encima de alto"}},
    {"qcBelowZero",
     {"\"%1\": %2: a number below 0", "\"%1\": %2: eine Zahl unter 0",
      "\"%1\" : %2 : un nombre inférieur à 0", "\"%1\": %2: un número menor que 0"}},
    {"qcCount",
     {"\"%1\": %2: a whole number of records from 1 to 10000 expected",
      "\"%1\": %2: eine ganze Zahl von Datensätzen von 1 bis 10000 erwartet",
      "\"%1\" : %2 : un nombre entier d'enregistrements de 1 à 10000 attendu",
      "\"%1\": %2: se esperaba un número entero de registros de 1 a 10000"}},
    {"qcTrue",
     {"\"%1\": %2: true expected", "\"%1\": %2: true erwartet", "\"%1\" : %2 : true attendu",
      "\"%1\": %2: se esperaba true"}},
    {"qcNoLevel",
     {"\"%1\": %2: neither suspect nor fail given", "\"%1\": %2: weder suspect noch fail angegeben",
      "\"%1\" : %2 : ni suspect ni fail donné", "\"%1\": %2: no se indica ni suspect ni fail"}},
    {"qcSuspectAbove",
     {"\"%1\": %2: suspect above fail", "\"%1\": %2: suspect über fail",
      "\"%1\" : %2 : suspect au-dessus de fail", "\"%1\": %2: suspect por encima de fail"}},
    {"qcSuspectOutside",
     {"\"%1\": %2: suspect not inside fail", "\"%1\": %2: suspect nicht innerhalb von fail",
      "\"%1\" : %2 : suspect pas à l'intérieur de fail",
      "\"%1\": %2: suspect no está dentro de fail"}},
    {"qcNoQuantity",
     {"\"%1\": %2: the series has no such quantity; its tests are ignored",
      "\"%1\": %2: die Reihe hat diese Größe nicht; ihre Prüfungen werden ignoriert",
      "\"%1\" : %2 : la série n'a pas cette grandeur ; ses tests sont ignorés",
      "\"%1\": %2: la serie no tiene esa magnitud; sus pruebas se ignoran"}},
    {"qcBrokenToml",
     {"\"%1\": line %2, column %3: %4", "\"%1\": Zeile %2, Spalte %3: %4",
      "\"%1\" : ligne %2, colonne %3 : %4", "\"%1\": línea %2, columna %3: %4"}},
    // The archive window's imports that fail, and what else the window meets of the archive,
    // the time basis and the clock checks.
    {"importedOneDuplicate",
     {"imported \"%1\" into %2: %3 read, %4 new, %5 duplicate, %6 conflicts",
      "\"%1\" in %2 importiert: %3 gelesen, %4 neu, %5 doppelt, %6 Konflikte",
      "\"%1\" importé dans %2 : %3 lus, %4 nouveaux, %5 doublon, %6 conflits",
      "\"%1\" importado en %2: %3 leídos, %4 nuevos, %5 duplicado, %6 conflictos"}},
    {"importedOneConflict",
     {"imported \"%1\" into %2: %3 read, %4 new, %5 duplicates, %6 conflict",
      "\"%1\" in %2 importiert: %3 gelesen, %4 neu, %5 doppelt, %6 Konflikt",
      "\"%1\" importé dans %2 : %3 lus, %4 nouveaux, %5 doublons, %6 conflit",
      "\"%1\" importado en %2: %3 leídos, %4 nuevos, %5 duplicados, %6 conflicto"}},
    {"importedOneEach",
     {"imported \"%1\" into %2: %3 read, %4 new, %5 duplicate, %6 conflict",
      "\"%1\" in %2 importiert: %3 gelesen, %4 neu, %5 doppelt, %6 Konflikt",
      "\"%1\" importé dans %2 : %3 lus, %4 nouveaux, %5 doublon, %6 conflit",
      "\"%1\" importado en %2: %3 leídos, %4 nuevos, %5 duplicado, %6 conflicto"}},
    {"notImportedLine",
     {"\"%1\" not imported: %2", "\"%1\" nicht importiert: %2", "\"%1\" non importé : %2",
      "\"%1\" no importado: %2"}},
    {"notImported",
     {"not imported: %1", "nicht importiert: %1", "non importé : %1", "no importado: %1"}},
    {"noRecordsToImport",
     {"it holds no records", "sie enthält keine Datensätze", "il ne contient aucun enregistrement",
      "no contiene ningún registro"}},
    {"notLoggerToImport",
     {"it does not look like a logger file (%1 of %2 records have no valid date and time)",
      "sie sieht nicht wie eine Loggerdatei aus (%1 von %2 Datensätzen haben kein gültiges Datum "
      "mit Uhrzeit)",
      "il ne ressemble pas à un fichier d'enregistreur (%1 enregistrements sur %2 n'ont pas de "
      "date et d'heure valides)",
      "no parece un archivo de registrador (%1 de %2 registros no tienen fecha y hora válidas)"}},
    // Why an import failed, in words of the program's own, the archive's behind (%1).
    {"archiveDiskFull",
     {"the archive's disk is full (%1)", "der Datenträger des Archivs ist voll (%1)",
      "le disque des archives est plein (%1)", "el disco del archivo está lleno (%1)"}},
    {"serverDiskFull",
     {"the archive server's disk is full (%1)", "der Datenträger des Archivservers ist voll (%1)",
      "le disque du serveur d'archives est plein (%1)",
      "el disco del servidor del archivo está lleno (%1)"}},
    {"lockedTooLong",
     {"the archive was locked by another program for too long (%1)",
      "das Archiv war zu lange von einem anderen Programm gesperrt (%1)",
      "les archives ont été verrouillées trop longtemps par un autre programme (%1)",
      "otro programa bloqueó el archivo durante demasiado tiempo (%1)"}},
    {"serverLost",
     {"the connection to the archive server was lost (%1)",
      "die Verbindung zum Archivserver ist abgebrochen (%1)",
      "la connexion avec le serveur d'archives a été perdue (%1)",
      "se perdió la conexión con el servidor del archivo (%1)"}},
    {"serverNotReached",
     {"the archive server cannot be reached (%1)", "der Archivserver ist nicht erreichbar (%1)",
      "le serveur d'archives est injoignable (%1)",
      "no se puede llegar al servidor del archivo (%1)"}},
    {"serverRefusesUser",
     {"the archive server does not let this user in (%1)",
      "der Archivserver lässt diesen Benutzer nicht ein (%1)",
      "le serveur d'archives n'admet pas cet utilisateur (%1)",
      "el servidor del archivo no deja entrar a este usuario (%1)"}},
    {"mayNotWriteArchive",
     {"this user may not write to the archive (%1)",
      "dieser Benutzer darf das Archiv nicht schreiben (%1)",
      "cet utilisateur ne peut pas écrire dans les archives (%1)",
      "este usuario no puede escribir en el archivo (%1)"}},
    {"cannotWriteArchive",
     {"Cannot write to the archive \"%1\": %2",
      "In das Archiv \"%1\" kann nicht geschrieben werden: %2",
      "Impossible d'écrire dans les archives \"%1\" : %2",
      "No se puede escribir en el archivo \"%1\": %2"}},
    {"cannotCreateArchive",
     {"Cannot create the archive \"%1\": %2", "Das Archiv \"%1\" kann nicht angelegt werden: %2",
      "Impossible de créer les archives \"%1\" : %2", "No se puede crear el archivo \"%1\": %2"}},
    {"folderNotWritable",
     {"its folder \"%1\" may not be written: %2",
      "sein Ordner \"%1\" darf nicht geschrieben werden: %2",
      "son dossier \"%1\" ne peut pas être écrit : %2",
      "su carpeta \"%1\" no se puede escribir: %2"}},
    {"noSuchFolder",
     {"there is no folder \"%1\"", "es gibt keinen Ordner \"%1\"", "il n'y a pas de dossier \"%1\"",
      "no existe la carpeta \"%1\""}},
    {"olderArchiveReadOnly",
     {"is an archive of an older version (%1), which this user may not bring up to date: an "
      "import by a user who may write it does",
      "ist ein Archiv einer älteren Version (%1), das dieser Benutzer nicht auf den neuen Stand "
      "bringen darf: ein Import durch einen Benutzer, der es schreiben darf, tut es",
      "est un fichier d'archives d'une version plus ancienne (%1), que cet utilisateur ne peut "
      "pas mettre à jour : une importation par un utilisateur qui peut l'écrire le fait",
      "es un archivo de una versión anterior (%1), que este usuario no puede actualizar: lo "
      "hace una importación de un usuario que puede escribirlo"}},
    {"passwordWanted",
     {"the server asks for a password: put it in %1 (or PGPASSWORD)",
      "der Server verlangt ein Passwort: tragen Sie es in %1 ein (oder in PGPASSWORD)",
      "le serveur demande un mot de passe : mettez-le dans %1 (ou PGPASSWORD)",
      "el servidor pide una contraseña: póngala en %1 (o en PGPASSWORD)"}},
    // The log book's other refusals, and a station that is no longer there.
    {"entryWithdrawn",
     {"entry %1 was withdrawn on %2 by %3", "Eintrag %1 wurde am %2 von %3 zurückgezogen",
      "l'entrée %1 a été retirée le %2 par %3", "la entrada %1 fue retirada el %2 por %3"}},
    {"noLogEntry",
     {"the archive holds no log-book entry %1", "das Archiv enthält keinen Logbucheintrag %1",
      "les archives ne contiennent aucune entrée de journal %1",
      "el archivo no contiene ninguna entrada de bitácora %1"}},
    {"periodEndFirst",
     {"the period's end (--to) must come after its start (--from)",
      "das Ende des Zeitraums (--to) muss nach seinem Anfang (--from) liegen",
      "la fin de la période (--to) doit venir après son début (--from)",
      "el final del periodo (--to) debe ir después de su comienzo (--from)"}},
    {"noSuchStation",
     {"the archive \"%1\" holds no station \"%2\"",
      "das Archiv \"%1\" enthält keine Station \"%2\"",
      "les archives \"%1\" ne contiennent aucune station \"%2\"",
      "el archivo \"%1\" no contiene ninguna estación \"%2\""}},
    // A damaged archive: where (%1 of "the archive", then a station or a download) and
    // what no longer matches.
    {"archiveDamaged",
     {"the archive \"%1\" is damaged: %2", "das Archiv \"%1\" ist beschädigt: %2",
      "les archives \"%1\" sont endommagées : %2", "el archivo \"%1\" está dañado: %2"}},
    {"damagedDownload",
     {"station %1, download %2 (\"%3\"): %4", "Station %1, Download %2 (\"%3\"): %4",
      "station %1, téléchargement %2 (\"%3\") : %4", "estación %1, descarga %2 (\"%3\"): %4"}},
    {"damagedStation", {"station %1: %2", "Station %1: %2", "station %1 : %2", "estación %1: %2"}},
    {"noDigest",
     {"it has no digest", "er hat keine Prüfsumme", "il n'a pas d'empreinte", "no tiene huella"}},
    {"rowDigest",
     {"its row does not match its digest", "seine Zeile passt nicht zu ihrer Prüfsumme",
      "sa ligne ne correspond pas à son empreinte", "su fila no coincide con su huella"}},
    {"recordsDigest",
     {"its records do not match their digest", "seine Datensätze passen nicht zu ihrer Prüfsumme",
      "ses enregistrements ne correspondent pas à leur empreinte",
      "sus registros no coinciden con su huella"}},
    {"seriesDigest",
     {"its series' figures do not match their digest",
      "die Kennzahlen seiner Reihe passen nicht zu ihrer Prüfsumme",
      "les chiffres de sa série ne correspondent pas à leur empreinte",
      "las cifras de su serie no coinciden con su huella"}},
    {"recordCount",
     {"its record count %1 is none a download can have",
      "seine Zahl der Datensätze %1 kann kein Download haben",
      "son nombre d'enregistrements %1 n'est celui d'aucun téléchargement",
      "su número de registros %1 no lo puede tener ninguna descarga"}},
    {"versionNotMade",
     {"its version %1 is none this program made",
      "seine Version %1 hat dieses Programm nie angelegt",
      "sa version %1 n'est aucune de celles que fait ce programme",
      "su versión %1 no es ninguna de las que crea este programa"}},
    {"basisNoLonger",
     {"its time basis \"%1\" no longer reads as one", "seine Zeitbasis \"%1\" ist keine mehr",
      "sa base de temps \"%1\" ne se lit plus comme telle",
      "su base de tiempo \"%1\" ya no se lee como tal"}},
    {"clockCheckNoLonger",
     {"its clock check \"%1\" no longer reads as one", "seine Uhrprüfung \"%1\" ist keine mehr",
      "son contrôle d'horloge \"%1\" ne se lit plus comme tel",
      "su comprobación de reloj \"%1\" ya no se lee como tal"}},
};

// Where a part (%1 to %9) begins in a pattern.
bool partAt(std::string_view pattern, std::size_t i) {
    // One digit is read, so "%12" is part 1 followed by a plain 2, and "%0" or a '%' at the
    // pattern's end is ordinary text. The length test comes first so that pattern[i + 1] is not
    // read past the end. matchFrom, quotedPart and fillPattern all ask here, which keeps them
    // agreed on what counts as a part.
    return i + 1 < pattern.size() && pattern[i] == '%' && pattern[i + 1] >= '1' &&
           pattern[i + 1] <= '9';
}

// Matches the pattern from p against the text from t, both to their ends, by backtracking: at a
// part it tries growing lengths and calls itself for whatever follows. The depth is the number of
// parts plus one, and the table's longest patterns have six. With "station %1: %2" and "station 7:
// it has no digest", the first call passes "station " and tries "7" for %1; the second passes ": "
// and gives %2 the rest.
bool matchFrom(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t,
               std::vector<std::string>& parts) {
    // Walks the literal text up to the next part or the pattern's end. Bytes are compared, so
    // case, spacing and punctuation have to agree exactly.
    while (p < pattern.size() && !partAt(pattern, p)) {
        // Text that runs out before the literal does is a mismatch too; testing t first keeps
        // text[t] in range.
        if (t >= text.size() || text[t] != pattern[p]) {
            return false;
        }
        ++p;
        ++t;
    }
    // No part is left, so the text has to be used up as well. This test is what makes a part at
    // the end of a pattern take the whole remainder: for "not imported: %1" each shorter length
    // fails here until the last character is included.
    if (p == pattern.size()) {
        return t == text.size();
    }
    // %1 becomes index 0. The vector grows to the highest number met so far, so a pattern may name
    // its parts in any order; a number that is skipped leaves an empty string in its slot.
    const auto n = static_cast<std::size_t>(pattern[p + 1] - '1');
    if (parts.size() <= n) {
        parts.resize(n + 1);
    }
    // A part is never empty, and the shortest that lets the rest match is taken: the
    // literal text after it ends it.
    for (std::size_t length = 1; t + length <= text.size(); ++length) {
        // p + 2 steps over the '%' and its digit. With the pattern Cannot open "%1": %2 and the
        // text Cannot open "a": b": c, length 1 already fits: %1 is a, because ": follows at once,
        // and %2 takes b": c. A longer %1 is tried just when the rest fails to match.
        if (matchFrom(pattern, p + 2, text, t + length, parts)) {
            // Stored after the rest has matched, while the calls return, so an attempt that fails
            // leaves no text behind, at most empty slots. Should a pattern name one part twice,
            // the two places are matched independently and the earlier one, written last, is kept.
            // The part is a copy, so it stays valid when the text is gone.
            parts[n] = std::string(text.substr(t, length));
            return true;
        }
    }
    // Reached when no length fits, and at once when the text is already used up, since a part
    // takes at least one character. A sentence with an empty name, such as Cannot open "": x, is
    // therefore not recognised by its pattern.
    return false;
}

// Whether part n (0 for %1) stands in quotes wherever the pattern has it.
bool quotedPart(std::string_view pattern, std::size_t n) {
    // Keeps a part that the pattern does not have from counting as quoted: no place speaks against
    // it, yet the answer is false.
    bool found = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (partAt(pattern, i) && static_cast<std::size_t>(pattern[i + 1] - '1') == n) {
            found = true;
            // The neighbours are looked at in the pattern, not in the filled text: i - 1 is the
            // character before the '%', i + 2 the one after the digit. A part at either end of the
            // pattern has no quote on that side, and the two range tests keep the reads inside.
            // One unquoted place is enough for false. In "%1" not imported: %2, part 0 is quoted
            // and part 1, at the end, is not.
            if (i == 0 || pattern[i - 1] != '"' || i + 2 >= pattern.size() ||
                pattern[i + 2] != '"') {
                return false;
            }
        }
    }
    return found;
}

}  // namespace

// The span covers the table itself, which lives as long as the program, and gives the messages in
// the order in which say tries them. A message added to the table needs the same part numbers in
// its translations as in its English text, since fillPattern leaves a number it has no part for
// standing in the output.
std::span<const Message> messages() {
    return kMessages;
}

// Walks the table, and the first entry with the key wins. The pattern comes back with its %1 marks
// still in it, for fillPattern to replace. lang indexes the texts without a check, so it has to be
// one of the language constants; startLanguage's -1 is not one of them, and the cast would turn it
// into a huge index.
std::string_view messageText(std::string_view key, int lang) {
    for (const auto& m : kMessages) {
        if (m.key == key) {
            return m.text[static_cast<std::size_t>(lang)];
        }
    }
    // An unknown key is its own answer, so a missing message shows up as its key rather than as
    // nothing. The view then points at the caller's characters and is valid just as long as they
    // are, while a text found in the table is good for the whole run.
    return key;
}

// True when the pattern covers the whole text, with parts[0] holding %1, parts[1] holding %2 and
// so on. After false the parts are not to be used: the vector may have grown, but its slots are
// empty.
bool matchPattern(std::string_view pattern, std::string_view text,
                  std::vector<std::string>& parts) {
    // matchFrom grows the vector but never shrinks it. Without this, a caller that tries pattern
    // after pattern with one vector, as say does, would keep slots from an earlier pattern with
    // more parts.
    parts.clear();
    return matchFrom(pattern, 0, text, 0, parts);
}

// The reverse of matchPattern. Parts are put in by number, not by position, so a translation may
// order them as its grammar wants. The pattern is read once and inserted text is not looked at
// again, so a name that itself contains %2 survives: "%1" %2 with the parts a%2.log and is empty
// gives "a%2.log" is empty.
std::string fillPattern(std::string_view pattern, const std::vector<std::string>& parts) {
    std::string out;
    // A first guess at the size; the string grows by itself when the parts are longer than their
    // marks.
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (partAt(pattern, i)) {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            // A number beyond the parts given falls through to the plain copy below, so its mark
            // stays visible in the result and nothing is read outside the vector.
            if (n < parts.size()) {
                out += parts[n];
                // Moves from the '%' to its digit; the loop's own increment then passes the digit,
                // which would otherwise be copied after the part.
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

// Finds the message a complete English sentence was made from and says it in lang. For German and
// the archive "x" is damaged: station 7: it has no digest, archiveDamaged matches first. Its %1,
// x, stands in quotes and is kept; its %2 goes through say again, matches damagedStation, and the
// remainder of that matches noDigest. The result is das Archiv "x" ist beschädigt: Station 7: er
// hat keine Prüfsumme.
std::string say(std::string_view english, int lang) {
    if (lang != English) {
        // One vector serves all the attempts, since matchPattern empties it at the start of each.
        std::vector<std::string> parts;
        // The first message that matches is used, so the table's order matters where two patterns
        // fit one sentence. station 7, download 3 ("a.log"): it has no digest fits
        // damagedDownload, but also damagedStation, with 7, download 3 ("a.log") as its %1.
        // damagedDownload stands first in the table; the other way round, the French sentence
        // would keep the English word download.
        for (const auto& m : kMessages) {
            // The frame of a statement fits any quoted name; it is said with its statement.
            if (m.key != "aboutFile" && matchPattern(m.text[English], english, parts)) {
                // A part outside quotes may be a message of its own (a cause, the archive's
                // words behind a reason), said in turn; a quoted one is a name, kept.
                for (std::size_t n = 0; n < parts.size(); ++n) {
                    // The English pattern is asked although the translated one is filled, because
                    // the parts were cut out by it. Without this test a file whose name reads like
                    // a message, such as one called "is empty", would have its name translated.
                    if (!quotedPart(m.text[English], n)) {
                        // The recursion ends because each pattern tried has literal text besides
                        // its parts, which makes a part shorter than the sentence it came from. A
                        // message consisting of %1 alone would match its own part again and again
                        // without end. A plain number matches no message and comes back unchanged.
                        parts[n] = say(parts[n], lang);
                    }
                }
                return fillPattern(m.text[static_cast<std::size_t>(lang)], parts);
            }
        }
    }
    // No pattern fits, as with a name, a number or the system's own words. This is no failure: the
    // text comes back as it was, and a caller can notice it by comparing the result with what it
    // passed in, as sayError does.
    return std::string(english);
}

// Tells three shapes of error apart by action() and by how what() begins. No action and no leading
// quote is a sentence to be said whole; no action but a leading quote is a file with a statement
// about it; an action is looked up as a frame. In the last two shapes, what the table does not
// know falls back on the English what().
std::string sayError(const platform::IoError& error, int lang) {
    if (lang == English) {
        return error.what();
    }
    if (error.action().empty() && !std::string_view(error.what()).starts_with('"')) {
        // Words before the place say what it is ("the archive \"x\" is damaged: ..."):
        // said whole, as they stand.
        return say(error.what(), lang);
    }
    // Here what() starts with a quoted name. For the place a.log, the cause is empty and German,
    // say yields ist leer and the frame makes it "a.log" ist leer. The place and the cause are
    // asked of the error rather than cut out of what(), so a name with quotes in it cannot shift
    // the border between them.
    if (error.action().empty()) {
        // A statement about the file: said only where it is known, else all of it stays
        // English rather than half of it.
        const std::string statement = say(error.cause(), lang);
        // say hands back its argument when no message fits, so equality stands for an unknown
        // statement. A known statement around an untranslatable part still differs and is used:
        // holds no series 5 becomes enthält keine Messreihe 5.
        if (statement == error.cause()) {
            return error.what();
        }
        // The frame is fetched by its key, as say passes over it. Its four texts are alike, so the
        // translated statement brings in all the words of the other language.
        return fillPattern(messageText("aboutFile", lang), {error.place(), statement});
    }
    // Rebuilds the pattern from the action: Cannot open gives Cannot open "%1": %2, the English
    // text of cannotOpen. An action therefore has to be spelled exactly like the beginning of its
    // frame in the table. As the name and the cause take no part in the comparison, even an empty
    // name or one that contains ": finds its message.
    const std::string frame = error.action() + " \"%1\": %2";
    for (const auto& m : kMessages) {
        // Plain equality, not matchPattern: the marks %1 and %2 are compared as ordinary
        // characters, so a message with further text after %2 or without the quotes around %1 is
        // not taken for a frame.
        if (m.text[English] == frame) {
            // A cause of the program's own is translated; the system's stays as it said it.
            return fillPattern(m.text[static_cast<std::size_t>(lang)],
                               {error.place(), say(error.cause(), lang)});
        }
    }
    // The action has no frame in the table. The whole message stays English, even where the cause
    // by itself could be translated, which avoids one sentence in two languages.
    return error.what();
}

// Maps a two-letter code to the index of its language, for use as lang in the functions above. The
// comparison is exact: de is found, DE or de_DE is not, so a locale name has to pass through
// languageCodeOf first.
int startLanguage(std::string_view code) {
    constexpr std::pair<std::string_view, int> kStarts[] = {
        {"de", German}, {"en", English}, {"fr", French}, {"es", Spanish}};
    for (const auto& [c, lang] : kStarts) {
        if (c == code) {
            return lang;
        }
    }
    // No texts for this code, which leaves the choice of a language to the caller. The empty code
    // that languageCodeOf returns for a locale without a language ends here too.
    return -1;
}

// Takes the language out of a locale name in either common spelling: de_DE.UTF-8 is cut at the '_'
// and en-US at the '-', giving de and en. The result need not be a language the table has; it
// gives for example an unlisted it for it_IT, and startLanguage decides.
std::string languageCodeOf(std::string_view localeName) {
    // Without one of these characters find_first_of gives npos, and substr then takes the whole
    // name; an empty name stays empty. The string is a copy because the next step writes into it.
    std::string code(localeName.substr(0, localeName.find_first_of("_.@-")));
    // ASCII letters are lowered by hand, so the result does not depend on the C locale in force,
    // as that of tolower would. In DE, 'D' (68) plus 32 becomes 'd' (100). Other bytes pass
    // through unchanged.
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    // C and POSIX name the standard's plain locale, which says nothing about the user's language.
    // The test has to follow both the cut and the lowering: C.UTF-8 has become c by now and POSIX
    // has become posix, and both turn into the empty string.
    return code == "c" || code == "posix" ? std::string() : code;
}

std::string systemLanguageCode() {
    // The system's name goes through the same cut as any other, so the answer is ready for
    // startLanguage: a lower-case code, or empty where the system names no language. It is a
    // string of its own and does not need the locale name to live on.
    return languageCodeOf(platform::os::systemLocaleName());
}

}  // namespace language
