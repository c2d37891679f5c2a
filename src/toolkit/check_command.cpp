// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx check: the problems the viewer would meet with each file, one line each; problems of one
// kind that repeat over the entries of a PCK are one line with their ranges.
#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "app/page_view.h"
#include "decoding/image_store.h"
#include "toolkit/cli.h"
#include "toolkit/decode.h"
#include "toolkit/json_names.h"
#include "toolkit/progress.h"

namespace toolkit {

namespace {

using Json = nlohmann::ordered_json;

constexpr uint32_t kScreenBytes = 64000;
// This is room for 512 two-byte offsets, so a TAB can be within this limit and still list more
// sprites than the viewer keeps.
constexpr uint32_t kMaxTabBytes = 1024;
constexpr uint32_t kMaxRawPixels = 65535;

struct Problem {
  const char* Code;
  std::string Message;
  std::vector<uint32_t> Indices;  // the TAB entries it is about (PCK), in order
  bool Warning = false;           // worth knowing, but the viewer shows the file as it is
};

// F514: "3", "3 and 4", "3 to 31", "0, 2 and 9 to 31": sorted indices as their ranges (of three or
// more); past six parts the rest is counted ("0, 2, 4, 6, 8 and 120 more").
std::string Ranges(const std::vector<uint32_t>& indices) {
  // First pass: an index that follows directly on the last range extends it, and any other opens a
  // new one. This works only on indices in ascending order without duplicates, which the callers
  // see to.
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (uint32_t i : indices) {
    if (!ranges.empty() && ranges.back().second + 1 == i) {
      ranges.back().second = i;
    } else {
      ranges.emplace_back(i, i);
    }
  }
  // Second pass: a range of exactly two is split into two single ones, so {3, 4} becomes {3, 3}
  // and {4, 4} and reads "3 and 4". The insertion comes first because it needs the old end of the
  // range.
  for (size_t k = 0; k < ranges.size(); ++k) {
    if (ranges[k].second == ranges[k].first + 1) {
      ranges.insert(ranges.begin() + static_cast<long>(k) + 1,
                    {ranges[k].second, ranges[k].second});
      ranges[k].second = ranges[k].first;
    }
  }
  constexpr size_t kShown = 5;
  std::vector<std::string> parts;
  size_t left = indices.size();
  for (size_t k = 0; k < ranges.size(); ++k) {
    // Six parts are shown in full; from seven on, five are shown and the rest counted. For 0, 2,
    // 4, 6, 8, 10 and 12 the text is "0, 2, 4, 6, 8 and 2 more".
    if (ranges.size() > kShown + 1 && k == kShown) {
      parts.push_back(GroupedNumber(left) + " more");
      break;
    }
    const auto [first, last] = ranges[k];
    parts.push_back(first == last ? std::to_string(first)
                                  : std::to_string(first) + " to " + std::to_string(last));
    // left counts indices, not ranges: after "9 to 31" it is 23 lower.
    left -= last - first + 1;
  }
  // The list must not be empty, as the first part is read without a test. Each caller passes at
  // least one index.
  std::string text = parts[0];
  for (size_t k = 1; k < parts.size(); ++k) {
    text += (k + 1 == parts.size() ? " and " : ", ") + parts[k];
  }
  return text;
}

// Checks one file and is used for one Run. It keeps a reference to the Input, which must outlive
// it; in RunCheck the inputs vector does.
class Checker {
 public:
  Checker(const Input& input, uint32_t catalogue_index)
      : input_(input), facts_(FactsOfName(input.Name)), catalogue_index_(catalogue_index) {}
  std::vector<Problem> Run();

 private:
  // Add does not touch load_explained_. A caller whose problem is the reason the load fails must
  // set the flag itself, or Run puts a second, general "load-fails" line in front.
  void Add(const char* code, const std::string& message,
           std::vector<uint32_t> indices = std::vector<uint32_t>(), bool warning = false) {
    problems_.push_back({code, message, std::move(indices), warning});
  }
  void CheckRaw(const std::vector<uint8_t>& bytes, uint32_t length);
  void CheckSpk(const std::vector<uint8_t>& bytes, uint32_t length);
  void CheckPck(const std::vector<uint8_t>& bytes, uint32_t length);

