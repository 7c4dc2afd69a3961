// The data source viewer over a sheet of 100,000 rows of 10 cells: the
// pages filled from the source and the first screen painted (offscreen).
// Prints the median of five runs against the 200 ms budget.
#include <QApplication>
#include <QImage>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mergedata/pw_data_source.h"
#include "window/data_source_dlg.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::string csv;
  csv.reserve(100000 * 80);
  for (int r = 0; r < 100000; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c) csv += ',';
      csv += "r" + std::to_string(r) + "c" + std::to_string(c);
    }
    csv += "\r\n";
  }
  CPWDataSource source;
  if (!source.LoadText(csv)) {
    std::fprintf(stderr, "the sheet did not load\n");
    return 1;
  }
  std::vector<double> times;
  for (int run = 0; run < 5; ++run) {
    CPWDataSourceDlg dialog;
    dialog.resize(720, 430);
    const auto start = std::chrono::steady_clock::now();
    dialog.SetDataSource(&source, false);
    dialog.show();
    const QImage picture = dialog.grab().toImage();
    const auto end = std::chrono::steady_clock::now();
    if (picture.isNull()) return 1;
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("viewer 100000 x 10: fill and first paint %.1f ms (budget 200 ms) %s\n", median,
              median <= 200.0 ? "ok" : "over");
  return median <= 200.0 ? 0 : 1;
}
