#include "platform/image.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wshadow"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
// A few header bytes can claim a picture of millions of pixels a side; the
// production's pictures are at most 2048 wide, and GL textures rarely exceed
// 16384. Larger claims are refused before anything is allocated.
#define STBI_MAX_DIMENSIONS 8192
// Zeroed allocations: a damaged progressive JPEG can refine coefficients that
// no earlier scan wrote, and the decoder must then read zeros (the same ones
// the scan walk below reads), not whatever the heap held.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace platform {
namespace {

// Where a JPEG's data starts, just after its start-of-image marker (the
// decoder lets fill bytes 0xFF stand before it), or 0 for other files.
size_t jpegStart(const uint8_t* b, size_t size) {
  size_t i = 0;
  while (i < size && b[i] == 0xFF) ++i;
  return i >= 1 && i < size && b[i] == 0xD8 ? i + 1 : 0;
}

// Why a JPEG (it starts with the start-of-image marker) is cut short, or
// null: no start-of-scan marker at all, or no end-of-image marker after the
// last one. Neither marker occurs inside entropy-coded data, where every 0xFF
// byte is stuffed.
const char* jpegCut(const uint8_t* b, size_t size) {
  const size_t start = jpegStart(b, size);
  if (start == 0) return nullptr;
  size_t lastScan = 0;
  for (size_t i = start; i + 1 < size; ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) lastScan = i;
  if (lastScan == 0) return "JPEG data ends before the picture (no start-of-scan marker)";
  for (size_t i = lastScan + 2; i + 1 < size; ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xD9) return nullptr;
  return "JPEG data ends early (no end-of-image marker)";
}

// Why the Huffman tables of a JPEG would overrun the decoder, or null. The
// decoder (the libstb-dev release we build with) writes one entry per code
// of a table into 257 places without checking the table's total, so a table
// claiming more than 256 codes writes past its end: such files are refused
// here first. Walks the marker segments, and the entropy-coded data after
// each start-of-scan, to every table (progressive files have some between
// scans).
const char* jpegHuffmanFault(const uint8_t* b, size_t size) {
  size_t i = jpegStart(b, size);
  if (i == 0) return nullptr;
  while (i + 1 < size) {
    if (b[i] != 0xFF) {  // entropy-coded data: on to the next marker
      ++i;
      continue;
    }
    const uint8_t marker = b[i + 1];
    if (marker == 0xFF || marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      i += marker == 0xFF ? 1 : 2;  // fill byte, stuffed byte, or a marker without a length
      continue;
    }
    if (marker == 0xD9) return nullptr;  // end of image
    if (i + 3 >= size) return nullptr;   // cut short: the decoder says so
    const size_t length = (static_cast<size_t>(b[i + 2]) << 8) | b[i + 3];
    if (length < 2) return "bad JPEG segment length";
    const size_t end = std::min(size, i + 2 + length);
    if (marker == 0xC4) {
      for (size_t t = i + 4; t < end;) {
        if (t + 17 > end) return "bad JPEG Huffman table (cut short)";
        size_t codes = 0;
        for (int k = 1; k <= 16; ++k) codes += b[t + k];
        if (codes > 256) return "bad JPEG Huffman table (more than 256 codes)";
        t += 17 + codes;
      }
    }
    i = end;
  }
  return nullptr;
}

// The entropy-coded data of a JPEG's scans, walked the way the decoder walks
// it (its own header parser and Huffman tables, block by block in the same
// order), with a bit reader that stops at the end of each segment of data.
//
// The decoder (the libstb-dev release we build with) takes the bits of a code
// and its extra bits without checking that the data held them: when a scan's
// data ends inside a block, its count of buffered bits goes below zero and its
// next refill shifts by 32 or more, which is undefined. It also sums the DC
// differences in an int and scales them by the quantiser in an int, which
// overflows for large differences. A file that would do either is refused here
// first; any other fault is left for the decoder to name. A well-formed file
// holds every bit its blocks need, so the walk refuses none.
class JpegScanWalk {
 public:
  explicit JpegScanWalk(stbi__jpeg* z) : z_(z) {}

  // Why the scans would overrun the decoder, or null.
  const char* run() {
    z_->s->img_n = 0;  // nothing to free until the frame header is read
    z_->restart_interval = 0;
    if (stbi__decode_jpeg_header(z_, STBI__SCAN_load)) walkScans();
    stbi__free_jpeg_components(z_, z_->s->img_n, 0);
    return fault_;
  }

