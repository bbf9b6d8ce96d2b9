@echo off
rem The UHARC console: a command prompt in the folder of UHARC.EXE, with its usage.
cd /d "%~dp0"
title UHARC Console
echo.
echo  UHARC ^<command^> [switches] ^<archive^> [files...] [@listfile]
echo  Commands: a add, m move, x extract, e extract without paths, t test, l list
echo  Type UHARC alone for every switch; the manual is UHARC.DOC in this folder.
echo.
cmd /k