  const Input& input_;
  const NameFacts facts_;
  const uint32_t catalogue_index_;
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
        // Only a screen that is too short explains a failed load. A longer one leaves the flag
        // false, so that a failure with another cause is still reported.
        load_explained_ = length < kScreenBytes;
      }
      break;
    case decoding::kKindGrf:
    case decoding::kKindObr: {
      const bool grf = facts_.Kind == decoding::kKindGrf;
      // Without a whole header there is no size to judge. The flag stays false, and if the load
      // fails Run gives the reason.
      if (bytes.size() < 4) break;
      const uint16_t add = grf ? 1 : 0;
      // The size is stored high byte first, and a GRF stores it less one: bytes 0x01 0x3F are 319
      // and mean 320, where an OBR has 0x01 0x40. The sum is cut to 16 bits, so 0xFFFF in a GRF
      // becomes 0.
      const uint32_t width = static_cast<uint16_t>(((bytes[0] << 8) | bytes[1]) + add);
      const uint32_t height = static_cast<uint16_t>(((bytes[2] << 8) | bytes[3]) + add);
      // 255 x 257 is exactly 65,535 and passes; 256 x 256 is one pixel too many.
      if (uint64_t{width} * height > kMaxRawPixels) {
        Add("picture-too-large", std::to_string(width) + " x " + std::to_string(height) +
                                     " is more than the 65,535 pixels a picture may have");
        load_explained_ = true;
      }
      break;
    }
    case decoding::kKindDat:
      // A tile width of 0 is tested first because the remainder would divide by it. With a tile
      // width of 16, a length of 100 leaves 4 bytes over and is reported.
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

// Turns the counts of one scan into problems. None of them sets load_explained_, so if the file
// also fails to load, Run adds that line as well.
void Checker::CheckSpk(const std::vector<uint8_t>& bytes, uint32_t length) {
  const SpkScan scan = ScanSpk(bytes, length);
  if (scan.HasEndCode && scan.AfterEndCode > 0) {
    Add("spk-data-after-end", GroupedNumber(scan.AfterEndCode) +
                                  " bytes follow the end code; the viewer never reads them");
  }
  if (scan.RunCut) Add("spk-run-cut", "a run is cut by the end of the file");
  // This shares its code with the cut run above; only the message tells the two apart.
  if (scan.StrayByte) {
    Add("spk-run-cut", "the file ends with a single byte where a code word should start");
  }
  // However many undefined words there are, they make one line, with the offset of the first.
  if (scan.Undefined > 0) {
    Add("spk-undefined-code", GroupedNumber(scan.Undefined) + " undefined code word" +
                                  (scan.Undefined == 1 ? "" : "s") + " (the first at offset " +
                                  GroupedNumber(scan.FirstUndefined) + "), skipped");
  }
}

// Works in three stages: the TAB has to be usable, then each entry is scanned and loaded by
// itself, and last the byte ranges of the records are compared with each other. A TAB that is
// missing, empty or too long ends the check, since there are no entries to go by.
void Checker::CheckPck(const std::vector<uint8_t>& bytes, uint32_t length) {
  const std::string tab = TabNameOf(facts_.LoaderName);
  std::vector<uint8_t> tab_bytes;
  uint32_t tab_length = 0;
  // The companion is looked for in the PCK's own directory, under the name derived from the
  // loader's form of the PCK name.
  const Input tab_input{input_.Given, input_.Directory, tab, input_.CatalogueIndex, {}};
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
    // A single byte makes no entry at all, which explains the failed load. With 7 bytes there are
    // still 3 entries, and the check goes on with them.
    if (tab_length == 1) load_explained_ = true;
  }
  const uint32_t entries = tab_length / 2;
  // This only reports. The loop below still goes through the entries past the limit, so their
  // offsets and records are checked too.
  if (entries > decoding::kMaxSprites) {
    Add("past-256", "the TAB lists " + GroupedNumber(entries) +
                        " sprites; the viewer's load keeps only the first 256");
  }
  struct Span {
    uint32_t Begin, End, Index;
  };
  std::vector<Span> spans;
  std::vector<uint32_t> past_end;
  // A vector searched by reason, not a map, so that the reasons are reported in the order the
  // entries met them.
  std::vector<std::pair<std::string, std::vector<uint32_t>>> fails;  // by reason, in order met
  std::vector<uint32_t> tall;
  uint32_t tallest = 0;
  uint32_t first_offset = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    // Offsets are stored low byte first: 0x34 0x12 is 0x1234, or 4,660.
    const uint32_t offset = tab_bytes[2 * i] | (tab_bytes[2 * i + 1] << 8);
    // An offset equal to the length is already outside. Such an entry has no record, so it is
    // neither loaded nor added to spans.
    if (offset >= length) {
      if (past_end.empty()) first_offset = offset;
      past_end.push_back(i);
      continue;
    }
    const PckRecord record = ScanPckRecord(bytes, offset);
    // The decoder itself decides whether the record loads.
    const uint16_t loaded = LoadFresh(input_, static_cast<uint16_t>(i));
    if (loaded == decoding::kLoadFailed) {
      // The scan supplies the wording and the decoder the verdict. Where the scan finds nothing
      // wrong but the load fails, a general reason is used.
      const std::string why = record.Loads ? std::string("its record fails") : record.Why;
      auto it = std::find_if(fails.begin(), fails.end(),
                             [&](const auto& group) { return group.first == why; });
      if (it == fails.end()) {
        fails.emplace_back(why, std::vector<uint32_t>());
        it = fails.end() - 1;
      }
      it->second.push_back(i);
    } else if (i < decoding::kMaxSprites) {
      // F514: the page view draws each sprite from the top of its cell, moved down by its top
      // offset; what reaches past the cell's rows covers the cell below.
      const decoding::SpriteEntry& e = decoding::Store.Sprites[loaded];
      // With the 33-row cell, a top offset of 10 and a height of 30 reach row 40 and cover 7 rows
      // of the cell below. Only sprites the viewer keeps get this far, since the others are never
      // drawn.
      const uint32_t reach = uint32_t{e.TopOffset} + e.Height;
      if (reach > app::kCellHeight) {
        tall.push_back(i);
        tallest = std::max(tallest, reach);
      }
    }
    // Records that failed to load are added too, as overlap is a matter of their place in the
    // file.
    spans.push_back({offset, record.End, i});
  }
  const std::string file_length = " (" + GroupedNumber(length) + " bytes)";
  // A single entry is reported with its offset; several are given as ranges without offsets.
  if (past_end.size() == 1) {
    Add("entry-past-end",
        "TAB entry " + std::to_string(past_end[0]) + " points at offset " +
            GroupedNumber(first_offset) + ", past the end of the file" + file_length,
        past_end);
  } else if (!past_end.empty()) {
    Add("entry-past-end",
        "TAB entries " + Ranges(past_end) + " point past the end of the file" + file_length,
        past_end);
  }
  for (const auto& [why, indices] : fails) {
    Add("record-fails",
        (indices.size() == 1 ? "sprite " + Ranges(indices) + " does not load: "
                             : "sprites " + Ranges(indices) + " do not load: ") +
            why,
        indices);
  }
  if (!tall.empty()) {
    const std::string cell = std::to_string(app::kCellHeight);
    // The final argument marks this as a warning, so by itself it leaves the file "ok" and the
    // exit code at 0.
    Add("taller-than-cell",
        tall.size() == 1 ? "sprite " + Ranges(tall) + " is taller than its " + cell +
                               "-row cell (top offset and " + "height " + std::to_string(tallest) +
                               " rows): drawn over the cell below"
                         : "sprites " + Ranges(tall) + " are taller than their " + cell +
                               "-row cells (top offset and height up to " +
                               std::to_string(tallest) + " rows): drawn over the cells below",
        tall, true);
  }

