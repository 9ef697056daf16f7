/*
 * Reads the text chunks of a PNG and writes pixels as a PNG with text chunks, both through libpng
 * on in-memory buffers. Each public function sets up a state struct whose destructor frees the
 * libpng objects, then calls a helper that holds the setjmp. An error longjmp from quiet_error
 * lands in that helper, which returns false while cleanup runs in the caller. Reading decodes
 * every row so that text after the picture data is reached; writing converts each row from
 * premultiplied ARGB.
 */
#include "platform/thumbnail/png_text.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/thumbnail/thumbnail_service.hpp"

namespace thumbnail {

namespace {

// libpng reports errors by jumping back to the setjmp of the function that called it. The
// functions holding a setjmp below own no object with a destructor: everything that needs
// releasing lives in their callers, which release it on both ways out.

constexpr std::size_t max_chunk_bytes = 1024 * 1024;  // one text chunk, decompressed
// Passed to png_set_chunk_cache_max, so libpng keeps at most this many ancillary chunks of one
// file.
constexpr png_uint_32 max_chunks = 256;

// Errors jump back to the setjmp in read_through or write_through, and warnings are dropped.
void quiet_error(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void quiet_warning(png_structp, png_const_charp) {}

struct Input {
  const char* data;
  std::size_t size;
  std::size_t at;
};

void read_input(png_structp png, png_bytep out, std::size_t length) {
  auto* in = static_cast<Input*>(png_get_io_ptr(png));
  // A request for more bytes than remain raises a libpng error, so a cut-off file fails instead of
  // reading past the buffer.
  if (in->size - in->at < length) png_error(png, "truncated");
  std::memcpy(out, in->data + in->at, length);
  in->at += length;
}

void append_output(png_structp png, png_bytep data, std::size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flush_output(png_structp) {}

struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;
  png_bytep row = nullptr;
  ~ReadState() {
    // The row is freed through the png struct it was allocated from, so this must run before that
    // struct is destroyed.
    if (row != nullptr) png_free(png, row);
    png_destroy_read_struct(&png, &info, &end);
  }
};

bool read_through(ReadState& s, std::uint32_t max_side) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  // The width and height limits are set before the header is read, so an oversized PNG fails
  // inside png_read_info.
  png_set_user_limits(s.png, max_side, max_side);
  png_set_chunk_malloc_max(s.png, max_chunk_bytes);
  png_set_chunk_cache_max(s.png, max_chunks);
  png_read_info(s.png, s.info);
  // An interlaced picture needs every row read once per pass: one pass for a plain image, seven
  // for Adam7.
  const int passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  const png_uint_32 height = png_get_image_height(s.png, s.info);
  s.row = static_cast<png_bytep>(png_malloc(s.png, png_get_rowbytes(s.png, s.info)));
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(s.png, s.row, nullptr);
  // Reading to the end collects the text chunks after the picture data into s.end, and damaged
  // data raises an error here.
  png_read_end(s.png, s.end);
  return true;
}

void collect(png_structp png, png_infop info, PngText& out) {
  png_textp texts = nullptr;
  // A null key or text becomes an empty string.
  const int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i)
    out.emplace_back(texts[i].key != nullptr ? texts[i].key : "", texts[i].text != nullptr ? texts[i].text : "");
}

struct WriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteState() { png_destroy_write_struct(&png, &info); }
};

bool write_through(WriteState& s, const Pixels& p, png_textp texts, int text_count, png_bytep row) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (text_count > 0) png_set_text(s.png, s.info, texts, text_count);
  png_write_info(s.png, s.info);
  for (int y = 0; y < p.height; ++y) {
    // Premultiplied native-endian ARGB to straight RGBA bytes.
    const std::uint8_t* source = p.data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.stride);
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t argb = 0;
      std::memcpy(&argb, source + 4 * x, 4);
      const unsigned a = argb >> 24;
      png_bytep out = row + 4 * x;
      for (int c = 0; c < 3; ++c) {
        // Shifts of 16, 8 and 0 take red, green and blue from the native-endian word.
        const unsigned value = (argb >> (16 - 8 * c)) & 0xff;
        // Undoes premultiplication with rounding: alpha 128 and a stored 64 give (64*255+64)/128 =
        // 128. A fully transparent pixel is written as black.
        out[c] = static_cast<png_byte>(a == 0 ? 0 : (value * 255 + a / 2) / a);
      }
      out[3] = static_cast<png_byte>(a);
    }
    png_write_row(s.png, row);
  }
  png_write_end(s.png, s.info);
  return true;
}

}  // namespace

std::optional<PngText> read_png_text(std::string_view bytes, std::uint32_t max_side) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) return std::nullopt;
  ReadState s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (s.png == nullptr) return std::nullopt;
  s.info = png_create_info_struct(s.png);
  s.end = png_create_info_struct(s.png);
  if (s.info == nullptr || s.end == nullptr) return std::nullopt;
  Input input{bytes.data(), bytes.size(), 0};
  png_set_read_fn(s.png, &input, read_input);
  if (!read_through(s, max_side)) return std::nullopt;
  PngText text;
  collect(s.png, s.info, text);
  // Chunks before the picture data come first and those after it follow, which keeps file order.
  collect(s.png, s.end, text);
  return text;
}

std::optional<std::string> encode_png(const Pixels& pixels, const PngText& text) {
  // Rejects empty pictures, and any stride or buffer too small for the rows that write_through
  // reads.
  if (pixels.width <= 0 || pixels.height <= 0 || pixels.stride < 4 * pixels.width ||
      pixels.data.size() < static_cast<std::size_t>(pixels.stride) * static_cast<std::size_t>(pixels.height))
    return std::nullopt;
  std::vector<png_text> texts(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A key must be 1 to 79 bytes. The png_text entries point into `text`, which outlives the
    // whole write.
    if (text[i].first.empty() || text[i].first.size() > 79) return std::nullopt;
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = const_cast<char*>(text[i].first.c_str());
    texts[i].text = const_cast<char*>(text[i].second.c_str());
    texts[i].text_length = text[i].second.size();
  }
  std::vector<png_byte> row(static_cast<std::size_t>(pixels.width) * 4);
  std::string out;
  WriteState s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (s.png == nullptr) return std::nullopt;
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) return std::nullopt;
  png_set_write_fn(s.png, &out, append_output, flush_output);
  if (!write_through(s, pixels, texts.data(), static_cast<int>(texts.size()), row.data())) return std::nullopt;
  return out;
}

}  // namespace thumbnail
