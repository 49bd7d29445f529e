; The Windows installer: for the current user only, so no administrator rights; a Start-menu entry, a
; desktop shortcut if asked for, Hoardex among the programs that open .txt files (never their default),
; and an uninstall entry. Built by scripts/build_windows.sh with makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0.1 -DICON=<hoardex.ico> -DFILES=<files.nsh> -DOUTFILE=<exe>
; FILES holds the File and Delete lines of every file of the zip's folder, so that the uninstaller removes only
; what was installed: a base the user keeps in the same folder, and the files beside it, stay.
;
; Silent uninstall: uninstall.exe /S /KEEPSETTINGS=yes|no (without the switch the settings stay);
; otherwise the uninstaller asks.

; 64-bit like the program, and so it runs where only 64-bit programs do (Wine without its 32-bit half).
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

Name "Hoardex"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Hoardex"
InstallDirRegKey HKCU "Software\Hoardex" "InstallDir"
BrandingText "Hoardex ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "Hoardex"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка Hoardex, просмотрщика базы шмота"
VIAddVersionKey /LANG=1049 "CompanyName" "The Hoardex developers"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Copyright (C) 2026 the Hoardex developers"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Hoardex"
!define SETTINGS_KEY "Software\Local AppWizard-Generated Applications\Hoardex"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Hoardex.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Section "Hoardex" SecProgram
    SectionIn RO
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    !define INSTALL
    !include "${FILES}"
    !undef INSTALL
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKCU "Software\Hoardex" "InstallDir" "$INSTDIR"

    CreateShortCut "$SMPROGRAMS\Hoardex.lnk" "$INSTDIR\Hoardex.exe" "" "$INSTDIR\Hoardex.exe" 0

    ; «Открыть с помощью» for .txt: listed, never made the default (the .txt key's own value is left alone).
    WriteRegStr HKCU "Software\Classes\Applications\Hoardex.exe\shell\open\command" "" '"$INSTDIR\Hoardex.exe" "%1"'
    WriteRegStr HKCU "Software\Classes\Applications\Hoardex.exe" "FriendlyAppName" "Hoardex"
    WriteRegStr HKCU "Software\Classes\Applications\Hoardex.exe\SupportedTypes" ".txt" ""
    WriteRegStr HKCU "Software\Classes\.txt\OpenWithList\Hoardex.exe" "" ""

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Hoardex"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Hoardex developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Hoardex.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Ярлык на рабочем столе" SecDesktop
    SetShellVarContext current
    CreateShortCut "$DESKTOP\Hoardex.lnk" "$INSTDIR\Hoardex.exe" "" "$INSTDIR\Hoardex.exe" 0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "Программа, её библиотеки, пример базы и руководство."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "Ярлык Hoardex на рабочем столе."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; /DESKTOP on the command line selects the desktop shortcut in a silent install too.
Function .onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/DESKTOP" $1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecDesktop} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

Var KeepSettings

Function un.onInit
    StrCpy $KeepSettings ""
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/KEEPSETTINGS=" $1
    ${IfNot} ${Errors}
        StrCpy $KeepSettings $1
    ${EndIf}
FunctionEnd

Section "Uninstall"
    SetShellVarContext current
    ${If} $KeepSettings == ""
        MessageBox MB_YESNO|MB_ICONQUESTION "Сохранить настройки Hoardex (базу по умолчанию и параметры)?$\n\
Базы и файлы рядом с ними не удаляются в любом случае." /SD IDYES IDYES keep
        StrCpy $KeepSettings "no"
        Goto decided
      keep:
        StrCpy $KeepSettings "yes"
      decided:
    ${EndIf}
    ${If} $KeepSettings == "no"
        DeleteRegKey HKCU "${SETTINGS_KEY}"
        DeleteRegKey /ifempty HKCU "Software\Local AppWizard-Generated Applications"
        ; The portable settings file, if one was made beside the program.
        Delete "$INSTDIR\Hoardex.ini"
    ${EndIf}

    ; Only the files installed: anything else in the folder (a base, its .bak, .bak-N, .hoardex-add,
    ; .hoardex-tmp, .broken) stays, and so does the folder then.
    !define UNINSTALL
    !include "${FILES}"
    !undef UNINSTALL
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR\platforms"
    RMDir "$INSTDIR\styles"
    RMDir "$INSTDIR\translations"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\Hoardex.lnk"
    Delete "$DESKTOP\Hoardex.lnk"
    DeleteRegKey HKCU "Software\Classes\Applications\Hoardex.exe"
    ; Only its own entry: the list and the .txt key hold other programs' too.
    DeleteRegKey HKCU "Software\Classes\.txt\OpenWithList\Hoardex.exe"
    DeleteRegKey HKCU "Software\Hoardex"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
