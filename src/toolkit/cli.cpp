// SPDX-License-Identifier: GPL-3.0-or-later
// The command table, option parsing and failure reports of dosgfx, and its entry: --help,
// --version, dispatch, the failure object of a --json run, and a failed standard output reported
// as an output failure.
#include "toolkit/cli.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>
#include <utility>

#include "pc/process_start.h"
#include "toolkit/json_names.h"
#include "toolkit/progress.h"
#include "toolkit/whole_file.h"

#ifndef DOSGFX_VERSION
// Used when the build does not set a version. A replacement must also be a quoted string, because
// --version joins it to its format string as adjacent literals.
#define DOSGFX_VERSION "0"
#endif

namespace toolkit {

namespace {

// The general help lists the commands in this order. Only addresses are stored, so the table does
// not depend on the Command objects, whose option vectors are built at run time, being constructed
// first.
const Command* const kCommands[] = {
    &kListCommand,  &kCheckCommand,  &kExportCommand,
    &kSheetCommand, &kImportCommand, &kPaletteCommand,
};

// The match is exact and case-sensitive. Null means an unknown name, which RunCommandLine turns
// into a usage error.
const Command* FindCommand(const std::string& name) {
  for (const Command* command : kCommands) {
    if (name == command->Name) return command;
  }
  return nullptr;
}

// The run in hand: how it was started and what it has reported so far.
std::string program_name = "dosgfx";
Reporting reporting = Reporting::kNormal;
// Taken from the raw arguments before they are parsed, so that even a run that fails in parsing
// knows it owes JSON.
bool json_wanted = false;   // --json among the arguments
bool json_printed = false;  // the command printed its document
// In the order reported; the first one also becomes the "error" text of the failure object.
std::vector<std::pair<std::string, std::string>> failures;

void PrintGeneralHelp(FILE* out) {
  std::fprintf(out, "Usage: %s COMMAND [OPTION]... PATH...\n", program_name.c_str());
  std::fputs(
      "\n"
      "Lists, checks, exports and imports the graphics files of the DOS game that the viewer\n"
      "shows (DAT, SPK, PCK, OBR, GRF, SCR), decoding them exactly as the viewer does. A PATH is\n"
      "a graphics file or a directory; a directory stands for every graphics file in it, in the\n"
      "viewer's order.\n"
      "\n"
      "Commands:\n",
      out);
  for (const Command* command : kCommands) {
    std::fprintf(out, "  %-8s %s\n", command->Name, command->Summary);
  }
  const char* name = program_name.c_str();
  std::fprintf(out,
               "\n"
               "  %s COMMAND --help   the options of one command\n"
               "  %s --version        the version\n"
               "\n"
               "Every command takes -q (--quiet: report only what is wrong), -v (--verbose: also\n"
               "each step) and -h (--help).\n"
               "\n"
               "Exit codes: 0 all done; 1 usage error; 2 an input could not be read or decoded\n"
               "(check: a problem was found); 3 an output could not be written. Every failure is\n"
               "reported on standard error as one line \"%s: NAME: reason\". See dosgfx(1).\n",
               name, name, name);
}

// The options every command takes.
const OptionSpec kCommonOptions[] = {
    {"help", 'h', false}, {"quiet", 'q', false}, {"verbose", 'v', false}};

// RunCommandLine does not reset this with the rest of the state, so a stream set beforehand stays
// in force over several runs.
FILE* error_stream = stderr;

// The common options are searched first, so a command cannot redefine --help, --quiet or
// --verbose. The result points into one of the two tables and is not owned by the caller.
const OptionSpec* FindLong(const Command& command, const std::string& name) {
  for (const OptionSpec& spec : kCommonOptions) {
    if (name == spec.Long) return &spec;
  }
  for (const OptionSpec& spec : command.Options) {
    if (name == spec.Long) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindShort(const Command& command, char c) {
  for (const OptionSpec& spec : kCommonOptions) {
    if (c == spec.Short) return &spec;
  }
  for (const OptionSpec& spec : command.Options) {
    // A Short of 0 marks an option with a long form only and must not match as a character.
    if (spec.Short != 0 && spec.Short == c) return &spec;
  }
  return nullptr;
}

// Ends the run with an output failure when standard output could not take what was printed.
int FinishOutput(int code) {
  // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
  // that failed earlier in the run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintFailure("standard output", std::string("write failed: ") + std::strerror(errno));
    // A run that was fine so far ends with 3, while a usage error keeps its 1, which WorseExit
    // ranks higher.
    return WorseExit(code, kExitOutput);
  }
  return code;
}

// F512: a --json run that printed no document of its own prints what went wrong as one object,
// so that a script reading standard output always gets JSON.
void PrintFailureObject(int code) {
  if (!json_wanted || json_printed || code == kExitOk) return;
  nlohmann::ordered_json object;
  // Null when the command returned a failing code without reporting any failure through
  // PrintFailure.
  object["error"] = failures.empty()
                        ? nlohmann::ordered_json()
                        : nlohmann::ordered_json(failures[0].first + ": " + failures[0].second);
  object["exit_code"] = code;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& [name, reason] : failures) {
    nlohmann::ordered_json failure;
    PutName(failure, "name", name);  // with name_bytes when the name is not UTF-8
    failure["reason"] = reason;
    list.push_back(failure);
  }
  object["failures"] = list;
  std::printf("%s\n", JsonText(object, 2).c_str());
}

// The end of every run: the failure object when one is due, then the check of standard output.
int Finish(int code) {
  // The object goes out first because it is written to standard output too, and the check after it
  // must cover that write. A failure found by the check is therefore on the error stream but not
  // in the object.
  PrintFailureObject(code);
  return FinishOutput(code);
}

}  // namespace

// The numbers themselves are not in order of gravity, hence the ranks. Output beats input: (2, 3)
// gives 3. Usage beats both: (3, 1) gives 1. Equal ranks keep the first argument: (2, 4) gives 2
// and (4, 2) gives 4.
int WorseExit(int a, int b) {
  auto rank = [](int code) {
    switch (code) {
      case kExitOk:
        return 0;
      case kExitInput:
      case kExitMaxError:
        return 1;
      case kExitOutput:
        return 2;
      default:
        return 3;  // usage
    }
  };
  return rank(a) >= rank(b) ? a : b;
}

// An absent option and a flag that was given both yield an empty string; Has tells them apart.
std::string Arguments::Value(const std::string& name) const {
  auto it = Values.find(name);
  return it == Values.end() ? std::string() : it->second;
}

// Adds to *out without clearing it, so the caller passes an empty object. After a failure *out
// still holds what was parsed before the bad argument and should not be used.
bool ParseArguments(const Command& command, int argc, const char* const* argv, int first,
                    Arguments* out, std::string* error) {
  bool options_done = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    // Anything shorter than two characters, meaning "-" or an empty argument, is an operand, as is
    // everything after "--". Operands and options may be mixed in any order.
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      out->Operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::string value;
    bool has_value = false;
    if (arg[1] == '-') {
      // For "--size=5" the equals sign is at 6, so the name is the 4 characters from 2, "size",
      // and the value is "5". Later equals signs stay in the value, and "--size=" gives an empty
      // value that still counts as given.
      const size_t equals = arg.find('=');
      const std::string name =
          arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      spec = FindLong(command, name);
      if (spec == nullptr) {
        *error = "unknown option '--" + name + "'";
        return false;
      }
      if (equals != std::string::npos) {
        if (!spec->TakesValue) {
          *error = "option '--" + name + "' takes no value";
          return false;
        }
        value = arg.substr(equals + 1);
        has_value = true;
      }
    } else {
      spec = FindShort(command, arg[1]);
      if (spec == nullptr) {
        *error = std::string("unknown option '-") + arg[1] + "'";
        return false;
      }
      // The rest of the argument is the value, so "-x12" gives "12" and "-x=12" gives "=12". Short
      // flags cannot be bundled: "-qv" is refused because -q takes no value.
      if (arg.size() > 2) {
        if (!spec->TakesValue) {
          *error = std::string("option '-") + arg[1] + "' takes no value";
          return false;
        }
        value = arg.substr(2);
        has_value = true;
      }
    }
    // The next argument is taken as it stands, even when it begins with a dash, and the increment
    // keeps the loop from reading it again.
    if (spec->TakesValue && !has_value) {
      if (i + 1 >= argc) {
        *error = std::string("option '--") + spec->Long + "' needs a value";
        return false;
      }
      value = argv[++i];
    }
    // Stored under the long name whichever form was used, so commands look up one key and "-q" and
    // "--quiet" share an entry.
    out->Values[spec->Long] = value;
  }
  return true;
}