 private:
  // Like the decoder's image loop, with the scans walked instead of decoded.
  void walkScans() {
    int m = stbi__get_marker(z_);
    while (!stbi__EOI(m)) {
      if (stbi__SOS(m)) {
        if (!stbi__process_scan_header(z_) || !walkScan()) return;
        if (z_->marker == STBI__MARKER_none) {  // the decoder skips to the next 0xFF byte
          while (!stbi__at_eof(z_->s)) {
            if (stbi__get8(z_->s) == 0xFF) {
              z_->marker = stbi__get8(z_->s);
              break;
            }
          }
        }
      } else if (stbi__DNL(m)) {
        const int length = stbi__get16be(z_->s);
        const stbi__uint32 lines = stbi__get16be(z_->s);
        if (length != 4 || lines != z_->s->img_y) return;
      } else if (!stbi__process_marker(z_, m)) {
        return;
      }
      m = stbi__get_marker(z_);
    }
  }

  // One scan in the decoder's block order. False once the walk stops: a fault
  // was found, or the decoder would stop at the same place.
  bool walkScan() {
    reset();
    if (z_->scan_n == 1) {  // one component: its blocks in rows, each block an MCU
      const int n = z_->order[0];
      const int w = (z_->img_comp[n].x + 7) >> 3;
      const int h = (z_->img_comp[n].y + 7) >> 3;
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
          bool ok;
          if (!z_->progressive)
            ok = baselineBlock(n);
          else if (z_->spec_start == 0)
            ok = progressiveDcBlock(n, coefficients(n, i, j));
          else
            ok = progressiveAcBlock(n, coefficients(n, i, j));
          if (!ok) return false;
          if (!nextMcu()) return true;
        }
      return true;
    }
    for (int j = 0; j < z_->img_mcu_y; ++j)  // interleaved: each component's blocks of an MCU in turn
      for (int i = 0; i < z_->img_mcu_x; ++i) {
        for (int k = 0; k < z_->scan_n; ++k) {
          const int n = z_->order[k];
          for (int y = 0; y < z_->img_comp[n].v; ++y)
            for (int x = 0; x < z_->img_comp[n].h; ++x) {
              const bool ok = z_->progressive
                                  ? progressiveDcBlock(n, coefficients(n, i * z_->img_comp[n].h + x,
                                                                       j * z_->img_comp[n].v + y))
                                  : baselineBlock(n);
              if (!ok) return false;
            }
        }
        if (!nextMcu()) return true;
      }
    return true;
  }

  short* coefficients(int n, int blockX, int blockY) const {
    return z_->img_comp[n].coeff + 64 * (blockX + blockY * z_->img_comp[n].coeff_w);
  }

  void reset() {
    z_->code_bits = 0;
    z_->code_buffer = 0;
    z_->nomore = 0;
    for (auto& comp : z_->img_comp) comp.dc_pred = 0;
    z_->marker = STBI__MARKER_none;
    z_->todo = z_->restart_interval ? z_->restart_interval : 0x7fffffff;
    z_->eob_run = 0;
  }

  // Counts down the restart interval after an MCU; false when the scan ends
  // there because no restart marker follows (the decoder ends it too).
  bool nextMcu() {
    if (--z_->todo > 0) return true;
    if (z_->code_bits < 24) fill();
    if (!STBI__RESTART(z_->marker)) return false;
    reset();
    return true;
  }

  // The decoder's refill, called where it calls it, but it adds no zero
  // bits after the segment's closing marker: the buffer holds only real data.
  void fill() {
    while (!z_->nomore && z_->code_bits <= 24) {
      unsigned int b = stbi__get8(z_->s);
      if (b == 0xFF) {
        int c = stbi__get8(z_->s);
        while (c == 0xFF) c = stbi__get8(z_->s);
        if (c != 0) {
          z_->marker = static_cast<unsigned char>(c);
          z_->nomore = 1;
          return;
        }
      }
      z_->code_buffer |= b << (24 - z_->code_bits);
      z_->code_bits += 8;
    }
  }

  bool endsEarly() {
    fault_ = "JPEG scan data ends inside a block";
    return false;
  }

  // Takes `n` bits (1 to 16) that the data must hold.
  bool take(int n, unsigned int* bits) {
    if (z_->code_bits < n) fill();
    if (z_->code_bits < n) return endsEarly();
    *bits = stbi_lrot(z_->code_buffer, n) & stbi__bmask[n];
    z_->code_buffer <<= n;
    z_->code_bits -= n;
    return true;
  }

  // The decoder's "receive and extend": `n` bits as a signed value.
  bool receive(int n, int* value) {
    unsigned int bits;
    if (!take(n, &bits)) return false;
    *value = (bits >> (n - 1)) ? static_cast<int>(bits) : static_cast<int>(bits) + stbi__jbias[n];
    return true;
  }

