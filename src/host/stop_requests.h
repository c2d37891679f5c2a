// SPDX-License-Identifier: GPL-3.0-or-later
// Requests from outside the window to end the viewer in order: SIGINT and SIGTERM on Linux;
// Ctrl+C, Ctrl+Break and the closing of its console on Windows. The handlers note the request and
// call the given function (in a signal handler or on a thread of the system's; it may only do what
// is safe there); the monitor ends the program at its next poll.
#pragma once

namespace host {

// Installs the handlers and clears any earlier request.
void InstallStopHandlers(void (*on_request)());
// Puts the handlers that were there before back.
void RestoreStopHandlers();
// True once a request has arrived.
bool StopRequested();

}  // namespace host
