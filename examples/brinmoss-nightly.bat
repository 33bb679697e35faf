@echo off
rem The nightly scoreboard run, for Task Scheduler: changes to the door's
rem folder (the first argument; with none, the folder of this file), runs
rem the brinmoss.exe beside this file there with --verbose --no-wait and
rem the arguments after the folder (options such as --config TOP10.CFG
rem --top 10 --sort score, or --html C:\BBS\WWW\scores.html), writes
rem its transcript and --verbose lines to brinmoss.log there anew, and
rem returns its exit status. A folder that cannot be entered returns 76
rem (Path not found) and runs nothing.
rem cmd splits arguments at = as at spaces: --top=10 arrives as --top 10,
rem which brinmoss reads alike; quote a value that holds = , or ;.
setlocal
if "%~1"=="" (set "door=%~dp0") else (set "door=%~1")
if not exist "%door%\" exit /b 76
set options=
:option
shift
if "%~1"=="" goto run
set options=%options% %1
goto option
:run
cd /d "%door%"
"%~dp0brinmoss.exe" --verbose --no-wait%options% >brinmoss.log 2>&1
exit /b %ERRORLEVEL%
