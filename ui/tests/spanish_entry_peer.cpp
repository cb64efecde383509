// Formulas typed in the Spanish form, stored in the English form, recomputed by LibreOffice.
//
// Usage: spanish_entry_peer QUORVEL_RUN
// Each entry goes through delocalize_formula_input (Spanish), the stored text through quorvel-run
// (cell.set, file.saveAs .xlsx); LibreOffice, set to recalculate every formula on load, converts the
// file to CSV, whose values must be the expected ones. The formula bar's text of the stored formula
// must be the Spanish form again. Exit status 77 (skipped) when LibreOffice is missing.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/workbook.hpp"
#include "ui/formula_locale.hpp"

namespace {

struct Entry {
  std::string typed;   // as a Spanish user types it
  std::string stored;  // what the cell must store
  std::string shown;   // the formula bar's text of the stored cell
  std::string value;   // LibreOffice's CSV field
};

const std::vector<Entry> ENTRIES = {
    {"=suma(1,5;2)", "=SUM(1.5,2)", "=SUMA(1,5;2)", "3.5"},
    {"=SI(VERDADERO;1,25;0)", "=IF(TRUE,1.25,0)", "=SI(VERDADERO;1,25;0)", "1.25"},
    {"=SUMA({1\\2;3\\4})*0,5", "=SUM({1,2;3,4})*0.5", "=SUMA({1\\2;3\\4})*0,5", "5"},
    {"=promedio(1,5;2,5", "=AVERAGE(1.5,2.5)", "=PROMEDIO(1,5;2,5)", "2"},
    {"1,5", "1.5", "1.5", "1.5"},
};

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// LibreOffice keeps cached values of .xlsx files unless told to recalculate on load.
void write_recalculating_profile(const std::filesystem::path& profile) {
  std::filesystem::create_directories(profile / "user");
  std::ofstream(profile / "user" / "registrymodifications.xcu")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
         "oor:op=\"fuse\"><value>0</value></prop></item>\n"
         "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"ODFRecalcMode\" "
         "oor:op=\"fuse\"><value>0</value></prop></item>\n"
         "</oor:items>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: spanish_entry_peer QUORVEL_RUN\n");
    return 2;
  }
  if (run("command -v soffice >/dev/null 2>&1") != 0) {
    std::puts("soffice missing");
    return 77;
  }
  namespace fs = std::filesystem;
  char dir_template[] = "/tmp/quorvel-spanish-entry-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) return 1;
  const fs::path work = dir_template;
  int problems = 0;

  const quorvel::model::Workbook workbook = quorvel::model::new_workbook();
  {
    std::ofstream script(work / "script.jsonl");
    for (std::size_t i = 0; i < ENTRIES.size(); ++i) {
      const Entry& e = ENTRIES[i];
      auto stored = quorvel::ui::delocalize_formula_input(e.typed, true, workbook, 0, 0, 0);
      if (!stored.ok() || stored.value() != e.stored) {
        std::cout << e.typed << ": stored " << (stored.ok() ? stored.value() : stored.error().message)
                  << ", expected " << e.stored << "\n";
        ++problems;
        continue;
      }
      const std::string shown = quorvel::ui::localize_formula_text(stored.value(), true, workbook, 0);
      if (shown != e.shown) {
        std::cout << e.typed << ": shown " << shown << ", expected " << e.shown << "\n";
        ++problems;
      }
      const nlohmann::json line = {{"id", "cell.set"},
                                   {"params", {{"cell", "A" + std::to_string(i + 1)}, {"input", stored.value()}}}};
      script << line.dump() << "\n";
    }
    script << nlohmann::json({{"id", "file.saveAs"}, {"params", {{"path", (work / "spanish.xlsx").string()}}}}).dump()
           << "\n";
  }
  if (run(shell_quote(argv[1]) + " " + shell_quote((work / "script.jsonl").string()) + " > " +
          shell_quote((work / "run.out").string())) != 0) {
    std::cout << "quorvel-run failed\n";
    ++problems;
  }
  {
    std::ifstream out(work / "run.out");
    std::string line;
    while (std::getline(out, line)) {
      if (line.find("\"error\"") != std::string::npos) {
        std::cout << "quorvel-run: " << line << "\n";
        ++problems;
      }
    }
  }

  const fs::path profile = work / "lo-profile";
  write_recalculating_profile(profile);
  const int converted = run("cd " + shell_quote(work.string()) + " && timeout 180 soffice -env:UserInstallation=file://" +
                            profile.string() + " --headless --convert-to csv --outdir " +
                            shell_quote(work.string()) + " spanish.xlsx >/dev/null 2>&1");
  std::ifstream csv(work / "spanish.csv");
  if (converted != 0 || !csv) {
    std::cout << "LibreOffice converted nothing\n";
    ++problems;
  } else {
    std::string line;
    for (std::size_t i = 0; i < ENTRIES.size(); ++i) {
      if (!std::getline(csv, line)) line.clear();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line != ENTRIES[i].value) {
        std::cout << ENTRIES[i].typed << ": LibreOffice reads " << line << ", expected " << ENTRIES[i].value << "\n";
        ++problems;
      }
    }
  }
  fs::remove_all(work);
  if (problems != 0) return 1;
  std::puts("ok");
  return 0;
}
