// quib: the game program. (Being written.)
#include <allegro.h>
#ifndef QUIB_NO_MAIN
int main() { return 0; }
END_OF_MAIN()
#endif
