// Every family's demo content, in the order it is added to the disc (each family in its own demo_<family>.cpp).
#include "demo_disc.h"

namespace tessavon::setup::demo {

void add_demo_raw(DemoDisc& disc);
void add_demo_catalogs(DemoDisc& disc);
void add_demo_pictures(DemoDisc& disc);
void add_demo_audio(DemoDisc& disc);
void add_demo_movies(DemoDisc& disc);

void add_demo_families(DemoDisc& disc) {
    add_demo_raw(disc);
    add_demo_catalogs(disc);
    add_demo_pictures(disc);
    add_demo_audio(disc);
    add_demo_movies(disc);
}

}  // namespace tessavon::setup::demo
