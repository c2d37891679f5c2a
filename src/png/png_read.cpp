// SPDX-License-Identifier: GPL-3.0-or-later
// PNG reading with libpng from memory. libpng reports errors by longjmp; the setjmp frame is one
// function whose locals are all trivially destructible, and the callbacks it reaches hold none
// either, so the jump never passes a C++ destructor. The result's vectors live in the caller.
#include "png/png_read.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace png {

namespace {

// Handed to libpng both as error pointer and as read pointer, so OnError and OnRead reach the same
// record.
struct ReadContext {
  ReadSource Source;
  void* SourceContext;
  uint64_t MaxPixels;
  char Reason[160];
  ReadPicture* Out;
  std::vector<png_bytep>* Rows;
};

struct Memory {
  const uint8_t* Data;
  size_t Size;
  size_t Position;
};

size_t FromMemory(void* context, uint8_t* destination, size_t count) {
  Memory* m = static_cast<Memory*>(context);
  // Position never passes Size, so the subtraction cannot wrap. With Size 100 and Position 96, a
  // request for 8 bytes delivers 4, and the next one 0.
  const size_t n = count < m->Size - m->Position ? count : m->Size - m->Position;
  if (n == 0) return 0;  // also for empty data, which may be no pointer at all
  std::memcpy(destination, m->Data + m->Position, n);
  m->Position += n;
  return n;
}

// libpng requires that an error handler does not return. The message is copied first, cut to 159
// characters, and the jump then lands in the setjmp of Decode.
void OnError(png_structp p, png_const_charp message) {
  ReadContext* ctx = static_cast<ReadContext*>(png_get_error_ptr(p));
  std::snprintf(ctx->Reason, sizeof ctx->Reason, "%s", message ? message : "libpng error");
  png_longjmp(p, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// libpng has no return value for a short read, so one is raised as an error; png_error does not
// come back here.
void OnRead(png_structp p, png_bytep destination, size_t count) {
  ReadContext* ctx = static_cast<ReadContext*>(png_get_io_ptr(p));
  if (ctx->Source(ctx->SourceContext, destination, count) != count) {
    png_error(p, "the file ends inside the PNG data");
  }
}

// Everything that calls libpng after the setjmp. Returns false with ctx->Reason set.
bool Decode(ReadContext* ctx) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, OnError, OnWarning);
  if (!p) {
    std::snprintf(ctx->Reason, sizeof ctx->Reason, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(p);
  // Reached with a null info, or a second time when OnError jumps. Both p and info are set before
  // setjmp and not changed between it and a jump, so their values still hold for the cleanup.
  if (!info || setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, info ? &info : nullptr, nullptr);
    // A failed png_create_info_struct leaves no message, so an empty Reason is filled in here.
    if (!ctx->Reason[0]) std::snprintf(ctx->Reason, sizeof ctx->Reason, "out of memory");
    return false;
  }
  png_set_read_fn(p, ctx, OnRead);
  png_set_sig_bytes(p, 8);  // the caller has read and checked the signature
  png_set_user_limits(p, kMaxReadSide, kMaxReadSide);
  // Errors that libpng classes as benign become warnings, which OnWarning drops, so decoding goes
  // on.
  png_set_benign_errors(p, 1);
#ifdef PNG_HANDLE_AS_UNKNOWN_SUPPORTED
  // Only IHDR, PLTE, tRNS, IDAT and IEND matter here; every other chunk (text, profiles, gamma:
  // nothing is gamma-corrected) is skipped unread, so a chunk that claims gigabytes costs nothing.
  png_set_keep_unknown_chunks(p, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
#endif
  png_read_info(p, info);
  const png_uint_32 width = png_get_image_width(p, info);
  const png_uint_32 height = png_get_image_height(p, info);
  const int type = png_get_color_type(p, info);
  const int depth = png_get_bit_depth(p, info);
  // Tested before Pixels is allocated: with the limit at 16777216, a 5000 x 4000 picture (20000000
  // pixels) stops here. This exit and the row layout one return without a jump, so they destroy
  // the structs themselves.
  if (uint64_t{width} * height > ctx->MaxPixels) {
    std::snprintf(ctx->Reason, sizeof ctx->Reason, "%u x %u is larger than %llu pixels",
                  static_cast<unsigned>(width), static_cast<unsigned>(height),
                  static_cast<unsigned long long>(ctx->MaxPixels));
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  ReadPicture* out = ctx->Out;
  out->Width = width;
  out->Height = height;
  out->Indexed = type == PNG_COLOR_TYPE_PALETTE;
  if (out->Indexed) {
    png_colorp plte = nullptr;
    int count = 0;
    if (png_get_PLTE(p, info, &plte, &count) && plte) {
      out->PaletteCount = static_cast<uint16_t>(count > 256 ? 256 : count);
      for (int i = 0; i < out->PaletteCount; ++i) {
        out->Palette[i][0] = plte[i].red;
        out->Palette[i][1] = plte[i].green;
        out->Palette[i][2] = plte[i].blue;
      }
    }
    png_bytep alpha = nullptr;
    int alpha_count = 0;
    if (png_get_tRNS(p, info, &alpha, &alpha_count, nullptr) && alpha) {
      out->AlphaCount = static_cast<uint16_t>(alpha_count > 256 ? 256 : alpha_count);
      std::memcpy(out->Alpha, alpha, out->AlphaCount);
    }
    // Spreads packed indices to one byte each without scaling them, so they still select the same
    // palette entries.
    if (depth < 8) png_set_packing(p);
  } else {
    // Whatever the source, these steps end at four 8-bit channels. A 1-bit grey sample of 1
    // expands to 255, is repeated into red, green and blue, and gets the filler 255 as alpha. The
    // filler is added only when neither an alpha channel nor tRNS supplies one, otherwise a pixel
    // would have too many channels.
    if (depth == 16) png_set_scale_16(p);
    if ((type & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(p);
    const bool has_trns = png_get_valid(p, info, PNG_INFO_tRNS) != 0;
    if (has_trns) png_set_tRNS_to_alpha(p);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(p);
    if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) png_set_filler(p, 0xFF, PNG_FILLER_AFTER);
  }
  // Lets png_read_image combine the passes of an interlaced picture into whole rows. It must
  // precede png_read_update_info, which settles the row layout that png_get_rowbytes then reports.
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  const size_t row_bytes = png_get_rowbytes(p, info);
  const size_t expected = out->Indexed ? width : size_t{width} * 4;
  // The row pointers and ToRgba rely on this layout: a row 100 pixels wide is 100 bytes when
  // indexed and 400 otherwise.
  if (row_bytes != expected) {
    std::snprintf(ctx->Reason, sizeof ctx->Reason, "unexpected row layout");
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  out->Pixels.assign(row_bytes * height, 0);
  ctx->Rows->resize(height);
  // The pointers are taken only after Pixels has its final size, since assign may move its
  // storage.
  for (png_uint_32 y = 0; y < height; ++y) (*ctx->Rows)[y] = out->Pixels.data() + y * row_bytes;
  png_read_image(p, ctx->Rows->data());
  // png_read_end is not called, so a file that stops right after its image data still decodes.
  png_destroy_read_struct(&p, &info, nullptr);
  return true;
}

}  // namespace

bool ReadPngSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
  static const uint8_t kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // 24 bytes cover the signature (8), the chunk length and type (8), and the width and height (8).
  // On failure the outputs stay untouched.
  if (size < 24 || png_sig_cmp(data, 0, 8) != 0 || std::memcmp(data + 8, kIhdr, 8) != 0) {
    return false;
  }
  // PNG stores numbers with the high byte first: 00 00 01 40 gives 320.
  auto be32 = [&](size_t at) {
    return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 |
           data[at + 3];
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

bool ReadPngFrom(ReadSource source, void* context, uint64_t max_pixels, ReadPicture* out,
                 std::string* reason) {
  *out = ReadPicture();
  uint8_t signature[8];
  // The source has to deliver all 8 bytes in one call; a shorter delivery is reported as not a
  // PNG.
  if (source(context, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    if (reason) *reason = "not a PNG file";
    return false;
  }
  std::vector<png_bytep> rows;
  // A caller can lower the pixel limit but not raise it. The empty braces zero Reason, which
  // Decode tests to see whether a message was left.
  ReadContext ctx{source, context, max_pixels < kMaxReadPixels ? max_pixels : kMaxReadPixels,
                  {},     out,     &rows};
  if (!Decode(&ctx)) {
    // A failure can come after some rows are stored, so the picture is also reset and the caller
    // gets no partial one.
    if (reason) *reason = std::string("not a readable PNG: ") + ctx.Reason;
    *out = ReadPicture();
    return false;
  }
  return true;
}

bool ReadPng(const uint8_t* data, size_t size, ReadPicture* out, std::string* reason) {
  Memory memory{data, size, 0};
  return ReadPngFrom(FromMemory, &memory, kMaxReadPixels, out, reason);
}

std::vector<uint8_t> ToRgba(const ReadPicture& picture) {
  if (!picture.Indexed) return picture.Pixels;
  std::vector<uint8_t> rgba(picture.Pixels.size() * 4);
  for (size_t i = 0; i < picture.Pixels.size(); ++i) {
    const uint8_t v = picture.Pixels[i];
    uint8_t* o = &rgba[4 * i];
    // The vector starts zeroed, so an index past the palette stays black. With 4 colours and 2
    // alphas, index 1 uses its stored alpha, index 3 is its colour at 255, and index 9 is black at
    // 255.
    if (v < picture.PaletteCount) {
      o[0] = picture.Palette[v][0];
      o[1] = picture.Palette[v][1];
      o[2] = picture.Palette[v][2];
    }
    o[3] = v < picture.AlphaCount ? picture.Alpha[v] : 255;
  }
  return rgba;
}

}  // namespace png
