// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS video mode service and the copy to video memory, on the stand-in PC.
#include "machine/video.h"

#include "pc/bios.h"
#include "pc/memory.h"

namespace machine {

// The programs' screen is the stand-in PC's (the two sides of the seam share no header).
static_assert(kScreenWidth == pc::kScreenWidth && kScreenHeight == pc::kScreenHeight &&
              kScreenBytes == pc::kVideoMemorySize);

void BiosSetVideoMode(uint8_t mode) {
  pc::BiosSetVideoMode(mode);
}

void CopyToVideoMemory(const uint8_t* source, uint32_t count) {
  pc::MemCopyTo(pc::kVideoMemory, source, count);
}

}  // namespace machine
