// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of dosgfx: the command table, option parsing shared by every command, the exit
// codes, the one-line failure report "dosgfx: NAME: reason" (under the name the program was
// started by), how much a command reports (-q, -v), and the JSON object of a failed --json run.
#pragma once
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace toolkit {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;   // unknown command or option, missing or bad argument
constexpr int kExitInput = 2;   // an input could not be read or decoded (check: a problem found)
constexpr int kExitOutput = 3;  // an output could not be written

// import: the mapping's mean colour error is above --max-error, so nothing was written.
constexpr int kExitMaxError = 4;

// The exit code of a run that met several failures: an output failure outweighs an input one.
int WorseExit(int a, int b);

struct OptionSpec {
  const char* Long;  // without the leading "--"
  char Short;        // 0 when the option has no short form
  bool TakesValue;
};

struct Arguments {
  std::map<std::string, std::string> Values;  // by long name; a flag has an empty value
  std::vector<std::string> Operands;
  bool Has(const std::string& name) const { return Values.count(name) != 0; }
  std::string Value(const std::string& name) const;
};

struct Command {
  const char* Name;
  const char* Synopsis;             // the usage line after "dosgfx "
  const char* Summary;              // one line for the general help
  const char* Help;                 // the rest of `dosgfx NAME --help`
  std::vector<OptionSpec> Options;  // --help, --quiet and --verbose are added to every command
  int (*Run)(const Arguments& arguments);
};

// The commands, in the order the help lists them.
extern const Command kListCommand;
extern const Command kCheckCommand;
extern const Command kExportCommand;
extern const Command kSheetCommand;
extern const Command kImportCommand;
extern const Command kPaletteCommand;

// Parses argv[first..] against the options of `command`: "--name", "--name=VALUE",
// "--name VALUE", "-x VALUE", "-xVALUE"; "--" ends the options; "-" alone is an operand. A
// repeated option keeps its last value. False with the reason in *error.
bool ParseArguments(const Command& command, int argc, const char* const* argv, int first,
                    Arguments* out, std::string* error);

// `n` in decimal with its thousands separated by commas, as the messages write sizes.
std::string GroupedNumber(uint64_t n);

// A whole number in [low, high] written in decimal; false otherwise.
bool ParseCount(const std::string& text, long low, long high, long* value);

// Where the failure lines and usage errors go: standard error unless a caller (a fuzz target)
// sends them elsewhere.
void SetErrorStream(FILE* stream);

// The name the program was started by ("dosgfx"), for usage lines and message prefixes.
const std::string& ProgramName();

// How much the running command reports: -q only what is wrong, -v also each step.
enum class Reporting { kQuiet, kNormal, kVerbose };
Reporting ReportLevel();
inline bool Quiet() {
  return ReportLevel() == Reporting::kQuiet;
}
inline bool Verbose() {
  return ReportLevel() == Reporting::kVerbose;
}

// Writes "dosgfx: NAME: reason" to standard error, and keeps it for the --json failure object.
void PrintFailure(const std::string& name, const std::string& reason);

// printf onto standard output for a command's report lines: the progress line, when one is
// shown on the same terminal, is wiped first so that the two never run into each other.
int PrintReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints a command's --json document (and a line end) on standard output. A --json run that ends
// without one prints, instead, one object with its failures and its exit code.
void PrintJsonDocument(const std::string& text);
// A usage error of `command` (null: of the program): the failure line, the usage and a hint on
// standard error. Returns kExitUsage.
int UsageError(const Command* command, const std::string& reason);

// The exit code and reason line of an exception that stopped a command, or one file of it:
// running out of memory is an input failure (2: the inputs asked for more than there is), anything
// else an output failure (3: work was left undone).
int UnexpectedFailure(const std::exception& e, std::string* reason);

// The program: installs the clean-up of temporary files on signals, then runs the command line.
// Returns the exit code.
int Main(int argc, const char* const* argv);
// The command line alone (help, version, dispatch), for a caller that keeps its own signal
// handlers, such as a fuzz target.
int RunCommandLine(int argc, const char* const* argv);

}  // namespace toolkit
