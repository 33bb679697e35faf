@echo off
rem The nightly scoreboard run, for Task Scheduler: changes to the door's
rem folder (the first argument; with none, the folder of this file), runs
rem the brinmoss.exe beside this file there with --verbose --no-wait and
rem the arguments after the folder (options such as --config TOP10.CFG
rem --top 10 --sort score, or --html C:\BBS\WWW\scores.html), writes
rem its transcript and --verbose lines to brinmoss.log there anew, and
rem returns its exit status. Each night it also writes one line to
rem brinmoss-nightly.log beside this file: the folder and the status, so
rem that a folder that cannot be entered (status 76, Path not found, and
rem nothing run) says which folder it was.
rem cmd splits arguments at = as at spaces: --top=10 arrives as --top 10,
rem which brinmoss reads alike; quote a value that holds = , or ;.
setlocal
set "here=%~dp0"
if "%~1"=="" (set "door=%here%") else (set "door=%~1")
set "log=%here%brinmoss-nightly.log"
if not exist "%door%\" goto nofolder
set options=
:option
shift
if "%~1"=="" goto run
set options=%options% %1
goto option
:run
cd /d "%door%"
"%here%brinmoss.exe" --verbose --no-wait%options% >brinmoss.log 2>&1
set "status=%ERRORLEVEL%"
>"%log%" echo %date% %time% status %status% in "%door%"; its transcript is brinmoss.log there
exit /b %status%
:nofolder
>"%log%" echo %date% %time% status 76: the door's folder "%door%" is not there; nothing was run
exit /b 76
