// Writes large noisy-gradient JPEGs for the benchmarks: photo-sized files whose
// entropy-coded data is as heavy as a camera's (about 10 MB at 24 MP).
//   kovra_make_corpus DIR [COUNT] [WIDTH] [HEIGHT] [QUALITY]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/kovra_file.h"
#include "metadata/kovra_image.h"

// Builds each picture in memory as a colour gradient plus random noise, encodes it and writes it
// as photo-1.jpg, photo-2.jpg and so on, replacing those of an earlier run. One random stream runs
// through all the pictures, so their order matters.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [COUNT] [WIDTH] [HEIGHT] [QUALITY]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const int count = argc > 2 ? std::atoi(argv[2]) : 3;
  const int width = argc > 3 ? std::atoi(argv[3]) : 6000;
  const int height = argc > 4 ? std::atoi(argv[4]) : 4000;
  const int quality = argc > 5 ? std::atoi(argv[5]) : 92;
  std::filesystem::create_directories(dir);
  // A fixed seed, set once outside the loop: repeated runs draw the same noise, and a larger COUNT
  // leaves the earlier pictures unchanged.
  std::mt19937 random(12345);
  for (int n = 0; n < count; ++n) {
    kovra::TPicture picture;
    picture.width = picture.source_width = width;
    picture.height = picture.source_height = height;
    picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* px = &picture.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        // Blue shifts by 64 per picture and wraps below: in the fourth, the far corner gives 127 +
        // 192 = 319, stored as 63 before noise.
        const int base[3] = {x * 255 / width, y * 255 / height,
                             ((x + y) * 128 / (width + height)) + 64 * n};
        // Clamping precedes the narrowing, or 254 + 24 = 278 would wrap to 22.
        for (int c = 0; c < 3; ++c)
          px[c] = static_cast<std::uint8_t>(std::clamp(base[c] % 256 + noise(random), 0, 255));
      }
    const auto jpeg = kovra::EncodeJpeg(picture, quality);
    const auto path = dir / ("photo-" + std::to_string(n + 1) + ".jpg");
    kovra::ReplaceFileContents(path, jpeg);
    std::printf("%s: %zu bytes\n", path.c_str(), jpeg.size());
  }
  return 0;
}
