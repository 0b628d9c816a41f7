#include "main.h"

#include "build_info.h"
#include "core/config.h"
#include "core/console.h"
#include "core/file.h"
#include "core/log.h"
#include "core/loop.h"
#include "core/memory.h"
#include "core/rand.h"
#include "core/settings.h"
#include "core/text.h"
#include "endpoints.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/grenade.h"
#include "game/map_debris.h"
#include "game/network_packets.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/session.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "hud/hud.h"
#include "hud/hud_connecting.h"
#include "hud/hud_console.h"
#include "hud/hud_demos.h"
#include "hud/hud_servers.h"
#include "main_bench.h"
#include "main_console.h"
#include "main_display.h"
#include "main_input.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/ping.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/glx.h"
#include "platform/sound.h"
#include "platform/texture.h"
#include "platform/window.h"
#include "render/chunk.h"
#include "render/model.h"
#include "world/map.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <malloc.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// online: the pings and the LAN discovery may start (the benchmark sends nothing).
static void init(bool online) {
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glClearDepth(1.0);
  glDepthFunc(GL_LEQUAL);
  glShadeModel(GL_SMOOTH);
  glDisable(GL_FOG);
  map_init();
  map_debris_init();
  gl_check_version();
  font_init();
  players_reset();
  particle_init();
  network_init();
  network_packets_register();
  session_init();
  demo_record_init();
  if (online)
    ping_init();
  model_load_all();
  texture_init();
  sound_init();
  tracer_init();
  hud_setup();
  hud_console_init();
  chunk_init();
  grenade_init();
  weapon_restock();
}

// Set when the player closed the window: only then is the news page opened at exit.
static bool session_ended_well = false;

// The news page opens at exit only for news fetched in this run that was not shown before:
// its checksum is kept in config.ini.
static void main_news_page() {
  char checksum[9];
  if (!settings.show_news || !session_ended_well || !settings.news_page_url[0] ||
      !servers_news_unseen(checksum))
    return;
  text_copy(settings.news_seen, sizeof(settings.news_seen), checksum);
  config_save();
  file_url(settings.news_page_url);
}

// Set by --summary: the game's state is printed at the end.
static bool summary_at_exit = false;

static void deinit() {
  demo_record_stop();
  if (summary_at_exit)
    demo_state_summary(stdout);
  ping_release();
  main_news_page();
  if (network_connected)
    network_disconnect();
  window_shutdown();
}

static void open_log_file() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char path[32];
  strftime(path, sizeof(path), "logs/%m-%d-%Y.log", &local);
  log_set_file(fopen(path, "a"));
}

static const char* gl_text(GLenum name) {
  const char* text = (const char*)glGetString(name);
  return text ? text : "(unknown)";
}

// Menus and the loading screen draw at most this many frames a second, whatever V-Sync says;
// in game the V-Sync setting rules.
static const int MENU_FRAME_CAP = 60;
// How long after the last input a menu stays at its full rate.
static const double MENU_BUSY_SECONDS = 0.5;
// Left alone, a menu draws when its background next moves, this much after that moment so
// that the frame's clock has passed it.
static const double MENU_STEP_LATE = 0.001;
// While a map arrives, the menu's wait looks at the window's events this often.
static const double MENU_NETWORK_SLICE = 0.002;

static bool main_in_menu() {
  return hud_active != &hud_game || network_map_downloading;
}

// The end of a menu frame that began at start: the wait for the next one, cut short by input
// (down to the full rate's period), with its handlers run as it arrives. A menu left alone
// changes only when its background moves, so it waits for that.
static void main_menu_pause(double start) {
  static unsigned int seen = 0;
  static double busy_until = 0;
  int cap = settings.vsync > 1 && settings.vsync < MENU_FRAME_CAP ? settings.vsync : MENU_FRAME_CAP;
  double now = clock_now();
  // A join under way, a map arriving and a game behind the settings want the network pumped
  // at the full rate.
  if (input_event_count != seen || hud_connecting_pending() || network_connected) {
    seen = input_event_count;
    busy_until = now + MENU_BUSY_SECONDS;
  }
  double until = start + 1.0 / cap;
  if (now >= busy_until)
    until = std::max(until, hud_menu_background_next() + MENU_STEP_LATE);
  for (;;) {
    double left = until - clock_now();
    if (left <= 0)
      return;
    if (network_map_downloading) {
      // A map arrives at the link's speed rather than the frames': its chunks are taken in,
      // and acknowledged, while the frame waits.
      network_wait(std::min(left, MENU_NETWORK_SLICE));
      window_poll_events();
    } else {
      window_wait_events(left);
    }
    if (input_event_count != seen) {
      seen = input_event_count;
      busy_until = clock_now() + MENU_BUSY_SECONDS;
      until = std::min(until, start + 1.0 / cap);
    }
  }
}

