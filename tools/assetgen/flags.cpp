// The flag atlas. Each flag is a short drawing text: operations separated by ';', each a name
// and its arguments, in cell pixels (18 x 12, origin top-left). Colours are a palette letter
// or #rrggbb; in band lists a leading number weights the band ("2R" is twice as tall).
//
//   f c                      fill                  h c...  / v c...   horizontal / vertical bands
//   r x y w h c              rectangle             d cx cy r c        disc
//   o cx cy r0 r1 c          ring                  e cx cy rx ry c    ellipse
//   l x0 y0 x1 y1 t c        line of thickness t   x cx cy t c        cross of bars through (cx,
//   cy) s cx cy r c [n ratio rot]  star (5 points, inner radius 0.382 r, rotation in degrees) rs cx
//   cy rad n r c a0 a1 n stars of radius r on a circle, from angle a0 to a1 (degrees) c cx cy r dx
//   dy r2 c     crescent: the disc minus a disc of radius r2 moved by (dx, dy) semi cx cy r c side
//   half disc: side 0 top, 1 bottom, 2 left, 3 right p c x y x y ...          polygon P border fill
//   w x y ...  polygon with a rim t c depth                triangle on the hoist, its tip at
//   (depth, 6) w c x depth teeth        hoist band to x with a serrated edge of the given teeth z x
//   y w h c              every other pixel of the rectangle, as a chequer q x y w h c dots on every
//   other row, staggered (the stars of a canton) u x y w h                the union flag in a
//   rectangle maple cx cy s c          a maple leaf of half-height s petals cx cy dist r n c  n
//   discs of radius r around the centre
#include "flags.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Shared parts of several flags.
#define NORDIC(bg, cross) "f " bg "; x 6 6 2 " cross
// The rim cross is drawn first, 4 wide, and the inner cross, 2 wide, goes over its middle. With
// both centred at (6, 6) the rim covers columns and rows 4 to 8 and the inner bars 5 to 7, so one
// pixel of rim shows on each side. Swapping the two operations would hide the inner cross.
#define NORDIC2(bg, rim, cross) "f " bg "; x 6 6 4 " rim "; x 6 6 2 " cross
// The arguments of these macros have to be string literals, since the text is joined by literal
// concatenation. The result has no trailing ';', so whatever follows it must start with one, as
// BADGE does. The 9 x 6 canton is the top-left quarter of the cell.
#define ENSIGN(bg) "f " bg "; u 0 0 9 6"
// Meant to be appended to another drawing, hence the leading ';'. Colour a fills rows 3 to 8 and b
// is then painted over the lowest two of them, 6 to 8, so the order of the two rectangles matters.
#define BADGE(a, b) "; r 12 3 3.5 5 " a "; r 12 6 3.5 2 " b
#define FRANCE "v #0055a4 W #ef4135"
// One text for BV, NO and SJ, so a change here reaches all three cells.
#define NORWAY NORDIC2("#ba0c2f", "W", "#00205b")
// The large star sits under the canton: its tip is at 9 - 1.6 = 7.4, below the canton's last row.
// The trailing 7 on each star is the number of points; ratio and rotation keep their defaults.
#define AUSTRALIA                                                                                  \
  ENSIGN("N")                                                                                      \
  "; s 4.5 9 1.6 W 7; s 13.5 2.2 .9 W 7; s 13.5 10 .9 W 7; s 11.3 5.4 .9 W 7;"                     \
  " s 15.6 4.8 .9 W 7"
// Eleven stripes share 12 rows, so the band edges at multiples of 12 / 11 are rounded: the fifth,
// 5.45, becomes 5 and the sixth, 6.55, becomes 7. The sixth stripe is therefore two rows tall, and
// the canton of height 7 ends exactly on its lower edge. The canton must follow the bands or they
// would cover it.
#define UNITED_STATES "h R W R W R W R W R W R; r 0 0 8 7 #3c3b6e; q 1 1 6 5 W"
// The deeper triangle comes first, so that the black one leaves a strip of it visible. A rotation
// is the last optional argument of a star, which is why the default values 5 and .382 are spelled
// out before the -18.
#define EAST_TIMOR "f #dc241f; t #ffc726 9; t K 6; s 2.2 6 1.5 W 5 .382 -18"
// The number of teeth is passed as a string such as "9", because it is glued to the end of the
// text; the blank after 2.5 keeps the two numbers apart.
#define SERRATED(bg, teeth) "f " bg "; w W 4.5 2.5 " teeth

// A row of the flag table. Its position is also its cell number in the atlas, so inserting a row
// moves each later flag by one cell. The array is sized by FLAG_COUNT: surplus rows don't compile,
// but missing rows would be left with null pointers, which flags_atlas hands to strcmp. Change the
// count and the table together.
struct flag_entry {
  // Compared with strcmp, so a code may be longer than two letters: "LA" sorts before "LAN", and
  // "LAN" before "LB".
  const char* code;
  // Text for flag_draw. Operations paint in the order written, later ones over earlier ones, so
  // backgrounds come first.
  const char* drawing;
};

