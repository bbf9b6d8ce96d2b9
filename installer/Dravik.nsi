; Dravik's setup program and uninstaller.
;
; Per user by default (the user's local programs folder and own registry classes, no administrator);
; per machine on request (Program Files and the machine's classes, elevated). Every choice is also a
; switch, so /S installs without a question:
;   Dravik-<version>-setup.exe [/S] [/CurrentUser | /AllUsers] [/Language=ENGLISH|ITALIANO] [/D=folder]
;   uninst.exe [/S] [/RemoveSettings] [/CurrentUser | /AllUsers]
; Exit codes: 0 done, 1 cancelled, 2 a wrong switch, 3 Dravik still running from the folder,
; 740 a per-machine install or removal started silently without elevation.
;
; The build passes VERSION, VERSION_MAJOR, VERSION_MINOR, VERSION_QUAD, BUILD_TEXT and PUBLISHER
; (read from core/Version.h and mainwindow/ProductInfo.h), BIN_DIR, SOURCE_DIR and OUTFILE.

Target amd64-unicode
ManifestSupportedOS all
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | VERSION_MAJOR | VERSION_MINOR | VERSION_QUAD | BUILD_TEXT | PUBLISHER
    !error "The build passes the version and the publisher (scripts/build.sh installer)"
!endif
!ifndef BIN_DIR | SOURCE_DIR | OUTFILE
    !error "The build passes BIN_DIR, SOURCE_DIR and OUTFILE (scripts/build.sh installer)"
!endif

!define CLASS_ID "{F9A13ECA-6782-45F1-B89E-3BEB2DC2EFED}"
!define HANDLER "DravikShell"
!define PROG_ID "Dravext.DravikShell"
!define FILE_TYPE "Dravik"
!define CLASSES "Software\Classes"
!define SETTINGS_KEY "Software\Dravik"
!define UNINSTALL_PARENT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_PARENT}\Dravik"
!define SHORTCUT "Dravik.lnk"
; Keys and a folder that may exist before setup runs (then they stay) or be made by it (then the
; uninstaller removes them when nothing else is left in them): a bit each in MADE_KEYS_VALUE.
!define MADE_KEYS_VALUE "SetupMadeKeys"
!define MADE_CLSID 1
!define MADE_ALL_FILES 2
!define MADE_ALL_FILES_SHELLEX 4
!define MADE_ALL_FILES_HANDLERS 8
!define MADE_DIRECTORY 16
!define MADE_DIRECTORY_SHELLEX 32
!define MADE_DIRECTORY_HANDLERS 64
!define MADE_UHA 128
!define MADE_SETTINGS 256
!define MADE_UNINSTALL_PARENT 512
!define MADE_FOLDER_PARENT 1024
!define EXIT_BAD_SWITCH 2
!define EXIT_RUNNING 3
!define EXIT_ELEVATION_REQUIRED 740

!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include MUI2.nsh

Name "Dravik ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "Dravik ${BUILD_TEXT}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "Dravik"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${BUILD_TEXT}"
VIAddVersionKey /LANG=1033 "FileDescription" "Dravik setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Var AllUsers          ; 1: per machine
Var ScopeGiven        ; 1: /AllUsers or /CurrentUser on the command line
Var FolderGiven       ; 1: /D on the command line
Var Lingua            ; the Explorer menu's language: ENGLISH or ITALIANO
Var Existing          ; the folder of an install of the same scope, or empty
Var RemoveSettings    ; uninstaller: 1 when the user's settings go too
Var MadeKeys          ; the MADE_* bits of the keys and folder that setup created
Var ScopeUserRadio
Var ScopeAllRadio
Var EnglishRadio
Var ItalianRadio

!define MUI_ICON "${SOURCE_DIR}/resources/Dravik.ico"
!define MUI_UNICON "${SOURCE_DIR}/resources/Dravik.ico"
!define MUI_ABORTWARNING

Page custom ScopePage ScopePageLeave
!define MUI_PAGE_CUSTOMFUNCTION_SHOW DirectoryPageShow
!insertmacro MUI_PAGE_DIRECTORY
Page custom LanguagePage LanguagePageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "Dravik ${VERSION} is installed. Open a .uha archive with a double-click, or start Dravik from the Start menu."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; --- Shared by setup and uninstaller ------------------------------------------------------------

; Pushes "1" when the process may write the machine's keys and Program Files.
!macro DEFINE_IS_ELEVATED PREFIX
Function ${PREFIX}IsElevated
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        Push 1
    ${Else}
        Push 0
    ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_IS_ELEVATED ""
!insertmacro DEFINE_IS_ELEVATED "un."

; A running program's file cannot be opened for writing: that tells whether Dravik (or the
; archiver it drives) runs from the folder on the stack. Asks the user to close it; aborts with
; EXIT_RUNNING when it stays open (silent: at once).
!macro DEFINE_WAIT_UNTIL_CLOSED PREFIX
Function ${PREFIX}InUse
    Exch $0
    Push $1
    ${If} ${FileExists} $0
        ClearErrors
        FileOpen $1 $0 a
        ${If} ${Errors}
            StrCpy $0 1
        ${Else}
            FileClose $1
            StrCpy $0 0
        ${EndIf}
    ${Else}
        StrCpy $0 0
    ${EndIf}
    Pop $1
    Exch $0
