/*
 * The reference of bench/transport_wrk.sh: a plain C server that starts one detached
 * thread per accepted connection (default stack size, so glibc's stack cache is in
 * play), reads the request head, writes a fixed answer and closes the connection.
 * With KEEPALIVE=1 in its environment the thread keeps its connection and answers
 * every further request head on it the same way (one thread per kept connection,
 * each blocked in recv while its peer is quiet) until the peer closes it.
 *
 *   [KEEPALIVE=1] thread_per_connection_server PORT ANSWER_FILE [PORT_FILE]
 *
 * ANSWER_FILE holds the whole answer (status line, headers, body), so the reference
 * sends exactly the bytes of the server it is compared with. Listens on 127.0.0.1
 * only; runs until killed.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static char *answer;
static size_t answer_len;
static int keep_alive;

static void *serve(void *arg) {
  int fd = (int)(long)arg;
  char buf[8192];
  do {
    size_t have = 0;
    /* Read until the empty line that ends the head (or the peer gives up). The load
       tools send one request at a time, so a head never shares a read with the next. */
    for (;;) {
      ssize_t n = recv(fd, buf + have, sizeof buf - 1 - have, 0);
      if (n <= 0) goto done;
      have += (size_t)n;
      buf[have] = 0;
      if (strstr(buf, "\r\n\r\n") || have >= sizeof buf - 1) break;
    }
    for (size_t sent = 0; sent < answer_len;) {
      ssize_t n = send(fd, answer + sent, answer_len - sent, MSG_NOSIGNAL);
      if (n <= 0) goto done;
      sent += (size_t)n;
    }
  } while (keep_alive);
done:
  close(fd);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s PORT ANSWER_FILE [PORT_FILE]\n", argv[0]);
    return 2;
  }
  FILE *f = fopen(argv[2], "rb");
  if (!f) return perror(argv[2]), 1;
  fseek(f, 0, SEEK_END);
  answer_len = (size_t)ftell(f);
  rewind(f);
  answer = malloc(answer_len);
  if (fread(answer, 1, answer_len, f) != answer_len) return perror("read"), 1;
  fclose(f);
  signal(SIGPIPE, SIG_IGN);
  keep_alive = getenv("KEEPALIVE") && strcmp(getenv("KEEPALIVE"), "1") == 0;

  int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in a = {0};
  a.sin_family = AF_INET;
  a.sin_port = htons((unsigned short)atoi(argv[1]));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (bind(lfd, (struct sockaddr *)&a, sizeof a) != 0) return perror("bind"), 1;
  if (listen(lfd, 511) != 0) return perror("listen"), 1;
  socklen_t len = sizeof a;
  getsockname(lfd, (struct sockaddr *)&a, &len);
  if (argc > 3) {
    FILE *p = fopen(argv[3], "w");
    if (p) fprintf(p, "%d\n", ntohs(a.sin_port)), fclose(p);
  }

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  for (;;) {
    int fd = accept4(lfd, NULL, NULL, SOCK_CLOEXEC);
    if (fd < 0) continue;
    pthread_t t;
    if (pthread_create(&t, &attr, serve, (void *)(long)fd) != 0) close(fd);
  }
}
