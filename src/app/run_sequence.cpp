#include "app/run_sequence.h"

#include "bulletin/bulletin_composer.h"
#include "log/event_counter.h"
#include "log/site_config.h"
#include "stats/numbers_file.h"
#include "stats/report_file.h"

namespace orbelin {

void run_sequence(Console& console, Channels& channels) {
  console.set_text_mode();
  console.clear_screen();
  console.show_intro_panel();

  const SiteConfig config = read_site_config(console, channels);
  const CallerStats stats = scan_callers_log(config, console, channels);
  write_report_file(stats, console, channels);

  write_numbers_file(stats, console, channels);
  channels.close_all();
  channels.close_channel(1);
  channels.close_channel(2);

  const BulletinPalette palette = build_palette(console);

  const NumbersFileLines numbers = read_numbers_file(console, channels);
  console.set_colour(std::nullopt, 0);
  console.move_cursor(3, std::nullopt);
  channels.close_all();

  write_bulletins(config, numbers, palette, console, channels);
}

}  // namespace orbelin