// The flags in atlas order, sorted by the codes' bytes.
static const flag_entry flags[FLAG_COUNT] = {
    {"AD", "v #10069f 1Y #d50032; r 8 4.5 2 3 #c7a13a"},
    {"AE", "h #00732f W K; r 0 0 5 12 #ff0000"},
    {"AF", "v K #be0000 #007a36; o 9 6 1.6 2.4 W"},
    {"AG", "f #ce1126; p K 0 0 18 0 9 12; d 9 4.5 2.4 #fcd116; p #0072c6 3 4.5 15 4.5 9 12;"
           " p W 5.3 7.6 12.7 7.6 9 12"},
    {"AI", ENSIGN("N") BADGE("W", "#00a2e8")},
    {"AL", "f #e41e20; p K 9 2.5 11 3.5 14.5 2.5 13.5 5 12 6.5 10.5 7 11 9.5 9 8.5 7 9.5 7.5 7"
           " 6 6.5 4.5 5 3.5 2.5 7 3.5"},
    {"AM", "h #d90012 #0033a0 #f2a800"},
    {"AN", "f W; r 0 4.5 18 3 #012a87; r 7.5 0 3 12 #ce1126; r 0 5.1 18 1.8 #012a87"},
    {"AO", "h #cc092f K; o 9 6 1.8 2.6 #ffcb00; s 8.2 5 .9 #ffcb00"},
    {"AQ", "f #3a7dce; p W 6 3 9 2 12 3 13.5 5.5 12.5 8.5 9.5 9.5 6.5 9 5 6.5 5.5 5"},
    {"AR", "h L W L; d 9 6 1.4 #f6b40e"},
    {"AS", "f #002b7f; p #bf0a30 18 0 18 12 0 6; p W 18 1.4 18 10.6 2.8 6; l 10 6 15 6 1.2"
           " #86592d"},
    {"AT", "h #ed2939 W #ed2939"},
    {"AU", AUSTRALIA},
    {"AW", "f #418fde; r 0 7.4 18 .8 #f9d616; r 0 9 18 .8 #f9d616; s 3.5 3.5 2.3 W 4 .3;"
           " s 3.5 3.5 1.7 #ef3340 4 .3"},
    {"AX", NORDIC2("#0064ad", "#ffd300", "#da0e15")},
    {"AZ", "h #00b5e2 #ef3340 #509e2f; c 8.4 6 1.9 .6 0 1.55 W; s 10.5 6 .8 W 8 .5"},
    {"BA",
     "f #002395; p #fecb00 5 0 13 0 13 12; s 4.5 1.2 .75 W; s 6.2 3.6 .75 W; s 7.9 6 .75 W; s 9.6 "
     "8.4 .75 W; s 11.3 10.8 .75 W"},
    {"BB", "v #00267f #ffc726 #00267f; l 7 3 7 5.5 1 K; l 11 3 11 5.5 1 K; l 7 5.5 11 5.5 1 K;"
           " l 9 2.5 9 9.5 1 K"},
    {"BD", "f #006a4e; d 8 6 3.6 #f42a41"},
    {"BE", "v K #fdda24 #ef3340"},
    {"BF", "h #ef2b2d #009e49; s 9 6 2 #fcd116"},
    {"BG", "h W #00966e #d62612"},
    {"BH", SERRATED("#ce1126", "5")},
    {"BI", "f #ce1126; p #1eb53a 0 0 9 6 0 12; p #1eb53a 18 0 9 6 18 12; l 0 0 18 12 2 W;"
           " l 18 0 0 12 2 W; d 9 6 3 W; s 9 4.7 .8 R; s 7.8 6.8 .8 R; s 10.2 6.8 .8 R"},
    {"BJ", "r 0 0 7 12 #008751; r 7 0 11 6 #fcd116; r 7 6 11 6 #e8112d"},
    {"BL", "f W; r 7 3 4 5 #0a3b8f; r 7 3 4 1.5 #fcd116; s 9 5.8 .8 W"},
    {"BM", "f #c8102e; u 0 0 9 6" BADGE("W", "#0c5fa8")},
    {"BN", "f #f7e017; l -1 1.8 19 8.2 2.6 W; l -1 4.2 19 10.6 2 K; d 9 6 2.2 #cf1126"},
    {"BO", "h #d52b1e #f9e300 #007934"},
    {"BR", "f #009c3b; p #ffdf00 9 1.2 16.8 6 9 10.8 1.2 6; d 9 6 2.6 #002776;"
           " l 6.5 5.4 11.6 6.4 .6 W"},
    {"BS", "h #00abc9 #fae042 #00abc9; t K 7"},
    {"BT", "f #ff4e12; p #ffd520 0 0 18 0 0 12; l 4 8.5 14 3.5 1.8 W"},
    {"BV", NORWAY},
    {"BW", "f #6da9d2; r 0 4.5 18 3 W; r 0 5 18 2 K"},
    {"BY", "h 2#c8313e 1#4aa657; r 0 0 2.5 12 W; z 0 0 2.5 12 #c8313e"},
    {"BZ", "f #003f87; r 0 0 18 1.2 #ce1126; r 0 10.8 18 1.2 #ce1126; d 9 6 3.2 W;"
           " o 9 6 2.4 3 #4a8a3b"},
    {"CA", "v 1#d80621 2W 1#d80621; maple 9 6 3.6 #d80621"},
    {"CC", "f #008000; s 14 2.6 .9 #ffe000 7; s 11.8 6 .9 #ffe000 7; s 16 6.3 .7 #ffe000 5;"
           " s 14 9.6 .9 #ffe000 7; c 4.5 4.5 2.6 .9 -.4 2.1 #ffe000"},
    {"CD", "f #007fff; l -1 13 19 -1 4 #f7d618; l -1 13 19 -1 2.8 #ce1021; s 3.5 3 2 #f7d618"},
    {"CF", "h #003082 W #289728 #ffce00; r 7.5 0 3 12 #d21034; s 2.5 1.5 1.1 #ffce00"},
    {"CG", "f #fbde4a; p #009543 0 0 12 0 0 12; p #dc241f 18 0 18 12 6 12"},
    {"CH", "f #da291c; r 8 2 2 8 W; r 5 5 8 2 W"},
    {"CI", "v #f77f00 W #009e60"},
    {"CK", ENSIGN("N") "; rs 13.5 6 3 10 .6 W 0 324"},
    {"CL", "h W #d52b1e; r 0 0 6 6 #0039a6; s 3 3 1.8 W"},
    {"CM", "v #007a5e #ce1126 #fcd116; s 9 6 1.8 #fcd116"},
    {"CN", "f #de2910; s 3 3 2.1 #ffde00; s 6 1.2 .7 #ffde00 5 .382 20; s 7.2 2.4 .7 #ffde00;"
           " s 7.2 4 .7 #ffde00 5 .382 -20; s 6 5.2 .7 #ffde00"},
    {"CO", "h 2#fcd116 1#003893 1#ce1126"},
    {"CR", "h 1#002b7f 1W 2#ce1126 1W 1#002b7f"},
    {"CS", "h #0c4076 W #c6363c"},
    {"CU", "h #002a8f W #002a8f W #002a8f; t #cf142b 7.8; s 2.6 6 1.4 W"},
    {"CV", "f #003893; r 0 6.5 18 2.6 W; r 0 7.3 18 1 #cf2027; rs 6.5 7.8 2.6 10 .45 #f7d116"
           " 0 324"},
    {"CX", "f #0021ad; p #1c8a42 0 0 18 0 18 12; d 9 6 2.2 #ffc639; s 3 3.5 .8 W 7;"
           " s 5 7 .8 W 7; s 2.5 9 .8 W 7"},
    {"CY", "f W; p #d57800 4.5 5.5 8 4.5 12.5 3.2 12 5 9.5 6.8 6 6.8; l 6.5 8.6 11.5 8.6 .8"
           " #4e5b31"},
    {"CZ", "h W #d7141a; t #11457e 9"},
    {"DE", "h K #dd0000 #ffce00"},
    {"DJ", "h #6ab2e7 #12ad2b; t W 8; s 3 6 1.3 #d7141a"},
    {"DK", "f #c8102e; x 6 6 2 W"},
    {"DM", "f #006b3f; x 9 6 3 #fcd116; x 9 6 1.6 K; d 9 6 2.6 #d41c30; rs 9 6 2 10 .35"
           " #00a94f 0 324"},
    {"DO", "f W; r 0 0 7.5 4.8 #002d62; r 10.5 0 7.5 4.8 #ce1126; r 0 7.2 7.5 4.8 #ce1126;"
           " r 10.5 7.2 7.5 4.8 #002d62"},
    {"DZ", "v #006233 W; c 9.3 6 3 1 0 2.5 #d21034; s 10.8 6 1.2 #d21034 5 .382 -90"},
    {"EC", "h 2#ffdd00 1#034ea2 1#ed1c24; e 9 6 1.3 1.8 #8b6a2b"},
    {"EE", "h #0072ce K W"},
    {"EG", "h #ce1126 W K; r 8 4.8 2 2.4 #c09300"},
    {"EH", "h K W #007a3d; t #c4111b 7; c 10 6 1.8 .6 0 1.5 #c4111b; s 11.2 6 .8 #c4111b"},
    {"ER", "f #4189dd; p #12ad2b 0 0 18 0 18 6; p #ea0437 0 0 18 6 0 12; o 4.5 6 1.5 2.1"
           " #ffc726"},
    {"ES", "h 1#aa151b 2#f1bf00 1#aa151b; r 4 4.5 2 3 #aa151b"},
    {"ET", "h #078930 #fcdd09 #da121a; d 9 6 2.6 #0f47af; s 9 6 1.8 #fcdd09"},
    {"FI", "f W; x 6.5 5.5 3 #002f6c"},
    {"FJ", ENSIGN("#68bfe5") "; r 11.5 3.5 4 5 W; r 11.5 3.5 4 1.4 #ce1126"},
    {"FK", ENSIGN("N") BADGE("#4a6ca6", "W")},
    {"FM", "f #75b2dd; s 9 2.8 1 W; s 9 9.2 1 W; s 5.8 6 1 W; s 12.2 6 1 W"},
    {"FO", NORDIC2("W", "#0065bd", "#ef303e")},
    {"FR", FRANCE},
    {"FX", FRANCE},
    {"GA", "h #009e60 #fcd116 #3a75c4"},
    {"GB", "u 0 0 18 12"},
    {"GD", "f #ce1126; r 1.5 1.5 15 9 #007a5e; p #fcd116 1.5 1.5 16.5 1.5 9 6;"
           " p #fcd116 1.5 10.5 16.5 10.5 9 6; d 9 6 1.4 #ce1126; s 9 6 .9 #fcd116"},
    {"GE", "f W; x 9 6 2 #ff0000; r 3 1 1 3 #ff0000; r 2 2 3 1 #ff0000;"
           " r 14 1 1 3 #ff0000; r 13 2 3 1 #ff0000; r 3 8 1 3 #ff0000; r 2 9 3 1 #ff0000;"
           " r 14 8 1 3 #ff0000; r 13 9 3 1 #ff0000"},
    {"GF", "f #fde42f; p #2b9a3a 0 0 18 0 0 12; s 9 6 2.6 #e62b22"},
    {"GG", "f W; x 9 6 4 #e8112d; x 9 6 2 #f9dd16"},
    {"GH", "h #ce1126 #fcd116 #006b3f; s 9 6 1.8 K"},
    {"GI", "h 2W 1#da000c; r 7 2.6 4 3.6 #da000c; r 7 1.6 1 1 #da000c; r 8.5 1.6 1 1 #da000c;"
           " r 10 1.6 1 1 #da000c; r 8.5 8.2 1 2.8 #f8d80f"},
    {"GL", "h W #c8102e; semi 7 6 3.6 #c8102e 0; semi 7 6 3.6 W 1"},
    {"GM", "h 6#ce1126 1W 4#0c1c8c 1W 6#3a7728"},
    {"GN", "v #ce1126 #fcd116 #009460"},
    {"GP", FRANCE},
    {"GQ", "h #3e9a00 W #e32118; t #0073ce 5; r 8 4.5 2 3 #b0a060"},
    {"GR", "h B W B W B W B W B; r 0 0 6.6 6.6 B; r 2.6 0 1.4 6.6 W; r 0 2.6 6.6 1.4 W"},
    {"GS", ENSIGN("N") BADGE("#009a44", "#e8b33f")},
    {"GT", "v #4997d0 W #4997d0; d 9 6 1.6 #6b8e23"},
    {"GU", "f #ce1126; r .8 .8 16.4 10.4 #00297b; e 9 6 2.2 3.4 #5cc0e8; r 6.8 7 4.4 1.6"
           " #f7d08a"},
    {"GW", "r 0 0 6 12 #ce1126; r 6 0 12 6 #fcd116; r 6 6 12 6 #009e49; s 3 6 1.7 K"},
    {"GY", "f #009e49; p W 0 -.4 18.6 6 0 12.4; p #fcd116 0 .6 16.8 6 0 11.4;"
           " p K 0 0 9.6 6 0 12; p #ce1126 0 1.2 8.2 6 0 10.8"},
    {"HK", "f #de2910; petals 9 6 1.7 1.6 5 W; d 9 6 .6 #de2910"},
    {"HM", AUSTRALIA},
    {"HN", "h #0073cf W #0073cf; s 9 6 .75 #0073cf; s 6.3 5.1 .75 #0073cf;"
           " s 6.3 6.9 .75 #0073cf; s 11.7 5.1 .75 #0073cf; s 11.7 6.9 .75 #0073cf"},
    {"HR", "h #ff0000 W #171796; r 7 3 4 4 W; z 7 3 4 4 #ff0000"},
    {"HT", "h #00209f #d21034; r 6.5 4 5 4 W; d 9 6 1.2 #016a16"},
    {"HU", "h #ce2939 W #477050"},
    {"ID", "h #ce1126 W"},
    {"IE", "v #169b62 W #ff883e"},
    {"IL", "f W; r 0 1.4 18 1.6 #0038b8; r 0 9 18 1.6 #0038b8; s 9 6 2.8 #0038b8 6 .58;"
           " s 9 6 1.9 W 6 .58"},
    {"IN", "h #ff9933 W #138808; o 9 6 1.2 1.8 #000080; d 9 6 .5 #000080"},
    {"IO", "h W N W N W N W N W N W N; u 0 0 9 6; r 12 4 1 6 #6b3e1e; d 12.5 3.8 1.5 #1f8a3e"},
    {"IQ", "h #ce1126 W K; r 5.5 5.3 7 1.4 #007a3d"},
    {"IR", "h #239f40 W #da0000; d 9 6 1.4 #da0000"},
    {"IS", NORDIC2("#02529c", "W", "#dc1e35")},
    {"IT", "v #009246 W #ce2b37"},
    {"JE", "f W; l 0 0 18 12 1.8 #df112d; l 18 0 0 12 1.8 #df112d; r 7.8 .8 2.4 2.8"
           " #df112d; r 8 .2 2 .8 #ffd700"},
    {"JM", "f #009b3a; p K 0 0 9 6 0 12; p K 18 0 9 6 18 12; l 0 0 18 12 2 #fed100;"
           " l 18 0 0 12 2 #fed100"},
    {"JO", "h K W #007a3d; t #ce1126 8; s 3 6 1 W 7"},
    {"JP", "f W; d 9 6 3.6 #bc002d"},
    {"KE", "h 6K 1W 4#bb0000 1W 6#006600; e 9 6 2 4.2 K; e 9 6 1.3 3.5 #bb0000;"
           " r 8.6 3 .8 6 W"},
    {"KG", "f #e8112d; s 9 6 3.5 #ffef00 20 .72; d 9 6 2 #e8112d; o 9 6 1 1.5 #ffef00"},
    {"KH", "h 1#032ea1 2#e00025 1#032ea1; r 6 5 6 2.5 W; r 8.2 3.5 1.6 1.5 W; r 6.5 4 1 1 W;"
           " r 10.5 4 1 1 W"},
    {"KI", "h 6#ce1126 1#003f87 1W 1#003f87 1W 1#003f87 1W; semi 9 7 2.6 #fcd116 0;"
           " l 6 2.6 12 2.6 .8 #fcd116"},
    {"KM", "h #ffc61e W #ce1126 #3a75c4; t #3d8e33 7.5; c 3 6 2.3 .9 0 2 W;"
           " s 3.6 4.3 .4 W; s 4 5.4 .4 W; s 4 6.6 .4 W; s 3.6 7.7 .4 W"},
    {"KN", "f #ce1126; p #009e49 0 0 18 0 0 12; l -1 13 19 -1 4.4 #fcd116; l -1 13 19 -1 3 K;"
           " s 6.5 7.1 1 W; s 11.5 4.9 1 W"},
    {"KP", "h 4#024fa2 1W 10#ed1c27 1W 4#024fa2; d 6 6 2.4 W; s 6 6 2.1 #ed1c27"},
    {"KR", "f W; semi 9 6 2.6 #cd2e3a 0; semi 9 6 2.6 #0047a0 1; d 7.7 6 1.3 #cd2e3a;"
           " d 10.3 6 1.3 #0047a0; l 2 3.4 4 1.6 1.2 K; l 16 3.4 14 1.6 1.2 K;"
           " l 2 8.6 4 10.4 1.2 K; l 16 8.6 14 10.4 1.2 K"},
    {"KW", "h #007a3d W #ce1126; p K 0 0 4.5 4 4.5 8 0 12"},
    {"KY", ENSIGN("N") BADGE("W", "#ce1126")},
    {"KZ", "f #00afca; s 9 5.2 2.8 #fec50c 24 .72; d 9 5.2 1.8 #fec50c; l 6.5 8.5 11.5 8.5 .8"
           " #fec50c; r 1 0 1 12 #fec50c"},
    {"LA", "h 1#ce1126 2#002868 1#ce1126; d 9 6 2.4 W"},
    {"LAN", "f #14324e; r 0 0 18 2 #2f8fd8; r 0 11 18 1 #2f8fd8"},
    {"LB", "h 1#ed1c24 2W 1#ed1c24; p #00a651 9 2.8 12.5 8.2 5.5 8.2; r 8.5 8 1 1.2 #00a651"},
    {"LC", "f #65cfff; p W 9 1.5 13.2 10.5 4.8 10.5; p K 9 2.7 12.2 10.5 5.8 10.5;"
           " p #fcd116 9 6 13.2 10.5 4.8 10.5"},
    {"LI", "h #002b7f #ce1126; r 3.5 1.8 3 2 #ffd83d; r 3.5 1.2 .8 .8 #ffd83d;"
           " r 5.7 1.2 .8 .8 #ffd83d"},
    {"LK", "f #ffbe29; r 1 1 2 10 #005f56; r 3 1 2 10 #ff7f00; r 5.8 1 11.2 10 #8d153a;"
           " e 11.4 6 2.6 2 #ffbe29"},
    {"LR", "h R W R W R W R W R W R; r 0 0 6 5.5 #002868; s 3 2.75 1.8 W"},
    {"LS", "h 3#00209f 4W 3#009543; p K 9 3.6 11.6 7.6 6.4 7.6"},
    {"LT", "h #fdb913 #006a44 #c1272d"},
    {"LU", "h #ed2939 W #00a1de"},
    {"LV", "h 2#9e3039 1W 2#9e3039"},
    {"LY", "h 1#e70013 2K 1#239e46; c 8.6 6 2 .7 0 1.6 W; s 10.4 6 .9 W 5 .382 -90"},
    {"MA", "f #c1272d; s 9 6 3.2 #006233 5 .38; s 9 6 2.2 #c1272d 5 .38"},
    {"MC", "h #ce1126 W"},
    {"MD", "v #0046ae #ffd200 #cc092f; e 9 6 1.2 2 #b07e2b"},
    {"ME", "f #d3ae3b; r .7 .7 16.6 10.6 #c40308; e 9 6 2.2 2.8 #d3ae3b"},
    {"MF", FRANCE},
    {"MG", "r 0 0 6 12 W; r 6 0 12 6 #fc3d32; r 6 6 12 6 #007e3a"},
    {"MH", "f #003893; p #dd7500 0 11 18 .5 18 2 0 12; p W 0 12 18 2 18 3.6 0 12;"
           " s 4 3.6 2.2 W 24 .4"},
    {"MK", "f #d20000; l 9 6 0 0 1.8 #ffe600; l 9 6 18 0 1.8 #ffe600; l 9 6 0 12 1.8 #ffe600;"
           " l 9 6 18 12 1.8 #ffe600; l 9 6 9 0 1.8 #ffe600; l 9 6 9 12 1.8 #ffe600;"
           " l 9 6 0 6 1.8 #ffe600; l 9 6 18 6 1.8 #ffe600; d 9 6 2.4 #d20000; d 9 6 1.9 #ffe600"},
    {"ML", "v #14b53a #fcd116 #ce1126"},
    {"MM", "h #fecb00 #34b233 #ea2839; s 9 6.4 3.8 W"},
    {"MN", "v #c4272f #015197 #c4272f; d 3 3.2 .8 #f9cf02; r 2.1 4.6 1.8 4.6 #f9cf02"},
    {"MO", "f #00785e; semi 9 7.6 2.8 W 0; r 5.6 8.3 6.8 .6 W; r 6.2 9.3 5.6 .6 W;"
           " s 9 2.6 1 #fbd116; s 6.7 3.6 .55 #fbd116; s 11.3 3.6 .55 #fbd116"},
    {"MP", "f #0071bc; o 9 6 3 3.8 #8bb940; r 8.2 4 1.6 5.2 #a6a6a6; s 9 5.6 1.8 W"},
    {"MQ", "h #00a651 K; t #ef1923 8"},
    {"MR", "f #006233; r 0 0 18 1.8 #d01c1f; r 0 10.2 18 1.8 #d01c1f; c 9 6.2 3 0 -1 2.6"
           " #ffc400; s 9 4.6 1.1 #ffc400"},
    {"MS", ENSIGN("N") BADGE("#00a2bd", "#7a5230")},
    {"MT", "v W #cf142b; r 2.6 1.3 .8 2.4 #a5a5a5; r 1.8 2.1 2.4 .8 #a5a5a5"},
    {"MU", "h #ea2839 #1a206d #ffd500 #00a551"},
    {"MV", "f #d21034; r 3 2.5 12 7 #007e3a; c 9.6 6 2.5 1 0 2.1 W"},
    {"MW", "h K #ce1126 #339e35; semi 9 4 2.2 #ce1126 0; s 9 4 3 #ce1126 31 .7"},
    {"MX", "v #006847 W #ce1126; e 9 6 1.5 1.8 #8c5a2b; semi 9 6.8 2.1 #4a7a2c 1;"
           " semi 9 6.8 1.5 W 1"},
    {"MY", "h R W R W R W R W R W R W; r 0 0 9 7 #010066; c 3.8 3.4 2.4 .9 0 2"
           " #ffcc00; s 6.6 3.4 1.5 #ffcc00 14 .5"},
    {"MZ", "h 6#009a44 1W 6K 1W 6#fce100; t #d21034 8; s 3 6 1.6 #fce100"},
    {"NA", "f #009543; p #003580 0 0 18 0 0 12; l -1 13 19 -1 4.6 W; l -1 13 19 -1 3.2 #d21034;"
           " s 3.5 3 1.8 #ffce00 12 .6"},
    {"NC", "h #0035ad #ed4135 #009543; d 6.8 6 3.5 #fae600; r 6.3 3.5 1 5 K"},
    {"NE", "h #e05206 W #0db02b; d 9 6 1.6 #e05206"},
    {"NF", "v #007934 W #007934; p #007934 9 2 11.3 9.5 6.7 9.5; r 8.5 9.3 1 1.3 #007934"},
    {"NG", "v #008751 W #008751"},
    {"NI", "h #0067c6 W #0067c6; p #c9a504 9 4.5 10.6 7.2 7.4 7.2"},
    {"NL", "h #ae1c28 W #21468b"},
    {"NO", NORWAY},
    {"NP", "P #003893 #dc143c .9 4 1 13.6 6.2 7.8 6.2 13.6 11 4 11; d 6.2 4.6 .9 W;"
           " d 6.2 8.6 1.1 W"},
    {"NR", "f #002b7f; r 0 5.4 18 1.2 #ffc61e; s 4.5 8.7 1.6 W 12 .5"},
    {"NU", "f #fedd00; u 0 0 9 6; s 4.5 3 .9 #fedd00"},
    {"NZ", ENSIGN("N") "; s 13.5 2.6 1.1 W; s 13.5 2.6 .7 #c8102e; s 11.4 6 1.1 W;"
                       " s 11.4 6 .7 #c8102e; s 15.6 5.4 1 W; s 15.6 5.4 .6 #c8102e;"
                       " s 13.5 9.5 1.2 W; s 13.5 9.5 .8 #c8102e"},
    {"OM", "h W #db161b #008000; r 0 0 6 12 #db161b; l 1.2 1.2 3.8 3.8 .6 W;"
           " l 3.8 1.2 1.2 3.8 .6 W"},
    {"PA", "r 0 0 9 6 W; r 9 0 9 6 #da121a; r 0 6 9 6 #072357; r 9 6 9 6 W;"
           " s 4.5 3 1.5 #072357; s 13.5 9 1.5 #da121a"},
    {"PE", "v #d91023 W #d91023"},
    {"PF", "h 1#ce1126 2W 1#ce1126; semi 9 6.4 2.4 #f9d616 0; r 6.6 6.4 4.8 1.4 #083d9c"},
    {"PG", "f K; p #ce1126 0 0 18 0 18 12; s 12.8 3.8 2 #fcd116 7 .45; s 4 6.6 .7 W;"
           " s 2.8 8.8 .7 W; s 5.3 9.3 .7 W; s 4 10.9 .5 W"},
    {"PH", "h #0038a8 #ce1126; t W 10.4; d 3.5 6 1.2 #fcd116; s 3.5 6 2.2 #fcd116 8 .45;"
           " s 1.1 1.7 .6 #fcd116; s 1.1 10.3 .6 #fcd116; s 8.1 6 .6 #fcd116"},
    {"PK", "r 0 0 4.5 12 W; r 4.5 0 13.5 12 #01411c; c 11 6.2 3.2 1.1 -.8 2.7 W;"
           " s 12.8 4.7 1.1 W 5 .382 30"},
    {"PL", "h W #dc143c"},
    {"PM", "f #0067c6; p #fcd116 5 7 14 7 12.5 9.5 6.5 9.5; p W 9.4 1.8 9.4 6.5 12.6 6.5;"
           " r 0 0 3.6 4 #d52b1e; r 0 4 3.6 4 W; r 0 8 3.6 4 #d52b1e; x 1.8 6 .8 #009a44"},
    {"PN", ENSIGN("N") BADGE("#3a7dce", "#4ab84a")},
    {"PR", "h #ed0000 W #ed0000 W #ed0000; t #0050f0 8; s 2.6 6 1.4 W"},
    {"PS", "h K W #007a3d; t #ce1126 7"},
    {"PT", "r 0 0 7.2 12 #006600; r 7.2 0 10.8 12 #ff0000; d 7.2 6 2.6 #ffe300;"
           " r 6.2 4.6 2 2.8 W; r 6.6 5 1.2 2 #ff0000"},
    {"PW", "f #4aadd6; d 7.5 6 3.3 #ffde00"},
    {"PY", "h #d52b1e W #0038a8; o 9 6 1 1.6 #3a7728; d 9 6 .7 #c7a30a"},
    {"QA", SERRATED("#8a1538", "9")},
    {"RE", "f #1c3f94; p #fcd116 9 12 -1 0 19 0; p #e41e20 9 12 4.5 0 13.5 0"},
    {"RO", "v #002b7f #fcd116 #ce1126"},
    {"RS", "h #c6363c #0c4076 W; P #d3ae3b #c6363c .4 3.5 2.8 7 2.8 7 6.5 5.25 8.2 3.5 6.5;"
           " x 5.25 5 .7 W"},
    {"RU", "h W #0039a6 #d52b1e"},
    {"RW", "h 2#00a1de 1#fad201 1#20603d; s 14.5 2.8 2.2 #e5be01 24 .55"},
    {"SA", "f #006c35; r 4 3.4 10 1.6 W; l 4.5 7.8 13.5 7.8 .8 W; l 12.5 7 12.5 8.6 .6 W"},
    {"SB", "f #215b33; p #0051ba 0 0 18 0 0 12; l -1 13 19 -1 1.6 #fcd116; s 2.4 2 .8 W;"
           " s 6 2 .8 W; s 2.4 5.2 .8 W; s 6 5.2 .8 W; s 4.2 3.6 .8 W"},
    {"SC", "f #007a3d; p #003f87 0 12 0 0 6 0; p #fcd84b 0 12 6 0 12 0;"
           " p #d62828 0 12 12 0 18 0 18 4; p W 0 12 18 4 18 8"},
    {"SD", "h #d21034 W K; t #007229 7"},
    {"SE", NORDIC("#006aa7", "#fecc00")},
    {"SG", "h #ef3340 W; c 3.6 3 2.2 .9 0 1.9 W; rs 5.7 3 1.3 5 .5 W -90 198"},
    {"SH", ENSIGN("N") BADGE("#80b7e7", "#f5d100")},
    {"SI", "h W #005da4 #ed1c24; P #ed1c24 #005da4 .4 3 2 6.5 2 6.5 5.5 4.75 7.2 3 5.5;"
           " p W 3.6 5.4 4.75 3.6 5.9 5.4"},
    {"SJ", NORWAY},
    {"SK", "h W #0b4ea2 #ee1c25; P W #ee1c25 .5 3 2.2 8 2.2 8 6.5 5.5 9 3 6.5;"
           " r 5.1 3 .8 4.6 W; r 4 4 3 .7 W; r 4.3 5.3 2.4 .7 W; semi 5.5 8 1.6 #0b4ea2 0"},
    {"SL", "h #1eb53a W #0072c6"},
    {"SM", "h W #5eb6e4; e 9 6 1.4 2 #f1bf31"},
    {"SN", "v #00853f #fdef42 #e31b23; s 9 6 1.8 #00853f"},
    {"SO", "f #4189dd; s 9 6 3 W"},
    {"SR", "h 2#377e3f 1W 4#b40a2d 1W 2#377e3f; s 9 6 2 #ecc81d"},
    {"ST", "h 3#12ad2b 4#ffce00 3#12ad2b; t #d21034 5.5; s 9 6 1.3 K; s 13.2 6 1.3 K"},
    {"SV", "h #0047ab W #0047ab; d 9 6 1.4 #c9b12b; d 9 6 .8 W"},
    {"SY", "h #ce1126 W K; s 6.5 6 1.4 #007a3d; s 11.5 6 1.4 #007a3d"},
    {"SZ", "h 3#3e5eb9 1#ffd900 8#b10c0c 1#ffd900 3#3e5eb9; e 9 6 4.2 1.8 W;"
           " p K 9 4.2 13.2 6 9 7.8"},
    {"TC", ENSIGN("N") BADGE("#fcd116", "#fcd116")},
    {"TD", "v #002664 #fecb00 #c60c30"},
    {"TF", "f #002395; r 0 0 6.8 4.6 W; r .4 .4 2 3.8 #0055a4; r 4.4 .4 2 3.8 #ef4135;"
           " s 12.5 7 2.6 W 5 .25"},
    {"TG", "h #006a4e #ffce00 #006a4e #ffce00 #006a4e; r 0 0 7.2 7.2 #d21034; s 3.6 3.6 2 W"},
    {"TH", "h 1#a51931 1W 2#2d2a4a 1W 1#a51931"},
    {"TJ", "h 2#cc0000 3W 2#006600; r 7.6 5 2.8 1.4 #f8c300; semi 9 5 1.2 #f8c300 0"},
    {"TK", "f #00247d; p #fed100 3 8.5 15 8.5 13 10 5 10; s 3.5 2.6 .8 W; s 5.6 4.6 .8 W;"
           " s 3.5 6.4 .8 W; s 1.8 4.5 .8 W"},
    {"TL", EAST_TIMOR},
    {"TM", "f #28ae66; r 2 0 3 12 #a52a2a; z 2 0 3 12 #e8c25a; c 10 3.4 1.9 .8 0 1.6 W"},
    {"TN", "f #e70013; d 9 6 3 W; c 9.3 6 2.3 .7 0 1.9 #e70013; s 9.9 6 1.2 #e70013"
           " 5 .382 -90"},
    {"TO", "f #c10000; r 0 0 7.2 6 W; r 3 1 1.2 4 #c10000; r 1.6 2.4 4 1.2 #c10000"},
    {"TP", EAST_TIMOR},
    {"TR", "f #e30a17; c 6.8 6 3 .9 0 2.4 W; s 10.2 6 1.3 W 5 .382 -90"},
    {"TT", "f #ce1126; l -1 -1 19 13 4.2 W; l -1 -1 19 13 3 K"},
    {"TV", ENSIGN("#5b97b1") "; s 11 4 .8 #ffce00; s 13.5 2.5 .8 #ffce00; s 16 4 .8 #ffce00;"
                             " s 12 8 .8 #ffce00; s 15 9 .8 #ffce00; s 10 10.5 .8 #ffce00"},
    {"TW", "f #fe0000; r 0 0 9 6 #000095; s 4.5 3 2.2 W 12 .6; d 4.5 3 1.2 #000095;"
           " d 4.5 3 .95 W"},
    {"TZ", "f #00a3dd; p #1eb53a 0 0 18 0 0 12; l -1 13 19 -1 4.4 #fcd116; l -1 13 19 -1 3 K"},
    {"UA", "h #0057b7 #ffd700"},
    {"UG", "h K #fcdc04 #d90000 K #fcdc04 #d90000; d 9 6 2.2 W; e 9 6 .8 1.4 #7a7a7a"},
    {"UM", UNITED_STATES},
    {"US", UNITED_STATES},
    {"UY", "h W #0038a8 W #0038a8 W #0038a8 W #0038a8 W; r 0 0 6.6 6.6 W;"
           " s 3.3 3.3 2.6 #fcd116 16 .6; d 3.3 3.3 1.3 #fcd116"},
    {"UZ", "h 4#0099b5 1#ce1126 4W 1#ce1126 4#1eb53a; c 3 2.2 1.5 .6 0 1.2 W"},
    {"VA", "v #ffe000 W; l 11.5 4 14.5 8 .8 #b0b0b0; l 14.5 4 11.5 8 .8 #e0c050"},
    {"VC", "v 1#002674 2#fcd116 1#009e60; p #009e60 7.5 4.5 8.5 6 7.5 7.5 6.5 6;"
           " p #009e60 10.5 4.5 11.5 6 10.5 7.5 9.5 6; p #009e60 9 6.5 10 8 9 9.5 8 8"},
    {"VE", "h #ffcc00 #00247d #cf142b; rs 9 7.8 3 8 .55 W 200 340"},
    {"VG", ENSIGN("N") BADGE("#006b3f", "W")},
    {"VI", "f W; d 9 5.6 2.8 #f6c400; r 8.2 4.6 1.6 2.6 #0a3b8f; l 4.2 8 6 9.6 .8 #0a3b8f;"
           " l 12 9.6 13.8 8 .8 #0a3b8f"},
    {"VN", "f #da251d; s 9 6 3.6 #ffff00"},
    {"VU", "h #d21034 #009543; r 0 5 18 2 K; t K 8.5; l 6 6 18 6 .9 #fdce12;"
           " l -.5 -.3 6.2 6 .9 #fdce12; l -.5 12.3 6.2 6 .9 #fdce12; d 3 6 1 #fdce12"},
    {"WF", "f #ed2939; r 0 0 6.8 4.6 W; r .4 .4 2 3.8 #0055a4; r 4.4 .4 2 3.8 #ed2939;"
           " l 11 3.5 15.5 8.5 1.2 W; l 15.5 3.5 11 8.5 1.2 W"},
    {"WS", "f #ce1126; r 0 0 9 6 #002b7f; s 4.5 1.4 .75 W; s 2.6 3 .75 W; s 6.4 2.7 .75 W;"
           " s 4.5 4.7 .85 W; s 5.6 3.6 .4 W"},
    {"XT", "f #d9d9d9; l -1 13 7 -1 1.5 #8c8c8c; l 5 13 13 -1 1.5 #8c8c8c;"
           " l 11 13 19 -1 1.5 #8c8c8c"},
    {"YE", "h #ce1126 W K"},
    {"YT", "f W; P #e41e20 #0a4ea2 .5 6.5 2.5 11.5 2.5 11.5 7 9 9.5 6.5 7; c 9 5 1.5 .6 0 1.2"
           " W"},
    {"YU", "h #0c4076 W #de0000; s 9 6 2.4 #fcd116; s 9 6 1.8 #de0000"},
    {"ZA", "r 0 0 18 6 #e03c31; r 0 6 18 6 #002395; l -.5 -.3 8 6 3.4 W; l -.5 12.3 8 6 3.4 W;"
           " r 8 4.3 10 3.4 W; l -.5 -.3 8 6 2 #007a4d; l -.5 12.3 8 6 2 #007a4d;"
           " r 8 5 10 2 #007a4d; t #ffb612 5.4; t K 4.2"},
    {"ZM", "f #198a00; r 12 4.5 2 7.5 #de2010; r 14 4.5 2 7.5 K; r 16 4.5 2 7.5 #ef7d00;"
           " l 13 2.4 17 2.4 .9 #ef7d00"},
    {"ZW", "h #006400 #ffd200 #d40000 K #d40000 #ffd200 #006400; P K W .5 0 0 7 6 0 12;"
           " s 2.6 6 1.6 #d40000; r 2.2 5.2 .8 1.8 #ffd200"},
};

