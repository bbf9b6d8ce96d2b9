@echo off
rem Attaches Dravik's Explorer menu (Dravext.dll) for all files and folders.
rem Run from an elevated prompt:
rem   dravext_register.cmd [folder [language]]   install; folder holds Dravik.exe and Dravext.dll
rem                                             (default: this script's folder), language is
rem                                             ENGLISH (default) or ITALIANO
rem   dravext_register.cmd /u [folder]           remove what the install wrote
setlocal
set "CLASSID={F9A13ECA-6782-45F1-B89E-3BEB2DC2EFED}"
set "HANDLER=DravikShell"
set "MODE=install"
if /i "%~1"=="/u" (
    set "MODE=remove"
    shift
)
set "FOLDER=%~1"
if "%FOLDER%"=="" set "FOLDER=%~dp0"
if not "%FOLDER:~-1%"=="\" set "FOLDER=%FOLDER%\"
set "LANGUAGE=%~2"
if "%LANGUAGE%"=="" set "LANGUAGE=ENGLISH"
if not exist "%FOLDER%Dravext.dll" (
    echo Dravext.dll is not in %FOLDER%
    exit /b 1
)
if "%MODE%"=="remove" goto remove

regsvr32 /s "%FOLDER%Dravext.dll"
if errorlevel 1 goto failed
reg add "HKCR\*\shellex\ContextMenuHandlers\%HANDLER%" /ve /d "%CLASSID%" /f >nul
if errorlevel 1 goto failed
reg add "HKCR\Directory\shellex\ContextMenuHandlers\%HANDLER%" /ve /d "%CLASSID%" /f >nul
if errorlevel 1 goto failed
reg add "HKCR\Dravik\DefaultIcon" /ve /d "%FOLDER%Dravik.exe,0" /f >nul
if errorlevel 1 goto failed
reg add "HKLM\Software\Dravik" /v Lingua /d "%LANGUAGE%" /f >nul
if errorlevel 1 goto failed
echo Dravik's Explorer menu is installed.
exit /b 0

:remove
reg delete "HKCR\*\shellex\ContextMenuHandlers\%HANDLER%" /f >nul 2>&1
reg delete "HKCR\Directory\shellex\ContextMenuHandlers\%HANDLER%" /f >nul 2>&1
reg delete "HKCR\Dravik\DefaultIcon" /f >nul 2>&1
reg delete "HKLM\Software\Dravik" /v Lingua /f >nul 2>&1
regsvr32 /s /u "%FOLDER%Dravext.dll"
echo Dravik's Explorer menu is removed.
exit /b 0

:failed
echo Installing Dravik's Explorer menu failed: run this from an elevated prompt.
exit /b 1
