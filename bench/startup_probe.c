/* Starts a program and reports the milliseconds from just before its start until the first
   window is mapped on the X server (the window manager maps the frame of a new window).
   Override-redirect windows do not count: GTK and WebKit map small helper windows of that kind
   while the program starts, long before its main window is shown.
   usage: startup-probe <timeout-ms> <program> [args...]; prints the time, or -1 on timeout. */
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  double timeout = atof(argv[1]);
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    close(ConnectionNumber(d));
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double elapsed = -1;
  struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
  while (elapsed < 0) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify && !e.xmap.override_redirect) {
        elapsed = now_ms() - start;
        break;
      }
    }
    if (elapsed >= 0) break;
    double left = start + timeout - now_ms();
    if (left <= 0) break;
    poll(&p, 1, (int)left + 1);
  }
  printf("%.1f\n", elapsed);
  fflush(stdout);
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
  XCloseDisplay(d);
  return elapsed < 0;
}
