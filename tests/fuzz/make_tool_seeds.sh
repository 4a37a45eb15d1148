#!/usr/bin/env bash
# Writes the seeds that real tools make into tests/fuzz/corpus/<target>/tool-*
# (committed; run this again after changing it or a target's input layout):
#   - WAV files as ffmpeg and sox write them: a LIST chunk, a bext chunk,
#     the extensible fmt chunk (24 bits, 5.1, 4 channels, float), fact
#     chunks (mu-law, ADPCM, float), RF64 with ds64, 8-bit unsigned;
#   - BMP files at every pixel format ffmpeg's encoder writes (32, 24, 16
#     bits as 565, 555 and 444, the 8-bit palettes and grey, 1 bit);
#   - the fault table's inputs: kelvaro-samples' series and WAV with the
#     same changes the table makes (no audio, 0xFFFF channels x bits, a
#     sample rate of 0xFFFFFFFF, 0 channels, bitmaps of 0..513 bytes, frame
#     rates 0 / -2^31 / 2^31-1, titles that wrap the frame count);
#   - .p2v files that kelvaro-cli writes from those inputs, whole and cut;
#   - tiny clips that ffmpeg's lavfi sources make (mkv, mp4, avi, wav).
# The same tools make the same bytes again (sox's dither is repeatable, -R).
# Each target's seed is packed in that target's input layout (the comment at
# the top of each *_fuzz.cpp).
#   tests/fuzz/make_tool_seeds.sh [BUILD_DIR]
# BUILD_DIR holds kelvaro-samples and kelvaro-cli (default: build, as ./test makes it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
samples="$build/tools/kelvaro-samples"
cli="$build/src/cli/kelvaro-cli"
for tool in ffmpeg sox "$samples" "$cli"; do
  command -v "$tool" >/dev/null || { echo "make_tool_seeds: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
corpus="$here/corpus"
for t in analysis_fuzz create_fuzz data_tag_fuzz layout_header_fuzz p2v_reader_fuzz import_fuzz bmp_decode_fuzz; do
  mkdir -p "$corpus/$t"
  rm -f "$corpus/$t"/tool-*
done

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
byte() { printf "\\x$(printf %02x $(($1 & 255)))"; }
utf16() { local s=$1 i; for ((i = 0; i < ${#s}; i++)); do printf '%s\x00' "${s:i:1}"; done; }
# patch FILE OFFSET BYTES...: overwrites bytes in place (the fault table's field changes).
patch() { local file=$1 at=$2; shift 2; printf "$@" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none; }
ffm() { ffmpeg -nostdin -v error -y "$@"; }
lavfi_tone() { echo "sine=frequency=440:sample_rate=$1:duration=$2"; }

# --- WAV files of ffmpeg and sox (a few tens of ms, so the seeds stay small)
mkdir wav
ffm -f lavfi -i "$(lavfi_tone 8000 0.04)" -ac 2 -c:a pcm_s16le wav/ffmpeg-list-info.wav
ffm -f lavfi -i "$(lavfi_tone 8000 0.04)" -write_bext 1 -metadata description=kelvaro -c:a pcm_s16le wav/ffmpeg-bext.wav
ffm -f lavfi -i "$(lavfi_tone 8000 0.04)" -c:a pcm_s24le wav/ffmpeg-extensible-24bit.wav
ffm -f lavfi -i "$(lavfi_tone 8000 0.02)" -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" -c:a pcm_s16le \
  wav/ffmpeg-extensible-5.1.wav
ffm -f lavfi -i "$(lavfi_tone 8000 0.04)" -c:a pcm_f32le wav/ffmpeg-extensible-float.wav
ffm -f lavfi -i "$(lavfi_tone 8000 0.04)" -c:a pcm_mulaw wav/ffmpeg-mulaw-fact.wav
ffm -f lavfi -i "$(lavfi_tone 8000 0.04)" -c:a adpcm_ms wav/ffmpeg-adpcm.wav
ffm -f lavfi -i "$(lavfi_tone 8000 0.04)" -rf64 always -c:a pcm_u8 wav/ffmpeg-rf64.wav
ffm -f lavfi -i "$(lavfi_tone 8000 0.04)" -bitexact -c:a pcm_u8 wav/ffmpeg-bitexact-44-bytes.wav
sox -R -n -r 8000 -c 1 -b 8 wav/sox-u8.wav synth 0.04 sine 440
sox -R -n -r 8000 -c 2 -b 24 wav/sox-extensible-24bit.wav synth 0.02 sine 440
sox -R -n -r 8000 -c 4 -b 16 wav/sox-extensible-4ch.wav synth 0.02 sine 440
sox -R -n -r 8000 -c 1 -e floating-point -b 32 wav/sox-float-fact.wav synth 0.02 sine 440
sox -R -n -r 8000 -c 1 -e ima-adpcm wav/sox-ima-adpcm.wav synth 0.04 sine 440
sox -R -n -r 8000 -c 1 -e u-law wav/sox-ulaw.wav synth 0.04 sine 440

# --- BMP files at every pixel format of ffmpeg's encoder (7 x 5: rows padded)
mkdir bmp
for pf in bgra bgr24 rgb565le rgb555le rgb444le rgb8 bgr8 rgb4_byte bgr4_byte gray pal8 monob; do
  ffm -f lavfi -i "testsrc=size=7x5:rate=1" -frames:v 1 -pix_fmt "$pf" "bmp/ffmpeg-$pf.bmp"
done

# --- The fault table's inputs: kelvaro-samples' series of 16 x 16 x 24 (822
# bytes), here with a small WAV so that a seed holds whole frames.
"$samples" --out ft --frames 3 --width 16 --height 16 --sample-rate 8000 --channels 1 --bits 8 --fps 25 >/dev/null
"$samples" --out ft-list --frames 1 --width 8 --height 8 --bpp 8 --sample-rate 8000 --channels 2 --bits 16 \
  --fps 50 --list-chunk --top-down >/dev/null
cp ft/tone.wav wav/samples-mono-8bit.wav
cp ft-list/tone.wav wav/samples-list-chunk.wav
cp ft/frame0002.bmp bmp/samples-16x16x24.bmp
cp ft-list/frame0000.bmp bmp/samples-8x8x8-top-down.bmp
head -c 44 ft/tone.wav > wav/fault-44-bytes-without-audio.wav
patch wav/fault-44-bytes-without-audio.wav 40 '\x00\x00\x00\x00'
for fault in "0xffff-channels-x-0xffff-bits 22 \xff\xff 34 \xff\xff" "0xffff-channels-of-16-bits 22 \xff\xff 34 \x10\x00" \
  "0-channels-of-0-bits 22 \x00\x00 34 \x00\x00" "sample-rate-0xffffffff 24 \xff\xff\xff\xff 34 \x08\x00"; do
  read -r name at1 bytes1 at2 bytes2 <<<"$fault"
  head -c 300 ft/tone.wav > "wav/fault-$name.wav"
  patch "wav/fault-$name.wav" "$at1" "$bytes1"
  patch "wav/fault-$name.wav" "$at2" "$bytes2"
done
for size in 0 53 54 511 512 513; do
  head -c "$size" ft/frame0002.bmp > "bmp/fault-$size-bytes.bmp"
  [ "$(stat -c %s "bmp/fault-$size-bytes.bmp")" -lt "$size" ] &&
    head -c $((size - $(stat -c %s "bmp/fault-$size-bytes.bmp"))) /dev/zero >> "bmp/fault-$size-bytes.bmp"
done

# --- bmp_decode_fuzz: the bitmaps themselves
for b in bmp/ffmpeg-*.bmp bmp/samples-*.bmp; do cp "$b" "$corpus/bmp_decode_fuzz/tool-$(basename "$b" .bmp)"; done

# --- analysis_fuzz: WAV | last title | first title | size LE16, lengths, flags
analysis_seed() {  # name wav last first bitmapSize flags
  { cat "$2"; utf16 "$3"; utf16 "$4"; le16 "$5"; byte ${#3}; byte ${#4}; byte "$6"; } > "$corpus/analysis_fuzz/tool-$1"
}
for w in wav/*.wav; do
  name=$(basename "$w" .wav)
  analysis_seed "$name" "$w" frame0002 frame0000 822 1
done
analysis_seed titles-that-wrap wav/samples-mono-8bit.wav x2147483648 x2147483647 822 1
analysis_seed first-title-two-characters-short wav/samples-mono-8bit.wav frame0120 frame01 822 0
analysis_seed all-zeros-15-characters wav/ffmpeg-list-info.wav abcdefghijk0120 "" 822 3
analysis_seed all-zeros-16-characters wav/ffmpeg-list-info.wav abcdefghijkl0120 "" 822 3

# --- data_tag_fuzz: n, n piece lengths, bytes
for w in wav/ffmpeg-list-info.wav wav/ffmpeg-bext.wav wav/sox-float-fact.wav wav/ffmpeg-rf64.wav; do
  { printf '\x03\x01\x05\x10'; cat "$w"; } > "$corpus/data_tag_fuzz/tool-$(basename "$w" .wav)"
done

# --- layout_header_fuzz: WAV header | BMP header | title | description | the
# integers FuzzedDataProvider takes from the end (bitmap length, flag, last, first, frame rate)
layout_seed() {  # name wav bmp fps last
  { head -c 44 "$2"; head -c 54 "$3"; utf16 "clip"; utf16 "made by tools"
    le32 "$(stat -c %s "$3")"; printf '\x00'; le32 "$5"; le32 0; le32 "$4"; } > "$corpus/layout_header_fuzz/tool-$1"
}
layout_seed ffmpeg-extensible-24bit-bgra wav/ffmpeg-extensible-24bit.wav bmp/ffmpeg-bgra.bmp 25 99
layout_seed ffmpeg-5.1-rgb565 wav/ffmpeg-extensible-5.1.wav bmp/ffmpeg-rgb565le.bmp 30 1
layout_seed sox-4ch-pal8 wav/sox-extensible-4ch.wav bmp/ffmpeg-pal8.bmp 24 7
layout_seed ffmpeg-adpcm-monob wav/ffmpeg-adpcm.wav bmp/ffmpeg-monob.bmp 12 3
layout_seed rf64-top-down wav/ffmpeg-rf64.wav bmp/samples-8x8x8-top-down.bmp 60 0
layout_seed fault-0xffff-channels-x-0xffff-bits wav/fault-0xffff-channels-x-0xffff-bits.wav bmp/samples-16x16x24.bmp 30 4
layout_seed fault-sample-rate-0xffffffff wav/fault-sample-rate-0xffffffff.wav bmp/samples-16x16x24.bmp 1 4

# --- create_fuzz: WAV | BMP | trailer (BMP length LE16, frame rate LE32,
# frames, series flags, fault, fault frame, fault parameter LE16)
create_seed() {  # name wav bmp fps frames series fault faultFrame parameter
  { cat "$2"; cat "$3"; le16 "$(stat -c %s "$3")"; le32 "$4"; byte $(($5 - 1)); byte "$6"; byte "$7"; byte "$8"
    le16 "$9"; } > "$corpus/create_fuzz/tool-$1"
}
create_seed samples-complete wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 25 3 0 0 0 0
create_seed samples-first-index-1-lower-case wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 25 3 3 0 0 0
create_seed samples-output-exists wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 25 2 4 0 0 0
create_seed frame-missing wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 25 3 0 1 1 0
create_seed frame-one-byte-short wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 25 3 0 2 1 0
create_seed frame-longer wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 25 3 0 3 0 0
create_seed frame-is-a-folder wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 25 3 0 4 1 0
create_seed frame-read-fails wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 25 3 0 5 1 0
create_seed wav-read-fails wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 25 3 0 6 0 0
create_seed disk-full-in-frame-1 wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 25 3 0 7 0 100
create_seed output-folder-missing wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 25 1 0 8 0 0
create_seed wav-runs-out wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 8 3 0 0 0 0
create_seed fault-44-bytes-without-audio wav/fault-44-bytes-without-audio.wav bmp/samples-16x16x24.bmp 30 1 0 0 0 0
create_seed fault-0-channels-of-0-bits wav/fault-0-channels-of-0-bits.wav bmp/samples-16x16x24.bmp 30 2 0 0 0 0
create_seed fault-0xffff-channels-x-0xffff-bits wav/fault-0xffff-channels-x-0xffff-bits.wav bmp/samples-16x16x24.bmp 30 1 0 0 0 0
create_seed fault-sample-rate-0xffffffff wav/fault-sample-rate-0xffffffff.wav bmp/samples-16x16x24.bmp 1 1 0 0 0 0
create_seed fault-frame-rate-0 wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 0 1 0 0 0 0
create_seed fault-frame-rate-minus-2147483648 wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp -2147483648 1 0 0 0 0
create_seed fault-frame-rate-2147483647 wav/samples-mono-8bit.wav bmp/samples-16x16x24.bmp 2147483647 4 0 0 0 0
for size in 0 53 54 511 512 513; do
  create_seed "fault-bitmaps-of-$size-bytes" wav/sox-u8.wav "bmp/fault-$size-bytes.bmp" 50 2 0 0 0 0
done
for b in bmp/ffmpeg-*.bmp; do
  create_seed "$(basename "$b" .bmp)" wav/sox-u8.wav "$b" 100 2 0 0 0 0
done
for w in wav/ffmpeg-*.wav wav/sox-*.wav; do
  create_seed "$(basename "$w" .wav)" "$w" bmp/ffmpeg-monob.bmp 50 2 0 0 0 0
done

# --- p2v_reader_fuzz: .p2v files kelvaro-cli writes, whole and cut
p2v() {  # name folder last wav fps
  "$cli" create --wav "$4" --last-bitmap "$2/$3" --first-is-zero --frame-rate "$5" --title "$1" \
    --output "p2v-$1.p2v" >/dev/null 2>&1
  cp "p2v-$1.p2v" "$corpus/p2v_reader_fuzz/tool-$1"
}
mkdir ffseries
for i in 0 1 2; do cp bmp/ffmpeg-monob.bmp "ffseries/f$i.bmp"; done
p2v samples ft frame0002.bmp ft/tone.wav 25
p2v list-chunk-top-down ft-list frame0000.bmp ft-list/tone.wav 50
p2v ffmpeg-monob-sox-u8 ffseries f2.bmp wav/sox-u8.wav 100
head -c 1000 p2v-samples.p2v > "$corpus/p2v_reader_fuzz/tool-samples-cut-in-record-0"
head -c 512 p2v-samples.p2v > "$corpus/p2v_reader_fuzz/tool-samples-header-only"

# --- import_fuzz: tiny clips from lavfi sources, as the user's video files
# The import target's trailer: the name's extension (by its index), 16 x 12,
# 10 frames/s, stereo 16-bit 24-bit BMP, sample rate 10 x 80, start 0, 1 s.
import_trailer() {
  local i
  case "$1" in *.mkv) i=1 ;; *.mp4) i=2 ;; *.avi) i=3 ;; *.wav) i=4 ;; *.ts) i=5 ;; *) i=0 ;; esac
  byte "$i"; printf '\x0f\x0b\x09\x02\x50\x00\x09'
}
clip() {  # name args...
  local name=$1
  shift
  ffm "$@" "clip-$name"
  { cat "clip-$name"; import_trailer "$name"; } > "$corpus/import_fuzz/tool-$name"
}
video="testsrc=size=16x12:rate=10:duration=0.3"
audio="$(lavfi_tone 8000 0.3)"
# (Matroska carries random identifiers unless told to be exact.)
clip ffv1-pcm.mkv -f lavfi -i "$video" -f lavfi -i "$audio" -c:v ffv1 -c:a pcm_s16le -fflags +bitexact
clip mjpeg-only.mkv -f lavfi -i "$video" -c:v mjpeg -fflags +bitexact
clip rawvideo-u8.avi -f lavfi -i "testsrc=size=8x6:rate=10:duration=0.3" -f lavfi -i "$audio" -c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8
clip mpeg4-aac.mp4 -f lavfi -i "$video" -f lavfi -i "$audio" -c:v mpeg4 -c:a aac -movflags +faststart
clip mpeg4-vfr.mp4 -f lavfi -i "testsrc=size=16x12:rate=10:duration=0.5" -vf "setpts='if(lt(N,3),N,N+4)/10/TB'" \
  -fps_mode vfr -c:v mpeg4
# The same gaps copied into AVI, which fills them with zero-size frames.
clip zero-size-frames.avi -i clip-mpeg4-vfr.mp4 -c copy
clip audio-only.wav -f lavfi -i "$audio" -c:a pcm_s16le
# Two MPEG-TS clips back to back: the second one's timestamps jump back to
# where the first began, and its sound changes from 16000 to 22050 Hz.
for rate in 16000 22050; do
  ffm -f lavfi -i "testsrc=size=16x12:rate=10:duration=0.2" -f lavfi -i "$(lavfi_tone $rate 0.2)" \
    -c:v mpeg2video -c:a mp2 -b:a 32k -ar $rate "part-$rate.ts"
done
{ cat part-16000.ts part-22050.ts; import_trailer x.ts; } > "$corpus/import_fuzz/tool-timestamps-back-rate-change.ts"
# The card reader: small images that mkfs.vfat, mtools and sfdisk make (a
# folder, a long name, a deleted entry, a file in pieces).
if command -v mcopy >/dev/null && { command -v mkfs.vfat || test -x /usr/sbin/mkfs.vfat; } >/dev/null; then
  mkdir -p "$corpus/card_fuzz"
  PATH=$PATH:/usr/sbin:/sbin
  head -c 3000 /dev/zero | tr '\0' 'v' > v.p2v
  rm -f fat12.img && mkfs.vfat -C fat12.img 64 >/dev/null
  mmd -i fat12.img ::/clips && mcopy -i fat12.img v.p2v ::/clips/a.p2v && mcopy -i fat12.img v.p2v "::/A long name.p2v"
  mcopy -i fat12.img v.p2v ::/gone.bin && mcopy -i fat12.img v.p2v ::/keep.bin && mdel -i fat12.img ::/gone.bin
  head -c 9000 /dev/zero | tr '\0' 'w' > w.p2v && mcopy -i fat12.img w.p2v ::/pieces.p2v
  cp fat12.img "$corpus/card_fuzz/tool-fat12.img"
  rm -f mbr.img && truncate -s 64K mbr.img && printf 'label: dos\nstart=8, type=1\n' | sfdisk -q mbr.img
  head -c 4096 mbr.img > "$corpus/card_fuzz/tool-mbr-sector.img"
fi
echo "make_tool_seeds: seeds written under $corpus"
