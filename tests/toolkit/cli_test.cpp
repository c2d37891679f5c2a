// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of dosgfx: help, version, usage errors with exit code 1 and one failure line,
// list in both forms, the name a program goes by, -q and -v, standard input, the failure object
// of --json, and the progress line on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

// Starts dosgfx, and in one test also the converter and the viewer, as separate processes and
// compares exit codes, standard output and standard error with the expected text. Most tests write
// fixtures into a temporary directory and go through Dosgfx or RunBinary, whose command strings
// may hold shell redirections. RunWithDelayedInput does its own fork and exec, because the
// progress line depends on a terminal and on input that arrives late. Across the tests exit code 1
// means wrong usage, 2 an input that failed and 3 an output that failed.
TEST(DosgfxCli, UsageErrorsExitWithOneAndNameTheProblem) {
  // The directory stays empty, so the path x in the cases does not exist. Exit code 1 instead of 2
  // therefore shows that the command line is judged before any file is opened.
  test_support::TempDir cwd;
  struct Case {
    const char* Args;
    const char* FirstLine;
  };
  // A missing value is reported under the long name of the option (--jobs), a value out of range
  // under -j, whether it was given apart or joined as in -jx.
  for (const Case& c : {
           Case{"", "dosgfx: no command given"},
           Case{"frobnicate", "dosgfx: unknown command 'frobnicate'"},
           Case{"--frob", "dosgfx: unknown option '--frob'"},
           Case{"sheet", "dosgfx: sheet: no PATH given"},
           Case{"list -q -v", "dosgfx: list: -q and -v exclude each other"},
           Case{"import -o A.SCR - -", "dosgfx: import: standard input (-) can be read only once"},
           Case{"sheet --rows 0 x",
                "dosgfx: sheet: --rows needs a number from 1 to 4,716, not '0'"},
           Case{"sheet -o - --rows 2 x",
                "dosgfx: sheet: -o - writes one PNG; --rows makes pages, which need a name"},
           Case{"list --frob x", "dosgfx: list: unknown option '--frob'"},
           Case{"export -j", "dosgfx: export: option '--jobs' needs a value"},
           Case{"export -j 0 x",
                "dosgfx: export: -j needs a number of jobs from 1 to 1024, not '0'"},
           Case{"export -jx x",
                "dosgfx: export: -j needs a number of jobs from 1 to 1024, not 'x'"},
           Case{"export --tiles=1 x", "dosgfx: export: option '--tiles' takes no value"},
           Case{"sheet --columns 0 x",
                "dosgfx: sheet: --columns needs a number from 1 to 256, not '0'"},
           Case{"check -z x", "dosgfx: check: unknown option '-z'"},
       }) {
    SCOPED_TRACE(c.Args);
    const RunResult run = Dosgfx(cwd.Path(), c.Args);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Out, "");
    const std::vector<std::string> lines = Lines(run.Err);
    // Asserted because both of the first two lines are indexed below.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.FirstLine);
    // rfind with position 0 can match only at the start, so this tests a prefix. The other tests
    // use the same form.
    EXPECT_EQ(lines[1].rfind("Usage: dosgfx ", 0), 0u) << lines[1];
  }
}