// Palette letters of the drawing texts.
static bool named_color(char c, color* out) {
  // Letters are matched by case. A letter added here becomes usable in each operation that takes a
  // colour, including behind a band weight, as in "2W". Digits can't serve as names in band lists,
  // because draw_bands takes leading digits for the weight.
  static const struct {
    char name;
    // Packed as 0xrrggbb, the same layout that parse_color gets from the six hex digits of a
    // "#rrggbb" argument.
    uint32_t hex;
  } palette[] = {{'K', 0x000000}, {'W', 0xffffff}, {'R', 0xbf0a30}, {'B', 0x0d5eaf},
                 {'N', 0x012169}, {'Y', 0xfcd116}, {'L', 0x74acdf}};
  for (const auto& p : palette)
    if (p.name == c) {
      *out = rgb(p.hex);
      return true;
    }
  // An unknown letter leaves *out as the caller set it.
  return false;
}

// One operation while it is being drawn. args[0] is the name, so the first real argument is
// args[1] and an operation with n arguments has n + 1 entries. ok starts out true and is only ever
// cleared: the helpers below record a bad argument there and still return a value, which lets
// draw_op read its arguments without testing each one, and flag_draw looks at the flag once at the
// end.
struct flag_op {
  std::vector<std::string> args;
  bool ok;
};

