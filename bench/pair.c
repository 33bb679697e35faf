/* Times two programs in paired runs: each pair runs both, in alternating
 * order, in the same directory, with standard output into a pipe (drained
 * as it fills) or into /dev/null, with an empty environment. Prints the
 * median wall time of each, the median of the per-pair ratios (first /
 * second) with their first and third quartiles, and the median minor page
 * faults of each.
 *
 * Usage: pair RUNS pipe|null DIR FIRST SECOND */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

static struct sample run(const char* program, const char* dir, int pipe_out) {
  int ends[2] = {-1, -1};
  if (pipe_out && pipe(ends) != 0) exit(2);
  const double start = now();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = pipe_out ? ends[1] : open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    if (pipe_out) close(ends[0]);
    if (chdir(dir) != 0) _exit(126);
    char* const none[] = {NULL};
    execle(program, program, (char*)NULL, none);
    _exit(127);
  }
  if (pipe_out) {
    close(ends[1]);
    char buffer[65536];
    while (read(ends[0], buffer, sizeof buffer) > 0) {
    }
    close(ends[0]);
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

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: pair RUNS pipe|null DIR FIRST SECOND\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  const int pipe_out = strcmp(argv[2], "pipe") == 0;
  const char* dir = argv[3];
  double* first = malloc(sizeof(double) * (size_t)runs);
  double* second = malloc(sizeof(double) * (size_t)runs);
  double* ratio = malloc(sizeof(double) * (size_t)runs);
  double* faults_first = malloc(sizeof(double) * (size_t)runs);
  double* faults_second = malloc(sizeof(double) * (size_t)runs);
  for (int i = 0; i < 10; ++i) {  // warm the caches
    run(argv[4], dir, pipe_out);
    run(argv[5], dir, pipe_out);
  }
  for (int i = 0; i < runs; ++i) {
    struct sample a, b;
    if (i % 2 == 0) {
      a = run(argv[4], dir, pipe_out);
      b = run(argv[5], dir, pipe_out);
    } else {
      b = run(argv[5], dir, pipe_out);
      a = run(argv[4], dir, pipe_out);
    }
    first[i] = a.seconds;
    second[i] = b.seconds;
    ratio[i] = a.seconds / b.seconds;
    faults_first[i] = (double)a.faults;
    faults_second[i] = (double)b.faults;
  }
  printf("%.3f ms %.3f ms %.3f %.0f %.0f %.3f %.3f\n",
         median(first, runs) * 1e3, median(second, runs) * 1e3,
         median(ratio, runs), median(faults_first, runs),
         median(faults_second, runs), quantile(ratio, runs, 0.25),
         quantile(ratio, runs, 0.75));
  return 0;
}
