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
  machine::OpenForReading(State.TabFile, PathOf(tab_name));
  if (machine::TakeIoResult() != 0 || !machine::IsOpen(State.TabFile)) return false;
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
  machine::Close(State.TabFile);
  machine::TakeIoResult();
  return ok;
}

uint16_t Decode(uint8_t kind, uint16_t selector, bool newly_opened) {
  if (kind == kKindPck && selector == kAllSprites) {
    uint16_t r = kLoadFailed;  // F16: no whole TAB entry decodes nothing and fails
    for (uint16_t i = 0; i < Store.TabEntryCount; ++i) {
      // F15: the directory is full: keep what is there.
      if (Store.SpriteCount >= kMaxSprites) break;
      r = DecodeSprite(i, kind, newly_opened);
      if (r == kLoadFailed) --Store.SpriteCount;  // a failed sprite leaves the directory again
    }
    return r;
  }
  // F18: a single PCK sprite must have an offset that was read from the TAB.
  if (kind == kKindPck && selector >= Store.TabEntryCount) return kLoadFailed;
  return DecodeSprite(selector, kind, newly_opened);
}

uint16_t LoadHeldOrNew(const std::string& name, uint8_t kind, uint16_t selector) {
  if (Store.SpriteCount >= kMaxSprites) return kLoadFailed;
  if (name.empty()) return kLoadFailed;  // F21: no name can be held or opened
  const bool same = name == Store.OpenFileName;
  bool newly_opened = false;
  if (!same) {
    if (kind == kKindNone) kind = KindByExtension(name);
    if (kind == kKindNone) return kLoadFailed;
    if (!Store.OpenFileName.empty()) machine::Close(State.ImageFile);
    machine::TakeIoResult();  // F22: an error from the close, or one left by anyone, is discarded
    machine::OpenForReading(State.ImageFile, PathOf(name));
    if (machine::TakeIoResult() != 0 || !machine::IsOpen(State.ImageFile)) {
      if (!Store.OpenFileName.empty()) {
        machine::OpenForReading(State.ImageFile, PathOf(Store.OpenFileName));
        machine::TakeIoResult();
      }
      return kLoadFailed;
    }
    Store.FileKind = kind;
    Store.OpenFileName = name;
    State.TabReadPending = false;
    newly_opened = true;
  } else {
    kind = Store.FileKind;
    machine::TakeIoResult();  // an error pending from the previous load is discarded
  }
  if (kind == kKindPck) {
    if (!same || State.TabReadPending) {
      if (!ReadTab(name)) {
        State.TabReadPending = true;  // F17: the next load of this name reads the TAB again
        return kLoadFailed;
      }
      State.TabReadPending = false;
      newly_opened = true;  // decoded with the offsets just read, as after a fresh open
    }
    machine::SetPosition(State.ImageFile, 0);
  }
  return Decode(kind, selector, newly_opened);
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
  machine::TakeIoResult();
  return result;
}

}  // namespace decoding