// Reads argument i as a number. A missing argument gives 0 and clears ok; one with trailing
// characters, such as "3x", gives the part that could be read and clears ok too.
static float op_number(flag_op& op, size_t i) {
  if (i >= op.args.size()) {
    op.ok = false;
    return 0;
  }
  // strtof leaves end at the first character it didn't use, so anything but the terminator there
  // means the text was not wholly a number. It takes the decimal point from the C locale: ".382"
  // needs a locale that writes a dot, such as the default one.
  char* end;
  float v = strtof(op.args[i].c_str(), &end);
  if (*end)
    op.ok = false;
  return v;
}

// The length decides the form: one character is a palette letter, seven with a leading '#' are hex
// digits, and anything else is refused. Short forms such as "#fff" are not accepted.
static bool parse_color(const std::string& text, color* out) {
  if (text.size() == 1)
    return named_color(text[0], out);
  if (text.size() != 7 || text[0] != '#')
    return false;
  char* end;
  uint32_t hex = (uint32_t)strtoul(text.c_str() + 1, &end, 16);
  *out = rgb(hex);
  // With a stray character, as in "#12345g", end stops at the 'g' and the result is false,
  // although *out has already been written. Callers must go by the return value and not by the
  // colour.
  return !*end;
}

// Reads argument i as a colour, with the same contract as op_number: trouble is noted in op.ok and
// a colour comes back regardless.
static color op_color(flag_op& op, size_t i) {
  // Opaque black is what the caller gets if the argument is missing or is an unknown letter, so
  // the value is defined even when parse_color writes nothing.
  color c = {0, 0, 0, 255};
  // The range test has to stay first, as it keeps args[i] from being read past the end.
  if (i >= op.args.size() || !parse_color(op.args[i], &c))
    op.ok = false;
  return c;
}

