; The Windows setup program: the files of quillognt-windows.zip, installed for all users
; (with administrator rights) or for the current user, with a Start-menu entry, an entry in
; the system's list of installed programs and a place in "Open with" for .log files.
; tools/windows-installer defines what this script reads:
;   SETTINGS  installer-settings.nsh of the window's build (version, maker, author, address)
;   FILES     File lines for every file of the zip;  UNFILES  Delete lines for them;
;   PROGRAMS  a ProgramInUse line for every program (.exe, .com) of the zip;
;   UNDIRS    RMDir lines for the zip's folders, deepest first
;   SIZE_KB   the size of those files;  ICON  the program's icon;  OUTFILE  the setup's name

Unicode true
; The programs are 64-bit, so the setup is too: a 32-bit Windows refuses to start it.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel highest
; A file that cannot be written (the program still running) stops the setup; it is never
; skipped, so a setup that ends well has written every file.
AllowSkipFiles off

!include "${SETTINGS}"

!define APP "QuilLogNT"
!define WINDOW_EXE "quillognt.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
; "Open with" offers the program for .log through a file type of its own and the
; Applications entry; the default program of .log (a text file on Windows) stays untouched.
!define PROGID "QuilLogNT.LogFile"
!define APP_KEY "Software\Classes\Applications\${WINDOW_EXE}"
!define LOG_OPENWITH_KEY "Software\Classes\.log\OpenWithProgids"
!define SHORTCUT "${APP}.lnk"

Name "${APP}"
OutFile "${OUTFILE}"
BrandingText "${APP} ${VERSION}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${APP}"
; An installed copy is found through its uninstall entry: its folder and its mode win.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINST_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINST_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
; The uninstaller takes its mode from where it was installed, not from the user's rights.
!define MULTIUSER_NOUNINSTALL
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_NOAUTOCLOSE
; Both ticked; a silent setup shows no page, so it starts nothing.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunProgram
; The read-me in the setup's language, which leads on to the whole guide, README.txt.
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\$(ReadmeFile)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The window's four languages; Windows' own language picks one, English for any other.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Spanish"

LangString ReadmeFile ${LANG_ENGLISH} "README.txt"
LangString ReadmeFile ${LANG_GERMAN} "LIESMICH.txt"
LangString ReadmeFile ${LANG_FRENCH} "LISEZMOI.txt"
LangString ReadmeFile ${LANG_SPANISH} "LEAME.txt"

LangString SecProgramName ${LANG_ENGLISH} "QuilLogNT (window and command line)"
LangString SecProgramName ${LANG_GERMAN} "QuilLogNT (Fenster und Befehlszeile)"
LangString SecProgramName ${LANG_FRENCH} "QuilLogNT (fenêtre et ligne de commande)"
LangString SecProgramName ${LANG_SPANISH} "QuilLogNT (ventana y línea de órdenes)"

LangString SecDesktopName ${LANG_ENGLISH} "Desktop shortcut"
LangString SecDesktopName ${LANG_GERMAN} "Verknüpfung auf dem Desktop"
LangString SecDesktopName ${LANG_FRENCH} "Raccourci sur le bureau"
LangString SecDesktopName ${LANG_SPANISH} "Acceso directo en el escritorio"

LangString ShortcutComment ${LANG_ENGLISH} "Converts logger files into tables"
LangString ShortcutComment ${LANG_GERMAN} "Wandelt Loggerdateien in Tabellen um"
LangString ShortcutComment ${LANG_FRENCH} "Convertit les fichiers d'enregistreur en tableaux"
LangString ShortcutComment ${LANG_SPANISH} "Convierte archivos de registrador en tablas"

LangString LogFileType ${LANG_ENGLISH} "Logger file"
LangString LogFileType ${LANG_GERMAN} "Loggerdatei"
LangString LogFileType ${LANG_FRENCH} "Fichier d'enregistreur"
LangString LogFileType ${LANG_SPANISH} "Archivo de registrador"

