/*
 * Runs the real solver program in a temporary folder and reads back what it leaves there. The
 * constructor links the built program in as <NAME>.EXE, and writeEquations supplies <NAME>.EQN.
 * run then writes the input file, starts the program, and hands the exit code to collect, which
 * reads the result and error files named after the same fixed input file. The decode helpers open
 * written pictures with libpng and giflib directly, so tests can check a picture's size and pixels
 * without the application's own picture code.
 */
#include "tests/examples/SolverHarness.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/CodePage.h"
#include "platform/Process.h"

namespace orv::solver::test {

namespace fs = std::filesystem;

// Truncates any earlier content. ASSERT_TRUE only returns from this void function, so the caller
// keeps running after a failure, but the test is already marked failed.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out) << path;
  out << bytes;
  ASSERT_TRUE(out) << path;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first iterator stop the line being parsed as a function
  // declaration.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Only a link is made, so the folder must be on a file system that allows symbolic links.
SolverHarness::SolverHarness(std::string name) : name_(std::move(name)) {
  fs::create_symlink(ORV_SOLVER_EXE, path(name_ + ".EXE"));
}

SolverHarness::~SolverHarness() = default;

void SolverHarness::writeEquations(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  writeFile(path(name_ + ".EQN"), text);
}

// The three names share one fixed stem, so collect always reads the files of the run that used
// inputFile().
std::string SolverHarness::inputFile() const { return path(name_ + "@8001_4711.TXT"); }
std::string SolverHarness::resultFile() const { return path(name_ + "@8001_4711.out"); }
std::string SolverHarness::errorFile() const { return path(name_ + "@8001_4711.err"); }

// Builds a line such as "$EXPORT '<result file>' /U /D v H " for names {"v","H"}, with a space
// after every name. Without either flag the names follow after a single space.
std::string SolverHarness::exportLine(const std::vector<std::string>& names, bool units,
                                      bool formats) const {
  std::string line = "$EXPORT '" + resultFile() + "'";
  if (units && formats) {
    line += " /U /D ";
  } else if (units) {
    line += " /U ";
  } else if (formats) {
    line += " /D ";
  } else {
    line += " ";
  }
  for (const auto& n : names) line += n + " ";
  return line;
}

// A timeout after 60 seconds, or any other outcome than a finished process, is reported as -1.
// That is the same value Outcome uses before a run.
int SolverHarness::runCommand(const std::string& command, const std::string& workingDir) {
  const ProcessResult r = runProcessAndWait(command, workingDir, std::chrono::seconds(60));
  if (r.outcome != ProcessOutcome::Finished) return -1;
  return r.exitCode;
}

SolverHarness::Outcome SolverHarness::run(const std::vector<std::string>& inputLines) {
  std::string bytes;
  // Every statement is converted from UTF-8 to Windows-1252 and ends in CR LF, including the last
  // one.
  for (const auto& l : inputLines) bytes += utf8ToCp1252(l) + "\r\n";
  writeFile(inputFile(), bytes);
  // The program is named relative to the folder, which is also the working directory, so the link
  // made by the constructor is found there.
  return collect(runCommand(name_ + ".EXE /DIAGRAMINPUT=" + inputFile(), dir()));
}

// A file that was not written leaves both its bytes and its first line as nullopt. An empty file
// gives an empty first line.
SolverHarness::Outcome SolverHarness::collect(int exitCode) const {
  Outcome o;
  o.exitCode = exitCode;
  auto firstLine = [](const std::string& bytes) {
    // With no line end, find_first_of gives npos and substr keeps the whole text.
    const std::size_t end = bytes.find_first_of("\r\n");
    return cp1252ToUtf8(bytes.substr(0, end));
  };
  o.resultBytes = readFile(resultFile());
  o.errorBytes = readFile(errorFile());
  if (o.resultBytes) o.result = firstLine(*o.resultBytes);
  if (o.errorBytes) o.error = firstLine(*o.errorBytes);
  return o;
}

// Empty fields are kept: "a\t\tb" gives {"a", "", "b"}, and an empty line gives {""}.
std::vector<std::string> SolverHarness::fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

std::optional<DecodedPicture> decodePng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Only the header is read here. The format is set afterwards to ask for three bytes per pixel
  // whatever the file stores.
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  DecodedPicture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  // With PNG_FORMAT_RGB the buffer is width × height × 3 bytes, matching DecodedPicture::rgb.
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return p;
}

// Decodes only the first frame. It yields nullopt unless that frame covers the whole screen and a
// colour map exists; the frame's own map is preferred over the global one.
std::optional<DecodedPicture> decodeGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return std::nullopt;
  std::optional<DecodedPicture> result;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* map =
        frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
    if (map != nullptr && frame.ImageDesc.Width == gif->SWidth &&
        frame.ImageDesc.Height == gif->SHeight) {
      DecodedPicture p;
      p.width = gif->SWidth;
      p.height = gif->SHeight;
      p.rgb.reserve(static_cast<std::size_t>(p.width) * p.height * 3);
      for (int i = 0; i < p.width * p.height; ++i) {
        // The modulo keeps every raster index inside the colour table.
        const GifColorType c = map->Colors[frame.RasterBits[i] % map->ColorCount];
        p.rgb.push_back(c.Red);
        p.rgb.push_back(c.Green);
        p.rgb.push_back(c.Blue);
      }
      result = std::move(p);
    }
  }
  // The file is closed on every path after a successful open, whether or not a picture was
  // produced.
  DGifCloseFile(gif, &error);
  return result;
}

}  // namespace orv::solver::test