// The points of a polygon from argument i on.
static std::vector<point> op_points(flag_op& op, size_t i) {
  // Points are the last arguments of an operation, so everything from i to the end is taken as x y
  // pairs.
  std::vector<point> pts;
  for (; i + 1 < op.args.size(); i += 2)
    pts.push_back({op_number(op, i), op_number(op, i + 1)});
  // The loop moves in steps of two, so i meets the size only when the coordinates are paired. "p K
  // 0 0 18 0 9 12" has 8 entries: i goes 2, 4, 6, 8 and three points result. With one coordinate
  // too many it stops one short of the size and is refused. An operation so short that i starts
  // beyond the size fails the same test. Fewer than three points enclose no area.
  if (i != op.args.size() || pts.size() < 3)
    op.ok = false;
  return pts;
}

// Draws stripes that together fill the whole cell. The first pass collects weights and colours,
// because the position of even the first edge depends on the total; the second pass turns running
// sums into edges and paints. Any number of bands is accepted, so draw_op calls this without an
// argument count check.
static void draw_bands(image& cell, flag_op& op, bool vertical) {
  std::vector<float> weights;
  std::vector<color> colors;
  float total = 0;
  for (size_t i = 1; i < op.args.size(); i++) {
    const std::string& a = op.args[i];
    size_t digits = 0;
    // Only the leading digits are the weight. In "2#fcd116" the scan stops at the '#', so the
    // weight is 2 and the digits of the colour are left alone. "10#ed1c27" gives 10.
    while (digits < a.size() && a[digits] >= '0' && a[digits] <= '9')
      digits++;
    // A band without a number weighs 1, so plain lists such as "W R W" come out evenly divided.
    float w = digits ? (float)atoi(a.substr(0, digits).c_str()) : 1;
    color c;
    if (!parse_color(a.substr(digits), &c))
      op.ok = false;
    weights.push_back(w);
    colors.push_back(c);
    total += w;
  }
  // Without bands the total stays 0, but the drawing loop has nothing to run over, so edge never
  // divides by it.
  if (colors.empty())
    op.ok = false;
  // Band edges snap to whole pixels, so stripes stay crisp; an edge halfway between two
  // pixels stays there, so symmetric flags stay symmetric.
  float length = vertical ? FLAG_WIDTH : FLAG_HEIGHT, sum = 0;
  // Maps a running sum of weights to a pixel position. For weights 4 1 4 1 4 on 12 rows the edges
  // 3.43, 4.29, 7.71 and 8.57 become 3, 4, 8 and 9, giving bands of 3, 1, 4, 1 and 3 rows. For
  // weights 1 2 1 on 18 columns the edges are 4.5 and 13.5 and are kept; rounding them to 5 and 14
  // would leave outer bands of 5 and 4 columns. The small tolerance absorbs float error in the
  // division.
  auto edge = [&](float at) {
    float e = at / total * length;
    return std::fabs(e - std::floor(e) - 0.5f) < 1e-4f ? e : std::round(e);
  };
  for (size_t i = 0; i < colors.size(); i++) {
    // Each band starts at the edge computed from the same sum that ended the one before it.
    // Rounding edges rather than sizes means that bands meet without gaps or overlap and that the
    // last one ends at the cell's border.
    float from = edge(sum);
    sum += weights[i];
    float size = edge(sum) - from;
    if (vertical)
      raster_rect(cell, from, 0, size, FLAG_HEIGHT, colors[i]);
    else
      raster_rect(cell, 0, from, FLAG_WIDTH, size, colors[i]);
  }
}

