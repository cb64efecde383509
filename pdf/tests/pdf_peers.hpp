#pragma once
// What the tests need to hand their files to other programs: the build folder they are written to,
// running a program, and qpdf's structural check, which every written file passes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef QUORVEL_PDF_OUTPUT_DIR
#define QUORVEL_PDF_OUTPUT_DIR "pdf_written"
#endif

namespace quorvel::pdf::peers {

inline bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

struct Run {
  int status = -1;
  std::string output;  // standard output and standard error
};

inline Run run(const std::string& command) {
  Run result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::filesystem::path output_dir() {
  const std::filesystem::path dir = QUORVEL_PDF_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// qpdf's check of a file: exit status 0 and its all-clear line, or the failure in its words.
inline ::testing::AssertionResult qpdf_clean(const std::filesystem::path& path) {
  const Run check = run("qpdf --check " + quoted(path));
  if (check.status == 0 && check.output.find("No syntax or stream encoding errors found") != std::string::npos) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "qpdf --check " << path << " (status " << check.status << "):\n"
                                       << check.output.substr(0, 4000);
}

// Writes the bytes into the build folder and checks the file with qpdf; without qpdf the file is
// only written, and the test says so.
inline std::filesystem::path write_checked(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = output_dir() / name;
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static const bool qpdf = have("qpdf");
  if (qpdf) {
    EXPECT_TRUE(qpdf_clean(path));
  } else {
    std::printf("qpdf is not installed: %s was written but not checked\n", path.string().c_str());
  }
  return path;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quorvel::pdf::peers
