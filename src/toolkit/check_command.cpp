// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx check: the problems the viewer would meet with each file, one line each.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "decoding/image_store.h"
#include "toolkit/cli.h"
#include "toolkit/decode.h"

namespace toolkit {

namespace {

using Json = nlohmann::ordered_json;

constexpr uint32_t kScreenBytes = 64000;
constexpr uint32_t kMaxTabBytes = 1024;
constexpr uint32_t kMaxRawPixels = 65535;

struct Problem {
  const char* Code;
  std::string Message;
};

class Checker {
 public:
  explicit Checker(const Input& input) : input_(input), facts_(FactsOfName(input.Name)) {}
  std::vector<Problem> Run();

 private:
  void Add(const char* code, const std::string& message) { problems_.push_back({code, message}); }
  void CheckRaw(const std::vector<uint8_t>& bytes, uint32_t length);
  void CheckSpk(const std::vector<uint8_t>& bytes, uint32_t length);
  void CheckPck(const std::vector<uint8_t>& bytes, uint32_t length);

  const Input& input_;
  const NameFacts facts_;
  std::vector<Problem> problems_;
  bool load_explained_ = false;  // a problem found already says why the load fails
};

void Checker::CheckRaw(const std::vector<uint8_t>& bytes, uint32_t length) {
  switch (facts_.Kind) {
    case decoding::kKindScr:
      if (length != kScreenBytes) {
        Add("scr-length", GroupedNumber(length) + " bytes, not the 64,000 of a screen" +
                              (length < kScreenBytes ? " (it fails to load)"
                                                     : " (the bytes after 64,000 are ignored)"));
        load_explained_ = length < kScreenBytes;
      }
      break;
    case decoding::kKindGrf:
    case decoding::kKindObr: {
      const bool grf = facts_.Kind == decoding::kKindGrf;
      if (bytes.size() < 4) break;
      const uint16_t add = grf ? 1 : 0;
      const uint32_t width = static_cast<uint16_t>(((bytes[0] << 8) | bytes[1]) + add);
      const uint32_t height = static_cast<uint16_t>(((bytes[2] << 8) | bytes[3]) + add);
      if (uint64_t{width} * height > kMaxRawPixels) {
        Add("picture-too-large", std::to_string(width) + " x " + std::to_string(height) +
                                     " is more than the 65,535 pixels a picture may have");
        load_explained_ = true;
      }
      break;
    }
    case decoding::kKindDat:
      if (facts_.TileWidth != 0 && length % facts_.TileWidth != 0) {
        Add("dat-length", "its length " + GroupedNumber(length) +
                              " is not a multiple of the tile width " +
                              std::to_string(facts_.TileWidth));
        load_explained_ = true;
      }
      break;
    default:
      break;
  }
}

void Checker::CheckSpk(const std::vector<uint8_t>& bytes, uint32_t length) {
  const SpkScan scan = ScanSpk(bytes, length);
  if (scan.HasEndCode && scan.AfterEndCode > 0) {
    Add("spk-data-after-end", GroupedNumber(scan.AfterEndCode) +
                                  " bytes follow the end code; the viewer never reads them");
  }
  if (scan.RunCut) Add("spk-run-cut", "a run is cut by the end of the file");
  if (scan.StrayByte) {
    Add("spk-run-cut", "the file ends with a single byte where a code word should start");
  }
  if (scan.Undefined > 0) {
    Add("spk-undefined-code", GroupedNumber(scan.Undefined) + " undefined code word" +
                                  (scan.Undefined == 1 ? "" : "s") + " (the first at offset " +
                                  GroupedNumber(scan.FirstUndefined) + "), skipped");
  }
}

void Checker::CheckPck(const std::vector<uint8_t>& bytes, uint32_t length) {
  const std::string tab = TabNameOf(facts_.LoaderName);
  std::vector<uint8_t> tab_bytes;
  uint32_t tab_length = 0;
  const Input tab_input{input_.Given, input_.Directory, tab, input_.CatalogueIndex};
  if (!ReadFileBytes(tab_input, tab, kMaxTabBytes + 1, &tab_bytes, &tab_length)) {
    Add("tab-missing", "its TAB companion " + tab + " is missing or cannot be opened");
    load_explained_ = true;
    return;
  }
  if (tab_length == 0) {
    Add("tab-empty", "its TAB companion " + tab + " is empty");
    load_explained_ = true;
    return;
  }
  if (tab_length > kMaxTabBytes) {
    Add("tab-too-long", "its TAB companion " + tab + " has " + GroupedNumber(tab_length) +
                            " bytes, more than 1,024");
    load_explained_ = true;
    return;
  }
  if (tab_length % 2 != 0) {
    Add("tab-odd-length", "its TAB companion " + tab + " has an odd length (" +
                              GroupedNumber(tab_length) + " bytes): the last byte is not an entry");
    if (tab_length == 1) load_explained_ = true;
  }
  const uint32_t entries = tab_length / 2;
  if (entries > decoding::kMaxSprites) {
    Add("past-256", "the TAB lists " + GroupedNumber(entries) +
                        " sprites; the viewer's load keeps only the first 256");
  }
  struct Span {
    uint32_t Begin, End, Index;
  };
  std::vector<Span> spans;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t offset = tab_bytes[2 * i] | (tab_bytes[2 * i + 1] << 8);
    if (offset >= length) {
      Add("entry-past-end", "TAB entry " + std::to_string(i) + " points at offset " +
                                GroupedNumber(offset) + ", past the end of the file (" +
                                GroupedNumber(length) + " bytes)");
      continue;
    }
    const PckRecord record = ScanPckRecord(bytes, offset);
    // The decoder itself decides whether the record loads.
    if (LoadFresh(input_, static_cast<uint16_t>(i)) == decoding::kLoadFailed) {
      Add("record-fails", "sprite " + std::to_string(i) + " does not load: " +
                              (record.Loads ? std::string("its record fails") : record.Why));
    }
    spans.push_back({offset, record.End, i});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.Begin != b.Begin ? a.Begin < b.Begin : a.Index < b.Index;
  });
  // Each record against the one reaching furthest among those that start before it.
  size_t reach = 0;
  for (size_t k = 1; k < spans.size(); ++k) {
    const Span& a = spans[reach];
    const Span& b = spans[k];
    if (b.Begin == a.Begin) {
      Add("records-overlap", "sprites " + std::to_string(a.Index) + " and " +
                                 std::to_string(b.Index) + " share the record at offset " +
                                 GroupedNumber(b.Begin));
    } else if (b.Begin < a.End) {
      Add("records-overlap", "the records of sprites " + std::to_string(a.Index) + " (offset " +
                                 GroupedNumber(a.Begin) + ") and " + std::to_string(b.Index) +
                                 " (offset " + GroupedNumber(b.Begin) + ") overlap");
    }
    if (b.End > a.End) reach = k;
  }
}