// Paints the flag into an image of its own and then lays that over the cell, so the overlong
// diagonals can't spill out of the rectangle. The size of that image and its position are cut to
// whole pixels while the shapes use the float size, so the rectangle should be given in whole
// numbers, as in "u 0 0 9 6".
static void draw_union(image& cell, float x, float y, float w, float h) {
  image jack = image_make((int)w, (int)h, rgb(0x012169));
  // The diagonals run from corner to corner, y = x * h / w, and are prolonged by one column past
  // each side so that their ends lie outside the image. For 18 x 12, a is (-1, -0.67) and b is
  // (19, 12.67).
  point a = {-1, -h / w}, b = {w + 1, h + h / w}, c = {-1, h + h / w}, d = {w + 1, -h / w};
  // In a small canton the thin red diagonals would only blur the white ones pink.
  bool small = h < 8;
  // At height 12 the white diagonals are 2.4 thick and the red ones 1.2. At height 6 a fifth would
  // be only 1.2, so a fixed 1.5 is used instead.
  raster_line(jack, a, b, small ? 1.5f : h / 5, rgb(0xffffff));
  raster_line(jack, c, d, small ? 1.5f : h / 5, rgb(0xffffff));
  if (!small) {
    raster_line(jack, a, b, h / 10, rgb(0xc8102e));
    raster_line(jack, c, d, h / 10, rgb(0xc8102e));
  }
  // The upright cross goes over the diagonals, white before red. At height 12 the white bar covers
  // rows 4 to 8 and the red one 4.8 to 7.2. The vertical bars take their thickness from h as well,
  // so that both arms of the cross are equally wide.
  raster_rect(jack, 0, h / 3, w, h / 3, rgb(0xffffff));
  raster_rect(jack, (w - h / 3) / 2, 0, h / 3, h, rgb(0xffffff));
  raster_rect(jack, 0, h * 2 / 5, w, h / 5, rgb(0xc8102e));
  raster_rect(jack, (w - h / 5) / 2, 0, h / 5, h, rgb(0xc8102e));
  raster_composite(cell, jack, (int)x, (int)y);
}

