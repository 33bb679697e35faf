/* The floor for the benchmark: the least a program can do to produce the
 * same bytes as a completed run of brinmoss. It reads Brinmoss.CFG and the
 * roster in 512-byte blocks, makes one write per console line, and writes
 * both boards in 512-byte blocks, with none of the name, line, zone or
 * failure rules. It expects a well-formed configuration and roster (CR LF
 * line ends, whole records) and checks nothing. It is linked statically,
 * as the shipped build is, and opens a board as brinmoss does: without
 * O_TRUNC, cutting the old content with ftruncate. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

struct bytes {
  char* data;
  size_t size;
};

static struct bytes read_all(const char* path) {
  struct bytes all = {NULL, 0};
  size_t room = 0;
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return all;
  for (;;) {
    if (all.size + 512 > room) {
      room = room ? room * 2 : 4096;
      all.data = realloc(all.data, room);
    }
    const ssize_t n = read(fd, all.data + all.size, 512);
    if (n <= 0) break;
    all.size += (size_t)n;
  }
  close(fd);
  return all;
}

/* The lines of `all`, ended by CR LF; returns how many. */
static size_t split_lines(struct bytes all, char*** lines, size_t** lengths) {
  size_t count = 0, room = 0, start = 0;
  *lines = NULL;
  *lengths = NULL;
  for (size_t i = 0; i <= all.size; ++i) {
    const int crlf =
        i + 1 < all.size && all.data[i] == '\r' && all.data[i + 1] == '\n';
    if (!crlf && !(i == all.size && start < all.size)) continue;
    if (count == room) {
      room = room ? room * 2 : 64;
      *lines = realloc(*lines, room * sizeof **lines);
      *lengths = realloc(*lengths, room * sizeof **lengths);
    }
    (*lines)[count] = all.data + start;
    (*lengths)[count] = i - start;
    ++count;
    start = i + 2;
    ++i;
  }
  return count;
}

static void say(const char* text, size_t length) {
  char line[640];
  memcpy(line, text, length);
  memcpy(line + length, "\r\n", 2);
  if (write(1, line, length + 2) < 0) return;
}

static void say_text(const char* text) { say(text, strlen(text)); }

/* Writes " k " behind `out`; returns the bytes written. */
static size_t number_item(char* out, unsigned k) {
  char digits[16];
  size_t n = 0;
  do {
    digits[n++] = (char)('0' + k % 10);
    k /= 10;
  } while (k != 0);
  out[0] = ' ';
  for (size_t i = 0; i < n; ++i) out[1 + i] = digits[n - 1 - i];
  out[n + 1] = ' ';
  return n + 2;
}

static void say_number(const char* label, size_t label_length, unsigned k) {
  char line[64];
  memcpy(line, label, label_length);
  say(line, label_length + number_item(line + label_length, k));
}

/* A board in 512-byte blocks. */
struct board {
  int fd;
  char block[512];
  size_t used;
};

static void put(struct board* b, const char* bytes, size_t length) {
  while (length > 0) {
    if (b->used == sizeof b->block) {
      if (write(b->fd, b->block, b->used) < 0) return;
      b->used = 0;
    }
    size_t n = sizeof b->block - b->used;
    if (n > length) n = length;
    memcpy(b->block + b->used, bytes, n);
    b->used += n;
    bytes += n;
    length -= n;
  }
}

static void put_text(struct board* b, const char* text) {
  put(b, text, strlen(text));
}

static void open_board(struct board* b, const char* path, size_t length) {
  char name[4096];
  memcpy(name, path, length);
  name[length] = '\0';
  b->fd = open(name, O_WRONLY | O_CREAT, 0666);
  b->used = 0;
  if (ftruncate(b->fd, 0) != 0) return;
}

static void close_board(struct board* b) {
  if (b->used > 0 && write(b->fd, b->block, b->used) < 0) b->used = 0;
  close(b->fd);
}

/* "MM-DD-YYYY at HH:MM:SS" from one clock reading, rounded as a whole. */
static void stamp(char* text, size_t room) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec + (now.tv_nsec >= 500000000 ? 1 : 0);
  struct tm local;
  localtime_r(&seconds, &local);
  strftime(text, room, "%m-%d-%Y at %H:%M:%S", &local);
}

static void write_board(const char* path, size_t path_length, int colour,
                        char** roster, size_t* lengths, size_t count) {
  static const char* const kLabel[] = {"Writing ASCII User #:",
                                       "Writing ANSI User #:"};
  const size_t label_length = strlen(kLabel[colour]);
  struct board b;
  open_board(&b, path, path_length);
  char when[64];
  stamp(when, sizeof when);
  if (colour) put_text(&b, "\x1b[0;1m\r\n");
  put_text(&b, "\r\n");
  if (colour) put_text(&b, "\x1b[31m");
  put_text(&b, "Tarnhold Scoreboard\r\n");
  if (colour) put_text(&b, "\x1b[31m");
  put_text(&b, "Updated: ");
  put_text(&b, when);
  put_text(&b, "\r\n\r\n");
  if (colour) put_text(&b, "\x1b[32m");
  put_text(&b, "Scoreboard Generator by Dobrecht\r\n\r\n");
  for (size_t k = 1; k <= count; ++k) {
    say_number(kLabel[colour], label_length, (unsigned)k);
    char number[32];
    number[0] = '#';
    const size_t n = 1 + number_item(number + 1, (unsigned)k);
    if (colour) put(&b, "\x1b[33m", 5);
    put(&b, number, n);
    if (colour) put(&b, "\x1b[34m", 5);
    put(&b, roster[2 * k - 1], lengths[2 * k - 1]);
    if (colour) put(&b, "\x1b[33m", 5);
    put(&b, " with a score of ", 17);
    if (colour) put(&b, "\x1b[34m", 5);
    put(&b, roster[2 * k - 2], lengths[2 * k - 2]);
    put(&b, "\r\n", 2);
  }
  put_text(&b, "\r\n");
  if (colour) {
    put_text(&b, "\x1b[32mPress <ENTER> to continue.            \x01\r\n");
  } else {
    put_text(&b, "Press <ENTER> to continue.  \x01\r\n");
  }
  close_board(&b);
}

int main(void) {
  say_text("Brinmoss.EXE ver 2.0");
  say_text("by Dobrecht, 1-13-91");
  say_text(" ");
  say_text("Generates Scoreboard for Tarnhold.");
  say_text(" ");
  say_text("Reading in Config File");
  char** config;
  size_t* config_lengths;
  if (split_lines(read_all("Brinmoss.CFG"), &config, &config_lengths) < 4)
    return 1;
  char use[640];
  memcpy(use, "Use ANSI: ", 10);
  memcpy(use + 10, config[3], config_lengths[3]);
  say(use, 10 + config_lengths[3]);
  say_text(" ");
  say_text("Reading in Players");
  char path[4096];
  memcpy(path, config[0], config_lengths[0]);
  path[config_lengths[0]] = '\0';
  char** roster;
  size_t* lengths;
  const size_t count = split_lines(read_all(path), &roster, &lengths) / 2;
  for (size_t k = 1; k <= count; ++k)
    say_number("Processing User #:", 18, (unsigned)k);
  say_text(" ");
  say_text("Deleting Old ANSI Scoreboard");
  write_board(config[1], config_lengths[1], 1, roster, lengths, count);
  say_text(" ");
  say_text("Deleting ASCII Old Scoreboard");
  write_board(config[2], config_lengths[2], 0, roster, lengths, count);
  say_text(" ");
  say_text("That's All Folks!");
  return 0;
}
