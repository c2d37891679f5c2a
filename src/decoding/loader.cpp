// SPDX-License-Identifier: GPL-3.0-or-later
// Load dispatch and file-name rules: the special names of the game, the kind by extension, the
// held ImageFile with its reopen on a failed open, the TAB companion of PCK files, and the calls of
// DecodeSprite.
#include "decoding/loader.h"

#include "decoding/image_store.h"
#include "decoding/run_length.h"

namespace decoding {

namespace {

constexpr size_t kMaxNameLength = 12;
constexpr uint32_t kMaxTabBytes = 1024;

struct SpecialName {
  const char* Name;
  uint8_t Kind;
  uint16_t Width;  // 0: the width is left as it is
};

// Files of the game whose extension does not tell how they are coded, or whose tile width the
// file does not record.
constexpr SpecialName kSpecialNames[] = {
    {"DETBLOB.DAT", kKindDat, 16},   {"SPICONS.DAT", kKindDat, 32}, {"MEDIBITS.DAT", kKindDat, 32},
    {"DETBORD.DAT", kKindSpk, 0},    {"DETBORD2.DAT", kKindSpk, 0}, {"ICONS.DAT", kKindSpk, 0},
    {"MEDIBORD.DAT", kKindSpk, 0},   {"SCANBORD.DAT", kKindSpk, 0}, {"UNIBORD.DAT", kKindSpk, 0},
    {"INTERWIN.DAT", kKindDat, 160}, {"TEXTURE.DAT", kKindDat, 32}, {"TAC01.SCR", kKindSpk, 0},
};

struct Extension {
  const char* Text;
  uint8_t Kind;
};

// Tried in this order; the first that occurs anywhere in the name wins.
constexpr Extension kExtensions[] = {
    {".SPK", kKindSpk}, {".PCK", kKindPck}, {".SCR", kKindScr},
    {".GRF", kKindGrf}, {".DAT", kKindDat}, {".OBR", kKindObr},
};

std::string PathOf(const std::string& name) {
  std::string path = State.BaseDirectory + "/" + name;
  if (path.size() > machine::kMaxPath) path.resize(machine::kMaxPath);
  return path;
}

uint8_t KindByExtension(const std::string& name) {
  for (const Extension& ext : kExtensions) {
    if (name.find(ext.Text) != std::string::npos) return ext.Kind;
  }
  return kKindNone;
}

// Reads the TAB companion of the PCK file `name` into TabOffsets; false when it cannot be opened,
// is empty, is longer than 1,024 bytes or cannot be read whole.
bool ReadTab(const std::string& name) {
  const std::string tab_name = name.substr(0, name.find('.')) + ".TAB";
  if (!machine::OpenForReading(State.TabFile, PathOf(tab_name))) return false;
  const uint32_t size = machine::Length(State.TabFile);
  bool ok = machine::TakeIoResult() == 0 && size != 0 && size <= kMaxTabBytes;
  if (ok) {
    // One read of the whole file; the bytes land in the table as they stand and are then taken
    // as little-endian words (a no-op on a little-endian host).
    uint8_t* bytes = reinterpret_cast<uint8_t*>(State.TabOffsets);
    const uint32_t delivered = machine::ReadBytes(State.TabFile, bytes, size);
    ok = machine::TakeIoResult() == 0 && delivered == size;
    if (ok) {
      Store.TabEntryCount = static_cast<uint16_t>(size / 2);
      for (uint16_t i = 0; i < Store.TabEntryCount; ++i) {
        State.TabOffsets[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      }
    }
  }
  machine::CloseQuietly(State.TabFile);
  return ok;
}

// Decodes the file now held: every sprite of a PCK file with AllSprites, else the one sprite that
// `index_or_width` selects (a PCK sprite's TAB index, a DAT file's tile width; the other kinds
// ignore it). `position_by_tab`: each PCK sprite starts at its TAB offset, as after the TAB was
// read; otherwise where the previous one ended.
uint16_t Decode(uint8_t kind, uint16_t index_or_width, bool position_by_tab) {
  if (kind == kKindPck && index_or_width == kAllSprites) {
    uint16_t r = kLoadFailed;  // F16: no whole TAB entry decodes nothing and fails
    for (uint16_t i = 0; i < Store.TabEntryCount; ++i) {
      // F15: the directory is full: keep what is there.
      if (Store.SpriteCount >= kMaxSprites) break;
      r = DecodeSprite(i, kind, position_by_tab);
      if (r == kLoadFailed) --Store.SpriteCount;  // a failed sprite leaves the directory again
    }
    return r;
  }
  // F18: a single PCK sprite must have an offset that was read from the TAB.
  if (kind == kKindPck && index_or_width >= Store.TabEntryCount) return kLoadFailed;
  return DecodeSprite(index_or_width, kind, position_by_tab);
}

// How the first step of a load found the file.
enum class Holding : uint8_t {
  None,    // not held: no kind for the name, or the open failed (the held file is reopened)
  Kept,    // the name is held: the file stays open where the previous load left it
  Opened,  // opened now under the name, which is held from now on
};

// Step 1: keeps the held file when `name` is the held name, else opens `name` in BaseDirectory;
// `kind` becomes the kind the file is decoded as. Leaves no result pending from before.
Holding KeepOrOpen(const std::string& name, uint8_t& kind) {
  if (name == Store.OpenFileName) {
    kind = Store.FileKind;
    machine::DiscardIoResult();  // an error pending from the previous load is discarded
    return Holding::Kept;
  }
  if (kind == kKindNone) kind = KindByExtension(name);
  if (kind == kKindNone) return Holding::None;
  if (!Store.OpenFileName.empty()) machine::Close(State.ImageFile);
  machine::DiscardIoResult();  // F22: an error from the close, or one left by anyone, is discarded
  if (!machine::OpenForReading(State.ImageFile, PathOf(name))) {
    machine::DiscardIoResult();
    if (!Store.OpenFileName.empty()) {
      // The held file is opened again from its start, whether or not that succeeds.
      static_cast<void>(machine::OpenForReading(State.ImageFile, PathOf(Store.OpenFileName)));
    }
    return Holding::None;
  }
  Store.FileKind = kind;
  Store.OpenFileName = name;
  State.TabReadPending = false;
  return Holding::Opened;
}

// Step 2: a PCK file's TAB companion, read when the file was opened now or its last TAB read
// failed; a PCK file is then read from its start. `position_by_tab` is true when the TAB was read.
bool EnsureTabRead(const std::string& name, Holding holding, bool* position_by_tab) {
  if (holding == Holding::Opened || State.TabReadPending) {
    if (!ReadTab(name)) {
      State.TabReadPending = true;  // F17: the next load of this name reads the TAB again
      return false;
    }
    State.TabReadPending = false;
    *position_by_tab = true;  // decoded with the offsets just read, as after a fresh open
  }
  machine::SetPosition(State.ImageFile, 0);
  return true;
}

uint16_t LoadHeldOrNew(const std::string& name, uint8_t kind, uint16_t index_or_width) {
  if (Store.SpriteCount >= kMaxSprites) return kLoadFailed;
  if (name.empty()) return kLoadFailed;  // F21: no name can be held or opened
  const Holding holding = KeepOrOpen(name, kind);
  if (holding == Holding::None) return kLoadFailed;
  bool position_by_tab = holding == Holding::Opened;
  if (kind == kKindPck && !EnsureTabRead(name, holding, &position_by_tab)) return kLoadFailed;
  return Decode(kind, index_or_width, position_by_tab);
}

}  // namespace

NameRule ApplyNameRules(const std::string& name, uint16_t selector) {
  NameRule rule{name.substr(0, kMaxNameLength), kKindNone, selector};
  for (char& ch : rule.Name) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  if (rule.Name.find(".DAT") != std::string::npos) rule.Width = 32;
  for (const SpecialName& special : kSpecialNames) {
    if (rule.Name == special.Name) {
      rule.Kind = special.Kind;
      if (special.Width != 0) rule.Width = special.Width;
      break;
    }
  }
  return rule;
}

uint8_t KindOfName(const std::string& name) {
  const NameRule rule = ApplyNameRules(name, kAllSprites);
  return rule.Kind != kKindNone ? rule.Kind : KindByExtension(rule.Name);
}

uint16_t LoadImage(const std::string& name, uint16_t selector) {
  const NameRule rule = ApplyNameRules(name, selector);
  return LoadImageFile(rule.Name, rule.Kind, rule.Width);
}

uint16_t LoadImageFile(const std::string& name, uint8_t kind, uint16_t selector) {
  StartRunLengthBudget();
  const uint16_t result = LoadHeldOrNew(name.substr(0, kMaxNameLength), kind, selector);
  // F22: the result is the load's status: nothing is left pending for the next file operation of
  // another part of the program.
  machine::DiscardIoResult();
  return result;
}

}  // namespace decoding