std::vector<Problem> Checker::Run() {
  if (facts_.TooLong) {
    Add("name-too-long", "the name is longer than 12 characters: the viewer cuts it to \"" +
                             facts_.LoaderName + "\", so it will not load");
    load_explained_ = true;
  }
  if (input_.CatalogueIndex != kNotInCatalogue && input_.CatalogueIndex >= kViewerCatalogueSize) {
    Add("past-catalogue", "it is entry " + GroupedNumber(input_.CatalogueIndex + 1) +
                              " of its directory, past the viewer's 512-name catalogue");
  }
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  if (!facts_.TooLong && facts_.Kind != decoding::kKindNone &&
      ReadFileBytes(input_, facts_.LoaderName, ScanLimit(), &bytes, &length)) {
    // The kind of the loader: special names first.
    if (facts_.Kind == decoding::kKindSpk) CheckSpk(bytes, length);
    if (facts_.Kind == decoding::kKindPck) CheckPck(bytes, length);
    CheckRaw(bytes, length);
  }
  const uint16_t result = LoadFresh(input_, decoding::kAllSprites);
  if (result == decoding::kLoadFailed && !load_explained_) {
    problems_.insert(problems_.begin(), {"load-fails", "fails to load: " + WhyLoadFails(input_)});
  }
  return problems_;
}

int RunCheck(const Arguments& arguments) {
  if (arguments.Operands.empty()) return UsageError(&kCheckCommand, "no PATH given");
  const bool json = arguments.Has("json");
  bool any = false;
  Json all = Json::array();
  for (const Input& input : ExpandPaths(arguments.Operands)) {
    const std::vector<Problem> problems = Checker(input).Run();
    any = any || !problems.empty();
    if (json) {
      Json o;
      o["path"] = input.Given;
      o["name"] = input.Name;
      const uint8_t kind = FactsOfName(input.Name).Kind;
      o["kind"] = kind == 0 ? Json() : Json(KindName(kind));
      o["ok"] = problems.empty();
      Json list = Json::array();
      for (const Problem& p : problems) list.push_back({{"code", p.Code}, {"message", p.Message}});
      o["problems"] = list;
      all.push_back(o);
      continue;
    }
    if (problems.empty()) std::printf("%s: ok\n", input.Given.c_str());
    for (const Problem& p : problems) {
      std::printf("%s: %s\n", input.Given.c_str(), p.Message.c_str());
    }
  }
  if (json) std::printf("%s\n", all.dump(2).c_str());
  return any ? kExitInput : kExitOk;
}

}  // namespace

const Command kCheckCommand = {
    "check",
    "check [--json] PATH...",
    "the problems the viewer would meet, one line each",
    "Reports, one line each, the problems the viewer would meet with each file: it fails to load\n"
    "(and why); a name longer than 12 characters; a file past the viewer's 512-name catalogue;\n"
    "PCK: the TAB missing, empty, of odd length or over 1,024 bytes, entries pointing past the\n"
    "file, records that fail, sprites past the 256 the viewer keeps, overlapping records; SPK:\n"
    "data after the end code, a run cut by the end of the file, undefined codes; DAT: a length\n"
    "that is not a multiple of the tile width; GRF and OBR over 65,535 pixels; SCR of another\n"
    "length than 64,000 bytes. A file without problems is reported as \"ok\".\n"
    "\n"
    "  --json      one JSON array of objects on standard output (keys in dosgfx(1))\n"
    "  -h, --help  show this text\n"
    "\n"
    "Exit code 0 when there is nothing to report, 2 otherwise.\n",
    {{"json", 0, false}},
    RunCheck,
};

}  // namespace toolkit
