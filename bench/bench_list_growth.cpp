// Commands that add to a list, run many times on one workbook: each run must cost no more than what
// it adds, so the last tenth of a run costs about what its first tenth did.
//
//   BM_DefineNames/N          formulas.defineName N times, each a new name (target: 100,000 within 2 s)
//   BM_ConditionalFormats/N   home.conditionalFormat N times on one sheet (target: 10,000 within 1 s)
//   BM_EditUnderColumnFolds/K an edit in column A under K cells of =SUM(A:A)+COUNTIF(A:A,">0") over
//                             100,000 rows (target: 50 ms at K = 1,000)
//   BM_ListGrowingCommands/C  each command of the table below 10,000 times on a new workbook
//
// Each benchmark makes GROWTH_RUNS (11) whole runs of its command, each on a new blank book, every
// call of every run timed alone (QUORVEL_GROWTH_RUNS sets another count). It reports `first_ms` and
// `last_ms`, the median over the runs of what the calls of the first and of the last tenth of a run
// took, and `growth`, their ratio (target: at most 1.5); `cpu_growth` is the same ratio of the
// medians of the processor time the process spent in each tenth; `growth_least` the ratio of the
// least last tenth to the least first one; `growth_low` and `growth_high` the least and the greatest
// growth of a single run. A tenth of a 10,000-call run lasts 10 to 20 ms, and on the shared machine
// one preemption or burst of another process's memory traffic moves a single run's growth by a
// third or more (single runs of insert.link, all in one process at a load of 14, went from 1.0 to
// 1.7 with tenths from 7 to 18 ms): the median of each tenth over eleven runs sets such strays
// aside, while a cost that every run meets in its last tenth stays in it. The benchmark's time is
// the median run's, its blank book's opening and its freeing included. The sizes 1,000, 10,000 and
// 100,000 show the growth at 10 and 100 times the count. Earlier figures below, before this round,
// are of one run each.
//
// Each benchmark also reports, per call of the first and the last tenth over all its runs, the
// allocations and the bytes they asked for (`first_allocs`, `last_allocs`, `first_bytes`,
// `last_bytes`), the blocks taken from the block pool (`first_pooled`, `last_pooled`), the
// allocations of 1 KiB or more (`first_large`, `last_large`) and the page faults (`first_faults`,
// `last_faults`), and the pool's and the process's peak memory (`pool_mib`, `peak_rss_mib`). With
// QUORVEL_GROWTH_TRACE set each run's ten tenths are written to standard error; with QUORVEL_PERF_*
// or QUORVEL_CALLGRIND_TENTH set (see PerfWindow below) one tenth of a single run is profiled alone.
//
// Latest figures: release build (gcc 12, -O3), taskset -c 13 (the release thread shares that core),
// eight runs of the benchmark each (each run the median of eleven), at the load the other work on
// the machine made; main before this round beside it in the same hour, one run each time as it then
// measured, at a load of 13 to 15:
//   BM_ConditionalFormats/100000  1.45-1.76 s, growth 1.27-1.40 (load 7.7-10); an earlier eight at
//                             17.5-21: 1.59-1.88 s at 1.23-1.40 (cpu 1.30-1.42); main 1.67-1.90 s at
//                             1.19-1.41. The tenths of one run go 114-130 ms, then 125-140 ms from
//                             the second (when the log is full and trims), then 145-165 ms.
//                             Callgrind per rule, tenths 0, 1 and 9: 49.8 K, 52.1 K and 53.0 K
//                             instructions, 560, 650 and 689 first-level data misses; the clock
//                             grows more than either, so the rest is the deeper caches and memory
//                             over a heap of 100,000 rules (peak resident 71 MiB, 54 of them the
//                             block pool's slabs).
//   BM_DefineNames/100000     0.90-0.97 s, growth 1.16-1.21 (core 14, load 15-20).
//   BM_ListGrowingCommands, growth in eight runs at a load of 13 to 21, then in brackets an earlier
//   eight at 10 to 20 (before the name list's change, which only defineName meets), then main's
//   single runs:
//     formulas.defineName 1.09-1.15 [1.13-1.20] (main 0.59-1.03), home.conditionalFormat 1.00-1.28
//     [1.02-1.33] (0.97-1.64), review.newNote 0.91-1.24 [0.90-1.18] (0.82-1.44), review.newComment
//     0.94-1.22 [0.91-1.11] (0.89-1.50), insert.link 1.24-1.46 [1.18-1.63, three of eight over 1.5]
//     (1.17-1.58), data.validation 1.09-1.39 [1.05-1.39] (0.95-1.28), insert.shape 0.94-1.12
//     [0.95-1.20] (0.92-1.66), insert.textBox 0.82-1.14 [0.92-1.10] (0.75-1.65), insert.sparkline
//     0.83-1.19 [0.84-1.18] (0.55-1.77), automate.newScript 1.09-1.13 [1.11-1.19] (0.95-1.38),
//     home.newCellStyle 1.12-1.20 [1.12-1.24] (1.16-1.49), review.addToDictionary 0.99-1.44
//     [0.97-1.25] (0.99-1.72), home.insertSheet 1.04-1.22 [1.09-1.25] (1.10-1.59).
//   BM_ConditionalFormats/10000 142 ms (1.08).
// What this round changed and measured:
//   insert.link copied the workbook's style table on every call to find its link style in it: the
//   table's index holds 256 shard pointers, so the copy was a 4 KiB request of glibc (one a call, the
//   only one over its small-chunk limit, which first merges every waiting small chunk) and 256
//   reference counts. The style is now looked up in the shared table first, which is copied only
//   when the style is new: insert.link went from 160-180 ms to 123-138 ms a run, 7.5-7.8 KB to 3.7-5.4 KB
//   asked for a call. What still grows in it (callgrind: 41.4 K to 43.6 K instructions a call, +5 %,
//   first-level data misses 482 to 675, 1.40x; perf of tenths 0 and 9, twenty runs each: 6,108 to
//   7,623 samples): the release thread, which frees the dropped undo versions on the same core, 37 %
//   of the added samples (with the process on cores 13 and 14, so that it runs beside the calls,
//   insert.link's growth was 1.11-1.48 against 1.59-1.76 on core 13 alone in the same minutes);
//   glibc's malloc and free in a larger heap; the row's height fitting reading each cell's text for
//   a line break (4 samples in the first tenth, 193 in the last: the last tenth's rows hold ten cells
//   whose texts have left the caches); the band copied for a write and freed with its version, 64
//   row handles whose counts it touches. Filling one column instead of ten (each row one cell) gave
//   1.29-1.34 against 1.31-1.41 in the same minutes, so the rows are not most of it.
//   The log's trimmed entries (5,000 at a time) went to a list freed two a command: an entry of
//   home.conditionalFormat is a dozen blocks (its id and the request's objects and texts) written
//   10,000 commands before, so freeing it missed the caches a dozen times, and the commands before
//   the log first filled (the first tenth of a 100,000-rule run) never paid it (callgrind, from the
//   first tenth to the second: +2.3 K instructions a rule, _int_free alone +1.3 K, and +90
//   first-level data misses; on the clock 115 to 140 ms a tenth). They are now handed to the
//   release thread in one piece at each trim: the second tenth 125-131 ms, growth 1.33-1.35 against
//   1.41-1.44 for the build before it, interleaved in the same minutes at a load of 16 to 23.
//   formulas.defineName: the name list's leaves (up to 64 names), its branches and its index's two
//   levels (64 pointers each) and buckets were glibc's, 3.8 requests of 1 KiB or more a call at
//   10,000 names and 5.7 at 100,000, each merging the heap's waiting small chunks first. They come
//   from the block pool now: BM_DefineNames/100000 went from 1.25-1.47 s at a growth of 1.56-1.62 to
//   0.92-0.96 s at 1.17-1.21 (the two builds interleaved on core 14, load 13 to 19). Callgrind of
//   the build before, tenths 1 and 9: 51.5 K and 55.1 K instructions a name, 1,010 and 1,158
//   first-level data misses; what grows besides glibc is the index's buckets, 4,096 of them, so 24
//   names each at 100,000: the copy of the one a name joins and the scans of add and find went from
//   480 to 1,830 instructions a call.
//   Huge pages: the block pool's slabs of 2 MiB or more mapped apart, 2 MiB aligned, with
//   madvise(MADV_HUGEPAGE) (22 of the pool's 54 MiB were then in huge pages) gave 1.41 and 1.41
//   against 1.39 and 1.47 without, and no shorter time; glibc's own (GLIBC_TUNABLES=
//   glibc.malloc.hugetlb=1, 28 of 63 MiB in huge pages) 1.17-1.38 against 1.16-1.59, 7 % less time.
//   Translation misses are not what grows, so the pool asks for none.
//
// Earlier rounds' figures:
// Release build (gcc 12, -O3) on the shared 15-core machine, on one idle core (taskset -c 10), at a
// load of 3 to 4 (two runs; the ranges in brackets are earlier runs at a load of 10 to 17, on a core
// that builds shared), unless a figure says otherwise:
//   BM_DefineNames/1000       11-18 ms (growth 0.4-0.5)    before: 204 ms (growth 6.3)
//   BM_DefineNames/10000      107-160 ms (growth 1.2)      before: 14.8 s
//   BM_DefineNames/100000     1.27-1.55 s (growth 0.8-1.5; [1.25-2.24 s]). Before: no answer (74,920
//                             done after 550 s); then 4.7-5.7 s. The names are in a list whose
//                             versions share leaves of 64 names, with an index by name and scope. A
//                             command no longer copies its book's undo and redo stacks (they are kept
//                             only once something changes them while it runs), and an old version
//                             that shares every sheet with a kept one is freed at once instead of on
//                             the release thread, whose hand-over and frees from another thread cost
//                             more than the freeing itself. A recalculation does not ask the system
//                             for the usable processors when no sheet has cells enough to write back
//                             apart.
//   BM_ConditionalFormats/1000  16-23 ms (growth 1.9-2.0, a tenth 1 to 2 ms; with the block pool at
//                             a load of 20, 23-28 ms)  before: 141 ms
//   BM_ConditionalFormats/10000 203-207 ms (growth 1.1-1.4; [239-447 ms, 1.4-1.8]; with the block
//                             pool at a load of 20, 184-193 ms at 1.0-1.4) before: 26.4 s
//   BM_ConditionalFormats/100000 2.4-2.8 s (growth 1.2-2.1, cpu_growth 1.5-2.1; four runs on core 6
//                             at a load of 20, every core of 2-14 busy: the block pool's build; the
//                             build before it 3.4-5.6 s at 1.4-2.3 on the same core in the same
//                             hour); at a load of 3 to 4 before the pool 3.0-3.2 s (1.5-1.9);
//                             before the tree of runs 8.6-10.3 s at 4.5-4.7, at first 23.9 s. Each
//                             rule keeps its priority less a shift common to the sheet's list
//                             (cond_format_list.hpp), so a rule put in front raises the others'
//                             priorities by raising the shift. The list's runs sit in nodes under
//                             one root (run_list.hpp), so a copy of the sheet costs a reference
//                             count and the rule in front copies the root (about 90 nodes at
//                             100,000 rules), one node and one run of 16 to 32 rules. At such a
//                             load the clock cannot settle a growth of 1.5; callgrind can
//                             (QUORVEL_CALLGRIND_TENTH; the load does not move it). Per rule in the
//                             first and the last tenth, before the pool: 59.6 K and 69.4 K
//                             instructions (+16 %), 775 and 1,488 misses of the first-level data
//                             cache (1.92x); now 51.5 K and 56.9 K (+10.5 %), 799 and 1,280
//                             (1.60x). What grew was glibc's malloc in a heap of 100,000 rules and
//                             their versions (perf of the last tenth alone: 504 ms of 902 in libc,
//                             _int_malloc, malloc_consolidate, unlink_chunk; callgrind:
//                             malloc_consolidate 25 K instructions in the first tenth, 19.8 M in
//                             the last, called from sheet_mut: the sheet record's copy, 1.3 KB, was
//                             a request over glibc's 1 KB small-chunk limit, which merges every
//                             waiting small chunk first, as the root's and the runs' arrays were).
//                             The runs, nodes and roots and their arrays and the sheet records now
//                             come from a pool of size classes (block_pool.hpp: a free list each,
//                             the block freed last given first): 17 blocks a rule; the 78
//                             allocations a rule left to glibc (104 before) are all under 1 KB, and
//                             malloc_consolidate takes 1.5 M and 2.7 M instructions in the first
//                             and last tenth. A run copied for an insert is made one record longer
//                             at once (it was copied, then grown to twice its length by the
//                             insert), and the action log keeps the request's parameters, made safe
//                             in place, instead of a copy (8 allocations a call less for every
//                             logged command). Half of what still grows (19 M of the 54 M
//                             instructions a tenth more, 1.9 M of the 4.0 M misses) is the copy of
//                             the root, whose count of nodes grows with the list (a touch of each
//                             node's count, a running count rewritten per node after the front): a
//                             tree of more levels, its fan-out bounded at each, would make that the
//                             logarithm of the count; the rest is glibc's for the range lists of
//                             the copied run's rules, the request's JSON and the log. glibc's own
//                             settings do not help: GLIBC_TUNABLES mxfast=0 gave a growth of 2.2,
//                             tcache_count=1000 3.3 (1.4 untuned, same hour), so the program sets
//                             none.
//                             The list is now a tree of nodes of at most 16 children over its runs
//                             (four or five levels at 100,000 rules), so the rule in front copies a
//                             node of at most 16 children at each level instead of a root of 90;
//                             a rule's style and the pool's slabs no longer come from glibc one
//                             at a time (a class takes slabs of a quarter of what it holds, so
//                             glibc's large requests, which merge its waiting small chunks first,
//                             grow rarer), and the log frees the 5,000 entries it trims two per
//                             logged command. Callgrind per rule, first and last tenth, main and
//                             this build in the same hour: main 50.5 K and 57.0 K instructions
//                             (+12.8 %), 778 and 1,304 first-level data misses (1.68x); now 49.7 K
//                             and 52.6 K (+5.9 %), 740 and 904 (1.22x). On the clock (core 1, main
//                             beside it on core 0), four runs each: at a load of 7, 1.76-1.89 s at
//                             1.11-1.33 (main 1.96-2.27 s at 1.26-1.57); at 20, 1.75-2.04 s at
//                             0.71-1.45, cpu_growth 1.08-1.29 (main 2.07-2.16 s at 0.97-1.38, cpu
//                             1.17-1.53). What still grows: freeing the log's old entries (none in
//                             the first tenth, where the log is filling; one entry freed per rule
//                             after: a constant cost of a full log, not of the list), one level
//                             more of the tree, and glibc's frees of the request's JSON in a
//                             larger heap.
//   BM_EditUnderColumnFolds   10: 13.5-14 ms, 100: 14-14.2 ms, 1,000: 15.1-15.4 ms (before: 22 ms,
//                             88 ms, 660-1,020 ms): COUNTIF, SUMIF and AVERAGEIF keep their value for
//                             the pass as the *IFS functions do, so the 1,000 cells share one count.
//   BM_ListGrowingCommands (10,000 runs each; time, then growth = last tenth / first tenth on the
//   clock; two runs on core 6 at a load of 21 with the block pool, then in brackets the build before
//   it in the same hour at 15 to 17, then earlier figures at a load of 3 to 4):
//     formulas.defineName 112-120 ms (0.5-0.7x, cpu 1.0x; [118-136 ms]; 0.10-0.11 s at 1.1x),
//     home.conditionalFormat 171-174 ms (1.0-1.1x; [253-280 ms, 1.4-2.3x]; 0.21-0.24 s at 1.1x;
//     before 0.27-0.41 s at 0.9-2.5x, at first 19.5 s at 26x), review.newNote 121-122 ms (1.2x;
//     [156-177 ms]), review.newComment 115-134 ms (1.2x; [164-177 ms]), insert.link 183-227 ms
//     (1.7x both; [230-279 ms, 1.3-2.4x]; callgrind: 50.3 K and 53.7 K instructions a call in the
//     first and last tenth, +7 %: the finding of the cell's link and the cell store's bands take a
//     step or two more in a larger map, and miss the cache more; before 0.29-0.61 s at 1.0-2.4x, at
//     first 65.8 s at 83x), data.validation 185-192 ms (1.0-1.4x; [253-330 ms, 1.5-2.1x]; callgrind
//     +2 % instructions), insert.shape 129 ms (1.1-1.5x; [152-239 ms]; callgrind +3 %),
//     insert.textBox 131-156 ms (1.2-1.8x; [154-156 ms]; callgrind +4 %), insert.sparkline
//     115-154 ms (0.9-1.0x; [147-150 ms]), automate.newScript 84-90 ms (1.1-1.3x; [95 ms]),
//     home.newCellStyle 57-61 ms (1.1-1.2x; [70-114 ms]), home.insertSheet 165-189 ms (1.5x;
//     [192-204 ms]; callgrind +19 % instructions, +40 % before: inserting a sheet recalculates the
//     book, which reads the sheets' marks, a byte a sheet, and no longer copies them),
//     review.addToDictionary 10 ms (1.2-1.4x).
//     The sheet keeps these records in runs (run_list.hpp; notes, comments and links in a map of
//     runs, run_map.hpp) that sit under a tree of nodes, all shared by its versions, so a copy of a
//     sheet costs a reference count per list and a change copies a node at each level and the run
//     it touches; a validation or sparkline finds the ones at its cells through the nodes' bounds.
//     A map of runs finds a key by one binary search down the tree. Callgrind per call, first and
//     last tenth, main then this build in the same hour: review.newNote 36.4 K to 39.5 K (+8.5 %;
//     misses 1.30x), now 34.2 K to 36.5 K (+6.5 %; 1.15x); insert.link 49.0 K to 53.1 K (+8.3 %;
//     1.37x), now 46.4 K to 48.9 K (+5.3 %; 1.28x: what grows is the row's, as the run fills rows
//     1 to 1,000 column after column, so the last tenth's rows hold ten cells where the first's
//     hold one, which the row's height fitting and the cell store read); data.validation 52.8 K to
//     55.7 K (+5.3 %; 1.23x), now 49.2 K to 51.0 K (+3.6 %; 1.16x); insert.textBox 36.9 K to
//     38.2 K (+3.6 %; 1.22x), now +3.5 % (1.10x); home.insertSheet 40.1 K to 47.7 K (+18.8 %;
//     1.64x), now 40.3 K to 45.5 K (+13 %; 1.51x: a byte a sheet read by the recalculation, and
//     the sheet list's tree one level deeper). Lists compare their shared fronts and backs node by
//     node from the root (a first version searched the blocks shared at each place from the root
//     every time, +51 % on insertSheet). On the clock at a load of 20 a tenth of these runs is 10 to
//     20 ms, and single runs of either build reach 1.5 to 2.7 on one command or another. Records larger than a few words sit in runs of 16 to 32, so a change copies
//     fewer of them: insert.link went from 153 allocations and 35 KB a call to 86 and 17 KB. The
//     workbook's sheet list, its cell styles and the members of the named stores (scripts, views,
//     watches; before, a pointer per chunk of 64 members was copied with each copy of a store, 9 KB
//     more a call in the last tenth of newScript than in the first) are such lists too. For every
//     command of the table the allocations per call of the first and the last tenth are within a
//     few of each other and the bytes within 2 KB, except home.insertSheet (10 KB more): inserting a
//     sheet recalculates the book, which reads a byte a sheet. Between runs of one command the
//     growth moves more than most commands' first and last tenths differ; what stays is the
//     allocator's cost in a larger heap, as with the conditional formats.
//     The named stores are kept parsed beside their names, and their text is made only when the
//     name is read whole (a save).
//     view.customViews (129-134 s, 31-47x, not run again here; before over 8 minutes) and
//     formulas.watchWindow (44-45 s, 18-19x; before 90 s) answer with every view or watch they hold
//     (the watch with each cell's value) on every call, add or not, as the commands are defined to,
//     so a run costs what the list holds; the store itself no longer does. home.newCellStyle: a name
//     index replaces the scan. review.addToDictionary: the words' folded texts are indexed.
//     data.scenarioAdd stops at its cap of scenarios before 10,000.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <nlohmann/json.hpp>