  // One Huffman-coded symbol. False when the data ends inside the code, or
  // for a code the table lacks (the decoder stops there itself).
  bool symbol(const stbi__huffman& h, int* value) {
    if (z_->code_bits < 16) fill();
    int k = h.fast[(z_->code_buffer >> (32 - FAST_BITS)) & ((1 << FAST_BITS) - 1)];
    if (k < 255) {
      const int length = h.size[k];
      if (length > z_->code_bits) return endsEarly();
      z_->code_buffer <<= length;
      z_->code_bits -= length;
      *value = h.values[k];
      return true;
    }
    const unsigned int top = z_->code_buffer >> 16;
    for (k = FAST_BITS + 1; k < 17; ++k)
      if (top < h.maxcode[k]) break;
    if (k == 17) return false;
    if (k > z_->code_bits) return endsEarly();
    const int index = static_cast<int>((z_->code_buffer >> (32 - k)) & stbi__bmask[k]) + h.delta[k];
    if (index < 0 || index > 255) return false;
    z_->code_buffer <<= k;
    z_->code_bits -= k;
    *value = h.values[index];
    return true;
  }

  // The new DC value of component `n` after `diff`, if it and the value
  // scaled by `scale` fit the decoder's int.
  bool predictDc(int n, int diff, int64_t scale, int* dc) {
    const int64_t value = int64_t{z_->img_comp[n].dc_pred} + diff;
    if (value < INT_MIN || value > INT_MAX || value * scale < INT_MIN || value * scale > INT_MAX) {
      fault_ = "bad JPEG data (DC value out of range)";
      return false;
    }
    *dc = static_cast<int>(value);
    z_->img_comp[n].dc_pred = *dc;
    return true;
  }

  bool baselineBlock(int n) {
    const auto& comp = z_->img_comp[n];
    const stbi__huffman& dcTable = z_->huff_dc[comp.hd];
    const stbi__huffman& acTable = z_->huff_ac[comp.ha];
    const stbi__int16* fastAc = z_->fast_ac[comp.ha];
    if (z_->code_bits < 16) fill();
    int t, diff = 0, dc;
    if (!symbol(dcTable, &t) || t > 15) return false;
    if (t && !receive(t, &diff)) return false;
    if (!predictDc(n, diff, z_->dequant[comp.tq][0], &dc)) return false;
    int k = 1;
    do {
      if (z_->code_bits < 16) fill();
      const int r = fastAc[(z_->code_buffer >> (32 - FAST_BITS)) & ((1 << FAST_BITS) - 1)];
      if (r) {  // run, size and value in one table entry
        k += ((r >> 4) & 15) + 1;
        const int length = r & 15;
        if (length > z_->code_bits) return endsEarly();
        z_->code_buffer <<= length;
        z_->code_bits -= length;
      } else {
        int rs, value;
        if (!symbol(acTable, &rs)) return false;
        const int s = rs & 15;
        if (s == 0) {
          if (rs != 0xF0) break;  // end of block
          k += 16;
        } else {
          k += (rs >> 4) + 1;
          if (!receive(s, &value)) return false;
        }
      }
    } while (k < 64);
    return true;
  }

  bool progressiveDcBlock(int n, short* data) {
    if (z_->spec_end != 0) return false;
    if (z_->code_bits < 16) fill();
    if (z_->succ_high == 0) {
      std::memset(data, 0, 64 * sizeof(short));
      int t, diff = 0, dc;
      if (!symbol(z_->huff_dc[z_->img_comp[n].hd], &t) || t > 15) return false;
      if (t && !receive(t, &diff)) return false;
      if (!predictDc(n, diff, int64_t{1} << z_->succ_low, &dc)) return false;
      data[0] = static_cast<short>(dc * (1 << z_->succ_low));
    } else {
      unsigned int bit;
      if (!take(1, &bit)) return false;
      if (bit) data[0] = static_cast<short>(data[0] + (1 << z_->succ_low));
    }
    return true;
  }

