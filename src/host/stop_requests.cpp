// SPDX-License-Identifier: GPL-3.0-or-later
// Stop requests on Linux: SIGINT and SIGTERM set a flag that the monitor polls.
#include "host/stop_requests.h"

#include <csignal>
#include <cstring>

namespace host {
namespace {

volatile std::sig_atomic_t SignalArrived = 0;
void (*volatile OnRequest)() = nullptr;
struct sigaction FormerInterrupt, FormerTerminate;

void OnSignal(int) {
  SignalArrived = 1;
  if (OnRequest != nullptr) OnRequest();
}

}  // namespace

void InstallStopHandlers(void (*on_request)()) {
  SignalArrived = 0;
  OnRequest = on_request;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &FormerInterrupt);
  sigaction(SIGTERM, &action, &FormerTerminate);
}

void RestoreStopHandlers() {
  sigaction(SIGINT, &FormerInterrupt, nullptr);
  sigaction(SIGTERM, &FormerTerminate, nullptr);
}

bool StopRequested() {
  return SignalArrived != 0;
}

}  // namespace host
