#include "bulletin/bulletin_composer.h"

namespace orbelin {

BulletinPalette build_palette(Console&) { return {}; }  // placeholder
void write_bulletins(const SiteConfig&, const NumbersFileLines&, const BulletinPalette&, Console&,
                     Channels& channels) {
  channels.close_all();
}  // placeholder

}  // namespace orbelin