  // A TAB need not list its offsets in rising order, and the pass below needs them so. Among
  // records with the same start the lowest index comes first.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.Begin != b.Begin ? a.Begin < b.Begin : a.Index < b.Index;
  });
  // Each record against the one reaching furthest among those that start before it; the
  // records that share or overlap one are gathered under it.
  struct Meeting {
    // Points into spans, which must not grow or be sorted again while the meetings are in use.
    const Span* With;
    std::vector<uint32_t> Shared, Overlapping;
    std::vector<uint32_t> OverlapOffsets;
  };
  // Being ordered by index, the map also puts the overlap problems in sprite order.
  std::map<uint32_t, Meeting> meetings;  // by the index of the record met
  // Position in spans of the record with the furthest end so far. With records at 0 to 100, 10 to
  // 20 and 50 to 60 it stays on the first, so the third is found to overlap it; a comparison with
  // the neighbour alone would miss that.
  size_t reach = 0;
  for (size_t k = 1; k < spans.size(); ++k) {
    const Span& a = spans[reach];
    const Span& b = spans[k];
    if (b.Begin == a.Begin) {
      // try_emplace makes a group at the first meeting and returns the existing one afterwards.
      // Two records with the same start inside a longer one are both listed as overlapping the
      // longer one, not as sharing.
      Meeting& m = meetings.try_emplace(a.Index, Meeting{&a, {}, {}, {}}).first->second;
      m.Shared.push_back(b.Index);
    } else if (b.Begin < a.End) {
      Meeting& m = meetings.try_emplace(a.Index, Meeting{&a, {}, {}, {}}).first->second;
      m.Overlapping.push_back(b.Index);
      m.OverlapOffsets.push_back(b.Begin);
    }
    // The comparison is strict, so on equal ends the earlier record stays the one that others are
    // gathered under.
    if (b.End > a.End) reach = k;
  }
  for (auto& [index, m] : meetings) {
    if (!m.Shared.empty()) {
      std::vector<uint32_t> all = m.Shared;
      // The record met is not in its own list. It is added and the whole sorted, because Ranges
      // needs ascending indices.
      all.push_back(index);
      std::sort(all.begin(), all.end());
      Add("records-overlap",
          "sprites " + Ranges(all) + " share the record at offset " + GroupedNumber(m.With->Begin),
          all);
    }
    // A lone overlap can name both offsets. Overlapping and OverlapOffsets are filled together, so
    // the same position in each belongs to the same record.
    if (m.Overlapping.size() == 1) {
      Add("records-overlap",
          "the records of sprites " + std::to_string(index) + " (offset " +
              GroupedNumber(m.With->Begin) + ") and " + std::to_string(m.Overlapping[0]) +
              " (offset " + GroupedNumber(m.OverlapOffsets[0]) + ") overlap",
          {index, m.Overlapping[0]});
    } else if (!m.Overlapping.empty()) {
      // The indices were gathered in order of offset, so a copy is sorted for Ranges.
      std::vector<uint32_t> others = m.Overlapping;
      std::sort(others.begin(), others.end());
      std::vector<uint32_t> all = others;
      // Inserts the record met at its sorted place: 6 goes into 4 and 9 as 4, 6, 9.
      all.insert(std::lower_bound(all.begin(), all.end(), index), index);
      Add("records-overlap",
          "the records of sprites " + Ranges(others) + " begin inside that of sprite " +
              std::to_string(index) + " (offset " + GroupedNumber(m.With->Begin) + ")",
          all);
    }
  }
}

