/* Times a program against another in paired runs, or counts its page
 * faults. Every run is in DIR with an empty environment, standard input
 * from /dev/null and standard output into /dev/null, and must exit 0.
 *
 *   pair times RUNS BATCHES DIR FIRST SECOND
 *     BATCHES batches of RUNS pairs; each pair runs both programs, in an
 *     order drawn at random for the pair. Prints the median wall time of
 *     each program over every pair, the median of the batches' median
 *     per-pair ratios (first / second), the lowest and highest of those
 *     batch medians, and the first and third quartiles of the per-pair
 *     ratios of every batch together.
 *   pair faults RUNS DIR PROGRAM
 *     Prints the median minor page faults (ru_minflt) of RUNS runs. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

struct sample {
  double seconds;
  long faults;
};

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static struct sample run(const char* program, const char* dir) {
  const double start = now();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    if (chdir(dir) != 0) _exit(126);
    char* const none[] = {NULL};
    execle(program, program, (char*)NULL, none);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  wait4(child, &status, 0, &usage);
  const double end = now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s failed in %s\n", program, dir);
    exit(2);
  }
  return (struct sample){end - start, usage.ru_minflt};
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* The q-quantile of `values` (sorted here), interpolated between ranks. */
static double quantile(double* values, int count, double q) {
  qsort(values, (size_t)count, sizeof *values, by_value);
  const double rank = q * (count - 1);
  const int below = (int)rank;
  if (below + 1 >= count) return values[count - 1];
  return values[below] + (rank - below) * (values[below + 1] - values[below]);
}

static double median(double* values, int count) {
  return quantile(values, count, 0.5);
}

/* xorshift64*, seeded from the system: the order of each pair is a coin
 * toss, so no rhythm of the machine lines up with it. */
static uint64_t state;

static int coin(void) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return (int)((state * 0x2545F4914F6CDD1DULL) >> 63);
}

static double* numbers(int count) {
  double* values = malloc(sizeof(double) * (size_t)(count > 0 ? count : 1));
  if (values == NULL) exit(2);
  return values;
}

static int times(int runs, int batches, const char* dir, const char* first,
                 const char* second) {
  if (getrandom(&state, sizeof state, 0) != sizeof state || state == 0)
    state = (uint64_t)time(NULL) | 1;
  const int total = runs * batches;
  double* first_time = numbers(total);
  double* second_time = numbers(total);
  double* ratio = numbers(total);
  double* batch_median = numbers(batches);
  for (int i = 0; i < 10; ++i) {  // warm the caches
    run(first, dir);
    run(second, dir);
  }
  for (int b = 0; b < batches; ++b) {
    double* batch = ratio + b * runs;
    for (int i = 0; i < runs; ++i) {
      struct sample x, y;
      if (coin()) {
        x = run(first, dir);
        y = run(second, dir);
      } else {
        y = run(second, dir);
        x = run(first, dir);
      }
      first_time[b * runs + i] = x.seconds;
      second_time[b * runs + i] = y.seconds;
      batch[i] = x.seconds / y.seconds;
    }
    batch_median[b] = median(batch, runs);
  }
  const double middle = median(batch_median, batches);
  printf("%.3f %.3f %.3f %.3f %.3f %.3f %.3f\n",
         median(first_time, total) * 1e3, median(second_time, total) * 1e3,
         middle, batch_median[0], batch_median[batches - 1],
         quantile(ratio, total, 0.25), quantile(ratio, total, 0.75));
  return 0;
}

static int faults(int runs, const char* dir, const char* program) {
  double* counts = numbers(runs);
  for (int i = 0; i < runs; ++i) counts[i] = (double)run(program, dir).faults;
  printf("%.0f\n", median(counts, runs));
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 7 && strcmp(argv[1], "times") == 0 && atoi(argv[2]) > 0 &&
      atoi(argv[3]) > 0)
    return times(atoi(argv[2]), atoi(argv[3]), argv[4], argv[5], argv[6]);
  if (argc == 5 && strcmp(argv[1], "faults") == 0 && atoi(argv[2]) > 0)
    return faults(atoi(argv[2]), argv[3], argv[4]);
  fprintf(stderr,
          "usage: pair times RUNS BATCHES DIR FIRST SECOND\n"
          "       pair faults RUNS DIR PROGRAM\n");
  return 2;
}
