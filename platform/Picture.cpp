/*
 * Turns GIF, PNG and JPEG bytes into RGBA images and RGBA images back into those three formats;
 * BMP and ICO decoding is handed to detail functions. Picture holds either the bytes of a loaded
 * file or a drawn RgbaImage, each behind a shared pointer to const, so copies and Assign share the
 * data instead of copying pixels. LoadFromFile reads a file whole and passes it to LoadFromBytes,
 * which decodes it only to prove it readable. SaveAs returns the stored bytes when the format
 * already matches, and otherwise decodes and re-encodes. Every mutator ends by calling changed().
 */
#include "platform/Picture.h"

#include <gif_lib.h>
#include <png.h>

// jpeglib.h needs size_t and FILE declared before it, and jerror.h comes after it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <unordered_map>

#include "platform/PictureDib.h"

namespace orv {

namespace {

// ---------------------------------------------------------------------------------------
// Shared helpers

std::string fileNameOf(const std::string& path) {
  // Messages name only the file: "plots/a.png" gives "a.png", and a path without a slash comes
  // back whole.
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// RGB bytes (3 per pixel) of an image with its alpha blended onto white.
std::vector<std::uint8_t> opaqueRgb(const RgbaImage& image) {
  // The callers run checkEncodable first, so pixels holds width*height*4 bytes.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* s = &image.pixels[i * 4];
    const unsigned a = s[3];
    // Rounded blend onto white: red 200 at alpha 128 gives (200*128 + 255*127 + 127) / 255 = 227,
    // and a zero channel gives 127.
    for (int c = 0; c < 3; ++c)
      rgb[i * 3 + c] = static_cast<std::uint8_t>((s[c] * a + 255 * (255 - a) + 127) / 255);
  }
  return rgb;
}

void checkEncodable(const RgbaImage& image) {
  // Rejects a non-positive extent or a buffer whose size does not match it, then applies the same
  // size check the decoders use.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    throw PictureError("the picture is empty");
  }
  detail::checkPictureSize(image.width, image.height);
}

// ---------------------------------------------------------------------------------------
// GIF

struct GifSource {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  // failGif reads this to tell a cut-off file apart from malformed data.
  bool ranOut = false;  // a read asked for more bytes than were left
};

// Serves the decoder from the span. With 10 bytes left and 16 asked, it copies 10, returns 10 and
// sets ranOut.
int readGifBytes(GifFileType* gif, GifByteType* buffer, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (length <= 0) return 0;
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length),
                                                  source->bytes.size() - source->position);
  std::memcpy(buffer, source->bytes.data() + source->position, count);
  source->position += count;
  if (count < static_cast<std::size_t>(length)) source->ranOut = true;
  return static_cast<int>(count);  // short reads make the decoder fail
}

struct GifDecoderCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    // The close error is discarded; this only frees the decoder handle.
    DGifCloseFile(gif, &error);
  }
};

[[noreturn]] void failGif(int errorCode, const GifSource& source) {
  const char* text = GifErrorString(errorCode);
  // A read failure or any short read is reported as truncation rather than as invalid data.
  if (errorCode == D_GIF_ERR_READ_FAILED || source.ranOut)
    throw PictureError(detail::kReasonTruncated);
  throw PictureError(std::string("the GIF data is not valid") +
                     (text ? std::string(" (") + text + ")" : ""));
}