FunctionEnd

Function ${PREFIX}WaitUntilClosed
    Exch $0
    Push $1
    ${Do}
        Push "$0\Dravik.exe"
        Call ${PREFIX}InUse
        Pop $1
        ${If} $1 == 0
            Push "$0\UHARC.EXE"
            Call ${PREFIX}InUse
            Pop $1
        ${EndIf}
        ${IfThen} $1 == 0 ${|} ${Break} ${|}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "Dravik is running from $0.$\r$\n$\r$\nClose Dravik, then choose Retry to go on, or Cancel to stop." \
            /SD IDCANCEL IDRETRY retry
        SetErrorLevel ${EXIT_RUNNING}
        Abort "Dravik is running from $0"
        retry:
    ${Loop}
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_WAIT_UNTIL_CLOSED ""
!insertmacro DEFINE_WAIT_UNTIL_CLOSED "un."

!macro NOTE_IF_MISSING KEY BIT
    ClearErrors
    EnumRegKey $0 SHCTX "${KEY}" 0
    ${If} ${Errors}
        IntOp $MadeKeys $MadeKeys | ${BIT}
    ${EndIf}
!macroend

!macro DELETE_IF_MADE_AND_EMPTY KEY BIT
    IntOp $0 $MadeKeys & ${BIT}
    ${If} $0 != 0
        DeleteRegKey /ifempty SHCTX "${KEY}"
    ${EndIf}
!macroend

!macro NOTIFY_ASSOCIATIONS_CHANGED
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

; --- Setup ------------------------------------------------------------------------------------

; The scope's context, its default folder (an install of that scope keeps its folder) and the
; language it had, unless the command line chose them.
Function ApplyScope
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
    ReadRegStr $Existing SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $FolderGiven != 1
        ${If} $Existing != ""
            StrCpy $INSTDIR $Existing
        ${ElseIf} $AllUsers == 1
            StrCpy $INSTDIR "$PROGRAMFILES64\Dravik"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Dravik"
        ${EndIf}
    ${EndIf}
FunctionEnd

Function .onInit
    ${GetParameters} $R0
    StrCpy $AllUsers 0
    StrCpy $ScopeGiven 0
    StrCpy $FolderGiven 0
    ; /D= sets the folder before this runs, and is the only thing that does.
    ${If} $INSTDIR != ""
        StrCpy $FolderGiven 1
    ${EndIf}

    ClearErrors
    ${GetOptions} $R0 "/AllUsers" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
        StrCpy $ScopeGiven 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/CurrentUser" $R1
    ${IfNot} ${Errors}
        ${If} $AllUsers == 1
            MessageBox MB_ICONSTOP "Choose one of /AllUsers and /CurrentUser." /SD IDOK
            SetErrorLevel ${EXIT_BAD_SWITCH}
            Quit
        ${EndIf}
        StrCpy $ScopeGiven 1
    ${EndIf}

    Call ApplyScope

    ; The language: the switch, else the one this scope's install had, else English.
    ClearErrors
    ${GetOptions} $R0 "/Language=" $R1
    ${If} ${Errors}
        ReadRegStr $R1 SHCTX "${SETTINGS_KEY}" "Lingua"
        ${If} $R1 != "ENGLISH"
        ${AndIf} $R1 != "ITALIANO"
            StrCpy $R1 "ENGLISH"
        ${EndIf}
    ${EndIf}
    ${If} $R1 == "ENGLISH"
        StrCpy $Lingua "ENGLISH"
    ${ElseIf} $R1 == "ITALIANO"
        StrCpy $Lingua "ITALIANO"
    ${Else}
        MessageBox MB_ICONSTOP "/Language= takes ENGLISH or ITALIANO, not $\"$R1$\"." /SD IDOK
        SetErrorLevel ${EXIT_BAD_SWITCH}
        Quit
    ${EndIf}

    ; A per-machine install asked for on the command line needs the rights at once.
    ${If} $AllUsers == 1
        Call IsElevated
        Pop $0
        ${If} $0 != 1
            ${If} ${Silent}
                SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
                Quit
            ${EndIf}
            ClearErrors
            ExecShellWait "runas" "$EXEPATH" "/AllUsers /Language=$Lingua"
            ${If} ${Errors}
                MessageBox MB_ICONSTOP "Installing Dravik for all users needs an administrator."
                SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
            ${EndIf}
            Quit
        ${EndIf}
    ${EndIf}