LangString Needs64Bit ${LANG_ENGLISH} "QuilLogNT needs a 64-bit Windows. This Windows is 32-bit, so nothing has been installed."
LangString Needs64Bit ${LANG_GERMAN} "QuilLogNT braucht ein 64-Bit-Windows. Dieses Windows ist 32-bittig, daher wurde nichts installiert."
LangString Needs64Bit ${LANG_FRENCH} "QuilLogNT a besoin d'un Windows 64 bits. Ce Windows est en 32 bits ; rien n'a été installé."
LangString Needs64Bit ${LANG_SPANISH} "QuilLogNT necesita un Windows de 64 bits. Este Windows es de 32 bits, así que no se ha instalado nada."

LangString RemovingOld ${LANG_ENGLISH} "Removing the installed version from $0"
LangString RemovingOld ${LANG_GERMAN} "Die installierte Version wird aus $0 entfernt"
LangString RemovingOld ${LANG_FRENCH} "Suppression de la version installée dans $0"
LangString RemovingOld ${LANG_SPANISH} "Eliminando la versión instalada de $0"

LangString RemovingOldFailed ${LANG_ENGLISH} "The installed version in $0 could not be removed (code $1). Close QuilLogNT and run the setup again."
LangString RemovingOldFailed ${LANG_GERMAN} "Die installierte Version in $0 ließ sich nicht entfernen (Code $1). Schließen Sie QuilLogNT und starten Sie das Setup erneut."
LangString RemovingOldFailed ${LANG_FRENCH} "La version installée dans $0 n'a pas pu être supprimée (code $1). Fermez QuilLogNT et relancez l'installation."
LangString RemovingOldFailed ${LANG_SPANISH} "No se pudo eliminar la versión instalada en $0 (código $1). Cierre QuilLogNT y vuelva a ejecutar la instalación."

LangString UninstallNeedsAdmin ${LANG_ENGLISH} "QuilLogNT was installed for all users. Only an administrator can remove it."
LangString UninstallNeedsAdmin ${LANG_GERMAN} "QuilLogNT wurde für alle Benutzer installiert. Nur ein Administrator kann es entfernen."
LangString UninstallNeedsAdmin ${LANG_FRENCH} "QuilLogNT a été installé pour tous les utilisateurs. Seul un administrateur peut le supprimer."
LangString UninstallNeedsAdmin ${LANG_SPANISH} "QuilLogNT se instaló para todos los usuarios. Solo un administrador puede eliminarlo."

LangString FilesInUse ${LANG_ENGLISH} "Some files of QuilLogNT in $INSTDIR could not be removed; QuilLogNT may still be running. Close it and remove QuilLogNT again."
LangString FilesInUse ${LANG_GERMAN} "Einige Dateien von QuilLogNT in $INSTDIR ließen sich nicht entfernen; QuilLogNT läuft vielleicht noch. Schließen Sie es und entfernen Sie QuilLogNT erneut."
LangString FilesInUse ${LANG_FRENCH} "Certains fichiers de QuilLogNT dans $INSTDIR n'ont pas pu être supprimés ; QuilLogNT est peut-être encore ouvert. Fermez-le et supprimez QuilLogNT à nouveau."
LangString FilesInUse ${LANG_SPANISH} "Algunos archivos de QuilLogNT en $INSTDIR no se pudieron eliminar; puede que QuilLogNT siga abierto. Ciérrelo y vuelva a eliminar QuilLogNT."

; $R9: the programs that are open, one full path a line. The buttons by the names Windows
; gives them in each language.
LangString UninstallRunning ${LANG_ENGLISH} "QuilLogNT cannot be removed while it is running. These of its programs are open:$R9$\r$\n$\r$\nClose them (every QuilLogNT window, and the command prompts running its programs) and choose Retry, or choose Cancel to leave QuilLogNT installed as it is."
LangString UninstallRunning ${LANG_GERMAN} "QuilLogNT kann nicht entfernt werden, solange es läuft. Diese seiner Programme sind geöffnet:$R9$\r$\n$\r$\nSchließen Sie sie (jedes QuilLogNT-Fenster und die Eingabeaufforderungen, in denen seine Programme laufen) und wählen Sie „Wiederholen“, oder wählen Sie „Abbrechen“, damit QuilLogNT unverändert installiert bleibt."
LangString UninstallRunning ${LANG_FRENCH} "QuilLogNT ne peut pas être supprimé tant qu'il est ouvert. Ces programmes de QuilLogNT sont ouverts :$R9$\r$\n$\r$\nFermez-les (chaque fenêtre de QuilLogNT et les invites de commandes qui exécutent ses programmes) puis choisissez « Réessayer », ou choisissez « Annuler » pour laisser QuilLogNT installé tel quel."
LangString UninstallRunning ${LANG_SPANISH} "No se puede eliminar QuilLogNT mientras se está ejecutando. Estos programas suyos están abiertos:$R9$\r$\n$\r$\nCiérrelos (todas las ventanas de QuilLogNT y los símbolos del sistema que ejecutan sus programas) y elija «Reintentar», o elija «Cancelar» para dejar QuilLogNT instalado tal como está."