#include "bench/allocation_counter.hpp"
#include "core/cell_ref.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/transaction.hpp"
#include "model/block_pool.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUORVEL_BENCH_CALLGRIND 1
#endif

namespace {

using quorvel::engine::Engine;
using quorvel::engine::Json;
using Clock = std::chrono::steady_clock;

// The request of the i-th run.
using Request = std::function<Json(std::size_t)>;

std::string cell_name(std::size_t row, std::size_t col) {
  return quorvel::core::column_letters(static_cast<std::uint32_t>(col)) + std::to_string(row + 1);
}

// The processor time of every thread of the process so far (the release thread's frees count too), in
// milliseconds: on a loaded machine the growth in it is steadier than in the time on the clock. A
// tenth's processor time includes the making of its requests.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The minor page faults of the process so far: each is a page of memory the heap touches for the
// first time (the kernel clears it), a cost of growing the heap that no user-space profile shows.
double minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

// Profiles one tenth of each run apart: with QUORVEL_PERF_CONTROL and QUORVEL_PERF_ACK naming the
// control and answer FIFOs of a `perf record --control=fifo:CONTROL,ACK -D -1` (which starts with its
// sampling off) and QUORVEL_PERF_TENTH a tenth from 0 to 9, the sampling is on while that tenth of a
// run runs only (each switch waits for perf's answer).
//
// Under callgrind the same is done with QUORVEL_CALLGRIND_TENTH: run
//   QUORVEL_CALLGRIND_TENTH=9 valgrind --tool=callgrind --collect-atstart=no --cache-sim=yes
//     bench_list_growth --benchmark_filter=...
// and callgrind counts the instructions and the simulated cache misses of that tenth alone, figures
// the machine's load does not move (a shared machine without hardware counters has no other).
class PerfWindow {
 public:
  PerfWindow() {
    const char* fifo = std::getenv("QUORVEL_PERF_CONTROL");
    const char* ack = std::getenv("QUORVEL_PERF_ACK");
    const char* tenth = std::getenv("QUORVEL_PERF_TENTH");
    if (const char* cg = std::getenv("QUORVEL_CALLGRIND_TENTH")) callgrind_tenth_ = std::atoi(cg);
    if (fifo == nullptr || ack == nullptr || tenth == nullptr) return;
    control_ = std::fopen(fifo, "w");
    ack_ = std::fopen(ack, "r");
    tenth_ = std::atoi(tenth);
  }
  ~PerfWindow() {
    if (control_ != nullptr) std::fclose(control_);
    if (ack_ != nullptr) std::fclose(ack_);
  }
  PerfWindow(const PerfWindow&) = delete;
  PerfWindow& operator=(const PerfWindow&) = delete;
  // Called as a run starts each tenth (and with 10 as it ends).
  void at_tenth(std::size_t tenth) {
#if defined(QUORVEL_BENCH_CALLGRIND)
    if (callgrind_tenth_ >= 0) {
      const bool in = static_cast<int>(tenth) == callgrind_tenth_;
      if (in != callgrind_on_) CALLGRIND_TOGGLE_COLLECT;
      callgrind_on_ = in;
    }
#endif
    if (control_ == nullptr || ack_ == nullptr) return;
    if (on_) say("disable");
    on_ = static_cast<int>(tenth) == tenth_;
    if (on_) say("enable");
  }