// In game the frame rate is held down by sleeping: to the V-Sync cap, to the monitor's rate
// with V-Sync on (a driver whose swap does not wait would draw as fast as it can), and lower
// while the window is in the background.
static void main_game_pause(double start) {
  double period =
      loop_game_frame_period(settings.vsync, window_refresh_rate(), window_in_background());
  double remaining = period - (clock_now() - start);
  if (remaining <= 0)
    return;
  struct timespec pause;
  pause.tv_sec = (time_t)remaining;
  pause.tv_nsec = (long)((remaining - (double)pause.tv_sec) * 1e9);
  nanosleep(&pause, nullptr);
}

void main_network_frame() {
  // A connection that ended on its own leaves the game for the browser; a demo plays instead
  // of the connection.
  if (demo_playing)
    demo_play_update(clock_now());
  else if (!network_update())
    hud_switch(&hud_servers);
  if (network_joined && !demo_playing)
    network_send_local();
  demo_record_frame();
  chunk_queue_updates();
  hud_connecting_update();
}

void main_frame(struct loop_timing* timing) {
  double now = clock_now();
  struct loop_frame frame = loop_advance(timing, now, clock_now());
  for (int k = 0; k < frame.ticks; k++) {
    players_update((float)LOOP_TICK, true);
    grenades_update((float)LOOP_TICK);
  }
  for (int k = 0; k < frame.steps; k++) {
    players_update((float)frame.step, false);
    camera_update((float)frame.step);
    tracers_update((float)frame.step);
    particles_update((float)frame.step);
    map_debris_update((float)frame.step);
  }

  // The logic step: what the local player does this frame, before the frame shows it.
  session_update(clock_now());

  display();
  input_screenshot_capture();
  sound_update();
  main_network_frame();
  window_present();

  if (main_in_menu())
    main_menu_pause(timing->last);
  else
    main_game_pause(timing->last);
  loop_count_frame(frame.dt);
  log_flush();
}

// Memory freed above this at the heap's top goes back to the system.
static const int MAIN_TRIM_BYTES = 16 << 20;

static void main_loop() {
  // Every frame the GL driver fills and frees buffers of its own; freed memory is kept instead
  // of being handed back to the system at once, only to be mapped and faulted in again.
  mallopt(M_TRIM_THRESHOLD, MAIN_TRIM_BYTES);
  struct loop_timing timing = {};
  while (!window_should_close())
    main_frame(&timing);
}

static void main_usage(FILE* out) {
  fputs("Usage: client                     [server browser]\n"
        "       client zem://<host>:<port> [join a server; also -zem://..., <host>:<port>, "
        "<host>]\n"
        "       client <file.vxl>          [explore a map offline]\n"
        "       client --demo <file.demo>  [watch a demo]\n"
        "       add --summary to print the game's state at the end (a demo plays through)\n"
        "       client --bench <file.vxl> [--frames N] [--edits]  [time frames of a map]\n"
        "       client --version           [print the version]\n"
        "       client -h, --help          [print this text]\n"
        "The client runs from its run directory (build/run), which holds config.ini.\n",
        out);
}

