// quelvar_packer: packs a folder (the web build) into a store image and writes it as C++.
//
//   quelvar_packer --input DIR --source OUT.cpp --header OUT.hpp --name IDENT
//                  [--quality 0..11] [--jobs N]
//
// Every regular file under DIR becomes the entry "/" + its path relative to DIR (with "/"
// separators), Brotli-compressed. Output files are replaced atomically, so an interrupted
// build never leaves half a source behind.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/store/packer/store_image_builder.hpp"
#include "host/store/packer/store_source_writer.hpp"

namespace fs = std::filesystem;
using quelvar::store::packer::StoreImageBuilder;

namespace {

// Settings that parse fills from the command line and run consumes. Quality and jobs have working
// defaults; the three paths and the name start empty, and parse refuses to return while one of
// them is missing.
struct Options {
  fs::path input;
  fs::path source;
  fs::path header;
  std::string name;
  int quality = 11;
  // hardware_concurrency may return 0 when the count is unknown, so the lower bound keeps at least
  // one job; a 16-thread machine gets 4.
  unsigned jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
};

// Reads the arguments as option and value pairs into a map, then assigns each to its field. A
// repeated option keeps its last value, because later pairs overwrite earlier ones in the map.
Options parse(int argc, char **argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) {
    args[argv[i]] = argv[i + 1];
  }
  // argv[0] is the program, so complete pairs make argc odd. With argc 4 the loop reads arguments
  // 1 and 2, and argument 3 is reported as lacking its value.
  if (argc % 2 == 0) {
    throw std::invalid_argument(std::string("option without a value: ") + argv[argc - 1]);
  }
  Options o;
  // Numbers go through std::stoi, which throws on text that is not a number. Jobs is raised to at
  // least 1 before the cast, since a negative int would turn into a huge unsigned count.
  for (const auto &[key, value] : args) {
    if (key == "--input")
      o.input = value;
    else if (key == "--source")
      o.source = value;
    else if (key == "--header")
      o.header = value;
    else if (key == "--name")
      o.name = value;
    else if (key == "--quality")
      o.quality = std::stoi(value);
    else if (key == "--jobs")
      o.jobs = static_cast<unsigned>(std::max(1, std::stoi(value)));
    else
      throw std::invalid_argument("unknown option " + key);
  }
  if (o.input.empty() || o.source.empty() || o.header.empty() ||
      !quelvar::store::packer::is_identifier(o.name)) {
    throw std::invalid_argument(
        "usage: quelvar_packer --input DIR --source OUT.cpp --header OUT.hpp --name IDENT "
        "[--quality 0..11] [--jobs N]");
  }
  return o;
}

std::vector<std::uint8_t> read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator takes raw characters without skipping whitespace, which binary files need;
  // the empty braces are the end-of-stream iterator.
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return bytes;
}

// Writes the text to a sibling ".tmp" file and renames it over the target. Sharing the target's
// folder keeps the rename on one filesystem, where it can replace the old file in one step.
void write_atomically(const fs::path &target, const std::string &text) {
  fs::create_directories(target.parent_path());
  const fs::path temporary = target.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffered text, so a late write failure, such as a full disk, shows up in
    // the stream state tested next, before the target is touched.
    out.close();
    if (!out) {
      throw std::runtime_error("cannot write " + temporary.string());
    }
  }
  fs::rename(temporary, target);
}

int run(const Options &o) {
  const auto started = std::chrono::steady_clock::now();
  if (!fs::is_directory(o.input)) {
    throw std::runtime_error("input folder " + o.input.string() + " does not exist");
  }
  std::vector<fs::path> files;
  for (const auto &item : fs::recursive_directory_iterator(o.input)) {
    if (item.is_regular_file()) {
      files.push_back(item.path());
    }
  }
  // Directory iteration order is unspecified, so sorting fixes the order in which files reach the
  // builder.
  std::sort(files.begin(), files.end()); // reproducible output
  StoreImageBuilder builder{o.quality, o.jobs};
  for (const auto &file : files) {
    std::string key{"/"}; // appended, not `"/" + ...`, which trips GCC 12's -Wrestrict at -O3
    key += fs::relative(file, o.input).generic_string();
    builder.add(std::move(key), read_file(file));
  }
  const auto image = builder.build();

  // Both texts are generated in memory first, so a failure in compression, indexing or generation
  // leaves the previous output files as they were.
  std::ostringstream source;
  std::ostringstream header;
  quelvar::store::packer::write_store_source(source, image, o.name, o.header.filename().string());
  quelvar::store::packer::write_store_header(header, o.name);
  write_atomically(o.header, header.str());
  write_atomically(o.source, source.str());

  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  std::cout << "quelvar_packer: " << files.size() << " files from " << o.input.string() << ", "
            << builder.plain_bytes() << " bytes -> " << builder.compressed_bytes()
            << " compressed (quality " << o.quality << ", " << o.jobs << " jobs) in " << ms
            << " ms\n";
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  try {
    return run(parse(argc, argv));
  } catch (const std::exception &e) {
    std::cerr << "quelvar_packer: " << e.what() << '\n';
    return 1;
  }
}
