// GetAutoFormat over 100,000 number and date values against ICU's
// DecimalFormat and SimpleDateFormat with the same patterns, each made once
// (the engine's floor: it also classifies the pattern, reads the value and
// checks it). Both are calls in this process, alternating from round to round;
// prints the medians and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../common/median_reporter.h"

#include <unicode/calendar.h>
#include <unicode/decimfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "fpbase/environment.h"
#include "foundation/resource_strings.h"
#include "textformat/text_formatter.h"
#if __has_include("uicommon/qxm_resource.h")
#include "uicommon/qxm_resource.h"
// Set only when the header was found, so sample() installs the resource functions only in builds
// that can name them.
#define TEXTFORMAT_RESOURCE_CHAIN 1
#endif

namespace {

constexpr int kValues = 100000;

struct Sample {
  std::vector<icu::UnicodeString> numbers, serials;
  std::vector<double> numberValues, serialValues;
};

// The static is filled on the first call, and both benchmarks call this ahead of their timed
// loops, so building the texts is not measured.
const Sample& sample() {
  static Sample s = [] {
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("ja", "JP"), st);
#ifdef TEXTFORMAT_RESOURCE_CHAIN
    // Static because its address is handed over below and must stay valid after this lambda
    // returns.
    static const QXMFCCommon::ResourceFunctions program(FormpenHasString, FormpenLoadString);
    QXMFCCommon::qxm_SetResourceModule(&program);
#endif
    Sample r;
    // The fixed seed gives both benchmarks the same values in each run.
    std::mt19937 rng(11);
    for (int i = 0; i < kValues; ++i) {
      // The cast comes before the subtraction because rng() is unsigned and would wrap below zero.
      // The range is -100000.00 to 99999.99.
      double n = (static_cast<double>(rng() % 20000000) - 10000000) / 100.0;
      // A day number from 1 to 60000 plus a whole minute as a fraction of a day: 45000 and minute
      // 720 give 45000.5.
      double d = 1 + (rng() % 60000) + (rng() % 1440) / 1440.0;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f", n);
      r.numbers.push_back(icu::UnicodeString::fromUTF8(buf));
      r.numberValues.push_back(n);
      std::snprintf(buf, sizeof buf, "%.10f", d);
      r.serials.push_back(icu::UnicodeString::fromUTF8(buf));
      r.serialValues.push_back(d);
    }
    return r;
  }();
  return s;
}

const char16_t* kNumberPattern = u"#,##0.00;-#,##0.00";
const char16_t* kDatePattern = u"yyyy/MM/dd H:mm";

void BM_AutoFormat(benchmark::State& state) {
  const Sample& s = sample();
  const bool dates = state.range(0) == 1;
  // Declared before f, which gets its address, so it is destroyed after f.
  fpbase::FixedClock clock(1718452800, 540);
  CTextFormatter f(&clock);
  size_t chars = 0;
  for (auto _ : state) {
    const auto& values = dates ? s.serials : s.numbers;
    for (const icu::UnicodeString& v : values) {
      // Both strings are built anew for each value, so their cost is part of the time measured.
      icu::UnicodeString p(dates ? kDatePattern : kNumberPattern), out;
      f.GetAutoFormat(p, v, out);
      chars += out.length();
    }
  }
  benchmark::DoNotOptimize(chars);
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_IcuDirect(benchmark::State& state) {
  // Must precede the formatters: it sets the default locale, which the DecimalFormat constructor
  // picks up.
  const Sample& s = sample();
  const bool dates = state.range(0) == 1;
  UErrorCode st = U_ZERO_ERROR;
  icu::Locale ja("ja", "JP");
  icu::DecimalFormat number(icu::UnicodeString(kNumberPattern), st);
  icu::SimpleDateFormat date(icu::UnicodeString(kDatePattern), ja, st);
  // The date formatter takes ownership of the zone, so nothing here deletes it.
  date.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"GMT+9")));
  // Midnight of 1 January 1900 at GMT+9 in milliseconds since 1970; it has to agree with the zone
  // set above.
  const double u1900 = -2209021200000.0;
  size_t chars = 0;
  for (auto _ : state) {
    const auto& values = dates ? s.serials : s.numbers;
    for (const icu::UnicodeString& v : values) {
      icu::Formattable parsed;
      // Serials arrive as text too, so dates also go through the number parser.
      number.parse(v, parsed, st);
      icu::UnicodeString out;
      if (dates) {
        double serial = parsed.getDouble(st);
        // Serial 45000.5 lies 44998.5 days after the base and prints as 2023/03/15 12:00.
        date.format(u1900 + (serial - 2) * 86400000.0, out);
      } else {
        number.format(parsed, out, st);
      }
      chars += out.length();
    }
  }
  benchmark::DoNotOptimize(chars);
  state.SetItemsProcessed(state.iterations() * kValues);
}

// Arg 0 selects numbers and 1 dates; the argument becomes the name suffix that main builds.
BENCHMARK(BM_AutoFormat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = true;
  for (int i = 0; i < 2; ++i) {
    const std::string arg = "/" + std::to_string(i);
    fpbench::Rounds rounds;
    if (!fpbench::AlternateBenchmarks(7, "BM_AutoFormat" + arg, "BM_IcuDirect" + arg, rounds)) {
      // A failed pair is left out of the report, the other still runs, and the exit code becomes
      // 1.
      ok = false;
      continue;
    }
    fpbench::Report(i ? "100,000 dates formatted:" : "100,000 numbers formatted:", "ICU formatters made once", rounds,
                    fpbench::Footing::kCalls, 0,
                    "ICU direct is the floor: ours also classifies the pattern, reads the value and checks it");
  }
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