// Reads records in order and paints only the first frame onto a canvas the size of the logical
// screen. Later frames are still read line by line, so damage anywhere in the file fails the whole
// decode. Canvas pixels that no frame paints keep the zero fill of RgbaImage, which is fully
// transparent.
RgbaImage decodeGif(std::span<const std::uint8_t> bytes) {
  GifSource source{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifDecoderCloser> gif(DGifOpen(&source, readGifBytes, &error));
  if (!gif) failGif(error, source);

  RgbaImage canvas;
  bool haveFrame = false;
  int transparentIndex = NO_TRANSPARENT_COLOR;
  std::vector<GifPixelType> line;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) failGif(gif->Error, source);
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) failGif(gif->Error, source);
      // Only a control block before the first frame sets transparency, because later frames are
      // never painted. block[0] is the length byte and block+1 is the data.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && !haveFrame) {
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
          transparentIndex = control.TransparentColor;
      }
      // The remaining sub-blocks must be consumed so that the next record type is read from the
      // right place.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) failGif(gif->Error, source);
      }
      continue;
    }
    // Anything that is not an extension, an image or the terminator is malformed.
    if (record != IMAGE_DESC_RECORD_TYPE) failGif(D_GIF_ERR_WRONG_RECORD, source);

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) failGif(gif->Error, source);
    const GifImageDesc& frame = gif->Image;
    // Every frame is size-checked, shown or not.
    detail::checkPictureSize(frame.Width, frame.Height);
    // The sums are done in 64 bits so that Left+Width cannot overflow. Example: SWidth 0 and a
    // frame at Left 10 with Width 50 gives a canvas 60 wide.
    if (!haveFrame) {
      // The picture is the logical screen; a file without one takes its first frame's extent.
      const std::int64_t width =
          gif->SWidth > 0 ? gif->SWidth : std::int64_t{frame.Left} + frame.Width;
      const std::int64_t height =
          gif->SHeight > 0 ? gif->SHeight : std::int64_t{frame.Top} + frame.Height;
      detail::checkPictureSize(width, height);
      canvas = RgbaImage(static_cast<int>(width), static_cast<int>(height));
    }
    // A frame's own map takes precedence over the global one. Both may be absent, which the colour
    // lookup below handles.
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    line.resize(static_cast<std::size_t>(frame.Width));
    // Interlaced frames arrive in four passes: rows 0, 8, 16...; 4, 12...; 2, 6...; 1, 3...
    static constexpr int kPassStart[] = {0, 4, 2, 1};
    static constexpr int kPassStep[] = {8, 8, 4, 2};
    // With a height of 10, the interlaced passes read rows 0,8; 4; 2,6; and 1,3,5,7,9, so every
    // row is read exactly once.
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? kPassStart[pass] : 0;
      const int step = frame.Interlace ? kPassStep[pass] : 1;
      for (int row = start; row < frame.Height; row += step) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
          failGif(gif->Error, source);
        if (haveFrame) continue;  // later frames are checked, not shown
        const std::int64_t y = std::int64_t{frame.Top} + row;
        // Rows and columns of the frame that fall outside the canvas are clipped.
        if (y < 0 || y >= canvas.height) continue;
        for (int x = 0; x < frame.Width; ++x) {
          const std::int64_t cx = std::int64_t{frame.Left} + x;
          if (cx < 0 || cx >= canvas.width) continue;
          const int index = line[static_cast<std::size_t>(x)];
          // Transparent pixels are skipped, so they keep the canvas fill.
          if (index == transparentIndex) continue;
          std::uint8_t* p = canvas.pixel(static_cast<int>(cx), static_cast<int>(y));
          if (map != nullptr && index < map->ColorCount) {
            p[0] = map->Colors[index].Red, p[1] = map->Colors[index].Green,
            p[2] = map->Colors[index].Blue;
          } else {
            p[0] = p[1] = p[2] = 0;  // no such colour: black, as browsers show it
          }
          p[3] = 255;
        }
      }
    }
    haveFrame = true;
  }
  // A file that holds only extensions reaches the terminator without any frame.
  if (!haveFrame) throw PictureError("the GIF file holds no image");
  return canvas;
}

struct GifSink {
  std::vector<std::uint8_t>* out;
};

// Appends everything and reports the full length as written.
int writeGifBytes(GifFileType* gif, const GifByteType* buffer, int length) {
  auto* sink = static_cast<GifSink*>(gif->UserData);
  sink->out->insert(sink->out->end(), buffer, buffer + length);
  return length;
}

struct GifEncoderCloser {
  // This only runs on error paths; the success path releases the handle and closes it itself.
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};

struct GifMapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

[[noreturn]] void failGifWrite(int errorCode) {
  const char* text = GifErrorString(errorCode);
  throw PictureError(std::string("the GIF picture could not be written") +
                     (text ? std::string(" (") + text + ")" : ""));
}