// A maple leaf in a unit box, its stem at the bottom.
static const point maple_leaf[] = {
    {0, -1},       {.18f, -.62f},  {.38f, -.72f}, {.32f, -.2f},   {.62f, -.48f},
    {.72f, -.3f},  {.95f, -.38f},  {.85f, .02f},  {.95f, .12f},   {.55f, .42f},
    {.62f, .6f},   {.06f, .52f},   {.06f, 1},     {-.06f, 1},     {-.06f, .52f},
    {-.62f, .6f},  {-.55f, .42f},  {-.95f, .12f}, {-.85f, .02f},  {-.95f, -.38f},
    {-.72f, -.3f}, {-.62f, -.48f}, {-.32f, -.2f}, {-.38f, -.72f}, {-.18f, -.62f},
};

// Draws one operation into the cell. args must not be empty, and ok must be true on entry. Each
// branch pairs the name with the size of args, which includes the name; bands, stars and polygons
// have a variable length and check it in their own way. A failed operation may already have
// painted something, so the caller has to test op.ok afterwards.
static void draw_op(image& cell, flag_op& op) {
  const std::string& name = op.args[0];
  auto n = [&op](size_t i) { return op_number(op, i); };
  auto col = [&op](size_t i) { return op_color(op, i); };
  // Clears ok on a mismatch, so it must stand to the right of the name test: && then runs it only
  // for the operation that was actually named. Tested first, it would fail each operation that
  // passes by. After a mismatch the remaining names don't match either and control ends in the
  // last else.
  auto expect = [&op](size_t count) {
    if (op.args.size() != count)
      op.ok = false;
    return op.ok;
  };
  if (name == "f" && expect(2)) {
    raster_rect(cell, 0, 0, FLAG_WIDTH, FLAG_HEIGHT, col(1));
  } else if (name == "h" || name == "v") {
    draw_bands(cell, op, name == "v");
  } else if (name == "r" && expect(6)) {
    raster_rect(cell, n(1), n(2), n(3), n(4), col(5));
  } else if (name == "d" && expect(5)) {
    raster_disc(cell, n(1), n(2), n(3), col(4));
  } else if (name == "o" && expect(6)) {
    raster_ring(cell, n(1), n(2), n(3), n(4), col(5));
  } else if (name == "e" && expect(6)) {
    float cx = n(1), cy = n(2), rx = n(3), ry = n(4);
    // The four numbers are the box to be visited and the function gives a signed distance,
    // negative inside the shape. The other shapes made with raster_draw below follow the same
    // pattern.
    raster_draw(
        cell, cx - rx, cy - ry, cx + rx, cy + ry,
        [=](float px, float py) { return sdf_ellipse(px, py, cx, cy, rx, ry); }, col(5));
  } else if (name == "l" && expect(7)) {
    raster_line(cell, {n(1), n(2)}, {n(3), n(4)}, n(5), col(6));
  } else if (name == "x" && expect(5)) {
    // The bars run across the whole cell, whatever the centre. "x 6.5 5.5 3" gives a vertical bar
    // over columns 5 to 8 and a horizontal one over rows 4 to 7; a centre on a half pixel with an
    // odd thickness keeps the edges on whole pixels.
    float cx = n(1), cy = n(2), t = n(3);
    raster_rect(cell, cx - t / 2, 0, t, FLAG_HEIGHT, col(4));
    raster_rect(cell, 0, cy - t / 2, FLAG_WIDTH, t, col(4));
  } else if (name == "s" && op.args.size() >= 5 && op.args.size() <= 8) {
    // k counts the name too, so 5 means that no optional argument is present. They can only be
    // left out from the end: a ratio needs the number of points before it, and a rotation needs
    // both.
    size_t k = op.args.size();
    int points = k > 5 ? (int)n(5) : 5;
    // The ratio is the inner radius as a fraction of the outer one, so it is scaled by n(3) below.
    // Rotations are written in degrees and converted here.
    float ratio = k > 6 ? n(6) : 0.382f, rot = k > 7 ? n(7) * (float)M_PI / 180 : 0;
    raster_polygon(cell, star_points(n(1), n(2), n(3), n(3) * ratio, points, rot), col(4));
  } else if (name == "rs" && expect(9)) {
    int count = (int)n(4);
    float a0 = n(7), a1 = n(8);
    for (int i = 0; i < count; i++) {
      // The stars are spread over the arc with both ends included, so a closed ring must stop one
      // step early: 10 stars from 0 to 324 are 324 / 9 = 36 degrees apart, while an end at 360
      // would put the last on top of the first. As y grows downwards, angles run clockwise from
      // the right and 270 is the top. A single star sits at a0, which also avoids dividing by
      // zero.
      float a = (count > 1 ? a0 + (a1 - a0) * i / (count - 1) : a0) * (float)M_PI / 180;
      float cx = n(1) + n(3) * std::cos(a), cy = n(2) + n(3) * std::sin(a);
      raster_polygon(cell, star_points(cx, cy, n(5), n(5) * 0.382f, 5), col(6));
    }
  } else if (name == "c" && expect(8)) {
    // The offset is relative to the first disc's centre. "c 9.3 6 3 1 0 2.5" puts the second disc
    // at (10.3, 6): at the left the crescent reaches from 6.3 to 7.8, and at the right the second
    // disc extends to 12.8, beyond the first one's 12.3, which leaves the crescent open there.
    float cx = n(1), cy = n(2), r = n(3), ix = cx + n(4), iy = cy + n(5), r2 = n(6);
    raster_draw(
        cell, cx - r, cy - r, cx + r, cy + r,
        [=](float px, float py) {
          // The larger of the two distances is negative only where a point is inside the first
          // disc and outside the second. The cut-out is never painted, so whatever was drawn
          // before shows through it and no background colour is needed.
          return std::max(sdf_disc(px, py, cx, cy, r), -sdf_disc(px, py, ix, iy, r2));
        },
        col(7));
  } else if (name == "semi" && expect(6)) {
    // Keeps the half of a disc on one side of its centre, by intersecting the disc with a half
    // plane.
    float cx = n(1), cy = n(2), r = n(3);
    int side = (int)n(5);
    raster_draw(
        cell, cx - r, cy - r, cx + r, cy + r,
        [=](float px, float py) {
          // Negative on the side that is kept. With side 0 and cy 6, a point at y 4 gives -2 and
          // stays, while one at y 8 gives 2 and is dropped. Any value other than 0, 1 or 2 is
          // handled as 3, the right half.
          float half = side == 0 ? py - cy : side == 1 ? cy - py : side == 2 ? px - cx : cx - px;
          return std::max(sdf_disc(px, py, cx, cy, r), half);
        },
        col(4));
  } else if (name == "p") {
    // The colour comes before the points because their number is open. Drawing waits for op.ok so
    // that a list with too few points is never passed on as a polygon.
    color c = col(1);
    std::vector<point> pts = op_points(op, 2);
    if (op.ok)
      raster_polygon(cell, pts, c);
  } else if (name == "P") {
    // The rim colour is first, then the fill, then the rim's width, and the points start at
    // argument 4. The points describe the filled part; the rim lies outside them.
    color rim = col(1), fill = col(2);
    float w = n(3);
    std::vector<point> pts = op_points(op, 4);
    if (op.ok) {
      // Subtracting w from the distance grows the polygon by w on all sides. The fill is painted
      // afterwards at its true size, so what remains visible of the first shape is a border w
      // wide. The whole cell is visited because the grown shape reaches beyond the polygon's own
      // box.
      raster_draw(
          cell, 0, 0, FLAG_WIDTH, FLAG_HEIGHT,
          [&pts, w](float px, float py) { return sdf_polygon(px, py, pts) - w; }, rim);
      raster_polygon(cell, pts, fill);
    }
  } else if (name == "t" && expect(3)) {
    // The base is the full height of the left edge and the tip lies at mid height, (n(2), 6). The
    // colour is the first argument here, ahead of the depth.
    raster_polygon(cell, {{0, 0}, {n(2), FLAG_HEIGHT / 2.0f}, {0, FLAG_HEIGHT}}, col(1));
  } else if (name == "w" && expect(5)) {
    // x is where the notches end and depth is added to it for the tips, so the band reaches x +
    // depth at its widest.
    float x = n(2), depth = n(3);
    int teeth = (int)n(4);
    std::vector<point> pts = {{0, 0}, {x, 0}};
    for (int i = 0; i < teeth; i++) {
      // Each tooth takes an equal share of the height and adds its tip and the notch below it.
      // With x 4.5, depth 2.5 and 5 teeth a step is 2.4: the first tip is at (7, 1.2) and the
      // notch after it at (4.5, 2.4). The last notch falls on the bottom edge, and the corner
      // added after the loop closes the shape.
      float step = (float)FLAG_HEIGHT / teeth;
      pts.push_back({x + depth, step * (i + 0.5f)});
      pts.push_back({x, step * (i + 1)});
    }
    pts.push_back({0, FLAG_HEIGHT});
    raster_polygon(cell, pts, col(1));
  } else if (name == "z" && expect(6)) {
    // Works on whole pixels, so fractions in the rectangle are cut off. Whether a pixel is painted
    // depends on its position in the cell and not in the rectangle: one starting at (7, 3) has its
    // corner painted, since 10 is even, but one starting at (7, 2) would begin with a gap. The
    // pixels left out keep the colour beneath.
    int x0 = (int)n(1), y0 = (int)n(2), w = (int)n(3), h = (int)n(4);
    color c = col(5);
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++)
        if ((x + y) % 2 == 0)
          raster_blend(cell, x, y, c, 1);
  } else if (name == "q" && expect(6)) {
    // Rows are counted from the top of the rectangle, so its corner pixel is painted. For "q 1 1 6
    // 5" rows 1 and 5 get dots in columns 1, 3 and 5, and row 3, shifted by one, in columns 2, 4
    // and 6.
    int x0 = (int)n(1), y0 = (int)n(2), w = (int)n(3), h = (int)n(4);
    color c = col(5);
    for (int y = y0; y < y0 + h; y += 2)
      for (int x = x0 + (y - y0) / 2 % 2; x < x0 + w; x += 2)
        raster_blend(cell, x, y, c, 1);
  } else if (name == "u" && expect(5)) {
    // draw_union cuts these to whole pixels for the placement.
    draw_union(cell, n(1), n(2), n(3), n(4));
  } else if (name == "maple" && expect(5)) {
    float cx = n(1), cy = n(2), s = n(3);
    std::vector<point> pts;
    // The outline runs from -1 to 1 in height with y downwards, so s is half the leaf's height.
    // With centre (9, 6) and s 3.6 it covers rows 2.4 to 9.6 and, at .95 to each side, columns
    // 5.58 to 12.42.
    for (point p : maple_leaf)
      pts.push_back({cx + p.x * s, cy + p.y * s});
    raster_polygon(cell, pts, col(4));
  } else if (name == "petals" && expect(7)) {
    int count = (int)n(5);
    for (int i = 0; i < count; i++) {
      // The -0.5 turns the start from the right to the top: i = 0 gives -90 degrees, so "petals 9
      // 6 1.7 1.6 5 W" has its first disc at (9, 4.3) and the others follow clockwise, 72 degrees
      // apart. The circle is divided by count and not by count - 1 as for "rs", because here the
      // end of the turn is the start again.
      float a = (float)M_PI * (2.0f * i / count - 0.5f);
      raster_disc(cell, n(1) + n(3) * std::cos(a), n(2) + n(3) * std::sin(a), n(4), col(6));
    }
  } else {
    // Reached by an unknown name as well as by a known one with the wrong number of arguments, so
    // both are reported in the same way.
    op.ok = false;
  }
}

