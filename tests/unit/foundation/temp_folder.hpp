// Test fixture: a fresh folder of its own under the system's temporary folder, removed after.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace foundation_test {

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("orvik-foundation-" + std::to_string(rd()) + "-" + std::to_string(rd()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Creates a folder (with its parents) or a file (with its parents) below the folder.
  std::filesystem::path make_dir(const std::filesystem::path& rel) const {
    std::filesystem::create_directories(path_ / rel);
    return path_ / rel;
  }
  std::filesystem::path make_file(const std::filesystem::path& rel, const std::string& bytes = "x") const {
    std::filesystem::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary) << bytes;
    return path_ / rel;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace foundation_test
