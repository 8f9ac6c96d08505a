// PNG and ICO reading for the icon tests, written from the formats' public descriptions.
#include "png_decode.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace icon_test {
namespace {

struct Failure {
  std::string text;
};

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}
  unsigned bit() {
    if (count_ == 0) {
      if (pos_ >= data_.size()) throw Failure{"deflate stream ends early"};
      buffer_ = data_[pos_++];
      count_ = 8;
    }
    const unsigned b = buffer_ & 1u;
    buffer_ >>= 1, --count_;
    return b;
  }
  unsigned bits(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v |= bit() << i;
    return v;
  }
  void align() { count_ = 0; }
  std::uint8_t byte() {
    if (pos_ >= data_.size()) throw Failure{"stored block ends early"};
    return data_[pos_++];
  }
  std::size_t position() const { return pos_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  unsigned buffer_ = 0;
  int count_ = 0;
};

// Canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Huffman {
  std::array<int, 16> count{};
  std::vector<int> symbol;
  explicit Huffman(std::span<const int> lengths) {
    for (int l : lengths) ++count[l];
    count[0] = 0;
    std::array<int, 16> offset{};
    for (int l = 1; l < 16; ++l) offset[l] = offset[l - 1] + count[l - 1];
    symbol.resize(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] != 0) symbol[offset[lengths[s]]++] = static_cast<int>(s);
  }
  int decode(BitReader& in) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= static_cast<int>(in.bit());
      const int n = count[len];
      if (code - n < first) return symbol[index + (code - first)];
      index += n, first += n;
      first <<= 1, code <<= 1;
    }
    throw Failure{"invalid Huffman code"};
  }
};

constexpr int length_base[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int length_extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int distance_base[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int distance_extra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void inflate_block(BitReader& in, const Huffman& lit, const Huffman& dist, std::vector<std::uint8_t>& out) {
  while (true) {
    const int sym = lit.decode(in);
    if (sym < 256) {
      out.push_back(static_cast<std::uint8_t>(sym));
    } else if (sym == 256) {
      return;
    } else {
      const int li = sym - 257;
      if (li >= 29) throw Failure{"invalid length symbol"};
      const int length = length_base[li] + static_cast<int>(in.bits(length_extra[li]));
      const int di = dist.decode(in);
      if (di >= 30) throw Failure{"invalid distance symbol"};
      const std::size_t distance = distance_base[di] + in.bits(distance_extra[di]);
      if (distance > out.size()) throw Failure{"distance before the start of the output"};
      for (int i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
    }
  }
}

std::vector<std::uint8_t> inflate(BitReader& in) {
  std::vector<std::uint8_t> out;
  bool last = false;
  while (!last) {
    last = in.bit() != 0;
    const unsigned type = in.bits(2);
    if (type == 0) {
      in.align();
      const unsigned len = in.byte() | (in.byte() << 8);
      const unsigned nlen = in.byte() | (in.byte() << 8);
      if ((len ^ 0xFFFFu) != nlen) throw Failure{"stored block length check fails"};
      for (unsigned i = 0; i < len; ++i) out.push_back(in.byte());
    } else if (type == 1) {
      std::array<int, 288> l{};
      for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
      std::array<int, 30> d{};
      d.fill(5);
      inflate_block(in, Huffman(l), Huffman(d), out);
    } else if (type == 2) {
      const int nlit = static_cast<int>(in.bits(5)) + 257;
      const int ndist = static_cast<int>(in.bits(5)) + 1;
      const int ncode = static_cast<int>(in.bits(4)) + 4;
      constexpr int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
      std::array<int, 19> code_lengths{};
      for (int i = 0; i < ncode; ++i) code_lengths[order[i]] = static_cast<int>(in.bits(3));
      const Huffman code(code_lengths);
      std::vector<int> lengths;
      while (static_cast<int>(lengths.size()) < nlit + ndist) {
        const int sym = code.decode(in);
        if (sym < 16) {
          lengths.push_back(sym);
        } else {
          int repeat = 0, value = 0;
          if (sym == 16) {
            if (lengths.empty()) throw Failure{"repeat with no previous length"};
            value = lengths.back();
            repeat = 3 + static_cast<int>(in.bits(2));
          } else if (sym == 17) {
            repeat = 3 + static_cast<int>(in.bits(3));
          } else {
            repeat = 11 + static_cast<int>(in.bits(7));
          }
          lengths.insert(lengths.end(), repeat, value);
        }
      }
      if (static_cast<int>(lengths.size()) != nlit + ndist) throw Failure{"code lengths overrun"};
      inflate_block(in, Huffman(std::span(lengths).first(nlit)), Huffman(std::span(lengths).subspan(nlit)), out);
    } else {
      throw Failure{"invalid block type 3"};
    }
  }
  return out;
}

std::uint32_t be32(std::span<const std::uint8_t> d, std::size_t at) {
  return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) | d[at + 3];
}
std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16) | (std::uint32_t(d[at + 3]) << 24);
}
unsigned le16(std::span<const std::uint8_t> d, std::size_t at) { return d[at] | (unsigned(d[at + 1]) << 8); }