 private:
  void say(const char* word) {
    std::fputs(word, control_);
    std::fputc('\n', control_);
    std::fflush(control_);
    char answer[16];
    if (std::fgets(answer, sizeof answer, ack_) == nullptr) return;
  }
  std::FILE* control_ = nullptr;
  std::FILE* ack_ = nullptr;
  int tenth_ = -1;
  bool on_ = false;
  int callgrind_tenth_ = -1;
  bool callgrind_on_ = false;
};

PerfWindow& perf_window() {
  static PerfWindow window;
  return window;
}

Engine blank_engine() {
  Engine engine;
  quorvel::engine::open_blank_book(engine);
  return engine;
}

// What one run of a command measured, per tenth of the run.
struct TenthFigures {
  std::vector<double> ms = std::vector<double>(10, 0.0);      // the calls' time on the clock
  std::vector<double> cpu_ms = std::vector<double>(10, 0.0);  // the process's processor time
  std::vector<double> allocs = std::vector<double>(10, 0.0);
  std::vector<double> bytes = std::vector<double>(10, 0.0);
  std::vector<double> pooled = std::vector<double>(10, 0.0);
  std::vector<double> large = std::vector<double>(10, 0.0);   // allocations of 1 KiB or more
  std::vector<double> faults = std::vector<double>(10, 0.0);  // the process's minor page faults
  std::vector<std::size_t> calls = std::vector<std::size_t>(10, 0);
  double run_ms = 0;  // the whole run on the clock, the opening of its blank book included
};

// Runs `count` requests of one command, timing each tenth; returns the error of the first request
// that fails. Besides the times, it counts the allocations and the bytes they asked for (the release
// thread's included), and the blocks taken from the block pool (those are not among the
// allocations): a request whose work grows with the list shows it there, however the machine's load
// shakes the clock.
std::optional<std::string> run_tenths(Engine& engine, std::string_view id, std::size_t count,
                                      const Request& make, TenthFigures& out) {
  // (The processor time is read once a tenth: its reading is a system call that costs about what a
  // small command does.)
  double cpu_start = process_cpu_ms();
  std::uint64_t allocs_start = quorvel::bench::allocations.load();
  std::uint64_t bytes_start = quorvel::bench::allocated_bytes.load();
  std::uint64_t pool_start = quorvel::model::pooled_block_counts().taken;
  double faults_start = minor_faults();
  std::uint64_t large_start = quorvel::bench::large_allocations.load();
  perf_window().at_tenth(0);
  for (std::size_t i = 0; i < count; ++i) {
    Json params = make(i);
    const auto start = Clock::now();
    auto result = quorvel::engine::run_command(engine, id, std::move(params));
    const std::size_t tenth = i * 10 / count;
    out.ms[tenth] += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ++out.calls[tenth];
    if ((i + 1) * 10 / count != tenth || i + 1 == count) {
      const double now = process_cpu_ms();
      out.cpu_ms[tenth] += now - cpu_start;
      cpu_start = now;
      const std::uint64_t allocs = quorvel::bench::allocations.load();
      const std::uint64_t bytes = quorvel::bench::allocated_bytes.load();
      out.allocs[tenth] += static_cast<double>(allocs - allocs_start);
      out.bytes[tenth] += static_cast<double>(bytes - bytes_start);
      const std::uint64_t pooled = quorvel::model::pooled_block_counts().taken;
      out.pooled[tenth] += static_cast<double>(pooled - pool_start);
      allocs_start = allocs;
      bytes_start = bytes;
      pool_start = pooled;
      const double faults = minor_faults();
      out.faults[tenth] += faults - faults_start;
      faults_start = faults;
      const std::uint64_t large = quorvel::bench::large_allocations.load();
      out.large[tenth] += static_cast<double>(large - large_start);
      large_start = large;
      perf_window().at_tenth(tenth + 1);
    }
    if (!result.ok()) return std::string(id) + ": " + result.error().text();
  }
  return std::nullopt;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 == 1 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// How many whole runs a benchmark makes of its command: QUORVEL_GROWTH_RUNS, else `usual`; one while
// perf or callgrind profiles a tenth (which would otherwise add up that tenth of every run).
std::size_t growth_runs(std::size_t usual) {
  const bool profiled =
      std::getenv("QUORVEL_CALLGRIND_TENTH") != nullptr || std::getenv("QUORVEL_PERF_TENTH") != nullptr;
  if (profiled) return 1;
  if (const char* runs = std::getenv("QUORVEL_GROWTH_RUNS")) {
    const int n = std::atoi(runs);
    if (n > 0) return static_cast<std::size_t>(n);
  }
  return usual;
}

// Makes `runs` whole runs of `count` requests of one command, each on a new blank book, and reports:
//   first_ms, last_ms  the median over the runs of the time on the clock that the calls of the first
//                      and of the last tenth took (every call of the tenth, each timed alone);
//   growth             last_ms / first_ms; cpu_growth the same of the medians of the process's
//                      processor time in each tenth;
//   growth_low, growth_high  the least and the greatest of the runs' own growths (the last tenth of
//                      a run over its first), to show how far single runs stray;
//   peak_rss_mib       the process's peak resident memory so far;
//   pool_mib           the memory the block pool's slabs hold once the runs are done (the pool keeps
//                      its slabs, so this is what the largest run needed);
//   first_allocs, last_allocs, first_bytes, last_bytes, first_pooled, last_pooled, first_large,
//                      last_large (allocations of 1 KiB or more), first_faults, last_faults  per
//                      call, in the first and the last tenth, over all the runs.
// The benchmark's time is the median of the runs' whole times. A tenth of a 10,000-request run lasts
// 10 to 20 ms, so one preemption or burst of page faults on a shared machine moves a single run's
// growth by a third; the median of each tenth over the runs sets such a stray aside, while a cost
// that every run meets in its last tenth stays in the median.
void measure_growth(benchmark::State& state, std::string_view id, std::size_t count, const Request& make,
                    std::size_t usual_runs) {
  const std::size_t runs = growth_runs(usual_runs);
  std::vector<TenthFigures> figures(runs);
  for (TenthFigures& f : figures) {
    const auto start = Clock::now();
    {
      Engine engine = blank_engine();
      if (auto error = run_tenths(engine, id, count, make, f)) {
        state.SkipWithError(error->c_str());
        return;
      }
    }
    f.run_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (std::getenv("QUORVEL_GROWTH_TRACE") != nullptr) {
      std::fprintf(stderr, "%.*s", static_cast<int>(id.size()), id.data());
      for (double ms : f.ms) std::fprintf(stderr, " %.2f", ms);
      std::fprintf(stderr, "\n");
    }
  }
  const auto tenth_median = [&](std::vector<double> TenthFigures::*what, std::size_t t) {
    std::vector<double> v;
    for (const TenthFigures& f : figures) v.push_back((f.*what)[t]);
    return median(std::move(v));
  };
  const double first = tenth_median(&TenthFigures::ms, 0);
  const double last = tenth_median(&TenthFigures::ms, 9);
  const double cpu_first = tenth_median(&TenthFigures::cpu_ms, 0);
  const double cpu_last = tenth_median(&TenthFigures::cpu_ms, 9);
  state.counters["first_ms"] = first;
  state.counters["last_ms"] = last;
  state.counters["growth"] = first > 0 ? last / first : 0;
  state.counters["cpu_growth"] = cpu_first > 0 ? cpu_last / cpu_first : 0;
  std::vector<double> growths;
  std::vector<double> run_ms;
  for (const TenthFigures& f : figures) {
    growths.push_back(f.ms[0] > 0 ? f.ms[9] / f.ms[0] : 0);
    run_ms.push_back(f.run_ms);
  }
  const auto tenth_least = [&](std::size_t t) {
    double least = figures.front().ms[t];
    for (const TenthFigures& f : figures) least = std::min(least, f.ms[t]);
    return least;
  };
  state.counters["growth_least"] = tenth_least(0) > 0 ? tenth_least(9) / tenth_least(0) : 0;
  state.counters["growth_low"] = *std::min_element(growths.begin(), growths.end());
  state.counters["growth_high"] = *std::max_element(growths.begin(), growths.end());
  const auto per_call = [&](std::vector<double> TenthFigures::*what, std::size_t t) {
    double sum = 0;
    double calls = 0;
    for (const TenthFigures& f : figures) {
      sum += (f.*what)[t];
      calls += static_cast<double>(f.calls[t]);
    }
    return calls > 0 ? sum / calls : 0.0;
  };
  state.counters["first_allocs"] = per_call(&TenthFigures::allocs, 0);
  state.counters["last_allocs"] = per_call(&TenthFigures::allocs, 9);
  state.counters["first_bytes"] = per_call(&TenthFigures::bytes, 0);
  state.counters["last_bytes"] = per_call(&TenthFigures::bytes, 9);
  state.counters["first_pooled"] = per_call(&TenthFigures::pooled, 0);
  state.counters["last_pooled"] = per_call(&TenthFigures::pooled, 9);
  state.counters["first_large"] = per_call(&TenthFigures::large, 0);
  state.counters["last_large"] = per_call(&TenthFigures::large, 9);
  state.counters["first_faults"] = per_call(&TenthFigures::faults, 0);
  state.counters["last_faults"] = per_call(&TenthFigures::faults, 9);
  state.counters["runs"] = static_cast<double>(runs);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024;
  const auto pool_bytes = quorvel::model::pooled_block_counts().slab_bytes;
  state.counters["pool_mib"] = static_cast<double>(pool_bytes) / (1 << 20);
  state.SetIterationTime(median(std::move(run_ms)) / 1e3);
}

// The runs each benchmark below makes of its command (see measure_growth).
constexpr std::size_t GROWTH_RUNS = 11;

// 1,000, 10,000 and 100,000 calls, each size one iteration timed by measure_growth.
void growth_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
}

void BM_DefineNames(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    measure_growth(
        state, "formulas.defineName", count,
        [](std::size_t i) {
          Json p = Json::object();
          p["name"] = "Name" + std::to_string(i);
          p["refersTo"] = "=Sheet1!$A$" + std::to_string(i % 1000 + 1);
          return p;
        },
        GROWTH_RUNS);
  }
}
BENCHMARK(BM_DefineNames)->Apply(growth_sizes);