LangString SetupRunning ${LANG_ENGLISH} "QuilLogNT cannot be installed while it is running. These of its programs are open:$R9$\r$\n$\r$\nClose them (every QuilLogNT window, and the command prompts running its programs) and choose Retry, or choose Cancel to stop the setup; the installed version stays as it is."
LangString SetupRunning ${LANG_GERMAN} "QuilLogNT kann nicht installiert werden, solange es läuft. Diese seiner Programme sind geöffnet:$R9$\r$\n$\r$\nSchließen Sie sie (jedes QuilLogNT-Fenster und die Eingabeaufforderungen, in denen seine Programme laufen) und wählen Sie „Wiederholen“, oder wählen Sie „Abbrechen“, um das Setup zu beenden; die installierte Version bleibt, wie sie ist."
LangString SetupRunning ${LANG_FRENCH} "QuilLogNT ne peut pas être installé tant qu'il est ouvert. Ces programmes de QuilLogNT sont ouverts :$R9$\r$\n$\r$\nFermez-les (chaque fenêtre de QuilLogNT et les invites de commandes qui exécutent ses programmes) puis choisissez « Réessayer », ou choisissez « Annuler » pour arrêter l'installation ; la version installée reste telle quelle."
LangString SetupRunning ${LANG_SPANISH} "No se puede instalar QuilLogNT mientras se está ejecutando. Estos programas suyos están abiertos:$R9$\r$\n$\r$\nCiérrelos (todas las ventanas de QuilLogNT y los símbolos del sistema que ejecutan sus programas) y elija «Reintentar», o elija «Cancelar» para detener la instalación; la versión instalada se queda tal como está."

LangString UserFilesStay ${LANG_ENGLISH} "QuilLogNT has been removed. The folder $INSTDIR still holds files that QuilLogNT did not install (your own files); they and the folder stay."
LangString UserFilesStay ${LANG_GERMAN} "QuilLogNT wurde entfernt. Der Ordner $INSTDIR enthält noch Dateien, die QuilLogNT nicht installiert hat (Ihre eigenen Dateien); sie und der Ordner bleiben erhalten."
LangString UserFilesStay ${LANG_FRENCH} "QuilLogNT a été supprimé. Le dossier $INSTDIR contient encore des fichiers que QuilLogNT n'a pas installés (vos propres fichiers) ; ils sont conservés, ainsi que le dossier."
LangString UserFilesStay ${LANG_SPANISH} "QuilLogNT se ha eliminado. La carpeta $INSTDIR aún contiene archivos que QuilLogNT no instaló (sus propios archivos); se conservan, igual que la carpeta."

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APP}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${APP} ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "(C) ${YEAR} ${AUTHOR}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "quillognt-setup-${VERSION}.exe"

; The system's Explorer windows and "Open with" lists read the file types anew.
!macro NotifyAssociationsChanged
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

; A program of QuilLogNT that is running cannot be removed or replaced, and a setup or an
; uninstaller that went ahead would stop halfway: some files gone, the shortcuts and the
; entries left, leading to a program that cannot work. So both look for running copies
; before they change anything. Windows refuses to open a running program's file for
; writing (a sharing violation), which finds every copy, whoever started it and from
; wherever; no list of processes is needed.
!macro ProgramInUse NAME
    StrCpy $R3 "$R0\${NAME}"
    ${If} ${FileExists} $R3
        System::Call 'kernel32::CreateFileW(w R3, i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p.R1 ?e'
        Pop $R2
        ${If} $R1 P<> -1
            System::Call 'kernel32::CloseHandle(p R1)'
        ${ElseIf} $R2 <> 2  ; gone since FileExists: nothing to wait for
            StrCpy $R9 "$R9$\r$\n$R3"
        ${EndIf}
    ${EndIf}
