// 1,000 keys typed into a 2,000-character Japanese and Latin text at 150 %,
// each key until its frame is painted: the edit box window against QTextEdit
// with the same text, face and size, both in this process, alternating from round
// to round. Prints the medians and the ratio ours / QTextEdit.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "test_fonts.h"
#include "textpane/edit_box_wnd.h"
#include "../common/median_reporter.h"

namespace {

constexpr int kKeys = 1000;
constexpr float kZoom = 1.5f;
constexpr int kSizeTwips = 210;  // 10.5 pt

QString sampleText() {
  const QString piece = QString::fromUtf8("日本語の文章とLatin words 混在, 12,345 円。");
  QString s;
  while (s.size() < 2000) s += piece;
  return s.left(2000);
}

void BM_EditBoxKeys(benchmark::State& state) {
  QWidget parent;
  parent.resize(900, 700);
  parent.show();
  QxEditbox::EditBoxWnd box;
  box.Create(0, WS_VISIBLE, RECT{0, 0, 880, 680}, &parent, 1);
  QxEditbox::EbFormatter f;
  QxEditbox::EbAttr a;
  a.setFaceName(u"IPAexGothic");
  a.setFontSize(kSizeTwips);
  f.setDefault(a);
  f.setDefaultCJK(u"IPAexGothic");
  f.setSize(QXCommonNS::QXSizeT<int32_t>(int32_t(880 * 15 / kZoom), int32_t(680 * 15 / kZoom)));
  const QString text = sampleText();
  f.setText(icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size())));
  box = f;
  box.SetScaling(kZoom);
  box.SetFocus();
  QWidget* w = box.GetSafeHwnd();
  QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) {
      QTest::keyClick(w, Qt::Key_A);
      w->repaint();
    }
    state.PauseTiming();
    for (int i = 0; i < kKeys; ++i) QTest::keyClick(w, Qt::Key_Backspace);
    w->repaint();
    state.ResumeTiming();
  }
}

void BM_QTextEditKeys(benchmark::State& state) {
  QTextEdit edit;
  edit.resize(880, 680);
  QFont font(QStringLiteral("IPAexGothic"));
  font.setPointSizeF(kSizeTwips / 20.0 * kZoom);
  edit.setFont(font);
  edit.setPlainText(sampleText());
  edit.show();
  edit.setFocus();
  QWidget* w = edit.viewport();
  QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) {
      QTest::keyClick(&edit, Qt::Key_A);
      w->repaint();
    }
    state.PauseTiming();
    for (int i = 0; i < kKeys; ++i) QTest::keyClick(&edit, Qt::Key_Backspace);
    w->repaint();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_EditBoxKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTextEditKeys)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  (void)textpane_test::kFontsConfigured;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  fpbench::Rounds rounds;
  if (!fpbench::AlternateBenchmarks(5, "BM_EditBoxKeys", "BM_QTextEditKeys", rounds)) {
    std::fprintf(stderr, "a side failed\n");
    return 1;
  }
  fpbench::Report("1,000 keys typed, each until its frame is painted:", "QTextEdit", rounds, fpbench::Footing::kCalls,
                  1.25);
  benchmark::Shutdown();
  return 0;
}