std::uint32_t crc32(std::span<const std::uint8_t> data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> inflate_zlib(std::span<const std::uint8_t> stream) {
  try {
    if (stream.size() < 6) return std::unexpected("zlib stream too short");
    if ((stream[0] & 0x0F) != 8 || ((stream[0] << 8) | stream[1]) % 31 != 0 || (stream[1] & 0x20) != 0)
      return std::unexpected("bad zlib header");
    BitReader in(stream.subspan(2));
    std::vector<std::uint8_t> out = inflate(in);
    const std::size_t end = 2 + in.position();
    if (end + 4 > stream.size()) return std::unexpected("zlib checksum missing");
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : out) a = (a + byte) % 65521, b = (b + a) % 65521;
    if (((b << 16) | a) != be32(stream, end)) return std::unexpected("Adler-32 mismatch");
    return out;
  } catch (const Failure& f) {
    return std::unexpected(f.text);
  }
}

std::expected<DecodedImage, std::string> decode_png_rgba8(std::span<const std::uint8_t> file) {
  static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(std::begin(signature), std::end(signature), file.begin()))
    return std::unexpected("not a PNG file");
  DecodedImage image;
  std::vector<std::uint8_t> idat;
  bool header = false, end = false;
  for (std::size_t at = 8; !end;) {
    if (at + 12 > file.size()) return std::unexpected("truncated chunk");
    const std::uint32_t length = be32(file, at);
    if (at + 12 + std::size_t(length) > file.size()) return std::unexpected("truncated chunk");
    const auto type = file.subspan(at + 4, 4);
    const auto data = file.subspan(at + 8, length);
    if (crc32(file.subspan(at + 4, length + 4)) != be32(file, at + 8 + length)) return std::unexpected("chunk CRC mismatch");
    const std::string name(type.begin(), type.end());
    if (name == "IHDR") {
      if (length != 13) return std::unexpected("bad IHDR");
      image.width = be32(data, 0), image.height = be32(data, 4);
      if (data[8] != 8 || data[9] != 6) return std::unexpected("not 8-bit RGBA");
      if (data[10] != 0 || data[11] != 0 || data[12] != 0) return std::unexpected("unsupported compression, filter or interlace");
      header = true;
    } else if (name == "IDAT") {
      idat.insert(idat.end(), data.begin(), data.end());
    } else if (name == "IEND") {
      end = true;
    }
    at += 12 + length;
  }
  if (!header) return std::unexpected("no IHDR");
  auto raw = inflate_zlib(idat);
  if (!raw) return std::unexpected(raw.error());
  const std::size_t stride = std::size_t(image.width) * 4;
  if (raw->size() != (stride + 1) * image.height) return std::unexpected("image data has the wrong size");
  image.rgba.resize(stride * image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint8_t filter = (*raw)[y * (stride + 1)];
    const std::uint8_t* src = raw->data() + y * (stride + 1) + 1;
    std::uint8_t* row = image.rgba.data() + y * stride;
    const std::uint8_t* up = y > 0 ? row - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= 4 ? row[i - 4] : 0;
      const int b = up ? up[i] : 0;
      const int c = (up && i >= 4) ? up[i - 4] : 0;
      int pred = 0;
      switch (filter) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) / 2; break;
        case 4: pred = paeth(a, b, c); break;
        default: return std::unexpected("unknown row filter " + std::to_string(filter));
      }
      row[i] = static_cast<std::uint8_t>(src[i] + pred);
    }
  }
  return image;
}

std::expected<std::vector<IcoEntry>, std::string> read_ico(std::span<const std::uint8_t> file) {
  if (file.size() < 6 || le16(file, 0) != 0 || le16(file, 2) != 1) return std::unexpected("not an icon file");
  const unsigned count = le16(file, 4);
  if (file.size() < 6 + 16 * std::size_t(count)) return std::unexpected("icon directory truncated");
  std::vector<IcoEntry> entries;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t e = 6 + 16 * std::size_t(i);
    const std::uint32_t size = le32(file, e + 8), offset = le32(file, e + 12);
    if (std::size_t(offset) + size > file.size()) return std::unexpected("icon image outside the file");
    entries.push_back({file[e], file[e + 1], int(le16(file, e + 4)), int(le16(file, e + 6)), file.subspan(offset, size)});
  }
  return entries;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace icon_test
