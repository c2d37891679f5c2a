// SPDX-License-Identifier: GPL-3.0-or-later
// The state that the program and the desktop exchange: what is shown, and the pending reload.
#include "pc/desktop.h"

#include "pc/host.h"

namespace pc {
namespace {

struct DesktopState {
  ShownState Shown;
  ReloadAction Action = nullptr;
  bool Pending = false;
  std::string PendingPath;  // a dropped path, "" for a reload of what is shown
  uint64_t Reloads = 0;
};

DesktopState desktop;

}  // namespace

void SetShown(const ShownState& state) {
  ShownState reported = state;
  reported.Reported = true;
  if (reported == desktop.Shown) return;
  desktop.Shown = reported;
  if (Host* host = CurrentHost()) host->ShownChanged();
}

const ShownState& Shown() {
  return desktop.Shown;
}

void SetReloadAction(ReloadAction action) {
  desktop.Action = action;
}

void RequestReload(const std::string& path) {
  desktop.Pending = true;
  if (!path.empty()) desktop.PendingPath = path;
}

bool ReloadPending() {
  return desktop.Pending;
}

bool RunPendingReload() {
  if (!desktop.Pending || desktop.Action == nullptr) return false;
  const std::string path = desktop.PendingPath;
  desktop.Pending = false;
  desktop.PendingPath.clear();
  ++desktop.Reloads;
  desktop.Action(path);
  return true;
}

uint64_t ReloadsRun() {
  return desktop.Reloads;
}

void ResetDesktop() {
  desktop = DesktopState{};
}

}  // namespace pc