// ---------------------------------------------------------------------------------------
// PNG (the library's simplified interface: no jumps through our frames)

// The library stops reading at the end of the image data; a file must also hold the
// rest of its chunks up to the end chunk, or it has been cut short.
void checkPngChunks(std::span<const std::uint8_t> bytes) {
  // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so it
  // takes 12 + length bytes; an IEND chunk with no data takes 12. decodePng guarantees at least 8
  // bytes before this runs.
  std::size_t at = 8;  // after the signature
  for (;;) {
    if (bytes.size() - at < 12) throw PictureError(detail::kReasonTruncated);
    const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) |
                                 (std::uint32_t{bytes[at + 1]} << 16) |
                                 (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    // Written as a subtraction so that a huge declared length cannot overflow the bound.
    if (length > bytes.size() - at - 12) throw PictureError(detail::kReasonTruncated);
    const bool end = std::memcmp(&bytes[at + 4], "IEND", 4) == 0;
    at += 12 + static_cast<std::size_t>(length);
    if (end) return;
  }
}

RgbaImage decodePng(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) throw PictureError(detail::kReasonTruncated);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    const std::string reason = image.message;
    png_image_free(&image);
    // Messages that mention EOF or a read are taken as a file cut short.
    throw PictureError(reason.find("EOF") != std::string::npos ||
                               reason.find("read") != std::string::npos
                           ? std::string(detail::kReasonTruncated)
                           : "the PNG data is not valid (" + reason + ")");
  }
  try {
    detail::checkPictureSize(image.width, image.height);
  } catch (...) {
    // The png_image still holds library state after a successful begin, so it must be freed before
    // the exception leaves.
    png_image_free(&image);
    throw;
  }
  // Whatever its stored colour type, the image is read out as 8-bit RGBA into a buffer of
  // width*height*4 bytes.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out(static_cast<int>(image.width), static_cast<int>(image.height));
  // A row stride of 0 lets the library derive the stride from the width and the format.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw PictureError("the PNG data is not valid (" + reason + ")");
  }
  // Checked after decoding because the library stops at the image data, so a missing tail would
  // otherwise pass.
  checkPngChunks(bytes);
  return out;
}

// ---------------------------------------------------------------------------------------
// JPEG (IJG interface). Its errors must not return; they jump back to the frame that
// called the library. No object with a destructor lives in the frames jumped over: all
// of them belong to the library's C code, and our own objects live in the callers of
// the functions that hold the setjmp.

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
  // The cast works because pub is the first member of JpegErrorManager. The message is stored
  // before the jump so the caller can report it.
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

// Warnings about damaged data (a truncated file is one: the library pads it with an
// end marker and warns) count as errors; harmless notes do not.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
  // Negative levels are warnings; zero and above are trace messages.
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      // jpegErrorExit never returns, so there is no fall-through into the default case.
      jpegErrorExit(cinfo);
    default:
      break;
  }
}

struct JpegDecodeState {
  // Both library structures sit in one heap block owned by the caller, so the pointers the library
  // keeps into them stay valid.
  jpeg_decompress_struct cinfo;
  JpegErrorManager error;
};

