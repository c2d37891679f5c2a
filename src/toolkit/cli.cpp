// SPDX-License-Identifier: GPL-3.0-or-later
// The command table, option parsing and failure reports of dosgfx, and its entry: --help,
// --version, dispatch, and a failed standard output reported as an output failure.
#include "toolkit/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "toolkit/whole_file.h"

#ifndef DOSGFX_VERSION
#define DOSGFX_VERSION "0"
#endif

namespace toolkit {

namespace {

const Command* const kCommands[] = {
    &kListCommand, &kCheckCommand, &kExportCommand, &kSheetCommand, &kImportCommand,
};

const Command* FindCommand(const std::string& name) {
  for (const Command* command : kCommands) {
    if (name == command->Name) return command;
  }
  return nullptr;
}

void PrintGeneralHelp(FILE* out) {
  std::fputs(
      "Usage: dosgfx COMMAND [OPTION]... PATH...\n"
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
  std::fputs(
      "\n"
      "  dosgfx COMMAND --help   the options of one command\n"
      "  dosgfx --version        the version\n"
      "\n"
      "Exit codes: 0 all done; 1 usage error; 2 an input could not be read or decoded (check: a\n"
      "problem was found); 3 an output could not be written. Every failure is reported on\n"
      "standard error as one line \"dosgfx: NAME: reason\". See dosgfx(1).\n",
      out);
}

const OptionSpec kHelpOption = {"help", 'h', false};

FILE* error_stream = stderr;

const OptionSpec* FindLong(const Command& command, const std::string& name) {
  if (name == kHelpOption.Long) return &kHelpOption;
  for (const OptionSpec& spec : command.Options) {
    if (name == spec.Long) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindShort(const Command& command, char c) {
  if (c == kHelpOption.Short) return &kHelpOption;
  for (const OptionSpec& spec : command.Options) {
    if (spec.Short != 0 && spec.Short == c) return &spec;
  }
  return nullptr;
}

// Ends the run with an output failure when standard output could not take what was printed.
int FinishOutput(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintFailure("standard output", std::string("write failed: ") + std::strerror(errno));
    return WorseExit(code, kExitOutput);
  }
  return code;
}

}  // namespace

int WorseExit(int a, int b) {
  auto rank = [](int code) {
    switch (code) {
      case kExitOk:
        return 0;
      case kExitInput:
        return 1;
      case kExitOutput:
        return 2;
      default:
        return 3;  // usage
    }
  };
  return rank(a) >= rank(b) ? a : b;
}

std::string Arguments::Value(const std::string& name) const {
  auto it = Values.find(name);
  return it == Values.end() ? std::string() : it->second;
}

bool ParseArguments(const Command& command, int argc, const char* const* argv, int first,
                    Arguments* out, std::string* error) {
  bool options_done = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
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
      if (arg.size() > 2) {
        if (!spec->TakesValue) {
          *error = std::string("option '-") + arg[1] + "' takes no value";
          return false;
        }
        value = arg.substr(2);
        has_value = true;
      }
    }
    if (spec->TakesValue && !has_value) {
      if (i + 1 >= argc) {
        *error = std::string("option '--") + spec->Long + "' needs a value";
        return false;
      }
      value = argv[++i];
    }
    out->Values[spec->Long] = value;
  }
  return true;
}

bool ParseCount(const std::string& text, long low, long high, long* value) {
  if (text.empty() || text.size() > 9) return false;
  long result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  if (result < low || result > high) return false;
  *value = result;
  return true;
}

void SetErrorStream(FILE* stream) {
  error_stream = stream;
}

void PrintFailure(const std::string& name, const std::string& reason) {
  std::string line = "dosgfx: " + name + ": " + reason + "\n";
  std::fputs(line.c_str(), error_stream);
}

int UsageError(const Command* command, const std::string& reason) {
  if (command != nullptr) {
    PrintFailure(command->Name, reason);
    std::fprintf(error_stream, "Usage: dosgfx %s\nTry 'dosgfx %s --help'.\n", command->Synopsis,
                 command->Name);
  } else {
    std::fprintf(error_stream,
                 "dosgfx: %s\nUsage: dosgfx COMMAND [OPTION]... PATH...\n"
                 "Try 'dosgfx --help'.\n",
                 reason.c_str());
  }
  return kExitUsage;
}

int Main(int argc, const char* const* argv) {
  InstallTemporaryFileCleanup();
  return RunCommandLine(argc, argv);
}

int RunCommandLine(int argc, const char* const* argv) {
  if (argc < 2) return UsageError(nullptr, "no command given");
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    PrintGeneralHelp(stdout);
    return FinishOutput(kExitOk);
  }
  if (first == "--version") {
    std::fputs("dosgfx " DOSGFX_VERSION "\n", stdout);
    return FinishOutput(kExitOk);
  }
  const Command* command = FindCommand(first);
  if (command == nullptr) {
    if (!first.empty() && first[0] == '-')
      return UsageError(nullptr, "unknown option '" + first + "'");
    return UsageError(nullptr, "unknown command '" + first + "'");
  }
  Arguments arguments;
  std::string error;
  if (!ParseArguments(*command, argc, argv, 2, &arguments, &error)) {
    return UsageError(command, error);
  }
  if (arguments.Has("help")) {
    std::printf("Usage: dosgfx %s\n\n%s", command->Synopsis, command->Help);
    return FinishOutput(kExitOk);
  }
  return FinishOutput(command->Run(arguments));
}

std::string GroupedNumber(uint64_t n) {
  // Built forwards rather than by inserting into the digits, which GCC 12 at -O3 misreads as an
  // overlapping copy.
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace toolkit