Json cell_is_rule(std::size_t i, std::string range) {
  Json p = Json::object();
  p["range"] = std::move(range);
  p["rule"] = Json::object({{"type", "cellIs"}, {"operator", "greaterThan"}, {"value", double(i)}});
  return p;
}

void BM_ConditionalFormats(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    measure_growth(
        state, "home.conditionalFormat", count,
        [](std::size_t i) { return cell_is_rule(i, "A" + std::to_string(i % 1000 + 1) + ":C20"); },
        GROWTH_RUNS);
  }
}
BENCHMARK(BM_ConditionalFormats)->Apply(growth_sizes);

// K formula cells folding the whole of column A, which holds 100,000 numbers; then edits in column A.
void BM_EditUnderColumnFolds(benchmark::State& state) {
  const auto folds = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t ROWS = 100'000;
  Engine engine = blank_engine();
  {
    Json values = Json::array();
    for (std::size_t r = 0; r < ROWS; ++r) values.push_back(Json::array({double(r % 97) - 10}));
    Json p = Json::object();
    p["range"] = "A1:A" + std::to_string(ROWS);
    p["values"] = std::move(values);
    if (auto r = quorvel::engine::run_command(engine, "range.setValues", std::move(p)); !r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
    Json formulas = Json::array();
    for (std::size_t k = 0; k < folds; ++k) formulas.push_back(Json::array({"=SUM(A:A)+COUNTIF(A:A,\">0\")"}));
    Json q = Json::object();
    q["range"] = "C1:C" + std::to_string(folds);
    q["values"] = std::move(formulas);
    if (auto r = quorvel::engine::run_command(engine, "range.setValues", std::move(q)); !r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
  }
  std::size_t edit = 0;
  for (auto _ : state) {
    Json p = Json::object();
    p["cell"] = "A" + std::to_string(edit * 7919 % ROWS + 1);
    p["input"] = std::to_string(edit % 50);
    ++edit;
    auto r = quorvel::engine::run_command(engine, "cell.set", std::move(p));
    if (!r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
  }
}
BENCHMARK(BM_EditUnderColumnFolds)->Arg(10)->Arg(100)->Arg(1'000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The commands whose runs add one record to a list of the workbook, sheet or program, with the
// request of the i-th run.
struct Grower {
  const char* id;
  Request make;
  // The command answers with the whole list on every call, as it is defined to, so a run costs what
  // the list holds: it is run once, not GROWTH_RUNS times.
  bool whole_list_answer = false;
};

const std::vector<Grower>& growers() {
  static const std::vector<Grower> table = {
      {"formulas.defineName",
       [](std::size_t i) { return Json::object({{"name", "Nm_" + std::to_string(i)}, {"refersTo", "=1"}}); }},
      {"home.conditionalFormat", [](std::size_t i) { return cell_is_rule(i, "A1:B5"); }},
      {"review.newNote",
       [](std::size_t i) { return Json::object({{"cell", cell_name(i % 1000, i / 1000)}, {"text", "n"}}); }},
      {"review.newComment",
       [](std::size_t i) { return Json::object({{"cell", cell_name(i % 1000, i / 1000)}, {"text", "c"}}); }},
      {"insert.link",
       [](std::size_t i) {
         return Json::object({{"cell", cell_name(i % 1000, i / 1000)}, {"target", "https://example.com/"}});
       }},
      {"data.validation",
       [](std::size_t i) {
         return Json::object({{"range", cell_name(i % 1000, i / 1000)}, {"type", "whole"}, {"operator", "between"},
                              {"formula1", "1"}, {"formula2", "9"}});
       }},
      {"insert.shape",
       [](std::size_t i) { return Json::object({{"kind", "rectangle"}, {"at", cell_name(i % 1000, i / 1000)}}); }},
      {"insert.textBox",
       [](std::size_t i) { return Json::object({{"at", cell_name(i % 1000, i / 1000)}, {"text", "t"}}); }},
      {"insert.sparkline",
       [](std::size_t i) {
         return Json::object({{"range", "A1:D1"}, {"location", cell_name(i % 1000 + 1, i / 1000 + 5)}});
       }},
      {"view.customViews", [](std::size_t i) { return Json::object({{"save", "View" + std::to_string(i)}}); }, true},
      {"automate.newScript",
       [](std::size_t i) { return Json::object({{"name", "S" + std::to_string(i)}, {"commands", Json::array()}}); }},
      {"data.scenarioAdd",
       [](std::size_t i) {
         return Json::object({{"name", "Sc" + std::to_string(i)}, {"changing", "B2"}, {"values", {double(i)}}});
       }},
      {"formulas.watchWindow",
       [](std::size_t i) { return Json::object({{"add", "Sheet1!" + cell_name(i % 1000, i / 1000)}}); }, true},
      {"home.newCellStyle", [](std::size_t i) { return Json::object({{"name", "Style" + std::to_string(i)}}); }},
      {"review.addToDictionary", [](std::size_t i) { return Json::object({{"word", "w" + std::to_string(i)}}); }},
      {"home.insertSheet", [](std::size_t) { return Json::object(); }},
  };
  return table;
}

void BM_ListGrowingCommands(benchmark::State& state) {
  const Grower& grower = growers()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(grower.id);
  const std::size_t runs = grower.whole_list_answer ? 1 : GROWTH_RUNS;
  for (auto _ : state) measure_growth(state, grower.id, 10'000, grower.make, runs);
}
BENCHMARK(BM_ListGrowingCommands)->DenseRange(0, 15)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