!macroend

; FOLDER on the stack -> the programs of it in use, each on a line of its own, or "".
!macro FindRunning UN
Function ${UN}FindRunning
    Exch $R0
    Push $R1
    Push $R2
    Push $R3
    Push $R9
    StrCpy $R9 ""
    !include "${PROGRAMS}"
    StrCpy $R0 $R9
    Pop $R9
    Pop $R3
    Pop $R2
    Pop $R1
    Exch $R0
FunctionEnd
!macroend
!insertmacro FindRunning ""
!insertmacro FindRunning "un."

; Asks until no program is open any more (Retry) or the user gives up (Cancel, and a silent
; run at once), which ends the run with exit status 1 before anything is changed.
!macro WaitUntilClosed UN FOLDER OTHER_FOLDER MESSAGE
    ${Do}
        Push "${FOLDER}"
        Call ${UN}FindRunning
        Pop $R9
        ${If} "${OTHER_FOLDER}" != ""
        ${AndIf} "${OTHER_FOLDER}" != "${FOLDER}"
            Push "${OTHER_FOLDER}"
            Call ${UN}FindRunning
            Pop $R8
            StrCpy $R9 "$R9$R8"
        ${EndIf}
        ${IfThen} $R9 == "" ${|} ${Break} ${|}
        DetailPrint "${MESSAGE}"
        ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${MESSAGE}" /SD IDCANCEL IDCANCEL`
            SetErrorLevel 1
            Quit
        ${EndIf}
    ${Loop}
!macroend

; An installed copy (an older or the same version) goes first, through its own
; uninstaller, so no file of it that this version lacks stays behind. It runs in place
; (_?=) so the setup waits for it; it cannot delete itself there, so the setup does.
Function RemoveInstalled
    ReadRegStr $0 SHCTX "${UNINST_KEY}" "InstallLocation"
    ${If} $0 == ""
    ${OrIfNot} ${FileExists} "$0\${UNINSTALLER}"
        Return
    ${EndIf}
    DetailPrint "$(RemovingOld)"
    ClearErrors
    ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
        MessageBox MB_OK|MB_ICONSTOP "$(RemovingOldFailed)" /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"
FunctionEnd

Section "!$(SecProgramName)" SecProgram
    SectionIn RO
    ; The installed copy's folder, and the one this setup writes into when /D= names another.
    ReadRegStr $0 SHCTX "${UNINST_KEY}" "InstallLocation"
    !insertmacro WaitUntilClosed "" "$INSTDIR" "$0" "$(SetupRunning)"
    Call RemoveInstalled

    !include "${FILES}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ; The shortcut starts the window in the install folder.
    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${WINDOW_EXE}" "" \
        "$INSTDIR\${WINDOW_EXE}" 0 SW_SHOWNORMAL "" "$(ShortcutComment)"

    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${APP}"
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegDWORD SHCTX "${UNINST_KEY}" "VersionMajor" ${VERSION_MAJOR}
    WriteRegDWORD SHCTX "${UNINST_KEY}" "VersionMinor" ${VERSION_MINOR}
    WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${MAKER}"
    WriteRegStr SHCTX "${UNINST_KEY}" "URLInfoAbout" "https://${URL}"
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" '"$INSTDIR\${WINDOW_EXE}",0'
    WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1

    WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "$(LogFileType)"
    WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" '"$INSTDIR\${WINDOW_EXE}",0'
    WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\${WINDOW_EXE}" "%1"'
    WriteRegNone SHCTX "${LOG_OPENWITH_KEY}" "${PROGID}"
    WriteRegStr SHCTX "${APP_KEY}" "FriendlyAppName" "${APP}"
    WriteRegStr SHCTX "${APP_KEY}\SupportedTypes" ".log" ""
    WriteRegStr SHCTX "${APP_KEY}\shell\open\command" "" '"$INSTDIR\${WINDOW_EXE}" "%1"'
    !insertmacro NotifyAssociationsChanged
