// SPDX-License-Identifier: GPL-3.0-or-later
// PNG writing with libpng. libpng reports errors by calling the error callback installed here,
// which keeps the message and jumps back to the setjmp of the one function that drives libpng;
// that function and the callbacks hold no object with a destructor, so the jump skips nothing.
// Warnings are dropped: libpng prints nothing of its own.
#include "png/png_write.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace png {

namespace {

// OnError reaches this object through libpng's error pointer and OnWrite through its io pointer.
// It lives in Run's frame rather than in Encode's, so what the callbacks stored is still there
// after the jump, and Run builds the error text from it.
struct Context {
  Sink Target;
  bool WriteFailed;
  int Errno;
  char Message[128];  // libpng's own reason, when it raised the error
};

void OnError(png_structp png, png_const_charp message) {
  auto* context = static_cast<Context*>(png_get_error_ptr(png));
  // At most 127 characters are copied. strncpy adds no terminator when the message is that long or
  // longer, so the next line sets the last byte itself.
  std::strncpy(context->Message, message != nullptr ? message : "error",
               sizeof(context->Message) - 1);
  context->Message[sizeof(context->Message) - 1] = '\0';
  // libpng requires that an error callback does not return. The value 1 is what setjmp in Encode
  // yields the second time.
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<Context*>(png_get_io_ptr(png));
  if (context->Target.Bytes != nullptr) {
    context->Target.Bytes->insert(context->Target.Bytes->end(), data, data + length);
    return;
  }
  // write may take fewer bytes than asked. Of 8,192 bytes it may accept 5,000, and the next turn
  // then offers the remaining 3,192 from the advanced pointer.
  while (length > 0) {
    const ssize_t n = write(context->Target.Fd, data, length);
    // An interrupted call has written nothing, so the same bytes are offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      context->WriteFailed = true;
      // A result of 0 sets no errno, so ENOSPC stands in for it. Without that, Run would print
      // whatever an earlier call had left there.
      context->Errno = n < 0 ? errno : ENOSPC;
      png_error(png, "write failed");
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void OnFlush(png_structp) {}

struct Picture {
  const uint8_t* Rows;
  uint32_t Width;
  uint32_t Height;
  int ColourType;
  size_t RowBytes;
  const uint8_t* PaletteRgb8;  // indexed only
  int TransparentIndex;        // indexed only
  const RowSource* Source;     // when set, the rows come from it instead of Rows
};

bool Encode(Context* context, const Picture& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, context, OnError, OnWarning);
  if (png == nullptr) {
    std::strcpy(context->Message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::strcpy(context->Message, "out of memory");
    return false;
  }
  // This has to come before the first call below that can raise an error. png and info are not
  // changed after it, so both still hold their values when the jump lands here and can be freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, context, OnWrite, OnFlush);
  png_set_IHDR(png, info, picture.Width, picture.Height, 8, picture.ColourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (picture.ColourType == PNG_COLOR_TYPE_PALETTE) {
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
      colours[i].red = picture.PaletteRgb8[3 * i];
      colours[i].green = picture.PaletteRgb8[3 * i + 1];
      colours[i].blue = picture.PaletteRgb8[3 * i + 2];
    }
    png_set_PLTE(png, info, colours, 256);
    // kNoTransparency is -1 and fails this test, so such a picture gets no tRNS.
    if (picture.TransparentIndex >= 0 && picture.TransparentIndex <= 255) {
      png_byte alpha[256];
      std::memset(alpha, 255, sizeof alpha);
      alpha[picture.TransparentIndex] = 0;
      png_set_tRNS(png, info, alpha, 256, nullptr);
    }
  }
  png_write_info(png, info);
  for (uint32_t y = 0; y < picture.Height; ++y) {
    // The row offset is computed in size_t, since a large picture can pass 32 bits: row 50,000
    // with 100,000 bytes a row starts at byte 5,000,000,000.
    const uint8_t* row = picture.Source != nullptr ? (*picture.Source)(y)
                                                   : picture.Rows + size_t{y} * picture.RowBytes;
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool Run(const Sink& sink, const Picture& picture, std::string* error) {
  if (picture.Width == 0 || picture.Height == 0 || picture.Width > PNG_UINT_31_MAX ||
      picture.Height > PNG_UINT_31_MAX) {
    *error = "a PNG needs a width and a height of at least 1";
    return false;
  }
  // Message starts as an empty string, and WriteFailed stays false unless OnWrite fails, which is
  // how a system error is told from one of libpng's own.
  Context context{sink, false, 0, {0}};
  if (Encode(&context, picture)) return true;
  *error = context.Message;
  if (context.WriteFailed) *error += std::string(": ") + std::strerror(context.Errno);
  return false;
}

}  // namespace

bool WriteIndexed(const Sink& sink, const uint8_t* pixels, uint32_t width, uint32_t height,
                  const uint8_t palette_rgb8[768], int transparent_index, std::string* error) {
  return Run(sink,
             {pixels, width, height, PNG_COLOR_TYPE_PALETTE, width, palette_rgb8, transparent_index,
              nullptr},
             error);
}

bool WriteRgb(const Sink& sink, const uint8_t* rgb, uint32_t width, uint32_t height,
              std::string* error) {
  // The width is widened before it is multiplied: 2,000,000,000 pixels need 6,000,000,000 bytes a
  // row, which would wrap in 32 bits.
  return Run(sink,
             {rgb, width, height, PNG_COLOR_TYPE_RGB, size_t{width} * 3, nullptr, kNoTransparency,
              nullptr},
             error);
}

bool WriteRgbRows(const Sink& sink, uint32_t width, uint32_t height, const RowSource& row,
                  std::string* error) {
  // Rows is null here, so Encode depends on Source being set. The pointer refers to the caller's
  // function object, which outlives the call.
  return Run(sink,
             {nullptr, width, height, PNG_COLOR_TYPE_RGB, size_t{width} * 3, nullptr,
              kNoTransparency, &row},
             error);
}

}  // namespace png