// The server address of a command line's argument: "-zem://..." as well as "zem://...".
// Anything at the path is a file to open, also a link that leads nowhere or round in a loop
// (it is then refused as no map, not taken for an address).
static bool path_present(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

static const char* main_address(const char* argument) {
  return strncasecmp(argument, "-zem://", 7) == 0 ? argument + 1 : argument;
}

// The first argument that is no option of the client, nor in its place; null when all are.
static const char* main_unknown_argument(int argc, char** argv, bool demo) {
  if (!demo && argc > 1 && argv[1][0] == '-' && main_address(argv[1]) == argv[1])
    return argv[1];
  int used = demo ? 3 : 2;
  if (argc > used && !strcmp(argv[used], "--summary"))
    used++;
  return argc > used ? argv[used] : nullptr;
}

int main_run(int argc, char** argv) {
  memory_init();
  settings_defaults(&settings);
  // The usage and the version need no window, display or files.
  if (argc > 1 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    main_usage(stdout);
    return 0;
  }
  if (argc > 1 && !strcmp(argv[1], "--version")) {
    printf("%s\n", CORVANE_CLIENT_VERSION);
    return 0;
  }
  struct bench_options bench = {};
  int benchmark = bench_parse(argc, argv, &bench);
  if (benchmark < 0)
    return 1;

  // --demo <file> [--summary], or an address or map with --summary after it.
  const char* demo = argc > 2 && !strcmp(argv[1], "--demo") ? argv[2] : nullptr;
  if (argc > 1 && !strcmp(argv[1], "--demo") && !demo) {
    log_set_level(LOG_INFO);
    log_error("Error: --demo needs a file (use --help for instructions)");
    return 1;
  }
  const char* unknown = benchmark ? nullptr : main_unknown_argument(argc, argv, demo);
  if (unknown) {
    fprintf(stderr, "Unknown option: %s\n", unknown);
    main_usage(stderr);
    return 2;
  }
  summary_at_exit = argc > (demo ? 3 : 2) && !strcmp(argv[demo ? 3 : 2], "--summary");

  log_set_level(LOG_INFO);
  if (!file_exists("config.ini")) {
    char here[4096];
    log_fatal("No config.ini in %s: the client runs from its run directory (build/run of a "
              "build), where the build writes one",
              getcwd(here, sizeof(here)) ? here : ".");
  }

  for (const char* dir : {"logs", "cache", "screenshots", "demos"})
    if (!file_dir_exists(dir))
      file_dir_create(dir);

  open_log_file();
  console_show_log(); // the console shows the log's lines from the first
  srand((unsigned)time(nullptr));
  log_info("Game started!");
  // What the command line names is checked before the window opens.
  char host[NETWORK_HOST_SIZE];
  int port;
  if (!demo && !benchmark && argc > 1 && !path_present(argv[1])) {
    if (servers_names_file(main_address(argv[1]))) {
      log_error("No such file: %s", argv[1]);
      return 1;
    }
    if (!network_parse_address(main_address(argv[1]), host, &port)) {
      log_error("Not a server address or a map file: %s (use --help for instructions)", argv[1]);
      return 1;
    }
  }

  config_reload(); // sound_init below applies the volume it reads
  if (benchmark)
    bench_offline_settings();
  window_open(&input_handlers);

  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK)
    log_error("Could not load extended OpenGL functions!");

  log_info("Vendor: %s", gl_text(GL_VENDOR));
  log_info("Renderer: %s", gl_text(GL_RENDERER));
  log_info("Version: %s", gl_text(GL_VERSION));

  if (settings.multisamples > 0) {
    glEnable(GL_MULTISAMPLE);
    log_info("MSAAx%i on", settings.multisamples);
  }
  for (int k = 0; k < 64 && glGetError() != GL_NO_ERROR; k++) {
  }

  init(!benchmark);
  atexit(deinit);

  window_set_swap_interval(settings.vsync <= 1 ? settings.vsync : 0);
  if (benchmark)
    return bench_run(&bench);
  main_console_init();
  main_console_autoexec();

  if (demo) {
    if (!demos_play(demo))
      exit(1);
    // With --summary the demo plays through at once, and its end is printed.
    if (summary_at_exit) {
      demo_play_seek(demo_play_length());
      exit(0);
    }
  } else if (argc > 1) {
    // A map file opens offline, the way the server browser's address box opens one; anything
    // else is a server address, joined while the window draws. The program ends when that
    // attempt fails, or the file is no whole map.
    if (path_present(argv[1])) {
      if (!servers_join(argv[1], nullptr))
        exit(1);
    } else if (!hud_connecting_start(main_address(argv[1]), nullptr, true)) {
      log_error("Error: Connection failed (use --help for instructions)");
      exit(1);
    }
  }

  main_loop();
  session_ended_well = true;
  return 0;
}
