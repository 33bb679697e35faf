@echo off
rem The nightly scoreboard run, for Task Scheduler: changes to the door's
rem folder (the one argument; with none, the folder of this file), runs
rem the brinmoss.exe beside this file there with --verbose --no-wait,
rem writes its transcript and --verbose lines to brinmoss.log there anew,
rem and returns its exit status. Each night it also writes one line to
rem brinmoss-nightly.log beside this file: the folder and the status, so
rem that a folder that cannot be entered (status 76, Path not found, and
rem nothing run) says which folder it was.
setlocal
if "%~1"=="" (set "door=%~dp0") else (set "door=%~1")
set "log=%~dp0brinmoss-nightly.log"
if not exist "%door%\" goto nofolder
cd /d "%door%"
"%~dp0brinmoss.exe" --verbose --no-wait >brinmoss.log 2>&1
set "status=%ERRORLEVEL%"
>"%log%" echo %date% %time% status %status% in "%door%"; its transcript is brinmoss.log there
exit /b %status%
:nofolder
>"%log%" echo %date% %time% status 76: the door's folder "%door%" is not there; nothing was run
exit /b 76
