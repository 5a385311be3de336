#pragma once

#include "bench/BenchSupport.h"

// Each adds its rows to the table. All but the start-up benchmark run in this process, with
// the application's real main window on the offscreen platform.
void BenchBatchOverhead(const TBenchOptions& options, TBenchTable& table);  // 1 and 2
void BenchPerJobCost(const TBenchOptions& options, TBenchTable& table);     // 3
void BenchLongLists(const TBenchOptions& options, TBenchTable& table);      // 4
void BenchOutputReading(const TBenchOptions& options, TBenchTable& table);  // 5
void BenchChapterSearch(const TBenchOptions& options, TBenchTable& table);  // 6
void BenchStartup(const TBenchOptions& options, TBenchTable& table);        // 7
void BenchLongLine(const TBenchOptions& options, TBenchTable& table);       // 8
void BenchLoudness(const TBenchOptions& options, TBenchTable& table);       // 9
void BenchLoudnessPass(const TBenchOptions& options, TBenchTable& table);   // 10