bool ParseCount(const std::string& text, long low, long high, long* value) {
  // Nine digits make at most 999,999,999, which fits a 32-bit long, so the sum below cannot
  // overflow. Leading zeros count towards the nine.
  if (text.empty() || text.size() > 9) return false;
  long result = 0;
  for (char c : text) {
    // Signs and spaces are refused here too, so a negative number never parses, whatever the
    // range.
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  if (result < low || result > high) return false;
  *value = result;
  return true;
}

// Only the pointer is kept: the stream must stay open until another one is set or the last message
// is written.
void SetErrorStream(FILE* stream) {
  error_stream = stream;
}

const std::string& ProgramName() {
  return program_name;
}

Reporting ReportLevel() {
  return reporting;
}

// The progress line is wiped first so that the message starts on a clean line. Commands should
// report through here, since a line written directly would be absent from the failure object.
void PrintFailure(const std::string& name, const std::string& reason) {
  ClearProgressLine();
  std::string line = program_name + ": " + name + ": " + reason + "\n";
  std::fputs(line.c_str(), error_stream);
  failures.emplace_back(name, reason);
}

// Returns what vprintf returns: the number of characters, or a negative number on failure.
int PrintReport(const char* format, ...) {
  ClearProgressLine();
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vprintf(format, arguments);
  va_end(arguments);
  return n;
}

void PrintJsonDocument(const std::string& text) {
  std::printf("%s\n", text.c_str());
  // From here on PrintFailureObject prints nothing, even if the run ends in failure, so a second
  // object does not follow the document.
  json_printed = true;
}

int UsageError(const Command* command, const std::string& reason) {
  const char* name = program_name.c_str();
  if (command != nullptr) {
    PrintFailure(command->Name, reason);
    std::fprintf(error_stream, "Usage: %s %s\nTry '%s %s --help'.\n", name, command->Synopsis, name,
                 command->Name);
  } else {
    // The program's own errors have no NAME part, so PrintFailure does not fit. The failure is
    // recorded by hand under the program name, and the object's "error" reads "dosgfx: no command
    // given".
    ClearProgressLine();
    std::fprintf(error_stream, "%s: %s\nUsage: %s COMMAND [OPTION]... PATH...\nTry '%s --help'.\n",
                 name, reason.c_str(), name, name);
    failures.emplace_back(program_name, reason);
  }
  return kExitUsage;
}

int Main(int argc, const char* const* argv) {
  // Comes before dispatch, so the clean-up is in place before any command runs.
  InstallTemporaryFileCleanup();
  return RunCommandLine(argc, argv);
}

int RunCommandLine(int argc, const char* const* argv) {
  // F510: the name it was started by; the state of an earlier run in this process is forgotten.
  program_name = pc::ProgramNameOf(argc > 0 ? argv[0] : nullptr, "dosgfx");
  reporting = Reporting::kNormal;
  json_wanted = false;
  json_printed = false;
  failures.clear();
  // Only the exact text "--json" counts, and the search stops at "--", after which arguments are
  // operands.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    json_wanted = json_wanted || std::strcmp(argv[i], "--json") == 0;
  }

  if (argc < 2) return Finish(UsageError(nullptr, "no command given"));
  const std::string first = argv[1];
  // Covers help as the first argument only; "COMMAND --help" is answered after parsing.
  if (first == "--help" || first == "-h") {
    PrintGeneralHelp(stdout);
    return FinishOutput(kExitOk);
  }
  if (first == "--version") {
    std::printf("%s " DOSGFX_VERSION "\n", program_name.c_str());
    return FinishOutput(kExitOk);
  }
  const Command* command = FindCommand(first);
  if (command == nullptr) {
    if (!first.empty() && first[0] == '-')
      return Finish(UsageError(nullptr, "unknown option '" + first + "'"));
    return Finish(UsageError(nullptr, "unknown command '" + first + "'"));
  }
  Arguments arguments;
  std::string error;
  // Parsing starts at 2, past the program and command names.
  if (!ParseArguments(*command, argc, argv, 2, &arguments, &error)) {
    return Finish(UsageError(command, error));
  }
  // Tested before the -q and -v conflict, so help is shown even when both are given. An unknown
  // option has already ended the run by then.
  if (arguments.Has("help")) {
    std::printf("Usage: %s %s\n\n%s", program_name.c_str(), command->Synopsis, command->Help);
    return FinishOutput(kExitOk);
  }
  if (arguments.Has("quiet") && arguments.Has("verbose")) {
    return Finish(UsageError(command, "-q and -v exclude each other"));
  }
  // F513: how much the command reports.
  reporting = arguments.Has("quiet")     ? Reporting::kQuiet
              : arguments.Has("verbose") ? Reporting::kVerbose
                                         : Reporting::kNormal;
  // The edge of every command: whatever goes wrong inside ends as one failure line and its code.
  int code = kExitOk;
  // Both handlers record a failure before Finish runs, so a --json run stopped by an exception
  // still prints its object. The second handler takes thrown values not derived from
  // std::exception.
  try {
    code = command->Run(arguments);
  } catch (const std::exception& e) {
    std::string reason;
    code = UnexpectedFailure(e, &reason);
    PrintFailure(command->Name, reason);
  } catch (...) {
    code = kExitOutput;
    PrintFailure(command->Name, "stopped by an unexpected failure");
  }
  // Wiped before Finish, which may print to the same terminal.
  ClearProgressLine();
  return Finish(code);
}

int UnexpectedFailure(const std::exception& e, std::string* reason) {
  // A pointer cast gives null instead of throwing when the type differs, and it also accepts
  // classes derived from bad_alloc.
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    *reason = "ran out of memory";
    return kExitInput;
  }
  *reason = std::string("stopped by an unexpected failure (") + e.what() + ")";
  return kExitOutput;
}

std::string GroupedNumber(uint64_t n) {
  // Built forwards rather than by inserting into the digits, which GCC 12 at -O3 misreads as an
  // overlapping copy.
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: in "65536" that is at
    // index 2, with three left, giving "65,536". The test for i > 0 keeps "123" from becoming
    // ",123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace toolkit
