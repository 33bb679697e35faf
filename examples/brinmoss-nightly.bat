@echo off
rem The nightly scoreboard run, for Task Scheduler: changes to the door's
rem folder (the one argument; with none, the folder of this file), runs
rem the brinmoss.exe beside this file there with --verbose --no-wait,
rem writes its transcript and --verbose lines to brinmoss.log there anew,
rem and returns its exit status. A folder that cannot be entered returns
rem 76 (Path not found) and runs nothing.
setlocal
if "%~1"=="" (set "door=%~dp0") else (set "door=%~1")
if not exist "%door%\" exit /b 76
cd /d "%door%"
"%~dp0brinmoss.exe" --verbose --no-wait >brinmoss.log 2>&1
exit /b %ERRORLEVEL%
