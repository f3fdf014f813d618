# Turns a PSF font (gzip-compressed, 8x16, the console-data package's
# default8x16.psf.gz) into a C++ header of the 256 code page 437 glyphs.
#
#   cmake -DFONT_FILE=<font.psf.gz> -DOUTPUT=<header> -P generate_font_header.cmake
#
# Each code's glyph is found through the font's Unicode table, so the order of
# the glyphs in the file does not matter; the script stops with an error when
# the file is not a PSF font of 8x16 glyphs with a Unicode table, or when a
# code page 437 character has no glyph. Runs in CMake's script mode only (gzip
# is the one tool it calls), so it works for any target, a browser build too.
cmake_minimum_required(VERSION 3.20)

if(NOT FONT_FILE OR NOT OUTPUT)
  message(FATAL_ERROR "generate_font_header: FONT_FILE and OUTPUT must be given")
endif()
if(NOT EXISTS "${FONT_FILE}")
  message(FATAL_ERROR "generate_font_header: ${FONT_FILE} not found (Debian package console-data)")
endif()

# The Unicode character of each code 0 to 255, in code order. Codes 0 and 255
# are blanks on the PC: they take the glyph of the space and of the no-break
# space.
set(cp437_unicode
  0020 263A 263B 2665 2666 2663 2660 2022 25D8 25CB 25D9 2642 2640 266A 266B 263C
  25BA 25C4 2195 203C 00B6 00A7 25AC 21A8 2191 2193 2192 2190 221F 2194 25B2 25BC
  0020 0021 0022 0023 0024 0025 0026 0027 0028 0029 002A 002B 002C 002D 002E 002F
  0030 0031 0032 0033 0034 0035 0036 0037 0038 0039 003A 003B 003C 003D 003E 003F
  0040 0041 0042 0043 0044 0045 0046 0047 0048 0049 004A 004B 004C 004D 004E 004F
  0050 0051 0052 0053 0054 0055 0056 0057 0058 0059 005A 005B 005C 005D 005E 005F
  0060 0061 0062 0063 0064 0065 0066 0067 0068 0069 006A 006B 006C 006D 006E 006F
  0070 0071 0072 0073 0074 0075 0076 0077 0078 0079 007A 007B 007C 007D 007E 2302
  00C7 00FC 00E9 00E2 00E4 00E0 00E5 00E7 00EA 00EB 00E8 00EF 00EE 00EC 00C4 00C5
  00C9 00E6 00C6 00F4 00F6 00F2 00FB 00F9 00FF 00D6 00DC 00A2 00A3 00A5 20A7 0192
  00E1 00ED 00F3 00FA 00F1 00D1 00AA 00BA 00BF 2310 00AC 00BD 00BC 00A1 00AB 00BB
  2591 2592 2593 2502 2524 2561 2562 2556 2555 2563 2551 2557 255D 255C 255B 2510
  2514 2534 252C 251C 2500 253C 255E 255F 255A 2554 2569 2566 2560 2550 256C 2567
  2568 2564 2565 2559 2558 2552 2553 256B 256A 2518 250C 2588 2584 258C 2590 2580
  03B1 00DF 0393 03C0 03A3 03C3 00B5 03C4 03A6 0398 03A9 03B4 221E 03C6 03B5 2229
  2261 00B1 2265 2264 2320 2321 00F7 2248 00B0 2219 00B7 221A 207F 00B2 25A0 00A0)

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
set(raw "${OUTPUT}.psf")
execute_process(COMMAND gzip -dc "${FONT_FILE}" OUTPUT_FILE "${raw}" RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "generate_font_header: gzip could not decompress ${FONT_FILE}")
endif()
file(READ "${raw}" font HEX)
file(REMOVE "${raw}")
string(LENGTH "${font}" font_hex_length)
math(EXPR font_length "${font_hex_length} / 2")

# PSF1 header: magic 36 04, mode (bit 0: 512 glyphs, bit 1: Unicode table), height.
if(font_length LESS 4)
  message(FATAL_ERROR "generate_font_header: ${FONT_FILE} is too short for a PSF font")
endif()
string(SUBSTRING "${font}" 0 4 magic)
string(SUBSTRING "${font}" 4 2 mode_hex)
string(SUBSTRING "${font}" 6 2 height_hex)
math(EXPR mode "0x${mode_hex}")
math(EXPR height "0x${height_hex}")
math(EXPR has_unicode "${mode} & 2")
if(NOT magic STREQUAL "3604" OR NOT height EQUAL 16 OR has_unicode EQUAL 0)
  message(FATAL_ERROR "generate_font_header: ${FONT_FILE} is not a PSF1 font of 8x16 glyphs with a Unicode table")
endif()
math(EXPR glyph_count "256 + 256 * (${mode} & 1)")
math(EXPR table_start "4 + ${glyph_count} * 16")
if(font_length LESS table_start)
  message(FATAL_ERROR "generate_font_header: ${FONT_FILE} ends inside its glyphs")
endif()

# The Unicode table: for each glyph, 16-bit little-endian values ended by
# FFFF; FFFE starts the glyph's sequences, which are passed over. The first
# glyph that lists a character is its glyph.
set(glyph 0)
set(in_sequence FALSE)
math(EXPR position "${table_start} * 2")
while(glyph LESS glyph_count AND position LESS font_hex_length)
  string(SUBSTRING "${font}" ${position} 2 low)
  math(EXPR high_position "${position} + 2")
  string(SUBSTRING "${font}" ${high_position} 2 high)
  math(EXPR position "${position} + 4")
  string(TOUPPER "${high}${low}" value)
  if(value STREQUAL "FFFF")
    math(EXPR glyph "${glyph} + 1")
    set(in_sequence FALSE)
  elseif(value STREQUAL "FFFE")
    set(in_sequence TRUE)
  elseif(NOT in_sequence AND NOT DEFINED glyph_of_${value})
    set(glyph_of_${value} ${glyph})
  endif()
endwhile()

set(rows "")
set(missing "")
set(code 0)
foreach(character IN LISTS cp437_unicode)
  if(NOT DEFINED glyph_of_${character})
    list(APPEND missing "${code} (U+${character})")
  else()
    math(EXPR offset "(4 + ${glyph_of_${character}} * 16) * 2")
    string(SUBSTRING "${font}" ${offset} 32 bytes)
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${bytes}")
    string(APPEND rows "    {${bytes}},  // ${code} U+${character}\n")
  endif()
  math(EXPR code "${code} + 1")
endforeach()
if(missing)
  list(JOIN missing ", " missing_text)
  message(FATAL_ERROR "generate_font_header: ${FONT_FILE} has no glyph for code page 437 codes ${missing_text}")
endif()

string(REPLACE ";" ", 0x" unicode_values "${cp437_unicode}")
get_filename_component(font_name "${FONT_FILE}" NAME)
set(header "// Generated at build time from ${font_name} (Debian package console-data)
// by src/font/generate_font_header.cmake; do not edit. The font is
// distributed under the GNU General Public License, version 2 (see
// /usr/share/doc/console-data/copyright).
#pragma once

#include <cstdint>

namespace letrdril::font_data {

// The 256 code page 437 glyphs, 16 rows of 8 pixels each, the leftmost
// pixel in the highest bit.
inline constexpr std::uint8_t kGlyphRows[256][16] = {
${rows}};

// The Unicode character each glyph was found by.
inline constexpr char32_t kGlyphUnicode[256] = {0x${unicode_values}};

}  // namespace letrdril::font_data
")
# Written only when it changed, so a new build tree does not recompile all.
file(WRITE "${OUTPUT}.new" "${header}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
