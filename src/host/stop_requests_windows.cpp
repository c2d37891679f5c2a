// SPDX-License-Identifier: GPL-3.0-or-later
// Stop requests on Windows: console events (Ctrl+C, Ctrl+Break, the console closed, log-off,
// shut-down) set a flag that the monitor polls. The system ends the process when the handler of a
// close, log-off or shut-down returns, so that handler waits until the viewer has ended in order.
#include <windows.h>

#include "host/stop_requests.h"

namespace host {
namespace {

volatile LONG StopArrived = 0;
void (*volatile OnRequest)() = nullptr;
volatile LONG Installed = 0;
// Longest wait of a closing console for the viewer's orderly end (the system allows about 5 s).
constexpr DWORD kCloseWaitMs = 4000;

// F406: Ctrl+C and Ctrl+Break end the viewer in order, as SIGINT does on Linux.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  InterlockedExchange(&StopArrived, 1);
  if (OnRequest != nullptr) OnRequest();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    for (DWORD waited = 0; waited < kCloseWaitMs && Installed != 0; waited += 10) Sleep(10);
  }
  return TRUE;
}

}  // namespace

void InstallStopHandlers(void (*on_request)()) {
  InterlockedExchange(&StopArrived, 0);
  OnRequest = on_request;
  if (SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) InterlockedExchange(&Installed, 1);
}

void RestoreStopHandlers() {
  if (InterlockedExchange(&Installed, 0) != 0) SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

bool StopRequested() {
  return StopArrived != 0;
}

}  // namespace host