// Runs a drawing text on a cell, which has to be FLAG_WIDTH by FLAG_HEIGHT because fills, bands
// and crosses assume that size. The text is cut at ';', each part is cut at blanks into a flag_op,
// and draw_op paints it before the next part is looked at. The first bad operation is logged and
// ends the drawing; what was painted before it stays in the cell.
bool flag_draw(image& cell, const char* ops) {
  std::string text = ops;
  size_t start = 0;
  // The comparison includes the end of the text on purpose: after a trailing ';' start equals the
  // size, and one more, empty part is examined and refused. Without one, start ends up at size + 1
  // and the loop is over. An empty text is refused by the same rule.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos)
      end = text.size();
    flag_op op = {{}, true};
    std::string part = text.substr(start, end - start);
    for (size_t i = 0; i < part.size();) {
      // Runs of blanks count as one separator, and blanks around a ';' are harmless. Only the
      // space character separates; a tab would become part of an argument.
      while (i < part.size() && part[i] == ' ')
        i++;
      size_t j = part.find(' ', i);
      if (j == std::string::npos)
        j = part.size();
      // At trailing blanks i is already at the end and equals j, so no empty argument is added.
      // op_number relies on that: strtof on an empty text would give 0 without an error.
      if (j > i)
        op.args.push_back(part.substr(i, j - i));
      i = j;
    }
    // draw_op reads args[0] straight away, so an empty part has to be caught here.
    if (op.args.empty())
      op.ok = false;
    else
      draw_op(cell, op);
    if (!op.ok) {
      // Prints just the failing operation; flags_atlas adds the code of the flag it belongs to.
      fprintf(stderr, "assetgen: bad flag drawing \"%s\"\n", part.c_str());
      return false;
    }
    start = end + 1;
  }
  return true;
}

// Draws each flag into a cell of its own and copies it to its place in the atlas, then adds the
// cell for unknown codes. A bad drawing is only noted, so a single run lists the faulty flags
// together and the atlas is still filled; a table out of order ends the work at once, with the
// atlas partly filled. The contents are complete only if the result is true.
bool flags_atlas(image& atlas) {
  atlas = image_make(FLAG_ATLAS_SIZE, FLAG_ATLAS_SIZE);
  bool ok = true;
  for (int i = 0; i < FLAG_COUNT; i++) {
    // Equal codes are refused as well as descending ones, so a code can't occur twice. The first
    // row has no predecessor and is skipped.
    if (i > 0 && strcmp(flags[i - 1].code, flags[i].code) >= 0) {
      fprintf(stderr, "assetgen: flag codes out of order at %s\n", flags[i].code);
      return false;
    }
    image cell = image_make(FLAG_WIDTH, FLAG_HEIGHT);
    if (!flag_draw(cell, flags[i].drawing)) {
      fprintf(stderr, "assetgen: in the flag of %s\n", flags[i].code);
      ok = false;
    }
    // The drawing language has no operation for text, so the lettering is added here, after the
    // drawing, whose fill would otherwise cover it.
    if (!strcmp(flags[i].code, "LAN"))
      raster_text(cell, 0, 3, 1, "LAN", rgb(0xffffff));
    // Cells fill the atlas row by row: i % FLAG_COLUMNS is the column and i / FLAG_COLUMNS the
    // row, each multiplied by the cell size. Whatever looks up a flag has to use the same
    // numbering by table position.
    raster_composite(atlas, cell, i % FLAG_COLUMNS * FLAG_WIDTH, i / FLAG_COLUMNS * FLAG_HEIGHT);
  }
  // A grey cell with a one-pixel border: the inner rectangle starts at (1, 1) and measures 16 x 10
  // in a cell of 18 x 12.
  image unknown = image_make(FLAG_WIDTH, FLAG_HEIGHT);
  flag_draw(unknown, "f #5a5a5a; r 1 1 16 10 #7a7a7a");
  raster_text(unknown, 6, 2, 1, "?", rgb(0xffffff));
  // Laid over the atlas last, so FLAG_UNKNOWN_X and FLAG_UNKNOWN_Y must name a place that the
  // FLAG_COUNT cells don't reach, or a flag would be covered. Check this when flags are added.
  raster_composite(atlas, unknown, FLAG_UNKNOWN_X, FLAG_UNKNOWN_Y);
  return ok;
}