SectionEnd

Section /o "$(SecDesktopName)" SecDesktop
    SetOutPath "$INSTDIR"
    CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${WINDOW_EXE}" "" \
        "$INSTDIR\${WINDOW_EXE}" 0 SW_SHOWNORMAL "" "$(ShortcutComment)"
SectionEnd

Var GivenFolder

; Started in its folder, as the shortcuts start it.
Function RunProgram
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\${WINDOW_EXE}"'
FunctionEnd

Function .onInit
    ; Only a 32-bit setup could ever say this; kept so a build for x86 says it clearly.
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "$(Needs64Bit)" /SD IDOK
        SetErrorLevel 1
        Quit
    ${EndIf}
    ; MultiUser sets its own default folder; a folder given with /D= wins over it.
    StrCpy $GivenFolder $INSTDIR
    !insertmacro MULTIUSER_INIT
    ${If} $GivenFolder != ""
        StrCpy $INSTDIR $GivenFolder
    ${EndIf}
    ; An upgrade keeps a desktop shortcut that is there; /DesktopShortcut asks for one.
    ${GetParameters} $R1
    ClearErrors
    ${GetOptions} $R1 "/DesktopShortcut" $R2
    ${IfNot} ${Errors}
    ${OrIf} ${FileExists} "$DESKTOP\${SHORTCUT}"
        SectionSetFlags ${SecDesktop} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

Function un.onInit
    ; Installed for all users if the machine-wide entry names this folder.
    ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        UserInfo::GetAccountType
        Pop $1
        ${If} $1 != "Admin"
            MessageBox MB_OK|MB_ICONSTOP "$(UninstallNeedsAdmin)" /SD IDOK
            SetErrorLevel 740
            Quit
        ${EndIf}
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd

Section "Uninstall"
    !insertmacro WaitUntilClosed "un." "$INSTDIR" "" "$(UninstallRunning)"
    ClearErrors
    !include "${UNFILES}"
    ; A file still in use (a program started since the look above, or a file some other
    ; program holds open) stays; the entries that lead to it stay too, so the uninstaller
    ; can be run again once it is closed.
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(FilesInUse)" /SD IDOK
        SetErrorLevel 1
        Abort
    ${EndIf}
    ; A folder with a file of the user's stays.
    !include "${UNDIRS}"
    Delete "$INSTDIR\${UNINSTALLER}"
    Delete "$SMPROGRAMS\${SHORTCUT}"
    Delete "$DESKTOP\${SHORTCUT}"

    DeleteRegKey SHCTX "${UNINST_KEY}"
    DeleteRegKey SHCTX "Software\Classes\${PROGID}"
    DeleteRegKey SHCTX "${APP_KEY}"
    DeleteRegValue SHCTX "${LOG_OPENWITH_KEY}" "${PROGID}"
    ; The keys of .log go only if nothing else is in them.
    DeleteRegKey /ifempty SHCTX "${LOG_OPENWITH_KEY}"
    DeleteRegKey /ifempty SHCTX "Software\Classes\.log"
    !insertmacro NotifyAssociationsChanged

    ; Not /r: files the user made in the folder are not ours to delete.
    RMDir "$INSTDIR"
    ; An uninstaller run in place (_?=, as a setup runs it) cannot delete itself: that file
    ; is no file of the user's.
    StrCpy $2 ""
    ClearErrors
    FindFirst $0 $1 "$INSTDIR\*.*"
    ${DoUntil} ${Errors}
        ${If} $1 != "."
        ${AndIf} $1 != ".."
        ${AndIf} $1 != "${UNINSTALLER}"
            StrCpy $2 "user files"
        ${EndIf}
        FindNext $0 $1
    ${Loop}
    FindClose $0
    ${If} $2 != ""
        DetailPrint "$(UserFilesStay)"
        MessageBox MB_OK|MB_ICONINFORMATION "$(UserFilesStay)" /SD IDOK
    ${EndIf}
SectionEnd