FunctionEnd

Function ScopePage
    ${If} $ScopeGiven == 1
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "Who uses Dravik" "Install Dravik for yourself, or for everyone on this computer."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 24u "Dravik, its Explorer menu and the .uha file type can be set up for your account alone, or for all users of this computer."
    Pop $0
    ${NSD_CreateRadioButton} 10u 34u 100% 12u "&Only for me (no administrator needed)"
    Pop $ScopeUserRadio
    ${NSD_CreateRadioButton} 10u 52u 100% 12u "For &all users of this computer (needs an administrator)"
    Pop $ScopeAllRadio
    ${If} $AllUsers == 1
        ${NSD_Check} $ScopeAllRadio
    ${Else}
        ${NSD_Check} $ScopeUserRadio
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ScopePageLeave
    ${NSD_GetState} $ScopeAllRadio $0
    ${If} $0 == ${BST_CHECKED}
        Call IsElevated
        Pop $0
        ${If} $0 != 1
            ; Starts again elevated, past this page, and ends this copy.
            ClearErrors
            ExecShellWait "runas" "$EXEPATH" "/AllUsers /Language=$Lingua"
            ${If} ${Errors}
                MessageBox MB_ICONEXCLAMATION "Installing Dravik for all users needs an administrator."
                Abort
            ${EndIf}
            Quit
        ${EndIf}
        StrCpy $AllUsers 1
    ${Else}
        StrCpy $AllUsers 0
    ${EndIf}
    Call ApplyScope
FunctionEnd

Function DirectoryPageShow
    ${If} $Existing != ""
        !insertmacro MUI_HEADER_TEXT "Upgrade Dravik" "Dravik is installed in $Existing: setup replaces it there, or moves it to another folder."
    ${EndIf}
FunctionEnd

Function LanguagePage
    !insertmacro MUI_HEADER_TEXT "Explorer menu" "Choose the language of Dravik's commands in Explorer's right-click menu."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 24u "Right-click a file or a folder in Explorer to add it to an archive, or a .uha archive to extract it. The commands read:"
    Pop $0
    ${NSD_CreateRadioButton} 10u 34u 100% 12u "&English (Dravik: Extract Here, Dravik: Add To Archive ...)"
    Pop $EnglishRadio
    ${NSD_CreateRadioButton} 10u 52u 100% 12u "I&taliano (Dravik: Estrai Qui, Dravik: Comprimi in ...)"
    Pop $ItalianRadio
    ${If} $Lingua == "ITALIANO"
        ${NSD_Check} $ItalianRadio
    ${Else}
        ${NSD_Check} $EnglishRadio
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function LanguagePageLeave
    ${NSD_GetState} $ItalianRadio $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $Lingua "ITALIANO"
    ${Else}
        StrCpy $Lingua "ENGLISH"
    ${EndIf}
FunctionEnd

; Explorer may have the menu DLL loaded: a loaded DLL cannot be replaced but can be renamed, so
; the old one moves aside and goes at the next restart.
Function SetAsideMenuDll
    Delete "$INSTDIR\Dravext.dll"
    ${If} ${FileExists} "$INSTDIR\Dravext.dll"
        GetTempFileName $0 "$INSTDIR"
        Delete $0
        Rename "$INSTDIR\Dravext.dll" $0
        Delete /REBOOTOK $0
    ${EndIf}
FunctionEnd

