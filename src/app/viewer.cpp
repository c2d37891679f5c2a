// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's main program: the module start order, the start-up (BaseDirectory, first palette
// file, catalogue, first page), the key loop and the exit.
#include "app/viewer.h"

#include "app/app_state.h"
#include "app/catalogue.h"
#include "app/desktop.h"
#include "app/page_view.h"
#include "decoding/image_store.h"
#include "machine/desktop.h"
#include "machine/files.h"
#include "machine/ports_timing.h"
#include "machine/program.h"
#include "machine/startup_clock.h"
#include "machine/video.h"
#include "paths/paths.h"
#include "presentation/video_mode.h"

#ifndef DOSGFX_VERSION
#define DOSGFX_VERSION "0"
#endif

namespace app {

namespace {

// Scan codes (high byte of the key word) of the arrow keys, also sent by the keypad with NumLock.
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanDown = 0x50;
// Character codes (low byte of the key word).
constexpr uint8_t kCharSpace = 0x20;
constexpr uint8_t kCharPlus = 0x2B;
constexpr uint8_t kCharMinus = 0x2D;
constexpr uint8_t kCharEsc = 0x1B;

void SettleBaseDirectory() {
  // A first parameter is the directory as typed, even when it is also the retrace switch; F300:
  // one that names a file shows the file's directory, from that file on.
  ViewPath(machine::ParamCount() >= 1 ? machine::ParamStr(1) : machine::CurrentDirectory());
}

// The scan-code keys: entry and page moves. Comparisons are on signed whole numbers, so an empty
// catalogue or a PageCount of 0 allows no move.
void DispatchScanCode(uint8_t scan) {
  int current = State.Catalogue.CurrentEntry;
  int count = State.Catalogue.EntryCount;
  int page = State.View.CurrentPage;
  int pages = State.View.PageCount;
  bool pck = decoding::Store.FileKind == decoding::kKindPck;
  switch (scan) {
    case kScanUp:
      if (current > 0) {
        --State.Catalogue.CurrentEntry;
        ShowPage(true);
      }
      break;
    case kScanLeft:
      if (pck && page > 0) {
        --State.View.CurrentPage;
        ShowPage(true);
      }
      break;
    case kScanRight:
      if (pck && page < pages - 1) {
        ++State.View.CurrentPage;
        ShowPage(true);
      }
      break;
    case kScanDown:
      if (current < count - 1) {
        ++State.Catalogue.CurrentEntry;
        ShowPage(true);
      }
      break;
    default:
      break;
  }
}

// The character keys: palette switch and the scroll of a DAT picture taller than the screen. The
// scroll reads and moves the first sprite's FirstRow within 0 .. Height - 200.
void DispatchCharacter(uint8_t character) {
  const decoding::SpriteEntry& first = decoding::Store.Sprites[0];
  int height = first.Height;
  int row = first.FirstRow;
  bool dat = decoding::Store.FileKind == decoding::kKindDat;
  switch (character) {
    case kCharSpace:
      CyclePaletteFile();
      break;
    case kCharPlus:
      if (dat && height > machine::kScreenHeight && height - row > machine::kScreenHeight) {
        decoding::SetFirstRow(static_cast<uint16_t>(row + 1));
        ShowPage(false);
      }
      break;
    case kCharMinus:
      if (dat && height > machine::kScreenHeight && row > 0) {
        decoding::SetFirstRow(static_cast<uint16_t>(row - 1));
        ShowPage(false);
      }
      break;
    default:
      break;
  }
}

void ViewerMain() {
  State.PaletteToggle = false;
  SettleBaseDirectory();
  ReportShown();
  if (!CyclePaletteFile()) {
    // F301: said once at start, so that pictures in the default colours are not a mystery.
    machine::WriteErrorLine(machine::ProgramName("viewer") + ": no " + kPaletteFile1 +
                            " in the current directory or in " + ViewedDirectory() +
                            ": colours are the VGA defaults");
  }
  BuildCatalogue();
  SettleStartEntry();
  State.View.CurrentPage = 0;
  ShowPage(true);
  machine::SetReloadAction(Reload);  // F311: run at a key wait when the desktop asks

  do {
    ReportShown();  // F310: for the window's title
    State.LastKey = machine::WaitKeyWord();
    DispatchScanCode(static_cast<uint8_t>(State.LastKey >> 8));
    DispatchCharacter(static_cast<uint8_t>(State.LastKey & 0xFF));
  } while ((State.LastKey & 0xFF) != kCharEsc);

  decoding::CloseImageFile();  // F24: no pending result can keep it open
  machine::Halt(0);
}

// Start order: the image store as at program load, the machine services (retrace switch, clock
// restore), the VGA presentation (mode 13h, text mode at exit), then this module's own state.
const machine::ModuleActions kModules[] = {
    {"decoding", decoding::StartDecoding, nullptr},
    {"machine", machine::StartMachine, machine::EndMachine},
    {"presentation", presentation::InitVideo, presentation::FinalizeVideo},
    {"app", StartApp, nullptr},
};

}  // namespace

std::string DirectoryOfFile(const std::string& path) {
  return paths::DirectoryOf(path);
}

std::string NameOfFile(const std::string& path) {
  return paths::NameOf(path);
}

int RunViewer(int argc, const char* const* argv) {
  return machine::RunProgram(argc, argv, kModules, sizeof kModules / sizeof kModules[0],
                             ViewerMain);
}

std::string ViewerVersion(const std::string& program_name) {
  return program_name + " " DOSGFX_VERSION;
}

std::string ViewerUsage(const std::string& program_name) {
  return "Usage: " + program_name + " [--watch] [DIRECTORY | FILE] [/V]\n" +
         "\n"
         "Shows the graphics files of a DOS game (DAT, SPK, PCK, OBR, GRF and SCR) full screen,\n"
         "320 x 200 in 256 colours, one file at a time.\n"
         "\n"
         "  DIRECTORY   the directory to view, taken as typed (default: the current directory);\n"
         "              a directory named like an option is reached as ./--help\n"
         "  FILE        a graphics file: its directory is viewed, starting at this file\n"
         "  /V          do not wait for the vertical retrace: any parameter whose second\n"
         "              character is V or v, the directory included\n"
         "  --watch     reload by itself when the file shown, its TAB or a palette file in use\n"
         "              changes on disk, or a file joins or leaves the directory (the first or\n"
         "              the second parameter)\n"
         "  --help, -h  show this text and exit\n"
         "  --version   show the version and exit\n"
         "\n"
         "Keys:\n"
         "  Up, Down      previous, next file\n"
         "  Left, Right   previous, next page of a PCK file (60 sprites a page)\n"
         "  +, -          scroll a DAT picture taller than the screen\n"
         "  Space         switch between the palette files paleta1.pal and paleta2.pal\n"
         "  Esc           quit\n"
         "\n"
         "Window:\n"
         "  F5                 reload: read the directory and the file shown again\n"
         "  F12, PrintScreen   save a screenshot as viewer-NNNN.png\n"
         "  Alt+Enter          toggle fullscreen\n"
         "\n"
         "The palette files \"paleta1.pal\" and \"paleta2.pal\" (JASC-PAL text) are read from the\n"
         "current directory, or from the viewed directory when the current one has none.\n"
         "\n"
         "A file or directory dropped on the window is viewed as the FILE or DIRECTORY parameter.\n"
         "\n"
         "The window title names the file shown, its page and its palette; over the screen it\n"
         "shows the pixel under the pointer: its position, its palette index and its colour.\n";
}

}  // namespace app
