// SPDX-License-Identifier: GPL-3.0-or-later
// PNG inspection with libpng's reader (errors through a callback, nothing printed); the chunk
// list comes from walking the chunk headers of a file libpng accepted.
#include "support/png_inspect.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

namespace test_support {

namespace {

// Reader state shared by the libpng callbacks: the same object is the I/O pointer for OnRead and
// the error pointer for OnError. Bytes is borrowed from the caller of InspectPng and must outlive
// the decode.
struct Source {
  const std::vector<uint8_t>* Bytes;
  size_t At;
  char Message[128];
};

// libpng requires that an error handler does not return, so this jumps back to the setjmp in
// Decode. The copy stops at 127 characters; the zero fill in InspectPng leaves the last byte as
// terminator.
void OnError(png_structp png, png_const_charp message) {
  auto* source = static_cast<Source*>(png_get_error_ptr(png));
  std::strncpy(source->Message, message, sizeof source->Message - 1);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  // At never passes the size, so the subtraction cannot wrap. png_error does not return, so the
  // copy runs only when enough bytes remain.
  if (source->Bytes->size() - source->At < length) png_error(png, "read past the end");
  std::memcpy(data, source->Bytes->data() + source->At, length);
  source->At += length;
}

bool Decode(Source* source, PngFile* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, source, OnError, OnWarning);
  png_infop info = png_create_info_struct(png);
  // An error in any later libpng call lands here. Decode holds no local with a destructor, so the
  // jump skips none; out may be partly filled.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, source, OnRead);
  png_read_info(png, info);
  out->Width = png_get_image_width(png, info);
  out->Height = png_get_image_height(png, info);
  out->BitDepth = png_get_bit_depth(png, info);
  out->ColourType = png_get_color_type(png, info);
  out->Interlace = png_get_interlace_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count) != 0) {
    for (int i = 0; i < count; ++i) {
      out->Palette.push_back(colours[i].red);
      out->Palette.push_back(colours[i].green);
      out->Palette.push_back(colours[i].blue);
    }
  }
  png_bytep alpha = nullptr;
  int alpha_count = 0;
  // Only palette images give an alpha table here; a transparent colour of another colour type
  // leaves HasTrns false.
  if (png_get_tRNS(png, info, &alpha, &alpha_count, nullptr) != 0 && alpha != nullptr) {
    out->HasTrns = true;
    out->Trns.assign(alpha, alpha + alpha_count);
  }
  const size_t row_bytes = png_get_rowbytes(png, info);
  out->Pixels.assign(row_bytes * out->Height, 0);
  for (uint32_t y = 0; y < out->Height; ++y) {
    png_read_row(png, out->Pixels.data() + y * row_bytes, nullptr);
  }
  // Reads on to IEND, so a file cut off after its last pixel data still fails.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

PngFile InspectPng(const std::vector<uint8_t>& bytes) {
  PngFile out;
  Source source{&bytes, 0, {0}};
  if (!Decode(&source, &out)) {
    // Drops the fields read before the error, so a failure carries nothing but its message.
    out = PngFile();
    out.Error = source.Message;
    return out;
  }
  // The chunk list: length, type, data, CRC after the 8-byte signature.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    // Lengths are big-endian: 00 00 00 0D is 13, so IHDR at 8 puts the next chunk at 8 + 12 + 13 =
    // 33.
    const uint32_t length =
        (uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    out.Chunks.emplace_back(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    at += 12 + size_t{length};
  }
  out.Ok = true;
  return out;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

PngFile InspectPngFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    PngFile out;
    out.Error = "cannot open " + path;
    return out;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  return InspectPng(bytes);
}

}  // namespace test_support
