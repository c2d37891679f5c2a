// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures for import: PNGs through libpng, pulled from the file as they decode; BMPs through the
// converter's reader (the project's one BMP reader, within its 320 x 200), on the path as given.
#include "toolkit/picture_read.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "converter/bmp_reader.h"
#include "machine/files.h"
#include "png/png_read.h"
#include "toolkit/input_file.h"
#include "toolkit/sha256.h"

namespace toolkit {

namespace {

// Where the bytes come from: a regular file, or standard input (F518: a PNG piped in).
// Every byte delivered goes into the digest.
class Bytes {
 public:
  explicit Bytes(InputFile* file) : file_(file) {}
  size_t Read(uint8_t* destination, size_t count) {
    size_t n = 0;
    if (file_ != nullptr) {
      n = file_->Read(destination, count);
    } else {
      n = std::fread(destination, 1, count, stdin);
      if (n < count && std::ferror(stdin)) {
        error_ = std::string("cannot be read: ") + std::strerror(errno);
      }
    }
    digest_.Add(destination, n);
    read_ += n;
    return n;
  }
  bool Failed(std::string* reason) const {
    if (file_ != nullptr) return file_->Failed(reason);
    if (error_.empty()) return false;
    *reason = error_;
    return true;
  }
  // The rest of a file into the digest, and the digest: the file's bytes up to its length when
  // it was opened (standard input is not read on).
  std::string Digest() {
    if (file_ != nullptr) {
      uint8_t chunk[65536];
      while (read_ < file_->Length()) {
        const uint64_t left = file_->Length() - read_;
        if (Read(chunk, static_cast<size_t>(std::min<uint64_t>(left, sizeof chunk))) == 0) break;
      }
    }
    return digest_.HexDigest();
  }

 private:
  InputFile* file_;
  std::string error_;
  Sha256 digest_;
  uint64_t read_ = 0;
};

// F562: the first bytes, already read to tell the type, then the rest of the file.
struct PngSource {
  const uint8_t* Head;
  size_t HeadSize;
  size_t HeadPosition;
  Bytes* File;
};

size_t PullPng(void* context, uint8_t* destination, size_t count) {
  PngSource* s = static_cast<PngSource*>(context);
  size_t delivered = 0;
  if (s->HeadPosition < s->HeadSize) {
    delivered = std::min(count, s->HeadSize - s->HeadPosition);
    std::memcpy(destination, s->Head + s->HeadPosition, delivered);
    s->HeadPosition += delivered;
  }
  if (delivered < count) delivered += s->File->Read(destination + delivered, count - delivered);
  return delivered;
}

bool ReadPng(Bytes& file, const uint8_t* head, size_t head_size, const SizeCheck& check,
             Picture* out, std::string* reason) {
  uint32_t width = 0, height = 0;
  if (png::ReadPngSize(head, head_size, &width, &height)) {
    *reason = check(width, height);
    if (!reason->empty()) return false;
  }
  PngSource source{head, head_size, 0, &file};
  png::ReadPicture picture;
  const uint64_t pixels = uint64_t{width} * height;
  if (!png::ReadPngFrom(PullPng, &source, pixels ? pixels : 1, &picture, reason)) {
    std::string read_error;
    if (file.Failed(&read_error)) *reason = read_error;
    return false;
  }
  out->Width = picture.Width;
  out->Height = picture.Height;
  out->Indexed = picture.Indexed;
  out->PaletteCount = picture.PaletteCount;
  for (int i = 0; i < picture.PaletteCount; ++i) {
    for (int c = 0; c < 3; ++c) out->Palette[3 * i + c] = picture.Palette[i][c];
  }
  out->AlphaCount = picture.AlphaCount;
  std::memcpy(out->Alpha, picture.Alpha, sizeof out->Alpha);
  out->Pixels = std::move(picture.Pixels);
  return true;
}

// F569: opened by the path as given, not through the DOS names that cut it to 255 characters.
bool ReadBmp(const std::string& path, const SizeCheck& check, Picture* out, std::string* reason) {
  static std::unique_ptr<converter::BmpImage> bmp(new converter::BmpImage());
  machine::DiscardIoResult();
  machine::ByteFile file;
  if (!machine::OpenHostFileForReading(file, path)) {
    *reason = "cannot be read: " + machine::IoErrorText(machine::TakeIoResult());
    return false;
  }
  std::vector<uint8_t> picture;
  bool ok = converter::ReadBmpHeader(file, *bmp);
  if (!ok) {
    *reason = bmp->Reason;
  } else if (!(*reason = check(bmp->ImageWidth, bmp->ImageHeight)).empty()) {
    ok = false;
  } else {
    picture.resize(converter::kMaxPixels);
    ok = converter::ReadBmpPixels(file, *bmp, picture.data());
    if (!ok) *reason = bmp->Reason;
  }
  machine::CloseQuietly(file);
  if (!ok) return false;
  out->Width = bmp->ImageWidth;
  out->Height = bmp->ImageHeight;
  out->Indexed = true;
  out->Pixels.assign(picture.begin(), picture.begin() + size_t{out->Width} * out->Height);
  out->PaletteCount = bmp->ColourCount;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) out->Palette[3 * i + c] = bmp->ColourTable[i][c];
  }
  return true;
}

}  // namespace

bool ReadPictureFile(const std::string& path, const SizeCheck& check, Picture* out,
                     std::string* reason, const TrueColourAhead& ahead) {
  *out = Picture();
  const bool piped = path == kStandardInputName;
  InputFile file;
  if (!piped && !file.Open(path, reason)) return false;
  Bytes bytes(piped ? nullptr : &file);
  uint8_t head[32];
  const size_t got = bytes.Read(head, sizeof head);
  if (bytes.Failed(reason)) return false;
  if (got == 0) {
    // Most often a pipe whose writer failed, or a save that did not happen.
    *reason = "is empty";
    return false;
  }
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') {
    if (piped) {
      // The BMP reader positions within its file, which a pipe cannot do.
      *reason = "a BMP is read from its file only; give its name";
      return false;
    }
    if (!ReadBmp(path, check, out, reason)) return false;
    out->Sha256 = bytes.Digest();
    return !bytes.Failed(reason);
  }
  if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
    uint32_t width = 0, height = 0;
    constexpr int kPaletteType = 3;  // the colour type byte of the PNG's header, at 25
    if (ahead && got > 25 && head[25] != kPaletteType &&
        png::ReadPngSize(head, got, &width, &height) && check(width, height).empty()) {
      ahead(width, height, piped ? 0 : file.Length());
    }
    if (!ReadPng(bytes, head, got, check, out, reason)) return false;
    out->Sha256 = bytes.Digest();
    return !bytes.Failed(reason);
  }
  *reason = "neither a PNG nor a BMP file";
  return false;
}

std::vector<uint8_t> RgbaOf(const Picture& picture) {
  if (!picture.Indexed) return picture.Pixels;
  std::vector<uint8_t> rgba(picture.Pixels.size() * 4);
  for (size_t i = 0; i < picture.Pixels.size(); ++i) {
    const uint8_t v = picture.Pixels[i];
    uint8_t* o = &rgba[4 * i];
    if (v < picture.PaletteCount) std::memcpy(o, &picture.Palette[3 * v], 3);
    o[3] = v < picture.AlphaCount ? picture.Alpha[v] : 255;
  }
  return rgba;
}

}  // namespace toolkit