// Checks the path and the name first, then the contents, and asks the loader last. The loader's
// verdict adds a line only when no problem found before already explains the failure.
std::vector<Problem> Checker::Run() {
  if (!input_.Error.empty()) {
    Add("path-too-long", input_.Error);
    return problems_;
  }
  if (facts_.TooLong) {
    Add("name-too-long", "the name is longer than 12 characters: the viewer cuts it to \"" +
                             facts_.LoaderName + "\", so it will not load");
    load_explained_ = true;
  }
  // kNotInCatalogue is a marker and not a position, so it is ruled out first. Indices count from 0
  // and the message from 1: index 512 is reported as entry 513.
  if (catalogue_index_ != kNotInCatalogue && catalogue_index_ >= kViewerCatalogueSize) {
    Add("past-catalogue", "it is entry " + GroupedNumber(catalogue_index_ + 1) +
                              " of its directory, past the viewer's 512-name catalogue");
  }
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  // A file that cannot be read skips the content checks without a message; the load below then has
  // to show the failure.
  if (!facts_.TooLong && facts_.Kind != decoding::kKindNone &&
      ReadFileBytes(input_, facts_.LoaderName, ScanLimit(), &bytes, &length)) {
    // The kind of the loader: special names first.
    if (facts_.Kind == decoding::kKindSpk) CheckSpk(bytes, length);
    if (facts_.Kind == decoding::kKindPck) CheckPck(bytes, length);
    // This runs for each kind, but its switch has no case for SPK and PCK, so they pass through
    // untouched.
    CheckRaw(bytes, length);
  }
  const uint16_t result = LoadFresh(input_, decoding::kAllSprites);
  if (result == decoding::kLoadFailed && !load_explained_) {
    // Placed in front, so that the failure is read before the lesser problems.
    problems_.insert(problems_.begin(),
                     Problem{"load-fails", "fails to load: " + WhyLoadFails(input_), {}, false});
  }
  return problems_;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, by adding 32 ('A' 65 becomes 'a' 97). Other bytes, accented letters
    // among them, must match exactly, whatever the locale.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// F515: the slot of a file named on its own in its directory's catalogue, as a directory PATH
// gives it: the name as found, else the first that differs only in case. One walk per directory.
class CatalogueSlots {
 public:
  uint32_t Of(const Input& input) {
    // An input that already carries its slot needs no walk.
    if (input.CatalogueIndex != kNotInCatalogue) return input.CatalogueIndex;
    auto it = walks_.find(input.Directory);
    if (it == walks_.end()) {
      std::vector<std::string> names;
      std::string error;  // a directory the search cannot take has no slots
      // A failed walk is kept as an empty list, so the directory is not tried again for its next
      // file.
      if (!WalkCatalogue(input.Directory, &names, &error)) names.clear();
      it = walks_.emplace(input.Directory, std::move(names)).first;
    }
    const std::vector<std::string>& names = it->second;
    // The exact name is sought through the whole list before case is ignored. Otherwise "a.pck"
    // could be given the slot of an "A.PCK" listed earlier.
    for (uint32_t i = 0; i < names.size(); ++i) {
      if (names[i] == input.Name) return i;
    }
    for (uint32_t i = 0; i < names.size(); ++i) {
      if (SameNameIgnoringCase(names[i], input.Name)) return i;
    }
    return kNotInCatalogue;
  }

 private:
  std::map<std::string, std::vector<std::string>> walks_;
};

// What -v adds to a file's "ok": its kind as the loader decides it and its length.
std::string Particulars(const Input& input) {
  const NameFacts facts = FactsOfName(input.Name);
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  // With nothing to tell, the result is empty and the line stays a plain "ok".
  if (facts.TooLong || facts.Kind == decoding::kKindNone ||
      !ReadFileBytes(input, facts.LoaderName, 0, &bytes, &length)) {
    return std::string();
  }
  return std::string(" (") + KindName(facts.Kind) + ", " + GroupedNumber(length) + " bytes)";
}

int RunCheck(const Arguments& arguments) {
  // F511: no PATH is the current directory.
  const std::vector<std::string> paths =
      arguments.Operands.empty() ? std::vector<std::string>{"."} : arguments.Operands;
  const bool json = arguments.Has("json");
  bool any = false;
  Json all = Json::array();
  const SharedListings listings;
  const std::vector<Input> inputs = ExpandPaths(paths);
  CatalogueSlots slots;
  Progress progress("check", "files", inputs.size());
  for (size_t n = 0; n < inputs.size(); ++n) {
    const Input& input = inputs[n];
    const std::vector<Problem> problems = Checker(input, slots.Of(input)).Run();
    // all_of is true for an empty list, so a file without problems and one with only warnings both
    // count as ok.
    const bool ok =
        std::all_of(problems.begin(), problems.end(), [](const Problem& p) { return p.Warning; });
    any = any || !ok;
    progress.Done(n + 1);
    if (json) {
      Json o;
      PutName(o, "path", input.Given);
      PutName(o, "name", input.Name);
      const uint8_t kind = FactsOfName(input.Name).Kind;
      // A file whose kind is 0 gets a JSON null here instead of a name.
      o["kind"] = kind == 0 ? Json() : Json(KindName(kind));
      o["ok"] = ok;
      Json list = Json::array();
      for (const Problem& p : problems) {
        Json problem = {{"code", p.Code}, {"message", p.Message}, {"warning", p.Warning}};
        // The key is left out, not written as an empty array, when a problem is not about
        // particular entries.
        if (!p.Indices.empty()) problem["indices"] = p.Indices;
        list.push_back(problem);
      }
      o["problems"] = list;
      all.push_back(o);
      // In JSON mode no text lines are printed per file; the whole array goes out once after the
      // loop.
      continue;
    }
    // A file with only warnings gets no "ok" line, just its warnings. Particulars reads the file
    // again, so it is called only with -v.
    if (problems.empty() && !Quiet()) {
      const std::string more = Verbose() ? Particulars(input) : std::string();
      PrintReport("%s: ok%s\n", input.Given.c_str(), more.c_str());
    }
    for (const Problem& p : problems) {
      PrintReport("%s: %s%s\n", input.Given.c_str(), p.Warning ? "warning: " : "",
                  p.Message.c_str());
    }
  }
  if (json) PrintJsonDocument(JsonText(all, 2));
  // Warnings never set any, so they alone leave the exit code at kExitOk.
  return any ? kExitInput : kExitOk;
}

}  // namespace

