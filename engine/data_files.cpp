#include "engine/data_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <system_error>
#include <deque>

#include "platform/messages.h"

namespace velm {
namespace {

// Created on first use, in registration order; lives until the process ends.
// A deque, so entries found earlier stay where they are when more are added.
std::deque<DataFile>& cache() {
  static auto* entries = new std::deque<DataFile>();
  return *entries;
}

// Reads a whole regular file. Directories, unreadable files and files too big
// for a 32-bit size count as files that cannot be opened; `why` says which.
bool readWholeFile(const std::string& path, DataFile* out, std::string* why) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    *why = "cannot open (" + std::string(std::strerror(ENOENT)) + ")";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    *why = "cannot open (not a regular file)";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *why = "cannot open (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size >= 0 && static_cast<unsigned long>(size) <= std::numeric_limits<uint32_t>::max() &&
       std::fseek(file, 0, SEEK_SET) == 0;
  std::unique_ptr<uint8_t[]> bytes;
  if (ok) {
    bytes.reset(new uint8_t[static_cast<size_t>(size)]);
    ok = std::fread(bytes.get(), 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  }
  std::fclose(file);
  if (!ok) {
    *why = "cannot read the whole file";
    return false;
  }
  out->bytes = bytes.release();
  out->size = static_cast<uint32_t>(size);
  return true;
}

std::set<std::string>& reported() {
  static auto* said = new std::set<std::string>();
  return *said;
}

}  // namespace

bool firstReportOf(const std::string& problem) { return reported().insert(problem).second; }

void registerDataFile(const std::string& name) {
  if (findDataFile(name)) return;
  DataFile entry;
  entry.name = name;
  std::string why, whyHere;
  if (!readWholeFile("data/" + name, &entry, &why) && !readWholeFile(name, &entry, &whyHere)) {
    // Named as the user knows it: under data/, where the file belongs.
    // Said once per name: a name asked for every frame (a post effect's file)
    // must not bring up a dialog every frame. The next request still looks.
    const bool prefixed = name.rfind("data/", 0) == 0;
    const std::string shown = prefixed ? name : "data/" + name;  // "moon.jpg" and "data/moon.jpg" are one file
    if (firstReportOf("missing " + shown))
      platform::showDataFileMessage("error", "Couldn't open file!", shown, prefixed ? whyHere : why);
    platform::postQuitMessage();
    return;
  }
  cache().push_back(std::move(entry));
}

std::string dataFileName(const std::string& name) {
  registerDataFile(name);
  return name;
}

const DataFile* findDataFile(const std::string& name) {
  for (const DataFile& entry : cache())
    if (entry.name == name) return &entry;
  return nullptr;
}

void resetDataFileCacheForTesting() {
  reported().clear();
  for (DataFile& entry : cache()) delete[] entry.bytes;
  cache().clear();
}

}  // namespace velm
