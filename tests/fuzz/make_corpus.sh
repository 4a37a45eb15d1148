#!/usr/bin/env bash
# Writes the fuzzers' hand-built seeds into tests/fuzz/corpus/<target>/ (the
# files are committed; run this again after changing it). The seeds that real
# tools make (ffmpeg, sox, kelvaro-samples, kelvaro-cli) come from
# make_tool_seeds.sh, as tool-*.
set -euo pipefail
cd "$(dirname "$0")"

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
# A UTF-16LE text of ASCII characters.
utf16() { local s=$1 i; for ((i = 0; i < ${#s}; i++)); do printf '%s\x00' "${s:i:1}"; done; }
# count bytes that count 1, 2, 3 ... (mod 251): audio that never holds "data".
audio() { local i; for ((i = 0; i < $1; i++)); do printf "\\x$(printf %02x $((i % 251 + 1)))"; done; }

# fmt chunk of PCM: format channels rate bits
fmt() {
  local channels=$2 rate=$3 bits=$4
  printf 'fmt '; le32 16; le16 "$1"; le16 "$channels"; le32 "$rate"
  le32 $((rate * channels * bits / 8)); le16 $((channels * bits / 8)); le16 "$bits"
}
# The analysis trailer: last title, first title, bitmap size, flags.
trailer() {
  utf16 "$1"; utf16 "$2"; le16 "$3"; printf "\\x$(printf %02x ${#1})\\x$(printf %02x ${#2})\\x$(printf %02x "$4")"
}

# Seeds kept from fuzz findings (frame-count-wrap, ...) stay beside these.
mkdir -p corpus/analysis_fuzz corpus/layout_header_fuzz corpus/header_text_fuzz corpus/p2v_reader_fuzz
a=corpus/analysis_fuzz

# The worked example's header: a 26-byte LIST chunk at byte 36, "data" at
# byte 70 with size 1764000 (the audio itself cut to 64 bytes).
{ printf RIFF; le32 1764070; printf WAVE; fmt 1 2 44100 16
  printf LIST; le32 26; printf 'INFO'; printf 'ISFT'; le32 14; printf 'Lavf58.76.100\x00'
  printf data; le32 1764000; audio 64
  trailer frame0120 frame0001 600 1; } > $a/worked-example
# A canonical 44-byte WAV: "data" at byte 36, no audio.
{ printf RIFF; le32 36; printf WAVE; fmt 1 2 44100 16; printf data; le32 0
  trailer frame0003 "" 512 3; } > $a/wav-44-bytes
# A canonical WAV with a little audio, info variant, first title given.
{ printf RIFF; le32 100; printf WAVE; fmt 1 1 22050 8; printf data; le32 64; audio 64
  trailer clip0099 clip0010 513 0; } > $a/wav-mono-8bit
# A short file: 20 bytes, no tag.
{ printf RIFF; le32 12; printf WAVE; printf 'fmt '; le32 16
  trailer frame0001 "" 0 2; } > $a/short
# "ddata" right after the header: passed over; a later "data" counts.
{ printf RIFF; le32 60; printf WAVE; fmt 1 2 44100 16; printf JUNK; le32 0; printf ddata; printf data; le32 4; audio 4
  trailer f0000000000123 f0000000000001 54 1; } > $a/ddata
# Fields at their extremes: 0xFFFF channels x 0xFFFF bits.
{ printf RIFF; le32 4294967295; printf WAVE; fmt 65535 65535 4294967295 65535; printf data; le32 4294967295; audio 8
  trailer x2147483648 x2147483647 4095 1; } > $a/extremes

l=corpus/layout_header_fuzz
# wav header | bmp header | then the provider's integers, taken from the end.
bmp54() { printf BM; le32 "$1"; le32 0; le32 54; le32 40; le32 "$2"; le32 "$3"; le16 1; le16 "$4"; le32 0; le32 0; le32 0; le32 0; le32 0; le32 0; }
{ printf RIFF; le32 1764070; printf WAVE; fmt 1 2 44100 16; printf LIST; le32 26
  bmp54 230454 320 240 24; utf16 "My P2 Video"; utf16 "Video file for Propeller II"
  le32 230454; printf '\x00'; le32 120; le32 1; le32 30; } > $l/worked-example
{ printf RIFF; le32 36; printf WAVE; fmt 1 1 22050 8; printf data; le32 0
  bmp54 512 8 8 8; utf16 "t"; le32 512; printf '\x00'; le32 3; le32 5; le32 24; } > $l/mono-24fps
{ printf RIFF; le32 36; printf WAVE; fmt 1 65535 4294967295 65535; printf data; le32 0
  bmp54 4294967295 -1 -240 65535; le32 4294967295; le32 4294967295; printf '\x01'; le32 2147483647; le32 2147483648; le32 2147483647; } > $l/extremes

d=corpus/data_tag_fuzz
mkdir -p $d
printf '\x00xxddatadata' > $d/ddata                 # no cuts: ddata passed over, then data
printf '\x03\x01\x02\x03dadatadat' > $d/cut-inside    # three cuts inside the match, no full tag
{ printf '\x02\x04\x05'; audio 40; printf data; } > $d/tag-at-end

c=corpus/create_fuzz
mkdir -p $c
# WAV | BMP | trailer: BMP length LE16, frame rate LE32, frames - 1, series
# flags, fault, fault frame, fault parameter LE16 (create_fuzz.cpp).
# Mono 8-bit at 8000 Hz, 25 frames/s: 320 audio bytes a frame, three frames of 600 bytes.
{ printf RIFF; le32 996; printf WAVE; fmt 1 1 8000 8; printf data; le32 960; audio 960
  bmp54 600 8 8 24; audio 546; le16 600; le32 25; printf '\x02\x00\x00\x00'; le16 0; } > $c/three-frames
# The audio runs out inside frame 1.
{ printf RIFF; le32 500; printf WAVE; fmt 1 1 8000 8; printf data; le32 400; audio 400
  bmp54 54 8 8 24; le16 54; le32 25; printf '\x02\x01\x00\x00'; le16 0; } > $c/audio-runs-out
# A LIST chunk before "data", 16-bit stereo, frame rate above the sample rate.
{ printf RIFF; le32 100; printf WAVE; fmt 1 2 8000 16; printf LIST; le32 4; printf INFO; printf data; le32 16; audio 16
  bmp54 512 8 8 24; audio 458; le16 512; le32 9000; printf '\x01\x00\x00\x00'; le16 0; } > $c/no-audio-per-frame

t=corpus/header_text_fuzz
utf16 "My P2 Video" > $t/ascii
printf '\xac\x20\xe9\x00\x41\x00' > $t/euro-latin1          # U+20AC U+00E9 'A'
printf '\x3d\xd8\x00\xde\x00\xd8\x41\x00' > $t/surrogates   # a pair, a lone high surrogate, 'A'
for ((i = 0; i < 120; i++)); do printf 'a\x00'; done > $t/long-ascii

p=corpus/p2v_reader_fuzz
# A header sector alone, and a header with one tiny frame record.
p2vheader() {
  printf P2VF; le32 1; le32 30; le32 "$1"; le32 8; le32 8; le32 24; le32 2; le32 44100; le32 1470; le32 1; le32 12
  le32 100; le32 200; le32 300; le32 400; head -c 36 /dev/zero
  printf RIFF; le32 36; printf WAVE; fmt 1 2 44100 16; printf data; le32 0; head -c 56 /dev/zero
  bmp54 512 8 8 24; head -c 46 /dev/zero
  printf 'My P2 Video'; head -c 89 /dev/zero; printf 'Video file for Propeller II'; head -c 73 /dev/zero; head -c 12 /dev/zero
}
p2vheader 0 > $p/header-only
{ p2vheader 1; head -c $((13 * 512)) /dev/zero; } > $p/one-frame
