// SPDX-License-Identifier: GPL-3.0-or-later
// Drops a list of URIs on an X window as a file manager does, by the XDND protocol (version 5):
// a source window of its own owns the XdndSelection, sends XdndEnter and XdndPosition, waits for
// the target's XdndStatus, sends XdndDrop, hands over the text/uri-list when the target asks for
// it, and waits for XdndFinished. For the end-to-end tests of the viewer.
//
//   xdnd-drop WINDOW URI-LIST      (WINDOW in decimal or 0x hex; URI-LIST as text/uri-list)
//
// Exit code 0 when the target accepted the drop and finished, 1 when it refused or timed out, 2 on
// wrong usage or no display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Display* display;
Atom xdnd_aware, xdnd_enter, xdnd_position, xdnd_status, xdnd_drop, xdnd_finished, xdnd_selection,
    xdnd_action_copy, uri_list;

void SendMessage(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

// The next event, or false after `seconds` without one.
bool NextEvent(XEvent* event, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!XPending(display)) {
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    const int fd = ConnectionNumber(display);
    fd_set read;
    FD_ZERO(&read);
    FD_SET(fd, &read);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    timeval wait = {static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    select(fd + 1, &read, nullptr, nullptr, &wait);
  }
  XNextEvent(display, event);
  return true;
}

// Answers a request for the selection's contents.
void Answer(const XSelectionRequestEvent& request, const std::string& uris) {
  XEvent reply = {};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = request.display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = None;
  if (request.target == uri_list && request.property != None) {
    XChangeProperty(display, request.requestor, request.property, uri_list, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uris.data()),
                    static_cast<int>(uris.size()));
    reply.xselection.property = request.property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xdnd-drop WINDOW URI-LIST\n");
    return 2;
  }
  const Window target = std::strtoul(argv[1], nullptr, 0);
  const std::string uris = argv[2];
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xdnd-drop: no display\n");
    return 2;
  }
  xdnd_aware = XInternAtom(display, "XdndAware", False);
  xdnd_enter = XInternAtom(display, "XdndEnter", False);
  xdnd_position = XInternAtom(display, "XdndPosition", False);
  xdnd_status = XInternAtom(display, "XdndStatus", False);
  xdnd_drop = XInternAtom(display, "XdndDrop", False);
  xdnd_finished = XInternAtom(display, "XdndFinished", False);
  xdnd_selection = XInternAtom(display, "XdndSelection", False);
  xdnd_action_copy = XInternAtom(display, "XdndActionCopy", False);
  uri_list = XInternAtom(display, "text/uri-list", False);

  // The target must say which version of the protocol it speaks.
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long version = -1;
  if (XGetWindowProperty(display, target, xdnd_aware, 0, 1, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && count == 1) {
    version = *reinterpret_cast<long*>(data);
  }
  if (data != nullptr) XFree(data);
  if (version < 2) {
    std::fprintf(stderr, "xdnd-drop: window 0x%lx is not XdndAware (%ld)\n", target, version);
    return 1;
  }
  if (version > 5) version = 5;

  const Window source =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, xdnd_selection, source, CurrentTime);
  // The middle of the target on the screen, where the drop lands.
  XWindowAttributes attributes;
  XGetWindowAttributes(display, target, &attributes);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                        attributes.height / 2, &x, &y, &child);

  SendMessage(target, xdnd_enter, static_cast<long>(source), version << 24,
              static_cast<long>(uri_list), 0, 0);
  SendMessage(target, xdnd_position, static_cast<long>(source), 0,
              (static_cast<long>(x) << 16) | (y & 0xFFFF), CurrentTime,
              static_cast<long>(xdnd_action_copy));
  bool dropped = false;
  XEvent event;
  while (NextEvent(&event, 5.0)) {
    if (event.type == SelectionRequest) {
      Answer(event.xselectionrequest, uris);
    } else if (event.type == ClientMessage && event.xclient.message_type == xdnd_status) {
      if (dropped) continue;
      if ((event.xclient.data.l[1] & 1) == 0) {
        std::fprintf(stderr, "xdnd-drop: the target refused the drop\n");
        return 1;
      }
      SendMessage(target, xdnd_drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
      dropped = true;
    } else if (event.type == ClientMessage && event.xclient.message_type == xdnd_finished) {
      XCloseDisplay(display);
      return 0;
    }
  }
  std::fprintf(stderr, "xdnd-drop: no %s from the target\n",
               dropped ? "XdndFinished" : "XdndStatus");
  return 1;
}
