// velm-still-diff: compares stills of the same frames made on two renderers.
//   velm-still-diff [--mean M] [--strong N] [--strong-share S] A B
// A and B are two PNG files, or two folders whose PNG files are paired by
// name (every still of A must be in B). One line per still: mean and largest
// difference per channel (R G B, 0..255), the share of pixels differing by
// more than N in some channel, and "ok" or "GROSS" with the limit passed.
// Exits 0 when every still is within the limits, 1 otherwise, 2 on bad usage.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/still_diff/still_diff.h"

namespace fs = std::filesystem;
using velm::stilldiff::Limits;

namespace {

const char* kUsage =
    "usage: velm-still-diff [--mean M] [--strong N] [--strong-share S] A B\n"
    "  A, B             two PNG files, or two folders of PNG stills paired by name\n"
    "  --mean M         largest mean difference per channel, 0..255 (default 3)\n"
    "  --strong N       a pixel differs strongly when some channel differs by more than N (default 64)\n"
    "  --strong-share S largest share of strongly differing pixels, 0..1 (default 0.02)\n";

bool load(const fs::path& path, platform::DecodedImage* image, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read";
    return false;
  }
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  return platform::decodeImage(bytes.data(), bytes.size(), image, error);
}

// Compares one pair and prints its line; false when it is not within the limits.
bool comparePair(const fs::path& a, const fs::path& b, const Limits& limits) {
  std::printf("%-16s ", a.filename().string().c_str());
  platform::DecodedImage first, second;
  std::string error;
  if (!load(a, &first, &error) || !load(b, &second, &error)) {
    std::printf("UNREADABLE (%s)\n", error.c_str());
    return false;
  }
  if (!velm::stilldiff::sameSize(first, second)) {
    std::printf("SIZE %ux%u vs %ux%u\n", first.width, first.height, second.width, second.height);
    return false;
  }
  const auto d = velm::stilldiff::compare(first, second, limits);
  const std::string gross = velm::stilldiff::grossReason(d, limits);
  std::printf("%6.2f %6.2f %6.2f   %3d %3d %3d   %6.2f%%   %s\n", d.mean[0], d.mean[1], d.mean[2], d.max[0],
              d.max[1], d.max[2], 100.0 * d.strongShare, gross.empty() ? "ok" : ("GROSS: " + gross).c_str());
  return gross.empty();
}

bool parseLimit(const std::string& text, double low, double high, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(v >= low && v <= high)) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Limits limits;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mean" || a == "--strong" || a == "--strong-share") {
      double v = 0;
      const double high = a == "--strong-share" ? 1.0 : 255.0;
      if (i + 1 >= argc || !parseLimit(argv[++i], 0.0, high, &v)) {
        std::cerr << "velm-still-diff: bad value for " << a << "\n" << kUsage;
        return 2;
      }
      if (a == "--mean") limits.mean = v;
      else if (a == "--strong") limits.strong = static_cast<int>(v);
      else limits.strongShare = v;
    } else if (a.rfind("--", 0) == 0) {
      std::cerr << "velm-still-diff: unknown option " << a << "\n" << kUsage;
      return 2;
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }
  const fs::path a = paths[0], b = paths[1];
  std::vector<std::pair<fs::path, fs::path>> pairs;
  if (fs::is_directory(a) && fs::is_directory(b)) {
    for (const auto& entry : fs::directory_iterator(a))
      if (entry.path().extension() == ".png") pairs.emplace_back(entry.path(), b / entry.path().filename());
    std::sort(pairs.begin(), pairs.end());
    if (pairs.empty()) {
      std::cerr << "velm-still-diff: no PNG still in " << a << "\n";
      return 1;
    }
  } else if (fs::is_regular_file(a) && fs::is_regular_file(b)) {
    pairs.emplace_back(a, b);
  } else {
    std::cerr << "velm-still-diff: " << a << " and " << b << " must be two files or two folders\n";
    return 2;
  }

  std::printf("%-16s %6s %6s %6s   %3s %3s %3s   %7s   (limits: mean %.2f, %.2f%% of pixels over %d)\n", "still",
              "mean R", "G", "B", "max", "G", "B", "strong", limits.mean, 100.0 * limits.strongShare, limits.strong);
  int bad = 0;
  for (const auto& [first, second] : pairs) bad += comparePair(first, second, limits) ? 0 : 1;
  std::printf("%zu still(s) compared, %d not within the limits\n", pairs.size(), bad);
  return bad == 0 ? 0 : 1;
}