// Returns false (with the library's message in state.error.message) on failure.
// `out` is only resized before the pixels are read.
bool runJpegDecode(JpegDecodeState& state, std::span<const std::uint8_t> bytes, RgbaImage& out,
                   std::vector<std::uint8_t>& rowBuffer, bool& tooLarge) {
  jpeg_decompress_struct& cinfo = state.cinfo;
  cinfo.err = jpeg_std_error(&state.error.pub);
  state.error.pub.error_exit = jpegErrorExit;
  state.error.pub.emit_message = jpegEmitMessage;
  state.error.message[0] = '\0';
  // A longjmp from jpegErrorExit resumes here with a nonzero value. Only library state needs
  // releasing, because out and rowBuffer belong to the caller.
  if (setjmp(state.error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const std::int64_t width = cinfo.image_width, height = cinfo.image_height;
  // Checked before any pixel buffer is allocated. tooLarge lets the caller report a size problem
  // instead of bad data.
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      width * height > kMaxPicturePixels) {
    tooLarge = true;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // Four-channel files are read as CMYK and converted below. Everything else is decoded straight
  // into RGBA with alpha 255.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
  rowBuffer.assign(static_cast<std::size_t>(out.width) * 4, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW row = rowBuffer.data();
    // A call that yields no row ends the loop.
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    std::uint8_t* target = out.pixel(0, y);
    if (!cmyk) {
      std::memcpy(target, rowBuffer.data(), rowBuffer.size());
      continue;
    }
    // CMYK as Adobe writes it, stored inverted: each channel is (255 - ink).
    for (int x = 0; x < out.width; ++x) {
      const std::uint8_t* s = &rowBuffer[static_cast<std::size_t>(x) * 4];
      // Example: a stored (255, 128, 0, 200) gives red 255*200/255 = 200, green 128*200/255 = 100
      // and blue 0.
      target[x * 4 + 0] = static_cast<std::uint8_t>(s[0] * s[3] / 255);
      target[x * 4 + 1] = static_cast<std::uint8_t>(s[1] * s[3] / 255);
      target[x * 4 + 2] = static_cast<std::uint8_t>(s[2] * s[3] / 255);
      target[x * 4 + 3] = 255;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

RgbaImage decodeJpeg(std::span<const std::uint8_t> bytes) {
  auto state = std::make_unique<JpegDecodeState>();
  RgbaImage out;
  std::vector<std::uint8_t> rowBuffer;
  bool tooLarge = false;
  // The state and the output live in this frame, so a jump inside runJpegDecode skips no
  // destructors.
  if (!runJpegDecode(*state, bytes, out, rowBuffer, tooLarge)) {
    if (tooLarge) throw PictureError(detail::kReasonBadSize);
    const std::string reason = state->error.message;
    // The library's premature-end message is reported as truncation; any other message is quoted.
    if (reason.find("Premature end") != std::string::npos)
      throw PictureError(detail::kReasonTruncated);
    throw PictureError("the JPEG data is not valid (" + reason + ")");
  }
  return out;
}

struct JpegEncodeState {
  jpeg_compress_struct cinfo;
  JpegErrorManager error;
  // The library sets this pointer; encodeJpeg frees it whether or not encoding succeeded.
  unsigned char* buffer = nullptr;  // malloc'ed by the library's memory destination
  unsigned long size = 0;
};

bool runJpegEncode(JpegEncodeState& state, const std::vector<std::uint8_t>& rgb, int width,
                   int height, int quality) {
  jpeg_compress_struct& cinfo = state.cinfo;
  cinfo.err = jpeg_std_error(&state.error.pub);
  // Warnings keep the library's default handling when encoding; only errors jump.
  state.error.pub.error_exit = jpegErrorExit;
  state.error.message[0] = '\0';
  if (setjmp(state.error.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &state.buffer, &state.size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE keeps the quantisation table values within the baseline range.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The library does not write through the row pointer.
    JSAMPROW row =
        const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * width * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

// -----------------------------------------------------------------------------------------
// Public functions

RgbaImage::RgbaImage(int w, int h)
    : width(w),
      height(h),
      pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0) {}

PictureFormat detectPictureFormat(std::span<const std::uint8_t> b) {
  // Matches the known file signatures. BMP needs at least 18 bytes and ICO at least 6; anything
  // shorter counts as no format.
  auto starts = [&](std::initializer_list<std::uint8_t> prefix) {
    return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
  };
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}))
    return PictureFormat::Gif;
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return PictureFormat::Png;
  if (starts({0xFF, 0xD8, 0xFF})) return PictureFormat::Jpeg;
  if (starts({'B', 'M'}) && b.size() >= 18) return PictureFormat::Bmp;
  if (starts({0, 0, 1, 0}) && b.size() >= 6) return PictureFormat::Ico;
  return PictureFormat::None;
}

RgbaImage decodePicture(std::span<const std::uint8_t> bytes) {
  switch (detectPictureFormat(bytes)) {
    case PictureFormat::Gif:
      return decodeGif(bytes);
    case PictureFormat::Png:
      return decodePng(bytes);
    case PictureFormat::Jpeg:
      return decodeJpeg(bytes);
    case PictureFormat::Bmp:
      return detail::decodeBmp(bytes);
    case PictureFormat::Ico:
      // The ICO decoder is handed decodePng to use.
      return detail::decodeIco(bytes, decodePng);
    case PictureFormat::None:
      break;
  }
  // Empty input gets its own message.
  throw PictureError(bytes.empty() ? "the file is empty"
                                   : "the file is not in a known picture format");
}

std::vector<std::uint8_t> encodeGif(const RgbaImage& image) {
  checkEncodable(image);
  const std::vector<std::uint8_t> rgb = opaqueRgb(image);
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  std::vector<GifByteType> indices(count);
  std::array<GifColorType, 256> palette{};
  int colors = 0;

  // Pictures of up to 256 colours (drawings, plots) keep their exact colours.
  std::unordered_map<std::uint32_t, std::uint8_t> exact;
  bool fits = true;
  // Every key holds only 24 bits, so this start value never matches and the first pixel is always
  // looked up. After that, a run of one colour reuses the last index without a hash lookup.
  std::uint32_t lastKey = 0xFFFFFFFF;
  std::uint8_t lastIndex = 0;
  for (std::size_t i = 0; i < count && fits; ++i) {
    const std::uint32_t key =
        (std::uint32_t{rgb[i * 3]} << 16) | (std::uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
    if (key != lastKey) {
      auto found = exact.find(key);
      if (found == exact.end()) {
        // A 257th distinct colour abandons the exact palette; the indices written so far are
        // overwritten by the quantiser.
        if (exact.size() == 256) {
          fits = false;
          break;
        }
        const auto index = static_cast<std::uint8_t>(exact.size());
        found = exact.emplace(key, index).first;
        palette[index] = GifColorType{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
      }
      lastKey = key;
      lastIndex = found->second;
    }
    indices[i] = lastIndex;
  }
  if (fits) {
    colors = static_cast<int>(exact.size());
  } else {
    // Median cut over the picture, then each entry becomes the true mean of the pixels
    // mapped to it (the cut itself works on 5-bit channels and would dull the colours).
    std::vector<GifByteType> r(count), g(count), b(count);
    for (std::size_t i = 0; i < count; ++i)
      r[i] = rgb[i * 3], g[i] = rgb[i * 3 + 1], b[i] = rgb[i * 3 + 2];
    colors = 256;
    if (GifQuantizeBuffer(static_cast<unsigned>(image.width), static_cast<unsigned>(image.height),
                          &colors, r.data(), g.data(), b.data(), indices.data(),
                          palette.data()) == GIF_ERROR) {
      throw PictureError("the GIF picture could not be written (colour reduction failed)");
    }
    // The clamp keeps the count valid for the sums and the table below.
    colors = std::clamp(colors, 1, 256);
    std::array<std::array<std::uint64_t, 4>, 256> sums{};
    for (std::size_t i = 0; i < count; ++i) {
      // An index beyond the reported colour count is folded onto entry 0.
      if (indices[i] >= colors) indices[i] = 0;
      auto& s = sums[indices[i]];
      s[0] += r[i], s[1] += g[i], s[2] += b[i], s[3] += 1;
    }
    for (int c = 0; c < colors; ++c) {
      const auto& s = sums[static_cast<std::size_t>(c)];
      // An entry that no pixel uses keeps the quantiser's colour.
      if (s[3] == 0) continue;
      // Rounded mean: red values 10, 11 and 13 give (34 + 1) / 3 = 11.
      palette[static_cast<std::size_t>(c)] =
          GifColorType{static_cast<GifByteType>((s[0] + s[3] / 2) / s[3]),
                       static_cast<GifByteType>((s[1] + s[3] / 2) / s[3]),
                       static_cast<GifByteType>((s[2] + s[3] / 2) / s[3])};
    }
  }

  // The colour table is packed: the smallest power of two (at least 2) that holds them.
  int bits = 1;
  while ((1 << bits) < colors) ++bits;
  // Examples: 5 colours give bits 3 and a table of 8; a single colour still gives bits 1 and a
  // table of 2.
  std::unique_ptr<ColorMapObject, GifMapDeleter> map(GifMakeMapObject(1 << bits, palette.data()));
  if (!map) throw PictureError("the GIF picture could not be written (out of memory)");

  std::vector<std::uint8_t> out;
  GifSink sink{&out};
  int error = 0;
  std::unique_ptr<GifFileType, GifEncoderCloser> gif(EGifOpen(&sink, writeGifBytes, &error));
  if (!gif) failGifWrite(error);
  // One screen with the global table and one full-size, non-interlaced frame with no local table.
  if (EGifPutScreenDesc(gif.get(), image.width, image.height, bits, 0, map.get()) == GIF_ERROR ||
      EGifPutImageDesc(gif.get(), 0, 0, image.width, image.height, false, nullptr) == GIF_ERROR) {
    failGifWrite(gif->Error);
  }
  for (int y = 0; y < image.height; ++y) {
    if (EGifPutLine(gif.get(), &indices[static_cast<std::size_t>(y) * image.width], image.width) ==
        GIF_ERROR) {
      failGifWrite(gif->Error);
    }
  }
  // Released first so that the deleter cannot close the handle a second time.
  GifFileType* raw = gif.release();
  if (EGifCloseFile(raw, &error) == GIF_ERROR) failGifWrite(error);  // writes the trailer
  return out;
}

// Alpha is blended onto white first, so the PNG is plain RGB.
std::vector<std::uint8_t> encodePng(const RgbaImage& image) {
  checkEncodable(image);
  const std::vector<std::uint8_t> rgb = opaqueRgb(image);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call, with no buffer, only reports the size needed; the second call writes into a
  // buffer of that size.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    const std::string reason = png.message;
    png_image_free(&png);
    throw PictureError("the PNG picture could not be written (" + reason + ")");
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
    const std::string reason = png.message;
    png_image_free(&png);
    throw PictureError("the PNG picture could not be written (" + reason + ")");
  }
  // The second write may use fewer bytes than the estimate.
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> encodeJpeg(const RgbaImage& image, int quality) {
  checkEncodable(image);
  const std::vector<std::uint8_t> rgb = opaqueRgb(image);
  auto state = std::make_unique<JpegEncodeState>();
  // Quality is clamped, so 0 becomes 1 and 150 becomes 100.
  const bool ok =
      runJpegEncode(*state, rgb, image.width, image.height, std::clamp(quality, 1, 100));
  std::vector<std::uint8_t> out;
  if (ok) out.assign(state->buffer, state->buffer + state->size);
  // Freed on both paths; after an early failure the pointer can still be null.
  std::free(state->buffer);
  if (!ok)
    throw PictureError(std::string("the JPEG picture could not be written (") +
                       state->error.message + ")");
  return out;
}

const char* pictureContentType(PictureFormat format) {
  switch (format) {
    case PictureFormat::Gif:
      return "image/gif";
    case PictureFormat::Png:
      return "image/png";
    case PictureFormat::Jpeg:
      return "image/jpeg";
    case PictureFormat::Bmp:
      return "image/bmp";
    case PictureFormat::Ico:
      return "image/x-icon";
    case PictureFormat::None:
      break;
  }
  // Also the answer for a Picture with no format.
  return "application/octet-stream";
}

// -----------------------------------------------------------------------------------------
// Picture

Picture::Picture(const Picture& other)
    : format_(other.format_),
      width_(other.width_),
      height_(other.height_),
      bytes_(other.bytes_),
      drawn_(other.drawn_),
      public_(other.public_) {}

Picture& Picture::operator=(const Picture& other) {
  // Assign copies the data but not the handler, and it fires this object's change handler.
  Assign(other);
  return *this;
}

void Picture::LoadFromFile(const std::string& path) {
  const std::string name = fileNameOf(path);
  auto unreadable = [&](const std::string& reason) {
    return PictureError("\"" + name + "\" is not a readable picture (" + reason + ")");
  };
  // Only regular files: a device or a pipe named as a picture could be read forever.
  std::error_code ec;
  // The error_code form reports a failure instead of throwing one.
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // A missing file gets the standard "no such file" text.
  if (ec || !std::filesystem::exists(status)) {
    throw PictureError("Cannot open picture file \"" + name +
                       "\": " + (ec ? ec.message() : std::generic_category().message(ENOENT)));
  }
  if (!std::filesystem::is_regular_file(status)) throw unreadable("it is not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int code = errno;
    throw PictureError("Cannot open picture file \"" + name +
                       "\": " + std::generic_category().message(code != 0 ? code : EACCES));
  }
  // Pictures are read whole; a file beyond any sensible picture size is refused unread.
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  in.seekg(0, std::ios::beg);
  if (length < 0 || !in) throw PictureError("Cannot read picture file \"" + name + "\"");
  // The file is refused here, before any buffer is allocated.
  if (length > kMaxPictureFileBytes) throw unreadable("the file is too large");
  // A file that shrinks while it is read (a plot being rewritten) yields fewer bytes,
  // which the decoders report as a truncated picture.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  in.read(reinterpret_cast<char*>(bytes.data()), length);
  // Shrinks the buffer to the bytes actually read.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw PictureError("Cannot read picture file \"" + name + "\"");
  LoadFromBytes(std::move(bytes), name);
}

void Picture::LoadFromBytes(std::vector<std::uint8_t> bytes, const std::string& name) {
  // The format is taken before the bytes are moved away.
  const PictureFormat format = detectPictureFormat(bytes);
  RgbaImage decoded;
  try {
    // The members change only after this succeeds, so a failed load leaves the Picture as it was.
    decoded = decodePicture(bytes);  // proves the whole file readable; the pixels are dropped
  } catch (const PictureError& e) {
    throw PictureError("\"" + name + "\" is not a readable picture (" + e.what() + ")");
  }
  format_ = format;
  width_ = decoded.width;
  height_ = decoded.height;
  // Shared as const, so copies and assignments of this Picture share one buffer.
  bytes_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  drawn_.reset();
  public_ = false;
  changed();
}

void Picture::SetImage(RgbaImage image) {
  // An unusable image clears the picture instead of throwing.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    Clear();
    return;
  }
  // A drawn image reports Bmp but holds no bytes. Bytes() is then empty, and SaveAs always encodes
  // it, even when asked for Bmp.
  format_ = PictureFormat::Bmp;
  width_ = image.width;
  height_ = image.height;
  bytes_.reset();
  drawn_ = std::make_shared<const RgbaImage>(std::move(image));
  public_ = false;
  changed();
}

void Picture::Assign(const Picture& other) {
  // Self-assignment returns early and fires no change handler.
  if (&other == this) return;
  format_ = other.format_;
  width_ = other.width_;
  height_ = other.height_;
  bytes_ = other.bytes_;
  drawn_ = other.drawn_;
  public_ = other.public_;
  changed();
}

void Picture::Clear() {
  format_ = PictureFormat::None;
  width_ = 0;
  height_ = 0;
  bytes_.reset();
  drawn_.reset();
  public_ = false;
  changed();
}

std::span<const std::uint8_t> Picture::Bytes() const {
  if (!bytes_) return {};
  return {bytes_->data(), bytes_->size()};
}

// A drawn image is returned as a copy; stored file bytes are decoded again on each call.
RgbaImage Picture::Decode() const {
  if (drawn_) return *drawn_;
  if (bytes_) return decodePicture(*bytes_);
  return {};
}

std::vector<std::uint8_t> Picture::SaveAs(PictureFormat target) const {
  if (Empty()) throw PictureError("the picture is empty");
  // A loaded file saved in its own format comes back unchanged, which also lets a loaded BMP or
  // ICO be saved. Every other Bmp, Ico or None target ends in the throw below.
  if (target == format_ && bytes_) return *bytes_;
  switch (target) {
    case PictureFormat::Gif:
      return encodeGif(Decode());
    case PictureFormat::Png:
      return encodePng(Decode());
    case PictureFormat::Jpeg:
      return encodeJpeg(Decode());
    default:
      break;
  }
  throw PictureError("pictures cannot be written in that format");
}

void Picture::changed() {
  // Every mutator calls this last, so the handler sees the finished state; it runs only when a
  // handler is set.
  if (OnChange) OnChange(*this);
}

}  // namespace orv