// The help text repeats limits such as 512, 1,024 and 33 as plain words, so a change to the
// constants has to be made here by hand too. The option name "json" must match the one RunCheck
// asks for.
const Command kCheckCommand = {
    "check",
    "check [-q | -v] [--json] [PATH]...",
    "the problems the viewer would meet, one line each",
    "Reports, one line each, the problems the viewer would meet with each file: it fails to load\n"
    "(and why); a path too long for the file services; a name longer than 12 characters; a file\n"
    "past the viewer's 512-name catalogue; PCK: the TAB missing, empty, of odd length or over\n"
    "1,024 bytes, entries pointing past the file, records that fail, sprites past the 256 the\n"
    "viewer keeps, overlapping records; SPK: data after the end code, a run cut by the end of the\n"
    "file, undefined codes; DAT: a length that is not a multiple of the tile width; GRF and OBR\n"
    "over 65,535 pixels; SCR of another length than 64,000 bytes. A problem that repeats over\n"
    "the entries of a PCK is one line with their ranges. A warning (a PCK sprite taller than its\n"
    "33-row cell, drawn over the cell below) is reported but is not a problem. A file without\n"
    "problems is reported as \"ok\". Without a PATH, the current directory.\n"
    "\n"
    "  --json         one JSON array of objects on standard output (keys in dosgfx(1))\n"
    "  -q, --quiet    only the problems and warnings, no \"ok\" lines\n"
    "  -v, --verbose  \"ok\" with the file's kind and length\n"
    "  -h, --help     show this text\n"
    "\n"
    "Exit codes: 0 nothing to report but warnings, 1 usage error, 2 a problem was reported.\n",
    {{"json", 0, false}},
    RunCheck,
};

}  // namespace toolkit