TEST(DosgfxCli, HelpAndVersion) {
  test_support::TempDir cwd;
  const RunResult version = Dosgfx(cwd.Path(), "--version");
  EXPECT_EQ(version.Code, 0);
  EXPECT_EQ(version.Out.rfind("dosgfx ", 0), 0u);
  const RunResult help = Dosgfx(cwd.Path(), "--help");
  EXPECT_EQ(help.Code, 0);
  for (const char* command : {"list", "check", "export", "sheet", "import"}) {
    // The two leading spaces tie the match to the indented command list, so a mention of the
    // command in running text is not enough.
    EXPECT_NE(help.Out.find(std::string("  ") + command), std::string::npos) << command;
    const RunResult one = Dosgfx(cwd.Path(), std::string(command) + " --help");
    EXPECT_EQ(one.Code, 0);
    EXPECT_EQ(one.Out.rfind(std::string("Usage: dosgfx ") + command, 0), 0u) << one.Out;
    EXPECT_EQ(one.Err, "");
    // Every command's help names the options all of them take, and its exit codes.
    for (const char* part :
         {"  -h, --help ", "  -q, --quiet ", "  -v, --verbose ", "\nExit codes: 0 "}) {
      EXPECT_NE(one.Out.find(part), std::string::npos) << command << ": " << part;
    }
  }
  // Standard output that cannot take the text is an output failure, never a silent success.
  const int status = std::system("'" DOSGFX_BINARY_DIR "/dosgfx' --help >/dev/full 2>/dev/null");
  // std::system returns a wait status, which has to be decoded before it can be compared with an
  // exit code.
  EXPECT_TRUE(WIFEXITED(status));
  // Every write to /dev/full fails for lack of space. Asking for exactly 3 also rules out the
  // shell's own 127 for a program it could not start.
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(DosgfxCli, ListGivesOneLinePerFileInCatalogueOrder) {
  test_support::TempDir dir;
  WriteEveryKind(dir);
  // Two bytes of a four-byte header, so the file is listed but cannot load.
  dir.Write("BROKEN.OBR", Bytes{0, 10});
  dir.Write("README.TXT", "not listed");
  const RunResult run = Dosgfx(dir.Path(), "list .");
  // The broken file sets the exit code, yet it keeps its line in the listing and the files after
  // it are still listed.
  EXPECT_EQ(run.Code, 2);
  EXPECT_EQ(Lines(run.Err),
            std::vector<std::string>{"dosgfx: ./BROKEN.OBR: the header is cut short"});
  // The order goes by extension first (DAT, SPK, PCK, OBR, GRF, SCR) and by name within each. The
  // kind shown need not match the extension: ICONS.DAT and TAC01.SCR are listed as SPK. README.TXT
  // does not appear at all.
  EXPECT_EQ(Lines(run.Out),
            (std::vector<std::string>{
                "./DETBLOB.DAT: DAT, tile width 16, 1 sprite, 16 x 40, palette vga-default, ok",
                "./FLOOR.DAT: DAT, tile width 32, 1 sprite, 32 x 70, palette vga-default, ok",
                "./ICONS.DAT: SPK, 1 sprite, 320 x 30, palette vga-default, ok",
                "./INTERWIN.DAT: DAT, tile width 160, 1 sprite, 160 x 320, palette vga-default, ok",
                "./ART.SPK: SPK, 1 sprite, 320 x 120, palette vga-default, ok",
                "./EMPTY.SPK: SPK, 1 sprite, 320 x 0, palette vga-default, ok",
                "./MANY.PCK: PCK, 256 sprites, 31 x 0..6, palette vga-default, ok",
                "./BROKEN.OBR: OBR, palette vga-default, fails to load: the header is cut short",
                "./PIC.OBR: OBR, 1 sprite, 50 x 20, palette vga-default, ok",
                "./PIC.GRF: GRF, 1 sprite, 40 x 30, palette own, ok",
                "./SUN.SCR: SCR, 1 sprite, 320 x 200, palette vga-default, ok",
                "./TAC01.SCR: SPK, 1 sprite, 320 x 200, palette vga-default, ok",
            }));

  const RunResult json = Dosgfx(dir.Path(), "list --json MANY.PCK PIC.GRF FLOOR.DAT");
  EXPECT_EQ(json.Code, 0);
  const nlohmann::json all = nlohmann::json::parse(json.Out);
  // Asserted since the checks below use fixed positions, which follow the order of the arguments.
  ASSERT_EQ(all.size(), 3u);
  for (const auto& o : all) {
    for (const char* key :
         {"path", "name", "kind", "tile_width", "tab_entries", "sprites", "width_min", "width_max",
          "height_min", "height_max", "palette", "ok", "reason"}) {
      EXPECT_TRUE(o.contains(key)) << key;
    }
  }
  // The TAB holds 300 entries but only 256 count as sprites, so the two fields must be kept apart.
  EXPECT_EQ(all[0]["tab_entries"], 300);
  EXPECT_EQ(all[0]["sprites"], 256);
  EXPECT_EQ(all[1]["palette"], "own");
  EXPECT_EQ(all[2]["tile_width"], 32);
}

TEST(DosgfxCli, ProgramsSpeakUnderTheNameTheyWereStartedBy) {
  test_support::TempDir bin, cwd;
  for (const auto& [target, name] : std::vector<std::pair<std::string, std::string>>{
           {"dosgfx", "gfx-kit"}, {"converter", "dosgfx-converter"}, {"viewer", "dosgfx-viewer"}}) {
    // A symbolic link starts the same binary under another file name, so the names expected below
    // can come only from how the program was started.
    std::filesystem::create_symlink(DOSGFX_BINARY_DIR "/" + target, bin.File(name));
  }
  struct Case {
    const char* Program;
    const char* Args;
    // Compared as a prefix, because what follows, such as a version number, is not fixed here. An
    // empty string matches any output.
    const char* OutStart;  // what standard output starts with
    // Compared in full, so an empty string means that nothing may be written there.
    const char* Err;       // the whole of standard error
  };
  for (const Case& c : {
           Case{"gfx-kit", "--version", "gfx-kit ", ""},
           Case{"gfx-kit", "--help", "Usage: gfx-kit COMMAND [OPTION]... PATH...\n", ""},
           Case{"gfx-kit", "list --help", "Usage: gfx-kit list ", ""},
           Case{"gfx-kit", "frob", "",
                "gfx-kit: unknown command 'frob'\nUsage: gfx-kit COMMAND [OPTION]... PATH...\n"
                "Try 'gfx-kit --help'.\n"},
           Case{"gfx-kit", "list NOPE.OBR", "NOPE.OBR: OBR, ",
                "gfx-kit: NOPE.OBR: cannot be opened: No such file or directory\n"},
           Case{"dosgfx-converter", "--version", "dosgfx-converter ", ""},
           Case{"dosgfx-converter", "--help", "Usage: dosgfx-converter INPUT [MODE]\r\n", ""},
           // Standard output is the converter's own message, whatever the name.
           Case{"dosgfx-converter", "", "\r\nChyba vstupu / vystupu\r\n",
                "dosgfx-converter: no input file named; usage: dosgfx-converter INPUT [MODE]\n"},
           Case{"dosgfx-converter", "NOPE.BMP", "\r\nChyba vstupu / vystupu\r\n",
                "dosgfx-converter: NOPE.BMP: cannot be read: No such file or directory\n"},
           Case{"dosgfx-viewer", "--version", "dosgfx-viewer ", ""},
           Case{"dosgfx-viewer", "--help", "Usage: dosgfx-viewer [--watch] [DIRECTORY | FILE] [/V]\n", ""},
       }) {
    SCOPED_TRACE(std::string(c.Program) + " " + c.Args);
    const RunResult run = RunBinary(cwd.Path(), bin.File(c.Program), c.Args);
    EXPECT_EQ(run.Out.rfind(c.OutStart, 0), 0u) << run.Out;
    EXPECT_EQ(run.Err, c.Err);
  }
}

TEST(DosgfxCli, ListAndCheckWithoutPathTakeTheCurrentDirectory) {
  test_support::TempDir dir;
  WriteEveryKind(dir);
  // Makes both commands end with 2, so that the comparison is not just between two runs without a
  // fault.
  dir.Write("BROKEN.OBR", Bytes{0, 10});
  for (const char* command : {"list", "check", "list --json", "check --json"}) {
    SCOPED_TRACE(command);
    const RunResult bare = Dosgfx(dir.Path(), command);
    const RunResult dot = Dosgfx(dir.Path(), std::string(command) + " .");
    EXPECT_EQ(bare.Code, 2);
    EXPECT_EQ(bare.Code, dot.Code);
    // Byte for byte the same, including the "./" that the explicit dot puts before each name.
    EXPECT_EQ(bare.Out, dot.Out);
    EXPECT_EQ(bare.Err, dot.Err);
    // Guards against two outputs that are equal only because both are empty.
    EXPECT_NE(bare.Out.find("BROKEN.OBR"), std::string::npos);
  }
}

TEST(DosgfxCli, QuietReportsOnlyWhatIsWrongAndVerboseEachStep) {
  test_support::TempDir dir;
  dir.Write("GOOD.SCR", Ramp(64000));
  dir.Write("BAD.OBR", Bytes{0, 10});
  dir.Write("PIC.OBR", Obr(50, 20));
  struct Case {
    const char* Args;
    std::vector<std::string> Out;
  };
  // The rows run in this order in one directory and build on each other: "export -v -o v" writes
  // the PNG that both import rows read, and Q.OBR is compared after the loop. The 1,004 bytes of
  // V.OBR are 4 of header and 50 x 20 = 1,000 pixels.
  const std::vector<Case> cases = {
      {"check -q", {"./BAD.OBR: fails to load: the header is cut short"}},
      {"check -v GOOD.SCR", {"GOOD.SCR: ok (SCR, 64,000 bytes)"}},
      {"list -q", {"./BAD.OBR: OBR, palette vga-default, fails to load: the header is cut short"}},
      {"list -v PIC.OBR",
       {"PIC.OBR: OBR, 1 sprite, 50 x 20, palette vga-default, ok", "  sprite 0: 50 x 20"}},
      {"export -q -o q PIC.OBR", {}},
      {"export -v -o v PIC.OBR", {"v/PIC.OBR.png", "PIC.OBR: 1 PNG, v/PIC.OBR.json"}},
      {"import -q -o Q.OBR v/PIC.OBR.png", {}},
      {"import -v -o V.OBR v/PIC.OBR.png",
       {"v/PIC.OBR.png: 50 x 20, indexed",
        "V.OBR: OBR, 1,004 bytes from 1 picture; indices taken exactly, every used entry as in "
        "the palette"}},
      {"sheet -q -o q.png PIC.OBR", {}},
      {"sheet -o s.png PIC.OBR GOOD.SCR", {"s.png: 2 cells, 1 row"}},
      {"sheet -v -o v.png PIC.OBR",
       {"v.png: cells 1 to 1, 320 x 212 pixels", "v.png: 1 cell, 1 row"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    const RunResult run = Dosgfx(dir.Path(), c.Args);
    // An empty list means no output at all, which is what -q leaves of a run without faults.
    EXPECT_EQ(Lines(run.Out), c.Out);
  }
  // What -q leaves out is only the report: the failure still has its line and its exit code.
  const RunResult quiet = Dosgfx(dir.Path(), "list -q BAD.OBR GOOD.SCR");
  EXPECT_EQ(quiet.Code, 2);
  EXPECT_EQ(quiet.Err, "dosgfx: BAD.OBR: the header is cut short\n");
  // The quiet import did the whole job: the picture went through export and back without a changed
  // byte.
  EXPECT_EQ(dir.Read("Q.OBR"), dir.Read("PIC.OBR"));
}

TEST(DosgfxCli, ImportTakesAPngFromStandardInput) {
  test_support::TempDir dir;
  dir.Write("paleta1.pal", JascPalette(PaletteValues()));  // the palette import compares with
  dir.Write("PIC.OBR", Obr(50, 20));
  // Asserted because the import below reads the PNG written here.
  ASSERT_EQ(Dosgfx(dir.Path(), "export -o out PIC.OBR").Code, 0);
  // The lone dash asks for standard input, and the redirection in the command string supplies the
  // PNG.
  const RunResult piped = Dosgfx(dir.Path(), "import -o BACK.OBR - <out/PIC.OBR.png");
  EXPECT_EQ(piped.Code, 0) << piped.Err;
  EXPECT_EQ(dir.Read("BACK.OBR"), dir.Read("PIC.OBR"));
  // Standard input among other inputs, in its place: three sprites of a PCK.
  WritePck(dir, "SIX.PCK", 6);
  ASSERT_EQ(Dosgfx(dir.Path(), "export -o out SIX.PCK").Code, 0);
  // The piped picture stands between two named files, so reading it first or last would put the
  // sprites in another order.
  const RunResult mixed = Dosgfx(dir.Path(),
                                 "import -o MIX.PCK out/SIX.PCK.d/001.png - out/SIX.PCK.d/005.png "
                                 "<out/SIX.PCK.d/002.png");
  EXPECT_EQ(mixed.Code, 0) << mixed.Err;
  const RunResult named = Dosgfx(dir.Path(),
                                 "import -o NAMED.PCK out/SIX.PCK.d/001.png out/SIX.PCK.d/002.png "
                                 "out/SIX.PCK.d/005.png");
  EXPECT_EQ(named.Code, 0) << named.Err;
  // The same three pictures given by name serve as the reference for the mixed run.
  EXPECT_EQ(dir.Read("MIX.PCK"), dir.Read("NAMED.PCK"));
  // Read returns an empty vector for a missing file, so without this check two absent outputs
  // would pass as equal.
  EXPECT_FALSE(dir.Read("MIX.PCK").empty());
  // Nothing to read is an input failure that names standard input (or the file) and says so.
  dir.Write("EMPTY.png", Bytes{});
  // Both ways of giving an empty input must end alike, differing only in the name that the message
  // begins with.
  for (const auto& [args, err] : {
           std::pair{"import -o NONE.OBR - </dev/null", "dosgfx: standard input: is empty\n"},
           std::pair{"import -o NONE.OBR EMPTY.png", "dosgfx: EMPTY.png: is empty\n"},
       }) {
    const RunResult empty = Dosgfx(dir.Path(), args);
    EXPECT_EQ(empty.Code, 2) << args;
    EXPECT_EQ(empty.Err, err) << args;
  }
  // A failed import must not leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("NONE.OBR")));
}

TEST(DosgfxCli, JsonRunThatEndsWithoutItsDocumentPrintsOneFailureObject) {
  test_support::TempDir dir;
  dir.Write("PIC.OBR", Obr(50, 20));
  struct Case {
    const char* Args;
    int Code;
    const char* Error;
  };
  // The rows with exit code 1 fail on the command line, those with 2 on a file. Even "sheet
  // --json", where the option itself is refused, must answer with the JSON object.
  for (const Case& c : {
           Case{"list --json --frob", 1, "list: unknown option '--frob'"},
           Case{"frob --json", 1, "dosgfx: unknown command 'frob'"},
           Case{"sheet --json PIC.OBR", 1, "sheet: unknown option '--json'"},
           Case{"export --json --palette NOPE.pal PIC.OBR", 2,
                "NOPE.pal: cannot be read: No such file or directory"},
           Case{"import --json -o X.OBR NOPE.png", 2,
                "NOPE.png: cannot be read: No such file or directory"},
       }) {
    SCOPED_TRACE(c.Args);
    const RunResult run = Dosgfx(dir.Path(), c.Args);
    EXPECT_EQ(run.Code, c.Code);
    // With exceptions turned off, text that is not JSON gives a discarded value. The next
    // assertion then fails and shows the output, instead of the parser ending the test with an
    // exception.
    const nlohmann::json object = nlohmann::json::parse(run.Out, nullptr, false);
    ASSERT_TRUE(object.is_object()) << run.Out;
    EXPECT_EQ(object["error"], c.Error);
    EXPECT_EQ(object["exit_code"], c.Code);
    ASSERT_TRUE(object["failures"].is_array());
    // The error text is the name and the reason joined by a colon and a space: "list: unknown
    // option '--frob'" comes from "list" and "unknown option '--frob'".
    EXPECT_EQ(object["failures"][0]["name"].get<std::string>() + ": " +
                  object["failures"][0]["reason"].get<std::string>(),
              c.Error);
    // The failure line is on standard error as always.
    EXPECT_NE(run.Err.find(c.Error), std::string::npos) << run.Err;
  }
  // A name that is not UTF-8 shows with U+FFFD, and its bytes go beside it.
  const RunResult latin1 = Dosgfx(dir.Path(), "import --json -o X.OBR \"$(printf '\\351.png')\"");
  // Octal 351 is the byte E9. In UTF-8 it would have to begin a three-byte sequence, and the dot
  // after it cannot continue one.
  EXPECT_EQ(latin1.Code, 2);
  const nlohmann::json failure = nlohmann::json::parse(latin1.Out)["failures"][0];
  // EF BF BD is U+FFFD in UTF-8: one replacement for the one bad byte, with the rest of the name
  // kept.
  EXPECT_EQ(failure["name"], "\xEF\xBF\xBD.png");
  // The original bytes in hex: e9, then 2e 70 6e 67 for ".png".
  EXPECT_EQ(failure["name_bytes"], "e92e706e67");
  // A command that printed its document prints nothing more, whatever its exit code.
  const RunResult listed = Dosgfx(dir.Path(), "list --json NOPE.OBR PIC.OBR");
  EXPECT_EQ(listed.Code, 2);
  // An array is the normal document of list. A failure object printed after it would make the
  // parse fail.
  EXPECT_TRUE(nlohmann::json::parse(listed.Out).is_array());
}

// Runs dosgfx in `cwd` with standard error (and with `both`, standard output too) on a new
// pseudo-terminal or on a pipe, and standard input on a pipe that receives `input` only after
// `delay` seconds; returns what the terminal or pipe received.
std::string RunWithDelayedInput(const std::string& cwd, const std::vector<std::string>& args,
                                bool terminal, bool both, const std::vector<uint8_t>& input,
                                double delay, int* code) {
  // Whichever kind is opened, master is the end this process reads and slave the end the child
  // writes to, so the code after the setup is the same for both.
  int master = -1, slave = -1;
  int error_pipe[2] = {-1, -1};
  if (terminal) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  } else {
    if (pipe(error_pipe) != 0) return "pipe failed";
    master = error_pipe[0];
    slave = error_pipe[1];
  }
  int input_pipe[2];
  if (pipe(input_pipe) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    // The redirections come before chdir and execv, because the new program inherits only the
    // descriptors.
    dup2(input_pipe[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(both ? slave : null, 1);
    dup2(slave, 2);
    // The copies at 0, 1 and 2 stay open. The child must not keep input_pipe[1]: while it held a
    // write end itself, its standard input would never reach the end.
    for (int fd : {input_pipe[0], input_pipe[1], master, slave, null}) close(fd);
    // The paths in args are relative to cwd. _exit leaves at once, without running the exit
    // handlers or flushing the buffers that the child copied from the test program.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    std::string program = DOSGFX_BINARY_DIR "/dosgfx";
    argv.push_back(program.data());
    // execv takes pointers to writable characters, so the arguments are copied. The vector is
    // complete before its addresses are taken, since growing it later could leave them dangling.
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // If this process kept its copy open, reading master would never report the end after the child
  // has gone.
  close(slave);
  close(input_pipe[0]);
  std::string err;
  // Standard error is read while waiting, so that nothing the program writes can block it.
  const auto drain = [&](int timeout_ms) {
    pollfd p = {master, POLLIN, 0};
    // Reads until nothing arrives for timeout_ms and then returns true. False means that the other
    // side is closed.
    while (poll(&p, 1, timeout_ms) > 0) {
      char chunk[4096];
      const ssize_t n = read(master, chunk, sizeof chunk);
      // A closed pipe reads as 0, while on Linux a pseudo-terminal whose last slave is closed
      // gives an error. Both count as the end.
      if (n <= 0) return false;
      err.append(chunk, static_cast<size_t>(n));
    }
    return true;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay);
  // Collects output in steps of up to 50 ms until the delay is over, and stops early if the child
  // has already closed its end.
  while (std::chrono::steady_clock::now() < until && drain(50)) {
  }
  // A short or failed write is noted in the returned text, so it shows in the comparison of the
  // caller.
  if (write(input_pipe[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    err += "(write failed)";
  }
  // Closing the write end is what tells the child that its input is complete.
  close(input_pipe[1]);
  // Five seconds of silence only start another round. The loop ends when the child has closed its
  // output.
  while (drain(5000)) {
  }
  close(master);
  int status = 0;
  // Collects the exit status so that no zombie stays behind. A child ended by a signal is then
  // reported as -1.
  waitpid(pid, &status, 0);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return err;
}

TEST(DosgfxCli, ProgressLineWhileALongRunWorksOnlyOnATerminal) {
  test_support::TempDir dir;
  WritePck(dir, "SIX.PCK", 6);
  ASSERT_EQ(Dosgfx(dir.Path(), "export -o out SIX.PCK").Code, 0);
  // Read up front, because the helper feeds the bytes to the child itself and not through a shell
  // redirection.
  const std::vector<uint8_t> second = dir.Read("out/SIX.PCK.d/002.png");
  // The run waits more than a second for its second input, then goes on.
  const std::string progress = "dosgfx: import: 2 of 3 pictures";
  struct Case {
    bool Terminal;
    const char* Quiet;
    bool Shown;
    bool Both;  // standard output on the same terminal
  };
  // The line is expected only with a terminal and without -q, and the last case repeats that with
  // standard output on the same terminal.
  for (const Case& c : {Case{true, nullptr, true, false}, Case{false, nullptr, false, false},
                        Case{true, "-q", false, false}, Case{true, nullptr, true, true}}) {
    SCOPED_TRACE(std::string(c.Terminal ? "terminal" : "pipe") + (c.Quiet ? " -q" : "") +
                 (c.Both ? " with standard output" : ""));
    // The dash is the second of three inputs, so the run stalls exactly where the line says "2 of
    // 3 pictures".
    std::vector<std::string> args = {
        "import", "-o", "OUT.PCK", "out/SIX.PCK.d/001.png", "-", "out/SIX.PCK.d/005.png"};
    if (c.Quiet != nullptr) args.push_back(c.Quiet);
    int code = -1;
    // The delay of 1.5 seconds must stay longer than the program waits before it draws the line,
    // or there would be nothing to find.
    const std::string err =
        RunWithDelayedInput(dir.Path(), args, c.Terminal, c.Both, second, 1.5, &code);
    EXPECT_EQ(code, 0) << err;
    // (Filled and then set: GCC 12 at -O3 misreads a literal + temporary string as an overlap.)
    std::string wipe(progress.size() + 2, ' ');
    // The wipe is a carriage return, one space for each character of the line and another carriage
    // return: 31 characters of text give a string of 33.
    wipe.front() = '\r';
    wipe.back() = '\r';
    if (c.Both) {
      // The report line starts where the wiped progress line was.
      EXPECT_NE(err.find("\r" + progress), std::string::npos) << err;
      // With both streams in one buffer, the wipe must come directly before the report. Otherwise
      // remains of the progress line would stand beside it.
      EXPECT_NE(err.find(wipe + "OUT.PCK: PCK, "), std::string::npos) << err;
    } else if (c.Shown) {
      // Drawn at the start of the line, and wiped at the end, before the program ends.
      ASSERT_NE(err.find("\r" + progress), std::string::npos) << err;
      // The wipe has to be the very last output, which leaves the cursor on an empty line for the
      // shell.
      EXPECT_EQ(err.substr(err.size() - wipe.size()), wipe);
    } else {
      // On a pipe or with -q not even a carriage return may appear.
      EXPECT_EQ(err, "");
    }
  }
}

}  // namespace
}  // namespace toolkit_test