  // Coefficients are kept as the decoder keeps them: the refinement scans
  // read a correction bit only for those already non-zero.
  bool progressiveAcBlock(int n, short* data) {
    if (z_->spec_start == 0) return false;
    const int ha = z_->img_comp[n].ha;
    const stbi__huffman& table = z_->huff_ac[ha];
    if (z_->succ_high == 0) {
      const int shift = z_->succ_low;
      if (z_->eob_run) {
        --z_->eob_run;
        return true;
      }
      int k = z_->spec_start;
      do {
        if (z_->code_bits < 16) fill();
        const int r = z_->fast_ac[ha][(z_->code_buffer >> (32 - FAST_BITS)) & ((1 << FAST_BITS) - 1)];
        if (r) {
          k += (r >> 4) & 15;
          const int length = r & 15;
          if (length > z_->code_bits) return endsEarly();
          z_->code_buffer <<= length;
          z_->code_bits -= length;
          data[stbi__jpeg_dezigzag[k++]] = static_cast<short>((r >> 8) * (1 << shift));
        } else {
          int rs;
          if (!symbol(table, &rs)) return false;
          const int s = rs & 15, run = rs >> 4;
          if (s == 0) {
            if (run < 15) {
              z_->eob_run = 1 << run;
              unsigned int extra;
              if (run && !take(run, &extra)) return false;
              if (run) z_->eob_run += static_cast<int>(extra);
              --z_->eob_run;
              break;
            }
            k += 16;
          } else {
            int value;
            k += run;
            if (!receive(s, &value)) return false;
            data[stbi__jpeg_dezigzag[k++]] = static_cast<short>(value * (1 << shift));
          }
        }
      } while (k <= z_->spec_end);
      return true;
    }
    const short bit = static_cast<short>(1 << z_->succ_low);
    auto refine = [&](short* p) {  // a correction bit for a coefficient already non-zero
      unsigned int correct;
      if (!take(1, &correct)) return false;
      if (correct && (*p & bit) == 0) *p = static_cast<short>(*p > 0 ? *p + bit : *p - bit);
      return true;
    };
    if (z_->eob_run) {
      --z_->eob_run;
      for (int k = z_->spec_start; k <= z_->spec_end; ++k) {
        short* p = &data[stbi__jpeg_dezigzag[k]];
        if (*p != 0 && !refine(p)) return false;
      }
      return true;
    }
    int k = z_->spec_start;
    do {
      int rs;
      if (!symbol(table, &rs)) return false;
      int s = rs & 15, run = rs >> 4;
      if (s == 0) {
        if (run < 15) {
          z_->eob_run = (1 << run) - 1;
          unsigned int extra;
          if (run && !take(run, &extra)) return false;
          if (run) z_->eob_run += static_cast<int>(extra);
          run = 64;  // the rest of the block only refines
        }
      } else {
        if (s != 1) return false;
        unsigned int sign;
        if (!take(1, &sign)) return false;
        s = sign ? bit : -bit;
      }
      while (k <= z_->spec_end) {
        short* p = &data[stbi__jpeg_dezigzag[k++]];
        if (*p != 0) {
          if (!refine(p)) return false;
        } else {
          if (run == 0) {
            *p = static_cast<short>(s);
            break;
          }
          --run;
        }
      }
    } while (k <= z_->spec_end);
    return true;
  }

  stbi__jpeg* z_;
  const char* fault_ = nullptr;
};

// Why the scans of a JPEG would overrun the decoder (see JpegScanWalk), or null.
const char* jpegScanFault(const uint8_t* b, size_t size) {
  if (jpegStart(b, size) == 0) return nullptr;
  stbi__context context;
  stbi__start_mem(&context, b, static_cast<int>(size));
  std::unique_ptr<stbi__jpeg, decltype(&std::free)> z(static_cast<stbi__jpeg*>(std::calloc(1, sizeof(stbi__jpeg))),
                                                     &std::free);
  if (!z) return nullptr;
  z->s = &context;
  stbi__setup_jpeg(z.get());
  return JpegScanWalk(z.get()).run();
}

}  // namespace

bool decodeImage(const void* bytes, size_t size, DecodedImage* out, std::string* error) {
  if (bytes == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) {
    if (error) *error = "no image data";
    return false;
  }
  // The decoder pads a JPEG cut short with grey and calls it good; a file
  // whose scan data runs to the end without the end-of-image marker is cut.
  if (const char* cut = jpegCut(static_cast<const uint8_t*>(bytes), size)) {
    if (error) *error = cut;
    return false;
  }
  if (const char* fault = jpegHuffmanFault(static_cast<const uint8_t*>(bytes), size)) {
    if (error) *error = fault;
    return false;
  }
  if (const char* fault = jpegScanFault(static_cast<const uint8_t*>(bytes), size)) {
    if (error) *error = fault;
    return false;
  }
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(size),
                                          &width, &height, &channels, 4);
  if (!pixels) {
    if (error) *error = stbi_failure_reason() ? stbi_failure_reason() : "undecodable image";
    return false;
  }
  out->width = static_cast<uint32_t>(width);
  out->height = static_cast<uint32_t>(height);
  out->rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  stbi_image_free(pixels);
  return true;
}

}  // namespace platform