Section "Dravik"
    SectionIn RO
    Push $INSTDIR
    Call WaitUntilClosed
    ${If} $AllUsers == 1
        StrCpy $R9 "/AllUsers"
    ${Else}
        StrCpy $R9 "/CurrentUser"
    ${EndIf}

    ; Installing into another folder moves the install: the old folder's uninstaller runs first
    ; (the user's settings stay).
    ${If} $Existing != ""
    ${AndIf} $Existing != $INSTDIR
        Push $Existing
        Call WaitUntilClosed
        ${If} ${FileExists} "$Existing\uninst.exe"
            DetailPrint "Removing the install in $Existing"
            ReadRegDWORD $R8 SHCTX "${UNINSTALL_KEY}" "${MADE_KEYS_VALUE}"
            ExecWait '"$Existing\uninst.exe" /S $R9 _?=$Existing'
            ; Run in place, the uninstaller cannot remove itself, its folder, nor so the parent
            ; that an earlier setup made for it.
            Delete "$Existing\uninst.exe"
            RMDir "$Existing"
            IntOp $R8 $R8 & ${MADE_FOLDER_PARENT}
            ${If} $R8 != 0
                ${GetParent} "$Existing" $R8
                RMDir $R8
            ${EndIf}
        ${EndIf}
    ${EndIf}

    ; What exists already stays at uninstall; what an earlier install made is still its to remove.
    ReadRegDWORD $MadeKeys SHCTX "${UNINSTALL_KEY}" "${MADE_KEYS_VALUE}"
    IntOp $MadeKeys $MadeKeys + 0
    !insertmacro NOTE_IF_MISSING "${CLASSES}\CLSID" ${MADE_CLSID}
    !insertmacro NOTE_IF_MISSING "${CLASSES}\*" ${MADE_ALL_FILES}
    !insertmacro NOTE_IF_MISSING "${CLASSES}\*\shellex" ${MADE_ALL_FILES_SHELLEX}
    !insertmacro NOTE_IF_MISSING "${CLASSES}\*\shellex\ContextMenuHandlers" ${MADE_ALL_FILES_HANDLERS}
    !insertmacro NOTE_IF_MISSING "${CLASSES}\Directory" ${MADE_DIRECTORY}
    !insertmacro NOTE_IF_MISSING "${CLASSES}\Directory\shellex" ${MADE_DIRECTORY_SHELLEX}
    !insertmacro NOTE_IF_MISSING "${CLASSES}\Directory\shellex\ContextMenuHandlers" ${MADE_DIRECTORY_HANDLERS}
    !insertmacro NOTE_IF_MISSING "${CLASSES}\.uha" ${MADE_UHA}
    !insertmacro NOTE_IF_MISSING "${SETTINGS_KEY}" ${MADE_SETTINGS}
    !insertmacro NOTE_IF_MISSING "${UNINSTALL_PARENT}" ${MADE_UNINSTALL_PARENT}
    ${GetParent} "$INSTDIR" $0
    ${IfNot} ${FileExists} "$0\*.*"
        IntOp $MadeKeys $MadeKeys | ${MADE_FOLDER_PARENT}
    ${EndIf}

    SetOutPath "$INSTDIR"
    Call SetAsideMenuDll
    File "${BIN_DIR}/Dravik.exe"
    File "${BIN_DIR}/Dravext.dll"
    File "${BIN_DIR}/UHARC.EXE"
    File "${BIN_DIR}/UHARC.DOC"
    File "${BIN_DIR}/RunUHArc.bat"
    WriteUninstaller "$INSTDIR\uninst.exe"

    ; The menu's COM class, as Dravext's DllRegisterServer writes it, in the scope's own classes.
    WriteRegStr SHCTX "${CLASSES}\CLSID\${CLASS_ID}" "" ""
    WriteRegStr SHCTX "${CLASSES}\CLSID\${CLASS_ID}\InprocServer32" "" "$INSTDIR\Dravext.dll"
    WriteRegStr SHCTX "${CLASSES}\CLSID\${CLASS_ID}\InprocServer32" "ThreadingModel" "Apartment"
    WriteRegStr SHCTX "${CLASSES}\CLSID\${CLASS_ID}\ProgID" "" "${PROG_ID}"
    WriteRegStr SHCTX "${CLASSES}\${PROG_ID}" "" ""
    WriteRegStr SHCTX "${CLASSES}\${PROG_ID}\Clsid" "" "${CLASS_ID}"
    ; Attached to Explorer's menu of every file and every folder.
    WriteRegStr SHCTX "${CLASSES}\*\shellex\ContextMenuHandlers\${HANDLER}" "" "${CLASS_ID}"
    WriteRegStr SHCTX "${CLASSES}\Directory\shellex\ContextMenuHandlers\${HANDLER}" "" "${CLASS_ID}"
    ; The .uha type: Dravik's icon (where the menu finds Dravik too) and a double-click opens it.
    ; A type that another program had is kept, to come back when Dravik goes.
    ReadRegStr $0 SHCTX "${CLASSES}\.uha" ""
    ${If} $0 != ""
    ${AndIf} $0 != "${FILE_TYPE}"
        WriteRegStr SHCTX "${CLASSES}\.uha" "Dravik.Previous" $0
    ${EndIf}
    WriteRegStr SHCTX "${CLASSES}\.uha" "" "${FILE_TYPE}"
    WriteRegStr SHCTX "${CLASSES}\${FILE_TYPE}" "" "UHA archive"
    WriteRegStr SHCTX "${CLASSES}\${FILE_TYPE}\DefaultIcon" "" "$INSTDIR\Dravik.exe,0"
    WriteRegStr SHCTX "${CLASSES}\${FILE_TYPE}\shell\open\command" "" '"$INSTDIR\Dravik.exe" "%1"'
    WriteRegStr SHCTX "${SETTINGS_KEY}" "Lingua" $Lingua

    CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\Dravik.exe" "" "$INSTDIR\Dravik.exe" 0 \
        SW_SHOWNORMAL "" "Dravik archive manager"

    ; The entry in the list of installed programs.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Dravik"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Dravik.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninst.exe" $R9'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninst.exe" /S $R9'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "${MADE_KEYS_VALUE}" $MadeKeys
    ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0

    !insertmacro NOTIFY_ASSOCIATIONS_CHANGED
SectionEnd

; --- Uninstaller ------------------------------------------------------------------------------

Function un.onInit
    ${GetParameters} $R0
    StrCpy $AllUsers ""
    StrCpy $RemoveSettings 0
    ClearErrors
    ${GetOptions} $R0 "/AllUsers" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/CurrentUser" $R1
    ${IfNot} ${Errors}
        ${If} $AllUsers == 1
            MessageBox MB_ICONSTOP "Choose one of /AllUsers and /CurrentUser." /SD IDOK
            SetErrorLevel ${EXIT_BAD_SWITCH}
            Quit
        ${EndIf}
        StrCpy $AllUsers 0
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/RemoveSettings" $R1
    ${IfNot} ${Errors}
        StrCpy $RemoveSettings 1
    ${EndIf}
    ; Without a switch: the machine's install when the machine's entry names this folder.
    ${If} $AllUsers == ""
        ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $0 != ""
        ${AndIf} $0 == $INSTDIR
            StrCpy $AllUsers 1
        ${Else}
            StrCpy $AllUsers 0
        ${EndIf}
    ${EndIf}

    ${If} $AllUsers == 1
        SetShellVarContext all
        Call un.IsElevated
        Pop $0
        ${If} $0 != 1
            ${If} ${Silent}
                SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
                Quit
            ${EndIf}
            ${If} $RemoveSettings == 1
                StrCpy $R1 "/RemoveSettings"
            ${Else}
                StrCpy $R1 ""
            ${EndIf}
            ClearErrors
            ExecShellWait "runas" "$EXEPATH" "/AllUsers $R1 _?=$INSTDIR"
            ${If} ${Errors}
                MessageBox MB_ICONSTOP "Removing Dravik for all users needs an administrator."
                SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
            ${EndIf}
            Quit
        ${EndIf}
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd

; Pushes 1 when the user's settings key holds more than the menu language setup wrote.
Function un.HasUserSettings
    ClearErrors
    EnumRegKey $0 HKCU "${SETTINGS_KEY}" 0
    ${If} $0 != ""
        Push 1
        Return
    ${EndIf}
    EnumRegValue $0 HKCU "${SETTINGS_KEY}" 0
    ${If} $0 == "Lingua"
        EnumRegValue $0 HKCU "${SETTINGS_KEY}" 1
    ${EndIf}
    ${If} $0 != ""
        Push 1
    ${Else}
        Push 0
    ${EndIf}
FunctionEnd

Section "Uninstall"
    Push $INSTDIR
    Call un.WaitUntilClosed
    ReadRegDWORD $MadeKeys SHCTX "${UNINSTALL_KEY}" "${MADE_KEYS_VALUE}"
    IntOp $MadeKeys $MadeKeys + 0

    ${If} $RemoveSettings != 1
        Call un.HasUserSettings
        Pop $0
        ${If} $0 == 1
            MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
                "Remove your Dravik settings as well (window layout, recent archives, compression defaults)?" \
                /SD IDNO IDNO keep_settings
            StrCpy $RemoveSettings 1
            keep_settings:
        ${EndIf}
    ${EndIf}

    Delete "$INSTDIR\Dravik.exe"
    Delete /REBOOTOK "$INSTDIR\Dravext.dll"
    Delete "$INSTDIR\UHARC.EXE"
    Delete "$INSTDIR\UHARC.DOC"
    Delete "$INSTDIR\RunUHArc.bat"
    Delete "$INSTDIR\uninst.exe"
    RMDir /REBOOTOK "$INSTDIR"
    IntOp $0 $MadeKeys & ${MADE_FOLDER_PARENT}
    ${If} $0 != 0
        ${GetParent} "$INSTDIR" $0
        RMDir $0
    ${EndIf}
    Delete "$SMPROGRAMS\${SHORTCUT}"

    ; Each key setup wrote, then the parents it made, these only when nothing else is in them.
    DeleteRegKey SHCTX "${CLASSES}\CLSID\${CLASS_ID}"
    !insertmacro DELETE_IF_MADE_AND_EMPTY "${CLASSES}\CLSID" ${MADE_CLSID}
    DeleteRegKey SHCTX "${CLASSES}\${PROG_ID}"
    DeleteRegKey SHCTX "${CLASSES}\*\shellex\ContextMenuHandlers\${HANDLER}"
    !insertmacro DELETE_IF_MADE_AND_EMPTY "${CLASSES}\*\shellex\ContextMenuHandlers" ${MADE_ALL_FILES_HANDLERS}
    !insertmacro DELETE_IF_MADE_AND_EMPTY "${CLASSES}\*\shellex" ${MADE_ALL_FILES_SHELLEX}
    !insertmacro DELETE_IF_MADE_AND_EMPTY "${CLASSES}\*" ${MADE_ALL_FILES}
    DeleteRegKey SHCTX "${CLASSES}\Directory\shellex\ContextMenuHandlers\${HANDLER}"
    !insertmacro DELETE_IF_MADE_AND_EMPTY "${CLASSES}\Directory\shellex\ContextMenuHandlers" ${MADE_DIRECTORY_HANDLERS}
    !insertmacro DELETE_IF_MADE_AND_EMPTY "${CLASSES}\Directory\shellex" ${MADE_DIRECTORY_SHELLEX}
    !insertmacro DELETE_IF_MADE_AND_EMPTY "${CLASSES}\Directory" ${MADE_DIRECTORY}
    DeleteRegKey SHCTX "${CLASSES}\${FILE_TYPE}"
    ; .uha goes back to the type it had before, if it still opens with Dravik.
    ReadRegStr $0 SHCTX "${CLASSES}\.uha" ""
    ${If} $0 == "${FILE_TYPE}"
        ReadRegStr $1 SHCTX "${CLASSES}\.uha" "Dravik.Previous"
        ${If} $1 != ""
            WriteRegStr SHCTX "${CLASSES}\.uha" "" $1
        ${Else}
            DeleteRegValue SHCTX "${CLASSES}\.uha" ""
        ${EndIf}
    ${EndIf}
    DeleteRegValue SHCTX "${CLASSES}\.uha" "Dravik.Previous"
    !insertmacro DELETE_IF_MADE_AND_EMPTY "${CLASSES}\.uha" ${MADE_UHA}

    DeleteRegValue SHCTX "${SETTINGS_KEY}" "Lingua"
    !insertmacro DELETE_IF_MADE_AND_EMPTY "${SETTINGS_KEY}" ${MADE_SETTINGS}
    ${If} $RemoveSettings == 1
        DeleteRegKey HKCU "${SETTINGS_KEY}"
    ${EndIf}

    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    !insertmacro DELETE_IF_MADE_AND_EMPTY "${UNINSTALL_PARENT}" ${MADE_UNINSTALL_PARENT}

    !insertmacro NOTIFY_ASSOCIATIONS_CHANGED
SectionEnd
